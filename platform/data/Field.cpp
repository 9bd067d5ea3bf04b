/*
 * Converts between the values in a dataset's record buffer and the types callers ask for. A field
 * holds no value itself: reading goes through Value() to its place in the buffer, and setting goes
 * through Assign or AssignText to the dataset, which checks its state, stores the value and notes
 * the change. TField refuses the typed conversions, and the subclasses override those they
 * support. Setters convert and check first and store last, so a refused input leaves the old value
 * in place.
 */
#include "data/Field.h"

#include "data/DataSet.h"
#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"
#include "runtime/FormatSettings.h"
#include "runtime/TextToFloat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One shared object that outlives its callers, so that Value() can return a reference even when
// there is no buffer to point into.
const TFieldValue& NullValue() {
    static const TFieldValue null;
    return null;
}

[[noreturn]] void NotValid(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// Succeeds only when the whole trimmed text is one number: "12a" stops early and is refused, as
// are an empty text and a number too large for long long. The plus sign is taken off by hand
// because from_chars does not accept one.
bool ParseInteger(std::string_view text, long long& value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The shortest digits that read back as the same double, with the locale's separator.
std::string FloatText(double value) {
    // NaN and the infinities get fixed words, apart from the digit and separator handling below.
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char digits[64];
    // Without a format argument to_chars takes the shorter of plain and exponent notation, so
    // 100000 becomes "1E+05" after the loop below, and 1.5 becomes "1,5" where the separator is a
    // comma.
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    std::string text(digits, end);
    for (char& c : text) {
        if (c == '.')
            c = Formats().DecimalSeparator;
        else if (c == 'e')
            c = 'E';
    }
    return text;
}

// Halves go to the even neighbour, as the platform rounds.
int RoundToInt(double value, std::string_view fieldName) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // Written as a negated "in range" so that NaN, for which both comparisons are false, raises
    // too instead of reaching the cast.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        throw EConvertError(FloatText(value) + " is not a valid integer value for field '" +
                            std::string(fieldName) + "'");
    return static_cast<int>(rounded);
}

// Day zero of the day count used by TDateTimeField's float conversions, in both directions.
const QDateTime& Epoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

} // namespace

// --- TField

TField::TField(TFieldType type, int size) : dataType_(type), size_(size) {}

TField::~TField() {
    if (dataSet_)
        dataSet_->DetachField(this);
}

// Name and size may change only without a dataset or while it is closed, as an open one has
// already bound its fields. The check comes before the assignment, so a refusal keeps the old
// name.
void TField::SetFieldName(std::string name) {
    if (dataSet_)
        dataSet_->CheckInactive();
    fieldName_ = std::move(name);
}

void TField::SetSize(int size) {
    if (dataSet_)
        dataSet_->CheckInactive();
    size_ = size;
}

// Leaves the old dataset before joining the new one, so the field is not listed in two at once.
// dataSet_ is not written here; that is left to AttachField and DetachField. Passing nullptr only
// detaches.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->DetachField(this);
    if (dataSet)
        dataSet->AttachField(this);
}

// Gives null, not an error, for a field with no dataset, a closed dataset or no index yet, so
// getters need no state check of their own. Otherwise the reference points straight into the
// record buffer and must not be kept beyond a change of that buffer.
const TFieldValue& TField::Value() const {
    if (!dataSet_ || !dataSet_->Active() || index_ < 0)
        return NullValue();
    return dataSet_->buffer_[static_cast<std::size_t>(index_)];
}

// Setting is stricter than reading: a missing dataset raises here, and SlotToSet then insists on
// edit or insert state.
TDataSet& TField::DataSetToSet() const {
    if (!dataSet_)
        throw EDatabaseError("Field '" + fieldName_ + "' has no dataset");
    dataSet_->CheckActive();
    return *dataSet_;
}

// The typed overloads below write into the buffer without first building a TFieldValue. A plain
// int matches none of them exactly and would be ambiguous, so callers cast it to std::int64_t or
// double.
void TField::Assign(TFieldValue value) {
    DataSetToSet().SetFieldValue(*this, std::move(value));
}

void TField::Assign(double value) {
    DataSetToSet().SetFieldValue(*this, value);
}

void TField::Assign(bool value) {
    DataSetToSet().SetFieldValue(*this, value);
}

void TField::Assign(std::int64_t value) {
    DataSetToSet().SetFieldValue(*this, value);
}

void TField::AssignText(std::string_view text) {
    DataSetToSet().SetFieldText(*this, text);
}

void TField::ConvertError(const char* kind) const {
    throw EDatabaseError("Field '" + fieldName_ + "' cannot be accessed as type " + kind);
}

bool TField::IsNull() const {
    return IsNullValue(Value());
}

void TField::Clear() {
    Assign(TFieldValue{});
}

// TextOf is handed the value instead of reading the buffer, so the same conversion also serves
// values that are not from the current record.
std::string TField::AsString() const {
    return TextOf(Value());
}

// This and the accessors below are the defaults for a type without that conversion; ConvertError
// does not return, so no result is needed.
double TField::AsFloat() const {
    ConvertError("Float");
}
void TField::SetAsFloat(double) {
    ConvertError("Float");
}
int TField::AsInteger() const {
    ConvertError("Integer");
}
void TField::SetAsInteger(int) {
    ConvertError("Integer");
}
bool TField::AsBoolean() const {
    ConvertError("Boolean");
}
void TField::SetAsBoolean(bool) {
    ConvertError("Boolean");
}
QDateTime TField::AsDateTime() const {
    ConvertError("DateTime");
}
void TField::SetAsDateTime(const QDateTime&) {
    ConvertError("DateTime");
}

// --- TStringField

TStringField::TStringField() : TField(ftString, DefaultStringSize) {}

// Longer text is cut silently, counted in bytes: with size 5, "abcdefg" is stored as "abcde". A
// size of 0 means no limit.
void TStringField::SetAsString(std::string_view text) {
    const int size = Size();
    if (size > 0 && text.size() > static_cast<std::size_t>(size))
        text = text.substr(0, static_cast<std::size_t>(size));
    AssignText(text);
}

std::string TStringField::TextOf(const TFieldValue& value) const {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

double TStringField::AsFloat() const {
    return StrToFloat(AsString());
}

void TStringField::SetAsFloat(double value) {
    SetAsString(FloatText(value));
}

// A null or empty text raises here, whereas AsBoolean reads it as false. The value is parsed as
// long long first, so numbers beyond int are refused rather than wrapped.
int TStringField::AsInteger() const {
    const std::string text = AsString();
    long long value = 0;
    if (!ParseInteger(text, value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        NotValid(text, "integer value");
    return static_cast<int>(value);
}

void TStringField::SetAsInteger(int value) {
    SetAsString(std::to_string(value));
}

bool TStringField::AsBoolean() const {
    const std::string text = AsString();
    if (text.empty())
        return false;
    // The first letter alone decides, so "Yes" and "y" are both true; the rest of the text is not
    // looked at.
    switch (text[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        NotValid(text, "boolean value");
    }
}

void TStringField::SetAsBoolean(bool value) {
    SetAsString(value ? "True" : "False");
}

// --- TMemoField

TMemoField::TMemoField() : TStringField(ftMemo, 0) {}

// Bypasses the cut in TStringField, so a memo is stored whole even if a size has been set.
void TMemoField::SetAsString(std::string_view text) {
    AssignText(text);
}

// --- TIntegerField, TSmallintField

TIntegerField::TIntegerField()
    : TIntegerField(ftInteger, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()) {}

TIntegerField::TIntegerField(TFieldType type, int min, int max)
    : TField(type, 0), min_(min), max_(max) {}

TSmallintField::TSmallintField() : TIntegerField(ftSmallint, -32768, 32767) {}

// Takes long long so that a parsed 3000000000 is compared before it is narrowed. TSmallintField
// uses the same check with its own bounds and refuses 40000.
void TIntegerField::CheckRange(long long value) const {
    if (value < min_ || value > max_)
        throw EDatabaseError(std::to_string(value) + " is not a valid value for field '" +
                             FieldName() + "'. The allowed range is " + std::to_string(min_) +
                             " to " + std::to_string(max_));
}

void TIntegerField::SetAsString(std::string_view text) {
    // Blank text means null for a number, not 0.
    if (Trim(text).empty()) {
        Clear();
        return;
    }
    long long value = 0;
    if (!ParseInteger(text, value))
        NotValid(text, "integer value");
    CheckRange(value);
    Assign(static_cast<std::int64_t>(value));
}

std::string TIntegerField::TextOf(const TFieldValue& value) const {
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return {};
}

// Null reads as 0, so IsNull is needed to tell it from a stored 0. The cast loses nothing for
// values set through this class, as CheckRange has held them within int.
int TIntegerField::AsInteger() const {
    if (const auto* number = std::get_if<std::int64_t>(&Value()))
        return static_cast<int>(*number);
    return 0;
}

void TIntegerField::SetAsInteger(int value) {
    CheckRange(value);
    Assign(static_cast<std::int64_t>(value));
}

double TIntegerField::AsFloat() const {
    return AsInteger();
}

// Rounds first and checks the range afterwards, so in a smallint field 32767.4 is accepted as
// 32767 and 32767.6 is refused as 32768.
void TIntegerField::SetAsFloat(double value) {
    SetAsInteger(RoundToInt(value, FieldName()));
}

bool TIntegerField::AsBoolean() const {
    return AsInteger() != 0;
}

// --- TFloatField

TFloatField::TFloatField() : TField(ftFloat, 0) {}

void TFloatField::SetAsString(std::string_view text) {
    // A field's own rule, where StrToFloatOrZero reads an empty text or one blank as 0: a text of
    // blanks is no value.
    if (Trim(text).empty()) {
        Clear();
        return;
    }
    Assign(StrToFloat(text));
}

std::string TFloatField::TextOf(const TFieldValue& value) const {
    if (const auto* number = std::get_if<double>(&value))
        return FloatText(*number);
    return {};
}

double TFloatField::AsFloat() const {
    if (const auto* number = std::get_if<double>(&Value()))
        return *number;
    return 0;
}

void TFloatField::SetAsFloat(double value) {
    Assign(value);
}

// Rounds as integer fields do and raises when the result does not fit an int; null gives 0.
int TFloatField::AsInteger() const {
    return RoundToInt(AsFloat(), FieldName());
}

void TFloatField::SetAsInteger(int value) {
    Assign(static_cast<double>(value));
}

// --- TBooleanField

TBooleanField::TBooleanField() : TField(ftBoolean, 0) {}

void TBooleanField::SetAsString(std::string_view text) {
    // Only a text of no characters clears the field; blanks go on to the name tests, unlike in the
    // number fields.
    if (text.empty()) {
        Clear();
        return;
    }
    if (StartsWithName("True", text))
        Assign(true);
    else if (StartsWithName("False", text))
        Assign(false);
    else
        NotValid(text, "boolean value");
}

std::string TBooleanField::TextOf(const TFieldValue& value) const {
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "True" : "False";
    return {};
}

bool TBooleanField::AsBoolean() const {
    if (const auto* flag = std::get_if<bool>(&Value()))
        return *flag;
    return false;
}

void TBooleanField::SetAsBoolean(bool value) {
    Assign(value);
}

int TBooleanField::AsInteger() const {
    return AsBoolean() ? 1 : 0;
}

// --- TDateTimeField

TDateTimeField::TDateTimeField() : TField(ftDateTime, 0) {}

void TDateTimeField::SetAsString(std::string_view text) {
    if (Trim(text).empty()) {
        Clear();
        return;
    }
    // Trimmed because fromString must match the format over the whole text.
    const QString given = Cp1252ToQString(Trim(text));
    const QString dateFormat = QString::fromStdString(Formats().ShortDateFormat);
    const QString timeFormat = QString::fromStdString(Formats().LongTimeFormat);
    QDateTime value = QDateTime::fromString(given, dateFormat + ' ' + timeFormat);
    // A date without a time is accepted as midnight of that day: the combined format fails on it,
    // and the date format alone is tried next.
    if (!value.isValid()) {
        const QDate day = QDate::fromString(given, dateFormat);
        if (day.isValid())
            value = QDateTime(day, QTime(0, 0));
    }
    if (!value.isValid())
        NotValid(text, "date and time");
    Assign(value);
}

std::string TDateTimeField::TextOf(const TFieldValue& value) const {
    if (const auto* when = std::get_if<QDateTime>(&value))
        return DateTimeToStr(*when);
    return {};
}

QDateTime TDateTimeField::AsDateTime() const {
    if (const auto* when = std::get_if<QDateTime>(&Value()))
        return *when;
    return {};
}

// An invalid date-time stands for null in both directions, as AsDateTime returns one for a null
// value.
void TDateTimeField::SetAsDateTime(const QDateTime& value) {
    if (!value.isValid())
        Clear();
    else
        Assign(value);
}

double TDateTimeField::AsFloat() const {
    const QDateTime when = AsDateTime();
    if (!when.isValid())
        return 0;
    const QDateTime midnight(when.date(), QTime(0, 0));
    const double days = static_cast<double>(Epoch().date().daysTo(when.date()));
    const double fraction = static_cast<double>(midnight.msecsTo(when)) / 86400000.0;
    // The fraction counts forward from midnight even on days before day zero, so it is subtracted
    // there: 29 December 1899 06:00 is day -1 with 0.25, giving -1.25, while 1 January 1900 18:00
    // gives 2.75.
    return days + (days < 0 ? -fraction : fraction);
}

void TDateTimeField::SetAsFloat(double value) {
    // The platform's day count: the whole part is the day, the fraction (also below zero) the
    // time of day.
    const double whole = std::trunc(value);
    // The sign is dropped, so -1.25 becomes day -1 at 06:00, undoing AsFloat. On day zero 0.25 and
    // -0.25 both mean 06:00, and AsFloat gives 0.25 for either.
    const double fraction = std::fabs(value - whole);
    const QDate day = Epoch().date().addDays(static_cast<qint64>(whole));
    // A fraction just below 1 can round up to the full 86400000; adding it to midnight carries
    // into the next day, where a QTime could not hold it.
    const auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    Assign(QDateTime(day, QTime(0, 0)).addMSecs(msecs));
}

// --- CreateField

std::unique_ptr<TField> CreateField(const TFieldDescription& description, TDataSet& dataSet) {
    const std::string_view className = description.ClassName ? description.ClassName : "";
    const TFieldTypeFacts* type = FieldTypeOfClass(className);
    if (!type)
        throw EDatabaseError("Class " + std::string(className) + " not found");
    std::unique_ptr<TField> field = type->Create();
    // Without a positive size a string field keeps its default one, and other types ignore the
    // description's size.
    if (type->Type == ftString && description.Size > 0)
        field->SetSize(description.Size);
    if (auto* memo = dynamic_cast<TMemoField*>(field.get()))
        memo->SetMemo(description.Memo);
    field->SetName(description.Name ? description.Name : "");
    field->SetFieldName(description.FieldName ? description.FieldName : "");
    // Attached last, when the size and names are set, since those setters would raise on an open
    // dataset once it is attached. The caller owns the field; the dataset only refers to it, and
    // the field's destructor detaches it.
    field->SetDataSet(&dataSet);
    return field;
}
