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
    for (size_t p = dir.find('/', 1); p != std::string::npos; p = dir.find('/', p + 1))
        ::mkdir(dir.substr(0, p).c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
}
} // namespace

std::string ExecutableFileName()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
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
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        data = x;
    } else {
        const char* h = std::getenv("HOME");
        data = std::string(h && *h ? h : "/tmp") + "/.local/share";
    }
    std::string dir = withSlash(data) + "Quorvex";
    makePath(dir);
    return withSlash(dir);
}

bool EnterProgramFolder() { return ::chdir(ProgramFolder().c_str()) == 0; }
