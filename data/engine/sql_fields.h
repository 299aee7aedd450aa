#pragma once
// Column and index descriptors of a dataset, kept in TZItemLists: TSqlFields holds TSqlField items,
// TSqlIndices holds TSqlIndex items. Descriptors are plain bytes (a zero-filled descriptor is an empty
// one), so they live in place in the list's block. Name comparisons ignore the case of A to Z only.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/engine/item_list.h"
#include "platform/db/db_types.h"

class TField;

// A length-prefixed text of at most N bytes; longer values are cut when stored (never inside a UTF-8
// character).
template <int N>
struct TShortString {
    static_assert(N > 0 && N <= 0xFFFF);
    using TLength = std::conditional_t<(N < 256), std::uint8_t, std::uint16_t>;
    TLength Len;
    char Data[N];

    std::string str() const { return std::string(Data, Len); }
    std::string_view view() const { return std::string_view(Data, Len); }
    operator std::string() const { return str(); }
    operator std::string_view() const { return view(); }
    bool empty() const { return Len == 0; }
    void Assign(std::string_view Value)
    {
        std::size_t n = Value.size() < static_cast<std::size_t>(N) ? Value.size() : static_cast<std::size_t>(N);
        // Step back over continuation bytes so a cut never leaves half a character.
        if (n < Value.size())
            while (n > 0 && (static_cast<unsigned char>(Value[n]) & 0xC0) == 0x80) --n;
        for (std::size_t i = 0; i < n; ++i) Data[i] = Value[i];
        Len = static_cast<TLength>(n);
    }
    TShortString& operator=(std::string_view Value)
    {
        Assign(Value);
        return *this;
    }
    bool operator==(std::string_view Value) const { return view() == Value; }
};

// How a WHERE clause singles out a row by this column when the table has no key: by the column's type
// (integers, decimals, doubles, dates, texts and bytes compare exactly), by the server's text form of a
// single-precision FLOAT (the server sends FLOAT values with six digits), by a BIT column's number, or not
// at all (a geometry: the row cannot be named exactly, so the change is refused).
// Room for a table, column, alias or index name: the server allows 64 characters, up to four bytes each.
constexpr int MaxNameBytes = 256;
using TNameString = TShortString<MaxNameBytes>;

enum TColumnMatch : std::uint8_t { cmByType = 0, cmSingleFloat, cmBitNumber, cmNone };

enum TKeyType : std::uint8_t { ktIndex = 1, ktUnique = 2, ktPrimary = 3 };
enum TSortDirection : std::uint8_t { sdAscending = 1, sdDescending = 2 };

// One dataset field's descriptor.
struct TSqlField {
    TNameString Table;           // table of the column; empty when the column has no table
    TNameString Field;           // column name in that table; empty when it has no table
    TNameString Alias;           // the dataset field's name (column label)
    std::int32_t Length;         // declared length
    std::int32_t Decimals;       // declared decimals
    bool AutoInc;
    bool NullAllowed;
    TShortString<255> Default;   // default value as SQL text (already quoted), empty when none
    TField* FieldObj;            // bound field object, not owned; nullptr until bound
    std::int32_t DataSize;       // bytes of the value area in a record (set by the record buffer)
    std::int32_t Offset;         // position of the null flag behind the record header
    TFieldType FieldType;
    std::int32_t FieldNo;        // zero-based column number in the result, -1 for none
    TColumnMatch Match;          // how a keyless WHERE clause compares the column (from its type text)
};
static_assert(std::is_trivially_copyable_v<TSqlField> && std::is_standard_layout_v<TSqlField>);

constexpr int MaxIndexFields = 25;

// One index of the tables a dataset reads.
struct TSqlIndex {
    TNameString Table;
    TNameString Name;                            // key name
    TNameString Fields[MaxIndexFields];          // columns in order
    std::int32_t FieldCount;                     // entries used in Fields (0..25)
    TKeyType KeyType;
    TSortDirection SortType;
};
static_assert(std::is_trivially_copyable_v<TSqlIndex> && std::is_standard_layout_v<TSqlIndex>);

class TSqlFields : public TZItemList {
public:
    TSqlFields();
    // The descriptor at a position; "List Index Error at %d" outside 0..Count-1.
    TSqlField* Items(int Index) const { return static_cast<TSqlField*>(TZItemList::Items(Index)); }
    TSqlField* operator[](int Index) const { return Items(Index); }
    // Appends a descriptor with these values (texts cut to their widths), no field object, DataSize,
    // Offset and FieldNo 0.
    TSqlField* Add(std::string_view Table, std::string_view Field, std::string_view Alias, TFieldType FieldType,
                   int Length, int Decimals, bool AutoInc, bool NullAllowed, std::string_view Default);
    // Add with Source's nine values; the field object is not copied.
    TSqlField* AddField(const TSqlField& Source);
    // A descriptor made from a dataset field: Alias its name, FieldType its type, Length its size,
    // NullAllowed the inverse of Required, FieldObj the field.
    TSqlField* AddFromField(TField* Field);
    // First descriptor whose Field equals Field and, when Table is not empty, whose Table equals Table.
    TSqlField* FindByName(std::string_view Table, std::string_view Field) const;
    TSqlField* FindByAlias(std::string_view Alias) const;
    TSqlField* FindByField(const TField* Field) const;
};

class TSqlIndices : public TZItemList {
public:
    TSqlIndices();
    TSqlIndex* Items(int Index) const { return static_cast<TSqlIndex*>(TZItemList::Items(Index)); }
    TSqlIndex* operator[](int Index) const { return Items(Index); }
    // Finds the index Name or adds it; sets Name, Table, KeyType and SortType; appends the columns of
    // Columns (split at ";" and ",", trimmed, unquoted; empty pieces skipped) while FieldCount < 25. Calling
    // it once per column of an index accumulates the columns. Returns the index.
    TSqlIndex* AddIndex(std::string_view Name, std::string_view Table, std::string_view Columns, TKeyType KeyType,
                        TSortDirection SortType);
    TSqlIndex* FindByName(std::string_view Name) const;
    // A new index descriptor without columns (no lookup by name), for copying indexes column by column.
    TSqlIndex* AppendIndex(std::string_view Name, std::string_view Table, TKeyType KeyType, TSortDirection SortType);
    // Appends Column to Index while it has fewer than 25 columns; false when it was dropped.
    static bool AppendColumn(TSqlIndex* Index, std::string_view Column);
};
