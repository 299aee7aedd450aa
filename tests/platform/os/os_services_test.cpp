/*
 * Tries the program folder, shell requests, module loading and system information against the
 * running system. Environment variables steer the first two: one moves the program folder, the
 * other names a log file for shell requests. Each is unset before its test ends, so later tests
 * see the normal behaviour.
 */
#include "platform/os/modules.h"
#include "platform/os/program_folder.h"
#include "platform/os/shell.h"
#include "platform/os/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// mkdtemp writes the final name over the X characters, so it needs a writable array; the returned
// string is a copy that outlives it.
std::string tempDir()
{
    char tmpl[] = "/tmp/quorvex-os-XXXXXX";
    return mkdtemp(tmpl);
}

TEST(ProgramFolder, HomeOverrideIsCreatedAndEndsWithSlash)
{
    // Neither of the two last levels exists yet, so the whole path has to be created.
    const std::string dir = tempDir() + "/prog/inner";
    setenv("QUORVEX_HOME", dir.c_str(), 1);
    EXPECT_EQ(ProgramFolder(), dir + "/");
    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_TRUE(EnterProgramFolder());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd) + "/", ProgramFolder());
    unsetenv("QUORVEX_HOME");
    // without the override: the executable's folder when writable
    const std::string exe = ExecutableFileName();
    EXPECT_EQ(ProgramFolder(), exe.substr(0, exe.rfind('/') + 1));
    std::system(("rm -rf " + dir.substr(0, dir.find("/prog"))).c_str());
}

TEST(Shell, RequestsAreLoggedWhenALogIsNamed)
{
    const std::string dir = tempDir();
    setenv("QUORVEX_SHELL_LOG", (dir + "/shell.log").c_str(), 1);
    EXPECT_TRUE(ShellOpen("notepad.exe", "/tmp/info.txt"));
    EXPECT_TRUE(ShellOpen("https://example.org/"));
    EXPECT_TRUE(ShellHelp("Help/Quorvex.hlp", HELP_FINDER, 1000));
    unsetenv("QUORVEX_SHELL_LOG");
    std::ifstream in(dir + "/shell.log");
    std::stringstream ss;
    ss << in.rdbuf();
    // Fields are separated by tabs. A request without a parameter still ends in a tab, and
    // HELP_FINDER is logged as its number, 11.
    EXPECT_EQ(ss.str(), "open\tnotepad.exe\t/tmp/info.txt\nopen\thttps://example.org/\t\nhelp\tHelp/Quorvex.hlp\t11\t1000\n");
    std::system(("rm -rf " + dir).c_str());
}

TEST(Modules, LoadResolveAndFail)
{
    // Needs the MariaDB client library to be installed where the test runs.
    HMODULE lib = LoadLibrary("libmariadb.so.3");
    ASSERT_NE(lib, nullptr) << LastModuleError();
    EXPECT_NE(GetProcAddress(lib, "mysql_init"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "no_such_entry_point"), nullptr);
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_EQ(LoadLibrary("libquorvex-missing.so"), nullptr);
    // The error text must name the library that could not be loaded.
    EXPECT_NE(LastModuleError().find("libquorvex-missing.so"), std::string::npos);
    EXPECT_EQ(GetProcAddress(nullptr, "mysql_init"), nullptr);
}

TEST(SystemInfo, NamesAndVersionAreFilled)
{
    EXPECT_FALSE(GetComputerName().empty());
    EXPECT_FALSE(GetUserName().empty());
    const TOSVersionInfo v = GetVersionEx();
    EXPECT_GT(v.MajorVersion, 0u);
    EXPECT_EQ(v.PlatformId, 2u);
    EXPECT_FALSE(v.CSDVersion.empty());
}

} // namespace
