#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"
#include "runtime/ShortString.h"

#include <gtest/gtest.h>

namespace {

std::string allBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Only ASCII letters lose their case: a Windows-1252 letter and its capital stay two names.
TEST(AsciiText, NamesCompareWithoutTheCaseOfAsciiLetters) {
    EXPECT_TRUE(SameName("Varenr", "VARENR"));
    EXPECT_FALSE(SameName("Varenr", "Varenr "));
    EXPECT_FALSE(SameName("\xE6", "\xC6"));
    EXPECT_FALSE(SameName("[", "{"));
    EXPECT_TRUE(StartsWithName("True", "tR"));
    EXPECT_FALSE(StartsWithName("True", "Truer"));
    EXPECT_EQ(AsciiUpperCase("tcp/ip \xE6"), "TCP/IP \xE6");
    EXPECT_EQ(Trim("  a b \t"), "a b \t");
    EXPECT_EQ(Trim("\t a b \t", " \t"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimEnd("  a  "), "  a");
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    const std::string bytes = allBytes();
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(bytes)), bytes);
    EXPECT_EQ(QStringToCp1252(Cp1252ToQString(bytes)), bytes);
    // Both edges agree on every character.
    EXPECT_EQ(QString::fromUtf8(Cp1252ToUtf8(bytes)), Cp1252ToQString(bytes));
    for (char byte : bytes)
        EXPECT_EQ(CodePointToCp1252(Cp1252ToCodePoint(static_cast<unsigned char>(byte))), byte);
    // A character the code page cannot hold has no byte, not '?'.
    EXPECT_EQ(CodePointToCp1252(U'\u65E5'), std::nullopt);
    EXPECT_EQ(CodePointToCp1252(U'?'), '?');
}

// An ASCII text is its own UTF-8; another is converted into the scratch string, which is
// cleared of the one before.
TEST(Cp1252, AsUtf8GivesAnAsciiTextItselfAndConvertsTheRest) {
    std::string scratch = "earlier";
    const std::string ascii = "K220170 STK";
    EXPECT_EQ(&Cp1252AsUtf8(ascii, scratch), &ascii);
    const std::string letters = "R\xD8R \x80";
    EXPECT_EQ(&Cp1252AsUtf8(letters, scratch), &scratch);
    EXPECT_EQ(scratch, "R\xC3\x98R \xE2\x82\xAC");
}

TEST(Cp1252, UndefinedBytesBecomeTheirC1Controls) {
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Cp1252ToCodePoint(b), char32_t(b));
}

// ASCII runs are copied whole, word by word: a letter after a run of any length, at any place of
// an eight-byte word, converts as it does on its own. The five undefined bytes are among them,
// and a NUL is ASCII like any other.
TEST(Cp1252, LettersAfterAsciiRunsOfEveryLengthConvertAsOnTheirOwn) {
    const std::string letters = "\x80\x81\x8D\x8F\x90\x9D\xC5\xD8\xFF";
    for (std::size_t run = 0; run <= 17; ++run) {
        const std::string ascii = std::string(run, 'a') + std::string("\0z", 2);
        EXPECT_TRUE(IsAscii(ascii)) << run;
        EXPECT_EQ(Cp1252ToUtf8(ascii), ascii) << run;
        for (char letter : letters) {
            const std::string text = ascii + letter + std::string(17 - run, 'b') + letter + letter;
            const std::string utf8 = Cp1252ToQString(text).toUtf8().toStdString();
            EXPECT_FALSE(IsAscii(text));
            EXPECT_EQ(Cp1252ToUtf8(text), utf8) << run << " " << int(letter & 0xFF);
            std::string appended = "kept ";
            AppendCp1252AsUtf8(appended, text);
            EXPECT_EQ(appended, "kept " + utf8);
        }
    }
}

TEST(Cp1252, UnicodeTextConverts) {
    const std::pair<const char*, const char*> cases[] = {
        {"R\xC3\x98RKLAMMER", "R\xD8RKLAMMER"},               // RØRKLAMMER
        {"bl\xC3\xA5 \xC3\xA6r\xC3\xB8", "bl\xE5 \xE6r\xF8"}, // blå ærø
        {"\xE2\x82\xAC 5", "\x80 5"},                         // € 5
        {"\xE2\x80\x9Csitat\xE2\x80\x9D", "\x93sitat\x94"},   // curly quotes
        {"\xC2\xB0", "\xB0"},                                 // degree sign
        {"\xE6\x97\xA5", "?"},                                // no such letter in the code page
        {"\xF0\x9F\x98\x80", "?"},                            // nor outside the BMP
    };
    for (auto [utf8, cp1252] : cases) {
        EXPECT_EQ(Utf8ToCp1252(utf8), cp1252) << utf8;
        EXPECT_EQ(QStringToCp1252(QString::fromUtf8(utf8)), cp1252) << utf8;
    }
}

TEST(ShortStringTest, LongerTextsAreCut) {
    ShortString<6> six("ABCDEFGH");
    EXPECT_EQ(six, "ABCDEF");
    ShortString<6> fits("ABC");
    EXPECT_EQ(fits, "ABC");
    ShortString<3> fromWider(six);
    EXPECT_EQ(fromWider, "ABC");
    six.assign("123456789");
    EXPECT_EQ(six, "123456");
    six.truncate(9);
    EXPECT_EQ(six, "123456");
    six.truncate(2);
    EXPECT_EQ(six, "12");

    String255 joined = String255(std::string(200, 'a')) + std::string(100, 'b');
    EXPECT_EQ(joined.length(), 255u);
    EXPECT_EQ(joined.str().substr(195), std::string(5, 'a') + std::string(55, 'b'));
}

TEST(ShortStringTest, CopyFollowsTheSubstringRule) {
    const std::tuple<int, int, const char*> cases[] = {
        {1, 3, "abc"}, {4, 10, "def"}, {6, 1, "f"}, {7, 1, ""},
        {0, 2, "ab"},  {2, 0, ""},     {3, -1, ""},
    };
    for (auto [index, count, expected] : cases)
        EXPECT_EQ(Copy("abcdef", index, count), expected) << index << "," << count;
}

} // namespace
