#include "platform/os/modules.h"

#include <dlfcn.h>

namespace {
thread_local std::string lastError;
void noteError()
{
    const char* e = dlerror();
    lastError = e ? e : "";
}
} // namespace

HMODULE LoadLibrary(const std::string& FileName)
{
    if (FileName.empty()) return nullptr;
    void* h = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) noteError();
    return h;
}

void* GetProcAddress(HMODULE Module, const std::string& Name)
{
    if (!Module) return nullptr;
    dlerror();
    void* p = dlsym(Module, Name.c_str());
    if (!p) noteError();
    return p;
}

bool FreeLibrary(HMODULE Module) { return Module && dlclose(Module) == 0; }

std::string LastModuleError() { return lastError; }
