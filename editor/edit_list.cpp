#include "editor/edit_list.h"

#include "platform/core/replace_file_stream.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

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

// A malloc'd copy of the bytes with a NUL after them; nullptr for no bytes.
char* CopyBytes(std::string_view bytes)
{
    if (bytes.empty())
        return nullptr;
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    return block;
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

void TzvEditList::InsertLine(int index, std::string_view text)
{
    Line line = MakeLine(text, 0);
    try {
        lines_.insert(static_cast<std::size_t>(index), line);
    } catch (...) {
        FreeLine(line);
        throw;
    }
}

void TzvEditList::FreeLine(Line& line)
{
    if (line.owned)
        std::free(const_cast<char*>(line.text));
    line = Line{"", 0, false, TzvRangeFlow::unknown, line.range};
}

char* TzvEditList::TakeText(Line& line)
{
    char* text = line.owned ? const_cast<char*>(line.text) : CopyBytes({line.text, line.length});
    line = Line{"", 0, false, TzvRangeFlow::unknown, line.range};
    return text;
}

TzvEditList::Line TzvEditList::Spliced(const Line& line, std::size_t at, std::size_t count, std::string_view text)
{
    const std::size_t size = line.length - count + text.size();
    if (size == 0)
        return Line{"", 0, false, TzvRangeFlow::unknown, line.range};
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (!block)
        throw std::bad_alloc();
    std::memcpy(block, line.text, at);
    if (!text.empty())
        std::memcpy(block + at, text.data(), text.size());
    std::memcpy(block + at + text.size(), line.text + at + count, line.length - at - count);
    block[size] = '\0';
    return Line{block, static_cast<std::uint32_t>(size), true, TzvRangeFlow::unknown, line.range};
}

void TzvEditList::ReserveJournal()
{
    if (journal_ && journal_->size() == journal_->capacity())
        journal_->reserve(std::max<std::size_t>(1, journal_->capacity() * 2));
}

namespace {

std::size_t LengthBytes(std::size_t length)
{
    std::size_t n = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++n;
    }
    return n;
}

// Writes a line into a block of lines that went: its length (seven bits a byte, low bits first), then its
// bytes; returns where the next line goes.
char* WriteLine(char* at, std::string_view line)
{
    for (std::size_t length = line.size();; length >>= 7) {
        *at++ = static_cast<char>((length & 0x7f) | (length >= 0x80 ? 0x80 : 0));
        if (length < 0x80)
            break;
    }
    if (!line.empty())
        std::memcpy(at, line.data(), line.size());
    return at + line.size();
}

// Makes room in such a block for `size` bytes in all; the block grows to powers of two, so that a run of many
// lines that join it one after another is copied a few times at most.
void GrowLines(char*& block, std::uint32_t used, std::size_t size)
{
    if (size > 0xffffffffu)
        throw std::length_error("line block too long");
    if (block == nullptr || std::bit_ceil(size) != std::bit_ceil(std::size_t{used})) {
        char* grown = static_cast<char*>(std::realloc(block, std::bit_ceil(size)));
        if (!grown)
            throw std::bad_alloc();
        block = grown;
    }
}

// The next line of such a block, from `at` on.
std::string_view NextLine(const char* block, std::size_t& at)
{
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(block[at++]);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    const std::string_view line(block + at, length);
    at += length;
    return line;
}

} // namespace

void TzvLineEdit::Settle()
{
    // A block of lines keeps no room to grow once its step is over.
    if (kind_ == deleted && text_ != nullptr && std::bit_ceil(std::size_t{textLength_}) != textLength_)
        if (char* exact = static_cast<char*>(std::realloc(text_, textLength_)))
            text_ = exact;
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
    ReserveJournal();
    InsertLine(Count(), text);
    JournalInserted(Count() - 1);
    if (NotifyAdded)
        NotifyAdded();
}

void TzvEditList::Insert(int index, std::string_view text)
{
    if (index < 0 || index > Count())
        throw EStringListError(ListIndexErrorText(index));
    TzvEditListUpdate update(*this);
    ReserveJournal();
    InsertLine(index, text);
    JournalInserted(index);
    if (NotifyInserted)
        NotifyInserted(index);
}

void TzvEditList::InsertLines(int index, const std::vector<std::string_view>& texts)
{
    if (index < 0 || index > Count())
        throw EStringListError(ListIndexErrorText(index));
    if (texts.empty())
        return;
    TzvEditListUpdate update(*this);
    ReserveJournal();
    std::vector<Line> run;
    run.reserve(texts.size());
    try {
        for (const std::string_view text : texts)
            run.push_back(MakeLine(text, 0));
        lines_.insert(static_cast<std::size_t>(index), run.begin(), run.size());
    } catch (...) {
        for (Line& line : run)
            FreeLine(line);
        throw;
    }
    const int count = static_cast<int>(run.size());
    JournalInserted(index, count);
    TellInserted(index, count);
}

void TzvEditList::JournalInserted(int index, int count)
{
    if (!journal_)
        return;
    if (!journal_->empty()) {
        TzvLineEdit& last = journal_->back();
        if (last.kind_ == TzvLineEdit::inserted && last.index_ + last.at_ == index) {
            last.at_ += count;
            return;
        }
    }
    journal_->push_back({TzvLineEdit::inserted, index, count, 0, nullptr, 0});
}

void TzvEditList::JournalDeleted(int index, int count)
{
    if (!journal_)
        return;
    // Lines deleted one after another upwards (the way that moves the fewest others) join one block, the
    // last line first. The block grows before a new entry joins the journal, so that a failure leaves none.
    ReserveJournal();
    const bool joins = !journal_->empty() && journal_->back().kind_ == TzvLineEdit::deleted &&
                       journal_->back().index_ == index + count;
    std::size_t size = joins ? journal_->back().textLength_ : 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t length = lines_[static_cast<std::size_t>(index + i)].length;
        size += LengthBytes(length) + length;
    }
    if (joins) {
        GrowLines(journal_->back().text_, journal_->back().textLength_, size);
    } else {
        char* text = nullptr;
        GrowLines(text, 0, size);
        journal_->push_back({TzvLineEdit::deleted, index + count, 0, 0, text, 0});
    }
    TzvLineEdit& run = journal_->back();
    char* at = run.text_ + run.textLength_;
    for (int i = count - 1; i >= 0; --i) {
        const Line& line = lines_[static_cast<std::size_t>(index + i)];
        at = WriteLine(at, {line.text, line.length});
    }
    run.textLength_ = static_cast<std::uint32_t>(size);
    run.index_ = index;
    run.at_ += count;
}

void TzvEditList::UnjournalDeleted(int index, int count, std::size_t entries)
{
    if (!journal_)
        return;
    if (journal_->size() > entries) {
        journal_->pop_back();
        return;
    }
    TzvLineEdit& run = journal_->back();
    for (int i = 0; i < count; ++i) {
        const std::size_t length = lines_[static_cast<std::size_t>(index + i)].length;
        run.textLength_ -= static_cast<std::uint32_t>(LengthBytes(length) + length);
    }
    run.index_ = index + count;
    run.at_ -= count;
}

void TzvEditList::TellInserted(int index, int count)
{
    if (NotifyLinesInserted)
        NotifyLinesInserted(index, count);
    else if (NotifyInserted)
        for (int i = 0; i < count; ++i)
            NotifyInserted(index + i);
}

void TzvEditList::TellDeleted(int index, int count)
{
    if (NotifyLinesDeleted)
        NotifyLinesDeleted(index, count);
    else if (NotifyDeleted)
        for (int i = count - 1; i >= 0; --i)
            NotifyDeleted(index + i);
}

void TzvEditList::Delete(int index)
{
    CheckIndex(index);
    TzvEditListUpdate update(*this);
    Line& line = lines_[static_cast<std::size_t>(index)];
    const bool only = index == 0 && Count() == 1;
    if (journal_ && only) {
        // The only line is emptied rather than deleted: the journal takes its bytes.
        ReserveJournal();
        const std::size_t length = line.length;
        char* text = TakeText(line);
        journal_->push_back({TzvLineEdit::changed, 0, 0, 0, text, length});
    } else if (journal_) {
        JournalDeleted(index, 1);
        FreeLine(line);
    } else {
        FreeLine(line);
    }
    if (!only)
        lines_.erase(static_cast<std::size_t>(index));
    if (NotifyDeleted)
        NotifyDeleted(index);
}

void TzvEditList::DeleteLines(int index, int count)
{
    CheckIndex(index);
    count = std::min(count, Count() - index);
    if (count <= 1 || count == Count()) {
        for (int i = index + count - 1; i >= index; --i)
            Delete(i);
        return;
    }
    TzvEditListUpdate update(*this);
    const std::size_t entries = journal_ ? journal_->size() : 0;
    JournalDeleted(index, count);
    try {
        lines_.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count), FreeLine);
    } catch (...) {
        UnjournalDeleted(index, count, entries);
        throw;
    }
    TellDeleted(index, count);
}

void TzvEditList::Put(int index, std::string_view text)
{
    CheckIndex(index);
    TzvEditListUpdate update(*this);
    Line& line = lines_[static_cast<std::size_t>(index)];
    ReserveJournal();
    Line replacement = MakeLine(text, line.range);
    if (journal_) {
        // The whole line changes: the journal takes the old bytes as they are, with no search for what changed.
        // Bytes the line borrows from a loaded text are copied for it, which can fail while the new line is
        // still ours alone.
        const std::size_t length = line.length;
        char* old = nullptr;
        try {
            old = TakeText(line);
        } catch (...) {
            FreeLine(replacement);
            throw;
        }
        journal_->push_back({TzvLineEdit::changed, index, 0, text.size(), old, length});
    } else {
        FreeLine(line);
    }
    line = replacement;
    if (NotifyReplaced)
        NotifyReplaced(index);
}

void TzvEditList::Replace(int index, int at, int count, std::string_view text)
{
    CheckIndex(index);
    Line& line = lines_[static_cast<std::size_t>(index)];
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(std::max(at, 0)), line.length);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), line.length - from);
    if (n == 0 && text.empty())
        return;
    TzvEditListUpdate update(*this);
    Line replacement = Spliced(line, from, n, text);
    if (journal_) {
        try {
            ReserveJournal();
            journal_->push_back({TzvLineEdit::changed, index, static_cast<int>(from), text.size(),
                                 CopyBytes({line.text + from, n}), n});
        } catch (...) {
            FreeLine(replacement);
            throw;
        }
    }
    FreeLine(line);
    line = replacement;
    if (NotifyReplaced)
        NotifyReplaced(index);
}

void TzvEditList::TakeBack(TzvLineEdit& edit)
{
    TzvEditListUpdate update(*this);
    switch (edit.kind()) {
    case TzvLineEdit::inserted: {
        // The lines go, and the edit keeps their bytes in one block to bring them back.
        const int n = std::clamp(edit.at_, 0, std::max(Count() - edit.index_, 0));
        std::size_t size = 0;
        for (int i = 0; i < n; ++i) {
            const std::size_t length = lines_[static_cast<std::size_t>(edit.index_ + i)].length;
            size += LengthBytes(length) + length;
        }
        if (size > 0xffffffffu)
            throw std::length_error("line block too long");
        char* block = static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
        if (!block)
            throw std::bad_alloc();
        char* at = block;
        for (int i = n - 1; i >= 0; --i) {
            const Line& line = lines_[static_cast<std::size_t>(edit.index_ + i)];
            at = WriteLine(at, {line.text, line.length});
        }
        try {
            lines_.erase(static_cast<std::size_t>(edit.index_), static_cast<std::size_t>(n), FreeLine);
        } catch (...) {
            std::free(block);
            throw;
        }
        std::free(edit.text_);
        edit.text_ = block;
        edit.textLength_ = static_cast<std::uint32_t>(size);
        edit.at_ = n;
        edit.kind_ = TzvLineEdit::deleted;
        if (n > 0)
            TellDeleted(edit.index_, n);
        return;
    }
    case TzvLineEdit::deleted: {
        // The lines come back from the block (the last line first) and go into the array at once, in order.
        const int index = std::clamp(edit.index_, 0, Count());
        std::vector<Line> run(static_cast<std::size_t>(std::max(edit.at_, 0)));
        std::size_t at = 0;
        std::size_t first = run.size();
        try {
            while (first > 0 && at < edit.textLength_)
                run[--first] = MakeLine(NextLine(edit.text_, at), 0);
            lines_.insert(static_cast<std::size_t>(index), run.begin() + static_cast<std::ptrdiff_t>(first),
                          run.size() - first);
        } catch (...) {
            for (std::size_t k = first; k < run.size(); ++k)
                FreeLine(run[k]);
            throw;
        }
        // The edit holds the change the other way round before anyone hears of the lines.
        const int n = static_cast<int>(run.size() - first);
        std::free(edit.text_);
        edit.text_ = nullptr;
        edit.textLength_ = 0;
        edit.index_ = index;
        edit.at_ = n;
        edit.kind_ = TzvLineEdit::inserted;
        if (n > 0)
            TellInserted(index, n);
        return;
    }
    case TzvLineEdit::changed: {
        // The bytes the line holds in the change's place and those the edit holds trade places.
        if (edit.index_ < 0 || edit.index_ >= Count())
            return;
        Line& line = lines_[static_cast<std::size_t>(edit.index_)];
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(std::max(edit.at_, 0)), line.length);
        const std::size_t n = std::min<std::size_t>(edit.length_, line.length - from);
        Line replacement = Spliced(line, from, n, {edit.text_ ? edit.text_ : "", edit.textLength_});
        char* taken = nullptr;
        try {
            taken = CopyBytes({line.text + from, n});
        } catch (...) {
            FreeLine(replacement);
            throw;
        }
        edit.length_ = edit.textLength_;
        std::free(edit.text_);
        edit.text_ = taken;
        edit.textLength_ = static_cast<std::uint32_t>(n);
        edit.at_ = static_cast<std::int32_t>(from);
        FreeLine(line);
        line = replacement;
        if (NotifyReplaced)
            NotifyReplaced(edit.index_);
        return;
    }
    }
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
        InsertLine(Count(), line);
    if (NotifyBulkLoaded)
        NotifyBulkLoaded();
}

void TzvEditList::Assign(const TzvEditList& source)
{
    if (&source == this)
        return;
    LoadLines([&] {
        for (int i = 0; i < source.Count(); ++i)
            InsertLine(Count(), source.Strings(i));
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
