/*
 * Keeps a query's parameters as typed values that can be found by position or by name, copied
 * between lists and compared. The typed setters store through SetValue, which also marks the
 * parameter as bound, while the typed getters turn a null value into an empty string, zero or
 * false. The list owns its parameters and hands out references and pointers to them, which stay
 * good until that parameter is removed or the list is cleared or reassigned.
 */
#include "platform/db/params.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db_errors.h"

namespace {

// Gives ftUnknown for the rest, Null included, so a parameter whose first value is Null can still
// take its type from a later one.
TFieldType FieldTypeOfVariant(const Variant& Value)
{
    switch (Value.VarType()) {
    case varSmallint:
    case varByte: return ftSmallint;
    case varInteger: return ftInteger;
    case varInt64:
    case varUInt64: return ftLargeint;
    case varSingle:
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varBoolean: return ftBoolean;
    case varString: return ftString;
    default: return ftUnknown;
    }
}

} // namespace

void TParam::SetValue(const Variant& Value)
{
    // A type that is already set wins over the value's own, which is why the SetAs methods set
    // DataType before they call here.
    if (DataType == ftUnknown)
        DataType = FieldTypeOfVariant(Value);
    Value_ = Value;
    Bound = true;
}

bool TParam::IsNull() const { return Value_.IsNull() || Value_.IsEmpty(); }
void TParam::Clear() { Value_ = Variant::Null(); }
std::string TParam::AsString() const { return IsNull() ? std::string() : Value_.AsString(); }
void TParam::SetAsString(const std::string& Value) { DataType = ftString; SetValue(Variant(Value)); }
std::int32_t TParam::AsInteger() const { return IsNull() ? 0 : Value_.AsInteger(); }
void TParam::SetAsInteger(std::int32_t Value) { DataType = ftInteger; SetValue(Variant(Value)); }
double TParam::AsFloat() const { return IsNull() ? 0.0 : Value_.AsDouble(); }
void TParam::SetAsFloat(double Value) { DataType = ftFloat; SetValue(Variant(Value)); }
bool TParam::AsBoolean() const { return !IsNull() && Value_.AsBoolean(); }
void TParam::SetAsBoolean(bool Value) { DataType = ftBoolean; SetValue(Variant(Value)); }

void TParam::Assign(const TParam& Source)
{
    Name = Source.Name;
    DataType = Source.DataType;
    ParamType = Source.ParamType;
    Bound = Source.Bound;
    Value_ = Source.Value_;
}

TParam& TParams::operator[](int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(ListIndexErrorText(Index));
    return *Items_[static_cast<std::size_t>(Index)];
}

// Names are not checked for duplicates; FindParam returns the first match, so a later namesake has
// to be reached by index.
TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType)
{
    Items_.push_back(std::make_unique<TParam>(Name, DataType, ParamType));
    return *Items_.back();
}

TParam* TParams::FindParam(const std::string& Name) const
{
    for (const auto& param : Items_)
        if (SameText(param->Name, Name))
            return param.get();
    return nullptr;
}

TParam& TParams::ParamByName(const std::string& Name) const
{
    TParam* param = FindParam(Name);
    if (!param)
        DatabaseError(FormatDbText(dbtext::ParamNotFound, {Name}));
    return *param;
}

void TParams::RemoveParam(TParam* Param)
{
    // Compares addresses, not names, and destroys the parameter, so Param must not be used
    // afterwards.
    std::erase_if(Items_, [Param](const std::unique_ptr<TParam>& p) { return p.get() == Param; });
}

void TParams::AssignValues(const TParams& Source)
{
    for (const auto& source : Source.Items_)
        if (TParam* target = FindParam(source->Name)) {
            // With the type copied first, SetValue keeps it instead of deriving one from the
            // value.
            target->DataType = source->DataType;
            target->Bound = source->Bound;
            if (source->Bound)
                target->SetValue(source->Value());
        }
}

void TParams::Assign(const TParams& Source)
{
    // Without this check, clearing the list would destroy the source before it is copied.
    if (&Source == this)
        return;
    Items_.clear();
    for (const auto& source : Source.Items_) {
        Items_.push_back(std::make_unique<TParam>(source->Name, source->DataType, source->ParamType));
        Items_.back()->Assign(*source);
    }
}

bool TParams::IsEqual(const TParams& Other) const
{
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = (*this)[i];
        const TParam& b = Other[i];
        // Names compare with case here, unlike in FindParam: id and ID make two lists unequal.
        if (a.Name != b.Name || a.DataType != b.DataType || a.ParamType != b.ParamType ||
            !a.Value().SameAs(b.Value()))
            return false;
    }
    return true;
}
