/*
 * Packs modules into one byte string and puts it at the end of a file. Build writes an eight-byte
 * head, the subsections kind by kind, the name table, the directory and a trailer with the total
 * length. Records refer to strings by an index that name() hands out, so the name table comes
 * after every subsection that uses one. Positions not known in advance are written as zero and
 * filled in by set32. AppendFb09 relies on the trailer to find and cut off the result of an
 * earlier run.
 */
#include "tools/debuginfo/fb09_writer.h"

#include "excreport/fb09_layout.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

void put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void set32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

struct Entry {
    uint16_t Kind, Module;
    uint32_t Offset, Size;
};

} // namespace

// Returns the index for a text, adding it on first use. The lookup goes by the full text while the
// table keeps 255 bytes, since the length is stored in one byte; two longer names that differ only
// later get separate entries.
uint32_t TFb09Writer::name(const std::string& Text)
{
    const auto [it, added] = lookup_.try_emplace(Text, uint32_t(names_.size() + 1));
    if (added) names_.push_back(Text.substr(0, 255));
    return it->second;
}

std::string TFb09Writer::Build(const std::vector<TFb09Module>& Modules, bool DoubleColonNames)
{
    names_.clear();
    lookup_.clear();
    const char* sig = DoubleColonNames ? fb09::SignatureFB0A : fb09::SignatureFB09;
    std::string out(sig, 4);
    put32(out, 0);  // directory offset, set below
    std::vector<Entry> dir;
    auto begin = [&](uint16_t kind, uint16_t module) {
        while (out.size() % 4) out += '\0';
        // Padding goes in before the offset is noted, so a subsection starts on a multiple of 4
        // and its size leaves the padding out. end() fills in the size of the newest entry, so
        // each begin needs its end before the next one.
        dir.push_back({kind, module, uint32_t(out.size()), 0});
    };
    auto end = [&] { dir.back().Size = uint32_t(out.size() - dir.back().Offset); };

    // Subsections of one kind stand together, so that a lookup scanning them reads neighbouring bytes.
    for (size_t m = 0; m < Modules.size(); ++m) {
        const TFb09Module& mod = Modules[m];
        const uint16_t index = uint16_t(m + 1);
        begin(fb09::sstModule, index);
        put16(out, 0);                      // overlay
        put16(out, 0);                      // library
        put16(out, uint32_t(mod.CodeRanges.size()));
        put16(out, 0);                      // style
        put32(out, name(mod.Unit));
        put32(out, 0);                      // time stamp
        out.append(12, '\0');
        for (const auto& [start, size] : mod.CodeRanges) {
            put16(out, 1);                  // segment
            put16(out, 1);                  // code
            put32(out, start);
            put32(out, size);
        }
        end();
    }
    for (size_t m = 0; m < Modules.size(); ++m) {
        const TFb09Module& mod = Modules[m];
        const uint16_t index = uint16_t(m + 1);
        // With a short table the procedures go here, and the sstAlignSym subsection that follows
        // holds just its leading word.
        if (mod.ShortTable) {
            begin(fb09::sstShortSymbols, index);
            put32(out, uint32_t(mod.Procedures.size()));
            for (const TFb09Procedure& p : mod.Procedures) {
                put32(out, p.Start);
                // Last byte, not one past it: start 0x100 with length 0x20 gives 0x11F. A length
                // of 0 gives the start itself, as subtracting 1 would end before it.
                put32(out, p.Length ? p.Start + p.Length - 1 : p.Start);
                put32(out, name(p.Name));
            }
            end();
        }
        begin(fb09::sstAlignSym, index);
        put32(out, 1);
        for (const TFb09Procedure& p : mod.Procedures) {
            if (mod.ShortTable) break;
            if (p.Short) {
                put16(out, 2 + fb09::ShortProcedureBody);
                put16(out, fb09::S_SHORT_GPROC);
                put32(out, p.Start);
                put32(out, p.Length ? p.Start + p.Length - 1 : p.Start);
                put32(out, name(p.Name));
            } else {
                // The record length counts the two-byte kind and the body, but not the length
                // field.
                put16(out, 2 + fb09::ProcedureRecordBody);
                put16(out, fb09::S_GPROC32);
                std::string body(fb09::ProcedureRecordBody, '\0');
                set32(body, 12, p.Length);
                set32(body, 24, p.Start);
                set32(body, 36, name(p.Name));
                out += body;
            }
        }
        end();
    }
    for (size_t m = 0; m < Modules.size(); ++m) {
        const TFb09Module& mod = Modules[m];
        const uint16_t index = uint16_t(m + 1);
        // Source lines: the file offsets and ranges first, then each file block, then its line blocks.
        begin(fb09::sstSrcModule, index);
        const size_t sub = out.size();
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const auto& [start, size] : mod.CodeRanges) ranges.emplace_back(start, size ? start + size - 1 : start);
        put16(out, uint32_t(mod.Files.size()));
        put16(out, uint32_t(ranges.size()));
        const size_t fileOffsets = out.size();
        out.append(4 * mod.Files.size(), '\0');
        for (const auto& [s, e] : ranges) {
            put32(out, s);
            put32(out, e);
        }
        for (size_t f = 0; f < mod.Files.size(); ++f) {
            const TFb09SourceFile& file = mod.Files[f];
            // Offsets in this subsection count from its own start, sub, not from the start of the
            // data.
            set32(out, fileOffsets + 4 * f, uint32_t(out.size() - sub));
            put16(out, uint32_t(file.Blocks.size()));
            put32(out, name(file.Name));
            const size_t blockOffsets = out.size();
            out.append(4 * file.Blocks.size(), '\0');
            for (const TFb09LineBlock& b : file.Blocks) {
                put32(out, b.Start);
                put32(out, b.End);
            }
            for (size_t b = 0; b < file.Blocks.size(); ++b) {
                while (out.size() % 4) out += '\0';
                set32(out, blockOffsets + 4 * b, uint32_t(out.size() - sub));
                const TFb09LineBlock& block = file.Blocks[b];
                put16(out, 1);
                put16(out, uint32_t(block.Pairs.size()));
                for (const auto& pr : block.Pairs) put32(out, pr.first);
                // Offsets and lines form two parallel arrays. Three pairs take 4 + 12 + 6 = 22
                // bytes, which is why the next block is padded first.
                for (const auto& pr : block.Pairs) put16(out, pr.second);
            }
        }
        end();
    }

    // Last of the subsections, because each name() call above may still add an entry.
    begin(fb09::sstNames, 0);
    put32(out, uint32_t(names_.size()));
    for (const std::string& n : names_) {
        out += char(uint8_t(n.size()));
        out += n;
        out += '\0';
    }
    end();

    while (out.size() % 4) out += '\0';
    set32(out, 4, uint32_t(out.size()));
    put16(out, fb09::DirectoryHeaderSize);
    put16(out, fb09::DirectoryEntrySize);
    put32(out, uint32_t(dir.size()));
    put32(out, 0);
    put32(out, 0);
    for (const Entry& e : dir) {
        put16(out, e.Kind);
        put16(out, e.Module);
        put32(out, e.Offset);
        put32(out, e.Size);
    }
    out.append(sig, 4);
    // The length includes these four bytes, so the head lies exactly that far before the end of
    // the data.
    put32(out, uint32_t(out.size() + 4));
    return out;
}

bool AppendFb09(const std::string& File, const std::string& Data)
{
    const int fd = ::open(File.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    off_t size = st.st_size;
    // An earlier run left its trailer: cut the old information off first.
    char trailer[8];
    if (ok && size >= 8 && ::pread(fd, trailer, 8, size - 8) == 8 &&
        (std::memcmp(trailer, fb09::SignatureFB09, 4) == 0 || std::memcmp(trailer, fb09::SignatureFB0A, 4) == 0)) {
        uint32_t d;
        std::memcpy(&d, trailer + 4, 4);
        char head[4];
        // The trailer alone could be chance bytes, so the length must fit the file and lead to a
        // second signature before anything is cut.
        if (d >= 8 && d <= size && ::pread(fd, head, 4, size - d) == 4 &&
            (std::memcmp(head, fb09::SignatureFB09, 4) == 0 || std::memcmp(head, fb09::SignatureFB0A, 4) == 0)) {
            size -= d;
            ok = ::ftruncate(fd, size) == 0;
        }
    }
    size_t done = 0;
    while (ok && done < Data.size()) {
        const ssize_t n = ::pwrite(fd, Data.data() + done, Data.size() - done, size + off_t(done));
        // A short write goes on from where it stopped; 0 counts as failure, so the loop cannot
        // spin.
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // close comes first in the expression, so it runs even after a failure, and its own error
    // counts as well.
    ok = (::close(fd) == 0) && ok;
    return ok;
}
