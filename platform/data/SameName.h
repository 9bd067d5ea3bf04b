#pragma once

#include <algorithm>
#include <string_view>

// Names of fields, tables and sessions compare as the platform compares them: ASCII letters
// without case, every other byte as it is.
inline bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        return lower(x) == lower(y);
    });
}
