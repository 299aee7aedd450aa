/*
 * Keeps column and index descriptors as fixed-size items placed directly in a list's memory block.
 * A new item is appended first and then filled in through the returned pointer. Lookups walk from
 * the front, so the first match wins and a miss gives nullptr. Growing the list can move the
 * block, so a descriptor pointer must not be held across a later append.
 */
#include "data/engine/sql_fields.h"

#include "data/text/sql_extra.h"
#include "data/text/token.h"
#include "platform/core/sysutils.h"
#include "platform/db/fields.h"

// ---------------------------------------------------------------- TSqlFields

TSqlFields::TSqlFields() : TZItemList(sizeof(TSqlField)) {}

TSqlField* TSqlFields::Add(std::string_view Table, std::string_view Field, std::string_view Alias,
                           TFieldType FieldType, int Length, int Decimals, bool AutoInc, bool NullAllowed,
                           std::string_view Default)
{
    // The base call is qualified because this class's own Add hides it.
    auto* f = static_cast<TSqlField*>(TZItemList::Add());
    f->Table = Table;
    f->Field = Field;
    f->Alias = Alias;
    f->FieldType = FieldType;
    f->Length = Length;
    f->Decimals = Decimals;
    f->AutoInc = AutoInc;
    f->NullAllowed = NullAllowed;
    f->Default = Default;
    return f;
}

TSqlField* TSqlFields::AddField(const TSqlField& Source)
{
    // Source may live in this very list, whose block can move while growing: copy it first.
    const TSqlField copy = Source;
    TSqlField* f = Add(copy.Table.view(), copy.Field.view(), copy.Alias.view(), copy.FieldType, copy.Length,
                       copy.Decimals, copy.AutoInc, copy.NullAllowed, copy.Default.view());
    // Match is set separately because Add has no parameter for it.
    f->Match = copy.Match;
    return f;
}

TSqlField* TSqlFields::AddFromField(TField* Field)
{
    // With Table and Field empty, this descriptor is reached through its alias or its field
    // object, not by a column name.
    TSqlField* f = Add("", "", Field->FieldName(), Field->DataType(), Field->Size(), 0, false, !Field->Required, "");
    f->FieldObj = Field;
    return f;
}

TSqlField* TSqlFields::FindByName(std::string_view Table, std::string_view Field) const
{
    for (int i = 0; i < Count(); ++i) {
        TSqlField* f = Items(i);
        if (TextEquals(f->Field.view(), Field) && (Table.empty() || TextEquals(f->Table.view(), Table))) return f;
    }
    return nullptr;
}

TSqlField* TSqlFields::FindByAlias(std::string_view Alias) const
{
    for (int i = 0; i < Count(); ++i) {
        TSqlField* f = Items(i);
        if (TextEquals(f->Alias.view(), Alias)) return f;
    }
    return nullptr;
}

TSqlField* TSqlFields::FindByField(const TField* Field) const
{
    for (int i = 0; i < Count(); ++i) {
        TSqlField* f = Items(i);
        // Compares addresses, so a null Field finds the first descriptor that is not bound yet.
        if (f->FieldObj == Field) return f;
    }
    return nullptr;
}

// ---------------------------------------------------------------- TSqlIndices

TSqlIndices::TSqlIndices() : TZItemList(sizeof(TSqlIndex)) {}

TSqlIndex* TSqlIndices::FindByName(std::string_view Name) const
{
    for (int i = 0; i < Count(); ++i) {
        TSqlIndex* index = Items(i);
        if (TextEquals(index->Name.view(), Name)) return index;
    }
    return nullptr;
}

TSqlIndex* TSqlIndices::AddIndex(std::string_view Name, std::string_view Table, std::string_view Columns,
                                 TKeyType KeyType, TSortDirection SortType)
{
    TSqlIndex* index = FindByName(Name);
    // A found index keeps its FieldCount, so calls with "a" and then "b" leave Fields[0] = "a" and
    // Fields[1] = "b".
    if (!index) index = static_cast<TSqlIndex*>(TZItemList::Add());
    index->Name = Name;
    index->Table = Table;
    index->KeyType = KeyType;
    index->SortType = SortType;
    std::string rest(Columns);
    while (!rest.empty()) {
        // Blanks go before quotes, since a quote is outermost only once the piece is trimmed.
        std::string piece = UnquoteText(Trim(SplitOffItem(rest, ";,")));
        if (piece.empty()) continue;
        AppendColumn(index, piece);
    }
    return index;
}

TSqlIndex* TSqlIndices::AppendIndex(std::string_view Name, std::string_view Table, TKeyType KeyType,
                                    TSortDirection SortType)
{
    // Appends even when the name is already present; FindByName then still returns the earlier
    // index.
    auto* index = static_cast<TSqlIndex*>(TZItemList::Add());
    index->Name = Name;
    index->Table = Table;
    index->KeyType = KeyType;
    index->SortType = SortType;
    return index;
}

bool TSqlIndices::AppendColumn(TSqlIndex* Index, std::string_view Column)
{
    // Columns beyond the 25th are dropped without a message.
    if (Index->FieldCount >= MaxIndexFields) return false;
    // With FieldCount 24 the column lands in Fields[24], the last slot, and the count becomes 25.
    Index->Fields[Index->FieldCount++] = Column;
    return true;
}
