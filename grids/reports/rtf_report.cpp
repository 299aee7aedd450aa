// TEkRTF: the component, a run's outline, the template reader and the header rewrite.
#include "grids/reports/rtf_report.h"

#include <cstring>
#include <fstream>

#include "grids/reports/rtf_run.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/os/shell.h"

namespace {

const TEkColor StandardColors[16] = {
    {0, 0, 0},       {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255},   {255, 0, 0},
    {255, 255, 0},   {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
    {128, 0, 0},     {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};

const char* const CantReadFileText = "Can't read file ";
const char* const CantWriteOutputText = "Can not write output file";
const char* const NoCharsetText = "Can't define font charset in input file";
const char* const FontEntriesText = "Can not read font table from input file";
const char* const FontTableText = "Can't read font table from input file";
const char* const ColorTableText = "Can't read color table from input file";
const char* const InfoText = "Can't read document info from input file";

}  // namespace

const TEkColor& TEkRTF::StandardColor(int Index) { return StandardColors[Index & 15]; }

TEkRTF::TEkRTF(TComponent* owner) : TComponent(owner) {}
TEkRTF::~TEkRTF() = default;

int TEkRTF::VariableIndex(const std::string& Name) const
{
    for (int i = 0; i < varList_.Count(); ++i) {
        const std::string& line = varList_[i];
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq >= 1 && SameText(line.substr(0, eq), Name))
            return i + 1;
    }
    return 0;
}

std::string TEkRTF::VariableValue(int Number) const
{
    if (Number < 1 || Number > varList_.Count())
        return {};
    const std::string& line = varList_[Number - 1];
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && eq >= 1 ? line.substr(eq + 1) : std::string();
}

void TEkRTF::RunReport(const std::vector<TDataSet*>& Datasets, int ShowCommand)
{
    (void)ShowCommand;  // the desktop's handler chooses how to show the document
    bool ok = true;
    try {
        if (DisableControls)
            for (TDataSet* d : Datasets)
                d->DisableControls();
        Generate(Datasets);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        ShellOpen(OutFile);
        if (OnFinished)
            OnFinished(this);
    }
    if (DisableControls)
        for (TDataSet* d : Datasets)
            d->EnableControls();
}

void TEkRTF::Generate(const std::vector<TDataSet*>& Datasets)
{
    lastError_.clear();
    Run run(*this);
    run.sets = Datasets;
    try {
        run.Generate();
    } catch (const std::exception& e) {
        lastError_ = e.what();
        throw EIOError(CantWriteOutputText);
    }
}

// ---------------------------------------------------------------------------------------------------------
TEkRTF::Run::~Run() = default;

int TEkRTF::Run::BackslashesBefore(int p) const
{
    int n = 0;
    for (int q = p - 1; q >= 1 && At(q) == '\\'; --q)
        ++n;
    return n;
}

// The template's line breaks and raw tabs are layout and are passed over, except right after a
// backslash that starts a control: "\<CR>" is a paragraph mark, and passing over the CR would join the
// backslash to what follows ("\<CR>{" would turn into an escaped brace).
bool TEkRTF::Run::Read(int p) const { return At(p) >= 32 || BackslashesBefore(p) % 2 == 1; }

// The character at p as the reader returns it: such a paragraph mark as "\<LF>", which readers take more
// widely than "\<CR>" (the LF of a CR LF is then passed over as layout).
char TEkRTF::Run::CharAt(int p) const { return At(p) == '\r' ? '\n' : static_cast<char>(At(p)); }

char TEkRTF::Run::Next()
{
    while (pos <= len) {
        const int p = pos++;
        if (Read(p))
            return CharAt(p);
    }
    return 26;
}

// The k-th character that Next would return from here on. Line breaks are skipped throughout, not only
// at the k-th place: a template's "\r\n\pard" must not look like an escaped backslash.
char TEkRTF::Run::Peek(int k) const
{
    for (int p = pos, seen = 0; p <= len; ++p)
        if (Read(p) && ++seen == k)
            return CharAt(p);
    return 26;
}

bool TEkRTF::Run::PeekWord(const char* w) const
{
    for (int i = 0; w[i]; ++i)
        if (Peek(i + 1) != w[i])
            return false;
    return true;
}

char TEkRTF::Run::NextRow()
{
    const char c = Next();
    if (c == '\\') {
        if (PeekWord("trowd")) {
            rowStart = pos - 1;
            rowDepth = depth;
        } else if (PeekWord("row") && !std::isalpha(static_cast<unsigned char>(Peek(4))))
            rowStart = 0;
    }
    return c;
}

int TEkRTF::Run::Find(const std::string& what, int from) const
{
    if (from > len)
        return 0;
    const std::size_t at = std::string_view(buf.data(), static_cast<std::size_t>(len)).find(what, static_cast<std::size_t>(from - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void TEkRTF::Run::Count(char c)
{
    if (escape)
        escape = false;
    else if (c == '\\')
        escape = true;
    else if (c == '{')
        ++depth;
    else if (c == '}')
        --depth;
}

void TEkRTF::Run::Write(const std::string& s)
{
    for (char c : s)
        Count(c);
    WriteBytes(s);
}

void TEkRTF::Run::WriteBytes(std::string_view s)
{
    pending += s;
    if (pending.size() >= (1 << 20))
        Flush();
}

void TEkRTF::Run::BalanceTo(int Depth)
{
    while (depth > Depth)
        Write('}');
    while (depth < Depth)
        Write('{');
}

void TEkRTF::Run::Flush()
{
    if (out && !pending.empty())
        out->WriteBuffer(pending.data(), static_cast<int64_t>(pending.size()));
    pending.clear();
}

void TEkRTF::Run::Generate()
{
    charsetText = std::to_string(rtf.Charset);
    langText = std::to_string(rtf.Lang);
    for (std::size_t i = 0; i < sets.size(); ++i)
        names.emplace_back(UpperCase(sets[i]->Name()), static_cast<char>('a' + i));
    LoadCodePage();

    std::ifstream in(rtf.Infile(), std::ios::binary);
    if (in)
        buf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (buf.empty())
        throw EIOError(CantReadFileText + rtf.Infile());
    len = static_cast<int>(buf.size());
    buf.append(2, '\0');
    pos = 1;

    // An older document of the name stays until the new one is whole.
    out = std::make_unique<TReplaceFileStream>(rtf.OutFile);
    RewriteHeader();
    while (!End())
        ScanBody();
    Flush();
    out->Commit();
    out.reset();
}

// ---------------------------------------------------------------------------------------------------------
namespace {

// From the character after an opening brace, the characters up to its balancing brace (excluded); false
// when the template ends first. Escaped braces do not count.
template <class NextFn, class EndFn>
bool ReadGroupRest(NextFn next, EndFn atEnd, std::string& into, int depth)
{
    while (depth > 0) {
        if (atEnd())
            return false;
        const char c = next();
        if (c == '\\') {
            into += c;
            if (atEnd())
                return false;
            into += next();
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return true;
        into += c;
    }
    return true;
}

}  // namespace

void TEkRTF::Run::RewriteHeader()
{
    auto next = [this] { return Next(); };
    auto atEnd = [this] { return End(); };

    // font table: copied up to "\fonttbl", then each font group with its character set replaced
    const int fontTable = Find("\\fonttbl", pos);
    if (fontTable == 0)
        throw EBadRtfFormat(FontTableText);
    while (pos < fontTable + 8)
        Write(Next());
    std::vector<std::string> entries;
    for (;;) {
        if (End())
            throw EBadRtfFormat(FontEntriesText);
        const char c = Next();
        if (c == '}')
            break;
        if (c == '\\') {
            Next();  // an escaped brace between the groups is text: dropped with its backslash
            continue;
        }
        if (c != '{')
            continue;  // text outside a group of its own is dropped
        std::string entry = "{";
        if (!ReadGroupRest(next, atEnd, entry, 1))
            throw EBadRtfFormat(FontEntriesText);
        entries.push_back(entry + "}");
    }
    for (std::string& e : entries) {
        const std::size_t at = e.find("fcharset");
        if (at != std::string::npos) {
            std::size_t d = at + 8, end = d;
            while (end < e.size() && std::isdigit(static_cast<unsigned char>(e[end])))
                ++end;
            if (end == d)
                throw EBadRtfFormat(NoCharsetText);
            e.replace(d, end - d, charsetText);
        }
        Write(e);
    }

    // colour table: the template's colours, then the 16 standard colours
    std::vector<TEkColor> colors;
    colorBase = 1;
    const int colorTable = Find("\\colortbl", pos);
    if (colorTable) {
        Write("}");
        while (pos <= colorTable)
            Write(Next());
        pos = colorTable + 9;
        Write("colortbl");
        std::string rest;
        if (!ReadGroupRest(next, atEnd, rest, 1))
            throw EBadRtfFormat(ColorTableText);
        // a table that starts with a colour has no empty entry 0: its colours keep their indexes
        const std::size_t first = rest.find_first_not_of(' ');
        if (first != std::string::npos && rest[first] != ';')
            colorBase = 0;
        auto numberAfter = [&](std::size_t at) {
            int v = 0;
            for (; at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])); ++at)
                v = std::min(v * 10 + (rest[at] - '0'), 256);  // any longer number means 255 all the same
            return static_cast<std::uint8_t>(std::min(v, 255));
        };
        for (std::size_t r = rest.find("red"); r != std::string::npos; r = rest.find("red", r + 3)) {
            TEkColor c;
            c.Red = numberAfter(r + 3);
            const std::size_t g = rest.find("green", r), b = rest.find("blue", r);
            if (g != std::string::npos) c.Green = numberAfter(g + 5);
            if (b != std::string::npos) c.Blue = numberAfter(b + 4);
            colors.push_back(c);
        }
    } else if (Find("\\colortbl", 1)) {
        throw EBadRtfFormat(ColorTableText);  // only before the font table: no place to read it from
    } else {
        Write("}{\\colortbl");
    }
    templateColors = static_cast<int>(colors.size());
    std::string list = colorBase ? ";" : "";
    auto entry = [&](const TEkColor& c) {
        list += "\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) + "\\blue" +
                std::to_string(c.Blue) + ";";
    };
    for (const TEkColor& c : colors)
        entry(c);
    for (const TEkColor& c : StandardColors)
        entry(c);
    Write(list + "}");

    // document information, copied as it is
    const int info = Find("\\info", pos);
    if (info) {
        while (pos < info + 5)
            Write(Next());
        std::string rest;
        if (!ReadGroupRest(next, atEnd, rest, 1))
            throw EBadRtfFormat(InfoText);
        Write(rest + "}");
    } else if (Find("\\info", 1)) {
        throw EBadRtfFormat(InfoText);
    }
}
