#pragma once

#include <QDateTime>
#include <cstdint>
#include <string>
#include <variant>

// One field's value as the table layer carries it between the servers and the field objects:
// null, a text in the program's code page (String, Memo), a whole number (Integer, Smallint), a
// floating-point number, a truth value or a date with its time of day (local, no time zone).
using TFieldValue =
    std::variant<std::monostate, std::string, std::int64_t, double, bool, QDateTime>;

inline bool IsNullValue(const TFieldValue& value) {
    return std::holds_alternative<std::monostate>(value);
}
