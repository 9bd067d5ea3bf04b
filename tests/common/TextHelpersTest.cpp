/*
 * Pins down the text helpers to the exact byte and the exact double: mapping letters, trimming
 * blanks, reading numbers and writing them with fixed decimals. Most tests walk a table of inputs
 * and expected results, and number reading is also compared with std::from_chars on random digits.
 * The number-reading tests build on the machine fixture because they change the decimal separator,
 * which the whole process shares; the other helpers are tested without a fixture.
 */
#include "TestMachine.h"

#include "common/Felles.h"
#include "common/Stdfuncs.h"
#include "runtime/Exceptions.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// ---- OemToAnsiLetters ----

TEST(OemToAnsiLetters, MapsExactlyTheSevenLettersAndKeepsEveryOtherByte) {
    // 255 bytes, 0x01 to 0xFF, each in its own place.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string out = OemToAnsiLetters(all).str();
    ASSERT_EQ(out.size(), 255u);

    const std::map<int, int> mapped = {{0x86, 0xE5}, {0x8F, 0xC5}, {0x91, 0xE6}, {0x92, 0xC6},
                                       {0x9B, 0xF8}, {0x9D, 0xD8}, {0xF8, 0xB0}};
    for (int b = 1; b < 256; ++b) {
        auto it = mapped.find(b);
        const int expected = it == mapped.end() ? b : it->second;
        // Byte b sits at index b - 1, as 0 was left out. The cast is needed where char is signed,
        // since 0xE5 would otherwise compare as a negative number.
        EXPECT_EQ(static_cast<unsigned char>(out[b - 1]), expected) << "byte 0x" << std::hex << b;
    }
}

TEST(OemToAnsiLetters, LooksAtEachPositionOnce) {
    // 0x9B maps to 0xF8, which is itself a mapped byte. Looking at the result again would turn the
    // pair into \xB0\xB0.
    EXPECT_EQ(OemToAnsiLetters("\x9B\xF8").str(), "\xF8\xB0");
    EXPECT_EQ(OemToAnsiLetters("\x94\x99\xE5").str(), "\x94\x99\xE5");
    EXPECT_EQ(OemToAnsiLetters("").str(), "");
    // The literals are split because 'b' is a hex digit and would be drawn into the escape before
    // it. The s suffix keeps the text after the NUL.
    EXPECT_EQ(OemToAnsiLetters("Bl\x86"
                               "b\x91r\0x"s)
                  .str(),
              "Bl\xE5"
              "b\xE6r\0x"s);
}

// ---- TrimRightBlanks ----

TEST(TrimRightBlanks, CutsOnlyTrailingCharacter32) {
    // A tab or a NUL ends the trimming like any other character: "abc\0 "s has five characters and
    // loses just the last.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc  ", "abc"}, {"  abc", "  abc"},    {"abc\t", "abc\t"}, {"abc \t ", "abc \t"},
        {"a b ", "a b"},  {"abc\0 "s, "abc\0"s}, {"   ", ""},        {std::string(255, ' '), ""},
        {"", ""},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(TrimRightBlanks(in).str(), expected) << "'" << in << "'";
}

// ---- StrToFloatOrZero ----

class StrToFloatOrZeroTest : public MachineTest {};

struct FloatCase {
    char separator;
    std::string text;
    std::optional<double> value; // none: EConvertError
};

TEST_F(StrToFloatOrZeroTest, ReadsTheGrammarWithTheLocaleSeparator) {
    // Empty text and one blank give 0 although neither holds a number; two blanks go the normal
    // way and raise. A separator alone is enough for a number and gives 0, and "5E" has an
    // exponent of 0. "1E-400" is too small and becomes 0, while "5E-324" gives the smallest
    // denormal.
    const std::vector<FloatCase> cases = {
        {',', "", 0.0},
        {',', " ", 0.0},
        {',', " 12,5 ", 12.5},
        {',', "-3,5", -3.5},
        {',', "+7", 7.0},
        {',', ",", 0.0},
        {',', ",5", 0.5},
        {',', "5,", 5.0},
        {',', "1,5E2", 150.0},
        {',', "2e-1", 0.2},
        {',', "3E+2", 300.0},
        {',', "5E", 5.0},
        {',', "1E-400", 0.0},
        {',', "5E-324", 4.9406564584124654e-324},
        {',', "0,1", 0.1},
        {',', "  25", 25.0},
        {',', "  ", std::nullopt},
        {',', "12.5", std::nullopt},
        {',', "1 234,50", std::nullopt},
        {',', "1.234,50", std::nullopt},
        {',', "- 5", std::nullopt},
        {',', "\t5", std::nullopt},
        {',', "5\t", std::nullopt},
        {',', "5 E2", std::nullopt},
        {',', "E5", std::nullopt},
        {',', "+", std::nullopt},
        {',', "+-5", std::nullopt},
        {',', "1,2,3", std::nullopt},
        {',', "1E2,5", std::nullopt},
        {',', "12a", std::nullopt},
        {',', "0x10", std::nullopt},
        {',', "inf", std::nullopt},
        {'.', "12.5", 12.5},
        {'.', "12,5", std::nullopt},
    };
    for (const auto& c : cases) {
        Formats().DecimalSeparator = c.separator;
        SCOPED_TRACE("'" + c.text + "' under '" + c.separator + "'");
        if (c.value) {
            EXPECT_EQ(StrToFloatOrZero(c.text), *c.value);
        } else {
            // Returning a value counts as a failure here, and an error of another type leaves the
            // try block and fails the test as well.
            try {
                StrToFloatOrZero(c.text);
                ADD_FAILURE() << "no error";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid floating point value");
            }
        }
    }
}

TEST_F(StrToFloatOrZeroTest, SignsAndRangeEnds) {
    Formats().DecimalSeparator = ',';
    // -0.0 and 0.0 compare equal, so the sign bit has to be looked at directly.
    EXPECT_TRUE(std::signbit(StrToFloatOrZero("-0")));
    EXPECT_FALSE(std::signbit(StrToFloatOrZero(" ")));

    // 1,8E308 is just above the largest Double, about 1.7977E308. 123456789E301 passes it only
    // when digits and exponent are taken together, and the last exponent does not fit in 32 bits.
    for (const char* text : {"1E400", "-1E400", "1,8E308", "123456789E301", "1E99999999999"}) {
        try {
            StrToFloatOrZero(text);
            ADD_FAILURE() << text << ": no error";
        } catch (const EOverflow& e) {
            EXPECT_EQ(e.Message(), "Floating point overflow") << text;
        }
    }
    // This is 1E-327, less than half the smallest denormal of about 4.94E-324, so it rounds to 0.
    EXPECT_EQ(StrToFloatOrZero("0,0000001E-320"), 0.0);
    EXPECT_EQ(StrToFloatOrZero("1,7976931348623157E308"), 1.7976931348623157e308);

    // 255 digits: correctly rounded, whatever their count.
    const std::string digits = "1" + std::string(254, '0');
    EXPECT_EQ(StrToFloatOrZero(digits), 1e254);
    // 252 zeros and a 1 after the separator put the digit at decimal 253; the text is 255
    // characters long.
    EXPECT_EQ(StrToFloatOrZero("0," + std::string(252, '0') + "1"), 1e-253);
}

// Short numbers without an exponent take a shorter way; it must give the very same double as the
// full conversion of the same digits, up to fifteen of them and past.
TEST_F(StrToFloatOrZeroTest, ShortNumbersGiveTheCorrectlyRoundedDouble) {
    Formats().DecimalSeparator = ',';
    // A fixed seed, so that each run tries the same texts and a failure can be repeated.
    std::mt19937_64 rnd(1020);
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(rnd() % 17);
        std::string number;
        for (int d = 0; d < digits; ++d)
            number += static_cast<char>('0' + rnd() % 10);
        // Runs from 0 to the number of digits, so the separator may also come first or last.
        const auto point = static_cast<std::size_t>(rnd() % (number.size() + 1));
        const std::string sign = rnd() % 4 == 0 ? "-" : "";
        const std::string text = sign + number.substr(0, point) + "," + number.substr(point);
        // The added zeros put a digit on both sides of the point without changing the value: for
        // the digit 5, ",5" is compared with "0.50" and "5," with "05.0".
        const std::string plain =
            sign + "0" + number.substr(0, point) + "." + number.substr(point) + "0";
        double expected = 0;
        std::from_chars(plain.data(), plain.data() + plain.size(), expected);
        const double value = StrToFloatOrZero(text);
        // Compares the bits, which also tells -0 from 0; the first difference ends the test.
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
    }
}

TEST_F(StrToFloatOrZeroTest, ReadsTheSeparatorAtEachCall) {
    Formats().DecimalSeparator = ',';
    EXPECT_EQ(StrToFloatOrZero("2,5"), 2.5);
    // A separator remembered from the first call would refuse "2.5" and accept "2,5".
    Formats().DecimalSeparator = '.';
    EXPECT_EQ(StrToFloatOrZero("2.5"), 2.5);
    EXPECT_THROW(StrToFloatOrZero("2,5"), EConvertError);
}

// ---- FloatToFixed ----

struct FixedCase {
    int width;
    int decimals;
    double value;
    std::string expected;
};

// The casts keep one byte, so a table's width and decimals must stay within 0 to 255.
void ExpectFixed(const std::vector<FixedCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToFixed(static_cast<unsigned char>(c.width),
                               static_cast<unsigned char>(c.decimals), c.value)
                      .str(),
                  c.expected)
            << "width " << c.width << ", decimals " << c.decimals << ", " << c.value;
    }
}

TEST(FloatToFixed, WritesFixedDecimalsRightAligned) {
    // Width pads on the left but never cuts, and a value rounded to zero keeps its minus sign.
    // Halves go away from zero after a first rounding of the stored value. 2.675 is stored as
    // 2.67499999999999982..., stays below the half and gives 2.67; 0.155 is stored as
    // 0.15499999999999999889..., is lifted to 0.155 first and gives 0.16.
    const std::vector<FixedCase> cases = {
        // Width 10, as in the status line.
        {10, 2, 12.5, "     12.50"},
        {10, 2, 1234567.891, "1234567.89"},
        {10, 2, 12345678.9, "12345678.90"},
        {10, 2, 0.0, "      0.00"},
        {10, 2, -0.004, "     -0.00"},
        {10, 2, -0.0, "     -0.00"},
        {10, 2, -12.5, "    -12.50"},
        {10, 2, 0.125, "      0.13"},
        {10, 2, 0.155, "      0.16"},
        {10, 2, 2.675, "      2.67"},
        {10, 2, 1.005, "      1.00"},
        {10, 2, 9.999, "     10.00"},
        {10, 2, 123.456, "    123.46"},
        {10, 0, 12.5, "        13"},
        {10, 0, 2.5, "         3"},
        // Width and decimals at their ends.
        {0, 2, 12.5, "12.50"},
        {5, 2, 12.5, "12.50"},
        {6, 2, 12.5, " 12.50"},
        {0, 0, 0.4, "0"},
        {0, 0, -0.5, "-1"},
        {0, 3, 0.0005, "0.001"},
        {0, 1, 99.95, "100.0"},
        {0, 2, 0.995, "1.00"},
        // At and above 10 the first rounding keeps 18 significant digits:
        // 1000.00499999999999545... becomes 1000.00500000000000.
        {0, 2, 1000.005, "1000.01"},
        {0, 20, 0.1, "0.10000000000000001000"},
        {0, 5, 123456789012345678.0, "123456789012345680.00000"},
        {255, 0, 1.0, std::string(254, ' ') + "1"},
    };
    ExpectFixed(cases);
}

TEST(FloatToFixed, DecimalsStopAt216AndDigitsPastTheFirstRoundingAreZeros) {
    // 255 decimals are cut to 216: 17 from the first rounding, then 199 zeros.
    const std::string third = FloatToFixed(0, 255, 1.0 / 3.0).str();
    EXPECT_EQ(third, "0.33333333333333331" + std::string(216 - 17, '0'));
    EXPECT_EQ(FloatToFixed(0, 217, -0.5).str(), "-0.5" + std::string(215, '0'));
    // 218 is the leading 0, the point and 216 decimals.
    EXPECT_EQ(FloatToFixed(0, 216, 0.5).str().size(), 218u);
}

TEST(FloatToFixed, ExponentFormFrom2To120) {
    const double limit = std::ldexp(1.0, 120);
    // The nearest double under 2^120, so the change of form is tested between two neighbouring
    // values.
    const double below = std::nextafter(limit, 0.0);
    // 1329227995784915725329854470603931648 kept to 18 significant digits.
    EXPECT_EQ(FloatToFixed(10, 2, below).str(), "1329227995784915730000000000000000000.00");
    EXPECT_EQ(FloatToFixed(10, 2, -below).str(), "-1329227995784915730000000000000000000.00");
    EXPECT_EQ(FloatToFixed(10, 2, 1.23e35).str(), "122999999999999995000000000000000000.00");

    // The decimals asked for play no part here; the width sets the digits. Width 10 or less gives
    // one decimal, 12 gives three and 26 gives seventeen, after which blanks fill the rest. The
    // first place is kept for the sign and is blank for a positive number.
    const std::vector<FixedCase> cases = {
        {10, 2, 1e40, " 1.0E+0040"},
        {10, 2, -1e40, "-1.0E+0040"},
        {10, 2, limit, " 1.3E+0036"},
        {0, 5, 1e40, " 1.0E+0040"},
        {12, 2, 1e40, " 1.000E+0040"},
        {12, 2, 1.5e300, " 1.500E+0300"},
        {26, 2, -1e40, "-1.00000000000000003E+0040"},
        {30, 2, 1e40, "     1.00000000000000003E+0040"},
        {10, 2, 1.7976931348623157e308, " 1.8E+0308"},
    };
    ExpectFixed(cases);
}

} // namespace
