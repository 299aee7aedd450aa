#pragma once
// The TField family: one object per column of a dataset, reading and writing the value in the dataset's
// active record through TDataSet::GetFieldData/SetFieldData, in the record format of its type:
//   ftString      zero-terminated UTF-8 text, DataSize = Size * CharacterBytes + 1 (Size counts characters);
//                 the whole value, a zero byte included, travels through GetString/SetString
//   ftSmallint    int16          ftInteger, ftAutoInc  int32        ftLargeint  int64
//   ftWord        uint16         ftBoolean             1 byte (0 False, otherwise True)
//   ftFloat, ftCurrency  double  ftBCD  zero-terminated decimal text ("-123.45"), exact
//   ftDate        int32 day number (day 1 = 0001-01-01)   ftTime  int32 milliseconds of the day
//   ftDateTime    double, milliseconds of the time stamp (days * 86,400,000 + time)
//   blob types    no record value of their own: read and written through TDataSet::CreateBlobStream.
// Text conversions never use the process locale: numbers use "." as decimal separator.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/variant.h"
#include "platform/db/db_types.h"

class TDataSet;
class TStream;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner = nullptr);
    // Leaves its dataset's field list.
    ~TField() override;

    // --- identity and layout
    TDataSet* DataSet() const { return DataSet_; }
    // Moves the field to another dataset's field list (the dataset must be closed).
    void SetDataSet(TDataSet* Value);
    const std::string& FieldName() const { return FieldName_; }
    void SetFieldName(const std::string& Value);
    TFieldType DataType() const { return DataType_; }
    TFieldKind FieldKind = fkData;
    bool Calculated() const { return FieldKind == fkCalculated; }
    // 1-based column number in the dataset's field definitions; 0 for calculated fields.
    int FieldNo() const { return FieldNo_; }
    int Size() const { return Size_; }
    void SetSize(int Value);
    // Bytes of the value in record format (see the table above).
    virtual int DataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }
    // Position in the dataset's field list; setting it moves the field.
    int Index() const;
    void SetIndex(int Value);

    // --- presentation
    // DisplayLabel falls back to FieldName when none was set.
    std::string DisplayLabel() const { return DisplayLabel_.empty() ? FieldName_ : DisplayLabel_; }
    void SetDisplayLabel(const std::string& Value);
    std::string DisplayName() const { return DisplayLabel(); }
    // Characters a grid column shows; the type's default until set.
    int DisplayWidth() const { return DisplayWidth_ > 0 ? DisplayWidth_ : DefaultDisplayWidth(); }
    void SetDisplayWidth(int Value);
    bool Visible() const { return Visible_; }
    void SetVisible(bool Value);
    TAlignment Alignment = taLeftJustify;
    bool ReadOnly = false;
    bool Required = false;
    std::string DefaultExpression;
    // A lookup field (FieldKind fkLookup) shows LookupResultField of the LookupDataSet record whose
    // LookupKeyFields hold this dataset's KeyFields values (names ";"-separated, paired in order); null
    // when that dataset is closed or has no such record. It is computed with the calculated fields.
    TDataSet* LookupDataSet = nullptr;
    std::string LookupKeyFields;
    std::string LookupResultField;
    std::string KeyFields;
    bool Lookup() const { return FieldKind == fkLookup; }

    // --- values in the active record
    bool IsNull();
    // Sets the value null.
    void Clear();
    virtual std::string AsString();
    virtual void SetAsString(const std::string& Value);
    virtual std::int32_t AsInteger();
    virtual void SetAsInteger(std::int32_t Value);
    virtual std::int64_t AsLargeInt();
    virtual void SetAsLargeInt(std::int64_t Value);
    virtual double AsFloat();
    virtual void SetAsFloat(double Value);
    double AsCurrency() { return AsFloat(); }
    void SetAsCurrency(double Value) { SetAsFloat(Value); }
    virtual bool AsBoolean();
    virtual void SetAsBoolean(bool Value);
    // A TDateTime (days since 1899-12-30).
    virtual double AsDateTime();
    virtual void SetAsDateTime(double Value);
    // Null for a null value.
    virtual Variant AsVariant();
    // Null or Empty sets the field null; other values convert by the field's type.
    virtual void SetAsVariant(const Variant& Value);
    Variant Value() { return AsVariant(); }
    void SetValue(const Variant& Value) { SetAsVariant(Value); }
    // The text shown in a grid cell (OnGetText may change it); empty for null.
    std::string DisplayText() { return GetTextValue(true); }
    // The text for editing; setting it goes through OnSetText when assigned.
    std::string Text() { return GetTextValue(false); }
    void SetText(const std::string& Value);

    // Whether the value may be changed now: not read-only, data field, dataset open and modifiable.
    bool CanModify();
    void FocusControl();

    // --- raw access in record format (see the table above)
    bool GetData(void* Buffer);
    void SetData(const void* Buffer);
    // A string field's value in the active record, every byte of it; false for null.
    bool GetString(std::string& Value);
    // Stores a string field's value byte for byte; the same state checks as SetData.
    void SetString(std::string_view Value);
    // Runs OnValidate with the value about to be stored (Buffer null: null value).
    void Validate(const void* Buffer);
    // Runs OnValidate with a string value about to be stored through SetString.
    void ValidateString(std::string_view Value);
    // Runs OnChange.
    void Change();
    // Set when a blob field was written through a stream; cleared by the dataset.
    bool Modified = false;

    TFieldNotifyEvent OnChange, OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    friend class TDataSet;
    // Raises unless the dataset's state lets this field's value be written.
    void CheckWritable() const;
    // Raises when the field's dataset is open: layout properties change only while it is closed.
    void CheckDataSetInactive() const;
    friend class TFieldDef;
    friend TField* CreateFieldOfType(TFieldType Type, TComponent* Owner);
    void SetDataType(TFieldType Value) { DataType_ = Value; }
    void SetFieldNo(int Value) { FieldNo_ = Value; }
    virtual int DefaultDisplayWidth() const { return 10; }
    // The text of the value in the active record: DisplayText (true) or the editing form.
    virtual std::string GetText(bool DisplayText);
    std::string GetTextValue(bool DisplayText);
    // Raises "Invalid conversion of field '%s' to %s"-style errors for the unsupported accessors.
    [[noreturn]] void AccessError(const char* TypeName) const;
    void CheckReadOnly() const;
    // Notifies the data links that presentation properties changed.
    void PropertyChanged(bool LayoutAffected);
    // Whether a value is present and, when so, writes it to Buffer.
    template <class T>
    bool ReadValue(T& Out) { return GetData(&Out); }

private:
    TDataSet* DataSet_ = nullptr;
    std::string FieldName_;
    TFieldType DataType_ = ftUnknown;
    int FieldNo_ = 0;
    int Size_ = 0;
    std::string DisplayLabel_;
    int DisplayWidth_ = 0;
    bool Visible_ = true;
    bool Validating_ = false;
    const void* ValidateBuffer_ = nullptr;
    const std::string_view* ValidateString_ = nullptr;
};

class TStringField : public TField {
public:
    explicit TStringField(TComponent* AOwner = nullptr);
    // Bytes the record keeps for each of the Size characters: 1 (the default) to 4, UTF-8's widest
    // character. A text column of the server holds Size characters of any width; a value set as text is cut
    // to Size characters.
    int CharacterBytes() const { return CharacterBytes_; }
    // Raises when the dataset is open, as SetSize does; values outside 1..4 are taken as the nearest.
    void SetCharacterBytes(int Value);
    int DataSize() const override { return Size() * CharacterBytes_ + 1; }
    std::string AsString() override;
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t Value) override { SetAsString(std::to_string(Value)); }
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t Value) override { SetAsString(std::to_string(Value)); }
    double AsFloat() override;
    void SetAsFloat(double Value) override;
    bool AsBoolean() override;
    void SetAsBoolean(bool Value) override { SetAsString(Value ? "True" : "False"); }
    double AsDateTime() override;
    void SetAsDateTime(double Value) override;
    Variant AsVariant() override;
    void SetAsVariant(const Variant& Value) override;

protected:
    // A column is as wide as its characters, up to 255 of them: a wider one would take pages of a grid or a
    // printed listing for the few long values it may hold.
    int DefaultDisplayWidth() const override { return std::min(Size(), kWidestDefaultDisplay); }

private:
    static constexpr int kWidestDefaultDisplay = 255;
    int CharacterBytes_ = 1;
};

// Base of the numeric fields: right-aligned.
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* AOwner = nullptr);
    void SetAsString(const std::string& Value) override;
    void SetAsVariant(const Variant& Value) override;
};

// ftInteger (int32), ftSmallint (int16), ftWord (uint16), ftAutoInc (int32).
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* AOwner = nullptr);
    int DataSize() const override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() override { return AsInteger(); }
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() override { return AsInteger(); }
    void SetAsFloat(double Value) override;
    std::string AsString() override;
    Variant AsVariant() override;
    // Values outside MinValue..MaxValue (both 0: the type's own range) raise a range error.
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;

protected:
    int DefaultDisplayWidth() const override { return 11; }
    std::int64_t LowLimit() const;
    std::int64_t HighLimit() const;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* AOwner = nullptr);
protected:
    int DefaultDisplayWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* AOwner = nullptr);
protected:
    int DefaultDisplayWidth() const override { return 5; }
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* AOwner = nullptr);
};

// ftLargeint: BIGINT and unsigned INT columns.
class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 8; }
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t Value) override { SetAsLargeInt(Value); }
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() override { return static_cast<double>(AsLargeInt()); }
    void SetAsFloat(double Value) override;
    std::string AsString() override;
    Variant AsVariant() override;

protected:
    int DefaultDisplayWidth() const override { return 20; }
};

// ftFloat; TCurrencyField is the same value shown with two decimals.
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 8; }
    double AsFloat() override;
    void SetAsFloat(double Value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t Value) override { SetAsFloat(Value); }
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t Value) override { SetAsFloat(static_cast<double>(Value)); }
    std::string AsString() override;
    Variant AsVariant() override;
    // Significant digits of the text form (15 by default).
    int Precision = 15;

protected:
    int DefaultDisplayWidth() const override { return 10; }
    std::string GetText(bool DisplayText) override;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* AOwner = nullptr);
protected:
    std::string GetText(bool DisplayText) override;
};

// ftBCD: DECIMAL values kept as their exact decimal text. Precision is the total number of digits (1..65,
// 0 meaning 65) and Size the digits after the point.
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* AOwner = nullptr);
    int DataSize() const override;
    std::string AsString() override;
    // Accepts an optional sign, digits and one "." or ","; anything else raises a conversion error.
    void SetAsString(const std::string& Value) override;
    double AsFloat() override;
    void SetAsFloat(double Value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t Value) override { SetAsString(std::to_string(Value)); }
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t Value) override { SetAsString(std::to_string(Value)); }
    // The exact text as a string variant (Null when null).
    Variant AsVariant() override;
    void SetAsVariant(const Variant& Value) override;
    int Precision = 0;

protected:
    int DefaultDisplayWidth() const override { return 14; }
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 1; }
    bool AsBoolean() override;
    void SetAsBoolean(bool Value) override;
    std::string AsString() override;
    // "True"/"False" (any case), "T"/"F", "Y"/"N", "1"/"0"; an empty text sets null.
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(std::int32_t Value) override { SetAsBoolean(Value != 0); }
    Variant AsVariant() override;
    void SetAsVariant(const Variant& Value) override;

protected:
    int DefaultDisplayWidth() const override { return 5; }
};

// ftDateTime; TDateField and TTimeField keep only their part.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 8; }
    double AsDateTime() override;
    void SetAsDateTime(double Value) override;
    double AsFloat() override { return AsDateTime(); }
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    // DateTimeToStr (DateToStr for TDateField, TimeToStr for TTimeField) of the process format settings.
    std::string AsString() override;
    // StrToDateTime of the format settings; "yyyy-mm-dd[ hh:nn[:ss]]" is read too; an empty text sets null.
    void SetAsString(const std::string& Value) override;
    Variant AsVariant() override;
    void SetAsVariant(const Variant& Value) override;

protected:
    int DefaultDisplayWidth() const override { return 18; }
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 4; }
protected:
    int DefaultDisplayWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* AOwner = nullptr);
    int DataSize() const override { return 4; }
protected:
    int DefaultDisplayWidth() const override { return 8; }
};

// Blob-type fields: the value is read and written whole through the dataset's blob stream.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* AOwner = nullptr);
    bool IsBlob() const override { return true; }
    // Size in bytes of the value in the active record (0 for null).
    int BlobSize();
    // The value's bytes.
    std::string AsString() override;
    // Stores the bytes as they are (no terminator is added).
    void SetAsString(const std::string& Value) override;
    Variant AsVariant() override;
    void SetAsVariant(const Variant& Value) override;
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream);

protected:
    std::string GetText(bool DisplayText) override;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* AOwner = nullptr);
protected:
    std::string GetText(bool DisplayText) override;
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* AOwner = nullptr);
};

// The dataset's field list. It does not own the fields (their Owner does).
class TFields {
public:
    explicit TFields(TDataSet* DataSet) : DataSet_(DataSet) {}
    int Count() const { return static_cast<int>(List_.size()); }
    // Raises "Field index out of range" outside 0..Count-1.
    TField* operator[](int Index) const;
    // By name, ignoring the case of ASCII letters; nullptr when absent.
    TField* FindField(const std::string& FieldName) const;
    // Raises "Field '%s' not found".
    TField* FieldByName(const std::string& FieldName) const;
    TField* FieldByNumber(int FieldNo) const;
    int IndexOf(const TField* Field) const;
    void Add(TField* Field);
    void Remove(TField* Field);
    void Clear() { List_.clear(); }
    void SetFieldIndex(TField* Field, int Value);
    auto begin() const { return List_.begin(); }
    auto end() const { return List_.end(); }

private:
    TDataSet* DataSet_;
    std::vector<TField*> List_;
};

// The field class for a data type (TStringField for ftString, ...); nullptr for ftUnknown and
// types without a field class.
TField* CreateFieldOfType(TFieldType Type, TComponent* Owner);
// The type's name as the class library spells it ("String", "Integer", ...).
const char* FieldTypeName(TFieldType Type);
