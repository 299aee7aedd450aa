// The LZX cabinet writer, read back by an independent reader: the input chooses a window (15 to 21 bits)
// and splits its rest into one to four files; they are packed into one cabinet as the bug report does,
// and cabextract must test the cabinet clean and take out every file byte for byte.
//
// Input: window byte (0-6), file count byte (1-4), per file but the last a 3-byte little-endian size
// (cut to what is left), then the bytes of the files one after the other.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "extlib/mail/cabinet_builder.h"
#include "extlib/mail/lzx_encoder.h"
#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

// Removes the folder with everything in it when the run ends, however it ends.
struct TScratch {
    fs::path path;
    TScratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvex-fuzz-cab-XXXXXX").string();
        FuzzCheck(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
        path = pattern;
    }
    ~TScratch()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the command; its exit status and what it printed.
int Run(const std::string& command, std::string& output)
{
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    FuzzCheck(pipe != nullptr, "the reader can be started");
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

void FuzzCabinet(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const int windowBits = TLzxEncoder::MinWindowBits + in.Int(0, TLzxEncoder::MaxWindowBits - TLzxEncoder::MinWindowBits);
    const int count = in.Int(1, 4);
    std::vector<std::size_t> sizes;
    for (int i = 1; i < count; ++i)
        sizes.push_back(std::size_t(in.Byte()) | std::size_t(in.Byte()) << 8 | std::size_t(in.Byte()) << 16);
    std::string rest = in.Rest();

    TScratch scratch;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t take = i + 1 < count ? std::min(sizes[size_t(i)], rest.size() - at) : rest.size() - at;
        files.emplace_back("file" + std::to_string(i) + ".bin", rest.substr(at, take));
        at += take;
    }
    TCabinetParameters parameters;
    parameters.CabinetPath = scratch.path.string();
    parameters.CabinetName = "packed.cab";
    parameters.TempFolder = scratch.path.string();
    {
        TCabinetBuilder builder(parameters);
        for (const auto& [name, bytes] : files) {
            const fs::path source = scratch.path / name;
            std::ofstream(source, std::ios::binary) << bytes;
            builder.AddFile(source.string(), name, TLzxEncoder::CompressionCode(windowBits));
            fs::remove(source);
        }
        builder.Flush();
    }
    const fs::path cabinet = scratch.path / "packed.cab";
    const fs::path out = scratch.path / "out";
    fs::create_directory(out);
    std::string said;
    FuzzCheck(Run("cabextract -t '" + cabinet.string() + "'", said) == 0, "cabextract tests the cabinet clean: " + said);
    FuzzCheck(Run("cabextract -q -d '" + out.string() + "' '" + cabinet.string() + "'", said) == 0,
              "cabextract takes out every file: " + said);
    for (const auto& [name, bytes] : files)
        FuzzCheck(ReadAll(out / name) == bytes, name + " comes out as it went in");
}
