/*
 * Asks the system for the host name, the user name and the kernel version, with a plain fallback
 * when a call fails.
 */
#include "platform/os/system_info.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

std::string GetComputerName()
{
    char buf[1024] = {};
    // The last byte stays zero, so even a cut-off name ends properly.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string GetUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "";
}

TOSVersionInfo GetVersionEx()
{
    TOSVersionInfo info;
    utsname u {};
    if (::uname(&u) != 0) return info;
    uint32_t parts[3] = {0, 0, 0};
    int i = 0;
    // Reading stops at the first character that is neither digit nor dot: "6.1.0-18-amd64" gives
    // 6, 1, 0.
    for (const char* p = u.release; *p && i < 3; ++p) {
        if (*p >= '0' && *p <= '9') {
            parts[i] = parts[i] * 10 + uint32_t(*p - '0');
        } else if (*p == '.') {
            ++i;
        } else {
            break;
        }
    }
    info.MajorVersion = parts[0];
    info.MinorVersion = parts[1];
    info.BuildNumber = parts[2];
    info.CSDVersion = std::string(u.sysname) + " " + u.release + " " + u.version;
    return info;
}
