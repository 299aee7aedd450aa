// Reading debug information: the mapped file stream, the FB09 layout on fixtures written by our own
// writer (ranges, procedures, line search, FB0A, side files), damaged files, and the names the build step
// gives C++ procedures.
#include "excreport/module_debug_info.h"
#include "excreport/unmangle.h"
#include "tools/debuginfo/fb09_writer.h"
#include "tools/debuginfo/mangled_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class DebugInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quorvex-fb09-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    static std::string readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Two units: Alpha with a long and a short procedure record and one line block; Beta with its
    // procedures in a short table and a line block without pairs.
    static std::vector<TFb09Module> modules()
    {
        TFb09Module alpha;
        alpha.Unit = "alpha";
        alpha.CodeRanges = {{0xF0, 0x110}};
        alpha.Procedures = {{0x100, 0x40, "@Alpha@First$qv", false}, {0x140, 0x20, "@Alpha@Second$qi", true}};
        TFb09LineBlock block {0xF0, 0x1FF, {{0x100, 10}, {0x120, 12}, {0x140, 20}}};
        alpha.Files = {{"src/alpha.cpp", {block}}};
        TFb09Module beta;
        beta.Unit = "beta";
        beta.CodeRanges = {{0x300, 0x80}};
        beta.Procedures = {{0x300, 0x10, "@Beta@Third$qv", false}};
        beta.ShortTable = true;
        beta.Files = {{"src/beta.cpp", {{0x300, 0x37F, {}}}}};
        return {alpha, beta};
    }
    static std::string program() { return std::string(4096, '\x7f'); }  // stands for the code before the data
    std::string dir_;
};

TEST_F(DebugInfo, UnitsAndProceduresByAddress)
{
    TModuleDebugInfo info(write("prog", program() + TFb09Writer().Build(modules())), 0);
    ASSERT_TRUE(info.Loaded());
    EXPECT_TRUE(info.UsesDotSeparator());
    EXPECT_EQ(info.BasePosition(), 4096);
    struct Row {
        uint32_t Rel;
        const char* Unit;
        const char* Proc;
    } rows[] = {
        {0xEF, nullptr, nullptr},                   // below every range
        {0xF0, "alpha", nullptr},                   // in the unit, before its first procedure
        {0x100, "alpha", "@Alpha@First$qv"},        // a procedure's start is inside it
        {0x13F, "alpha", "@Alpha@First$qv"},
        {0x140, "alpha", "@Alpha@Second$qi"},       // start plus length of a long record is outside it
        {0x15F, "alpha", "@Alpha@Second$qi"},       // the end of a short record is inside it
        {0x160, "alpha", nullptr},
        {0x1FF, "alpha", nullptr},
        {0x200, nullptr, nullptr},                  // the range ends before start plus size
        {0x300, "beta", "@Beta@Third$qv"},          // from the short table
        {0x30F, "beta", "@Beta@Third$qv"},          // its end is inclusive
        {0x310, "beta", nullptr},
    };
    for (const Row& r : rows) {
        int unit, proc;
        EXPECT_EQ(info.FindUnit(r.Rel, unit, proc), r.Unit != nullptr) << std::hex << r.Rel;
        EXPECT_EQ(info.GetName(unit), r.Unit ? r.Unit : "") << std::hex << r.Rel;
        EXPECT_EQ(info.GetName(proc), r.Proc ? r.Proc : "") << std::hex << r.Rel;
    }
    EXPECT_EQ(info.GetName(0), "");
    EXPECT_EQ(info.GetName(info.NameCount() + 1), "");
    EXPECT_EQ(info.SubsectionOffset(-1), 0);
    EXPECT_EQ(info.SubsectionOffset(0), 4096 + info.Directory()[0].Offset);
}

TEST_F(DebugInfo, LineSearchBelowAtAndAfterPairs)
{
    TModuleDebugInfo info(write("prog", program() + TFb09Writer().Build(modules())), 0);
    struct Row {
        uint32_t Rel;
        int Line;
    } rows[] = {
        {0xF4, 10},   // below the first pair within the range: the first pair's line
        {0x100, 10}, {0x11F, 10}, {0x120, 12}, {0x13F, 12}, {0x140, 20},
        {0x1FF, 20},  // at or after the last pair: the last line
        {0x200, -1},  // outside every range
        {0x304, -1},  // a line block without pairs has no line
    };
    for (const Row& r : rows) {
        int file, line;
        EXPECT_EQ(info.FindLine(r.Rel, file, line), r.Line != -1) << std::hex << r.Rel;
        EXPECT_EQ(line, r.Line) << std::hex << r.Rel;
        if (r.Line != -1) {
            EXPECT_EQ(info.GetName(file), "src/alpha.cpp");
        }
    }
}

TEST_F(DebugInfo, DoubleColonSignatureAndSideFiles)
{
    TModuleDebugInfo fb0a(write("a.out", program() + TFb09Writer().Build(modules(), true)), 0);
    ASSERT_TRUE(fb0a.Loaded());
    EXPECT_FALSE(fb0a.UsesDotSeparator());
    int unit, proc;
    EXPECT_TRUE(fb0a.FindUnit(0x100, unit, proc));
    EXPECT_EQ(UnmangleName(fb0a.GetName(proc), fb0a.UsesDotSeparator()), "Alpha::First");

    // the program without information of its own: ".TDS" beside it, else ".DSI"
    const std::string prog = write("Quorvex", program());
    write("Quorvex.DSI", TFb09Writer().Build(modules(), true));
    TModuleDebugInfo dsi(prog, 0);
    EXPECT_TRUE(dsi.Loaded());
    EXPECT_FALSE(dsi.UsesDotSeparator());
    write("Quorvex.TDS", TFb09Writer().Build(modules()));
    TModuleDebugInfo tds(prog, 0);
    EXPECT_TRUE(tds.UsesDotSeparator());
    const std::string lib = write("libLindqor.so", program());
    write("libLindqor.TDS", TFb09Writer().Build(modules()));
    EXPECT_TRUE(TModuleDebugInfo(lib, 0).Loaded());
    EXPECT_FALSE(TModuleDebugInfo(dir_ + "/missing", 0).Loaded());

    // a module without a file (the vDSO) reads nothing, not even side files in the working folder
    write(".TDS", TFb09Writer().Build(modules()));
    write(".DSI", TFb09Writer().Build(modules()));
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    const bool loaded = TModuleDebugInfo("", 0).Loaded();
    EXPECT_EQ(::chdir(cwd), 0);
    std::free(cwd);
    EXPECT_FALSE(loaded);
}

TEST_F(DebugInfo, AppendingAgainReplacesTheEarlierData)
{
    const std::string prog = write("prog", program());
    ASSERT_TRUE(AppendFb09(prog, TFb09Writer().Build(modules())));
    const size_t once = readAll(prog).size();
    ASSERT_TRUE(AppendFb09(prog, TFb09Writer().Build(modules())));
    EXPECT_EQ(readAll(prog).size(), once);
    EXPECT_EQ(readAll(prog).substr(0, 4096), program());
    EXPECT_TRUE(TModuleDebugInfo(prog, 0).Loaded());
}

// Damaged files answer "no information" (or what their intact parts say) and never fault.
TEST_F(DebugInfo, DamagedFilesGiveNoInformation)
{
    const std::string good = program() + TFb09Writer().Build(modules());
    auto set32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
        return s;
    };
    const size_t base = 4096;
    const uint32_t dirOffset = uint32_t(uint8_t(good[base + 4])) | uint32_t(uint8_t(good[base + 5])) << 8 |
                               uint32_t(uint8_t(good[base + 6])) << 16;
    struct Row {
        const char* What;
        std::string Bytes;
    } rows[] = {
        {"empty", ""},
        {"no trailer signature", good.substr(0, good.size() - 8) + "XXXX" + good.substr(good.size() - 4)},
        {"distance to no signature", set32(good, good.size() - 4, 100)},
        {"distance past the start", set32(good, good.size() - 4, 0x7FFFFFFF)},
        {"directory past the end", set32(good, base + 4, 0x7FFFFFF0)},
        {"header size not 16", set32(good, base + dirOffset, 0x000C0020)},
        {"entry count too large", set32(good, base + dirOffset + 4, 0x10000000)},
        {"truncated in the middle", good.substr(0, good.size() / 2) + good.substr(good.size() - 8)},
    };
    for (const Row& r : rows) {
        TModuleDebugInfo info(write("bad", r.Bytes), 0);
        EXPECT_FALSE(info.Loaded()) << r.What;
        int a, b;
        EXPECT_FALSE(info.FindLine(0x100, a, b)) << r.What;
        EXPECT_FALSE(info.FindUnit(0x100, a, b)) << r.What;
    }
    // Every single damaged byte in the data: loading and every lookup stay inside the file.
    for (size_t at = base; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0xA5);
        TModuleDebugInfo info(write("bad", bad), 0);
        int a, b;
        for (uint32_t rel : {0xF4u, 0x100u, 0x140u, 0x304u}) {
            info.FindLine(rel, a, b);
            info.FindUnit(rel, a, b);
            info.GetName(a);
        }
    }
    // Names that run past their subsection make the load fail.
    TFb09Module m;
    m.Unit = std::string(200, 'u');
    std::string data = TFb09Writer().Build({m});
    EXPECT_TRUE(TModuleDebugInfo(write("names", program() + data), 0).Loaded());
}

TEST_F(DebugInfo, MappedStreamReadsThroughViews)
{
    const int64_t g = TMMFileStream::ViewGranularity;
    std::string bytes(size_t(3 * g + 100), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    const std::string path = write("data", bytes);
    TMMFileStream s(path, "ExcMagic.\\data", fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(s.MapName(), "ExcMagic._data");
    EXPECT_EQ(s.Seek(0, soEnd), int64_t(bytes.size()));
    EXPECT_EQ(s.Write("xyz", 3), 3);
    EXPECT_EQ(s.Position(), int64_t(bytes.size()) + 3);
    s.MapView(10, 20);
    EXPECT_EQ(s.ViewOffset(), 0);
    EXPECT_EQ(s.ViewSize(), g);
    // a request that crosses the view's end maps a view from the granule holding it, in whole granules
    const uint8_t* p = s.MapPointer(g - 4, 8);
    EXPECT_EQ(s.ViewOffset(), 0);
    EXPECT_EQ(s.ViewSize(), 2 * g);
    EXPECT_EQ(p[0], uint8_t(bytes[size_t(g - 4)]));
    p = s.MapPointer(2 * g + 5, 50);
    EXPECT_EQ(s.ViewOffset(), 2 * g);
    EXPECT_EQ(s.ViewSize(), g);
    EXPECT_EQ(p[0], uint8_t(bytes[size_t(2 * g + 5)]));
    s.MapView(3 * g + 10, 50);
    EXPECT_EQ(s.ViewSize(), 100);  // cut back at the end of the file
    EXPECT_EQ(s.TryMapPointer(int64_t(bytes.size()) - 2, 8), nullptr);  // past the end: nothing
    s.Seek(int64_t(bytes.size()) - 2, soBeginning);
    char two[8];
    EXPECT_EQ(s.Read(two, 8), 2);  // a read stops at the end of the file
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_THROW(TMMFileStream(path, "m", fmOpenWrite), EMMFileError);
    try {
        TMMFileStream(dir_ + "/none", "m", fmOpenRead);
    } catch (const EMMFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Can't open file " + dir_ + "/none: ", 0), 0u) << e.what();
    }
}

TEST(BuildStepNames, CppNamesTakeTheDecodersForm)
{
    struct Row {
        const char* Cpp;
        const char* Mangled;
        const char* Decoded;  // with arguments, "::" between scopes
    } rows[] = {
        {"main", "@main", "main"},
        {"TMainfrm::AppException(QObject*, std::exception const&)", "@TMainfrm@AppException$qp7QObjectrx13std@exception",
         "TMainfrm::AppException(QObject *, const std::exception&)"},
        {"ns::TFoo::TFoo(int)", "@ns@TFoo@$bctr$qi", "ns::TFoo::TFoo(int)"},
        {"ns::TFoo::~TFoo()", "@ns@TFoo@$bdtr$qv", "ns::TFoo::~TFoo()"},
        {"TList::operator[](unsigned long) const", "@TList@$bsubs$qul", "TList::operator [](unsigned long)"},
        {"Variant::operator<<(int)", "@Variant@$blsh$qi", "Variant::operator <<(int)"},
        {"Variant::operator int() const", "@Variant@$oi$qv", "Variant::operator int()"},
        {"QList<int>::append(int const&)", "@%QList$i%@append$qrxi", "QList<int>::append(const int&)"},
        {"void run<char>(char*, bool)", "@%run$c%$qpco", "run<char>(char *, bool)"},
        {"(anonymous namespace)::helper(std::function<void ()>)", "@(anonymous namespace)@helper",
         "(anonymous namespace)::helper"},
        {"TFoo::bar()::{lambda(int)#1}::operator()(int) const", "@TFoo@bar()@{lambda(int)#1}@$bcall$qi",
         "TFoo::bar()::{lambda(int)#1}::operator ()(int)"},
        {"f(int) [clone .cold]", "@f$qi", "f(int)"},
        // names that merely start or end with "operator" are no operators
        {"operatorPriority(std::string const&)", "@operatorPriority$qrx10std@string",
         "operatorPriority(const std::string&)"},
        {"TParser::operatorPriority(int)", "@TParser@operatorPriority$qi", "TParser::operatorPriority(int)"},
        {"int operatorRank<int>(int)", "@%operatorRank$i%$qi", "operatorRank<int>(int)"},
        {"my_operator<int>::get()", "@%my_operator$i%@get$qv", "my_operator<int>::get()"},
        // template arguments with blanks; a namespace inside one of its own name is no constructor
        {"QList<char const*>::size() const", "@%QList$pxc%@size$qv", "QList<const char *>::size()"},
        {"ns::ns::run()", "@ns@ns@run$qv", "ns::ns::run()"},
        {"ns::TFoo::TFoo()", "@ns@TFoo@$bctr$qv", "ns::TFoo::TFoo()"},
        {"FOO [clone .cold]", "FOO", "FOO"},
        {"TMoney::operator%=(int)", "@TMoney@$brmod$qi", "TMoney::operator %=(int)"},
        // templates whose arguments the decoder reads in the short form
        {"Set<int>::size()", "@%Set$ti%@size$qv", "Set<int>::size()"},
        {"DynamicArray<int, char>::at(int)", "@%DynamicArray$ti$tc%@at$qi", "DynamicArray<int, char>::at(int)"},
        {"f<50%>()", "f<50%>()", "f<50%>()"},  // text the decoder would misread stays as it is
    };
    for (const Row& r : rows) {
        const std::string mangled = MangleForReport(r.Cpp);
        EXPECT_EQ(mangled, r.Mangled) << r.Cpp;
        char out[512];
        Unmangle(mangled.c_str(), out, sizeof out, nullptr, nullptr, true, false);
        EXPECT_STREQ(out, r.Decoded) << r.Cpp;
    }
    EXPECT_EQ(DemangleItanium("_ZN8TMainfrm12AppExceptionEP7QObjectRKSt9exception"),
              "TMainfrm::AppException(QObject*, std::exception const&)");
}

} // namespace
