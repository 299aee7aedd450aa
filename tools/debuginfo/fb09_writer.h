#pragma once
// Writes debug information in the FB09 layout that the exception report reads: one module per
// compilation unit with its code ranges, procedure table and line blocks, and one name table.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct TFb09Procedure {
    uint32_t Start = 0;   // offset in the code section
    uint32_t Length = 0;  // bytes; the procedure covers [Start, Start+Length)
    std::string Name;
    bool Short = false;   // written as a short record (inclusive end) instead of a long one
};

struct TFb09LineBlock {
    uint32_t Start = 0, End = 0;                      // inclusive code range the block answers for
    std::vector<std::pair<uint32_t, uint16_t>> Pairs;  // code offset (ascending), line
};

struct TFb09SourceFile {
    std::string Name;
    std::vector<TFb09LineBlock> Blocks;
};

struct TFb09Module {
    std::string Unit;
    std::vector<std::pair<uint32_t, uint32_t>> CodeRanges;  // start, size
    std::vector<TFb09Procedure> Procedures;
    std::vector<TFb09SourceFile> Files;
    bool ShortTable = false;  // procedures as one short symbol table instead of symbol records
};

class TFb09Writer {
public:
    // The whole debug information, ready to append to a file (or to stand alone as its side file): the
    // signature, the subsections, the directory and the trailer.
    std::string Build(const std::vector<TFb09Module>& Modules, bool DoubleColonNames = false);

private:
    uint32_t name(const std::string& Text);  // index from 1 in the name table
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint32_t> lookup_;
};

// Appends or replaces the debug information at the end of File (an earlier one is cut off first, so the
// step may run again on the same file). False when the file cannot be written.
bool AppendFb09(const std::string& File, const std::string& Data);
