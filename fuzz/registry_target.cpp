// The registry store: (0) a settings file from the input is read, one value is written, and every value
// that could be read before reads the same afterwards; (1) names and values from the input are written and
// read back, or refused with the store's error.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <unistd.h>

#include "fuzz/fuzz_targets.h"
#include "platform/os/registry.h"
#include "platform/os/registry_damage.h"

namespace {

struct Stored {
    TRegDataType type = rdUnknown;
    std::string text;
    std::int32_t number = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Stored&) const = default;
};

using Snapshot = std::map<std::string, Stored>;  // "key path|value name" (lower case) -> value

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void Collect(const std::string& path, int depth, Snapshot& out)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly("\\" + path))
        return;
    for (const std::string& name : reg.GetValueNames()) {
        Stored v;
        v.type = reg.GetDataType(name);
        switch (v.type) {
        case rdString: v.text = reg.ReadString(name); break;
        case rdInteger: v.number = reg.ReadInteger(name); break;
        case rdBinary: v.bytes = reg.ReadBinaryData(name); break;
        case rdUnknown: continue;  // kept, but no value to compare
        }
        out[Lower(path) + "|" + Lower(name)] = v;
    }
    if (depth < 8)
        for (const std::string& child : reg.GetKeyNames())
            Collect(path.empty() ? child : path + "\\" + child, depth + 1, out);
}

// Points the store at a file of this process for the length of one input.
class PrivateFile {
public:
    PrivateFile()
    {
        if (const char* old = std::getenv("QUORVEX_REGISTRY"))
            saved_ = old;
        file_ = "/tmp/quorvex-fuzz-registry-" + std::to_string(::getpid()) + ".reg";
        ::setenv("QUORVEX_REGISTRY", file_.c_str(), 1);
        ::unlink(file_.c_str());
        SetRegistryDamageHandler([this](const std::string&, const std::string& kept) { kept_.push_back(kept); });
    }
    ~PrivateFile()
    {
        SetRegistryDamageHandler(nullptr);
        for (const std::string& kept : kept_)
            ::unlink(kept.c_str());
        ::unlink(file_.c_str());
        ::unlink((file_ + ".lock").c_str());
        if (saved_.empty())
            ::unsetenv("QUORVEX_REGISTRY");
        else
            ::setenv("QUORVEX_REGISTRY", saved_.c_str(), 1);
    }
    const std::string& Name() const { return file_; }
    // The files the store set aside as unreadable during this input.
    const std::vector<std::string>& Kept() const { return kept_; }

private:
    std::string file_;
    std::vector<std::string> kept_;
    std::string saved_;
};

} // namespace

void FuzzRegistry(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    PrivateFile file;
    if (in.Byte() % 2 == 0) {
        const std::string input = in.Rest();
        {
            std::ofstream(file.Name(), std::ios::binary) << input;
        }
        Snapshot before;
        Collect("", 0, before);
        {
            TRegistry reg;
            reg.OpenKey("\\QuorvexFuzzWritten", true);
            reg.WriteString("Value", "written");
        }
        Snapshot after;
        Collect("", 0, after);
        for (const auto& [name, value] : before) {
            if (name.rfind("quorvexfuzzwritten", 0) == 0)
                continue;
            const auto it = after.find(name);
            FuzzCheck(it != after.end(), "a value survives a write: " + name);
            FuzzCheck(it->second == value, "a value reads the same after a write: " + name);
        }
        // A file the store could not read at all is kept beside, byte for byte, and only then replaced.
        FuzzCheck(file.Kept().size() <= 1, "an unreadable file is set aside once");
        if (!file.Kept().empty()) {
            FuzzCheck(before.empty(), "only a file without a readable value is set aside");
            std::ifstream kept(file.Kept()[0], std::ios::binary);
            FuzzCheck(std::string(std::istreambuf_iterator<char>(kept), {}) == input, "the file set aside is the input");
        }
        return;
    }
    const std::string key = in.Text(40);
    const std::string name = in.Text(40);
    const std::string text = in.Text(80);
    const std::int32_t number =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Int(0, 65535)) << 16 | static_cast<std::uint32_t>(in.Int(0, 65535)));
    TRegistry reg;
    try {
        if (!reg.OpenKey("\\K\\" + key, true))
            return;
    } catch (const ERegistryException&) {
        FuzzCheck(key.find_first_of("\r\n") != std::string::npos, "only a name with a line break is refused: " + key);
        return;
    }
    reg.WriteString(name, text);
    reg.WriteInteger(name + "#", number);
    TRegistry other;
    FuzzCheck(other.OpenKey("\\K\\" + key, false), "a created key exists: " + key);
    FuzzCheck(other.ReadString(name) == text, "a string reads back: " + key + " / " + name);
    FuzzCheck(other.ReadInteger(name + "#") == number, "a number reads back: " + key + " / " + name);
}
