// Exception report: the time from a throw 20 frames deep to the report written to the log with every
// frame resolved to procedure, file and line, beside the C library's backtrace written as symbols; and the
// size the debug information adds to the program file.
#include "excreport/exc_magic.h"
#include "excreport/fb09_layout.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folder()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/quorvex-bench-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

__attribute__((noinline)) void descend(int depth)
{
    if (depth == 0) throw std::runtime_error("benchmark failure");
    descend(depth - 1);
    asm volatile("");
}

void BM_ThrowToWrittenReport(benchmark::State& state)
{
    TExcMagic& m = ExcMagic();
    m.LogFile = folder() + "/ExcMagic.Log";
    m.Options = 0;
    m.SuppressRecursion = false;  // every one of the 20 frames is its own entry, resolved to file and line
    int resolved = 0;
    for (auto _ : state) {
        try {
            descend(19);
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
        resolved = 0;
        for (int i = 0; i < m.CallStackList().Count(); ++i) resolved += m.CallStackList()[i].Line != -1;
        unlink(m.LogFile.c_str());
    }
    state.counters["resolved_frames"] = resolved;
}
BENCHMARK(BM_ThrowToWrittenReport)->Unit(benchmark::kMicrosecond);

// Reference: the same throw, caught, and the C library's backtrace of the catch site written as symbols.
void BM_Reference_BacktraceSymbols(benchmark::State& state)
{
    const std::string log = folder() + "/backtrace.log";
    for (auto _ : state) {
        try {
            descend(19);
        } catch (const std::exception& e) {
            void* frames[64];
            const int n = backtrace(frames, 64);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (::write(fd, e.what(), strlen(e.what())) < 0) state.SkipWithError("write");
            backtrace_symbols_fd(frames, n, fd);
            close(fd);
        }
        unlink(log.c_str());
    }
}
BENCHMARK(BM_Reference_BacktraceSymbols)->Unit(benchmark::kMicrosecond);

// The debug information appended to the program: its share of the file, beside the DWARF it comes from.
void BM_DebugInformationSize(benchmark::State& state)
{
    const char* program = QUORVEX_PROGRAM;
    struct stat st {};
    uint32_t added = 0;
    if (stat(program, &st) == 0) {
        std::ifstream in(program, std::ios::binary);
        in.seekg(-4, std::ios::end);
        in.read(reinterpret_cast<char*>(&added), 4);
    }
    for (auto _ : state) benchmark::DoNotOptimize(added);
    state.counters["program_bytes"] = double(st.st_size);
    state.counters["debug_info_bytes"] = double(added);
    state.counters["debug_info_percent"] = st.st_size ? 100.0 * added / double(st.st_size) : 0;
}
BENCHMARK(BM_DebugInformationSize)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
