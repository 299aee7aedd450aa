/*
 * Walks a directory tree, tests each entry against attribute bits and wildcard masks, and counts
 * and totals the matches. TFilesScan::Execute resets the counters, splits the mask text once and
 * starts the recursive scan, which hands matches to the virtual FileFound while UpdateList is set;
 * TFilesScanner stores them in its TFilesList. With a sort order set, that list finds the place of
 * a new item by binary search, so its items must already be in that order. Stop only raises a flag
 * that the scan tests between entries.
 */
#include "controls/files_scanner.h"

#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"

#include <QString>

#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// ---- TFilesList -------------------------------------------------------------------------------------

int TFilesList::Compare(const TFileObject& a, const TFileObject& b) const
{
    switch (order_) {
    case soByName: {
        const QString x = QString::fromUtf8(a.Name.c_str()).toLower();
        const QString y = QString::fromUtf8(b.Name.c_str()).toLower();
        const int c = QString::localeAwareCompare(x, y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Size and time compare in reverse, so the largest and the newest come first: 10 against 20
    // gives 1, which puts 20 ahead.
    case soBySize: return a.Size < b.Size ? 1 : (a.Size > b.Size ? -1 : 0);
    case soByTime: return a.Time < b.Time ? 1 : (a.Time > b.Time ? -1 : 0);
    case soUnsort: break;
    }
    return 0;
}

// Needs a list already sorted by order_. On a match the search goes on to the left, so Index ends
// at the first of several equals. For sizes 30, 20, 20, 10 and a wanted 20, mid 1 matches and sets
// hi to 0, mid 0 is ahead of it and sets lo to 1, and Index is 1. An empty list gives 0 and false.
bool TFilesList::Find(const TFileObject& Item, int& Index) const
{
    bool found = false;
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(*items_[size_t(mid)], Item);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    Index = lo;
    return found;
}

int TFilesList::Add(std::unique_ptr<TFileObject> Item)
{
    int index = Count();
    // Only the position is used; the result of Find is dropped, so equal items are all kept.
    if (order_ != soUnsort) Find(*Item, index);
    items_.insert(items_.begin() + index, std::move(Item));
    return index;
}

void TFilesList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) return;
    items_.erase(items_.begin() + Index);
}

void TFilesList::Clear()
{
    items_.clear();
    // clear alone keeps the vector's capacity; this asks for that memory to be released too.
    items_.shrink_to_fit();
}

// Partitions around the middle item, recurses into the left part and loops on for the right one.
// Equal items may change places, so the sort is not stable.
void TFilesList::quickSort(int left, int right)
{
    while (left < right) {
        int i = left, j = right;
        // The swaps move the owning pointers and not the objects, so this raw pointer stays valid
        // while its item changes position.
        const TFileObject* pivot = items_[size_t((left + right) / 2)].get();
        do {
            while (Compare(*items_[size_t(i)], *pivot) < 0) ++i;
            while (Compare(*items_[size_t(j)], *pivot) > 0) --j;
            if (i <= j) {
                std::swap(items_[size_t(i)], items_[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) quickSort(left, j);
        left = i;
    }
}

void TFilesList::Sort()
{
    if (Count() > 1) quickSort(0, Count() - 1);
}

void TFilesList::SetSortOrder(TSortOptions Order)
{
    if (Order == order_) return;
    order_ = Order;
    Sort();
}

// ---- masks ------------------------------------------------------------------------------------------

std::vector<std::string> SplitFileMasks(const std::string& FileMask)
{
    // Blanks inside a piece are kept: "a b*.txt, *.h" gives "a b*.txt" and "*.h".
    std::vector<std::string> masks;
    std::string piece;
    auto finish = [&] {
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        // an empty piece would be a mask that matches nothing; leaving it out has the same effect
        if (!piece.empty()) masks.push_back(piece);
        piece.clear();
    };
    for (char c : FileMask) {
        if (c == ',') {
            finish();
        } else if (c == ' ' && piece.empty()) {
            continue;
        } else {
            piece += c;
        }
    }
    // The last piece has no comma after it and must be finished here.
    finish();
    return masks;
}

namespace {
// Folds ASCII letters only; other bytes, such as those of accented letters in UTF-8, must match
// exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool match(const char* n, const char* m)
{
    while (*m) {
        if (*m == '*') {
            while (*m == '*') ++m;
            // A star at the end takes whatever is left. Otherwise the rest of the mask is tried at
            // each remaining position: for "main.cpp" and "*.c*" the rest ".c*" fits at ".cpp".
            // The empty tail needs no try, since the rest starts with something other than a star
            // and so needs a character.
            if (!*m) return true;
            for (const char* p = n; *p; ++p)
                if (match(p, m)) return true;
            return false;
        }
        if (!*n) return false;
        if (*m == '?') {
            ++n;
            ++m;
            continue;
        }
        if (*m == '[') {
            const char* e = m + 1;
            bool negate = *e == '!';
            if (negate) ++e;
            bool hit = false;
            const char* p = e;
            for (; *p && *p != ']'; ++p) {
                // A "-" directly before the "]" is an ordinary character, as in "[a-]". For a
                // range, the loop's own step then passes its upper end.
                if (p[1] == '-' && p[2] && p[2] != ']') {
                    if (fold(*n) >= fold(p[0]) && fold(*n) <= fold(p[2])) hit = true;
                    p += 2;
                } else if (fold(*p) == fold(*n)) {
                    hit = true;
                }
            }
            if (!*p) return false;  // an unclosed set matches nothing
            // One test covers both failures: a listed character in a "[!...]" set and an unlisted
            // one in a plain set.
            if (hit == negate) return false;
            ++n;
            m = p + 1;
            continue;
        }
        if (fold(*n) != fold(*m)) return false;
        ++n;
        ++m;
    }
    return !*n;
}

uint32_t packedTime(time_t t)
{
    tm local {};
    localtime_r(&t, &local);
    // Year since 1980, month and day fill the high word; hour, minute and halved seconds the low
    // word, so odd seconds are lost. 10:30:20 gives 20480 + 960 + 10 = 21450. The larger units sit
    // in the higher bits, which lets soByTime compare plain numbers.
    const uint32_t date = uint32_t(((local.tm_year - 80) & 0x7F) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

std::string withSlash(std::string dir)
{
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}
} // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask) { return match(Name.c_str(), Mask.c_str()); }

// ---- TFilesScan -------------------------------------------------------------------------------------

void TFilesScan::Execute()
{
    count_ = 0;
    size_ = 0;
    // Cleared at the start, so a Stop called before Execute has no effect on this scan.
    stop_ = false;
    const auto masks = SplitFileMasks(FileMask);
    // The pumps between entries only repaint: a click meanwhile could start another scan of this object
    // and clear the list this one is filling.
    std::optional<TBusyScope> busy;
    if (ProcessMsg) busy.emplace();
    // Drives do not exist here: a whole-system or whole-disk scan starts at the root.
    scan(ScanOptions == soSpecifiedDir ? ScanDir : std::string("/"), masks);
    // Also runs after a stopped scan or one without matches, with the totals reached so far.
    if (OnChanged) OnChanged(this, count_, size_);
}

void TFilesScan::scan(const std::string& dirIn, const std::vector<std::string>& masks)
{
    const std::string dir = withSlash(dirIn);
    if (OnProcess) OnProcess(this, dir, count_, size_);
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened is passed over without an error, after OnProcess has already
    // named it.
    if (!d) return;
    // Closes the handle on each way out, including an exception from a callback. One handle stays
    // open per level of the recursion.
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{d};
    // An entry must carry all of these bits. faArchive alone selects regular files; 0 lets
    // everything through, folders included.
    const uint8_t required = Attributes & 0x3F;
    // Each level tests the flag before reading on, so one Stop ends the whole recursion.
    while (!stop_) {
        dirent* e = ::readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // lstat tells whether the entry is a link; stat then replaces the data with the target's,
        // so type, size and time are those of the target. A link whose target is missing is
        // skipped.
        const bool link = S_ISLNK(st.st_mode);
        if (link && ::stat(path.c_str(), &st) != 0) continue;
        uint32_t attr = 0;
        if (S_ISDIR(st.st_mode)) attr |= faDirectory;
        else if (S_ISREG(st.st_mode)) attr |= faArchive;
        else attr |= faSysFile;
        if (name[0] == '.') attr |= faHidden;
        if (::access(path.c_str(), W_OK) != 0) attr |= faReadOnly;
        if ((attr & required) == required) {
            bool hit = false;
            for (const auto& m : masks)
                if (MatchesMask(name, m)) {
                    hit = true;
                    break;
                }
            if (hit) {
                ++count_;
                size_ += int(uint32_t(st.st_size));
                if (UpdateList) FileFound(dir, TFileObject(name, dir, uint32_t(st.st_size), attr, packedTime(st.st_mtime)));
            }
        }
        // A link to a folder is listed but not entered: a link to an ancestor would repeat the same
        // files level after level until the path grew too long.
        if (Recursive && S_ISDIR(st.st_mode) && !link) scan(path, masks);
        if (ProcessMsg && Application) Application->ProcessMessages();
    }
}

// ---- TFilesScanner ----------------------------------------------------------------------------------

void TFilesScanner::Execute()
{
    files_.Clear();
    TFilesScan::Execute();
}

void TFilesScanner::FileFound(const std::string& Dir, const TFileObject& Entry)
{
    // Entry is a temporary of the scan, so the list gets an object of its own.
    files_.Add(std::make_unique<TFileObject>(Entry.Name, Dir, Entry.Size, Entry.Attr, Entry.Time));
}

void TFilesScanner::SetSorted(TSortOptions Order)
{
    files_.SetSortOrder(Order);
    // Reports a change of order through the same callback as a finished scan. It runs even if
    // Order was already set, but not for an empty list.
    if (files_.Count() > 0 && OnChanged) OnChanged(this, FilesCount(), FilesSize());
}
