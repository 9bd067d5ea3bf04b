#pragma once

#include <QString>
#include <string>
#include <string_view>

// The program holds its texts in Windows-1252. These convert at the edges (widgets, the
// database, the registry file). The five bytes that Windows-1252 leaves undefined map to the
// C1 controls of the same value, so every byte survives a round trip; a character that
// Windows-1252 cannot hold becomes '?'.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view utf8);
QString Cp1252ToQString(std::string_view text);
std::string QStringToCp1252(const QString& text);
char32_t Cp1252ToCodePoint(unsigned char byte);
