// TField and its basic descendants: identity, presentation, raw data access and the shared conversions.
#include "platform/db/fields.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"
#include "platform/db/field_conversion.h"

// --- TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField()
{
    // The dataset's list holds plain pointers, so a destroyed field has to take itself out.
    if (DataSet_)
        DataSet_->Fields().Remove(this);
}

void TField::SetDataSet(TDataSet* Value)
{
    if (Value == DataSet_)
        return;
    // Every check comes before the first change: if the old or new dataset is open, or the name is
    // taken, the field stays where it was.
    if (DataSet_)
        DataSet_->CheckInactive();
    if (Value) {
        Value->CheckInactive();
        if (!FieldName_.empty() && Value->FindField(FieldName_))
            DatabaseError(FormatDbText(dbtext::DuplicateFieldName, {FieldName_}), Value);
    }
    if (DataSet_)
        DataSet_->Fields().Remove(this);
    DataSet_ = Value;
    if (DataSet_)
        DataSet_->Fields().Add(this);
}

void TField::SetFieldName(const std::string& Value)
{
    // A field without a dataset takes any name; SetDataSet looks for duplicates when it joins one.
    if (DataSet_) {
        DataSet_->CheckInactive();
        TField* other = DataSet_->FindField(Value);
        // Finding itself is allowed, so a field can change just the letter case of its own name.
        if (other && other != this)
            DatabaseError(FormatDbText(dbtext::DuplicateFieldName, {Value}), DataSet_);
    }
    FieldName_ = Value;
}

void TField::CheckDataSetInactive() const
{
    if (DataSet_)
        DataSet_->CheckInactive();
}

void TField::SetSize(int Value)
{
    CheckDataSetInactive();
    Size_ = Value;
}

int TField::Index() const
{
    return DataSet_ ? DataSet_->Fields().IndexOf(this) : -1;
}

void TField::SetIndex(int Value)
{
    if (!DataSet_)
        return;
    DataSet_->Fields().SetFieldIndex(this, Value);
    PropertyChanged(true);
}

void TField::SetDisplayLabel(const std::string& Value)
{
    // A label equal to the field name is stored as empty, so DisplayLabel keeps following the name
    // after a rename.
    DisplayLabel_ = Value == FieldName_ ? std::string() : Value;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int Value)
{
    DisplayWidth_ = Value;
    PropertyChanged(true);
}

void TField::SetVisible(bool Value)
{
    if (Visible_ == Value)
        return;
    Visible_ = Value;
    PropertyChanged(true);
}

void TField::PropertyChanged(bool LayoutAffected)
{
    // A closed dataset gets no event; the new property value is simply kept in the field.
    if (DataSet_ && DataSet_->Active())
        DataSet_->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange);
}

void TField::AccessError(const char* TypeName) const
{
    DatabaseError(FormatDbText("Cannot access field '%s' as type %s", {DisplayName(), TypeName}), DataSet_);
}

void TField::CheckReadOnly() const
{
    if (ReadOnly)
        DatabaseError(FormatDbText(dbtext::FieldReadOnly, {DisplayName()}), DataSet_);
}

bool TField::GetData(void* Buffer)
{
    if (!DataSet_)
        DatabaseError(FormatDbText(dbtext::DataSetMissing, {DisplayName()}));
    if (Validating_) {
        // OnValidate reads the value about to be stored
        if (ValidateString_ && Buffer) {
            // One byte is held back for the terminator. With DataSize 21 room is 20, so a 25-byte
            // text is cut to 20 bytes and the zero goes to index 20. A DataSize of 0 is treated as
            // 1, which leaves room for the terminator alone.
            const std::size_t room = static_cast<std::size_t>(std::max(DataSize(), 1)) - 1;
            const std::size_t length = std::min(ValidateString_->size(), room);
            std::memcpy(Buffer, ValidateString_->data(), length);
            static_cast<char*>(Buffer)[length] = '\0';
        } else if (ValidateBuffer_ && Buffer) {
            // Reads DataSize() bytes, so a non-null buffer given to Validate must be at least that
            // long.
            std::memcpy(Buffer, ValidateBuffer_, static_cast<std::size_t>(DataSize()));
        }
        // Validate(nullptr) leaves both pointers null, so inside OnValidate the field reads as
        // null.
        return ValidateBuffer_ != nullptr || ValidateString_ != nullptr;
    }
    return DataSet_->GetFieldData(this, Buffer);
}

bool TField::GetString(std::string& Value)
{
    if (!DataSet_)
        DatabaseError(FormatDbText(dbtext::DataSetMissing, {DisplayName()}));
    // Unlike GetData, this hands over the proposed text whole, without cutting it to the record
    // size.
    if (Validating_ && ValidateString_) {
        Value.assign(*ValidateString_);
        return true;
    }
    if (Validating_) {
        if (!ValidateBuffer_)
            return false;
        const char* text = static_cast<const char*>(ValidateBuffer_);
        // The text ends at the first zero byte, or at DataSize() when the buffer has none.
        Value.assign(text, strnlen(text, static_cast<std::size_t>(std::max(DataSize(), 0))));
        return true;
    }
    return DataSet_->GetFieldString(this, Value);
}

void TField::SetString(std::string_view Value)
{
    CheckWritable();
    DataSet_->SetFieldString(this, Value);
}

void TField::SetData(const void* Buffer)
{
    CheckWritable();
    DataSet_->SetFieldData(this, Buffer);
}

void TField::CheckWritable() const
{
    if (!DataSet_)
        DatabaseError(FormatDbText(dbtext::DataSetMissing, {DisplayName()}));
    // writing outside the edit states would change a display buffer that the next scroll throws away
    switch (DataSet_->State()) {
    // ReadOnly guards data fields only; a field of another kind passes here even when it is marked
    // read-only.
    case dsEdit:
    case dsInsert:
    case dsSetKey:
        if (FieldKind == fkData)
            CheckReadOnly();
        break;
    case dsCalcFields:
    case dsInternalCalc:
        // While calculated values are being computed, only fields that are not data fields may be
        // written.
        if (FieldKind == fkData)
            DatabaseError(std::string(dbtext::NotEditing), DataSet_);
        break;
    case dsFilter:
    // These states accept a field of any kind and do not look at ReadOnly.
    case dsNewValue:
        break;
    default:
        DatabaseError(std::string(dbtext::NotEditing), DataSet_);
    }
}

void TField::Validate(const void* Buffer)
{
    if (!OnValidate)
        return;
    // While the flag is set, GetData and GetString answer from the borrowed buffer instead of the
    // record, so the handler sees the proposed value. Both exits must reset the flag and the
    // pointer, or later reads would use a buffer the caller may have released. An exception from
    // the handler goes on to the caller.
    Validating_ = true;
    ValidateBuffer_ = Buffer;
    try {
        OnValidate(this);
    } catch (...) {
        Validating_ = false;
        ValidateBuffer_ = nullptr;
        throw;
    }
    Validating_ = false;
    ValidateBuffer_ = nullptr;
}

void TField::ValidateString(std::string_view Value)
{
    if (!OnValidate)
        return;
    Validating_ = true;
    // Points at the parameter itself, which lives only until this call returns; hence the reset on
    // both exits.
    ValidateString_ = &Value;
    try {
        OnValidate(this);
    } catch (...) {
        Validating_ = false;
        ValidateString_ = nullptr;
        throw;
    }
    Validating_ = false;
    ValidateString_ = nullptr;
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

bool TField::IsNull()
{
    // A null buffer asks only whether a value is present. A field without a dataset raises here
    // instead of counting as null.
    return !GetData(nullptr);
}

void TField::Clear()
{
    SetData(nullptr);
}

bool TField::CanModify()
{
    // The dataset's edit state is not considered, so TFieldDataLink::Edit can ask this before it
    // starts editing.
    return !ReadOnly && FieldKind == fkData && DataSet_ && DataSet_->Active() && DataSet_->CanModify();
}

void TField::FocusControl()
{
    if (DataSet_ && DataSet_->Active())
        DataSet_->DataEvent(deFocusControl, this);
}

std::string TField::AsString()
{
    // the class library's description of fields that have no text form, e.g. "(BLOB)"
    std::string name = ClassName();
    // The 6 characters dropped are the leading "T" and the trailing "Field": "TBlobField" has 10,
    // and the 4 from position 1 give "Blob". The result is upper case when a value is present and
    // lower case when null.
    if (name.size() > 6 && name.front() == 'T' && name.ends_with("Field"))
        name = name.substr(1, name.size() - 6);
    return "(" + (IsNull() ? LowerCase(name) : UpperCase(name)) + ")";
}
// Field types override the accessors they support; the rest raise through AccessError. It is
// declared noreturn, which is why the functions with a result need no return statement.
void TField::SetAsString(const std::string& Value) { AccessError("String"); }
std::int32_t TField::AsInteger() { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t Value) { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() { AccessError("LargeInt"); }
void TField::SetAsLargeInt(std::int64_t Value) { AccessError("LargeInt"); }
double TField::AsFloat() { AccessError("Float"); }
void TField::SetAsFloat(double Value) { AccessError("Float"); }
bool TField::AsBoolean() { AccessError("Boolean"); }
void TField::SetAsBoolean(bool Value) { AccessError("Boolean"); }
double TField::AsDateTime() { AccessError("DateTime"); }
void TField::SetAsDateTime(double Value) { AccessError("DateTime"); }
Variant TField::AsVariant() { AccessError("Variant"); }
void TField::SetAsVariant(const Variant& Value)
{
    // Null is handled first because converting it to text would store a string instead of clearing
    // the field.
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsString(Value.AsString());
}

std::string TField::GetText(bool DisplayText) { return AsString(); }

std::string TField::GetTextValue(bool DisplayText)
{
    // The handler starts with an empty text, not the field's own, so one that assigns nothing
    // yields an empty text.
    if (OnGetText) {
        std::string text;
        OnGetText(this, text, DisplayText);
        return text;
    }
    return GetText(DisplayText);
}

void TField::SetText(const std::string& Value)
{
    // An assigned handler replaces the storing step: the value reaches the record only if the
    // handler writes it.
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetAsString(Value);
}

// --- TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner)
{
    SetDataType(ftString);
    // With the default of one byte per character this gives a DataSize of 21, terminator included.
    SetSize(20);
}

std::string TStringField::AsString()
{
    std::string value;
    // Null and a stored empty string both come back as empty text; IsNull or AsVariant tells them
    // apart.
    if (!GetString(value))
        return {};
    return value;
}

void TStringField::SetCharacterBytes(int Value)
{
    CheckDataSetInactive();
    CharacterBytes_ = std::clamp(Value, 1, 4);
}

void TStringField::SetAsString(const std::string& Value)
{
    // Two limits apply and the shorter one wins: the bytes the record can hold and the characters
    // the column allows. With Size 20 and CharacterBytes 4, 30 ASCII letters fit the 80 bytes but
    // are cut to 20 characters. With CharacterBytes 1, 15 two-byte characters exceed the 20 bytes
    // and only 10 remain.
    std::size_t length = Utf8PrefixLength(Value, static_cast<std::size_t>(DataSize() - 1));
    length = std::min(length, Utf8CharactersLength(Value, static_cast<std::size_t>(Size())));
    SetString(std::string_view(Value).substr(0, length));
}

std::int32_t TStringField::AsInteger()
{
    std::int64_t value = AsLargeInt();
    // Checked while still 64 bits wide: "3000000000" parses but exceeds 2147483647, so it raises
    // instead of wrapping in the cast.
    if (value < INT32_MIN || value > INT32_MAX)
        ConversionError(*this, AsString(), dbtext::InvalidIntegerValue);
    return static_cast<std::int32_t>(value);
}

std::int64_t TStringField::AsLargeInt()
{
    std::string text = AsString();
    std::int64_t value = 0;
    if (!ParseInteger(text, value))
        ConversionError(*this, text, dbtext::InvalidIntegerValue);
    return value;
}

double TStringField::AsFloat()
{
    std::string text = AsString();
    double value = 0;
    if (!ParseFloat(text, value))
        ConversionError(*this, text, dbtext::InvalidFloatValue);
    return value;
}

void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }

bool TStringField::AsBoolean()
{
    std::string text = AsString();
    // Only the first character counts: "Yes" and "true" are true, while "1" and an empty text are
    // false.
    return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

double TStringField::AsDateTime() { return ParseDateTimeText(*this, AsString(), ftDateTime); }

void TStringField::SetAsDateTime(double Value) { SetAsString(DateTimeToStr(Value)); }

Variant TStringField::AsVariant()
{
    // Tested before reading, since AsString would turn null into an empty string.
    if (IsNull())
        return Variant::Null();
    return Variant(AsString());
}

void TStringField::SetAsVariant(const Variant& Value)
{
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetAsString(Value.AsString());
}

// --- TFields

TField* TFields::operator[](int Index) const
{
    if (Index < 0 || Index >= Count())
        DatabaseError(std::string(dbtext::FieldIndexError), DataSet_);
    return List_[static_cast<std::size_t>(Index)];
}

TField* TFields::FindField(const std::string& FieldName) const
{
    // Names are compared without regard to case, so "ID" and "id" count as duplicates for
    // SetDataSet and SetFieldName.
    for (TField* field : List_)
        if (SameText(field->FieldName(), FieldName))
            return field;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const
{
    TField* field = FindField(FieldName);
    if (!field)
        DatabaseError(FormatDbText(dbtext::FieldNotFound, {FieldName}), DataSet_);
    return field;
}

TField* TFields::FieldByNumber(int FieldNo) const
{
    // Looks for the column number, not the list position; the two part ways once SetFieldIndex
    // moves a field. Fields that were never numbered hold 0.
    for (TField* field : List_)
        if (field->FieldNo() == FieldNo)
            return field;
    return nullptr;
}

int TFields::IndexOf(const TField* Field) const
{
    auto it = std::find(List_.begin(), List_.end(), Field);
    return it == List_.end() ? -1 : static_cast<int>(it - List_.begin());
}

void TFields::Add(TField* Field)
{
    // Neither checks for duplicates nor sets the field's dataset pointer; SetDataSet does both
    // around this call.
    List_.push_back(Field);
}

void TFields::Remove(TField* Field)
{
    // Does nothing when the field is absent, and leaves the field's own dataset pointer as it was.
    std::erase(List_, Field);
}

void TFields::SetFieldIndex(TField* Field, int Value)
{
    int current = IndexOf(Field);
    if (current < 0)
        return;
    // Positions beyond the ends are taken as the nearest: in a list of four, 9 becomes 3.
    Value = std::clamp(Value, 0, Count() - 1);
    if (Value == current)
        return;
    // Value is the final position, counted after the removal. Moving A to 2 in A B C D first
    // leaves B C D, then the insertion gives B C A D.
    List_.erase(List_.begin() + current);
    List_.insert(List_.begin() + Value, Field);
}

// --- factory

TField* CreateFieldOfType(TFieldType Type, TComponent* Owner)
{
    switch (Type) {
    case ftString: return new TStringField(Owner);
    case ftSmallint: return new TSmallintField(Owner);
    case ftInteger: return new TIntegerField(Owner);
    case ftWord: return new TWordField(Owner);
    case ftAutoInc: return new TAutoIncField(Owner);
    case ftLargeint: return new TLargeintField(Owner);
    case ftBoolean: return new TBooleanField(Owner);
    case ftFloat: return new TFloatField(Owner);
    case ftCurrency: return new TCurrencyField(Owner);
    case ftBCD: return new TBCDField(Owner);
    case ftDate: return new TDateField(Owner);
    case ftTime: return new TTimeField(Owner);
    case ftDateTime: return new TDateTimeField(Owner);
    case ftBlob: {
        auto* field = new TBlobField(Owner);
        return field;
    }
    case ftMemo: return new TMemoField(Owner);
    case ftFmtMemo: {
        auto* field = new TMemoField(Owner);
        // The memo class serves both types, so the type it was constructed with is replaced here.
        field->SetDataType(ftFmtMemo);
        return field;
    }
    case ftGraphic: return new TGraphicField(Owner);
    // TFieldDef::CreateField turns this nullptr into an error; other callers have to test for it.
    default: return nullptr;
    }
}

const char* FieldTypeName(TFieldType Type)
{
    // Indexed by the numeric value of the type, so the order must match TFieldType; a value past
    // the end yields "Unknown".
    static const char* const names[] = {"Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float",
                                        "Currency", "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes",
                                        "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "LargeInt"};
    return Type < std::size(names) ? names[Type] : "Unknown";
}
