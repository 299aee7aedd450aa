/*
 * Decides where the program keeps its files and can make that folder the current one. An
 * environment variable comes first, then the executable's folder if it is writable, then a folder
 * under the user's data directory. The first and last choices are created on the way, and the
 * result ends in a slash.
 */
#include "platform/os/program_folder.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

void makePath(const std::string& dir)
{
    // Creates the parents one by one from the top; mkdir results are ignored, since a folder that
    // exists also makes it fail.
    for (size_t p = dir.find('/', 1); p != std::string::npos; p = dir.find('/', p + 1))
        ::mkdir(dir.substr(0, p).c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
}
} // namespace

std::string UserBaseFolder(const char* Variable, const char* UnderHome)
{
    if (const char* x = std::getenv(Variable); x && *x) return x;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + UnderHome;
}

std::string ExecutableFileName()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the length comes from n.
    return std::string(buf, size_t(n));
}

std::string ProgramFolder()
{
    if (const char* home = std::getenv("QUORVEX_HOME"); home && *home) {
        makePath(home);
        return withSlash(home);
    }
    std::string exe = ExecutableFileName();
    if (auto slash = exe.rfind('/'); slash != std::string::npos) {
        std::string dir = exe.substr(0, slash + 1);
        if (::access(dir.c_str(), W_OK) == 0) return dir;
    }
    std::string dir = withSlash(UserBaseFolder("XDG_DATA_HOME", ".local/share")) + "Quorvex";
    makePath(dir);
    return withSlash(dir);
}

bool EnterProgramFolder() { return ::chdir(ProgramFolder().c_str()) == 0; }
