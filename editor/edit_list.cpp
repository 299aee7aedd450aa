#include "editor/edit_list.h"

#include "platform/core/replace_file_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first CR or LF in [from, end), or end: one pass over the bytes, sixteen at a time where it can.
const char* FindLineEnd(const char* from, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (hits != 0)
            return from + __builtin_ctz(static_cast<unsigned>(hits));
        from += 16;
    }
#endif
    while (from < end && *from != '\n' && *from != '\r')
        ++from;
    return from;
}

} // namespace

TzvEditList::~TzvEditList()
{
    ClearLines();
}

TzvEditList::Line TzvEditList::MakeLine(std::string_view text, TzvRange range)
{
    if (text.empty())
        return Line{"", 0, false, TzvRangeFlow::unknown, range};
    char* block = static_cast<char*>(std::malloc(text.size() + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return Line{block, static_cast<std::uint32_t>(text.size()), true, TzvRangeFlow::unknown, range};
}

void TzvEditList::FreeLine(Line& line)
{
    if (line.owned)
        std::free(const_cast<char*>(line.text));
    line = Line{"", 0, false, TzvRangeFlow::unknown, line.range};
}

void TzvEditList::ClearLines()
{
    lines_.ForEach([](Line& line) { FreeLine(line); });
    lines_.clear();
    chunks_.clear();
}

void TzvEditList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(ListIndexErrorText(index));
}

std::string_view TzvEditList::Strings(int index) const
{
    CheckIndex(index);
    return std::string_view(lines_[static_cast<std::size_t>(index)].text, lines_[static_cast<std::size_t>(index)].length);
}

const char* TzvEditList::CStr(int index) const
{
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)].text;
}

TzvRange TzvEditList::Objects(int index) const
{
    CheckIndex(index);
    return lines_[static_cast<std::size_t>(index)].range;
}

void TzvEditList::SetObjects(int index, TzvRange range)
{
    CheckIndex(index);
    lines_[static_cast<std::size_t>(index)].range = range;
}

void TzvEditList::BeginUpdate()
{
    ++changeCount_;
    if (updateCount_++ == 0 && OnChanging)
        OnChanging();
}

void TzvEditList::EndUpdate()
{
    ++changeCount_;  // also after the change, should anything have measured a line in the middle of it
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
    TzvEditListUpdate update(*this);
    if (journal_)
        journal_->push_back({TzvLineEdit::inserted, Count(), 0, {}, std::string(text)});
    lines_.push_back(MakeLine(text, 0));
    if (NotifyAdded)
        NotifyAdded();
}

void TzvEditList::Insert(int index, std::string_view text)
{
    if (index < 0 || index > Count())
        throw EStringListError(ListIndexErrorText(index));
    TzvEditListUpdate update(*this);
    if (journal_)
        journal_->push_back({TzvLineEdit::inserted, index, 0, {}, std::string(text)});
    lines_.insert(static_cast<std::size_t>(index), MakeLine(text, 0));
    if (NotifyInserted)
        NotifyInserted(index);
}

void TzvEditList::Delete(int index)
{
    CheckIndex(index);
    TzvEditListUpdate update(*this);
    if (journal_) {
        if (index == 0 && Count() == 1)
            journal_->push_back({TzvLineEdit::changed, 0, 0, Get(0), {}});
        else
            journal_->push_back({TzvLineEdit::deleted, index, 0, Get(index), {}});
    }
    if (index == 0 && Count() == 1) {
        Line replacement = MakeLine("", lines_[0u].range);
        FreeLine(lines_[0u]);
        lines_[0u] = replacement;
    } else {
        FreeLine(lines_[static_cast<std::size_t>(index)]);
        lines_.erase(static_cast<std::size_t>(index));
    }
    if (NotifyDeleted)
        NotifyDeleted(index);
}

void TzvEditList::Put(int index, std::string_view text)
{
    CheckIndex(index);
    TzvEditListUpdate update(*this);
    if (journal_) {
        // Only the bytes between the common start and the common end are kept.
        const std::string_view old = Strings(index);
        std::size_t head = 0;
        while (head < old.size() && head < text.size() && old[head] == text[head])
            ++head;
        std::size_t tail = 0;
        while (tail < old.size() - head && tail < text.size() - head &&
               old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
            ++tail;
        if (head != old.size() || head != text.size())
            journal_->push_back({TzvLineEdit::changed, index, static_cast<int>(head),
                                 std::string(old.substr(head, old.size() - head - tail)),
                                 std::string(text.substr(head, text.size() - head - tail))});
    }
    Line replacement = MakeLine(text, lines_[static_cast<std::size_t>(index)].range);
    FreeLine(lines_[static_cast<std::size_t>(index)]);
    lines_[static_cast<std::size_t>(index)] = replacement;
    if (NotifyReplaced)
        NotifyReplaced(index);
}

void TzvEditList::Clear()
{
    TzvEditListUpdate update(*this);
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

namespace {
constexpr std::size_t kMappedChunk = 1 << 20;
} // namespace

TzvEditList::Chunk::Chunk(std::size_t size) : data_(nullptr), size_(size + 1), mapped_(size_ >= kMappedChunk)
{
    if (mapped_) {
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(p);
    } else {
        data_ = new char[size_];
    }
}

TzvEditList::Chunk::~Chunk()
{
    if (mapped_)
        munmap(data_, size_);
    else
        delete[] data_;
}

std::size_t TzvEditList::SplitLines(char* data, std::size_t start, std::size_t limit, bool final,
                                    TzvBlockedArray<Line>& into, std::size_t* searched)
{
    while (start < limit) {
        // The line ends at the first CR or LF (CR LF, a lone CR or a lone LF); bytes already searched
        // for the line that was incomplete before are not searched again.
        const std::size_t from = searched != nullptr ? std::max(start, std::min(*searched, limit)) : start;
        const std::size_t end = static_cast<std::size_t>(FindLineEnd(data + from, data + limit) - data);
        // Unless the text ends here, a line is complete only once its end, and what follows a CR, is in.
        if (!final && (end == limit || (data[end] == '\r' && end + 1 == limit))) {
            if (searched != nullptr)
                *searched = end;
            break;
        }
        const std::size_t next = end + (data[end] == '\r' && end + 1 < limit && data[end + 1] == '\n' ? 2 : 1);
        data[end] = '\0';
        into.push_back(Line{data + start, static_cast<std::uint32_t>(end - start), false, TzvRangeFlow::unknown, 0});
        start = next;
    }
    return start;
}

void TzvEditList::SplitChunk(std::unique_ptr<Chunk> chunk, std::size_t size)
{
    char* const data = chunk->data();
    data[size] = '\0';
    SplitLines(data, 0, size, true, lines_);
    chunks_.push_back(std::move(chunk));
}

std::unique_ptr<TzvEditList::Chunk> TzvEditList::CopyToChunk(std::string_view text)
{
    auto chunk = std::make_unique<Chunk>(text.size());
    std::memcpy(chunk->data(), text.data(), text.size());
    return chunk;
}

// The whole text is replaced in one pass; listeners hear NotifyClearing and NotifyTextSet (not one
// NotifyAdded per line) and the list never gains a stray empty first line.
void TzvEditList::SetTextStr(std::string_view text)
{
    TzvEditListUpdate update(*this);
    if (NotifyClearing)
        NotifyClearing();
    ClearLines();
    SplitChunk(CopyToChunk(text), text.size());
    if (lines_.empty() && loadLock_ == 0)
        lines_.push_back(MakeLine("", 0));
    if (NotifyTextSet)
        NotifyTextSet();
}

void TzvEditList::AddStrings(const std::vector<std::string>& lines)
{
    TzvEditListUpdate update(*this);
    for (const std::string& line : lines)
        lines_.push_back(MakeLine(line, 0));
    if (NotifyBulkLoaded)
        NotifyBulkLoaded();
}

void TzvEditList::Assign(const TzvEditList& source)
{
    if (&source == this)
        return;
    LoadLines([&] {
        for (int i = 0; i < source.Count(); ++i)
            lines_.push_back(MakeLine(source.Strings(i), 0));
    });
}

void TzvEditList::LoadLines(const std::function<void()>& fill)
{
    BeginLoad();
    try {
        TzvEditListUpdate update(*this);
        if (NotifyClearing)
            NotifyClearing();
        ClearLines();
        fill();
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
    std::unique_ptr<Chunk> chunk;
    std::size_t size = 0;
    TzvBlockedArray<Line> loaded;
    {
        std::ifstream in(fileName, std::ios::binary);
        if (!in)
            throw EFOpenError("Cannot open file \"" + fileName + "\"");
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        in.seekg(0, std::ios::beg);
        size = length > 0 ? static_cast<std::size_t>(length) : 0;
        chunk = std::make_unique<Chunk>(size);
        char* const data = chunk->data();
        data[size] = '\0';
        // Each piece is split into lines while its bytes are still in the cache.
        constexpr std::size_t kPiece = 256 * 1024;
        std::size_t have = 0;
        std::size_t start = 0;
        std::size_t searched = 0;
        while (have < size) {
            const std::size_t piece = std::min(kPiece, size - have);
            in.read(data + have, static_cast<std::streamsize>(piece));
            if (static_cast<std::size_t>(in.gcount()) != piece)
                throw EReadError("Cannot read file \"" + fileName + "\"");
            have += piece;
            start = SplitLines(data, start, have, have == size, loaded, &searched);
        }
    }
    LoadLines([&] {
        lines_ = std::move(loaded);
        chunks_.push_back(std::move(chunk));
    });
}

void TzvEditList::SaveToFile(const std::string& fileName) const
{
    TReplaceFileStream out(fileName);
    std::string chunk;
    for (int i = 0; i < Count(); ++i) {
        chunk += Strings(i);
        chunk += "\r\n";
        if (chunk.size() >= (1 << 16)) {
            out.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
            chunk.clear();
        }
    }
    out.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
    out.Commit();
}
