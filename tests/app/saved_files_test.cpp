/*
 * Checks how a host, a database and a file name become one path: joined with semicolons under the
 * scripts folder of the home directory, or refused with an exception when a part holds a slash or
 * a NUL byte.
 */
#include "app/saved_files.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SavedFiles, NamesStayInTheScriptsFolder)
{
    setenv("QUORVEX_HOME", "/tmp/quorvex-saved-home", 1);
    EXPECT_EQ(SavedFilePath("srv", "shop", "orders.qry"), "/tmp/quorvex-saved-home/scripts/srv;shop;orders.qry");
    EXPECT_EQ(SavedFilePath("user>srv", "my db", "a b.sql"), "/tmp/quorvex-saved-home/scripts/user>srv;my db;a b.sql");
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end at "a", an acceptable part.
    const std::string nul("a\0b", 3);
    struct Row {
        std::string host, db, name;
    } bad[] = {{"../..", "x", "y.qry"}, {"h", "../../etc", "y.qry"}, {"h", "d", "../../passwd"},
               {"h", "d", "/abs.qry"}, {nul, "d", "q.qry"}, {"h", "d", nul}};
    for (const auto& r : bad) EXPECT_THROW(SavedFilePath(r.host, r.db, r.name), Exception) << r.host << "|" << r.db << "|" << r.name;
    unsetenv("QUORVEX_HOME");
    std::system("rm -rf /tmp/quorvex-saved-home");
}

} // namespace
