// Statement texts for writing a dataset's changes back to its table.
#include "data/engine/update_statements.h"

#include "data/components/mysql_dataset.h"
#include "data/driver/mysql_api.h"
#include "data/engine/record_buffer.h"
#include "data/text/sql_extra.h"
#include "data/text/sql_types.h"
#include "platform/db/db_errors.h"

#include <algorithm>

namespace {

bool IsPlainNumberType(TFieldType Type)
{
    return Type == ftSmallint || Type == ftInteger || Type == ftFloat || Type == ftCurrency;
}

bool InTable(const TSqlField* Field, std::string_view Table)
{
    return TextEquals(Field->Table.view(), Table);
}

// A Boolean column is an ENUM of two one-letter literals; its descriptor's Decimals holds the letter of
// the true literal ('T' for ENUM('T','F')); anything else means 'Y' and 'N'.
std::string BooleanText(const TSqlField* Field, const std::string& Text)
{
    const bool isTrue = !Text.empty() && (Text[0] == 'Y' || Text[0] == 'T' || Text[0] == 'y' || Text[0] == 't');
    if (Field->Decimals == 'T')
        return isTrue ? "T" : "F";
    return isTrue ? "Y" : "N";
}

std::string ValueText(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    std::string text = Buffer.GetFieldText(Field, Record);
    if (Field->FieldType == ftBoolean)
        return BooleanText(Field, text);
    return text;
}

// Texts, memos and blobs: values that are their bytes, and may be long.
bool HoldsBytes(TFieldType Type)
{
    return Type == ftString || Type == ftMemo || Type == ftBlob || Type == ftGraphic || Type == ftFmtMemo;
}

// The bytes of a non-null text, memo or blob value where the record keeps them: never a copy.
std::string_view StoredBytes(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    if (Field->FieldType == ftString)
        return Buffer.StringText(Field, Record);
    const TBlobDescriptor blob = Buffer.GetBlobDescriptor(Field, Record);
    return blob.Data != nullptr ? std::string_view(blob.Data, static_cast<std::size_t>(std::max(blob.Size, 0)))
                                : std::string_view();
}

// Whether a field's value differs between two records. Texts compare exactly: bytes, and null against an
// empty value ("NULL" is the null form, but a text 'NULL' is quoted, so null flags are compared too).
bool ValueChanged(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Old, const char* New)
{
    const bool oldNull = Buffer.IsFieldNull(Field, Old);
    const bool newNull = Buffer.IsFieldNull(Field, New);
    if (oldNull != newNull)
        return true;
    if (newNull)
        return false;
    if (!HoldsBytes(Field->FieldType))
        return Buffer.GetFieldText(Field, Old) != Buffer.GetFieldText(Field, New);
    const std::string_view before = StoredBytes(Buffer, Field, Old);
    const std::string_view after = StoredBytes(Buffer, Field, New);
    // an edit shares the memory of a value it did not change: nothing to read then
    if (before.data() == after.data() && before.size() == after.size())
        return false;
    return before != after;
}

// Room a value may take in a statement: every byte escaped at worst, and the words around it (its column
// named twice, a comparison's CAST and CONVERT).
std::size_t ValueRoom(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    const std::size_t words = 4 * Field->Field.view().size() + 128;
    if (Buffer.IsFieldNull(Field, Record) || !HoldsBytes(Field->FieldType))
        return words;
    return words + 2 * StoredBytes(Buffer, Field, Record).size();
}

void AppendQuoted(std::string& Out, std::string_view Text)
{
    Out += '\'';
    AppendEscapedSqlText(Out, Text);
    Out += '\'';
}

std::string Quoted(const std::string& Text)
{
    std::string out;
    out.reserve(Text.size() + Text.size() / 8 + 2);
    AppendQuoted(out, Text);
    return out;
}

void AppendColumn(std::string& Out, const TSqlField* Field)
{
    Out += MySqlQuoteName(Field->Field.str());
}

// Digits with at most one point and a leading minus: safe to write without quotes.
bool IsPlainDecimal(const std::string& Text)
{
    bool digits = false;
    bool point = false;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0))
            return false;
    }
    return digits;
}

// The value as it stands in a SET or VALUES list (see SqlFieldValue).
void AppendValue(std::string& Out, const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    if (Buffer.IsFieldNull(Field, Record)) {
        Out += "NULL";
        return;
    }
    if (HoldsBytes(Field->FieldType)) {
        AppendQuoted(Out, StoredBytes(Buffer, Field, Record));
        return;
    }
    const std::string text = ValueText(Buffer, Field, Record);
    if (Field->FieldType == ftBCD ? IsPlainDecimal(text) : IsPlainNumberType(Field->FieldType))
        Out += text;
    else
        AppendQuoted(Out, text);
}

// Numbers and the two-valued ENUMs. A double is written as its shortest round-trip literal with an
// exponent, so that the server reads it as the same double (a literal without one would be a DECIMAL). A
// single-precision FLOAT reaches us as six digits: its rows are those whose text form, as the server
// writes it, is the one we were sent.
void AppendNumberCondition(std::string& Out, const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    const std::string column = MySqlQuoteName(Field->Field.str());
    const std::string text = ValueText(Buffer, Field, Record);
    if (Field->FieldType == ftBoolean) {
        Out += column + "=" + Quoted(text);
        return;
    }
    if (Field->FieldType == ftBCD) {
        Out += column + "=" + (IsPlainDecimal(text) ? text : Quoted(text));
        return;
    }
    if (Field->FieldType != ftFloat && Field->FieldType != ftCurrency) {
        Out += column + "=" + text;
        return;
    }
    std::string literal = text;
    if (literal.find_first_of("eE") == std::string::npos)
        literal += "e0";
    if (Field->Match == cmSingleFloat)
        Out += "CONCAT(" + column + ")=CONCAT(CAST(" + literal + " AS FLOAT))";
    else
        Out += column + "=" + literal;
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

TUpdateKey FindUpdateKey(const TSqlBuffer& Buffer, std::string_view Table, const char* Record)
{
    TUpdateKey key;
    const TSqlFields& fields = Buffer.SqlFields();
    const TSqlIndices& indices = Buffer.SqlIndices();
    // A unique index names one row only where none of its columns is null in that row.
    auto usable = [&](const TSqlIndex* index) {
        if (Record == nullptr || index->KeyType == ktPrimary)
            return true;
        for (int c = 0; c < index->FieldCount; ++c) {
            const TSqlField* field = fields.FindByName(Table, index->Fields[c].view());
            if (field != nullptr && Buffer.IsFieldNull(field, Record))
                return false;
        }
        return true;
    };
    const TSqlIndex* best = nullptr;
    for (int i = 0; i < indices.Count(); ++i) {
        const TSqlIndex* index = indices.Items(i);
        if (index->KeyType <= ktIndex || !TextEquals(index->Table.view(), Table) || !usable(index))
            continue;
        if (best == nullptr || index->KeyType > best->KeyType)
            best = index;
    }
    if (best != nullptr) {
        for (int c = 0; c < best->FieldCount; ++c) {
            const TSqlField* field = fields.FindByName(Table, best->Fields[c].view());
            if (field != nullptr)
                key.Positions.push_back(fields.IndexOf(field));
        }
        // An index with a column that is no field of the dataset cannot name the row.
        key.Unique = !key.Positions.empty() && static_cast<int>(key.Positions.size()) == best->FieldCount;
        if (key.Unique)
            return key;
        key.Positions.clear();
    }
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (InTable(field, Table) && !IsBlobFieldType(field->FieldType))
            key.Positions.push_back(i);
    }
    return key;
}

std::string SqlFieldValue(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record)
{
    std::string out;
    out.reserve(ValueRoom(Buffer, Field, Record));
    AppendValue(out, Buffer, Field, Record);
    return out;
}

namespace {

// A condition that holds for exactly the rows whose column has the value the record holds (the record's
// value is never null here).
void AppendExactCondition(std::string& Out, const TSqlBuffer& Buffer, std::string_view Table, const TSqlField* Field,
                          const char* Record)
{
    if (Field->Match == cmNone)
        throw EDatabaseError(FormatDbText(kNotComparableText, {Table, Field->Field.view()}));
    switch (Field->FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBCD:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
        AppendNumberCondition(Out, Buffer, Field, Record);
        return;
    case ftDate:
    case ftDateTime:
        // Temporal columns compare with a complete literal exactly.
        AppendColumn(Out, Field);
        Out += '=';
        AppendQuoted(Out, ValueText(Buffer, Field, Record));
        return;
    case ftBlob:
    case ftGraphic: {
        const std::string_view bytes = StoredBytes(Buffer, Field, Record);
        AppendColumn(Out, Field);
        if (Field->Match == cmBitNumber) {
            // BIT values arrive as their bytes, most significant first.
            if (bytes.size() > 8)
                throw EDatabaseError(FormatDbText(kNotComparableText, {Table, Field->Field.view()}));
            unsigned long long number = 0;
            for (unsigned char c : bytes)
                number = number << 8 | c;
            Out += "=" + std::to_string(number);
            return;
        }
        Out += "=_binary";
        AppendQuoted(Out, bytes);
        return;
    }
    default:
        // Texts by their bytes as the connection reads them: a collation would take 'a' for 'A' and
        // 'a ' for 'a'.
        Out += "CAST(CONVERT(";
        AppendColumn(Out, Field);
        Out += " USING utf8mb4) AS BINARY)=_binary";
        if (HoldsBytes(Field->FieldType))
            AppendQuoted(Out, StoredBytes(Buffer, Field, Record));
        else
            AppendQuoted(Out, ValueText(Buffer, Field, Record));
    }
}

// The columns a WHERE clause names to single out a record's row.
struct TWherePlan {
    bool Unique = false;
    std::vector<int> Positions;
};

TWherePlan PlanWhere(const TSqlBuffer& Buffer, std::string_view Table, const char* Record)
{
    TUpdateKey key = FindUpdateKey(Buffer, Table, Record);
    TWherePlan plan{key.Unique, std::move(key.Positions)};
    if (!plan.Unique) {
        // Every column, blobs and memos too: a column left out lets LIMIT 1 reach a row that differs
        // only there.
        plan.Positions.clear();
        const TSqlFields& fields = Buffer.SqlFields();
        for (int i = 0; i < fields.Count(); ++i)
            if (InTable(fields.Items(i), Table))
                plan.Positions.push_back(i);
    }
    return plan;
}

std::size_t WhereRoom(const TWherePlan& Plan, const TSqlBuffer& Buffer, const char* Record)
{
    std::size_t room = 32;
    for (int position : Plan.Positions)
        room += ValueRoom(Buffer, Buffer.SqlFields().Items(position), Record);
    return room;
}

// " WHERE " and one condition per planned column joined by " AND "; nothing without columns.
void AppendWhere(std::string& Out, const TWherePlan& Plan, const TSqlBuffer& Buffer, std::string_view Table,
                 const char* Record)
{
    bool first = true;
    for (int position : Plan.Positions) {
        const TSqlField* field = Buffer.SqlFields().Items(position);
        Out += first ? " WHERE " : " AND ";
        first = false;
        if (Buffer.IsFieldNull(field, Record)) {
            AppendColumn(Out, field);
            Out += " IS NULL";
            continue;
        }
        if (!Plan.Unique) {
            AppendExactCondition(Out, Buffer, Table, field, Record);
            continue;
        }
        // A unique key compares under its columns' collation, as the index itself does (and uses it).
        switch (field->FieldType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftBCD:
        case ftFloat:
            AppendNumberCondition(Out, Buffer, field, Record);
            break;
        default:
            AppendColumn(Out, field);
            Out += '=';
            if (HoldsBytes(field->FieldType))
                AppendQuoted(Out, StoredBytes(Buffer, field, Record));
            else
                AppendQuoted(Out, ValueText(Buffer, field, Record));
        }
    }
    if (!first && !Plan.Unique)
        Out += " LIMIT 1";
}

} // namespace

std::string BuildWhereClause(const TSqlBuffer& Buffer, std::string_view Table, const char* Record)
{
    const TWherePlan plan = PlanWhere(Buffer, Table, Record);
    std::string where;
    where.reserve(WhereRoom(plan, Buffer, Record));
    AppendWhere(where, plan, Buffer, Table, Record);
    return where;
}

// Each statement is written once into a buffer reserved for its worst case, every value escaped straight
// into it: a row holding a long value costs no copy of it beyond the one the statement must carry.
std::string BuildUpdateStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old, const char* New)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::vector<const TSqlField*> changed;
    std::size_t room = 0;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (!ValueChanged(Buffer, field, Old, New))
            continue;
        if (!InTable(field, Table))
            throw EDatabaseError(FormatDbText(kFieldNotWritableText, {field->Alias.view(), Table}));
        changed.push_back(field);
        room += ValueRoom(Buffer, field, New);
    }
    if (changed.empty())
        return {};
    const TWherePlan where = PlanWhere(Buffer, Table, Old);
    if (where.Positions.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    const std::string table = QuoteUpdateTable(Table);
    std::string sql;
    sql.reserve(table.size() + 16 + room + WhereRoom(where, Buffer, Old));
    sql += "UPDATE ";
    sql += table;
    sql += " SET ";
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i > 0)
            sql += ", ";
        AppendColumn(sql, changed[i]);
        sql += '=';
        AppendValue(sql, Buffer, changed[i], New);
    }
    AppendWhere(sql, where, Buffer, Table, Old);
    return sql;
}

std::string BuildInsertStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* New,
                                 std::uint8_t Dialect)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::vector<const TSqlField*> written;
    std::size_t room = 0;
    bool tableHasFields = false;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (!InTable(field, Table))
            continue;
        tableHasFields = true;
        if (Dialect == 0 && field->AutoInc && Buffer.IsFieldNull(field, New))
            continue;
        written.push_back(field);
        room += ValueRoom(Buffer, field, New);
    }
    // Only an auto-increment column left out: the server fills the row from its defaults.
    if (!tableHasFields)
        RaiseForTable(kNoInsertFieldsText, Table);
    const std::string table = QuoteUpdateTable(Table);
    std::string sql;
    sql.reserve(table.size() + 32 + room);
    sql += "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i > 0)
            sql += ", ";
        AppendColumn(sql, written[i]);
    }
    sql += ") VALUES (";
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i > 0)
            sql += ", ";
        AppendValue(sql, Buffer, written[i], New);
    }
    sql += ")";
    return sql;
}

std::string BuildDeleteStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TWherePlan where = PlanWhere(Buffer, Table, Old);
    if (where.Positions.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    const std::string table = QuoteUpdateTable(Table);
    std::string sql;
    sql.reserve(table.size() + 16 + WhereRoom(where, Buffer, Old));
    sql += "DELETE FROM ";
    sql += table;
    AppendWhere(sql, where, Buffer, Table, Old);
    return sql;
}
