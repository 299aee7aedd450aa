// The GRANT statement of the users window: (0) an object picked from the lists (a database, a table, a
// column, any bytes but NUL) is granted as exactly those objects: the database of a database-level grant as
// its escaped pattern, every other name literal, never the wildcard and never trimmed; (1) an object typed
// by the user keeps its parts, and only a bare "*" is the wildcard.
#include "app/server_texts.h"
#include "app/users/grant_statement.h"
#include "data/driver/mysql_api.h"
#include "fuzz/fuzz_targets.h"

namespace {

const std::string kAccount = " TO 'u'@'%'";

// The object of "GRANT <privileges> ON <object> TO 'u'@'%'" (the privileges hold no " ON ": they are
// SELECT, or SELECT with a backquoted column whose doubled backquotes end nowhere else).
std::string GrantedObject(const std::string& statement, std::string& privileges)
{
    FuzzCheck(statement.size() > kAccount.size() &&
                  statement.compare(statement.size() - kAccount.size(), kAccount.size(), kAccount) == 0,
              "the statement ends with the account: " + Printable(statement));
    const std::string head = statement.substr(0, statement.size() - kAccount.size());
    FuzzCheck(head.rfind("GRANT SELECT", 0) == 0, "the statement grants SELECT: " + Printable(statement));
    // The column, when there is one, is the first backquoted name; the object follows its closing " ON ".
    std::size_t at = 12;
    if (head.compare(at, 3, " (`") == 0) {
        at += 3;
        while (at < head.size() && !(head[at] == '`' && (at + 1 >= head.size() || head[at + 1] != '`')))
            at += head[at] == '`' ? 2 : 1;
        at += 2;  // "`)"
    }
    privileges = head.substr(6, at - 6);
    FuzzCheck(head.compare(at, 4, " ON ") == 0, "the object follows the privileges: " + Printable(statement));
    return head.substr(at + 4);
}

void PickedObjectIsGrantedExactly(FuzzBytes& in)
{
    const std::string db = in.Text(24), table = in.Text(24), column = table.empty() ? "" : in.Text(24);
    if (db.empty())
        return;
    const std::string shown = GrantObjectText(db, table, column);
    const TGrantStatement s = BuildGrantStatement({"GRANT", {"SELECT"}, shown, "u", "%", "", false});
    FuzzCheck(s.Complete, "a picked object gives a statement: " + Printable(shown));
    std::string privileges;
    const std::string on = GrantedObject(s.Text, privileges);
    const std::string expected =
        table.empty() ? MySqlQuoteGrantDatabase(db) + ".*" : QuoteName(db) + "." + QuoteName(table);
    FuzzCheck(on == expected, "the picked objects are granted exactly: " + Printable(db + " | " + table) +
                                  "\n shown: " + Printable(shown) + "\n on: " + Printable(on));
    FuzzCheck(privileges == (column.empty() ? "SELECT" : "SELECT (" + QuoteName(column) + ")"),
              "the picked column is granted exactly: " + Printable(column) + "\n " + Printable(privileges));
}

void TypedObjectKeepsItsParts(const std::string& typed)
{
    const TGrantStatement s = BuildGrantStatement({"GRANT", {"SELECT"}, typed, "u", "%", "", false});
    if (!s.Complete)
        return;
    std::string trimmed = typed;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    auto parts = SplitObjectNameParts(trimmed);
    FuzzCheck(parts.has_value(), "a complete statement had a closed object: " + Printable(typed));
    std::string privileges;
    const auto granted = SplitObjectNameParts(GrantedObject(s.Text, privileges));
    FuzzCheck(granted.has_value() && granted->size() == 2, "the object is two parts: " + Printable(s.Text));
    // Each part is granted as itself, backquoted; only a bare "*" stays the wildcard, and a database alone
    // is granted with all its tables.
    const auto as = [](const TObjectNamePart& p) {
        return p.Name == "*" && !p.Quoted ? TObjectNamePart{"*", false} : TObjectNamePart{p.Name, true};
    };
    const std::vector<TObjectNamePart> expected = {as((*parts)[0]),
                                                   parts->size() == 1 ? TObjectNamePart{"*", false} : as((*parts)[1])};
    for (std::size_t i = 0; i < 2; ++i)
        FuzzCheck((*granted)[i].Name == expected[i].Name && (*granted)[i].Quoted == expected[i].Quoted,
                  "a typed part is granted as itself, and only a bare \"*\" is the wildcard: " + Printable(typed) +
                      "\n " + Printable(s.Text));
    if (parts->size() == 3)
        FuzzCheck(privileges == "SELECT (" + QuoteName((*parts)[2].Name) + ")",
                  "the typed column is granted: " + Printable(s.Text));
}

}  // namespace

void FuzzGrantStatement(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    if (in.Byte() % 2 == 0)
        PickedObjectIsGrantedExactly(in);
    else
        TypedObjectKeepsItsParts(in.Rest());
}
