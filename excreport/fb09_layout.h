#pragma once
// The debug-information layout shared by the reader, the build step that writes it and the tests.
// Integers are little-endian. Offsets inside the subsections count from the module's code section, which
// starts CodeSectionDistance bytes after the module's load address.
#include <cstdint>

namespace fb09 {

constexpr char SignatureFB09[4] = {'F', 'B', '0', '9'};  // names join scopes with "."
constexpr char SignatureFB0A[4] = {'F', 'B', '0', 'A'};  // names join scopes with "::"
constexpr uint32_t CodeSectionDistance = 0x1000;

constexpr uint16_t DirectoryHeaderSize = 16;
constexpr uint16_t DirectoryEntrySize = 12;

enum Subsection : uint16_t {
    sstModule = 0x120,
    sstAlignSym = 0x125,
    sstSrcModule = 0x127,
    sstGlobalTypes = 0x12B,
    sstNames = 0x130,
    sstShortSymbols = 0xF125,
};

enum Symbol : uint16_t {
    S_LPROC32 = 0x204,
    S_GPROC32 = 0x205,
    S_SHORT_LPROC = 0xF204,
    S_SHORT_GPROC = 0xF205,
};

constexpr int ModuleHeaderSize = 28;
constexpr int SegmentRecordSize = 12;
constexpr int ProcedureRecordBody = 44;  // code length at 12, start at 24, name index at 36
constexpr int ShortProcedureBody = 12;   // start, inclusive end, name index

} // namespace fb09
