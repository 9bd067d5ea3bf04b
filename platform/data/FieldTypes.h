#pragma once

#include <memory>
#include <span>
#include <string_view>

class TField;

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftDateTime,
    ftMemo
};

// A String field's size when nothing else sets it.
inline constexpr int DefaultStringSize = 20;

// How a field's value travels in a TFieldValue.
enum class TValueKind { Text, Whole, Real, Truth, Moment };

// PostgreSQL's numbers (pg_type.oid) of the column types that make fields.
namespace pgtype {
inline constexpr unsigned Bool = 16;
inline constexpr unsigned Int2 = 21;
inline constexpr unsigned Int4 = 23;
inline constexpr unsigned Text = 25;
inline constexpr unsigned Float4 = 700;
inline constexpr unsigned Float8 = 701;
inline constexpr unsigned Bpchar = 1042;
inline constexpr unsigned Varchar = 1043;
inline constexpr unsigned Timestamp = 1114;
} // namespace pgtype

// What the table layer knows of one field type. A server column of one of the type's declared
// types makes a field of it; the String types make a String of their declared length, and a Memo
// where they declare none.
struct TFieldTypeFacts {
    TFieldType Type;
    const char* Name;      // as the platform's messages write it: "String", "Float"...
    const char* ClassName; // of its field objects; null for ftUnknown
    std::unique_ptr<TField> (*Create)();
    TValueKind Value;
    int DisplayChars;                              // a grid column's width; a String's is its size
    std::span<const std::string_view> SqliteTypes; // declared types, upper case, without a length
    std::span<const unsigned> PostgresTypes;
};

const TFieldTypeFacts& FieldTypeFacts(TFieldType type);
// The facts of the type whose field objects are of the class; null for another class.
const TFieldTypeFacts* FieldTypeOfClass(std::string_view className);
// The field type of a column declared with the type; ftUnknown for one that makes no field.
TFieldType SqliteFieldType(std::string_view declaredType);
TFieldType PostgresFieldType(unsigned oid);
