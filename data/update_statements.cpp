// Statement texts for writing a dataset's changes back to its table.
#include "data/update_statements.h"

#include "data/mysql_api.h"
#include "data/mysql_dataset.h"
#include "data/record_buffer.h"
#include "data/sql_extra.h"
#include "data/sql_types.h"
#include "platform/db/db_errors.h"

namespace {

// Types whose text SqlFieldValue writes without quotes. BuildWhereClause keeps a narrower list of
// its own, in which ftCurrency is quoted.
bool IsPlainNumberType(TFieldType Type)
{
    return Type == ftSmallint || Type == ftInteger || Type == ftFloat || Type == ftCurrency;
}

// A result set may join several tables; this test keeps the columns of the others out of the
// statement.
bool InTable(const TSqlField* Field, std::string_view Table)
{
    return TextEquals(Field->Table.view(), Table);
}

// A Boolean column is an ENUM of two one-letter literals; its descriptor's Decimals holds the letter of
// the true literal ('T' for ENUM('T','F')); anything else means 'Y' and 'N'.
std::string BooleanText(const TSqlField* Field, const std::string& Text)
{
    // Only the first character counts, so "true" and "Yes" are both true, while "1" and an empty
    // text are false. With Decimals 'T' the text "Yes" comes out as "T", otherwise as "Y".
    const bool isTrue = !Text.empty() && (Text[0] == 'Y' || Text[0] == 'T' || Text[0] == 'y' || Text[0] == 't');
    if (Field->Decimals == 'T')
        return isTrue ? "T" : "F";
    return isTrue ? "Y" : "N";
}

// The SET or VALUES list and the WHERE clause both take their texts from here, so a Boolean is
// written and looked up with the same literal of its column.
std::string ValueText(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    std::string text = Buffer.GetFieldText(Field, Record);
    if (Field->FieldType == ftBoolean)
        return BooleanText(Field, text);
    return text;
}

// The text is escaped before the enclosing quotes are added; the other way round they would be
// escaped too.
std::string Quoted(const std::string& Text)
{
    return "'" + EscapeSqlText(Text) + "'";
}

std::string Column(const TSqlField* Field)
{
    return MySqlQuoteName(Field->Field.str());
}

[[noreturn]] void RaiseForTable(std::string_view Format, std::string_view Table)
{
    throw EDatabaseError(FormatDbText(Format, {Table}));
}

} // namespace

std::string QuoteUpdateTable(std::string_view Table)
{
    return QuoteTableName(std::string(Table));
}

// Finds the columns that identify a row, as positions in SqlFields. An index above ktIndex is
// preferred; when none yields a column, the table's non-blob fields serve instead.
TUpdateKey FindUpdateKey(const TSqlBuffer& Buffer, std::string_view Table)
{
    TUpdateKey key;
    const TSqlFields& fields = Buffer.SqlFields();
    const TSqlIndices& indices = Buffer.SqlIndices();
    const TSqlIndex* best = nullptr;
    for (int i = 0; i < indices.Count(); ++i) {
        const TSqlIndex* index = indices.Items(i);
        if (index->KeyType <= ktIndex || !TextEquals(index->Table.view(), Table))
            continue;
        // The highest KeyType wins; the comparison is strict, so among equal kinds the first index
        // listed stays.
        if (best == nullptr || index->KeyType > best->KeyType)
            best = index;
    }
    if (best != nullptr) {
        for (int c = 0; c < best->FieldCount; ++c) {
            const TSqlField* field = fields.FindByName(Table, best->Fields[c].view());
            if (field != nullptr)
                key.Positions.push_back(fields.IndexOf(field));
        }
        key.Unique = !key.Positions.empty();
        if (key.Unique)
            return key;
    }
    // Positions is still empty here, so the fallback never mixes with index columns.
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (InTable(field, Table) && !IsBlobFieldType(field->FieldType))
            key.Positions.push_back(i);
    }
    return key;
}

// The null flag is tested before the text is read, so a null becomes the bare word NULL and not an
// empty literal. An integer 5 gives 5, a character field holding 5 gives '5'.
std::string SqlFieldValue(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    if (Buffer.IsFieldNull(Field, Record))
        return "NULL";
    const std::string text = ValueText(Buffer, Field, Record);
    return IsPlainNumberType(Field->FieldType) ? text : Quoted(text);
}

// Record must hold the values the row still has on the server, hence the callers pass the old
// record. The result is empty when no column can be compared; callers must then refuse, because a
// statement without WHERE would touch every row.
std::string BuildWhereClause(const TSqlBuffer& Buffer, std::string_view Table, const char* Record)
{
    const TUpdateKey key = FindUpdateKey(Buffer, Table);
    std::string conditions;
    for (int position : key.Positions) {
        const TSqlField* field = Buffer.SqlFields().Items(position);
        // FLOAT and DOUBLE values come back rounded in their text form: an equality on them may miss
        // the row. A unique key decides alone; without one the other columns find the row.
        if (!key.Unique && field->FieldType == ftFloat)
            continue;
        if (!conditions.empty())
            conditions += " AND ";
        // In SQL "= NULL" is never true, so a null column needs IS NULL to find its row.
        if (Buffer.IsFieldNull(field, Record)) {
            conditions += Column(field) + " IS NULL";
            continue;
        }
        const std::string text = ValueText(Buffer, field, Record);
        const bool plain = field->FieldType == ftSmallint || field->FieldType == ftInteger || field->FieldType == ftFloat;
        conditions += Column(field) + "=" + (plain ? text : Quoted(text));
    }
    if (conditions.empty())
        return {};
    // Without a unique key several rows may satisfy the conditions, and LIMIT 1 keeps the change
    // to one of them. With a=1 and b null the clause reads WHERE a=1 AND b IS NULL LIMIT 1, the
    // names being quoted.
    return " WHERE " + conditions + (key.Unique ? "" : " LIMIT 1");
}

// Lists only the changed columns, with values from New, and finds the row by Old. A key changed
// from 5 to 6 thus gives SET id=6 WHERE id=5. An empty result means nothing changed, and the
// caller has no statement to run.
std::string BuildUpdateStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old, const char* New)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::string list;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (!InTable(field, Table))
            continue;
        // Texts compare exactly: a blob's bytes, a null against an empty value ("NULL" is the null form,
        // but a text 'NULL' is quoted, so null flags are compared too).
        const bool oldNull = Buffer.IsFieldNull(field, Old);
        const bool newNull = Buffer.IsFieldNull(field, New);
        // Two nulls are equal without a look at their texts; a null on one side only is a change
        // whatever the texts say.
        if (oldNull == newNull && (newNull || Buffer.GetFieldText(field, Old) == Buffer.GetFieldText(field, New)))
            continue;
        if (!list.empty())
            list += ", ";
        list += Column(field) + "=" + SqlFieldValue(Buffer, field, New);
    }
    // Returning before the WHERE clause is built means an unchanged record raises no error even
    // when its table has no usable key columns.
    if (list.empty())
        return {};
    const std::string where = BuildWhereClause(Buffer, Table, Old);
    if (where.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    return "UPDATE " + QuoteUpdateTable(Table) + " SET " + list + where;
}

// Both lists grow in the same pass, so the nth value belongs to the nth column.
std::string BuildInsertStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* New,
                                 std::uint8_t Dialect)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::string columns;
    std::string values;
    // Tracked apart from the column list, which can stay empty although the table has fields; that
    // case gives "() VALUES ()", while a table without fields raises.
    bool tableHasFields = false;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (!InTable(field, Table))
            continue;
        tableHasFields = true;
        // Under dialect 0 a null auto-increment column is omitted and the server numbers the row;
        // under other dialects it is written as NULL. A value that was set is sent in either case.
        if (Dialect == 0 && field->AutoInc && Buffer.IsFieldNull(field, New))
            continue;
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += Column(field);
        values += SqlFieldValue(Buffer, field, New);
    }
    // Only an auto-increment column left out: the server fills the row from its defaults.
    if (!tableHasFields)
        RaiseForTable(kNoInsertFieldsText, Table);
    return "INSERT INTO " + QuoteUpdateTable(Table) + " (" + columns + ") VALUES (" + values + ")";
}

// Finds the row by its old values, and raises instead of deleting when no condition could be
// built.
std::string BuildDeleteStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const std::string where = BuildWhereClause(Buffer, Table, Old);
    if (where.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    return "DELETE FROM " + QuoteUpdateTable(Table) + where;
}
