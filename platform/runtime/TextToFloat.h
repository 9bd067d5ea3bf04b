#pragma once

#include "FormatSettings.h"

#include <string_view>

// The run-time library's text-to-number conversion. It reads: blanks (character 32 only), at
// most one sign, digits with at most one decimal separator among them (at least one digit or the
// separator), optionally "E" or "e" with at most one sign and digits (none counts as 0), blanks,
// the end. Bad text gives false; a number beyond the Double range raises EOverflow, one below it
// gives zero or the nearest denormal. Otherwise the value is the nearest Double.
bool TextToFloat(std::string_view text, char decimalSeparator, double& value);

// EConvertError "'<text>' is not a valid floating point value".
[[noreturn]] void RaiseNotValidFloat(std::string_view text);

// The conversion with the locale's decimal separator, read at each call; bad text raises.
// Inline, so that a caller for every price of an import goes straight to the conversion.
inline double StrToFloat(std::string_view text) {
    double value = 0.0;
    if (!TextToFloat(text, Formats().DecimalSeparator, value))
        RaiseNotValidFloat(text);
    return value;
}
