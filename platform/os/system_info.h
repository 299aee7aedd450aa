#pragma once
// Names of the computer and the user, and the operating system's version.
#include <cstdint>
#include <string>

std::string GetComputerName();
std::string GetUserName();

// The operating system in the shape of the original's version record: the kernel release gives major,
// minor and build (for "6.1.0-18-amd64": 6, 1, 0); PlatformId is 2, the family number that stands for a
// current multi-user system; CSDVersion carries the system name, release and version text.
struct TOSVersionInfo {
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    uint32_t PlatformId = 2;
    std::string CSDVersion;
};
TOSVersionInfo GetVersionEx();
