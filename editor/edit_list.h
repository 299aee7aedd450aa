#pragma once
// The editor's line list: the text as lines without line ends, each with the highlighter range that
// holds at its start, and notifications through which the editor follows every change.
//
// Lines are small records in one array, so that inserting or deleting a line in a text of hundreds of
// thousands of lines moves only those records; a loaded text stays in the one buffer it was read into,
// so a 100 MB file costs about one and a half times its size and no allocation per line.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/blocked_array.h"
#include "editor/highlighter.h"

// One change of the line list, kept so that it can be taken back and made again. An entry holds exactly the
// bytes that are not in the lines at the moment: the text of lines that went, or the bytes a change replaced;
// lines that came, or the bytes that came into a line, stay where they are, in the lines. Lines that come or
// go one after another at one place are one entry, and lines that went are kept in one block (each line's
// length, then its bytes; the last line first). Taking a change back (TzvEditList::TakeBack) swaps those bytes with the lines', and
// the entry then holds the change the other way round, ready to be taken back again (made again).
class TzvLineEdit {
public:
    enum Kind : std::uint8_t { changed, inserted, deleted };

    // `text` (malloc'd, nullptr when empty) becomes the entry's.
    TzvLineEdit(Kind kind, int index, int at, std::size_t length, char* text, std::size_t textLength)
        : text_(text), textLength_(static_cast<std::uint32_t>(textLength)), index_(index), at_(at),
          length_(static_cast<std::uint32_t>(length)), kind_(kind)
    {
    }
    ~TzvLineEdit() { std::free(text_); }
    TzvLineEdit(TzvLineEdit&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)), textLength_(other.textLength_), index_(other.index_),
          at_(other.at_), length_(other.length_), kind_(other.kind_)
    {
    }
    TzvLineEdit& operator=(TzvLineEdit&& other) noexcept
    {
        if (this != &other) {
            std::free(text_);
            text_ = std::exchange(other.text_, nullptr);
            textLength_ = other.textLength_;
            index_ = other.index_;
            at_ = other.at_;
            length_ = other.length_;
            kind_ = other.kind_;
        }
        return *this;
    }
    TzvLineEdit(const TzvLineEdit&) = delete;
    TzvLineEdit& operator=(const TzvLineEdit&) = delete;

    Kind kind() const { return kind_; }
    int Index() const { return index_; }
    // Lines that came or went (from Index() on); 0 for a changed line.
    int Count() const { return kind_ == changed ? 0 : at_; }
    // Gives back the room a block of lines kept to grow (once no more lines join it).
    void Settle();

private:
    friend class TzvEditList;
    char* text_;               // the bytes not in the lines now
    std::uint32_t textLength_;
    std::int32_t index_;       // the (first) line
    std::int32_t at_;          // changed: where in the line the bytes are swapped; otherwise how many lines
    std::uint32_t length_;     // changed: how many bytes from `at_` the line holds instead of text_
    Kind kind_;
};

class TzvEditList {
public:
    TzvEditList() = default;
    ~TzvEditList();
    TzvEditList(const TzvEditList&) = delete;
    TzvEditList& operator=(const TzvEditList&) = delete;

    int Count() const { return static_cast<int>(lines_.size()); }
    // Line text; the view stays valid until that line changes. Raises EStringListError outside
    // 0..Count-1.
    std::string_view Strings(int index) const;
    // The same text, NUL-terminated (highlighters scan it in place).
    const char* CStr(int index) const;
    std::string Get(int index) const { return std::string(Strings(index)); }
    // The highlighter range stored with the line (the list's object slot).
    TzvRange Objects(int index) const;
    void SetObjects(int index, TzvRange range);
    // Calls visit(index, text, range, flow) for the lines from `index` on (text NUL-terminated, the stored
    // range and what the line does to ranges writable) while it answers true: a walk over many lines
    // without an index lookup per line.
    template <class F>
    void VisitRanges(int index, F&& visit)
    {
        if (index < 0)
            return;
        lines_.ForEachFrom(static_cast<std::size_t>(index), [&](std::size_t i, Line& line) {
            return visit(static_cast<int>(i), line.text, line.range, line.flow);
        });
    }

    // Each change runs inside BeginUpdate/EndUpdate, so OnChanging and OnChange run once around it
    // unless an outer update is open.
    void Add(std::string_view text);
    void Insert(int index, std::string_view text);
    // Inserts the lines before `index`, in order, as one change of the line array.
    void InsertLines(int index, const std::vector<std::string_view>& texts);
    // Deleting the only line empties it instead.
    void Delete(int index);
    // Deletes `count` lines from `index` on as one change of the line array; at least one line is left (as
    // Delete leaves it).
    void DeleteLines(int index, int count);
    // Replaces the text; the line keeps its range.
    void Put(int index, std::string_view text);
    // Replaces the line's bytes [at, at + count) (as far as the line reaches) by `text`, which must not lie in
    // that line; the line keeps its range. Costs one copy of the line, and the journal keeps only the bytes
    // replaced.
    void Replace(int index, int at, int count, std::string_view text);
    // Empties the list; outside a load lock one empty line remains.
    void Clear();
    // Lines joined with CR LF (no line end after the last line).
    std::string Text() const;
    // Splits at CR LF, lone CR and lone LF; a final line end adds no empty line.
    void SetTextStr(std::string_view text);
    void AddStrings(const std::vector<std::string>& lines);
    void Assign(const TzvEditList& source);
    // Reads the whole file as the text; raises EFOpenError when it cannot be read.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // Moves on with every change of the lines (every change runs inside an update): while it stands
    // still, every line holds the text it held, so what was measured on a line may be kept.
    std::uint64_t ChangeCount() const { return changeCount_; }
    void BeginLoad() { ++loadLock_; }
    // At the outermost end an empty list receives one empty line.
    void EndLoad();
    int LoadLock() const { return loadLock_; }

    // While set, every Add, Insert, Delete, Put and Replace appends its change here (a whole new text does
    // not: whoever keeps the journal starts over then).
    void SetJournal(std::vector<TzvLineEdit>* journal) { journal_ = journal; }
    std::vector<TzvLineEdit>* Journal() const { return journal_; }
    // Takes the change back (or makes it again, once taken back): the edit then holds it the other way round.
    // A change that no longer fits the lines (changed behind the journal's back) is left alone where it does
    // not fit. Not journaled.
    void TakeBack(TzvLineEdit& edit);

    std::function<void()> OnChanging;  // the outermost BeginUpdate
    std::function<void()> OnChange;    // the outermost EndUpdate

    std::function<void()> NotifyAdded;
    std::function<void()> NotifyClearing;
    std::function<void(int)> NotifyDeleted;
    std::function<void(int)> NotifyInserted;
    // A run of lines that came or went at once (InsertLines, DeleteLines, TakeBack); without these, each line
    // of the run is told to NotifyInserted or NotifyDeleted.
    std::function<void(int index, int count)> NotifyLinesInserted;
    std::function<void(int index, int count)> NotifyLinesDeleted;
    std::function<void()> NotifyTextSet;
    std::function<void(int)> NotifyReplaced;
    std::function<void()> NotifyBulkLoaded;

private:
    // A line's bytes end in a NUL. Lines of a loaded text point into one shared chunk (the text as
    // read, its line ends overwritten with NULs); a line changed later owns a block of its own.
    struct Line {
        const char* text;
        std::uint32_t length;
        bool owned;
        TzvRangeFlow flow;  // forgotten whenever the text changes
        TzvRange range;
    };
    static Line MakeLine(std::string_view text, TzvRange range);
    // Puts a new line of `text` before `index` (after the last from Count() on); the line is freed again should
    // the array fail to take it.
    void InsertLine(int index, std::string_view text);
    static void FreeLine(Line& line);
    // The line's bytes for a journal (its own block, or a copy of bytes it borrows); the line is left empty.
    // Raises std::bad_alloc, the line untouched, when the copy cannot be made.
    static char* TakeText(Line& line);
    // The line with its bytes [at, at + count) replaced by `text`, in a block of its own.
    static Line Spliced(const Line& line, std::size_t at, std::size_t count, std::string_view text);
    // Room for one more journal entry, so that appending it cannot fail once a line has changed.
    void ReserveJournal();
    // Journals the lines that came at `index` (joining the lines that came just before them).
    void JournalInserted(int index, int count = 1);
    // Journals the lines [index, index + count) that are about to go (joining the lines that went just below
    // them): their bytes are written into the run's block, the last line first.
    void JournalDeleted(int index, int count);
    // Takes back what JournalDeleted(index, count) added to a journal of `entries` entries (the lines are still
    // there), when they could not go after all.
    void UnjournalDeleted(int index, int count, std::size_t entries);
    void TellInserted(int index, int count);
    void TellDeleted(int index, int count);
    void CheckIndex(int index) const;
    void ClearLines();
    // Replaces every line with what `fill` adds, inside one load, so listeners hear NotifyClearing,
    // NotifyTextSet and NotifyBulkLoaded once; the load ends also when `fill` throws.
    void LoadLines(const std::function<void()>& fill);
    // A loaded text's bytes; large ones are mapped with their pages faulted in at once, which is
    // many times faster than touching fresh pages one by one.
    class Chunk {
    public:
        explicit Chunk(std::size_t size);
        ~Chunk();
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        char* data() const { return data_; }

    private:
        char* data_;
        std::size_t size_;
        bool mapped_;
    };
    // Splits data[start, limit) in place into lines appended to `into`; returns where the first line not
    // yet complete starts. With `final` the text ends at limit (and data[limit] is a NUL). `searched`, when
    // given, carries from call to call how far the incomplete line was searched for its end.
    static std::size_t SplitLines(char* data, std::size_t start, std::size_t limit, bool final,
                                  TzvBlockedArray<Line>& into, std::size_t* searched = nullptr);
    // Splits a chunk of `size` bytes (plus one spare byte) in place into lines and keeps the chunk.
    void SplitChunk(std::unique_ptr<Chunk> chunk, std::size_t size);
    static std::unique_ptr<Chunk> CopyToChunk(std::string_view text);

    TzvBlockedArray<Line> lines_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    int updateCount_ = 0;
    int loadLock_ = 0;
    std::uint64_t changeCount_ = 0;
    std::vector<TzvLineEdit>* journal_ = nullptr;
};

// A nested update of a line list that is closed again also when a notification inside it throws.
class TzvEditListUpdate {
public:
    explicit TzvEditListUpdate(TzvEditList& lines) : lines_(lines) { lines_.BeginUpdate(); }
    ~TzvEditListUpdate() { lines_.EndUpdate(); }
    TzvEditListUpdate(const TzvEditListUpdate&) = delete;
    TzvEditListUpdate& operator=(const TzvEditListUpdate&) = delete;

private:
    TzvEditList& lines_;
};
