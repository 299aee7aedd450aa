#pragma once
// Loading shared libraries by name (the class library's LoadLibrary/GetProcAddress/FreeLibrary).
#include <string>

using HMODULE = void*;

// Loads the library by file name; nullptr on failure. A bare name is looked for in the folders the loader
// searches for the object holding this code (its RUNPATH, LD_LIBRARY_PATH, the system folders), then as
// dlopen() finds it (the cache of system libraries).
HMODULE LoadLibrary(const std::string& FileName);
// Address of an exported name, nullptr when absent or Module is nullptr.
void* GetProcAddress(HMODULE Module, const std::string& Name);
// Releases one load of the library; true on success.
bool FreeLibrary(HMODULE Module);
// Text of the last loader failure of this thread ("" when none).
std::string LastModuleError();
