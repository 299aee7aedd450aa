/*
 * Implements a list of strings with one object pointer per entry: a base class that works through
 * virtual storage calls, and a descendant that keeps its entries in a vector. Loading text, comma
 * text and assignment clear the list and go back through the virtual adding methods, so the
 * descendant's sorting and duplicate rules apply to them too. The vector list frames its content
 * changes with Changing and Changed, which stay quiet while the base's update count is above zero.
 * Text lookup and sorting share CompareStrings, so a sorted list must be ordered again when that
 * comparison changes.
 */
#include "platform/core/string_list.h"

#include "platform/core/memory_pages.h"

#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/core/streams.h"
#include "platform/core/sysutils.h"

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const char* Format, int Data) const
{
    // Replaces the first %d and no other: "List index out of bounds (%d)" with 5 ends in "(5)".
    // Without a %d, Data is dropped.
    std::string msg = Format;
    size_t p = msg.find("%d");
    if (p != std::string::npos) msg.replace(p, 2, std::to_string(Data));
    throw EStringListError(msg);
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const
{
    return AnsiCompareText(S1, S2);
}

void TStrings::Put(int Index, const std::string& S)
{
    // The object is read before Delete removes the entry, because the replacement has to carry it
    // on. The update bracket makes both steps one change for listeners.
    TObject* obj = GetObject(Index);
    BeginUpdate();
    try {
        Delete(Index);
        InsertObject(Index, S, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TStrings::Add(const std::string& S)
{
    int index = GetCount();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject)
{
    int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

namespace {
// Keeps BeginUpdate/EndUpdate balanced when a step raises.
struct UpdateGuard {
    TStrings& s;
    explicit UpdateGuard(TStrings& list) : s(list) { s.BeginUpdate(); }
    ~UpdateGuard() { s.EndUpdate(); }
};
}  // namespace

void TStrings::AddStrings(const TStrings& Strings)
{
    UpdateGuard guard(*this);
    // Reading the count once lets a list be added to itself: the loop ends after the original
    // entries instead of following its own growth.
    const int n = Strings.GetCount();
    for (int i = 0; i < n; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

void TStrings::Assign(const TPersistent* Source)
{
    if (auto* src = dynamic_cast<const TStrings*>(Source)) {
        // Clear would empty the source as well, so self-assignment has to leave before it.
        if (src == this) return;
        UpdateGuard guard(*this);
        Clear();
        AddStrings(*src);
        return;
    }
    TPersistent::Assign(Source);
}

int TStrings::IndexOf(const std::string& S) const
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& Name) const
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        size_t p = s.find('=');
        // An entry without "=" does not match even when its whole text equals Name; "=x" has the
        // empty name.
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::Exchange(int Index1, int Index2)
{
    UpdateGuard guard(*this);
    std::string s = Get(Index1);
    TObject* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
}

// NewIndex counts in the list after the removal and is also the final index: for a, b, c, Move(0,
// 2) leaves b, c and then inserts at 2, giving b, c, a.
void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex) return;
    UpdateGuard guard(*this);
    std::string s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
}

// Objects are not compared, and strings are compared byte by byte instead of through
// CompareStrings, so a descendant's case rule has no effect.
bool TStrings::Equals(const TStrings& Strings) const
{
    const int n = GetCount();
    if (n != Strings.GetCount()) return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != Strings.Get(i)) return false;
    return true;
}

std::string TStrings::Names(int Index) const
{
    std::string s = Get(Index);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& Name) const
{
    int i = IndexOfName(Name);
    if (i < 0) return std::string();
    std::string s = Get(i);
    // IndexOfName has already made sure that there is a "=". The value starts after the first one:
    // "a=b=c" gives "b=c".
    return s.substr(s.find('=') + 1);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value)
{
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        if (i < 0) i = Add(std::string());
        Put(i, Name + "=" + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const
{
    std::string r;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        r += Get(i);
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(const std::string& Value)
{
    // Makes the clearing and the additions one change. "a\r\n\r\nb" gives a, an empty entry and b;
    // an empty Value leaves no entries.
    UpdateGuard guard(*this);
    Clear();
    size_t i = 0;
    while (i < Value.size()) {
        size_t start = i;
        while (i < Value.size() && Value[i] != '\r' && Value[i] != '\n') ++i;
        Add(Value.substr(start, i - start));
        // CR LF, a lone CR and a lone LF each end one line.
        if (i < Value.size() && Value[i] == '\r') {
            ++i;
            if (i < Value.size() && Value[i] == '\n') ++i;
        } else if (i < Value.size()) {
            ++i;
        }
    }
}

std::string TStrings::CommaText() const
{
    const int n = GetCount();
    // Without this case the result would be an empty text, the same as for a list with no entries.
    if (n == 1 && Get(0).empty()) return "\"\"";
    std::string r;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        bool quote = false;
        for (char c : s) {
            unsigned char u = static_cast<unsigned char>(c);
            // The unsigned value keeps UTF-8 bytes from 0x80 up out of the control range. The
            // entries a, b c and d"e give a,"b c","d""e".
            if (u <= ' ' || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (i > 0) r += ',';
        r += quote ? AnsiQuotedStr(s, '"') : s;
    }
    return r;
}

void TStrings::SetCommaText(const std::string& Value)
{
    UpdateGuard guard(*this);
    Clear();
    const size_t n = Value.size();
    size_t p = 0;
    auto blank = [&](size_t i) { return i < n && Value[i] != 0 && static_cast<unsigned char>(Value[i]) <= ' '; };
    while (blank(p)) ++p;
    while (p < n) {
        std::string s;
        if (Value[p] == '"') {
            ++p;
            while (p < n) {
                if (Value[p] == '"') {
                    // Two quotes in a row stand for one and the entry goes on; a single one closes
                    // it. Without a closing quote the entry runs to the end.
                    if (p + 1 < n && Value[p + 1] == '"') {
                        s += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += Value[p++];
            }
        } else {
            size_t start = p;
            while (p < n && static_cast<unsigned char>(Value[p]) > ' ' && Value[p] != ',') ++p;
            s = Value.substr(start, p - start);
        }
        Add(s);
        while (blank(p)) ++p;
        // Takes one comma and the blanks after it. In "a,,b" the second comma is left for the next
        // round, where the unquoted branch reads nothing and adds the empty entry; after "a," the
        // loop ends.
        if (p < n && Value[p] == ',') {
            do
                ++p;
            while (blank(p));
        }
        if (p < n && Value[p] == 0) break;
    }
}

void TStrings::BeginUpdate()
{
    // SetUpdateState runs while the count is still 0, because Changing fires its event at 0 and
    // not above. EndUpdate lowers the count first for the same reason.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate()
{
    if (updateCount_ == 0) return;
    --updateCount_;
    if (updateCount_ == 0) SetUpdateState(false);
}

void TStrings::LoadFromFile(const std::string& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& FileName) const
{
    TReplaceFileStream stream(FileName);
    SaveToStream(stream);
    // Reached once the whole text has been written; an exception in SaveToStream leaves the method
    // before the commit.
    stream.Commit();
}

void TStrings::LoadFromStream(TStream& Stream)
{
    // Reading starts at the current position. The second resize cuts the text to the bytes really
    // read, and with nothing left the list is just cleared.
    int64_t size = Stream.Size() - Stream.Position();
    std::string text;
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        text.resize(static_cast<size_t>(Stream.Read(text.data(), size)));
    }
    SetText(text);
}

void TStrings::SaveToStream(TStream& Stream) const
{
    std::string text = Text();
    Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---------------------------------------------------------------- TStringList

TStringList::~TStringList()
{
    OnChange = nullptr;
    OnChanging = nullptr;
}

std::string TStringList::Get(int Index) const
{
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
    return items_[Index]->text;
}

std::string TStringList::Text() const
{
    std::size_t size = 0;
    for (const auto& item : items_)
        size += item->text.size() + 2;
    std::string r;
    r.reserve(size);
    CommitStringRoom(r, size);
    for (const auto& item : items_) {
        r += item->text;
        r += "\r\n";
    }
    return r;
}

TObject* TStringList::GetObject(int Index) const
{
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
    return items_[Index]->object;
}

void TStringList::Put(int Index, const std::string& S)
{
    if (sorted_) Error("Operation not allowed on sorted string list", 0);
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
    Changing();
    items_[Index]->text = S;
    Changed();
}

// Allowed on a sorted list, since objects take no part in the order.
void TStringList::PutObject(int Index, TObject* AObject)
{
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
    Changing();
    items_[Index]->object = AObject;
    Changed();
}

void TStringList::Insert(int Index, const std::string& S)
{
    if (sorted_) Error("Operation not allowed on sorted string list", 0);
    if (Index < 0 || Index > GetCount()) Error(SListIndexError, Index);
    InsertItem(Index, S, nullptr);
}

// Checks neither the index nor sorted_. Insert does both first, while AddObject passes the end or
// a place from Find, which is how a sorted list grows. Changing comes first so that its handler
// still sees the old contents.
void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject)
{
    Changing();
    items_.insert(items_.begin() + Index, std::make_unique<Item>(Item{S, AObject}));
    Changed();
}

void TStringList::Delete(int Index)
{
    if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
    Changing();
    items_.erase(items_.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty()) return;
    Changing();
    items_.clear();
    Changed();
}

int TStringList::Add(const std::string& S)
{
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const std::string& S, TObject* AObject)
{
    int index;
    if (!sorted_) {
        index = GetCount();
    } else if (Find(S, index)) {
        // Find has set index in both outcomes. With dupIgnore the existing entry keeps its own
        // object and AObject is dropped; dupAccept falls through and inserts in front of the equal
        // entries.
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) Error("String list does not allow duplicates", 0);
    }
    InsertItem(index, S, AObject);
    return index;
}

int TStringList::IndexOf(const std::string& S) const
{
    if (!sorted_) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

void TStringList::Exchange(int Index1, int Index2)
{
    if (Index1 < 0 || Index1 >= GetCount()) Error(SListIndexError, Index1);
    if (Index2 < 0 || Index2 >= GetCount()) Error(SListIndexError, Index2);
    Changing();
    std::swap(items_[Index1], items_[Index2]);
    Changed();
}

// L ends at the match or the insertion place. In a, c, e a search for d looks at c and moves L to
// 2, then looks at e and moves H to 1, so Index is 2.
bool TStringList::Find(const std::string& S, int& Index) const
{
    bool found = false;
    int L = 0;
    int H = GetCount() - 1;
    while (L <= H) {
        int I = (L + H) >> 1;
        int C = CompareStrings(items_[I]->text, S);
        if (C < 0) {
            L = I + 1;
        } else {
            H = I - 1;
            if (C == 0) {
                found = true;
                if (duplicates_ != dupAccept) L = I;
            }
        }
    }
    Index = L;
    return found;
}

// Compare gets indexes, not values, so P has to follow the pivot entry whenever a swap moves it.
// Compare sees the list half sorted and must not change it. The left part is sorted by recursion,
// the right part by the outer loop.
void TStringList::QuickSort(int L, int R, const TStringListSortCompare& Compare)
{
    int I, J;
    do {
        I = L;
        J = R;
        int P = (L + R) >> 1;
        do {
            // The bounds keep a comparator that is not a strict order from running off the range.
            while (I < R && Compare(*this, I, P) < 0) ++I;
            while (J > L && Compare(*this, J, P) > 0) --J;
            if (I <= J) {
                std::swap(items_[I], items_[J]);
                if (P == I)
                    P = J;
                else if (P == J)
                    P = I;
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J, Compare);
        L = I;
    } while (I < R);
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
    // A sorted list keeps its own order and ignores the call, so SetSorted and SetCaseSensitive
    // sort while sorted_ is false.
    if (sorted_ || GetCount() < 2 || !Compare) return;
    Changing();
    QuickSort(0, GetCount() - 1, Compare);
    Changed();
}

void TStringList::Sort()
{
    CustomSort([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.items_[a]->text, list.items_[b]->text);
    });
}

void TStringList::SetSorted(bool Value)
{
    if (sorted_ == Value) return;
    if (Value) Sort();
    sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (caseSensitive_ == Value) return;
    caseSensitive_ = Value;
    if (sorted_) {
        // The order depends on the comparison, so a sorted list is sorted again under the new one.
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

void TStringList::SetUpdateState(bool Updating)
{
    if (Updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const
{
    return caseSensitive_ ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}
