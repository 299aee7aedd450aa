#pragma once
// TModuleMap: the modules of the process as the kernel maps them (/proc/self/maps), read into fixed
// storage: each module's load address, address range, file identity and path, and, when asked for, its
// unwinding table. Reading it takes no lock of the dynamic loader and allocates nothing, and it is the
// state of the moment it is read, so the fatal-signal report takes it after the fault: a library loaded or
// unloaded a moment before is seen as it is.
#include <cstddef>
#include <cstdint>

class TModuleMap {
public:
    struct Module {
        uintptr_t Base = 0;            // load address: where the file's mapping at offset 0 starts
        uintptr_t Low = 0, High = 0;   // every mapping of the file: [Low, High)
        uint64_t Device = 0, Inode = 0;  // the file, as the kernel names it (0, 0: the system's vDSO)
        const char* Path = "";         // as the kernel shows it, without " (deleted)"
        bool Deleted = false;          // the file was replaced or removed since it was mapped
        uintptr_t UnwindTable = 0;     // the module's .eh_frame_hdr (0: none); see FindUnwindTable
        bool UnwindTableRead = false;
    };

    static constexpr int MaxModules = 1024;
    static constexpr size_t PathSpace = 192 * 1024;

    // Reads the current map; false (and no modules) when it cannot be read. Every file with an
    // executable mapping counts as a module.
    bool Read() noexcept;
    // Parses the text of a map (the lines of /proc/<pid>/maps) instead; for tests.
    void Parse(const char* Text, size_t Size) noexcept;
    // Adds a module by hand (a stand-in where the kernel's map cannot be read); false when full.
    bool Add(const Module& M) noexcept;
    void Clear() noexcept;

    // The module whose range holds Address, or null.
    Module* Find(uintptr_t Address) noexcept;
    int Count() const { return count_; }
    const Module& operator[](int i) const { return modules_[i]; }

    // The address of the module's .eh_frame_hdr, read from its program headers in memory (checked
    // reads only); 0 when it has none or they cannot be read. The answer is kept in the module.
    static uintptr_t FindUnwindTable(Module& M) noexcept;

private:
    void line(const char* Begin, const char* End) noexcept;
    const char* keepPath(const char* Begin, size_t Length) noexcept;

    Module modules_[MaxModules];
    int count_ = 0;
    bool lastExecutable_ = false;  // whether the module being gathered has an executable mapping yet
    char paths_[PathSpace];
    size_t pathsUsed_ = 0;
};
