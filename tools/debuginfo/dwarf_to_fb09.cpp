// dwarf_to_fb09 [--side-file] <elf file>: reads the DWARF of a program or shared library after linking
// and writes the debug information that the exception report reads, appended to the file itself or, with
// --side-file, into "<name without extension>.TDS" beside it.
#include "excreport/fb09_layout.h"
#include "tools/debuginfo/fb09_writer.h"
#include "tools/debuginfo/mangled_name.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Page-aligned lowest address of the loadable segments, the zero point for code offsets. Segments
// at 0x401000 and 0x400040 give 0x400040, rounded down to 0x400000. The result is 0 without a
// PT_LOAD segment, and also for an image linked to start at 0.
uint64_t loadBase(Elf* elf)
{
    size_t n = 0;
    elf_getphdrnum(elf, &n);
    uint64_t low = UINT64_MAX;
    for (size_t i = 0; i < n; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf, int(i), &ph) && ph.p_type == PT_LOAD) low = std::min<uint64_t>(low, ph.p_vaddr);
    }
    return low == UINT64_MAX ? 0 : (low & ~uint64_t(0xFFF));
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Converter {
    uint64_t Base;
    bool inCode(uint64_t a) const { return a >= Base + fb09::CodeSectionDistance; }
    // Callers check inCode first: below the code section the subtraction would wrap to a huge
    // offset. The address Base + CodeSectionDistance itself gives 0.
    uint32_t rel(uint64_t a) const { return uint32_t(a - Base - fb09::CodeSectionDistance); }

    // Encoded name of a procedure, or an empty string when the DIE has neither a linkage name that
    // demangles nor a plain name; procedures then skips it.
    std::string procedureName(Dwarf_Die* die)
    {
        // The linkage name may sit on the declaration or the abstract instance this DIE refers to.
        Dwarf_Attribute attr;
        for (int at : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
            if (!dwarf_attr_integrate(die, at, &attr)) continue;
            const char* linkage = dwarf_formstring(&attr);
            const std::string plain = linkage ? DemangleItanium(linkage) : "";
            if (!plain.empty()) return MangleForReport(plain);
        }
        // No linkage name (entities of an anonymous namespace): the scopes of the declaration give it.
        const char* name = dwarf_diename(die);
        if (!name) return "";
        Dwarf_Die decl = *die, next;
        // A concrete copy or an out-of-class definition points at its declaration, and that one
        // stands inside the namespaces and classes. The limit of four hops ends the walk even if
        // the references form a loop.
        for (int hop = 0; hop < 4; ++hop) {
            if ((dwarf_attr(&decl, DW_AT_abstract_origin, &attr) || dwarf_attr(&decl, DW_AT_specification, &attr)) &&
                dwarf_formref_die(&attr, &next)) {
                decl = next;
                continue;
            }
            break;
        }
        std::string qualified;
        Dwarf_Die* scopes = nullptr;
        const int n = dwarf_getscopes_die(&decl, &scopes);
        // libdw lists the scopes from the inside out with the DIE itself at index 0, so counting
        // down builds the prefix from the outermost scope: a class A in a namespace n gives
        // "n::A::". If the call fails, n is not positive, the loop does not run and the bare name
        // is used.
        for (int i = n - 1; i >= 1; --i) {
            const int tag = dwarf_tag(&scopes[i]);
            if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
                tag != DW_TAG_union_type)
                continue;
            const char* scope = dwarf_diename(&scopes[i]);
            qualified += std::string(scope ? scope : "(anonymous namespace)") + "::";
        }
        std::free(scopes);
        return MangleForReport(qualified + name);
    }

    void procedures(Dwarf_Die* parent, TFb09Module& mod)
    {
        Dwarf_Die child;
        if (dwarf_child(parent, &child) != 0) return;
        do {
            const int tag = dwarf_tag(&child);
            if (tag == DW_TAG_subprogram) {
                Dwarf_Addr base, start, end;
                ptrdiff_t off = 0;
                std::string name;
                // A procedure split into hot and cold parts has several ranges, and each becomes
                // an entry of its own under the same name. A declaration has none, so it adds
                // nothing.
                while ((off = dwarf_ranges(&child, off, &base, &start, &end)) > 0) {
                    if (end <= start || !inCode(start)) continue;
                    if (name.empty()) name = procedureName(&child);
                    if (name.empty()) break;
                    mod.Procedures.push_back({rel(start), uint32_t(end - start), name, false});
                }
            }
            // Procedures and blocks are entered too, because a local class keeps its member
            // functions inside them.
            if (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
                tag == DW_TAG_subprogram || tag == DW_TAG_lexical_block)
                procedures(&child, mod);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    // Cuts the unit's line table into blocks, each an unbroken run of rows from one source file. A
    // file that comes back after another, as with inlined header code, gets a further block under
    // its existing entry.
    void lines(Dwarf_Die* cu, TFb09Module& mod)
    {
        Dwarf_Lines* table = nullptr;
        size_t count = 0;
        if (dwarf_getsrclines(cu, &table, &count) != 0) return;
        std::map<std::string, size_t> fileIndex;
        TFb09LineBlock* open = nullptr;
        std::string openFile;
        auto close = [&](uint64_t endAddr) {
            // The block reaches to the byte before the next run: one starting at 0x10 and followed
            // by a row at 0x40 ends at 0x3F. When the end address equals the start, max keeps the
            // end from falling below it.
            if (open && !open->Pairs.empty() && inCode(endAddr)) open->End = std::max(open->Start, rel(endAddr) - 1);
            open = nullptr;
        };
        for (size_t i = 0; i < count; ++i) {
            Dwarf_Line* line = dwarf_onesrcline(table, i);
            Dwarf_Addr addr = 0;
            dwarf_lineaddr(line, &addr);
            bool endSeq = false;
            dwarf_lineendsequence(line, &endSeq);
            int no = 0;
            dwarf_lineno(line, &no);
            const char* src = dwarf_linesrc(line, nullptr, nullptr);
            if (endSeq || !src || !inCode(addr)) {
                close(addr);
                continue;
            }
            if (no <= 0) continue;
            const std::string file = src;
            if (!open || file != openFile) {
                close(addr);
                auto [it, added] = fileIndex.try_emplace(file, mod.Files.size());
                if (added) mod.Files.push_back({file, {}});
                mod.Files[it->second].Blocks.push_back({rel(addr), rel(addr), {}});
                // Growing Files or Blocks may move the block, so close drops the old pointer
                // before the two push_back calls above.
                open = &mod.Files[it->second].Blocks.back();
                openFile = file;
            }
            const uint16_t ln = uint16_t(std::min(no, 65535));
            // For rows at one address the last one wins, and a row that repeats the current line
            // adds no pair. Rows (0x10, 5), (0x10, 6), (0x14, 6), (0x18, 7) leave (0x10, 6) and
            // (0x18, 7).
            if (!open->Pairs.empty() && open->Pairs.back().first == rel(addr)) open->Pairs.back().second = ln;
            else if (open->Pairs.empty() || open->Pairs.back().second != ln) open->Pairs.emplace_back(rel(addr), ln);
            open->End = rel(addr);
        }
        for (TFb09SourceFile& f : mod.Files)
            f.Blocks.erase(std::remove_if(f.Blocks.begin(), f.Blocks.end(),
                                          [](const TFb09LineBlock& b) { return b.Pairs.empty(); }),
                           f.Blocks.end());
    }
};

} // namespace

int main(int argc, char** argv)
{
    bool side = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--side-file") == 0) side = true;
        else file = argv[i];
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: dwarf_to_fb09 [--side-file] <elf file>\n");
        return 2;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(file.c_str());
        return 1;
    }
    Dwarf* dw = dwarf_begin(fd, DWARF_C_READ);
    if (!dw) {
        std::fprintf(stderr, "dwarf_to_fb09: %s has no DWARF: %s\n", file.c_str(), dwarf_errmsg(-1));
        ::close(fd);
        return 1;
    }
    Converter conv {loadBase(dwarf_getelf(dw))};
    std::vector<TFb09Module> modules;
    Dwarf_Off off = 0, next = 0;
    size_t headerSize = 0;
    while (dwarf_nextcu(dw, off, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die cu;
        if (dwarf_offdie(dw, off + headerSize, &cu)) {
            TFb09Module mod;
            const char* name = dwarf_diename(&cu);
            std::string unit = baseName(name ? name : "");
            const size_t dot = unit.rfind('.');
            mod.Unit = dot == std::string::npos ? unit : unit.substr(0, dot);
            Dwarf_Addr base, start, end;
            ptrdiff_t r = 0;
            while ((r = dwarf_ranges(&cu, r, &base, &start, &end)) > 0)
                if (end > start && conv.inCode(start)) mod.CodeRanges.emplace_back(conv.rel(start), uint32_t(end - start));
            // Units with no code in the section, such as those holding only types or data, get no
            // module.
            if (!mod.CodeRanges.empty()) {
                conv.procedures(&cu, mod);
                conv.lines(&cu, mod);
                modules.push_back(std::move(mod));
            }
        }
        off = next;
    }
    // The modules hold copies of their strings, so libdw can be shut down here, before AppendFb09
    // opens the same file for writing.
    dwarf_end(dw);
    ::close(fd);

    const std::string data = TFb09Writer().Build(modules);
    if (side) {
        std::string tds = file;
        const size_t slash = tds.rfind('/'), dot = tds.rfind('.');
        // The dot must come after the last slash, or a dot in a directory name would cut the path:
        // "lib.d/app" becomes "lib.d/app.TDS", and "lib.d/app.so" gives the same.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) tds.erase(dot);
        tds += ".TDS";
        std::ofstream out(tds, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) {
            std::fprintf(stderr, "dwarf_to_fb09: cannot write %s\n", tds.c_str());
            return 1;
        }
    } else if (!AppendFb09(file, data)) {
        std::fprintf(stderr, "dwarf_to_fb09: cannot append to %s\n", file.c_str());
        return 1;
    }
    return 0;
}
