#include "common/Stdfuncs.h"

#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

// ---- Text helpers ----

namespace {

constexpr std::array<unsigned char, 256> OemLetterMap = [] {
    std::array<unsigned char, 256> map{};
    for (int b = 0; b < 256; ++b)
        map[b] = static_cast<unsigned char>(b);
    map[0x86] = 0xE5; // å
    map[0x8F] = 0xC5; // Å
    map[0x91] = 0xE6; // æ
    map[0x92] = 0xC6; // Æ
    map[0x9B] = 0xF8; // ø
    map[0x9D] = 0xD8; // Ø
    map[0xF8] = 0xB0; // °
    return map;
}();

constexpr int MaxDecimals = 216;

// The magnitude's decimal digits after the first rounding: the integer digits followed by the
// decimals, as far as that rounding reaches; every digit beyond is 0.
struct RoundedDigits {
    std::string digits;
    std::size_t intLength = 0;
};

// std::to_chars with a precision is exact and rounds ties to even, whatever the C locale says.
RoundedDigits FirstRounding(double magnitude) {
    char buffer[80];
    RoundedDigits result;
    if (magnitude < 10.0) {
        auto end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 17)
                .ptr;
        std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        std::size_t point = text.find('.');
        result.intLength = point;
        result.digits.append(text.substr(0, point)).append(text.substr(point + 1));
    } else {
        // 18 significant digits: "d.ddddddddddddddddde+XX".
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::scientific, 17)
                       .ptr;
        std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        std::size_t e = text.find('e');
        int exponent = 0;
        std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
        result.digits.push_back(text[0]);
        result.digits.append(text.substr(2, e - 2));
        result.intLength = static_cast<std::size_t>(exponent) + 1;
        if (result.digits.size() < result.intLength)
            result.digits.resize(result.intLength, '0');
    }
    return result;
}

std::string FixedForm(bool negative, double magnitude, int decimals) {
    RoundedDigits r = FirstRounding(magnitude);
    std::string& digits = r.digits;
    const std::size_t keep = r.intLength + static_cast<std::size_t>(decimals);
    if (digits.size() > keep) {
        const bool roundUp = digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            std::size_t i = keep;
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                digits.insert(digits.begin(), '1');
                ++r.intLength;
            }
        }
    } else {
        digits.resize(keep, '0');
    }

    std::size_t firstDigit = 0;
    while (firstDigit + 1 < r.intLength && digits[firstDigit] == '0')
        ++firstDigit;

    std::string text;
    if (negative)
        text.push_back('-');
    text.append(digits, firstDigit, r.intLength - firstDigit);
    if (decimals > 0) {
        text.push_back('.');
        text.append(digits, r.intLength, std::string::npos);
    }
    return text;
}

std::string ExponentForm(unsigned char width, bool negative, double magnitude) {
    const int significant = std::clamp(static_cast<int>(width) - 8, 2, 18);
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                             std::chars_format::scientific, significant - 1)
                   .ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::size_t e = text.find('e');
    std::string_view exponentDigits = text.substr(e + 2);

    std::string result;
    result.push_back(negative ? '-' : ' ');
    result.append(text.substr(0, e));
    result.push_back('E');
    result.push_back(text[e + 1]);
    result.append(4 - std::min<std::size_t>(4, exponentDigits.size()), '0');
    result.append(exponentDigits);
    return result;
}

} // namespace

String255 OemToAnsiLetters(String255 text) {
    for (std::size_t i = 0; i < text.length(); ++i)
        text[i] = static_cast<char>(OemLetterMap[static_cast<unsigned char>(text[i])]);
    return text;
}

String255 TrimRightBlanks(String255 text) {
    std::string_view view = text.view();
    std::size_t end = view.find_last_not_of(' ');
    return String255(end == std::string_view::npos ? std::string_view() : view.substr(0, end + 1));
}

String255 FloatToFixed(unsigned char width, unsigned char decimals, double value) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::string text;
    if (std::isnan(value))
        text = "NAN";
    else if (std::isinf(value))
        text = negative ? "-INF" : "INF";
    else if (magnitude >= 0x1p120)
        text = ExponentForm(width, negative, magnitude);
    else
        text = FixedForm(negative, magnitude, std::min<int>(decimals, MaxDecimals));

    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return String255(text);
}

// ---- Current-year date strings ----

ShortString<4> ThisYear;
ShortString<10> YearStart;
ShortString<10> YearEnd;
ShortString<47> YearDateFilter;

void InitYearFilter(const QDate& today) {
    // The year is cut out of the text as it stands, whatever the short date format puts there.
    const String255 dateText(DateToStr(today));
    ThisYear = Copy(dateText, 7, 4);
    YearStart = "01.01." + ThisYear;
    YearEnd = "31.12." + ThisYear;
    YearDateFilter = "DATO<='" + YearEnd + "'" + " AND DATO>=" + "'" + YearStart + "'";
}

void InitYearFilter() {
    InitYearFilter(QDate::currentDate());
}

void RegisterStdfuncsModule() {
    Modules::Register("Stdfuncs", [] { InitYearFilter(); });
}
