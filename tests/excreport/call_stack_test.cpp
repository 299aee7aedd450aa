// The call-stack walk over synthetic frame chains, its lines, and the register block.
#include "excreport/exc_magic.h"
#include "excreport/report_lines.h"
#include "tools/debuginfo/fb09_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Procedures whose addresses stand for return addresses in the synthetic chains.
__attribute__((noinline)) void walkTargetA() { asm volatile(""); }
constexpr int LineA = __LINE__ - 1;
__attribute__((noinline)) void walkTargetB() { asm volatile(""); }
constexpr int LineB = __LINE__ - 1;
__attribute__((noinline)) void walkTargetC() { asm volatile(""); }
constexpr int LineC = __LINE__ - 1;

namespace {

// A return address inside f (the walk looks up the byte before it).
uintptr_t inside(void (*f)()) { return reinterpret_cast<uintptr_t>(f) + 1; }

// Builds a frame chain on an array: frame i holds the link to frame i+1 and the return address
// Returns[i]; the last frame links to nothing.
struct Chain {
    std::vector<uintptr_t> Slots;
    explicit Chain(const std::vector<uintptr_t>& returns) : Slots(returns.size() * 2 + 2, 0)
    {
        for (size_t i = 0; i < returns.size(); ++i) {
            Slots[2 * i] = i + 1 < returns.size() ? reinterpret_cast<uintptr_t>(&Slots[2 * i + 2]) : 0;
            Slots[2 * i + 1] = returns[i];
        }
    }
    uintptr_t Top() const { return reinterpret_cast<uintptr_t>(Slots.data()); }
};

std::vector<std::string> lines(TExcCallStack& s)
{
    std::vector<std::string> l;
    s.ToStrings(l);
    return l;
}

TEST(CallStackWalk, RecursionSuppressionAndLimits)
{
    const uintptr_t a = inside(walkTargetA), b = inside(walkTargetB), c = inside(walkTargetC);
    // a is where the exception happened; the chain returns to b three times, then to c
    Chain chain({b, b, b, c});
    TExcCallStack& s = ExcMagic().CallStackList();

    s.Walk(a, chain.Top(), 100, true);
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s[1].RepeatCount, 3);
    const auto text = lines(s);
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "Call stack:");
    EXPECT_NE(text[1].find(" walkTargetA (call_stack_test.cpp, line " + std::to_string(LineA) + ")"), std::string::npos)
        << text[1];
    EXPECT_EQ(text[2], "Recursive call (3 times):");
    EXPECT_NE(text[3].find(" walkTargetB (call_stack_test.cpp, line " + std::to_string(LineB) + ")"), std::string::npos);
    EXPECT_NE(text[4].find(" walkTargetC (call_stack_test.cpp, line " + std::to_string(LineC) + ")"), std::string::npos);
    EXPECT_EQ(text[1].substr(0, 18), ":" + [&] {
        char buf[20];
        snprintf(buf, sizeof buf, "%016lX", a);
        return std::string(buf);
    }() + " ");

    s.Walk(a, chain.Top(), 100, false);
    EXPECT_EQ(s.Count(), 5);
    struct Limit {
        int Max, Entries;
    } limits[] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}};  // the bound is tested after each entry
    for (const Limit& l : limits) {
        s.Walk(a, chain.Top(), l.Max, false);
        EXPECT_EQ(s.Count(), l.Entries) << l.Max;
    }
}

TEST(CallStackWalk, CorruptChainsEndTheWalk)
{
    const uintptr_t a = inside(walkTargetA), b = inside(walkTargetB);
    TExcCallStack& s = ExcMagic().CallStackList();
    // a frame that links to itself: its return address is the last entry
    uintptr_t self[2];
    self[0] = reinterpret_cast<uintptr_t>(&self[0]);
    self[1] = b;
    s.Walk(a, reinterpret_cast<uintptr_t>(self), 100, false);
    EXPECT_EQ(s.Count(), 2);
    // a frame that links downwards
    uintptr_t down[4];
    down[2] = reinterpret_cast<uintptr_t>(&down[0]);
    down[3] = b;
    down[0] = reinterpret_cast<uintptr_t>(&down[2]);
    down[1] = b;
    s.Walk(a, reinterpret_cast<uintptr_t>(&down[2]), 100, false);
    EXPECT_EQ(s.Count(), 2);
    // an unreadable frame, and an address that is no code of any module
    s.Walk(a, 8, 100, false);
    EXPECT_EQ(s.Count(), 1);
    int heap = 0;
    Chain chain({reinterpret_cast<uintptr_t>(&heap), b});
    s.Walk(a, chain.Top(), 100, false);
    EXPECT_EQ(s.Count(), 1);  // the walk ends at memory that belongs to no module
    // a chain longer than any list: bounded by the list's capacity
    std::vector<uintptr_t> many(TExcCallStack::MaxEntries + 50, b);
    Chain deep(many);
    s.Walk(a, deep.Top(), 1 << 30, false);
    EXPECT_EQ(s.Count(), TExcCallStack::MaxEntries);
}

TEST(CallStackWalk, AProcedureWithAnEmptyNameShowsNoName)
{
    TFb09Module m;
    m.Unit = "u";
    m.CodeRanges = {{0x100, 0x40}};
    m.Procedures = {{0x100, 0x40, "", false}};
    m.Files = {{"src/a.cpp", {{0x100, 0x13F, {{0x100, 5}}}}}};
    char path[] = "/tmp/quorvex-names-XXXXXX";
    close(mkstemp(path));
    std::ofstream(path, std::ios::binary) << std::string(4096, '\x7f') << TFb09Writer().Build({m});
    TModuleDebugInfo info(path, 0);
    unlink(path);
    TCallStackEntry e {&info, 0x1234, -1, -1, -1, -1, 1, "mod.so"};
    info.FindUnit(0x110, e.UnitIndex, e.ProcIndex);
    info.FindLine(0x110, e.FileIndex, e.Line);
    ASSERT_NE(e.ProcIndex, -1);
    char buf[4096];
    TSafeText line(buf, sizeof buf);
    ReportLines::CallStackLine(line, e);
    EXPECT_STREQ(buf, ":0000000000001234 [mod.so] (a.cpp, line 5)");  // not a blank and stack bytes
}

TEST(CallStackWalk, RegisterBlock)
{
    TCapture& c = ThreadCapture();
    const TCapture saved = c;
    static const uint8_t code[16] = {0x55, 0x48, 0x89, 0xE5, 0xC3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF};
    uint64_t stack[20];
    for (int i = 0; i < 20; ++i) stack[i] = 0x1000 + i;
    c.Context = {};
    c.Context.Rax = 0x1122334455667788;
    c.Context.Rip = reinterpret_cast<uint64_t>(code);
    c.Context.Rsp = reinterpret_cast<uint64_t>(stack);
    c.Context.Cs = 0x33;
    c.Context.EFlags = 0x246;
    c.Context.R15 = 15;
    std::vector<std::string> l;
    ExcMagic().FillRegisters(l);
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l[0], "Registers:");
    char rip[17];
    snprintf(rip, sizeof rip, "%016lX", c.Context.Rip);
    EXPECT_EQ(l[1], "RAX = 1122334455667788  CS = 0033  RIP = " + std::string(rip) + "  Flags = 00000246");
    EXPECT_EQ(l[6].substr(l[6].size() - 22), "R15 = 000000000000000F");
    EXPECT_EQ(l[7], "Code at CS:RIP");
    EXPECT_EQ(l[8], "55 48 89 E5 C3 01 02 03 04 05 06 07 08 09 0A FF ");
    EXPECT_EQ(l[9], "Stack:");
    EXPECT_EQ(l[10], "0000000000001000 0000000000001001 0000000000001002 0000000000001003 0000000000001004 ");
    // unreadable code and stack leave their blocks out
    c.Context.Rip = 16;
    c.Context.Rsp = 16;
    ExcMagic().FillRegisters(l);
    EXPECT_EQ(l.size(), 7u);
    c = saved;
}

} // namespace
