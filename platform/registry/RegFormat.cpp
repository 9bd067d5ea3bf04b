/*
 * Reads and writes a tree of registry keys as text in four encodings: UTF-8 with or without a
 * mark, UTF-16 little-endian, and REGEDIT4 in Windows-1252. ParseRegText tells the encoding from
 * the first bytes or the first line, brings the text to UTF-8 and hands it to Parser, which builds
 * the tree line by line and stops at the first error. FormatRegFile goes the other way: Writer
 * produces UTF-8 text, which is then encoded. String data in the tree is UTF-16 little-endian
 * whatever the file's encoding, so the hex of REGEDIT4 text kinds is converted in both directions.
 */
#include "RegFormat.h"

#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace registry {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianBom = "\xFE\xFF";
constexpr std::size_t kLineWidth = 80; // as the registry editor wraps binary data

// Taking '\r' off as well lets lines ending in CR LF and in LF read alike.
std::string_view trim(std::string_view s) {
    return Trim(s, " \t\r");
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // The smallest code point that needs each length, indexed by len, so overlong forms fail:
        // C0 80 decodes to 0, below the 0x80 that two bytes require. Surrogates fail too: ED A0 80
        // decodes to 0xD800.
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text with the \\ and \" escapes from the start of s; the rest follows it.
bool readQuoted(std::string_view& s, std::string& out, std::string& reason) {
    if (s.empty() || s.front() != '"') {
        reason = "a quoted text was expected";
        return false;
    }
    // Text is appended to out, and s moves on only when the closing quote is found. From "a\\b"=1
    // out gets a\b and s is left at =1, ready for the caller to look for the equals sign.
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                reason = "a backslash inside quotes must be written \\\\ (or \\\" for a quote)";
                return false;
            }
            out += s[++i];
        } else {
            out += c;
        }
    }
    reason = "the closing quote is missing";
    return false;
}

// Appends one byte for each item between commas, of one or two digits: "1,ff" gives 01 FF. Blank
// input is valid and means empty data, but a comma with nothing after it fails, because the last
// item is then empty.
bool readHexBytes(std::string_view s, std::string& out, std::string& reason) {
    s = trim(s);
    if (s.empty())
        return true;
    while (true) {
        const std::size_t comma = s.find(',');
        const std::string_view item = trim(s.substr(0, comma));
        if (item.empty() || item.size() > 2 || hexDigit(item[0]) < 0 ||
            (item.size() == 2 && hexDigit(item[1]) < 0)) {
            reason = "\"" + std::string(item) + "\" is not a byte in hexadecimal";
            return false;
        }
        int byte = hexDigit(item[0]);
        if (item.size() == 2)
            byte = byte * 16 + hexDigit(item[1]);
        out += static_cast<char>(byte);
        if (comma == std::string_view::npos)
            return true;
        s.remove_prefix(comma + 1);
    }
}

// Eight digits fill the 32 bits exactly, so the length limit keeps the shift from dropping any.
// After a bad digit out holds a partial number, so callers use it only on success.
bool readHexNumber(std::string_view s, std::uint32_t& out) {
    if (s.empty() || s.size() > 8)
        return false;
    out = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        out = out << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
}

// The kinds whose data is text: in a REGEDIT4 file their hex bytes are Windows-1252.
bool textKind(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Each byte becomes one UTF-16 unit, so the data doubles in length: 41 00 becomes 41 00 00 00, and
// the terminating zero becomes a full zero unit.
std::string utf16DataOfAnsi(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (unsigned char byte : bytes)
        units += static_cast<char16_t>(Cp1252ToCodePoint(byte));
    std::string data;
    AppendUtf16Le(data, units);
    return data;
}

// Stops at the first unit without a Windows-1252 byte. What was appended to out before that stays
// there, so the result counts only when this returns true.
bool ansiOfUnits(std::u16string_view units, std::string& out) {
    for (char16_t unit : units) {
        const auto byte = CodePointToCp1252(unit);
        if (!byte)
            return false;
        out += *byte;
    }
    return true;
}

bool ansiOfUtf16Data(std::string_view data, std::string& out) {
    return data.size() % 2 == 0 && ansiOfUnits(UnitsOfUtf16Le(data), out);
}

// UTF-16 LE without its mark as UTF-8; a unit without its surrogate pair is not in the format.
bool decodeUtf16(std::string_view bytes, std::string& out, ParseError& error) {
    const std::u16string units = UnitsOfUtf16Le(bytes);
    int line = 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == '\n')
            ++line;
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        // A high unit followed by a low one is a pair, and the extra step skips its second half.
        // Any surrogate that reaches the next branch therefore stands alone.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            error = {line, "the line is not valid UTF-16"};
            return false;
        }
    }
    // An odd byte count is checked after the units, so an earlier bad surrogate is reported first,
    // and line has by now counted to the end of the file.
    if (bytes.size() % 2 != 0) {
        error = {line, "the file ends inside a UTF-16 character"};
        return false;
    }
    out = ToUtf8(units);
    return true;
}

// Holds the reading position and line number that Run and value share, since value itself takes
// further lines for continued hex data. It keeps only a view, so the text must outlive it, and it
// reads the text once.
class Parser {
public:
    // The text in UTF-8; regedit4: the hex of the text kinds is Windows-1252.
    Parser(std::string_view text, bool regedit4) : text_(text), regedit4_(regedit4) {}

    std::optional<Key> Run(ParseError& error) {
        Key root{std::string(kRootName)};
        std::string_view line;
        const std::string_view header = regedit4_ ? kRegedit4Header : kHeader;
        if (!nextLine(line) || trim(line) != header) {
            // Lines are split at LF, so in a file with CR alone the first "line" runs on through
            // the text. trim removes a CR only at the ends, and one left inside gives that case
            // away.
            if (trim(line).find('\r') != std::string_view::npos)
                return fail(error, "the lines end in CR alone; a store's lines end in CR LF or LF");
            return fail(error, "the first line must be \"" + std::string(header) + "\"");
        }
        // Points into root's tree and is set anew by each key line. Between two key lines only
        // values are added, so no key is added while the pointer is in use.
        Key* current = nullptr;
        while (nextLine(line)) {
            if (!validUtf8(line))
                return fail(error, "the line is not valid UTF-8");
            line = trim(line);
            if (line.empty() || line.front() == ';')
                continue;
            std::string reason;
            if (line.front() == '[') {
                current = section(root, line, reason);
                if (!current)
                    return fail(error, reason);
            } else if (line.front() == '"' || line.front() == '@') {
                if (!current)
                    return fail(error, "a value stands before the first key");
                if (!value(*current, line, reason))
                    return fail(error, reason);
            } else {
                return fail(error, "neither a key in brackets nor a value");
            }
        }
        return root;
    }

private:
    // A final LF does not produce an extra empty line: after "a\n" the position equals the size
    // and reading ends. The last line may also lack its LF.
    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', pos_);
        line = text_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++lineNo_;
        return true;
    }

    std::optional<Key> fail(ParseError& error, std::string reason) const {
        error.line = std::max(lineNo_, 1);
        error.reason = std::move(reason);
        return std::nullopt;
    }

    // Walks the path from root and returns the key it names, adding missing levels on the way, so
    // a key needs no section lines for its parents. Keys added before an error go no further,
    // because Run then returns nothing instead of root.
    Key* section(Key& root, std::string_view line, std::string& reason) {
        if (line.back() != ']') {
            reason = "the key's closing bracket is missing";
            return nullptr;
        }
        // The line starts with '[' and ends with ']', so it has at least two characters and the
        // subtraction cannot wrap.
        std::string_view path = line.substr(1, line.size() - 2);
        if (path.starts_with('-')) {
            reason = "a key removal belongs in an import file, not in the store";
            return nullptr;
        }
        const std::size_t slash = path.find('\\');
        if (!SameName(path.substr(0, slash), kRootName)) {
            reason = "the key does not lie under " + std::string(kRootName);
            return nullptr;
        }
        Key* key = &root;
        if (slash == std::string_view::npos)
            return key;
        path.remove_prefix(slash + 1);
        // depth counts from 1 for the first name below the root. A path ending in a backslash
        // leaves an empty name for the last round and is refused.
        for (std::size_t depth = 1;; ++depth) {
            const std::size_t next = path.find('\\');
            const std::string_view name = path.substr(0, next);
            if (name.empty()) {
                reason = "the key path has an empty name in it";
                return nullptr;
            }
            if (depth > kMaxKeyDepth) {
                reason = "the key lies more than " + std::to_string(kMaxKeyDepth) +
                         " levels deep, beyond what the registry holds";
                return nullptr;
            }
            if (NameLength(name) > kMaxKeyNameLength) {
                reason = "a key name is longer than " + std::to_string(kMaxKeyNameLength) +
                         " characters";
                return nullptr;
            }
            key = &key->ChildOrAdd(name);
            if (next == std::string_view::npos)
                return key;
            path.remove_prefix(next + 1);
        }
    }

    bool value(Key& key, std::string_view line, std::string& reason) {
        Value v;
        // The default value has an empty name, so '@' leaves v.name as it is. A name written as ""
        // means the same value.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (!readQuoted(line, v.name, reason)) {
            return false;
        } else if (NameLength(v.name) > kMaxValueNameLength) {
            reason = "a value name is longer than 16,383 characters";
            return false;
        }
        line = trim(line);
        if (!line.starts_with('=')) {
            reason = "the value's name must be followed by =";
            return false;
        }
        line = trim(line.substr(1));
        if (line.starts_with('"')) {
            std::string text;
            if (!readQuoted(line, text, reason))
                return false;
            if (!trim(line).empty()) {
                reason = "text follows the closing quote";
                return false;
            }
            v.type = REG_SZ;
            v.data = StringData(text);
        } else if (line.starts_with("dword:")) {
            std::uint32_t n;
            if (!readHexNumber(trim(line.substr(6)), n)) {
                reason = "dword: needs a number of one to eight hexadecimal digits";
                return false;
            }
            v.type = REG_DWORD;
            // The lowest byte goes first: dword:1a is stored as 1A 00 00 00.
            for (int i = 0; i < 4; ++i)
                v.data += static_cast<char>(n >> (8 * i) & 0xFF);
        } else if (line.starts_with("hex:") || line.starts_with("hex(")) {
            std::string_view rest;
            if (line[3] == ':') {
                v.type = REG_BINARY;
                rest = line.substr(4);
            } else {
                // In "hex(7):" the closing pair is found at index 5, so one digit from index 4 is
                // the kind. An empty kind, as in "hex():", is refused by readHexNumber.
                const std::size_t close = line.find("):");
                if (close == std::string_view::npos ||
                    !readHexNumber(line.substr(4, close - 4), v.type)) {
                    reason = "hex( needs a hexadecimal kind followed by ):";
                    return false;
                }
                rest = line.substr(close + 2);
            }
            std::string bytes(rest);
            // A line ending in a backslash goes on in the next one.
            while (!bytes.empty() && bytes.back() == '\\') {
                // The pieces are joined before the bytes are read: "01,\" followed by "  02"
                // becomes "01,02". The joined text is tested again, so data can run over many
                // lines.
                bytes.pop_back();
                std::string_view more;
                if (!nextLine(more)) {
                    reason = "the data's continuation line is missing";
                    return false;
                }
                // Run checks only the lines it reads itself. Without this check, invalid bytes
                // could reach the error text, since readHexBytes quotes the bad item.
                if (!validUtf8(more)) {
                    reason = "the line is not valid UTF-8";
                    return false;
                }
                bytes += trim(more);
            }
            if (!readHexBytes(bytes, v.data, reason))
                return false;
            // Converting the whole file to UTF-8 does not touch these bytes, as they are spelled
            // out in ASCII digits. They are widened here so the tree holds UTF-16.
            if (regedit4_ && textKind(v.type))
                v.data = utf16DataOfAnsi(v.data);
        } else if (line == "-") {
            reason = "a value removal belongs in an import file, not in the store";
            return false;
        } else {
            reason = "the data is neither a quoted text, dword: nor hex:";
            return false;
        }
        key.SetValue(std::move(v));
        return true;
    }

    std::string_view text_;
    bool regedit4_;
    std::size_t pos_ = 0;
    int lineNo_ = 0;
};

// Escapes just the two characters that readQuoted unescapes, so names and texts come back
// unchanged.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// A string value that reads back the same when written as a quoted text.
bool plainString(const Value& v) {
    // The data must be whole units ending in a zero unit, because the quoted form does not show
    // the terminator. Two zero bytes alone are the empty text and pass, as the loop then has
    // nothing to check.
    const std::string& d = v.data;
    if (v.type != REG_SZ || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 ||
        d[d.size() - 2] != 0)
        return false;
    for (std::size_t i = 0; i + 2 < d.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(d[i]) |
                              static_cast<unsigned>(static_cast<unsigned char>(d[i + 1])) << 8;
        // A zero inside the text would not survive as a terminated string, and CR or LF would
        // break the line-based format; such values are written in hex.
        if (unit == 0 || unit == '\r' || unit == '\n')
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Moves on to the second half of the pair. If only the terminator is left there, the
            // high unit stands alone and UTF-8 could not carry it.
            i += 2;
            if (i + 2 >= d.size())
                return false;
            const unsigned low = static_cast<unsigned char>(d[i]) |
                                 static_cast<unsigned>(static_cast<unsigned char>(d[i + 1])) << 8;
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// The UTF-8 text of a file; regedit4: the REGEDIT4 header, and the text kinds in hex as
// Windows-1252 bytes.
class Writer {
public:
    explicit Writer(bool regedit4) : regedit4_(regedit4) {}

    // Nothing when a text kind in hex has no Windows-1252 form.
    std::optional<std::string> Run(const Key& root) {
        out_ = std::string(regedit4_ ? kRegedit4Header : kHeader) + "\r\n\r\n";
        std::string path(kRootName);
        // A root without values gets no section line; the parser starts from a root of its own and
        // does not need one.
        if (!root.Values().empty())
            section(root, path);
        tree(root, std::move(path));
        if (!ok_)
            return std::nullopt;
        return std::move(out_);
    }

private:
    void value(const Value& v) {
        std::string line = v.name.empty() ? std::string("@") : quoted(v.name);
        line += '=';
        // Sixteen characters hold the longest forms used: "dword:" or "hex(" and "):" with eight
        // digits take 14, plus the terminator.
        char buf[16];
        if (plainString(v)) {
            out_ += line + quoted(TextOfStringData(v.data)) + "\r\n";
            return;
        }
        if (v.type == REG_DWORD && v.data.size() == 4) {
            std::uint32_t n = 0;
            // Reads the bytes from the highest down, so 1A 00 00 00 is written as dword:0000001a.
            // A REG_DWORD of another size falls through to hex, which keeps its length.
            for (int i = 3; i >= 0; --i)
                n = n << 8 | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
            std::snprintf(buf, sizeof buf, "dword:%08x", n);
            out_ += line + buf + "\r\n";
            return;
        }
        if (v.type == REG_BINARY) {
            line += "hex:";
        } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            line += buf;
        }
        std::string ansi;
        // Data of odd length or with a character outside Windows-1252 has no REGEDIT4 form.
        // Writing goes on, but Run then returns nothing.
        if (regedit4_ && textKind(v.type) && !ansiOfUtf16Data(v.data, ansi))
            ok_ = false;
        const std::string& data = regedit4_ && textKind(v.type) ? ansi : v.data;
        for (std::size_t i = 0; i < data.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
            line += buf;
            if (i + 1 < data.size()) {
                line += ',';
                // Room is left for the next byte, its comma and the continuation backslash.
                if (line.size() + 4 > kLineWidth) {
                    // A break comes only after a comma, so the parser can join the lines directly.
                    // A continuation line starts with two blanks and takes 25 bytes: 2 + 25 * 3 is
                    // 77 columns, and the backslash makes 78.
                    out_ += line + "\\\r\n";
                    line = "  ";
                }
            }
        }
        out_ += line + "\r\n";
    }

    // The default value comes first, as the registry editor writes it.
    void section(const Key& key, const std::string& path) {
        out_ += "[" + path + "]\r\n";
        for (const Value& v : key.Values())
            if (v.name.empty())
                value(v);
        for (const Value& v : key.Values())
            if (!v.name.empty())
                value(v);
        out_ += "\r\n";
    }

    // Parents before children, in their order; the path is kept in one string that each level
    // extends and cuts back, so the work is the length of what is written.
    void tree(const Key& root, std::string path) {
        struct Level {
            const Key* key;
            std::size_t next;
            std::size_t pathLength;
        };
        // A stack on the heap replaces recursion. Each level remembers its next child and the
        // length of its own path.
        std::vector<Level> levels{{&root, 0, path.size()}};
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.key->Children().size()) {
                levels.pop_back();
                continue;
            }
            // next is advanced before the child is pushed, so this level resumes at the following
            // sibling. The push may move the levels, so level must not be used after it; child
            // refers to the tree and stays valid.
            const Key& child = level.key->Children()[level.next++];
            // Cuts off what the previous sibling and its descendants added, leaving this key's own
            // path.
            path.resize(level.pathLength);
            path += '\\';
            path += child.Name();
            section(child, path);
            levels.push_back({&child, 0, path.size()});
        }
    }

    bool regedit4_;
    bool ok_ = true;
    std::string out_;
};

std::string_view firstLine(std::string_view file) {
    return file.substr(0, file.find('\n'));
}

} // namespace

// The marks are tested before the REGEDIT4 header, so a file with a mark must carry the version 5
// header. decoded holds the converted text that the parser views, and must live until Run returns.
std::optional<Key> ParseRegText(std::string_view file, ParseError& error, RegEncoding* encoding) {
    RegEncoding form = RegEncoding::Utf8;
    std::string decoded;
    std::string_view text = file;
    if (file.starts_with(kUtf16Bom)) {
        form = RegEncoding::Utf16;
        if (!decodeUtf16(file.substr(kUtf16Bom.size()), decoded, error))
            return std::nullopt;
        text = decoded;
    } else if (file.starts_with(kUtf16BigEndianBom)) {
        error = {1, "the file is in UTF-16 big-endian; the registry editor writes little-endian"};
        return std::nullopt;
    } else if (file.starts_with(kBom)) {
        form = RegEncoding::Utf8Bom;
        text.remove_prefix(kBom.size());
    } else if (trim(firstLine(file)) == kRegedit4Header) {
        form = RegEncoding::Regedit4;
        decoded = Cp1252ToUtf8(file);
        text = decoded;
    }
    // Set before parsing, so the caller learns the encoding even when a line is wrong. It stays
    // untouched when the UTF-16 cannot be decoded or is big-endian.
    if (encoding)
        *encoding = form;
    return Parser(text, form == RegEncoding::Regedit4).Run(error);
}

// Returns nothing when the tree cannot be expressed in the encoding, instead of replacing
// characters. Writer refuses only for REGEDIT4.
std::optional<std::string> FormatRegFile(const Key& root, RegEncoding encoding) {
    std::optional<std::string> text = Writer(encoding == RegEncoding::Regedit4).Run(root);
    if (!text)
        return std::nullopt;
    switch (encoding) {
    case RegEncoding::Utf8:
        return text;
    case RegEncoding::Utf8Bom:
        return std::string(kBom) + *text;
    case RegEncoding::Utf16: {
        std::string file(kUtf16Bom);
        AppendUtf16Le(file, ToUtf16(*text));
        return file;
    }
    case RegEncoding::Regedit4: {
        std::string file;
        file.reserve(text->size());
        // Writer checks just the text kinds written in hex. Key names, value names and quoted
        // texts outside Windows-1252 are caught here, where the whole text is converted.
        if (!ansiOfUnits(ToUtf16(*text), file))
            return std::nullopt;
        return file;
    }
    }
    return std::nullopt;
}

// The result can be dereferenced because the UTF-8 form has no failing case.
std::string FormatRegText(const Key& root) {
    return *FormatRegFile(root, RegEncoding::Utf8);
}

} // namespace registry
