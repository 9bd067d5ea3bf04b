#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

// The program holds its texts in Windows-1252. These convert at the edges (widgets, the
// database, the registry file). The five bytes that Windows-1252 leaves undefined map to the
// C1 controls of the same value, so every byte survives a round trip; a character that
// Windows-1252 cannot hold becomes '?'.
std::string Cp1252ToUtf8(std::string_view text);
// The same, appended to `out`: ASCII runs are copied as they stand, so a text reused from record
// to record converts without a new allocation.
void AppendCp1252AsUtf8(std::string& out, std::string_view text);
// Whether every byte is ASCII, so that the text reads the same in Windows-1252 and UTF-8.
bool IsAscii(std::string_view text);
// ASCII, the common case, is copied as it stands.
std::string Utf8ToCp1252(std::string_view utf8);
QString Cp1252ToQString(std::string_view text);
std::string QStringToCp1252(const QString& text);
char32_t Cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a character; none for a character that Windows-1252 cannot hold.
std::optional<char> CodePointToCp1252(char32_t cp);

// Cp1252ToUtf8 without a copy where none is needed: the text itself when it is ASCII (most
// texts: the same bytes in both), else its conversion into `scratch`, which keeps its memory
// from call to call.
inline const std::string& Cp1252AsUtf8(const std::string& text, std::string& scratch) {
    if (IsAscii(text))
        return text;
    scratch.clear();
    AppendCp1252AsUtf8(scratch, text);
    return scratch;
}
