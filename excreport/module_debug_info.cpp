#include "excreport/module_debug_info.h"

#include "excreport/fb09_layout.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class T>
T get(const uint8_t* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool fileExists(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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
    try {
        if (readDirectory()) return true;
    } catch (...) {
    }
    Unload();
    return false;
}

void TModuleDebugInfo::Unload()
{
    stream_.reset();
    directory_.clear();
    names_.clear();
    loaded_ = false;
}

bool TModuleDebugInfo::readDirectory()
{
    TMMFileStream& s = *stream_;
    const int64_t size = s.FileSize();
    if (size < 8) return false;
    s.Seek(-8, soEnd);
    if (!isSignature(s.ReadDWord())) return false;
    const uint32_t distance = s.ReadDWord();
    if (distance < 8 || distance > size) return false;
    s.Seek(-int64_t(distance), soEnd);
    base_ = s.Position();
    signature_ = s.ReadDWord();
    if (!isSignature(signature_)) return false;
    directoryOffset_ = s.ReadDWord();
    const int64_t dir = base_ + directoryOffset_;
    if (dir + fb09::DirectoryHeaderSize > size) return false;
    s.Seek(dir, soBeginning);
    const uint16_t headerSize = s.ReadWord();
    const uint16_t entrySize = s.ReadWord();
    const uint32_t count = s.ReadDWord();
    s.ReadDWord();  // next directory: not followed
    s.ReadDWord();  // flags
    if (headerSize != fb09::DirectoryHeaderSize || entrySize != fb09::DirectoryEntrySize) return false;
    if (int64_t(count) * fb09::DirectoryEntrySize > size - s.Position()) return false;
    directory_.resize(count);
    for (DirectoryEntry& e : directory_) {
        e.Kind = s.ReadWord();
        e.ModuleIndex = s.ReadWord();
        e.Offset = s.ReadDWord();
        e.Size = s.ReadDWord();
        // A subsection that passes the end of the file is left out: it would only be read out of bounds.
        if (base_ + int64_t(e.Offset) + int64_t(e.Size) > size) e.Kind = 0;
    }
    const bool ok = loadNames();
    loaded_ = ok;
    // The debug information stays mapped while loaded: the system pages in only what lookups touch, a
    // lookup costs no system call, and the fatal-signal report needs none.
    s.Unmap();
    if (ok) s.MapView(base_, size - base_);
    return ok;
}

bool TModuleDebugInfo::loadNames()
{
    const DirectoryEntry* last = nullptr;
    for (const DirectoryEntry& e : directory_)
        if (e.Kind == fb09::sstNames) last = &e;
    if (!last || last->Size < 4) return false;
    const uint8_t* p = mapEntry(*last);
    if (!p) return false;
    const uint32_t count = get<uint32_t>(p);
    // Each name takes at least two bytes (length and terminating zero).
    if (count > (last->Size - 4) / 2) return false;
    names_.reserve(count);
    uint32_t at = 4;
    const int64_t start = base_ + last->Offset;
    for (uint32_t i = 0; i < count; ++i) {
        if (at >= last->Size) return false;
        const uint32_t len = p[at];
        if (uint64_t(at) + 1 + len + 1 > last->Size) return false;
        names_.push_back(uint32_t(start + at));
        at += len + 2;
    }
    return true;
}

const uint8_t* TModuleDebugInfo::mapEntry(const DirectoryEntry& e) noexcept
{
    if (!stream_) return nullptr;
    return stream_->TryMapPointer(base_ + e.Offset, e.Size);
}

std::string TModuleDebugInfo::GetName(int Index)
{
    char buf[257];
    return CopyName(Index, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool TModuleDebugInfo::CopyName(int Index, char* Buffer, int Size) noexcept
{
    if (Size > 0) Buffer[0] = 0;
    if (!loaded_ || Index < 1 || Index > int(names_.size()) || Size <= 0) return false;
    const int64_t pos = names_[Index - 1];
    const uint8_t* len = stream_->TryMapPointer(pos, 1);
    if (!len) return false;
    const int n = *len;
    const uint8_t* text = stream_->TryMapPointer(pos + 1, n);
    if (!text) return false;
    const int copy = n < Size - 1 ? n : Size - 1;
    std::memcpy(Buffer, text, size_t(copy));
    Buffer[copy] = 0;
    return true;
}

int64_t TModuleDebugInfo::SubsectionOffset(int EntryIndex) const
{
    if (EntryIndex < 0 || EntryIndex >= int(directory_.size())) return 0;
    return directory_[EntryIndex].Offset + base_;
}

bool TModuleDebugInfo::FindUnit(uint32_t RelAddress, int& UnitIndex, int& ProcIndex) noexcept
{
    UnitIndex = ProcIndex = -1;
    if (!loaded_) return false;
    for (const DirectoryEntry& e : directory_) {
        if (e.Kind != fb09::sstModule || e.Size < fb09::ModuleHeaderSize) continue;
        const uint8_t* p = mapEntry(e);
        if (!p) continue;
        int segments = get<int16_t>(p + 4);
        const int fit = int((e.Size - fb09::ModuleHeaderSize) / fb09::SegmentRecordSize);
        if (segments > fit) segments = fit;
        const uint32_t unit = get<uint32_t>(p + 8);
        for (int i = 0; i < segments; ++i) {
            const uint8_t* seg = p + fb09::ModuleHeaderSize + i * fb09::SegmentRecordSize;
            const uint16_t flags = get<uint16_t>(seg + 2);
            const uint32_t start = get<uint32_t>(seg + 4), size = get<uint32_t>(seg + 8);
            if ((flags & 1) && start <= RelAddress && RelAddress - start < size) {
                UnitIndex = int(unit);
                const uint16_t module = e.ModuleIndex;
                ProcIndex = FindProcedure(RelAddress, module);
                return true;
            }
        }
    }
    return false;
}

int TModuleDebugInfo::FindProcedure(uint32_t RelAddress, int ModuleIndex) noexcept
{
    if (!loaded_) return -1;
    int found = -1;
    for (const DirectoryEntry& e : directory_) {
        if (found != -1) break;
        if (e.ModuleIndex != ModuleIndex) continue;
        if (e.Kind == fb09::sstAlignSym) {
            const uint8_t* p = e.Size >= 4 ? mapEntry(e) : nullptr;
            if (!p || get<uint32_t>(p) != 1) continue;
            uint32_t at = 4;
            while (uint64_t(at) + 4 <= e.Size && found == -1) {
                const uint16_t len = get<uint16_t>(p + at);
                const uint16_t kind = get<uint16_t>(p + at + 2);
                const uint8_t* body = p + at + 4;
                const uint64_t bodyRoom = e.Size - (uint64_t(at) + 4);
                if ((kind == fb09::S_LPROC32 || kind == fb09::S_GPROC32) && bodyRoom >= fb09::ProcedureRecordBody) {
                    const uint32_t length = get<uint32_t>(body + 12), start = get<uint32_t>(body + 24);
                    if (start <= RelAddress && RelAddress - start < length) found = int(get<uint32_t>(body + 36));
                } else if ((kind == fb09::S_SHORT_LPROC || kind == fb09::S_SHORT_GPROC) &&
                           bodyRoom >= fb09::ShortProcedureBody) {
                    const uint32_t start = get<uint32_t>(body), end = get<uint32_t>(body + 4);
                    if (start <= RelAddress && RelAddress <= end) found = int(get<uint32_t>(body + 8));
                }
                if (len < 2) break;  // a record that does not move on: corrupt
                at += uint32_t(len) + 2;
            }
        } else if (e.Kind == fb09::sstShortSymbols) {
            const uint8_t* p = e.Size >= 4 ? mapEntry(e) : nullptr;
            if (!p) continue;
            uint64_t count = get<uint32_t>(p);
            if (count > (e.Size - 4) / 12) count = (e.Size - 4) / 12;
            for (uint64_t i = 0; i < count && found == -1; ++i) {
                const uint8_t* r = p + 4 + i * 12;
                if (get<uint32_t>(r) <= RelAddress && RelAddress <= get<uint32_t>(r + 4)) found = int(get<uint32_t>(r + 8));
            }
        }
    }
    return found;
}

bool TModuleDebugInfo::FindLine(uint32_t RelAddress, int& FileIndex, int& Line) noexcept
{
    FileIndex = Line = -1;
    if (!loaded_) return false;
    for (const DirectoryEntry& e : directory_) {
        if (e.Kind != fb09::sstSrcModule || e.Size < 4) continue;
        const uint8_t* p = mapEntry(e);
        if (!p) continue;
        const uint64_t size = e.Size;
        const uint16_t files = get<uint16_t>(p), ranges = get<uint16_t>(p + 2);
        if (4 + 4ull * files + 8ull * ranges > size) continue;
        const uint8_t* range = p + 4 + 4 * files;
        for (int r = 0; r < ranges; ++r) {
            if (!(get<uint32_t>(range + 8 * r) <= RelAddress && RelAddress <= get<uint32_t>(range + 8 * r + 4))) continue;
            for (int f = 0; f < files; ++f) {
                const uint32_t fb = get<uint32_t>(p + 4 + 4 * f);
                if (uint64_t(fb) + 6 > size) continue;
                const uint16_t segs = get<uint16_t>(p + fb);
                const uint32_t name = get<uint32_t>(p + fb + 2);
                if (uint64_t(fb) + 6 + 12ull * segs > size) continue;
                const uint8_t* lineOffsets = p + fb + 6;
                const uint8_t* segRanges = lineOffsets + 4 * segs;
                for (int s = 0; s < segs; ++s) {
                    const uint32_t start = get<uint32_t>(segRanges + 8 * s), end = get<uint32_t>(segRanges + 8 * s + 4);
                    if (!(start <= RelAddress && RelAddress <= end)) continue;
                    const uint32_t lb = get<uint32_t>(lineOffsets + 4 * s);
                    if (uint64_t(lb) + 4 > size) continue;
                    const uint16_t pairs = get<uint16_t>(p + lb + 2);
                    if (pairs == 0 || uint64_t(lb) + 4 + 6ull * pairs > size) continue;  // no line here
                    const uint8_t* offsets = p + lb + 4;
                    const uint8_t* lines = offsets + 4 * pairs;
                    unsigned lo = 0, hi = pairs;
                    while (lo + 1 < hi) {
                        const unsigned mid = (lo + hi) / 2;
                        if (get<uint32_t>(offsets + 4 * mid) > RelAddress) hi = mid;
                        else lo = mid;
                    }
                    Line = get<uint16_t>(lines + 2 * lo);
                    FileIndex = int(name);
                    return true;
                }
            }
        }
    }
    return false;
}

uintptr_t ModuleBaseOf(uintptr_t Address) noexcept
{
    Dl_info info {};
    if (Address == 0 || !dladdr(reinterpret_cast<void*>(Address), &info) || !info.dli_fbase) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

bool TModuleDebugInfo::ContainsAddress(uintptr_t Address) const noexcept
{
    return handle_ != 0 && ModuleBaseOf(Address) == handle_;
}

uint32_t TModuleDebugInfo::RelativeAddress(uintptr_t Address) noexcept
{
    const uintptr_t base = ModuleBaseOf(Address);
    const uintptr_t rel = base ? Address - base : Address;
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
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return "";
        return std::string(path, size_t(n));
    }
    return search.Name;
}
