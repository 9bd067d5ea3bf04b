#include "TextToFloat.h"

#include "Exceptions.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Reads `text` by the run-time library's grammar into a C-locale copy that std::from_chars
// takes, and converts that.
bool TextToFloat(std::string_view text, char separator, double& result) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i] == ' ')
            ++i;
    };

    skipBlanks();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    const std::size_t intStart = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    std::string_view intDigits = text.substr(intStart, i - intStart);
    bool hasSeparator = false;
    std::string_view fracDigits;
    if (i < n && text[i] == separator) {
        hasSeparator = true;
        const std::size_t fracStart = ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fracDigits = text.substr(fracStart, i - fracStart);
    }
    if (intDigits.empty() && !hasSeparator)
        return false;

    bool negativeExponent = false;
    std::string_view expDigits;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        const std::size_t expStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        expDigits = text.substr(expStart, i - expStart);
    }
    skipBlanks();
    if (i != n)
        return false;

    // A price list's numbers have few digits and no exponent: below 10^15 the digits are exact in
    // a double, and so is the power of ten, so one division rounds as the full conversion does.
    if (expDigits.empty() && intDigits.size() + fracDigits.size() <= 15) {
        std::uint64_t mantissa = 0;
        for (char c : intDigits)
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        for (char c : fracDigits)
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        static constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double value = static_cast<double>(mantissa) / Pow10[fracDigits.size()];
        result = negative ? -value : value;
        return true;
    }

    // The rest in the C form that std::from_chars takes. A field's text has no length limit, so
    // the copy grows as it needs; a short one stays in the string's own buffer.
    std::string normalised;
    normalised.reserve(intDigits.size() + fracDigits.size() + expDigits.size() + 6);
    if (negative)
        normalised += '-';
    normalised += intDigits.empty() ? "0" : intDigits;
    normalised += '.';
    normalised += fracDigits.empty() ? "0" : fracDigits;
    normalised += negativeExponent ? "e-" : "e";
    normalised += expDigits.empty() ? "0" : expDigits;

    const char* last = normalised.data() + normalised.size();
    auto [end, error] = std::from_chars(normalised.data(), last, result);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: tell them apart by the decimal exponent of the leading digit.
        long long exponent = 0;
        for (char c : expDigits) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1'000'000)
                break;
        }
        if (negativeExponent)
            exponent = -exponent;
        std::size_t lead = intDigits.find_first_not_of('0');
        long long position;
        if (lead != std::string_view::npos) {
            position = static_cast<long long>(intDigits.size() - lead);
        } else {
            std::size_t fracLead = fracDigits.find_first_not_of('0');
            position = -static_cast<long long>(fracLead == std::string_view::npos ? 0 : fracLead);
        }
        if (exponent + position > 0)
            throw EOverflow("Floating point overflow");
        result = negative ? -0.0 : 0.0;
        return true;
    }
    return error == std::errc() && end == last;
}

void RaiseNotValidFloat(std::string_view text) {
    std::string message;
    message.append("'").append(text).append("' is not a valid floating point value");
    throw EConvertError(std::move(message));
}
