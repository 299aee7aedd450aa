#include "platform/os/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {
thread_local std::string lastError;
void noteError()
{
    const char* e = dlerror();
    lastError = e ? e : "";
}

// The folders the loader searches for a bare name on behalf of the object holding this code (its RUNPATH
// with $ORIGIN expanded, LD_LIBRARY_PATH, the system folders), in the loader's order. Asked for explicitly:
// dlopen() itself searches for whoever called it, and a wrapper around it (a sanitizer's interceptor) would
// be taken for the caller, its own RUNPATH searched in place of ours.
std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders;
    Dl_info info;
    link_map* self = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&SearchFolders), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) ||
        !self)
        return folders;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return folders;
    std::unique_ptr<char[]> buffer(new char[size.dls_size]);
    auto* list = reinterpret_cast<Dl_serinfo*>(buffer.get());
    *list = size;
    if (dlinfo(self, RTLD_DI_SERINFO, list) != 0)
        return folders;
    for (unsigned i = 0; i < list->dls_cnt; ++i)
        if (list->dls_serpath[i].dls_name && *list->dls_serpath[i].dls_name)
            folders.emplace_back(list->dls_serpath[i].dls_name);
    return folders;
}
} // namespace

HMODULE LoadLibrary(const std::string& FileName)
{
    if (FileName.empty()) return nullptr;
    std::string firstError;  // why a library found in those folders did not load
    if (FileName.find('/') == std::string::npos) {
        for (const std::string& folder : SearchFolders()) {
            const std::string path = folder + "/" + FileName;
            if (access(path.c_str(), F_OK) != 0) continue;
            if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
            noteError();
            if (firstError.empty()) firstError = lastError;
        }
    }
    // Not in those folders (or a path): the loader's own search, the cache of the system's libraries included.
    void* h = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        noteError();
        if (!firstError.empty()) lastError = firstError;
    }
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
