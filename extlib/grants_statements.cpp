/*
 * Builds account and GRANT statements as plain text and reads SHOW GRANTS lines; it sends nothing
 * itself and keeps no state. Item texts pass through privilegeList, which translates them with
 * PrivilegeName and joins the results, and the function for each level adds its object and the
 * account. Account is inserted as it stands, so it has to be the quoted form that GrantAccount
 * builds. An empty result at database, table or column level means there is no statement to run.
 */
#include "extlib/grants_statements.h"

#include "data/driver/mysql_api.h"

#include <algorithm>
#include <cctype>

namespace {
std::string upper(std::string s)
{
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Column names whose privilege is not simply the name in capitals with blanks for underscores.
struct TSpecialPrivilege {
    const char* Column;
    const char* Privilege;
};
// Keys are compared after PrivilegeName has capitalised the text and cut the suffix, so they keep
// their underscores and carry no _PRIV. CREATE ROUTINE is absent from Known, so its entry here is
// what makes it accepted.
constexpr TSpecialPrivilege Specials[] = {
    {"CREATE_TMP_TABLE", "CREATE TEMPORARY TABLES"}, {"REPL_SLAVE", "REPLICATION SLAVE"},
    {"REPL_CLIENT", "REPLICATION CLIENT"},           {"SHOW_DB", "SHOW DATABASES"},
    {"GRANT", "GRANT OPTION"},                       {"CREATE_ROUTINE", "CREATE ROUTINE"},
};

// The other privileges a column or an item may name.
const std::string Known[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "RELOAD", "SHUTDOWN",
                             "PROCESS", "FILE", "REFERENCES", "INDEX", "ALTER", "SUPER", "LOCK TABLES",
                             "EXECUTE", "CREATE VIEW", "SHOW VIEW", "ALTER ROUTINE", "CREATE USER", "EVENT",
                             "TRIGGER", "CREATE TABLESPACE", "DELETE HISTORY"};

// The suffix follows every privilege because MySQL ties a column list to a single privilege:
// Select_priv and Insert_priv with the suffix " (`c`)" give "SELECT (`c`), INSERT (`c`)".
std::string privilegeList(const std::vector<std::string>& items, const std::string& columnSuffix)
{
    std::string out;
    for (const std::string& item : items) {
        const std::string p = PrivilegeName(item);
        if (p.empty()) continue;
        // Testing out rather than the item's position keeps a skipped first item from leaving a
        // leading comma.
        if (!out.empty()) out += ", ";
        out += p + columnSuffix;
    }
    return out;
}

std::string grant(const std::string& privileges, const std::string& object, const std::string& account)
{
    return privileges.empty() ? std::string() : "GRANT " + privileges + " ON " + object + " TO " + account;
}
} // namespace

std::string SqlQuoteText(const std::string& Text)
{
    std::string out = "'";
    // Working byte by byte suits UTF-8, where the bytes of a multibyte character are all above 127
    // and match no case. O'Brien becomes 'O''Brien'.
    for (char c : Text) {
        switch (c) {
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\x1a': out += "\\Z"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "''"; break;
        default: out += c;
        }
    }
    return out + "'";
}

std::string GrantAccount(const std::string& User, const std::string& Host)
{
    return SqlQuoteText(User) + "@" + SqlQuoteText(Host);
}

std::string CreateUserStatement(const std::string& User, const std::string& Host, const std::string& Password)
{
    std::string sql = "CREATE USER " + GrantAccount(User, Host);
    if (!Password.empty()) sql += " IDENTIFIED BY " + SqlQuoteText(Password);
    return sql;
}

std::string PrivilegeName(const std::string& ItemText)
{
    std::string name = upper(ItemText);
    const std::string suffix = "_PRIV";
    // "SELECT_PRIV" has 11 characters and is cut at 6, leaving "SELECT". A text that is only the
    // suffix is not cut, and is turned down by the lookup in Known.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    // Only letters and underscores ever name a privilege: anything else is not put into a statement.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }))
        return {};
    // This search has to come before the underscores are replaced, since the keys contain them.
    for (const TSpecialPrivilege& s : Specials)
        if (name == s.Column) return s.Privilege;
    // LOCK_TABLES becomes "LOCK TABLES" and is found. Blanks in the item itself were refused
    // above, so a name of several words must arrive with underscores.
    std::replace(name.begin(), name.end(), '_', ' ');
    return std::find(std::begin(Known), std::end(Known), name) != std::end(Known) ? name : std::string();
}

std::string GrantGlobalStatement(const std::vector<std::string>& Items, const std::string& Account)
{
    const std::string privileges = privilegeList(Items, "");
    // USAGE stands for no privileges, which keeps the statement valid when no item names one.
    return "GRANT " + (privileges.empty() ? std::string("USAGE") : privileges) + " ON *.* TO " + Account;
}

std::string GrantDatabaseStatement(const std::vector<std::string>& Items, const std::optional<std::string>& Database,
                                   const std::string& Account)
{
    return grant(privilegeList(Items, ""), (Database ? MySqlQuoteGrantDatabase(*Database) : "`%`") + ".*", Account);
}

std::string GrantTableStatement(const std::vector<std::string>& Items, const std::string& Database,
                                const std::string& Table, const std::string& Account)
{
    return grant(privilegeList(Items, ""), MySqlQuoteName(Database) + "." + MySqlQuoteName(Table), Account);
}

std::string GrantColumnStatement(const std::vector<std::string>& Items, const std::string& Database,
                                 const std::string& Table, const std::string& Column, const std::string& Account)
{
    return grant(privilegeList(Items, " (" + MySqlQuoteName(Column) + ")"),
                 MySqlQuoteName(Database) + "." + MySqlQuoteName(Table), Account);
}

bool GrantorMayGrant(const std::vector<std::string>& ShowGrantsLines)
{
    for (const std::string& line : ShowGrantsLines) {
        const std::string u = upper(line);
        // Grants on a single database or table are passed over, even when they carry the grant
        // option.
        if (u.find(" ON *.* TO ") == std::string::npos) continue;
        if (u.find("WITH GRANT OPTION") != std::string::npos) return true;
        // MySQL 8 lists the grant privilege among the global ones.
        const size_t on = u.find(" ON *.* TO ");
        // In "GRANT SELECT, GRANT OPTION ON *.* TO ..." on is 26, so the 20 characters from
        // position 6 are searched: the privilege list without the account behind it.
        if (u.compare(0, 6, "GRANT ") == 0 && u.substr(6, on - 6).find("GRANT OPTION") != std::string::npos)
            return true;
    }
    return false;
}
