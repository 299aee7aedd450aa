// Packing an exception log and encoding an attachment, beside the raw library calls that do the same
// core work: zlib deflating the same 32 KB blocks, and Qt's one-shot base64. LZX packs the same inputs as
// MSZIP, and every cabinet benchmark reports the cabinet's size ("cabinet_bytes") and its share of the
// input ("ratio").
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "extlib/mail/base64_stream.h"
#include "extlib/mail/cab_file.h"
#include "platform/core/streams.h"
#include "tests/extlib/mail/sample_texts.h"

namespace {

std::string LogText(size_t size)
{
    std::string s;
    unsigned n = 0;
    while (s.size() < size) {
        s += "----- 12.02.2026 10:" + std::to_string(n % 60) + " ----- Access violation at address 00"
            + std::to_string(n * 7919 % 100000) + " in module Quorvex\r\n";
        ++n;
    }
    s.resize(size);
    return s;
}

struct Folder {
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("quorvex-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

const size_t kLogSize = 4 << 20;

const std::string& Log()
{
    static const std::string log = LogText(kLogSize);
    return log;
}

// Ten megabytes of prose, the size the LZX writer is judged by.
const std::string& Text()
{
    static const std::string text = extlib_test::textBytes(10 << 20, 2);
    return text;
}

// Packs one file of the given contents as the component does.
void Pack(benchmark::State& state, const std::string& contents, TCompressionType type, TLZXMemory memory)
{
    Folder folder;
    std::string source = (folder.path / "ExcMagic.Log").string();
    std::string cabinet = (folder.path / "ExcMagic.cab").string();
    std::FILE* f = std::fopen(source.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    for (auto _ : state) {
        TCABFile cab;
        cab.CABFile = cabinet;
        cab.CompressionType = type;
        cab.LZXMemory = memory;
        cab.CABFileContents().Add(source);
        benchmark::DoNotOptimize(cab.Build());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contents.size()));
    auto size = static_cast<double>(std::filesystem::file_size(cabinet));
    state.counters["cabinet_bytes"] = size;
    state.counters["ratio"] = size / static_cast<double>(contents.size());
}

// The argument is the LZX window's bits (15 to 21).
TLZXMemory Memory(const benchmark::State& state)
{
    return static_cast<TLZXMemory>(state.range(0) - 15);
}

void BM_CabinetMsZip(benchmark::State& state)
{
    Pack(state, Log(), typMSZIP, lzxLowest);
}
BENCHMARK(BM_CabinetMsZip)->Unit(benchmark::kMillisecond);

void BM_CabinetLzx(benchmark::State& state)
{
    Pack(state, Log(), typLZX, Memory(state));
}
BENCHMARK(BM_CabinetLzx)->Arg(15)->Arg(18)->Arg(21)->Unit(benchmark::kMillisecond);

void BM_CabinetMsZipText(benchmark::State& state)
{
    Pack(state, Text(), typMSZIP, lzxLowest);
}
BENCHMARK(BM_CabinetMsZipText)->Unit(benchmark::kMillisecond);

void BM_CabinetLzxText(benchmark::State& state)
{
    Pack(state, Text(), typLZX, Memory(state));
}
BENCHMARK(BM_CabinetLzxText)->DenseRange(15, 21)->Unit(benchmark::kMillisecond);

// Reference: only zlib's work, each 32 KB block deflated on its own in memory.
void BM_ZlibBlocksReference(benchmark::State& state)
{
    std::string log = Log();
    std::string out(deflateBound(nullptr, 32768) + 64, '\0');
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (size_t pos = 0; pos < log.size(); pos += 32768) {
            deflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(log.data() + pos);
            z.avail_in = static_cast<uInt>(std::min<size_t>(32768, log.size() - pos));
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
        }
        deflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLogSize));
}
BENCHMARK(BM_ZlibBlocksReference)->Unit(benchmark::kMillisecond);

// The attachment path: 1024-byte writes into the encoding stream over a memory stream.
void BM_Base64Stream(benchmark::State& state)
{
    std::string bytes = LogText(1 << 20);
    for (auto _ : state) {
        TMemoryStream target;
        {
            TBase64EncodingStream encoder(&target);
            for (size_t pos = 0; pos < bytes.size(); pos += 1024)
                encoder.WriteBuffer(bytes.data() + pos, int64_t(std::min<size_t>(1024, bytes.size() - pos)));
        }
        benchmark::DoNotOptimize(target.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Base64Stream)->Unit(benchmark::kMicrosecond);

// Reference: Qt's one-shot encoding of the same bytes (no line breaks).
void BM_QtBase64Reference(benchmark::State& state)
{
    QByteArray bytes = QByteArray::fromStdString(LogText(1 << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes.toBase64());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_QtBase64Reference)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
