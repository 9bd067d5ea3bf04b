/*
 * Converts OEM letters, trims blanks, formats numbers as fixed-point text and prepares date
 * strings for the current year. FloatToFixed sorts out special and very large values, then
 * FixedForm rounds twice: first to 18 significant digits or 17 decimals, then to the decimals
 * asked for. The digits travel between these steps in a RoundedDigits. The date strings are
 * globals filled by InitYearFilter, which the module's start-up work calls.
 */
#include "common/Stdfuncs.h"

#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// ---- Text helpers ----

namespace {

// Starts as the identity and overrides seven entries. Apply it only once to a text: 0x9B becomes
// 0xF8, and a second pass would turn that into 0xB0.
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

// Below 2^120 a number has at most 37 integer digits; with a sign, a point and 216 decimals that
// makes 255 characters, the most a String255 holds.
constexpr int MaxDecimals = 216;

// The magnitude's decimal digits after the first rounding: the integer digits followed by the
// decimals, as far as that rounding reaches; every digit beyond is 0.
struct RoundedDigits {
    // Room for 38 integer digits and 216 decimals after the second rounding.
    char digits[260];
    // The point is not stored: the first intLength digits stand before it and the rest, up to
    // length, after it.
    std::size_t length = 0;
    std::size_t intLength = 0;

    void Append(std::string_view text) {
        std::memcpy(digits + length, text.data(), text.size());
        length += text.size();
    }
    void AppendZeros(std::size_t count) {
        std::memset(digits + length, '0', count);
        length += count;
    }
};

constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr std::uint64_t Pow10Int[] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL};

// Below 10^18 the rounded digits fit 64 bits: the magnitude is m * 2^-k exactly, so
// m * 10^q / 2^k rounded to nearest-even in 128-bit integers is the first rounding at the
// q-th decimal, with no floating-point step in between.
RoundedDigits FirstRoundingBelow1e18(double magnitude) {
    // q is the number of decimals kept, chosen so that integer digits and decimals make 18: 12.5
    // has two integer digits and gets q = 16. Values below 10 keep 17 decimals, so small ones have
    // fewer significant digits.
    int q = 17;
    if (magnitude >= 10.0) {
        int e = 1;
        while (magnitude >= Pow10[e + 1])
            ++e;
        q = 17 - e;
    }
    std::uint64_t n = 0;
    // Below 2^-60 the magnitude times 10^17 is under one half: every kept digit is 0.
    if (magnitude >= 0x1p-60) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent);
        // The fraction has at most 53 significant bits, so scaling it by 2^53 gives an exact
        // integer.
        const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        const int k = 53 - exponent;
        // m is below 2^53 and the power at most 10^17, so the product stays below 2^110 and cannot
        // overflow 128 bits.
        const unsigned __int128 product = static_cast<unsigned __int128>(m) * Pow10Int[q];
        // With k at 0 or below the magnitude is a whole number, so the shift is exact and nothing
        // needs rounding. The other branch relies on k being at least 1 for its shift by k - 1.
        if (k <= 0) {
            n = static_cast<std::uint64_t>(product << -k);
        } else {
            const unsigned __int128 one = 1;
            const unsigned __int128 rest = product & ((one << k) - 1);
            const unsigned __int128 half = one << (k - 1);
            unsigned __int128 quotient = product >> k;
            if (rest > half || (rest == half && (quotient & 1) != 0))
                ++quotient;
            n = static_cast<std::uint64_t>(quotient);
        }
    }
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    const auto length = static_cast<std::size_t>(end - buffer);
    RoundedDigits result;
    const auto decimals = static_cast<std::size_t>(q);
    // Zeros in front guarantee one integer digit: 0.5 gives n = 5 * 10^16, which has 17 digits, so
    // one 0 is added and intLength becomes 1.
    if (length <= decimals)
        result.AppendZeros(decimals + 1 - length);
    result.Append(std::string_view(buffer, length));
    result.intLength = result.length - decimals;
    return result;
}

// From 10^18 up: std::to_chars with a precision is exact and rounds ties to even, whatever
// the C locale says.
RoundedDigits FirstRounding(double magnitude) {
    if (magnitude < 1e18)
        return FirstRoundingBelow1e18(magnitude);
    // 18 significant digits: "d.ddddddddddddddddde+XX".
    char buffer[80];
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17)
            .ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::size_t e = text.find('e');
    int exponent = 0;
    // Skips the e and the sign, because from_chars does not accept a plus; the exponent is at
    // least 18 here, so the sign is always plus.
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
    RoundedDigits result;
    result.Append(text.substr(0, 1));
    result.Append(text.substr(2, e - 2));
    result.intLength = static_cast<std::size_t>(exponent) + 1;
    // The 18 digits never reach the point in this range, so zeros fill the rest: 1.5e20 needs 21
    // integer digits and gets three zeros.
    if (result.length < result.intLength)
        result.AppendZeros(result.intLength - result.length);
    return result;
}

// Writes the number's text into `out` and returns its length.
std::size_t FixedForm(bool negative, double magnitude, int decimals, char* out) {
    RoundedDigits r = FirstRounding(magnitude);
    char* digits = r.digits;
    const std::size_t keep = r.intLength + static_cast<std::size_t>(decimals);
    if (r.length > keep) {
        // The second rounding looks at one digit and rounds a half away from zero: 0.125 with two
        // decimals gives 0.13.
        const bool roundUp = digits[keep] >= '5';
        r.length = keep;
        if (roundUp) {
            std::size_t i = keep;
            // A carry turns trailing nines into zeros and raises the digit before them. If all are
            // nines, a 1 is put in front and the integer part grows: 9.996 with two decimals goes
            // from 999 to 1000, written as 10.00.
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                std::memmove(digits + 1, digits, r.length);
                digits[0] = '1';
                ++r.length;
                ++r.intLength;
            }
        }
    } else {
        // Decimals beyond the first rounding are written as zeros, not as further digits of the
        // binary value.
        r.AppendZeros(keep - r.length);
    }

    std::size_t firstDigit = 0;
    // Stops before the last integer digit, so 0.5 with two decimals gives 0.50 and not .50.
    while (firstDigit + 1 < r.intLength && digits[firstDigit] == '0')
        ++firstDigit;

    char* p = out;
    if (negative)
        *p++ = '-';
    std::memcpy(p, digits + firstDigit, r.intLength - firstDigit);
    p += r.intLength - firstDigit;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, digits + r.intLength, r.length - r.intLength);
        p += r.length - r.intLength;
    }
    return static_cast<std::size_t>(p - out);
}

std::string ExponentForm(unsigned char width, bool negative, double magnitude) {
    // Sign, point, E, exponent sign and four exponent digits take 8 characters, and the rest of
    // the width goes to digits. Width 12 leaves four, so 1e40 gives 1.000E+0040 behind a blank.
    // The limits keep the result between 10 and 26 characters, whatever the width.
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
    const std::size_t length = text.length();
    if (length == 0)
        return text;
    char* bytes = &text[0];
    auto map = [bytes](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            bytes[i] = static_cast<char>(OemLetterMap[static_cast<unsigned char>(bytes[i])]);
    };
    // Price lines are mostly ASCII, which the map leaves alone: skip eight such bytes at once.
    std::size_t i = 0;
    // The mask tests the top bit of all eight bytes; one set bit sends the whole group through the
    // table. The last one to seven bytes are mapped singly after the loop.
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0)
            map(i, i + 8);
    }
    map(i, length);
    return text;
}

String255 TrimRightBlanks(String255 text) {
    // An empty or all-blank text gives npos and is cut to nothing.
    const std::size_t end = text.view().find_last_not_of(' ');
    text.truncate(end == std::string_view::npos ? 0 : end + 1);
    return text;
}

String255 FloatToFixed(unsigned char width, unsigned char decimals, double value) {
    // The sign bit is taken before rounding, so -0.001 with two decimals gives -0.00.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // The padding goes in front of the text, which is at most 255 characters.
    char buffer[2 * 256];
    char* const text = buffer + 256;
    std::size_t length = 0;
    auto put = [&](std::string_view piece) {
        std::memcpy(text, piece.data(), piece.size());
        length = piece.size();
    };
    // NaN and infinity must be caught first: infinity would pass the 2^120 test and NaN would fall
    // through to FixedForm, and neither has digits to work on.
    if (std::isnan(value))
        put("NAN");
    else if (std::isinf(value))
        put(negative ? "-INF" : "INF");
    else if (magnitude >= 0x1p120)
        put(ExponentForm(width, negative, magnitude));
    else
        length = FixedForm(negative, magnitude, std::min<int>(decimals, MaxDecimals), text);

    // The comparison keeps the unsigned subtraction from wrapping when the text is wider than
    // asked. 12.5 with width 9 and two decimals is 5 characters long and gets four blanks.
    const std::size_t padding = width > length ? width - length : 0;
    std::memset(text - padding, ' ', padding);
    return String255(std::string_view(text - padding, padding + length));
}

// ---- Current-year date strings ----

ShortString<4> ThisYear;
ShortString<10> YearStart;
ShortString<10> YearEnd;
ShortString<47> YearDateFilter;

void InitYearFilter(const QDate& today) {
    // The year is cut out of the text as it stands, whatever the short date format puts there.
    const String255 dateText(DateToStr(today));
    // Must come first, as the other three strings are built from it. Only a date text with the
    // year in characters 7 to 10, such as dd.mm.yyyy, gives the right year.
    ThisYear = Copy(dateText, 7, 4);
    YearStart = "01.01." + ThisYear;
    YearEnd = "31.12." + ThisYear;
    // For the year 2031 this gives DATO<='31.12.2031' AND DATO>='01.01.2031', 41 characters, with
    // both end days included.
    YearDateFilter = "DATO<='" + YearEnd + "'" + " AND DATO>=" + "'" + YearStart + "'";
}

void InitYearFilter() {
    InitYearFilter(QDate::currentDate());
}

void RegisterStdfuncsModule() {
    Modules::Register("Stdfuncs", [] { InitYearFilter(); });
}
