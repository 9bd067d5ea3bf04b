#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// ASCII letters without case and every other byte as it is: how the platform compares names (of
// fields, tables, sessions, files) and reads its keywords, in any code page.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpperCase(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), AsciiUpper);
    return upper;
}

inline bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

inline bool StartsWithName(std::string_view text, std::string_view prefix) {
    return prefix.size() <= text.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// The text without the given bytes (blanks unless told) at its end, or at both ends.
constexpr std::string_view TrimEnd(std::string_view text, std::string_view bytes = " ") {
    const auto last = text.find_last_not_of(bytes);
    return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}
constexpr std::string_view Trim(std::string_view text, std::string_view bytes = " ") {
    const auto first = text.find_first_not_of(bytes);
    return first == std::string_view::npos ? std::string_view()
                                           : TrimEnd(text.substr(first), bytes);
}
