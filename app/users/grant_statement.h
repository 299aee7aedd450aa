#pragma once
// The GRANT and REVOKE statements of the users window: the verb, the checked privileges, the object
// (database, table and column as the pickers or the user wrote them), the account and, for GRANT, a
// password and the grant option only when they were asked for.
#include <optional>
#include <string>
#include <vector>

struct TGrantRequest {
    std::string Verb;                     // "GRANT" or "REVOKE" (any other text is taken as GRANT)
    std::vector<std::string> Privileges;  // the checked items in list order ("ALL" first when checked)
    std::string Object;                   // "*.*", "db", "db.*", "db.table", "db.table.column"; parts may be backquoted
    std::string User, Host;
    std::string Password{};               // empty: no IDENTIFIED BY
    bool WithGrantOption = false;
};

// The object text split at its dots; a part in backquotes keeps its dots and its doubled backquotes become
// one. nullopt when a backquote is left open.
std::optional<std::vector<std::string>> SplitObjectName(const std::string& Object);

struct TObjectNamePart {
    std::string Name;
    bool Quoted = false;  // written in backquotes: a name, never the wildcard "*"
};
// The same, telling for each part whether it was backquoted.
std::optional<std::vector<TObjectNamePart>> SplitObjectNameParts(const std::string& Object);

struct TGrantStatement {
    // False when a part was missing (verb, object, user or host): nothing to run.
    bool Complete = false;
    // The statement; the verb alone when no privilege was checked.
    std::string Text;
};

// The object text of the page's pickers, shown as it will be sent: a database alone is a database-level
// grant, whose name the server reads as a pattern, so its `\`, `_` and `%` are escaped (in backquotes);
// with a table (and a column) the names are literal. A name stays bare only when it is a plain identifier;
// any other ("*", a blank at either end, a dot) is backquoted, so that it reaches exactly itself.
std::string GrantObjectText(const std::string& Database, const std::string& Table = {}, const std::string& Column = {});

// The statement, with the account as 'user'@'host' (both escaped), names backquoted and the column, when
// the object names one, given to each privilege.
TGrantStatement BuildGrantStatement(const TGrantRequest& Request);
