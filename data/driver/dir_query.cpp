/*
 * Holds the part of a result cursor that needs no server: running, opening or listing here sends
 * nothing, it closes a result still open and resets the status. Rows and columns come from derived
 * classes through RecordCount, FieldCount and FieldName, whose defaults describe an empty result.
 * The movement methods ask for the row count afresh at each call and set RecNo and the two end
 * flags from it. Column aliases are computed from the names on demand, not stored.
 */
#include "data/driver/dir_query.h"

#include <charconv>

std::string TDirQuery::GetErrorMsg()
{
    if (Status == TDirQueryStatus::Open || Status == TDirQueryStatus::Executed)
        return {};
    return Transact != nullptr ? Transact->GetErrorMsg() : std::string();
}

std::int64_t TDirQuery::ExecuteSql()
{
    if (Active)
        Close();
    Status = TDirQueryStatus::Closed;
    AffectedRows = 0;
    return 0;
}

void TDirQuery::Open()
{
    if (Active)
        Close();
    AffectedRows = 0;
    Status = TDirQueryStatus::Closed;
}

void TDirQuery::Close()
{
    Active = false;
    RecNo = 0;
    AffectedRows = 0;
    bof_ = true;
    eof_ = true;
    Status = TDirQueryStatus::Closed;
}

void TDirQuery::ShowDatabases(const std::string&)
{
    if (Active)
        Close();
    Status = TDirQueryStatus::Closed;
}

void TDirQuery::ShowTables(const std::string& mask)
{
    ShowDatabases(mask);
}

void TDirQuery::ShowColumns(const std::string&, const std::string& mask)
{
    ShowDatabases(mask);
}

void TDirQuery::ShowIndex(const std::string&)
{
    ShowDatabases({});
}

void TDirQuery::First()
{
    const int count = RecordCount();
    RecNo = 0;
    bof_ = eof_ = count <= 0;
}

void TDirQuery::Last()
{
    const int count = RecordCount();
    RecNo = count > 0 ? count - 1 : 0;
    bof_ = eof_ = count < 1;
}

void TDirQuery::Prior()
{
    const int count = RecordCount();
    eof_ = false;
    if (RecNo > 0) {
        --RecNo;
        bof_ = false;
    } else {
        bof_ = true;
    }
    if (count <= 0)
        bof_ = eof_ = true;
}

void TDirQuery::Next()
{
    StepNext(RecordCount());
}

// Passing the last row leaves RecNo on it and only sets eof_. With Count 3, calls from row 0 give
// rows 1 and 2, and the third call stays on 2 with Eof true.
void TDirQuery::StepNext(int Count)
{
    bof_ = false;
    if (RecNo < Count - 1) {
        ++RecNo;
        eof_ = false;
    } else {
        eof_ = true;
    }
    if (Count <= 0)
        bof_ = eof_ = true;
}

// With 5 rows, 9 becomes row 4 and -2 becomes row 0. Without rows the upper bound is -1, which is
// raised to 0, and eof_ becomes true.
void TDirQuery::Go(int n)
{
    const int count = RecordCount();
    RecNo = n < count - 1 ? n : count - 1;
    if (RecNo < 0)
        RecNo = 0;
    bof_ = false;
    eof_ = count <= RecNo;
}

std::string TDirQuery::FieldAlias(int i)
{
    const std::string name = FieldName(i);
    int same = 0;
    for (int k = 0; k < i; ++k)
        if (FieldName(k) == name)
            ++same;
    return same > 0 ? name + "_" + std::to_string(same) : name;
}

// Real names win over aliases. Otherwise "id_1" splits at its last underscore into "id" and 1 and
// finds the second column named "id", the inverse of FieldAlias. A suffix that is not wholly a
// number, or is below 1, gives -1.
int TDirQuery::FieldIndex(const std::string& name)
{
    const int count = FieldCount();
    for (int i = 0; i < count; ++i)
        if (FieldName(i) == name)
            return i;

    const std::size_t underscore = name.rfind('_');
    if (underscore == std::string::npos)
        return -1;
    const std::string base = name.substr(0, underscore);
    const std::string digits = name.substr(underscore + 1, 10);
    int n = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size())
        n = 0;
    if (n < 1)
        return -1;
    int seen = 0;
    for (int i = 0; i < count; ++i)
        if (FieldName(i) == base && ++seen == n + 1)
            return i;
    return -1;
}

std::string QuoteSqlString(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (char c : text) {
        switch (c) {
        case '\0': quoted += "\\0"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\x1a': quoted += "\\Z"; break;
        case '\'': quoted += "\\'"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default: quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}
