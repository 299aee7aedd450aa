// Statement texts for writing a dataset's changes back to its table.
#include "data/engine/update_statements.h"

#include "data/components/mysql_dataset.h"
#include "data/driver/mysql_api.h"
#include "data/engine/record_buffer.h"
#include "data/text/sql_extra.h"
#include "data/text/sql_types.h"
#include "platform/db/db_errors.h"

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

std::string Quoted(const std::string& Text)
{
    return "'" + EscapeSqlText(Text) + "'";
}

std::string Column(const TSqlField* Field)
{
    return MySqlQuoteName(Field->Field.str());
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

// Numbers and the two-valued ENUMs. A double is written as its shortest round-trip literal with an
// exponent, so that the server reads it as the same double (a literal without one would be a DECIMAL). A
// single-precision FLOAT reaches us as six digits: its rows are those whose text form, as the server
// writes it, is the one we were sent.
std::string FloatCondition(const TSqlBuffer& Buffer, const TSqlField* Field, const char* Record,
                           const std::string& Column)
{
    const std::string text = ValueText(Buffer, Field, Record);
    if (Field->FieldType == ftBoolean)
        return Column + "=" + Quoted(text);
    if (Field->FieldType == ftBCD)
        return Column + "=" + (IsPlainDecimal(text) ? text : Quoted(text));
    if (Field->FieldType != ftFloat && Field->FieldType != ftCurrency)
        return Column + "=" + text;
    std::string literal = text;
    if (literal.find_first_of("eE") == std::string::npos)
        literal += "e0";
    if (Field->Match == cmSingleFloat)
        return "CONCAT(" + Column + ")=CONCAT(CAST(" + literal + " AS FLOAT))";
    return Column + "=" + literal;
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
    if (Buffer.IsFieldNull(Field, Record))
        return "NULL";
    const std::string text = ValueText(Buffer, Field, Record);
    if (Field->FieldType == ftBCD)
        return IsPlainDecimal(text) ? text : Quoted(text);
    return IsPlainNumberType(Field->FieldType) ? text : Quoted(text);
}

namespace {

// A condition that holds for exactly the rows whose column has the value the record holds (the record's
// value is never null here).
std::string ExactCondition(const TSqlBuffer& Buffer, std::string_view Table, const TSqlField* Field,
                           const char* Record)
{
    const std::string column = Column(Field);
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
        return FloatCondition(Buffer, Field, Record, column);
    case ftDate:
    case ftDateTime:
        // Temporal columns compare with a complete literal exactly.
        return column + "=" + Quoted(ValueText(Buffer, Field, Record));
    case ftBlob:
    case ftGraphic: {
        const TBlobDescriptor blob = Buffer.GetBlobDescriptor(Field, Record);
        const std::string_view bytes(blob.Data != nullptr ? blob.Data : "", static_cast<std::size_t>(blob.Size));
        if (Field->Match == cmBitNumber) {
            // BIT values arrive as their bytes, most significant first.
            if (bytes.size() > 8)
                throw EDatabaseError(FormatDbText(kNotComparableText, {Table, Field->Field.view()}));
            unsigned long long number = 0;
            for (unsigned char c : bytes)
                number = number << 8 | c;
            return column + "=" + std::to_string(number);
        }
        return column + "=_binary'" + EscapeSqlText(bytes) + "'";
    }
    default:
        // Texts by their bytes as the connection reads them: a collation would take 'a' for 'A' and
        // 'a ' for 'a'.
        return "CAST(CONVERT(" + column + " USING utf8mb4) AS BINARY)=_binary'" +
               EscapeSqlText(ValueText(Buffer, Field, Record)) + "'";
    }
}

} // namespace

std::string BuildWhereClause(const TSqlBuffer& Buffer, std::string_view Table, const char* Record)
{
    const TUpdateKey key = FindUpdateKey(Buffer, Table, Record);
    std::vector<int> positions = key.Positions;
    if (!key.Unique) {
        // Every column, blobs and memos too: a column left out lets LIMIT 1 reach a row that differs
        // only there.
        positions.clear();
        const TSqlFields& fields = Buffer.SqlFields();
        for (int i = 0; i < fields.Count(); ++i)
            if (InTable(fields.Items(i), Table))
                positions.push_back(i);
    }
    std::string conditions;
    for (int position : positions) {
        const TSqlField* field = Buffer.SqlFields().Items(position);
        if (!conditions.empty())
            conditions += " AND ";
        if (Buffer.IsFieldNull(field, Record)) {
            conditions += Column(field) + " IS NULL";
            continue;
        }
        if (!key.Unique) {
            conditions += ExactCondition(Buffer, Table, field, Record);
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
            conditions += FloatCondition(Buffer, field, Record, Column(field));
            break;
        default:
            conditions += Column(field) + "=" + Quoted(ValueText(Buffer, field, Record));
        }
    }
    if (conditions.empty())
        return {};
    return " WHERE " + conditions + (key.Unique ? "" : " LIMIT 1");
}

std::string BuildUpdateStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old, const char* New)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::string list;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        // Texts compare exactly: a blob's bytes, a null against an empty value ("NULL" is the null form,
        // but a text 'NULL' is quoted, so null flags are compared too).
        const bool oldNull = Buffer.IsFieldNull(field, Old);
        const bool newNull = Buffer.IsFieldNull(field, New);
        if (oldNull == newNull && (newNull || Buffer.GetFieldText(field, Old) == Buffer.GetFieldText(field, New)))
            continue;
        if (!InTable(field, Table))
            throw EDatabaseError(FormatDbText(kFieldNotWritableText, {field->Alias.view(), Table}));
        if (!list.empty())
            list += ", ";
        list += Column(field) + "=" + SqlFieldValue(Buffer, field, New);
    }
    if (list.empty())
        return {};
    const std::string where = BuildWhereClause(Buffer, Table, Old);
    if (where.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    return "UPDATE " + QuoteUpdateTable(Table) + " SET " + list + where;
}

std::string BuildInsertStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* New,
                                 std::uint8_t Dialect)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const TSqlFields& fields = Buffer.SqlFields();
    std::string columns;
    std::string values;
    bool tableHasFields = false;
    for (int i = 0; i < fields.Count(); ++i) {
        const TSqlField* field = fields.Items(i);
        if (!InTable(field, Table))
            continue;
        tableHasFields = true;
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

std::string BuildDeleteStatement(const TSqlBuffer& Buffer, std::string_view Table, const char* Old)
{
    if (Table.empty())
        throw EDatabaseError(std::string(kNoUpdateTableText));
    const std::string where = BuildWhereClause(Buffer, Table, Old);
    if (where.empty())
        RaiseForTable(kNoKeyFieldsText, Table);
    return "DELETE FROM " + QuoteUpdateTable(Table) + where;
}
