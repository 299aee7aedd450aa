#pragma once
// A result whose rows come apart: the table t (ids 1..kRowsApart, a name each) and ctl, whose one value paces
// the rows of RowsApartSql.
#include <string>
#include <vector>

namespace testing_support {

constexpr int kRowsApart = 60;

// The rows of t, each made (SELECT slow FROM ctl) seconds after the one before. Each row is bigger than the
// server's 16 KB network buffer, so that it is sent as soon as it is made: a streamed read waits for every
// row on its own.
inline const char* const RowsApartSql =
    "SELECT SLEEP((SELECT slow FROM ctl)) AS s, REPEAT('x', 17000) AS pad, t.* FROM t";

// The statements that make the database QDb (quoted) anew with t and ctl, the rows Slow seconds apart.
inline std::vector<std::string> RowsApartTables(const std::string& QDb, const std::string& Slow)
{
    std::string values;
    for (int i = 1; i <= kRowsApart; ++i)
        values += (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'row " + std::to_string(i) + "')";
    return {"DROP DATABASE IF EXISTS " + QDb, "CREATE DATABASE " + QDb,
            "CREATE TABLE " + QDb + ".t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB",
            "INSERT INTO " + QDb + ".t VALUES " + values, "CREATE TABLE " + QDb + ".ctl (slow DOUBLE)",
            "INSERT INTO " + QDb + ".ctl VALUES (" + Slow + ")"};
}

} // namespace testing_support
