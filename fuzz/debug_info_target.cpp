// The debug-information reader of the exception report. (0) Any bytes as a module's file: the reader that
// maps the file and the one that reads a file mapped in place (the fatal-signal report's) agree on
// everything, names read the same with and without their index, a failed lookup answers -1 and nothing
// is read outside the file. (1) Modules made from the input and written by the build step's writer answer
// every lookup as the modules say; then the written file, damaged where the input says, keeps (0).
#include "excreport/module_debug_info.h"
#include "fuzz/fuzz_targets.h"
#include "tools/debuginfo/fb09_writer.h"

#include <cstring>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The file's bytes in a file of its own (no disk: a memory file), for the reader that opens files.
class MemoryFile {
public:
    // If the memory file cannot be made, fd_ stays -1, nothing is written and the destructor
    // closes nothing.
    explicit MemoryFile(const std::string& bytes) : fd_(memfd_create("fb09", MFD_CLOEXEC))
    {
        // write may take fewer bytes than asked, so each round goes on from what is already done.
        for (std::size_t done = 0; fd_ >= 0 && done < bytes.size();) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            FuzzCheck(n > 0, "the memory file takes the bytes");
            done += std::size_t(n);
        }
    }
    ~MemoryFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // The path names the descriptor, so it works only while this object lives. Opening it gives a
    // new file offset at 0, which is why the constructor need not rewind after writing.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

std::string Hex(std::uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%X", v);
    return text;
}

// A check that runs for every name and address of an input: its message is made only when it fails, so
// that the run spends its time in the reader rather than in building texts.
void Check(bool condition, const char* what)
{
    if (!condition)
        FuzzCheck(false, what);
}
// Takes a callable that builds the message. A string literal still goes to the overload above,
// because a non-template wins when both match equally well.
template <class Message>
void Check(bool condition, const Message& what)
{
    if (!condition)
        FuzzCheck(false, what());
}

// Holds the two readers against each other on the same bytes. It needs no knowledge of the right
// answers, so it serves arbitrary and damaged files as well as written ones.
void CheckFile(const std::string& bytes, const std::vector<std::uint32_t>& addresses)
{
    const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());  // a read past its end is caught
    TModuleDebugInfo inPlace;
    inPlace.AttachMapped(exact.data(), exact.size());
    const MemoryFile file(bytes);
    TModuleDebugInfo mapped(file.Path(), 0);
    FuzzCheck(inPlace.Loaded() == mapped.Loaded(), "both readers agree whether the file has debug information");
    FuzzCheck(inPlace.NameCount() == mapped.NameCount(), "both readers see the same names");
    if (mapped.Loaded()) {
        FuzzCheck(inPlace.BasePosition() == mapped.BasePosition(), "both readers find the same start");
        FuzzCheck(inPlace.UsesDotSeparator() == mapped.UsesDotSeparator(), "both readers see the same signature");
    }
    // One number past the last name is tried too, and the cap of 400 bounds the work when a file
    // claims very many names. With 3 names, i runs from -1 to 4 and only 1 to 3 may be readable.
    const int names = std::min(mapped.NameCount() + 1, 400);
    for (int i = -1; i <= names; ++i) {
        char a[257], b[257];
        // The buffers are compared even when both calls fail, so CopyName must leave a terminated
        // string in that case as well.
        const bool inA = inPlace.CopyName(i, a, sizeof a), inB = mapped.CopyName(i, b, sizeof b);
        Check(inA == inB && std::strcmp(a, b) == 0,
              [&] { return "name " + std::to_string(i) + " reads the same by walk and by index"; });
        Check(inB == (i >= 1 && i <= mapped.NameCount()), "every name of the table can be read, no other");
        Check(mapped.GetName(i) == b, "GetName gives the copied name");
    }
    for (const std::uint32_t rel : addresses) {
        int unitA, procA, unitB, procB, fileA, lineA, fileB, lineB;
        // The results are compared whether or not something was found, so a failed lookup must set
        // them too; the checks below require -1.
        const bool unit = mapped.FindUnit(rel, unitB, procB), line = mapped.FindLine(rel, fileB, lineB);
        Check(inPlace.FindUnit(rel, unitA, procA) == unit && unitA == unitB && procA == procB,
              [&] { return "both readers give the same unit and procedure at " + Hex(rel); });
        Check(inPlace.FindLine(rel, fileA, lineA) == line && fileA == fileB && lineA == lineB,
              [&] { return "both readers give the same line at " + Hex(rel); });
        Check(unit || (unitB == -1 && procB == -1), "no unit means -1 for unit and procedure");
        Check(line || (fileB == -1 && lineB == -1), "no line means -1 for file and line");
        Check(!line || (lineB >= 0 && lineB <= 65535), "a line number is a 16-bit value");
    }
}

// ---- modules made from the input ----------------------------------------------------------------------

std::string Name(FuzzBytes& in)
{
    // Values below 16 give the empty name and 16 to 31 a run of one letter, for example 'q' for 16
    // and 'a' for 26. Its 250 to 300 characters lie on both sides of the 255 at which Expected
    // cuts names.
    const std::uint8_t kind = in.Byte();
    if (kind < 16)
        return "";
    if (kind < 32)
        return std::string(std::size_t(in.Int(250, 300)), char('a' + kind % 26));  // longer than a name can be
    return in.Text(std::size_t(in.Int(1, 12)));
}

// Makes one module and adds to addresses the edges of everything it contains, with their
// neighbours, since that is where lookups most easily differ. Modules of one input may overlap;
// Expected settles this by their order.
TFb09Module MakeModule(FuzzBytes& in, std::vector<std::uint32_t>& addresses)
{
    TFb09Module m;
    m.Unit = Name(in);
    m.ShortTable = in.Byte() < 64;
    const int ranges = in.Int(1, 2);
    for (int r = 0; r < ranges; ++r) {
        const std::uint32_t start = std::uint32_t(in.Int(0, 0xFFFF)) * 4, size = std::uint32_t(in.Int(0, 0x300));
        m.CodeRanges.emplace_back(start, size);
        // The arithmetic is unsigned: for a start of 0, start - 1 wraps to 0xFFFFFFFF, which is
        // simply one more address to look up.
        addresses.insert(addresses.end(), {start - 1, start, start + size - 1, start + size});
    }
    const int procedures = in.Int(0, 4);
    for (int p = 0; p < procedures; ++p) {
        const auto& range = m.CodeRanges[std::size_t(in.Int(0, ranges - 1))];
        TFb09Procedure proc;
        // A procedure may start right at the end of its range or run beyond it, so an address can
        // be in a procedure and yet in no unit.
        proc.Start = range.first + std::uint32_t(in.Int(0, int(range.second)));
        proc.Length = std::uint32_t(in.Int(0, 0x100));
        proc.Name = Name(in);
        proc.Short = in.Byte() < 96;
        m.Procedures.push_back(proc);
        addresses.insert(addresses.end(), {proc.Start, proc.Start + proc.Length - 1, proc.Start + proc.Length});
    }
    const int files = in.Int(0, 2);
    for (int f = 0; f < files; ++f) {
        TFb09SourceFile file;
        file.Name = Name(in);
        const int blocks = in.Int(0, 2);
        for (int b = 0; b < blocks; ++b) {
            TFb09LineBlock block;
            block.Start = m.CodeRanges[0].first + std::uint32_t(in.Int(0, 0x200));
            block.End = block.Start + std::uint32_t(in.Int(0, 0x200));
            // The first pair may lie up to 8 bytes after the block's start, which leaves addresses
            // in the block before any pair.
            std::uint32_t at = block.Start + std::uint32_t(in.Int(0, 8));
            const int pairs = in.Int(0, 5);
            for (int i = 0; i < pairs; ++i) {
                block.Pairs.emplace_back(at, std::uint16_t(in.Int(0, 0xFFFF)));
                addresses.insert(addresses.end(), {at - 1, at});
                at += std::uint32_t(in.Int(1, 0x40));  // ascending, as the writer is given them
            }
            addresses.insert(addresses.end(), {block.Start, block.End, block.End + 1});
            file.Blocks.push_back(block);
        }
        m.Files.push_back(file);
    }
    return m;
}

// The defaults mean nothing was found. Line numbers are 16-bit values, so -1 cannot be one of
// them.
struct Answer {
    std::string Unit, Procedure, File;
    int Line = -1;
    bool HasUnit = false, HasProcedure = false;
};

// What the written modules say about an address, found the plain way.
Answer Expected(const std::vector<TFb09Module>& modules, std::uint32_t rel)
{
    Answer a;
    // Units and lines are searched in separate passes because their range tests differ: a range of
    // size 0 holds no address here, but holds its start address in the line pass.
    for (const TFb09Module& m : modules) {
        bool inUnit = false;
        for (const auto& [start, size] : m.CodeRanges)
            inUnit = inUnit || (start <= rel && rel - start < size);
        if (!inUnit)
            continue;
        a.HasUnit = true;
        a.Unit = m.Unit.substr(0, 255);
        for (const TFb09Procedure& p : m.Procedures) {
            const bool inclusive = p.Short || m.ShortTable;
            // The two tests differ only for a length of 0. With Start 0x100 and Length 0x10 both
            // end at 0x10F; with Length 0 the inclusive one still covers 0x100 and the other
            // covers nothing.
            const std::uint32_t end = p.Length ? p.Start + p.Length - 1 : p.Start;
            if (inclusive ? (p.Start <= rel && rel <= end) : (p.Start <= rel && rel - p.Start < p.Length)) {
                a.HasProcedure = true;
                a.Procedure = p.Name.substr(0, 255);
                break;
            }
        }
        // The first module that holds the address decides, even when none of its procedures
        // matches.
        break;
    }
    // Unlike the unit pass, a module in range without a fitting block does not end the search; the
    // next module is tried.
    for (const TFb09Module& m : modules) {
        bool inRange = false;
        for (const auto& [start, size] : m.CodeRanges)
            inRange = inRange || (start <= rel && rel <= (size ? start + size - 1 : start));
        if (!inRange)
            continue;
        for (const TFb09SourceFile& f : m.Files)
            for (const TFb09LineBlock& b : f.Blocks) {
                if (b.Pairs.empty() || rel < b.Start || rel > b.End)
                    continue;
                // The last pair at or below the address gives the line, and an address before the
                // first pair takes the first one. With pairs (0x104, 10) and (0x110, 20), address
                // 0x102 gives 10, 0x10F gives 10 and 0x110 gives 20.
                std::size_t at = 0;
                for (std::size_t i = 0; i < b.Pairs.size(); ++i)
                    if (b.Pairs[i].first <= rel)
                        at = i;
                a.Line = b.Pairs[at].second;
                a.File = f.Name.substr(0, 255);
                return a;
            }
    }
    return a;
}

void CheckModules(FuzzBytes& in)
{
    std::vector<TFb09Module> modules;
    std::vector<std::uint32_t> addresses;
    const int count = in.Int(1, 3);
    for (int i = 0; i < count; ++i)
        modules.push_back(MakeModule(in, addresses));
    const bool doubleColon = in.Byte() & 1;
    // Up to 64 filler bytes go in front, so the reader has to find where the debug information
    // starts.
    const std::string image = std::string(std::size_t(in.Int(0, 64)), '\x7f') + TFb09Writer().Build(modules, doubleColon);

    // Read in place here; CheckFile below holds the reader of files to the same answers.
    const std::vector<std::uint8_t> bytes(image.begin(), image.end());
    TModuleDebugInfo info;
    FuzzCheck(info.AttachMapped(bytes.data(), bytes.size()), "written debug information loads");
    FuzzCheck(info.UsesDotSeparator() == !doubleColon, "the signature says how scopes join");
    std::set<std::string> distinct;
    for (const TFb09Module& m : modules) {
        distinct.insert(m.Unit);
        for (const TFb09Procedure& p : m.Procedures)
            distinct.insert(p.Name);
        for (const TFb09SourceFile& f : m.Files)
            distinct.insert(f.Name);
    }
    // Names are told apart at full length, so runs of 260 and 270 equal letters count as two
    // although both read back as the same 255. The empty name counts as well.
    FuzzCheck(info.NameCount() == int(distinct.size()), "every distinct name is stored once");
    for (const std::uint32_t rel : addresses) {
        const Answer want = Expected(modules, rel);
        int unit, proc, fileIndex, line;
        Check(info.FindUnit(rel, unit, proc) == want.HasUnit,
              [&] { return "the unit of " + Hex(rel) + " is found as written"; });
        // When no unit is found, unit is -1 and want.Unit is empty, so this also requires GetName
        // to give an empty text for -1.
        Check(info.GetName(unit) == want.Unit, [&] { return "the unit of " + Hex(rel) + " is " + want.Unit; });
        Check((proc != -1) == want.HasProcedure && info.GetName(proc) == want.Procedure,
              [&] { return "the procedure of " + Hex(rel) + " is " + want.Procedure; });
        Check(info.FindLine(rel, fileIndex, line) == (want.Line != -1) && line == want.Line, [&] {
            return "the line of " + Hex(rel) + " is " + std::to_string(want.Line) + ", not " + std::to_string(line);
        });
        Check(info.GetName(fileIndex) == want.File,
              [&] { return "the source file of " + Hex(rel) + " is " + want.File; });
    }
    CheckFile(image, addresses);

    std::string damaged = image;
    const int changes = in.Int(0, 8);
    // The mask is never 0, so each change alters its byte, though a second change at the same
    // place can undo it.
    for (int i = 0; i < changes && !damaged.empty(); ++i)
        damaged[std::size_t(in.Int(0, 65535)) % damaged.size()] ^= char(in.Int(1, 255));
    // The cut is limited to the size, so the subtraction cannot wrap; the file may end up empty.
    if (in.Byte() & 1)
        damaged.resize(damaged.size() - std::min(damaged.size(), std::size_t(in.Int(0, 64))));
    // The modules no longer tell what a damaged file should answer, so only the agreement of the
    // readers is checked.
    CheckFile(damaged, addresses);
}

} // namespace

void FuzzDebugInfo(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    // The lowest bit of the first byte chooses between modules made from the input and raw bytes
    // as the file.
    if (in.Byte() & 1) {
        CheckModules(in);
        return;
    }
    // Fixed addresses, including both ends of the 32-bit range, are looked up whatever the input
    // holds.
    std::vector<std::uint32_t> addresses = {0, 0xF0, 0x100, 0x140, 0x304, 0xFFFFFFFF};
    const int extra = in.Int(0, 8);
    for (int i = 0; i < extra; ++i)
        addresses.push_back(std::uint32_t(in.Byte()) | std::uint32_t(in.Byte()) << 8 | std::uint32_t(in.Byte()) << 16);
    // The file's bytes are taken last, so they are everything the choices above left over.
    CheckFile(in.Rest(), addresses);
}
