#include "editor/edit_list.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace {

// RAII pair of BeginUpdate/EndUpdate that also closes the update when a notification throws.
class UpdateScope {
public:
    explicit UpdateScope(TzvEditList& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateScope() { list_.EndUpdate(); }

private:
    TzvEditList& list_;
};

} // namespace

TzvEditList::~TzvEditList()
{
    ClearLines();
}

TzvEditList::Line TzvEditList::MakeLine(std::string_view text, TzvRange range)
{
    if (text.empty())
        return Line{nullptr, range};
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    char* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + length + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, text.data(), length);
    block[sizeof length + length] = '\0';
    return Line{block, range};
}

void TzvEditList::FreeLine(Line& line)
{
    std::free(line.block);
    line.block = nullptr;
}

void TzvEditList::ClearLines()
{
    for (Line& line : lines_)
        FreeLine(line);
    lines_.clear();
}

void TzvEditList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::string_view TzvEditList::Strings(int index) const
{
    CheckIndex(index);
    const char* block = lines_[index].block;
    if (!block)
        return {};
    std::uint32_t length;
    std::memcpy(&length, block, sizeof length);
    return std::string_view(block + sizeof length, length);
}

const char* TzvEditList::CStr(int index) const
{
    CheckIndex(index);
    const char* block = lines_[index].block;
    return block ? block + sizeof(std::uint32_t) : "";
}

TzvRange TzvEditList::Objects(int index) const
{
    CheckIndex(index);
    return lines_[index].range;
}

void TzvEditList::SetObjects(int index, TzvRange range)
{
    CheckIndex(index);
    lines_[index].range = range;
}

void TzvEditList::BeginUpdate()
{
    if (updateCount_++ == 0 && OnChanging)
        OnChanging();
}

void TzvEditList::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0 && OnChange)
        OnChange();
}

void TzvEditList::EndLoad()
{
    if (loadLock_ > 0 && --loadLock_ == 0 && lines_.empty())
        Add("");
}

void TzvEditList::Add(std::string_view text)
{
    UpdateScope update(*this);
    lines_.push_back(MakeLine(text, 0));
    if (NotifyAdded)
        NotifyAdded();
}

void TzvEditList::Insert(int index, std::string_view text)
{
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    UpdateScope update(*this);
    lines_.insert(lines_.begin() + index, MakeLine(text, 0));
    if (NotifyInserted)
        NotifyInserted(index);
}

void TzvEditList::Delete(int index)
{
    CheckIndex(index);
    UpdateScope update(*this);
    if (index == 0 && Count() == 1) {
        Line replacement = MakeLine("", lines_[0].range);
        FreeLine(lines_[0]);
        lines_[0] = replacement;
    } else {
        FreeLine(lines_[index]);
        lines_.erase(lines_.begin() + index);
    }
    if (NotifyDeleted)
        NotifyDeleted(index);
}

void TzvEditList::Put(int index, std::string_view text)
{
    CheckIndex(index);
    UpdateScope update(*this);
    Line replacement = MakeLine(text, lines_[index].range);
    FreeLine(lines_[index]);
    lines_[index] = replacement;
    if (NotifyReplaced)
        NotifyReplaced(index);
}

void TzvEditList::Clear()
{
    UpdateScope update(*this);
    if (NotifyClearing)
        NotifyClearing();
    ClearLines();
    if (loadLock_ == 0)
        lines_.push_back(MakeLine("", 0));
}

std::string TzvEditList::Text() const
{
    std::size_t total = 0;
    for (int i = 0; i < Count(); ++i)
        total += Strings(i).size() + 2;
    std::string result;
    result.reserve(total);
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            result += "\r\n";
        result += Strings(i);
    }
    return result;
}

void TzvEditList::SplitInto(std::string_view text)
{
    std::size_t lineCount = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lineCount;
    lines_.reserve(lines_.size() + lineCount + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        lines_.push_back(MakeLine(text.substr(start, end - start), 0));
        if (end < text.size() && text[end] == '\r')
            ++end;
        if (end < text.size() && text[end] == '\n')
            ++end;
        start = end;
    }
}

// The whole text is replaced in one pass; listeners hear NotifyClearing and NotifyTextSet (not one
// NotifyAdded per line) and the list never gains a stray empty first line.
void TzvEditList::SetTextStr(std::string_view text)
{
    UpdateScope update(*this);
    if (NotifyClearing)
        NotifyClearing();
    ClearLines();
    SplitInto(text);
    if (lines_.empty() && loadLock_ == 0)
        lines_.push_back(MakeLine("", 0));
    if (NotifyTextSet)
        NotifyTextSet();
}

void TzvEditList::AddStrings(const std::vector<std::string>& lines)
{
    UpdateScope update(*this);
    for (const std::string& line : lines)
        lines_.push_back(MakeLine(line, 0));
    if (NotifyBulkLoaded)
        NotifyBulkLoaded();
}

void TzvEditList::Assign(const TzvEditList& source)
{
    if (&source == this)
        return;
    BeginLoad();
    try {
        UpdateScope update(*this);
        if (NotifyClearing)
            NotifyClearing();
        ClearLines();
        lines_.reserve(source.lines_.size());
        for (int i = 0; i < source.Count(); ++i)
            lines_.push_back(MakeLine(source.Strings(i), 0));
        if (NotifyTextSet)
            NotifyTextSet();
        if (NotifyBulkLoaded)
            NotifyBulkLoaded();
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}

void TzvEditList::LoadFromFile(const std::string& fileName)
{
    std::string text;
    {
        std::ifstream in(fileName, std::ios::binary);
        if (!in)
            throw EFOpenError("Cannot open file \"" + fileName + "\"");
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (!in && !text.empty())
            throw EReadError("Cannot read file \"" + fileName + "\"");
    }
    BeginLoad();
    try {
        UpdateScope update(*this);
        if (NotifyClearing)
            NotifyClearing();
        ClearLines();
        SplitInto(text);
        std::string().swap(text);  // the file's bytes are no longer needed while the list settles
        if (NotifyTextSet)
            NotifyTextSet();
        if (NotifyBulkLoaded)
            NotifyBulkLoaded();
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}

void TzvEditList::SaveToFile(const std::string& fileName) const
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        throw EFCreateError("Cannot create file \"" + fileName + "\"");
    for (int i = 0; i < Count(); ++i) {
        const std::string_view line = Strings(i);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.write("\r\n", 2);
    }
    if (!out)
        throw EWriteError("Cannot write file \"" + fileName + "\"");
}
