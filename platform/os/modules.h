#pragma once
// Loading shared libraries by name (the class library's LoadLibrary/GetProcAddress/FreeLibrary).
#include <string>

using HMODULE = void*;

// Loads the library by file name (a bare name searches RUNPATH and the system paths); nullptr on failure.
HMODULE LoadLibrary(const std::string& FileName);
// Address of an exported name, nullptr when absent or Module is nullptr.
void* GetProcAddress(HMODULE Module, const std::string& Name);
// Releases one load of the library; true on success.
bool FreeLibrary(HMODULE Module);
// Text of the last loader failure of this thread ("" when none).
std::string LastModuleError();
