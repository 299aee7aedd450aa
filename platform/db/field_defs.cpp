/*
 * Keeps a dataset's column and index definitions and turns a column definition into a field
 * object. Both lists own their entries through unique_ptr, so references from Add and the lookups
 * survive growth of the list but not Clear. Name lookups scan from the front and return the first
 * match. CreateField fills in the whole field before joining it to the dataset, because joining is
 * the step that checks for a closed dataset and a free name.
 */
#include "platform/db/field_defs.h"

#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/db_errors.h"
#include "platform/db/fields.h"

TField* TFieldDef::CreateField(TComponent* Owner, TDataSet* DataSet) const
{
    TField* field = CreateFieldOfType(DataType, Owner);
    if (!field)
        DatabaseError(FormatDbText("Field '%s' is of an unknown type", {Name}), DataSet);
    // The caller has no pointer yet, so a setter that raises, for instance SetDataSet on a
    // duplicate name, must not leave the half-built field behind.
    try {
        if (DataType == ftString || DataType == ftBCD)
            field->SetSize(Size);
        if (auto* text = dynamic_cast<TStringField*>(field))
            text->SetCharacterBytes(CharacterBytes);
        if (auto* bcd = dynamic_cast<TBCDField*>(field))
            bcd->Precision = Precision;
        // The name has to be set before SetDataSet, which skips its duplicate check for an unnamed
        // field.
        field->SetFieldName(Name);
        field->Required = Required;
        field->SetFieldNo(FieldNo);
        field->SetDataSet(DataSet);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

TFieldDef& TFieldDefs::operator[](int Index) const
{
    if (Index < 0 || Index >= Count())
        DatabaseError(std::string(dbtext::FieldIndexError));
    return *Items_[static_cast<std::size_t>(Index)];
}

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required)
{
    // Count() is read before the entry is stored, so the first definition gets number 1.
    Items_.push_back(std::make_unique<TFieldDef>(Name, DataType, Size, Required, Count() + 1));
    return *Items_.back();
}

int TFieldDefs::IndexOf(const std::string& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items_[static_cast<std::size_t>(i)]->Name, Name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const
{
    int i = IndexOf(Name);
    return i < 0 ? nullptr : Items_[static_cast<std::size_t>(i)].get();
}

TIndexDef& TIndexDefs::operator[](int Index) const
{
    if (Index < 0 || Index >= Count())
        DatabaseError(std::string(dbtext::FieldIndexError));
    return *Items_[static_cast<std::size_t>(Index)];
}

TIndexDef& TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options)
{
    Items_.push_back(std::make_unique<TIndexDef>(Name, Fields, Options));
    return *Items_.back();
}

int TIndexDefs::IndexOf(const std::string& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items_[static_cast<std::size_t>(i)]->Name, Name))
            return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const
{
    int i = IndexOf(Name);
    return i < 0 ? nullptr : Items_[static_cast<std::size_t>(i)].get();
}

TIndexDef& TIndexDefs::FindIndex(const std::string& Name) const
{
    TIndexDef* def = Find(Name);
    if (!def)
        DatabaseError(FormatDbText(dbtext::IndexNotFound, {Name}));
    return *def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const
{
    for (const auto& def : Items_) {
        // With CaseInsensitive false, indexes of either kind qualify.
        if (CaseInsensitive && !def->Options.Contains(ixCaseInsensitive))
            continue;
        // The match must end at a whole name: "A;B" finds "a;b;c", where position 3 holds ";", but
        // not "A;BC", where it holds "C".
        if (def->Fields.size() >= Fields.size() && SameText(def->Fields.substr(0, Fields.size()), Fields) &&
            (def->Fields.size() == Fields.size() || def->Fields[Fields.size()] == ';'))
            return def.get();
    }
    return nullptr;
}

void TIndexDefs::Assign(const TIndexDefs& Source)
{
    // Clearing Items_ would otherwise empty the source before it is copied.
    if (&Source == this)
        return;
    Items_.clear();
    // Each definition is copied, so later changes to one list do not show in the other.
    for (const auto& def : Source.Items_)
        Items_.push_back(std::make_unique<TIndexDef>(*def));
    Updated = Source.Updated;
}
