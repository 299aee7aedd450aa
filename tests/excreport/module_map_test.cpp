// The module map the fatal-signal report reads from the kernel: which mappings make a module, where it is
// loaded, and which module holds an address; and the map of this very process.
#include "excreport/module_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

extern "C" void* moduleMapProbe() { return reinterpret_cast<void*>(&moduleMapProbe); }

namespace {

// A library loaded with its zero-filled data between its mappings, a font (no code), a replaced library, the
// vDSO, and the heap and a stack between them.
constexpr char Maps[] =
    "55d0c2a00000-55d0c2a05000 r--p 00000000 fe:00 1001                       /opt/q/Quorvex\n"
    "55d0c2a05000-55d0c2a09000 r-xp 00005000 fe:00 1001                       /opt/q/Quorvex\n"
    "55d0c2a09000-55d0c2a0b000 rw-p 00009000 fe:00 1001                       /opt/q/Quorvex\n"
    "55d0c4000000-55d0c4021000 rw-p 00000000 00:00 0                          [heap]\n"
    "7f0000000000-7f0000001000 r--p 00000000 fe:00 2002                       /usr/share/fonts/a b.ttf\n"
    "7f0000010000-7f0000012000 r--p 00000000 fe:00 3003                       /usr/lib/libz.so.1\n"
    "7f0000012000-7f0000020000 r-xp 00002000 fe:00 3003                       /usr/lib/libz.so.1\n"
    "7f0000020000-7f0000021000 rw-p 00000000 00:00 0 \n"
    "7f0000021000-7f0000022000 rw-p 00010000 fe:00 3003                       /usr/lib/libz.so.1\n"
    "7f0000030000-7f0000031000 r--p 00000000 fe:00 4004                       /tmp/libold.so (deleted)\n"
    "7f0000031000-7f0000032000 r-xp 00001000 fe:00 4004                       /tmp/libold.so (deleted)\n"
    "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0                          [stack]\n"
    "7ffd00100000-7ffd00102000 r-xp 00000000 00:00 0                          [vdso]";

TEST(ModuleMap, MappingsOfOneFileMakeOneModule)
{
    static TModuleMap map;
    map.Parse(Maps, sizeof Maps - 1);
    ASSERT_EQ(map.Count(), 4);
    struct Row {
        uintptr_t Address;
        const char* Path;  // nullptr: in no module
        uintptr_t Base;
    } rows[] = {
        {0x55d0c2a00000, "/opt/q/Quorvex", 0x55d0c2a00000},
        {0x55d0c2a0afff, "/opt/q/Quorvex", 0x55d0c2a00000},
        {0x55d0c2a0b000, nullptr, 0},
        {0x55d0c4000010, nullptr, 0},                       // the heap
        {0x7f0000000010, nullptr, 0},                       // a file without code
        {0x7f0000020010, "/usr/lib/libz.so.1", 0x7f0000010000},  // its zero-filled data
        {0x7f0000021fff, "/usr/lib/libz.so.1", 0x7f0000010000},
        {0x7f0000031000, "/tmp/libold.so", 0x7f0000030000},
        {0x7ffd00000100, nullptr, 0},                       // a stack
        {0x7ffd00100400, "[vdso]", 0x7ffd00100000},
    };
    for (const Row& r : rows) {
        const TModuleMap::Module* m = map.Find(r.Address);
        ASSERT_EQ(m != nullptr, r.Path != nullptr) << std::hex << r.Address;
        if (!m) continue;
        EXPECT_STREQ(m->Path, r.Path) << std::hex << r.Address;
        EXPECT_EQ(m->Base, r.Base) << std::hex << r.Address;
    }
    EXPECT_TRUE(map.Find(0x7f0000031000)->Deleted);
    EXPECT_EQ(map.Find(0x7f0000012000)->Inode, 3003u);
    EXPECT_NE(map.Find(0x7f0000012000)->Device, map.Find(0x7ffd00100000)->Device);
}

TEST(ModuleMap, TheProcessMapNamesItsModulesAndTheirUnwindingTables)
{
    static TModuleMap map;
    ASSERT_TRUE(map.Read());
    const uintptr_t code = reinterpret_cast<uintptr_t>(moduleMapProbe());
    TModuleMap::Module* self = map.Find(code);
    ASSERT_NE(self, nullptr);
    Dl_info info {};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(code), &info));
    EXPECT_EQ(self->Base, reinterpret_cast<uintptr_t>(info.dli_fbase));  // as the dynamic loader says
    EXPECT_NE(std::strstr(self->Path, "excreport_unit_tests"), nullptr) << self->Path;
    const uintptr_t table = TModuleMap::FindUnwindTable(*self);
    EXPECT_TRUE(table > self->Low && table < self->High);
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(table), 1);  // the version of .eh_frame_hdr
    TModuleMap::Module* libc = map.Find(reinterpret_cast<uintptr_t>(&getpid));  // no sanitizer stands in for it
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(std::strstr(libc->Path, "libc.so"), nullptr) << libc->Path;
    EXPECT_NE(TModuleMap::FindUnwindTable(*libc), 0u);
}

} // namespace
