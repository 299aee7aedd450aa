#pragma once
// The program folder: where "scripts", "Reports", "ExcMagic.Log", the exchange files and "tmp" meet.
#include <string>

// $QUORVEX_HOME when set; else the executable's folder when it is writable; else $XDG_DATA_HOME/Quorvex
// (~/.local/share/Quorvex), created when missing. Always ends with "/".
std::string ProgramFolder();

// Full path of the running executable ("" when it cannot be read).
std::string ExecutableFileName();

// Makes the program folder the current folder; returns false when that fails.
bool EnterProgramFolder();

// A per-user base folder by the XDG rule: $<Variable> when set and not empty, else $HOME/<UnderHome>, with
// "/tmp" standing in for a missing HOME. Not created; no "/" added at the end.
std::string UserBaseFolder(const char* Variable, const char* UnderHome);

// File-system helpers (DirectoryExists, FileExists, CreateDir) come with the class library's sysutils.
#include "platform/core/sysutils.h"
