#pragma once
// The account statements of the grants wizard: the new account, its global, database, table and column
// privileges, and the check that a grantor may hand privileges on. Every text value is escaped and quoted
// and every name backquoted here, so nothing typed by the user or listed by the server can change a
// statement's meaning.
#include <optional>
#include <string>
#include <vector>

// Text as an SQL string literal: single quotes, with quote, backslash and control characters escaped.
std::string SqlQuoteText(const std::string& Text);

// 'user'@'host'.
std::string GrantAccount(const std::string& User, const std::string& Host);

// CREATE USER for the account; with a non-empty password IDENTIFIED BY it. The server refuses it for an
// account that exists (ER_CANNOT_USER), which keeps its password and privileges.
std::string CreateUserStatement(const std::string& User, const std::string& Host, const std::string& Password);

// The privilege a privilege column of the server's user or db table stands for ("Select_priv" -> "SELECT",
// "Create_tmp_table_priv" -> "CREATE TEMPORARY TABLES", "Grant_priv" -> "GRANT OPTION"). Also takes the
// wizard's fixed item texts ("References" -> "REFERENCES"). Empty for a text that names no
// privilege the wizard knows.
std::string PrivilegeName(const std::string& ItemText);

// GRANT of the privileges named by Items (item texts as PrivilegeName takes them) on the global level
// (*.*); with no item the account gets USAGE.
std::string GrantGlobalStatement(const std::vector<std::string>& Items, const std::string& Account);
// ... on every table of Database (`db`.*), the name taken literally (the server would read `_`, `%` and `\`
// in it as a pattern); without a database, on every database (`%`.*). Empty when Items name nothing.
std::string GrantDatabaseStatement(const std::vector<std::string>& Items, const std::optional<std::string>& Database,
                                   const std::string& Account);
// ... on one table. Empty when Items name nothing.
std::string GrantTableStatement(const std::vector<std::string>& Items, const std::string& Database,
                                const std::string& Table, const std::string& Account);
// ... on one column of one table ("SELECT (`col`)"). Empty when Items name nothing.
std::string GrantColumnStatement(const std::vector<std::string>& Items, const std::string& Database,
                                 const std::string& Table, const std::string& Column, const std::string& Account);

// Whether the lines of SHOW GRANTS (for the grantor's own account) let it grant: some grant on *.* ends
// WITH GRANT OPTION, or grants ALL PRIVILEGES on *.* with it.
bool GrantorMayGrant(const std::vector<std::string>& ShowGrantsLines);
