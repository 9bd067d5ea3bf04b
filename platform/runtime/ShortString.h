#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An 8-bit text of at most N bytes, held in the program's code page (Windows-1252).
// Assigning a longer text keeps its first N bytes.
template <std::size_t N> class ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 bytes");

public:
    static constexpr std::size_t Capacity = N;

    ShortString() = default;
    ShortString(std::string_view text) : text_(text.substr(0, N)) {}
    ShortString(const char* text) : ShortString(std::string_view(text)) {}
    ShortString(const std::string& text) : ShortString(std::string_view(text)) {}
    template <std::size_t M> ShortString(const ShortString<M>& other) : ShortString(other.view()) {}

    // Reuses the storage already held, so a line read again and again costs no allocation.
    void assign(std::string_view text) { text_.assign(text.substr(0, N)); }

    // Keeps the first `length` bytes (all of them when there are fewer), in the same storage.
    void truncate(std::size_t length) {
        if (length < text_.size())
            text_.resize(length);
    }

    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }

    // Zero-based byte access.
    char operator[](std::size_t i) const { return text_[i]; }
    char& operator[](std::size_t i) { return text_[i]; }

    friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

private:
    std::string text_;
};

using String255 = ShortString<255>;

inline String255 Concat(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a).append(b);
    return String255(joined);
}

template <std::size_t N, std::size_t M>
String255 operator+(const ShortString<N>& a, const ShortString<M>& b) {
    return Concat(a.view(), b.view());
}
template <std::size_t N> String255 operator+(const ShortString<N>& a, std::string_view b) {
    return Concat(a.view(), b);
}
template <std::size_t N> String255 operator+(std::string_view a, const ShortString<N>& b) {
    return Concat(a, b.view());
}
template <std::size_t N> String255 operator+(const ShortString<N>& a, const char* b) {
    return Concat(a.view(), b);
}
template <std::size_t N> String255 operator+(const char* a, const ShortString<N>& b) {
    return Concat(a, b.view());
}

// The usual substring rule, positions counted from 1: a start beyond the end gives the empty
// text, a count that runs past the end gives what is there.
inline String255 Copy(std::string_view text, int index, int count) {
    if (index < 1)
        index = 1;
    if (count <= 0 || static_cast<std::size_t>(index) > text.size())
        return {};
    return String255(
        text.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}
