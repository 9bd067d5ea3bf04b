#pragma once

#include <QString>

#include <string>

// A file in UTF-16 LE with its byte-order mark, as the registry editor writes its exports.
inline std::string Utf16File(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (char16_t unit :
         QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String()) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}
