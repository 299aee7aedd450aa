#pragma once
// Helpers of the server tests that write edits back: opening live datasets, catching an action's error text
// and reading a table's rows as text through a raw connection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/components/mysql_dataset.h"
#include "data/driver/mysql_api.h"
#include "platform/core/exceptions.h"
#include "platform/core/string_list.h"
#include "tests/common/error_of.h"
#include "tests/data/driver/server_fixture.h"

namespace update_test {

using Connection = driver_test::ConnectedComponents;
using Lines = std::vector<std::string>;
using driver_test::RawConnection;

// Opens a table for editing on the connected components.
inline void OpenTable(TZMySqlTable& table, Connection& c, const std::string& name)
{
    table.SetDatabase(&c.database);
    table.SetTransaction(&c.transaction);
    table.SetTableName(name);
    table.RequestLive = true;
    table.Open();
}

// Opens a live query for editing on the connected components.
inline void OpenLive(TZCustomMySqlDataset& dataset, Connection& c, const std::string& sql)
{
    dataset.SetDatabase(&c.database);
    dataset.SetTransaction(&c.transaction);
    TStringList lines;
    lines.Add(sql);
    dataset.SetSql(lines);
    dataset.RequestLive = true;
    dataset.Open();
}

using testing_support::ErrorOf;

// The rows of a statement, each as its columns joined by '|' (NULL as "NULL").
inline Lines Rows(RawConnection& raw, const std::string& sql)
{
    Lines rows;
    if (MySqlApi.mysql_real_query(raw.Handle(), sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << MySqlApi.mysql_error(raw.Handle());
        return rows;
    }
    MYSQL_RES* result = MySqlApi.mysql_store_result(raw.Handle());
    if (result == nullptr)
        return rows;
    const unsigned columns = MySqlApi.mysql_num_fields(result);
    while (MYSQL_ROW row = MySqlApi.mysql_fetch_row(result)) {
        unsigned long* lengths = MySqlApi.mysql_fetch_lengths(result);
        std::string line;
        for (unsigned i = 0; i < columns; ++i) {
            if (i > 0)
                line += '|';
            line += row[i] ? std::string(row[i], lengths[i]) : "NULL";
        }
        rows.push_back(line);
    }
    MySqlApi.mysql_free_result(result);
    return rows;
}

} // namespace update_test
