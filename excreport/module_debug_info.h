#pragma once
// TModuleDebugInfo: one loaded module's debug information (the FB09/FB0A layout of fb09_layout.h),
// appended to the module's file or in its ".TDS" or ".DSI" side file, and the lookups from a code address
// to unit, procedure, source file and line.
//
// Every read is checked against the file and against its subsection: a truncated or corrupt file answers
// "none", never faults. While loaded, the debug information is one mapped view of the file. The lookups
// allocate nothing, raise nothing and change nothing, so the fatal-signal report may use them while
// another thread looks up too; GetName is the one that builds a string.
#include "excreport/fb09_view.h"
#include "excreport/mm_file_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TModuleDebugInfo {
public:
    struct DirectoryEntry {
        uint16_t Kind;
        uint16_t ModuleIndex;
        uint32_t Offset;  // from the base position
        uint32_t Size;
    };

    // Stores both and runs Load(FileName). ModuleHandle is the module's load address (0 for a file read
    // on its own, as the tests do).
    TModuleDebugInfo(const std::string& FileName, uintptr_t ModuleHandle);
    // An entry of no file, not loaded (a module without debug information, or a slot for AttachMapped).
    TModuleDebugInfo() noexcept : handle_(0) {}
    ~TModuleDebugInfo() { Unload(); }
    TModuleDebugInfo(const TModuleDebugInfo&) = delete;
    TModuleDebugInfo& operator=(const TModuleDebugInfo&) = delete;

    // The file itself, else the name with its extension replaced by ".TDS", else by ".DSI".
    bool Load(const std::string& FileName);
    bool OpenFile(const std::string& FileName);
    void Unload();
    // Reads the debug information appended to a file that the caller has mapped whole and keeps mapped.
    // Allocates nothing (the fatal-signal report maps a module it has not met before): names are found by
    // walking their table, and Directory() stays empty.
    bool AttachMapped(const uint8_t* File, uint64_t FileSize) noexcept;

    bool Loaded() const { return view_.Valid(); }
    const std::string& FileName() const { return fileName_; }
    uintptr_t ModuleHandle() const { return handle_; }
    // "FB09": scopes of decoded names join with "."; "FB0A": with "::".
    bool UsesDotSeparator() const { return view_.Signature() == SignatureFB09; }
    int64_t BasePosition() const { return base_; }
    const std::vector<DirectoryEntry>& Directory() const { return directory_; }
    int NameCount() const { return int(view_.NameCount()); }

    // Empty for an index outside 1..NameCount.
    std::string GetName(int Index);
    // The same into Buffer (zero-terminated, cut to Size-1); false when there is no such name.
    bool CopyName(int Index, char* Buffer, int Size) const noexcept;
    // 0 for an index outside the directory, else the entry's offset plus the base position.
    int64_t SubsectionOffset(int EntryIndex) const;

    // Unit and procedure name indexes of the code segment holding RelAddress (-1 = none).
    bool FindUnit(uint32_t RelAddress, int& UnitIndex, int& ProcIndex) const noexcept
    {
        return view_.FindUnit(RelAddress, UnitIndex, ProcIndex);
    }
    int FindProcedure(uint32_t RelAddress, int ModuleIndex) const noexcept
    {
        return view_.FindProcedure(RelAddress, ModuleIndex);
    }
    // Source file name index and line of RelAddress (-1 = none). A line block without pairs has no line.
    bool FindLine(uint32_t RelAddress, int& FileIndex, int& Line) const noexcept
    {
        return view_.FindLine(RelAddress, FileIndex, Line);
    }

    // Whether Address lies in this module as loaded.
    bool ContainsAddress(uintptr_t Address) const noexcept;
    // Address minus the module's load address, less the code section's distance (0 stays 0); an address
    // outside every module is taken as it is. Not in a signal handler (it asks the dynamic loader).
    static uint32_t RelativeAddress(uintptr_t Address) noexcept;
    // The same for a module loaded at Base (0: no module).
    static uint32_t RelativeTo(uintptr_t Address, uintptr_t Base) noexcept;

    static constexpr uint32_t SignatureFB09 = 0x39304246;  // "FB09" read as a little-endian 32-bit value
    static constexpr uint32_t SignatureFB0A = 0x41304246;

private:
    bool readDirectory();

    std::unique_ptr<TMMFileStream> stream_;
    std::string fileName_;
    uintptr_t handle_;
    int64_t base_ = 0;
    TFb09View view_;
    std::vector<DirectoryEntry> directory_;
    std::vector<uint32_t> names_;  // offsets of the names' length bytes from the base position
};

// The file name of the module loaded at ModuleHandle ("" when none); the program itself for its own base.
std::string GetModuleName(uintptr_t ModuleHandle);
// The load address of the module holding Address, or 0. Not in a signal handler (it asks the dynamic loader).
uintptr_t ModuleBaseOf(uintptr_t Address) noexcept;
