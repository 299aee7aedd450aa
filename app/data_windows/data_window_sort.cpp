// Sort entries of the data windows: the initial sort (primary key or ORDER BY clause), title buttons with
// their markers, click-to-sort and "Clear sort"; and the table window's ENUM pick lists.
#include "app/data_windows/data_windows.h"

#include "app/data_module.h"
#include "app/main_window/main_window.h"
#include "data/driver/mysql_api.h"
#include "data/driver/server_wait.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// A field name as an item of the dataset's field lists (a "," or ";" inside needs the brackets).
std::string ListName(const std::string& Name)
{
    return Name.find_first_of(",;") == std::string::npos ? Name : "[" + Name + "]";
}

bool IsBlobField(TField* Field) { return Field && Field->IsBlob(); }

}  // namespace

void TDataWindow::FreeSortEntries()
{
    for (TSortEntry& e : SortEntries) e = {};
}

void TDataWindow::ReSort()
{
    dataSet_->ClearSort();
    // Each sort replaces the order of the one before, so the lowest-numbered entry in use decides the
    // order; the entries right after it with the same direction break its ties in one sort.
    const auto first = std::find_if(SortEntries.begin(), SortEntries.end(),
                                    [](const TSortEntry& e) { return !e.Field.empty(); });
    if (first == SortEntries.end()) return;
    std::string fields;
    for (auto e = first; e != SortEntries.end() && !e->Field.empty() && e->Direction == first->Direction; ++e)
        fields += (fields.empty() ? "" : ";") + ListName(e->Field);
    if (first->Direction == "1")
        dataSet_->SortDescending(fields);
    else if (first->Direction == "0")
        dataSet_->SortAscending(fields);
}

void TDataWindow::ExDBGrid1CheckButton(int, TField* Field, bool& Enabled)
{
    Enabled = ExDBGrid1->DataSource() && ExDBGrid1->DataSource()->DataSet() == dataSet_ && Field &&
              !IsBlobField(Field);
}

void TDataWindow::ExDBGrid1GetBtnParams(TField* Field, TSortMarker& SortMarker)
{
    if (!Field) return;
    for (const TSortEntry& e : SortEntries) {
        if (e.Field.empty() || e.Field != Field->FieldName()) continue;
        SortMarker = e.Direction == "0" ? smDown : e.Direction == "1" ? smUp : smNone;
        return;
    }
}

void TDataWindow::ExDBGrid1TitleBtnClick(int, TField* Field)
{
    if (!Field) return;
    const std::string name = Field->FieldName();
    auto found = std::find_if(SortEntries.begin(), SortEntries.end(),
                              [&](const TSortEntry& e) { return !e.Field.empty() && e.Field == name; });
    if (found != SortEntries.end()) {
        if (found->Direction == "0")
            found->Direction = "1";
        else
            *found = {};
    } else {
        auto free = std::find_if(SortEntries.begin(), SortEntries.end(),
                                 [](const TSortEntry& e) { return e.Field.empty(); });
        if (free != SortEntries.end()) *free = {name, "0"};
    }
    ReSort();
    ExDBGrid1->InvalidateTitles();
}

void TfrmTable::SortEntriesFromPrimaryKey()
{
    PomQuery->Close();
    TStringList sql;
    sql.Add("show keys from " + MySqlQuoteName(MySqlTable1->TableName()));
    PomQuery->SetSql(sql);
    PomQuery->Open();
    PomQuery->First();
    FreeSortEntries();
    // The server lists the primary key's rows first and in key order.
    int n = 0;
    for (; !PomQuery->Eof() && n < kSortEntryCount; PomQuery->Next())
        if (Upper(PomQuery->FieldByName("Key_name")->AsString()) == "PRIMARY")
            SortEntries[n++] = {PomQuery->FieldByName("Column_name")->AsString(), "0"};
    PomQuery->Close();
    PomQuery->SetSql(TStringList());
}

void TfrmTable::Clearsort1Click()
{
    MySqlTable1->ClearSort();
    SortEntriesFromPrimaryKey();
    ReSort();
    MySqlTable1->Refresh();
    ExDBGrid1->InvalidateTitles();
}

void TfrmQuery::Clearsort1Click()
{
    MySqlQuery1->ClearSort();
    FreeSortEntries();
    MySqlQuery1->Refresh();
    ExDBGrid1->InvalidateTitles();
}

std::vector<std::string> EnumValues(const std::string& TypeText)
{
    const std::string upper = Upper(TypeText);
    size_t at = upper.rfind("ENUM(", 0) == 0 ? 5 : upper.rfind("SET(", 0) == 0 ? 4 : std::string::npos;
    if (at == std::string::npos) return {};
    // 'a','b,c','it''s' -> a | b,c | it's : quotes and commas inside a value belong to the value.
    std::vector<std::string> values;
    while (at < TypeText.size() && TypeText[at] == '\'') {
        std::string v;
        size_t i = at + 1;
        for (; i < TypeText.size(); ++i) {
            if (TypeText[i] == '\'' && i + 1 < TypeText.size() && TypeText[i + 1] == '\'') {
                v += '\'';
                ++i;
            } else if (TypeText[i] == '\\' && i + 1 < TypeText.size()) {
                v += TypeText[++i];
            } else if (TypeText[i] == '\'') {
                break;
            } else {
                v += TypeText[i];
            }
        }
        values.push_back(v);
        at = i + 1;
        if (at < TypeText.size() && TypeText[at] == ',') ++at;
    }
    return values;
}

namespace {
void closeQuietly(TZMySqlQuery* q)
{
    try {
        q->Close();
        q->SetSql(TStringList());
    } catch (...) {
    }
}
} // namespace

void TfrmTable::FillEnumPickLists()
{
    TZMySqlQuery* q = DM1->QPom2;
    const bool stoppedBefore = ServerStopAsked();
    try {
        q->Close();
        TStringList sql;
        sql.Add("show fields from " + MySqlQuoteName(MySqlTable1->TableName()));
        q->SetSql(sql);
        q->Open();
        q->First();
        TDBGridColumns& columns = ExDBGrid1->Columns();
        for (int i = 0; i < columns.Count(); ++i) {
            TColumn* column = columns[i];
            if (!q->Locate("Field", Variant(column->FieldName()), TLocateOptions{})) continue;
            const std::vector<std::string> values = EnumValues(q->FieldByName("Type")->AsString());
            if (values.empty() || Upper(q->FieldByName("Type")->AsString()).rfind("ENUM", 0) != 0) continue;
            column->PickList = values;
        }
    } catch (...) {
        // A column without its list only loses the drop-down; a stop of this read is the user's to hear (a stop
        // that came before it was told where it came).
        if (ServerStopAsked() && !stoppedBefore) {
            closeQuietly(q);
            throw;
        }
    }
    closeQuietly(q);
}

namespace {

// A top-level word of an SQL text: its text and where it starts and ends.
struct Word {
    std::string Text;
    size_t Begin, End;
    int Depth;
};

// The words, numbers, quoted names and single characters of Text outside strings and comments, with
// their parenthesis depth.
std::vector<Word> Words(const std::string& Text)
{
    std::vector<Word> out;
    int depth = 0;
    for (size_t i = 0; i < Text.size();) {
        const char c = Text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < Text.size() && Text[j] != c) j += Text[j] == '\\' ? 2 : 1;
            out.push_back({Text.substr(i, std::min(j + 1, Text.size()) - i), i, j + 1, depth});
            i = j + 1;
        } else if (c == '`') {
            std::string name;
            size_t j = i + 1;
            for (; j < Text.size(); ++j) {
                if (Text[j] == '`' && j + 1 < Text.size() && Text[j + 1] == '`') {
                    name += '`';
                    ++j;
                } else if (Text[j] == '`') {
                    break;
                } else {
                    name += Text[j];
                }
            }
            out.push_back({"`" + name, i, j + 1, depth});
            i = j + 1;
        } else if (c == '#' || (c == '-' && Text.compare(i, 3, "-- ") == 0)) {
            while (i < Text.size() && Text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < Text.size() && Text[i + 1] == '*') {
            const size_t end = Text.find("*/", i + 2);
            i = end == std::string::npos ? Text.size() : end + 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80)) {
            size_t j = i;
            while (j < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[j])) || Text[j] == '_' ||
                                       Text[j] == '$' || (Text[j] & 0x80)))
                ++j;
            out.push_back({Text.substr(i, j - i), i, j, depth});
            i = j;
        } else {
            if (c == ')') --depth;
            out.push_back({std::string(1, c), i, i + 1, c == '(' ? depth++ : depth});
            ++i;
        }
    }
    return out;
}

std::string JoinLines(const TStrings& Sql)
{
    std::string text;
    for (int i = 0; i < Sql.Count(); ++i) text += Sql[i] + "\n";
    return text;
}

}  // namespace

std::vector<TSortEntry> OrderBySortEntries(const TStrings& Sql, const std::vector<std::string>& FieldNames)
{
    const std::vector<Word> words = Words(JoinLines(Sql));
    // the last ORDER BY of the statement itself (one inside a subquery or a function orders something else)
    size_t at = words.size();
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].Depth == 0 && SameName(words[i].Text, "ORDER") && SameName(words[i + 1].Text, "BY"))
            at = i + 2;
    std::vector<TSortEntry> entries;
    if (at >= words.size()) return entries;
    // Items up to the end of the clause; a union's ORDER BY after the last select orders the whole result.
    for (size_t i = at; i < words.size() && entries.size() < size_t(kSortEntryCount);) {
        // one item: [table.]name or a column number, then ASC or DESC, then "," or the clause's end
        std::string name;
        if (words[i].Text[0] == '`' || std::isalpha(static_cast<unsigned char>(words[i].Text[0])) ||
            words[i].Text[0] == '_') {
            name = words[i].Text[0] == '`' ? words[i].Text.substr(1) : words[i].Text;
            ++i;
            while (i + 1 < words.size() && words[i].Text == ".") {
                name = words[i + 1].Text[0] == '`' ? words[i + 1].Text.substr(1) : words[i + 1].Text;
                i += 2;
            }
        } else if (std::isdigit(static_cast<unsigned char>(words[i].Text[0]))) {
            const int n = std::atoi(words[i].Text.c_str());
            if (n < 1 || n > int(FieldNames.size())) break;
            name = FieldNames[n - 1];
            ++i;
        } else {
            break;
        }
        std::string direction = "0";
        if (i < words.size() && (SameName(words[i].Text, "ASC") || SameName(words[i].Text, "DESC"))) {
            direction = SameName(words[i].Text, "DESC") ? "1" : "0";
            ++i;
        }
        const auto field = std::find_if(FieldNames.begin(), FieldNames.end(),
                                        [&](const std::string& f) { return SameName(f, name); });
        // An item that is no field of the result (an expression) ends what the rows can be sorted by here.
        const bool itemEnds = i >= words.size() || words[i].Text == "," || words[i].Text == ";" ||
                              SameName(words[i].Text, "LIMIT") || SameName(words[i].Text, "PROCEDURE") ||
                              SameName(words[i].Text, "INTO") || SameName(words[i].Text, "FOR") ||
                              SameName(words[i].Text, "LOCK") || SameName(words[i].Text, "OFFSET") ||
                              SameName(words[i].Text, "FETCH");
        if (field == FieldNames.end() || !itemEnds) break;
        entries.push_back({*field, direction});
        if (i >= words.size() || words[i].Text != ",") break;
        ++i;
    }
    return entries;
}

std::vector<std::string> NoRowsSql(const TStrings& Sql)
{
    std::string text = JoinLines(Sql);
    const std::vector<Word> words = Words(text);
    // cut from the statement's own LIMIT (or the final ";") to the end
    size_t cut = std::string::npos;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].Depth != 0) continue;
        if (SameName(words[i].Text, "LIMIT") || words[i].Text == ";") {
            cut = words[i].Begin;
            break;
        }
    }
    if (cut != std::string::npos) text.erase(cut);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // a comment on the last line must not swallow the new one
    lines.push_back("LIMIT 0");
    return lines;
}
