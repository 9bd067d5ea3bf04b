/*
 * Keeps one table with a row for each field type and answers lookups on it by type, by field class
 * name and by a column's declared type in SQLite or PostgreSQL. The rows stand in the order of
 * TFieldType, so a type doubles as its row's index, while the other lookups walk the rows and
 * return the first match. A new field type needs an enumerator, a row at the same position and its
 * type lists.
 */
#include "data/FieldTypes.h"

#include "data/Field.h"

#include <algorithm>

namespace {

// Gives every field class a creator of the one signature that Create can point to.
template <class T> std::unique_ptr<TField> Make() {
    return std::make_unique<T>();
}

using Names = const std::string_view[];
using Oids = const unsigned[];

constexpr Names SqliteStrings = {
    "VARCHAR", "CHAR", "CHARACTER", "NVARCHAR", "NCHAR", "CHARACTER VARYING", "VARYING CHARACTER"};
constexpr Names SqliteMemos = {"TEXT", "CLOB", "MEMO"};
constexpr Names SqliteSmallints = {"SMALLINT"};
constexpr Names SqliteIntegers = {"INTEGER", "INT"};
constexpr Names SqliteBooleans = {"BOOLEAN", "BOOL"};
constexpr Names SqliteFloats = {"REAL", "DOUBLE", "DOUBLE PRECISION", "FLOAT"};
constexpr Names SqliteDateTimes = {"TIMESTAMP", "DATETIME"};

constexpr Oids PostgresStrings = {pgtype::Varchar, pgtype::Bpchar};
constexpr Oids PostgresMemos = {pgtype::Text};
constexpr Oids PostgresSmallints = {pgtype::Int2};
constexpr Oids PostgresIntegers = {pgtype::Int4};
constexpr Oids PostgresBooleans = {pgtype::Bool};
constexpr Oids PostgresFloats = {pgtype::Float4, pgtype::Float8};
constexpr Oids PostgresDateTimes = {pgtype::Timestamp};

// In the order of TFieldType.
constexpr TFieldTypeFacts Facts[] = {
    {ftUnknown, "Unknown", nullptr, nullptr, TValueKind::Text, 10, {}, {}},
    {ftString, "String", "TStringField", Make<TStringField>, TValueKind::Text, DefaultStringSize,
     SqliteStrings, PostgresStrings},
    {ftSmallint, "Smallint", "TSmallintField", Make<TSmallintField>, TValueKind::Whole, 6,
     SqliteSmallints, PostgresSmallints},
    {ftInteger, "Integer", "TIntegerField", Make<TIntegerField>, TValueKind::Whole, 11,
     SqliteIntegers, PostgresIntegers},
    {ftBoolean, "Boolean", "TBooleanField", Make<TBooleanField>, TValueKind::Truth, 5,
     SqliteBooleans, PostgresBooleans},
    {ftFloat, "Float", "TFloatField", Make<TFloatField>, TValueKind::Real, 10, SqliteFloats,
     PostgresFloats},
    {ftDateTime, "DateTime", "TDateTimeField", Make<TDateTimeField>, TValueKind::Moment, 18,
     SqliteDateTimes, PostgresDateTimes},
    {ftMemo, "Memo", "TMemoField", Make<TMemoField>, TValueKind::Text, 10, SqliteMemos,
     PostgresMemos},
};

// Comparing addresses makes a misplaced row stop the build: ftSmallint is 2, so its row must be
// Facts[2].
static_assert(std::ranges::all_of(Facts, [](const TFieldTypeFacts& facts) {
    return &facts == &Facts[facts.Type];
}));

} // namespace

// A value outside the table, also a negative one turned into a huge index, gives the ftUnknown
// row.
const TFieldTypeFacts& FieldTypeFacts(TFieldType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(Facts) ? Facts[index] : Facts[ftUnknown];
}

const TFieldTypeFacts* FieldTypeOfClass(std::string_view className) {
    for (const TFieldTypeFacts& facts : Facts)
        if (facts.ClassName && className == facts.ClassName)
            return &facts;
    return nullptr;
}

// The match is exact: "VARCHAR" gives ftString, while "varchar" and "VARCHAR(30)" give ftUnknown.
TFieldType SqliteFieldType(std::string_view declaredType) {
    for (const TFieldTypeFacts& facts : Facts)
        if (std::ranges::find(facts.SqliteTypes, declaredType) != facts.SqliteTypes.end())
            return facts.Type;
    return ftUnknown;
}

TFieldType PostgresFieldType(unsigned oid) {
    for (const TFieldTypeFacts& facts : Facts)
        if (std::ranges::find(facts.PostgresTypes, oid) != facts.PostgresTypes.end())
            return facts.Type;
    return ftUnknown;
}
