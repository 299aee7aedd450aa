// Exception report: the time from a throw 20 frames deep to the report written to the log with every
// frame resolved to procedure, file and line, and from a fault 20 frames deep in a child process to its
// written report (the child then ends by its signal); each beside a plain write of the same bytes, the
// second in a child that then ends the same way. Also the C library's backtrace written as symbols, and the
// size the debug information adds to the program file. After the run, a table puts each report beside its
// plain write and the goal: under 50 ms for each report.
#include "excreport/exc_magic.h"
#include "excreport/fb09_layout.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void plainWrite(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    close(fd);
}

double now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The mean seconds of one report and of the plain write of its bytes, for the summary after the run.
struct Figure {
    double Report = -1, PlainWrite = -1;
};
Figure throwFigure, signalFigure;

// Lines of a report's call stack that name a source file and line.
int resolvedFrames(const std::string& report)
{
    int n = 0;
    for (size_t at = report.find(", line "); at != std::string::npos; at = report.find(", line ", at + 1)) ++n;
    return n;
}

__attribute__((noinline)) void descend(int depth)
{
    if (depth == 0) throw std::runtime_error("benchmark failure");
    descend(depth - 1);
    asm volatile("");
}

__attribute__((noinline, no_sanitize("null"))) void faultDeep(int depth, volatile int* p)
{
    if (depth == 0) *p = 1;
    else faultDeep(depth - 1, p);
    asm volatile("");
}

// The report of one throw 20 frames deep, as the first benchmark writes it.
std::string throwReport()
{
    TExcMagic& m = ExcMagic();
    m.LogFile = folder() + "/ExcMagic.Log";
    m.Options = 0;
    m.SuppressRecursion = false;  // every one of the 20 frames is its own entry, resolved to file and line
    unlink(m.LogFile.c_str());
    try {
        descend(19);
    } catch (const std::exception& e) {
        ShowApplicationException(e);
    }
    std::string report = readFile(m.LogFile);
    unlink(m.LogFile.c_str());
    return report;
}

void BM_ThrowToWrittenReport(benchmark::State& state)
{
    TExcMagic& m = ExcMagic();
    int resolved = 0;
    double total = 0;
    for (auto _ : state) {
        m.LogFile = folder() + "/ExcMagic.Log";
        m.Options = 0;
        m.SuppressRecursion = false;
        const double start = now();
        try {
            descend(19);
        } catch (const std::exception& e) {
            ShowApplicationException(e);
        }
        total += now() - start;
        resolved = 0;
        for (int i = 0; i < m.CallStackList().Count(); ++i) resolved += m.CallStackList()[i].Line != -1;
        unlink(m.LogFile.c_str());
        if (resolved < 20) {
            state.SkipWithError("no report of 20 resolved frames");
            break;
        }
    }
    if (state.iterations()) throwFigure.Report = total / double(state.iterations());
    state.counters["resolved_frames"] = resolved;
}
BENCHMARK(BM_ThrowToWrittenReport)->Unit(benchmark::kMicrosecond);

// Reference: the same report's bytes written with one plain write.
void BM_Reference_PlainWriteOfTheThrowReport(benchmark::State& state)
{
    const std::string report = throwReport();
    const std::string path = folder() + "/plain.log";
    double total = 0;
    for (auto _ : state) {
        const double start = now();
        plainWrite(path, report);
        total += now() - start;
        unlink(path.c_str());
    }
    if (state.iterations()) throwFigure.PlainWrite = total / double(state.iterations());
    state.counters["bytes"] = double(report.size());
}
BENCHMARK(BM_Reference_PlainWriteOfTheThrowReport)->Unit(benchmark::kMicrosecond);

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

// ---- fatal signals -------------------------------------------------------------------------------------

// Runs Body in a child that ends by SIGSEGV; the time from the child's mark (taken just before the fault)
// to its end as the parent sees it.
template <class F>
double timeChild(F Body)
{
    static double* mark = static_cast<double*>(
        mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *mark = 0;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        Body(mark);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double end = now();
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGSEGV || *mark == 0) return -1;
    return end - *mark;
}

void faultChild(double* mark)
{
    TExcMagic& m = ExcMagic();
    m.LogFile = folder() + "/signal.log";
    m.Options = 0;
    m.SuppressRecursion = false;
    *mark = now();
    faultDeep(19, nullptr);
}

void BM_FatalSignalToWrittenReport(benchmark::State& state)
{
    const std::string log = folder() + "/signal.log";
    int resolved = 0;
    double total = 0;
    for (auto _ : state) {
        unlink(log.c_str());
        const double seconds = timeChild(faultChild);
        const std::string report = readFile(log);
        resolved = resolvedFrames(report);
        if (seconds < 0 || resolved < 20) {
            state.SkipWithError("no report of 20 resolved frames");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations()) signalFigure.Report = total / double(state.iterations());
    state.counters["resolved_frames"] = resolved;
}
BENCHMARK(BM_FatalSignalToWrittenReport)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reference: a child that writes the same report's bytes with one plain write, then ends by the same
// signal without a handler.
void BM_Reference_PlainWriteOfTheSignalReport(benchmark::State& state)
{
    const std::string log = folder() + "/signal.log";
    unlink(log.c_str());
    if (timeChild(faultChild) < 0) state.SkipWithError("no report");
    static std::string report;
    report = readFile(log);
    const std::string path = folder() + "/plain-signal.log";
    double total = 0;
    for (auto _ : state) {
        const double seconds = timeChild([&](double* mark) {
            ExcMagic().SetEnabled(false);
            *mark = now();
            plainWrite(path, report);
            raise(SIGSEGV);
        });
        unlink(path.c_str());
        if (seconds < 0) {
            state.SkipWithError("the child did not end by its signal");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations()) signalFigure.PlainWrite = total / double(state.iterations());
    state.counters["bytes"] = double(report.size());
}
BENCHMARK(BM_Reference_PlainWriteOfTheSignalReport)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

void printSummary()
{
    constexpr double Target = 50e-3;
    std::printf("\n%-52s %12s %14s %8s\n", "to the written report (mean)", "report ms", "plain write ms", "goal");
    const struct {
        const char* What;
        const Figure& F;
    } rows[] = {{"C++ throw, 20 frames resolved to file and line", throwFigure},
                {"fatal signal, 20 frames resolved (child to its end)", signalFigure}};
    for (const auto& r : rows) {
        const bool met = r.F.Report >= 0 && r.F.Report < Target;
        std::printf("%-52s %12.3f %14.3f %8s\n", r.What, r.F.Report * 1e3, r.F.PlainWrite * 1e3,
                    r.F.Report < 0 ? "no run" : met ? "met" : "MISSED");
    }
    std::printf("goal: each report < %.0f ms\n", Target * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    std::system(("rm -rf " + folder()).c_str());
    return 0;
}
