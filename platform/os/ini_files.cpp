// INI files and the registry store viewed as sections.
#include "platform/os/ini_files.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/core/replace_file_stream.h"
#include "platform/core/sysutils.h"
#include "platform/os/registry.h"

namespace {

// Accepts decimal text through TryStrToInt and hex with a $ or 0x prefix, surrounding blanks
// ignored: $1F gives 1 * 16 + 15 = 31. The hex branch leaves value untouched when it fails.
bool ParseInteger(const std::string& text, int& value)
{
    const std::string t = Trim(text);
    if (t.size() > 1 && (t[0] == '$' || (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')))) {
        const std::string digits = t.substr(t[0] == '$' ? 1 : 2);
        // Eight hex digits fill 32 bits, so the limit keeps v from overflowing; a bare 0x is no
        // number.
        if (digits.empty() || digits.size() > 8)
            return false;
        unsigned v = 0;
        for (char c : digits) {
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                : -1;
            if (d < 0)
                return false;
            v = v * 16 + unsigned(d);
        }
        // Eight digits can set the top bit: $FFFFFFFF comes out as -1.
        value = static_cast<int>(v);
        return true;
    }
    return TryStrToInt(t, value);
}

std::string Slashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

}  // namespace

// --- TIniFile

TIniFile::TIniFile(const std::string& FileName) : fileName_(FileName) { Load(); }

// Sections that repeat, compared without case, are merged into the first one, while repeated keys
// inside a section are all kept. A file that cannot be opened leaves the store empty.
void TIniFile::Load()
{
    sections_.clear();
    std::ifstream in(fileName_, std::ios::binary);
    std::string line;
    IniSection* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t.front() == '[') {
            // A missing ] is tolerated: [Main gives Main, and text after the ] is ignored.
            const std::size_t close = t.find(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = nullptr;
            for (IniSection& s : sections_)
                if (SameText(s.name, name))
                    current = &s;
            if (!current) {
                sections_.push_back({name, {}});
                // The pointer is taken after push_back, which may move the sections; one taken
                // earlier could dangle.
                current = &sections_.back();
            }
            continue;
        }
        const std::size_t eq = t.find('=');
        // Lines before the first section and lines without = are ignored.
        if (!current || eq == std::string::npos)
            continue;
        // Splits at the first =, so a=b=c gives key a with value b=c.
        current->entries.push_back({Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))});
    }
}

// Rebuilds the whole file from sections_; lines that Load skipped, such as those starting with ;,
// are not in it.
void TIniFile::Save() const
{
    std::ostringstream out;
    for (const IniSection& s : sections_) {
        out << '[' << s.name << "]\r\n";
        for (const Entry& e : s.entries)
            out << e.key << '=' << e.value << "\r\n";
        out << "\r\n";
    }
    ReplaceFile(fileName_, out.str());
}

const TIniFile::IniSection* TIniFile::FindSection(const std::string& name) const
{
    for (const IniSection& s : sections_)
        if (SameText(s.name, name))
            return &s;
    return nullptr;
}

// The first match wins, so of repeated keys in a section the topmost one is read and rewritten.
const TIniFile::Entry* TIniFile::FindEntry(const std::string& section, const std::string& ident) const
{
    if (const IniSection* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (SameText(e.key, ident))
                return &e;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    const Entry* e = FindEntry(Section, Ident);
    if (!e)
        return Default;
    std::string v = e->value;
    // The size check keeps a lone quote mark, which is both front and back, from being taken for a
    // pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    // The const finders serve here too; the cast is allowed because this method is not const and
    // sections_ belongs to this object.
    auto* s = const_cast<IniSection*>(FindSection(Section));
    if (!s) {
        sections_.push_back({Section, {}});
        s = &sections_.back();
    }
    // a line holds one value: line ends inside it would start new keys
    std::string value = Value;
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    auto* e = const_cast<Entry*>(FindEntry(Section, Ident));
    if (e)
        e->value = value;
    else
        s->entries.push_back({Ident, value});
    Save();
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    int v = 0;
    // Goes through ReadString, so a quoted number such as "12" is read as 12.
    return ParseInteger(ReadString(Section, Ident, ""), v) ? v : Default;
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const
{
    // Any nonzero number counts as true; text that is no number, such as yes, gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    return FindEntry(Section, Ident) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const
{
    std::vector<std::string> keys;
    if (const auto* s = FindSection(Section))
        for (const Entry& e : s->entries)
            keys.push_back(e.key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const auto& s : sections_)
        names.push_back(s.name);
    return names;
}

void TIniFile::EraseSection(const std::string& Section)
{
    std::erase_if(sections_, [&](const IniSection& s) { return SameText(s.name, Section); });
    Save();
}

// Removes every entry with that name, so a repeated key does not reappear with its next value. The
// file is rewritten even when nothing matched.
void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    for (auto& s : sections_)
        if (SameText(s.name, Section))
            std::erase_if(s.entries, [&](const Entry& e) { return SameText(e.key, Ident); });
    Save();
}

// --- TRegIniFile

TRegIniFile::TRegIniFile(const std::string& FileName) : key_(Slashed(FileName)) {}

std::string TRegIniFile::SectionPath(const std::string& Section) const
{
    const std::string section = Slashed(Section);
    if (section.empty())
        return "\\" + key_;
    return "\\" + key_ + (key_.empty() ? "" : "\\") + section;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(Section)) || !reg.ValueExists(Ident))
        return Default;
    // The type is asked first because TRegistry's readers throw on a value of another type; binary
    // data and data that was not understood give Default.
    switch (reg.GetDataType(Ident)) {
    case rdString: return reg.ReadString(Ident);
    case rdInteger: return IntToStr(reg.ReadInteger(Ident));
    default: return Default;
    }
}

// Creates the section's key when needed. A store that cannot be written makes TRegistry throw
// ERegistryException, which passes through to the caller.
void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    TRegistry reg;
    if (reg.OpenKey(SectionPath(Section), true))
        reg.WriteString(Ident, Value);
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(Section)) || !reg.ValueExists(Ident))
        return Default;
    // A number written by WriteInteger is stored as text and goes through ParseInteger below; a
    // dword value is returned directly.
    if (reg.GetDataType(Ident) == rdInteger)
        return reg.ReadInteger(Ident);
    int v = 0;
    return reg.GetDataType(Ident) == rdString && ParseInteger(reg.ReadString(Ident), v) ? v : Default;
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TRegIniFile::SectionExists(const std::string& Section) const
{
    TRegistry reg;
    return reg.KeyExists(SectionPath(Section));
}

std::vector<std::string> TRegIniFile::ReadSection(const std::string& Section) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(Section)))
        return {};
    return reg.GetValueNames();
}

std::vector<std::string> TRegIniFile::ReadSections() const
{
    TRegistry reg;
    // The empty section stands for key_, whose direct subkeys are the sections.
    if (!reg.OpenKeyReadOnly(SectionPath("")))
        return {};
    return reg.GetKeyNames();
}

// An empty Section stands for key_ itself and deletes the whole branch.
void TRegIniFile::EraseSection(const std::string& Section)
{
    TRegistry reg;
    reg.DeleteKey(SectionPath(Section));
}

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    TRegistry reg;
    // Opened without creating, so deleting from a section that does not exist leaves no empty key
    // behind.
    if (reg.OpenKey(SectionPath(Section), false))
        reg.DeleteValue(Ident);
}
