#include "RegFormat.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace registry {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kLineWidth = 80; // as the registry editor wraps binary data

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldName(a) == FoldName(b);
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

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Key> Run(ParseError& error) {
        if (text_.starts_with(kBom))
            text_.remove_prefix(kBom.size());
        Key root{std::string(kRootName)};
        std::string_view line;
        if (!nextLine(line) || trim(line) != kHeader)
            return fail(error, "the first line must be \"" + std::string(kHeader) + "\"");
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

    Key* section(Key& root, std::string_view line, std::string& reason) {
        if (line.back() != ']') {
            reason = "the key's closing bracket is missing";
            return nullptr;
        }
        std::string_view path = line.substr(1, line.size() - 2);
        if (path.starts_with('-')) {
            reason = "a key removal belongs in an import file, not in the store";
            return nullptr;
        }
        const std::size_t slash = path.find('\\');
        if (!equalsAsciiIgnoringCase(path.substr(0, slash), kRootName)) {
            reason = "the key does not lie under " + std::string(kRootName);
            return nullptr;
        }
        Key* key = &root;
        if (slash == std::string_view::npos)
            return key;
        path.remove_prefix(slash + 1);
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
            for (int i = 0; i < 4; ++i)
                v.data += static_cast<char>(n >> (8 * i) & 0xFF);
        } else if (line.starts_with("hex:") || line.starts_with("hex(")) {
            std::string_view rest;
            if (line[3] == ':') {
                v.type = REG_BINARY;
                rest = line.substr(4);
            } else {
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
                bytes.pop_back();
                std::string_view more;
                if (!nextLine(more)) {
                    reason = "the data's continuation line is missing";
                    return false;
                }
                if (!validUtf8(more)) {
                    reason = "the line is not valid UTF-8";
                    return false;
                }
                bytes += trim(more);
            }
            if (!readHexBytes(bytes, v.data, reason))
                return false;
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
    std::size_t pos_ = 0;
    int lineNo_ = 0;
};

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
    const std::string& d = v.data;
    if (v.type != REG_SZ || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 ||
        d[d.size() - 2] != 0)
        return false;
    for (std::size_t i = 0; i + 2 < d.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(d[i]) |
                              static_cast<unsigned>(static_cast<unsigned char>(d[i + 1])) << 8;
        if (unit == 0 || unit == '\r' || unit == '\n')
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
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

void appendValue(std::string& out, const Value& v) {
    std::string line = v.name.empty() ? std::string("@") : quoted(v.name);
    line += '=';
    char buf[16];
    if (plainString(v)) {
        out += line + quoted(TextOfStringData(v.data)) + "\r\n";
        return;
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = n << 8 | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += line + buf + "\r\n";
        return;
    }
    if (v.type == REG_BINARY) {
        line += "hex:";
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf;
    }
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(v.data[i]));
        line += buf;
        if (i + 1 < v.data.size()) {
            line += ',';
            // Room is left for the next byte, its comma and the continuation backslash.
            if (line.size() + 4 > kLineWidth) {
                out += line + "\\\r\n";
                line = "  ";
            }
        }
    }
    out += line + "\r\n";
}

// The default value comes first, as the registry editor writes it.
void appendSection(std::string& out, const Key& key, const std::string& path) {
    out += "[" + path + "]\r\n";
    for (const Value& v : key.Values())
        if (v.name.empty())
            appendValue(out, v);
    for (const Value& v : key.Values())
        if (!v.name.empty())
            appendValue(out, v);
    out += "\r\n";
}

// Parents before children, in their order; the path is kept in one string that each level
// extends and cuts back, so the work is the length of what is written.
void appendTree(std::string& out, const Key& root, std::string path) {
    struct Level {
        const Key* key;
        std::size_t next;
        std::size_t pathLength;
    };
    std::vector<Level> levels{{&root, 0, path.size()}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.key->Children().size()) {
            levels.pop_back();
            continue;
        }
        const Key& child = level.key->Children()[level.next++];
        path.resize(level.pathLength);
        path += '\\';
        path += child.Name();
        appendSection(out, child, path);
        levels.push_back({&child, 0, path.size()});
    }
}

} // namespace

std::optional<Key> ParseRegText(std::string_view text, ParseError& error) {
    return Parser(text).Run(error);
}

std::string FormatRegText(const Key& root) {
    std::string out = std::string(kHeader) + "\r\n\r\n";
    const std::string rootPath(kRootName);
    if (!root.Values().empty())
        appendSection(out, root, rootPath);
    appendTree(out, root, rootPath);
    return out;
}

} // namespace registry
