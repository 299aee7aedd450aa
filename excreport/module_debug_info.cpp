/*
 * Finds the debug information for a module, in its own file or in one beside it, and answers
 * lookups by name index, subsection and address. Load tries the candidates through OpenFile, and
 * readDirectory maps the block at the file's end, opens view_ on it and fills the directory and
 * name tables. AttachMapped opens the same view on memory the caller has already mapped, without
 * those tables. The address helpers ask the dynamic loader for module bases and file names.
 */
#include "excreport/module_debug_info.h"

#include "excreport/fb09_layout.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only a dot after the last slash counts: "/opt/prog.so" becomes "/opt/prog.TDS", while
// "/opt/a.b/prog" becomes "/opt/a.b/prog.TDS".
std::string withExtension(const std::string& name, const char* ext)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

bool isSignature(uint32_t s) { return s == TModuleDebugInfo::SignatureFB09 || s == TModuleDebugInfo::SignatureFB0A; }

} // namespace

TModuleDebugInfo::TModuleDebugInfo(const std::string& FileName, uintptr_t ModuleHandle)
    : fileName_(FileName), handle_(ModuleHandle)
{
    Load(FileName);
}

bool TModuleDebugInfo::Load(const std::string& FileName)
{
    Unload();
    // No name is no file (the system's vDSO, a file that is gone): nothing beside it is looked for either.
    if (FileName.empty()) return false;
    return OpenFile(FileName) || OpenFile(withExtension(FileName, ".TDS")) || OpenFile(withExtension(FileName, ".DSI"));
}

bool TModuleDebugInfo::OpenFile(const std::string& FileName)
{
    Unload();
    if (!fileExists(FileName)) return false;
    try {
        stream_ = std::make_unique<TMMFileStream>(FileName, "ExcMagic." + FileName, fmOpenRead | fmShareDenyNone);
    } catch (...) {
        return false;
    }
    // An exception while parsing counts as a file without debug information, so Load can go on to
    // the next candidate.
    try {
        if (readDirectory()) return true;
    } catch (...) {
    }
    Unload();
    return false;
}

void TModuleDebugInfo::Unload()
{
    // The view goes first because it was opened on memory that the stream unmaps when destroyed.
    view_.Close();
    stream_.reset();
    directory_.clear();
    names_.clear();
}

bool TModuleDebugInfo::readDirectory()
{
    TMMFileStream& s = *stream_;
    const int64_t size = s.FileSize();
    if (size < 8) return false;
    s.Seek(-8, soEnd);
    if (!isSignature(s.ReadDWord())) return false;
    const uint32_t distance = s.ReadDWord();
    // The distance counts back from the file's end and includes these 8 bytes. With size 10000 and
    // distance 3000, base_ is 7000; a distance above size would make it negative.
    if (distance < 8 || distance > size) return false;
    base_ = size - distance;
    // The debug information stays mapped while loaded: the system pages in only what lookups touch, a
    // lookup costs no system call and changes no view, and the fatal-signal report needs none.
    s.Unmap();
    const uint8_t* region = s.TryMapPointer(base_, distance);
    if (!region || !view_.Open(region, distance)) return false;
    directory_.resize(view_.EntryCount());
    for (uint32_t i = 0; i < view_.EntryCount(); ++i) {
        const TFb09View::Entry e = view_.EntryAt(i);
        directory_[i] = {e.Kind, e.ModuleIndex, e.Offset, e.Size};
    }
    names_.resize(view_.NameCount());
    view_.IndexNames(names_.data());
    return true;
}

// Leaves directory_ and names_ alone, so nothing is allocated for them here. The caller's mapping
// must outlast the use of the view.
bool TModuleDebugInfo::AttachMapped(const uint8_t* File, uint64_t FileSize) noexcept
{
    view_.Close();
    const int64_t base = TFb09View::Locate(File, FileSize);
    if (base < 0 || !view_.Open(File + base, FileSize - uint64_t(base))) return false;
    base_ = base;
    return true;
}

std::string TModuleDebugInfo::GetName(int Index)
{
    char buf[257];
    return CopyName(Index, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool TModuleDebugInfo::CopyName(int Index, char* Buffer, int Size) const noexcept
{
    // The name index is passed only when its size matches the open view; after AttachMapped on a
    // fresh object it is empty, and the view gets nullptr instead.
    return view_.CopyName(Index, Buffer, Size, names_.size() == view_.NameCount() ? names_.data() : nullptr);
}

int64_t TModuleDebugInfo::SubsectionOffset(int EntryIndex) const
{
    if (EntryIndex < 0 || EntryIndex >= int(directory_.size())) return 0;
    return directory_[EntryIndex].Offset + base_;
}

uintptr_t ModuleBaseOf(uintptr_t Address) noexcept
{
    Dl_info info {};
    if (Address == 0 || !dladdr(reinterpret_cast<void*>(Address), &info) || !info.dli_fbase) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

bool TModuleDebugInfo::ContainsAddress(uintptr_t Address) const noexcept
{
    // ModuleBaseOf gives 0 for an address in no module, which would otherwise match a zero handle.
    return handle_ != 0 && ModuleBaseOf(Address) == handle_;
}

uint32_t TModuleDebugInfo::RelativeAddress(uintptr_t Address) noexcept
{
    return RelativeTo(Address, ModuleBaseOf(Address));
}

uint32_t TModuleDebugInfo::RelativeTo(uintptr_t Address, uintptr_t Base) noexcept
{
    const uintptr_t rel = Base ? Address - Base : Address;
    // A zero offset stays 0 rather than wrapping below zero in the subtraction.
    return rel == 0 ? 0 : uint32_t(rel - fb09::CodeSectionDistance);
}

std::string GetModuleName(uintptr_t ModuleHandle)
{
    struct Search {
        uintptr_t Base;
        std::string Name;
        bool Found = false;
    } search {ModuleHandle, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            // dladdr's base is the address of the lowest loaded segment's page.
            uintptr_t low = UINTPTR_MAX;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    low = std::min<uintptr_t>(low, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            // Both sides are rounded down to a 4096-byte page, so a segment starting at 0x400040
            // matches base 0x400000.
            if (low != UINTPTR_MAX && (low & ~uintptr_t(0xFFF)) == (s->Base & ~uintptr_t(0xFFF))) {
                s->Name = info->dlpi_name ? info->dlpi_name : "";
                s->Found = true;
                return 1;
            }
            return 0;
        },
        &search);
    if (!search.Found) return "";
    if (search.Name.empty()) {  // the program itself
        char path[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return "";
        return std::string(path, size_t(n));
    }
    return search.Name;
}
