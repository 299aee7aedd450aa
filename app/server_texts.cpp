/*
 * Turns server rows, names and table designs into display text and SQL text; nothing here talks to
 * the server. Rows are read by column position through col, so a row that is too short yields
 * blanks. The process entries, the structure listing and the two table builders are separate paths
 * that share the quoting, padding and upper-case helpers.
 */
#include "app/server_texts.h"

#include "data/text/sql_types.h"
#include "platform/core/code_page.h"
#include "platform/core/display_width.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <cctype>

namespace {
std::string twoDigits(int64_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// Padded with blanks to `width` columns of a fixed-pitch font (a wide character takes two); a text that
// fills them already gets one blank.
std::string padTo(std::string s, size_t width)
{
    // Width is measured in columns, not bytes. "int" padded to 5 gets two blanks, while a text of
    // 5 columns gets one and so ends at 6.
    const size_t shown = size_t(DisplayWidth(s));
    if (shown >= width) return s + " ";
    s.append(width - shown, ' ');
    return s;
}

// Filled with blanks to exactly `width` columns (s takes no more).
std::string fillTo(std::string s, size_t width)
{
    // The min keeps the unsigned subtraction from wrapping round when s is wider than the width.
    s.append(width - std::min(width, size_t(DisplayWidth(s))), ' ');
    return s;
}

// The first characters of s that take at most `columns` columns (with the marks on the last of them), and
// the rest: a cut never splits a character.
std::pair<std::string, std::string> cutAtColumns(const std::string& s, int columns)
{
    int used = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t next = i;
        bool ok = true;
        const char32_t c = DecodeUtf8(s, next, ok);
        // An undecodable byte counts as one column.
        const int w = ok ? CharDisplayWidth(c) : 1;
        if (used + w > columns) break;
        used += w;
        i = next;
    }
    return {s.substr(0, i), s.substr(i)};
}

const std::string& col(const TRow& row, size_t i)
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string empty;
    return i < row.size() ? row[i] : empty;
}

std::string upper(std::string s)
{
    // The cast is needed because toupper is undefined for negative char values, which UTF-8 bytes
    // can be. The length stays the same, so a position found in the result also fits the original
    // text.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string joinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + QuoteName(names[i]);
    return out;
}
} // namespace

// 3725 seconds give "01:02:05". Hours are not turned into days, so 360000 seconds give
// "100:00:00"; a negative time gives "00:00:00".
std::string FormatUptime(int64_t s)
{
    if (s < 0) s = 0;
    const int64_t h = s / 3600;
    s -= 3600 * h;
    const int64_t m = s / 60;
    s -= 60 * m;
    return twoDigits(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
}

// KillIdOfEntry reads the id back from the finished entry: in every language the first label must
// stay four characters long and the second must start with "/".
const TProcessLabels ProcessLabelsEnglish{
    {"Id: ", "/ User: ", "/ Host: ", "/ DB: ", "/ Command: ", "/ Time: ", "/ State: ", "/ Info: "}};
const TProcessLabels ProcessLabelsCroatian{
    {"Id: ", "/ Korisnik: ", "/ Host: ", "/ DB: ", "/ Komanda: ", "/ Vrijeme: ", "/ Status: ", "/ Info: "}};

// "localhost:51234" gives "localhost" and "[::1]:3306" gives "[::1]", while "::1" and "host:abc"
// come back whole.
std::string StripHostPort(const std::string& Host)
{
    const size_t colon = Host.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == Host.size()) return Host;
    // more than one colon: an IPv6 address, whose last group may look like a port; only a bracketed
    // address or one followed by a port after "]" is cut
    if (Host.find(':') != colon && Host[colon - 1] != ']') return Host;
    if (!std::all_of(Host.begin() + colon + 1, Host.end(), [](char c) { return std::isdigit((unsigned char)c); }))
        return Host;
    return Host.substr(0, colon);
}

std::string FormatProcessRow(const TRow& Row, const TProcessLabels& L)
{
    std::string out;
    for (size_t i = 0; i < 8; ++i) out += L.Labels[i] + (i == 2 ? StripHostPort(col(Row, i)) : col(Row, i));
    return out;
}

// "Id: 42/ User: root" is cut to "Id: 42", loses its four-character label and gives 42. An entry
// without a plain number gives nullopt.
std::optional<uint64_t> KillIdOfEntry(const std::string& Entry)
{
    std::string head = Entry.substr(0, Entry.find('/'));
    if (head.size() <= 4) return std::nullopt;
    head = Trim(head.substr(4));
    // Nineteen digits always fit in 64 unsigned bits, so stoull cannot throw for overflow.
    if (head.empty() || head.size() > 19 || !std::all_of(head.begin(), head.end(), [](char c) { return std::isdigit((unsigned char)c); }))
        return std::nullopt;
    return std::stoull(head);
}

// Expects lines as SHOW GRANTS gives them. "GRANT SELECT, FILE ON *.* TO ..." is cut to "SELECT,
// FILE", and its second item gives true.
bool GrantsHoldFilePrivilege(const std::vector<std::string>& GrantLines)
{
    for (const std::string& line : GrantLines) {
        const std::string u = upper(line);
        if (u.rfind("GRANT ", 0) != 0) continue;
        const size_t on = u.find(" ON ");
        // FILE is a global privilege, so only grants on *.* count; the nine characters compared
        // run up to the T of "TO".
        if (on == std::string::npos || u.compare(on, 9, " ON *.* T") != 0) continue;
        std::string privs = u.substr(6, on - 6);
        size_t start = 0;
        // The last item has no comma after it: comma is then set to the end, and start moves past
        // it to finish the loop.
        while (start <= privs.size()) {
            size_t comma = privs.find(',', start);
            if (comma == std::string::npos) comma = privs.size();
            const std::string p = Trim(privs.substr(start, comma - start));
            if (p == "FILE" || p == "ALL PRIVILEGES" || p == "ALL") return true;
            start = comma + 1;
        }
    }
    return false;
}

const TStructTexts StructTextsEnglish{
    "Structure of ", " database:", " table:", "Definition", "     Field name                 ", "Type             ",
    "KEYinfo:", "     KEYName\t\tSeque.\tFIELDName\tCollat.\tCardin.\tSubpart", "unique", "not unique"};
const TStructTexts StructTextsCroatian{
    "Struktura ", " baze:", " tablica:", "Definicija", "     Ime polja                  ", "Tip              ",
    "Informacije o ključevima:", "   IMEključa\t\tPored.\tIMEpolja \tSort.  \tKardin.\tDio    ", "jedinstven",
    "nije jedi."};

// The widths must agree with StructFieldLines: 5 columns of number and 27 of name make up
// FieldName, then come 17, 5, 4, 12 and 16. A change to one side shifts the listing.
std::string StructColumnHeader(const TStructTexts& T)
{
    return std::string(T.FieldName) + T.Type + "NULL " + "Key " + "Default     " + "Extra           ";
}

namespace {
// Numbers up to 99 take five columns: "  7. " and " 12. ".
std::string numberPrefix(uint64_t n) { return (n < 10 ? "  " : " ") + std::to_string(n) + ". "; }
} // namespace

// A name of 30 columns shows 25 on the first line and the other 5 on a second line below it. The
// second line is added only when the name or the type was cut.
std::vector<std::string> StructFieldLines(uint64_t N, const TRow& Row)
{
    const std::string& name = col(Row, 0);
    const std::string& type = col(Row, 1);
    std::string line = numberPrefix(N);
    const auto [nameHead, nameRest] = cutAtColumns(name, 25);
    const auto [typeHead, typeRest] = cutAtColumns(type, 15);
    // A wide character that does not fit whole can leave the head at 24 columns, so it is filled
    // to 25 before the two blanks.
    line += nameRest.empty() ? padTo(nameHead, 27) : fillTo(nameHead, 25) + "  ";
    line += typeRest.empty() ? padTo(typeHead, 17) : fillTo(typeHead, 15) + "  ";
    line += padTo(col(Row, 2), 5) + padTo(col(Row, 3), 4) + padTo(col(Row, 4), 12) + padTo(col(Row, 5), 16);
    std::vector<std::string> lines{line};
    if (!nameRest.empty() || !typeRest.empty()) {
        std::string more(5, ' ');
        // Padded even when empty, so that the rest of the type stands under the type column.
        more += padTo(nameRest, 27);
        more += padTo(typeRest, 17);
        lines.push_back(std::move(more));
    }
    return lines;
}

// Row follows the column order of SHOW INDEX: 1 is Non_unique, 2 the key name, 4 the column and 7
// the prefix length.
std::string StructKeyLine(uint64_t N, const TRow& Row, const TStructTexts& T)
{
    return numberPrefix(N) + col(Row, 2) + "\t" + (col(Row, 1) == "1" ? T.NotUnique : T.Unique) + "\t" + col(Row, 3) +
           "\t" + col(Row, 4) + "\t" + col(Row, 5) + "\t" + col(Row, 6) + "\t" + col(Row, 7);
}

// Doubling an inner backtick keeps it from ending the name: a`b becomes `a``b`.
std::string QuoteName(const std::string& Name)
{
    std::string out = "`";
    for (char c : Name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

std::string QuoteValue(const std::string& Value) { return "'" + EscapeSqlText(Value) + "'"; }

std::string PrimaryKeyLine(const std::vector<std::string>& Columns) { return "PRIMARY KEY (" + joinNames(Columns) + ")"; }

std::string IndexLine(const std::string& Name, const std::vector<std::string>& Columns)
{
    // Without a name the result is "INDEX (`a`,`b`)", and the server picks a name itself.
    return "INDEX " + (Name.empty() ? std::string() : QuoteName(Name) + " ") + "(" + joinNames(Columns) + ")";
}

std::string BuildCreateTableStatement(const std::string& Table, const std::vector<TFieldRow>& Rows,
                                      const std::vector<std::string>& KeyLines)
{
    // A table may have only one primary key, so a PRIMARY line among KeyLines turns off the clause
    // on the columns.
    const bool primaryLine = std::any_of(KeyLines.begin(), KeyLines.end(),
                                         [](const std::string& l) { return l.rfind("PRIMARY", 0) == 0; });
    std::string s = "CREATE TABLE " + QuoteName(Table) + "( ";
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TFieldRow& r = Rows[i];
        s += (r.Name.empty() ? std::string() : QuoteName(r.Name)) + " " + r.Type;
        if (!r.Size.empty()) s += "(" + r.Size + ")";
        if (r.Unsigned) s += " UNSIGNED";
        if (r.Required) s += " NOT NULL";
        if (r.Index && r.Key && !primaryLine) s += " PRIMARY KEY";
        // The statement goes to the editor, where the user reads it before running it: a default is the
        // user's own SQL (CURRENT_TIMESTAMP, NULL, b'1', 'text'), written as typed.
        if (!r.Default.empty()) s += " DEFAULT " + r.Default;
        if (i + 1 < Rows.size()) s += ",";
    }
    for (const std::string& k : KeyLines) s += "," + k;
    return s + ")";
}

namespace {
// The default clause of a borrowed column (with its leading blank), or "" when it has none.
std::string borrowDefault(const TBorrowColumn& c)
{
    // A generated column cannot have a default.
    if (!c.GenerationExpression.empty() || !c.Default) return {};
    const std::string& d = *c.Default;
    const std::string u = upper(d);
    // Matching only the start also accepts a precision, as in CURRENT_TIMESTAMP(3).
    const bool timestampWord = u.rfind("CURRENT_TIMESTAMP", 0) == 0 || u.rfind("NOW(", 0) == 0;
    // With DefaultQuoted the text is already SQL, so quoting it again would change its meaning.
    // The word NULL is dropped for a NOT NULL column, which would reject it.
    if (c.DefaultQuoted) {
        if (u == "NULL") return c.Null == "NO" ? std::string() : " DEFAULT NULL";
        if (!d.empty() && d.front() == '\'') return " DEFAULT " + d;  // a literal, quoted by the server
        if (timestampWord) return " DEFAULT " + d;
        return " DEFAULT (" + d + ")";  // a number or an expression
    }
    // DEFAULT_GENERATED marks an expression, which MySQL accepts only in parentheses, except for
    // the timestamp words.
    if (upper(c.Extra).find("DEFAULT_GENERATED") != std::string::npos)
        return timestampWord ? " DEFAULT " + d : " DEFAULT (" + d + ")";
    // What remains is a bare value: 0 becomes DEFAULT '0'.
    return " DEFAULT " + QuoteValue(d);
}

// Extra without the words that describe a column but are not part of a column definition.
std::string borrowExtra(const TBorrowColumn& c)
{
    std::string e = c.Extra;
    for (const char* word : {"DEFAULT_GENERATED", "VIRTUAL GENERATED", "STORED GENERATED", "PERSISTENT GENERATED"}) {
        // Taken afresh for each word, because an erase shifts the positions. "DEFAULT_GENERATED on
        // update CURRENT_TIMESTAMP" leaves "on update CURRENT_TIMESTAMP".
        const std::string u = upper(e);
        const size_t at = u.find(word);
        if (at != std::string::npos) e.erase(at, std::char_traits<char>::length(word));
    }
    return Trim(e);
}
} // namespace

std::vector<std::string> BuildBorrowScript(const std::string& NewName, const std::vector<TBorrowColumn>& Columns,
                                           const std::vector<TRow>& Keys)
{
    std::vector<std::string> lines{"create table " + QuoteName(NewName) + "("};
    for (const TBorrowColumn& c : Columns) {
        std::string line = QuoteName(c.Field) + " " + c.Type;
        if (!c.GenerationExpression.empty()) {
            // PERSISTENT is MariaDB's older word for STORED; without either word the column is
            // written as VIRTUAL.
            const bool stored = upper(c.Extra).find("STORED") != std::string::npos ||
                                upper(c.Extra).find("PERSISTENT") != std::string::npos;
            line += " GENERATED ALWAYS AS (" + c.GenerationExpression + ")" + (stored ? " STORED" : " VIRTUAL");
        } else {
            if (c.Null == "NO") line += " NOT NULL";
            line += borrowDefault(c);
        }
        const std::string extra = borrowExtra(c);
        if (!extra.empty()) line += " " + extra;
        lines.push_back(line + ",");
    }
    // Each pass takes one run of neighbouring rows with the same key name, so the rows of a key
    // must stand together and in column order. Rows for idx with a and then b give "KEY
    // `idx`(`a`,`b`),".
    for (size_t i = 0; i < Keys.size();) {
        const std::string& name = col(Keys[i], 2);
        std::vector<std::string> parts;
        size_t j = i;
        for (; j < Keys.size() && col(Keys[j], 2) == name; ++j) {
            std::string part = QuoteName(col(Keys[j], 4));
            // Column 7 is the prefix length: 10 on name gives `name`(10).
            if (!col(Keys[j], 7).empty()) part += "(" + col(Keys[j], 7) + ")";
            parts.push_back(part);
        }
        std::string joined;
        for (size_t p = 0; p < parts.size(); ++p) joined += (p ? "," : "") + parts[p];
        const std::string type = upper(col(Keys[i], 10));
        if (name == "PRIMARY")
            lines.push_back("PRIMARY KEY (" + joined + "),");
        else if (type == "FULLTEXT" || type == "SPATIAL")
            lines.push_back(type + " KEY " + QuoteName(name) + "(" + joined + "),");
        else
            lines.push_back(std::string(col(Keys[i], 1) == "0" ? "UNIQUE " : "KEY ") + QuoteName(name) + "(" + joined + "),");
        i = j;
    }
    // Every line after the first ends with a comma, so exactly that is removed. With no columns or
    // keys, the test protects the opening "(".
    if (lines.size() > 1) lines.back().pop_back();  // the last ","
    lines.push_back(")");
    return lines;
}
