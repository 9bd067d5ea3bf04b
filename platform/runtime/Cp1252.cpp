/*
 * Converts between Windows-1252, UTF-8 and QString, with kHigh as the one source for bytes 0x80 to
 * 0x9F; elsewhere byte and code point are equal. The reverse map and the UTF-8 table both derive
 * from it, so the directions cannot disagree. Text going to UTF-8 alternates between copied ASCII
 * runs and table lookups, while non-ASCII UTF-8 coming in passes through QString.
 */
#include "Cp1252.h"

#include <QList>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace {

// 0x80..0x9F; the undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const std::unordered_map<char32_t, unsigned char>& reverseHigh() {
    // Built on the first call and only read afterwards.
    static const auto map = [] {
        std::unordered_map<char32_t, unsigned char> m;
        for (unsigned i = 0; i < kHigh.size(); ++i)
            m.emplace(kHigh[i], static_cast<unsigned char>(0x80 + i));
        return m;
    }();
    return map;
}

unsigned char fromCodePoint(char32_t cp) {
    return static_cast<unsigned char>(CodePointToCp1252(cp).value_or('?'));
}

// The UTF-8 of each byte from 0x80 up: two bytes, or three for the letters above U+07FF.
struct Utf8Sequence {
    char bytes[3];
    unsigned char length;
};

constexpr std::array<Utf8Sequence, 128> kUtf8High = [] {
    std::array<Utf8Sequence, 128> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        // Index i stands for byte 0x80 + i. Byte 0xE9 gives C3 A9; byte 0x80, U+20AC, takes the
        // three-byte branch and gives E2 82 AC.
        const char32_t cp = i < 0x20 ? kHigh[i] : 0x80 + i;
        Utf8Sequence& s = table[i];
        if (cp < 0x800) {
            s.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            s.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            s.length = 2;
        } else {
            s.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            s.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            s.length = 3;
        }
    }
    return table;
}();

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The length of the ASCII run at the start of [p, end), eight bytes at a time.
std::size_t asciiRun(const char* p, const char* end) {
    const char* const start = p;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        // Copied because p need not be aligned for a 64-bit read.
        std::memcpy(&word, p, sizeof word);
        if (word & kHighBits)
            break;
    }
    // Finds the exact end within the word that stopped the loop above, or covers the last bytes,
    // fewer than eight.
    while (p != end && (static_cast<unsigned char>(*p) & 0x80) == 0)
        ++p;
    return static_cast<std::size_t>(p - start);
}

} // namespace

std::optional<char> CodePointToCp1252(char32_t cp) {
    // U+0080 to U+009F must go through the map: U+0081 finds byte 0x81, but U+0080 finds none,
    // since byte 0x80 is U+20AC.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    auto it = reverseHigh().find(cp);
    if (it == reverseHigh().end())
        return std::nullopt;
    return static_cast<char>(it->second);
}

char32_t Cp1252ToCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return byte;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    AppendCp1252AsUtf8(out, text);
    return out;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const std::size_t run = asciiRun(p, end);
        out.append(p, run);
        p += run;
        // Takes the whole non-ASCII run, so each outer pass advances even when the ASCII run is
        // empty.
        for (; p != end && (static_cast<unsigned char>(*p) & 0x80) != 0; ++p) {
            const Utf8Sequence& s = kUtf8High[static_cast<unsigned char>(*p) - 0x80];
            out.append(s.bytes, s.length);
        }
    }
}

bool IsAscii(std::string_view text) {
    return asciiRun(text.data(), text.data() + text.size()) == text.size();
}

std::string Utf8ToCp1252(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    // Malformed UTF-8 decodes to U+FFFD, which ends up as '?'.
    return QStringToCp1252(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString Cp1252ToQString(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    // Unsigned, so that bytes from 0x80 up do not turn negative.
    for (unsigned char c : text)
        out += QChar(static_cast<char16_t>(Cp1252ToCodePoint(c)));
    return out;
}

std::string QStringToCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF gives one '?' and not two.
    for (char32_t cp : text.toUcs4())
        out += static_cast<char>(fromCodePoint(cp));
    return out;
}
