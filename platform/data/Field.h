#pragma once

#include "data/FieldTypes.h"
#include "data/FieldValue.h"

#include <QDateTime>
#include <memory>
#include <string>
#include <string_view>

class TDataSet;

// A persistent field object: one field of its dataset's current record, bound by FieldName to
// the server's field when the dataset opens. Texts are the program's Windows-1252 bytes.
// Setting a value needs the dataset in edit or insert state; reading a closed dataset's field
// gives null.
class TField {
public:
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const char* ClassName() const { return FieldTypeFacts(dataType_).ClassName; }

    // The component name ("VtableVarenr").
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name); // not while the dataset is open
    TFieldType DataType() const { return dataType_; }
    // A String field's size in characters (taken from the server on opening); 0 for the others.
    int Size() const { return size_; }
    void SetSize(int size);

    TDataSet* DataSet() const { return dataSet_; }
    // Attaches to a dataset (after its fields so far), detaching from the one before.
    void SetDataSet(TDataSet* dataSet);
    // The position in the dataset's fields, from 0; -1 when attached to none.
    int Index() const { return index_; }

    bool IsNull() const;
    void Clear();

    // Reading a value of another kind converts it; setting converts to the field's kind and
    // raises EConvertError when the text is no value of it.
    virtual std::string AsString() const;
    virtual void SetAsString(std::string_view text) = 0;
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual int AsInteger() const;
    virtual void SetAsInteger(int value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual QDateTime AsDateTime() const;
    virtual void SetAsDateTime(const QDateTime& value);

    // The value of the current record as it stands in the record buffer.
    const TFieldValue& Value() const;
    // The text AsString would give for this value (used for windows of records that are not
    // current).
    virtual std::string TextOf(const TFieldValue& value) const = 0;

protected:
    TField(TFieldType type, int size);
    // Set the current record's value; the dataset must be in edit or insert state.
    void Assign(TFieldValue value);
    void Assign(double value);
    void Assign(bool value);
    void Assign(std::int64_t value);
    void AssignText(std::string_view text);
    [[noreturn]] void ConvertError(const char* kind) const;

private:
    TDataSet& DataSetToSet() const;

    friend class TDataSet;
    std::string name_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    TDataSet* dataSet_ = nullptr;
    int index_ = -1;
};

// Texts of at most Size() characters; a longer text is cut. Default size DefaultStringSize.
class TStringField : public TField {
public:
    TStringField();
    void SetAsString(std::string_view text) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    std::string TextOf(const TFieldValue& value) const override;

protected:
    TStringField(TFieldType type, int size) : TField(type, size) {}
};

// Texts of any length.
class TMemoField : public TStringField {
public:
    TMemoField();
    void SetAsString(std::string_view text) override;
    bool IsMemo() const { return memo_; }
    void SetMemo(bool memo) { memo_ = memo; }

private:
    bool memo_ = true;
};

// 32-bit signed whole numbers.
class TIntegerField : public TField {
public:
    TIntegerField();
    void SetAsString(std::string_view text) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    bool AsBoolean() const override;
    std::string TextOf(const TFieldValue& value) const override;

protected:
    TIntegerField(TFieldType type, int min, int max);

private:
    void CheckRange(long long value) const;
    int min_;
    int max_;
};

// 16-bit signed whole numbers; a value outside -32768..32767 is refused.
class TSmallintField : public TIntegerField {
public:
    TSmallintField();
};

// 64-bit floating-point numbers. As text: the shortest digits that read back as the same number,
// with the locale's decimal separator ("12,5" under a decimal comma), an exponent as "1E+20".
class TFloatField : public TField {
public:
    TFloatField();
    void SetAsString(std::string_view text) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    std::string TextOf(const TFieldValue& value) const override;
};

// Truth values; as text "True" and "False".
class TBooleanField : public TField {
public:
    TBooleanField();
    void SetAsString(std::string_view text) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    int AsInteger() const override;
    std::string TextOf(const TFieldValue& value) const override;
};

// A date with a time of day; as text the locale's short date, then the long time unless it is
// midnight.
class TDateTimeField : public TField {
public:
    TDateTimeField();
    void SetAsString(std::string_view text) override;
    double AsFloat() const override; // days since 30 December 1899, as the platform counts
    void SetAsFloat(double value) override;
    QDateTime AsDateTime() const override;
    void SetAsDateTime(const QDateTime& value) override;
    std::string TextOf(const TFieldValue& value) const override;
};

// One entry of a form's stored list of field objects.
struct TFieldDescription {
    const char* Name;      // component name, "VtableVarenr"
    const char* ClassName; // "TStringField", "TFloatField"...
    const char* FieldName; // "Varenr"
    int Size;              // String fields: 0 keeps the class's default of 20
    bool Memo;             // TMemoField: holds text
};

// Creates the field object that the description names and attaches it to the dataset after the
// fields it already has. An unknown class name raises EDatabaseError.
std::unique_ptr<TField> CreateField(const TFieldDescription& description, TDataSet& dataSet);
