#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/blocked_array.h"
#include "editor/edit_list.h"

namespace {

// Failures on demand: an armed countdown lets that many allocations (or copies of a Fragile) through and fails
// the next; at -1 nothing fails. Allocations count on the test's own thread only, those of malloc (a line's
// bytes, a journal's block) as well as those of operator new, which takes its storage from malloc.
thread_local long allocationsLeft = -1;
long copiesLeft = -1;
// Blocks malloc handed out on the test's thread less those free took back there: a change that fails leaves it
// as it found it.
thread_local long blocksHeld = 0;

bool Spend(long& left)
{
    if (left == 0)
        return false;
    if (left > 0)
        --left;
    return true;
}

} // namespace

// The allocator that would have served the program: the sanitizer's in a sanitized build, the C library's
// otherwise (a lookup by dlsym would not do: it frees its last error through free).
#if defined(__SANITIZE_ADDRESS__)
extern "C" void* __interceptor_malloc(std::size_t size);
extern "C" void __interceptor_free(void* p);
#define QUORVEX_NEXT_MALLOC __interceptor_malloc
#define QUORVEX_NEXT_FREE __interceptor_free
#else
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* p);
#define QUORVEX_NEXT_MALLOC __libc_malloc
#define QUORVEX_NEXT_FREE __libc_free
#endif

extern "C" void* malloc(std::size_t size)
{
    if (!Spend(allocationsLeft))
        return nullptr;
    void* p = QUORVEX_NEXT_MALLOC(size);
    if (p != nullptr)
        ++blocksHeld;
    return p;
}

extern "C" void free(void* p)
{
    if (p != nullptr)
        --blocksHeld;
    QUORVEX_NEXT_FREE(p);
}

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

std::vector<int> Contents(TzvBlockedArray<int>& array)
{
    std::vector<int> values;
    array.ForEach([&](int value) { values.push_back(value); });
    return values;
}

// Runs of every size (within a block, across blocks, many blocks long) go in and out anywhere, also one element
// at a time: the array holds what a plain vector holds, and every index finds its element.
TEST(BlockedArray, RunsGoInAndOutAsInAVector)
{
    std::mt19937 random(85);
    TzvBlockedArray<int> array;
    std::vector<int> expected;
    int next = 0;
    const std::size_t sizes[] = {1, 2, 7, 300, 2047, 2048, 2049, 4095, 5000, 12000};
    for (int step = 0; step < 600; ++step) {
        const std::size_t count = sizes[random() % std::size(sizes)];
        const std::size_t at = random() % (expected.size() + 1);
        switch (random() % 4) {
        case 0:
        case 1: {
            std::vector<int> run(count);
            for (int& value : run)
                value = next++;
            if (count == 1)
                array.insert(at, run[0]);
            else
                array.insert(at, run.begin(), count);
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 2:
            if (at < expected.size()) {
                const std::size_t n = std::min(count, expected.size() - at);
                if (n == 1)
                    array.erase(at);
                else
                    array.erase(at, count);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                               expected.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        default:
            for (std::size_t k = 0; k < std::min<std::size_t>(count, 50); ++k) {
                array.push_back(next);
                expected.push_back(next++);
            }
            break;
        }
        ASSERT_EQ(array.size(), expected.size()) << "step " << step;
        for (int probe = 0; probe < 20 && !expected.empty(); ++probe) {
            const std::size_t i = random() % expected.size();
            ASSERT_EQ(array[i], expected[i]) << "step " << step << ", index " << i;
        }
        if (step % 50 == 0) {
            ASSERT_EQ(Contents(array), expected) << "step " << step;
        }
        if (expected.size() > 60000) {
            array.erase(0, expected.size() / 2);
            expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
        }
    }
    EXPECT_EQ(Contents(array), expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(array[i], expected[i]);
    array.erase(0, array.size());
    EXPECT_TRUE(array.empty());
    array.insert(0, expected.begin(), 3);
    EXPECT_EQ(Contents(array), std::vector<int>(expected.begin(), expected.begin() + 3));
}

// An element whose copies (and so its moves) can fail.
struct Fragile {
    int value;
    Fragile(int v) : value(v) {}
    Fragile(const Fragile& other) : value(other.value) { Copied(); }
    Fragile& operator=(const Fragile& other)
    {
        Copied();
        value = other.value;
        return *this;
    }
    static void Copied()
    {
        if (!Spend(copiesLeft))
            throw std::runtime_error("no copy");
    }
};

int ValueOf(int value) { return value; }
int ValueOf(const Fragile& element) { return element.value; }

template <class E>
testing::AssertionResult Holds(TzvBlockedArray<E>& array, const std::vector<int>& expected)
{
    if (array.size() != expected.size())
        return testing::AssertionFailure() << "size " << array.size() << ", not " << expected.size();
    std::vector<int> walked;
    array.ForEach([&](const E& element) { walked.push_back(ValueOf(element)); });
    if (walked != expected)
        return testing::AssertionFailure() << "other elements";
    // Backwards every index is searched for, forwards the remembered block finds it.
    for (std::size_t i = expected.size(); i-- > 0;)
        if (ValueOf(array[i]) != expected[i])
            return testing::AssertionFailure() << "[" << i << "] is " << ValueOf(array[i]);
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (ValueOf(array[i]) != expected[i])
            return testing::AssertionFailure() << "[" << i << "] is " << ValueOf(array[i]);
    return testing::AssertionSuccess();
}

// Every countdown up to 64, then ever fewer of them.
long NextCountdown(long n) { return n < 64 ? n + 1 : n + n / 8; }

struct Change {
    const char* name;
    std::size_t size;    // the elements 0.. appended one by one, in blocks of 2048
    std::size_t grown;   // then a run of that many at 1 (the first block grows to up to twice its worth)
    enum Kind { run, one, gone } kind;
    std::size_t at;
    std::size_t count;
};

const Change kChanges[] = {
    {"a run within a block", 5000, 0, Change::run, 100, 10},
    {"a run that overflows its block", 5000, 0, Change::run, 3000, 2500},
    {"a run many blocks long", 5000, 0, Change::run, 2100, 9000},
    {"a run at the end, into new blocks", 3000, 0, Change::run, 3000, 3000},
    {"one into a block that must split", 3000, 2047, Change::one, 1000, 1},
    {"one at the end, into a new block", 2048, 0, Change::one, 2048, 1},
    {"a run out of a block", 5000, 0, Change::gone, 10, 100},
    {"a run across blocks, what is left joined", 5000, 0, Change::gone, 2000, 2090},
    {"a run across blocks, what is left kept apart", 7000, 0, Change::gone, 100, 2100},
    {"whole blocks and parts of two", 9000, 0, Change::gone, 1000, 6000},
};

// The change fails at every step in turn that `countdown` counts; after each failure the array holds what it
// held, and the change then made in full holds what a vector holds.
template <class E>
testing::AssertionResult FailsWithoutTrace(const Change& c, long& countdown, bool mustFail)
{
    TzvBlockedArray<E> array;
    std::vector<int> expected;
    for (std::size_t k = 0; k < c.size; ++k) {
        array.push_back(E(static_cast<int>(k)));
        expected.push_back(static_cast<int>(k));
    }
    std::vector<E> grown;
    for (std::size_t k = 0; k < c.grown; ++k) {
        grown.push_back(E(100000 + static_cast<int>(k)));
        expected.insert(expected.begin() + 1 + static_cast<std::ptrdiff_t>(k), 100000 + static_cast<int>(k));
    }
    array.insert(1, grown.begin(), grown.size());
    std::vector<E> run;
    std::vector<int> after = expected;
    const auto at = after.begin() + static_cast<std::ptrdiff_t>(c.at);
    if (c.kind == Change::gone) {
        after.erase(at, at + static_cast<std::ptrdiff_t>(c.count));
    } else {
        std::vector<int> values;
        for (std::size_t k = 0; k < c.count; ++k) {
            run.push_back(E(200000 + static_cast<int>(k)));
            values.push_back(200000 + static_cast<int>(k));
        }
        after.insert(at, values.begin(), values.end());
    }
    int failures = 0;
    for (long n = 0;; n = NextCountdown(n)) {
        countdown = n;
        try {
            switch (c.kind) {
            case Change::run: array.insert(c.at, run.begin(), c.count); break;
            case Change::one: array.insert(c.at, run[0]); break;
            case Change::gone: array.erase(c.at, c.count); break;
            }
            countdown = -1;
            break;
        } catch (const std::exception&) {
            countdown = -1;
            ++failures;
            if (testing::AssertionResult held = Holds(array, expected); !held)
                return held << ", failed after " << n;
        }
    }
    if (testing::AssertionResult held = Holds(array, after); !held)
        return held << ", made after " << failures << " failures";
    if (mustFail && failures == 0)
        return testing::AssertionFailure() << "never failed";
    return testing::AssertionSuccess();
}

TEST(BlockedArray, AChangeThatFailsLeavesTheElementsAsTheyWere)
{
    for (const Change& c : kChanges) {
        // Elements that copy without fail (the editor's lines) move where they stand, once all is allocated.
        EXPECT_TRUE(FailsWithoutTrace<int>(c, allocationsLeft, false)) << c.name << ", allocations failing";
        // Any other element is copied, into storage of its own, before the array changes.
        EXPECT_TRUE(FailsWithoutTrace<Fragile>(c, copiesLeft, true)) << c.name << ", copies failing";
    }
}

// Whole texts are too long to show: where they part is enough.
testing::AssertionResult HoldsText(const TzvEditList& list, const std::string& expected)
{
    const std::string text = list.Text();
    if (text == expected)
        return testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin());
    return testing::AssertionFailure() << "the text parts from what it should be at byte " << at << " of "
                                       << text.size() << " (" << expected.size() << " expected)";
}

// What an edit list hands out of its journal: enough to tell whether the journal changed.
std::vector<std::tuple<int, int, int>> Entries(const std::vector<TzvLineEdit>& journal)
{
    std::vector<std::tuple<int, int, int>> entries;
    for (const TzvLineEdit& edit : journal)
        entries.emplace_back(edit.kind(), edit.Index(), edit.Count());
    return entries;
}

// Runs of lines that go in and out of the text at once (a paste, lines deleted, the undo and redo of either)
// fail at every allocation in turn: the text and its undo history stay as they were, and no line is lost or
// freed while the text still shows it; made in full, the change gives what it gives without failures.
TEST(EditListRuns, ARunThatFailsLeavesTheTextAndItsHistoryAsTheyWere)
{
    std::vector<std::string> pasted;
    for (int k = 0; k < 3000; ++k)
        pasted.push_back("pasted " + std::to_string(k));
    const std::vector<std::string_view> paste(pasted.begin(), pasted.end());
    using Edit = std::function<void(TzvEditList&, std::vector<TzvLineEdit>&)>;
    const Edit takeBack = [](TzvEditList& list, std::vector<TzvLineEdit>& journal) { list.TakeBack(journal.back()); };
    const struct {
        const char* name;
        Edit edit;
    } steps[] = {
        {"a paste of many lines", [&](TzvEditList& list, auto&) { list.InsertLines(1000, paste); }},
        {"its undo", takeBack},
        {"its redo", takeBack},
        {"many lines deleted", [](TzvEditList& list, auto&) { list.DeleteLines(500, 4000); }},
        {"their undo", takeBack},
        {"a paste at the end", [&](TzvEditList& list, auto&) { list.InsertLines(list.Count(), paste); }},
    };
    TzvEditList list;
    TzvEditList reference;
    std::vector<TzvLineEdit> journal;
    std::vector<TzvLineEdit> referenceJournal;
    std::vector<std::string> lines;
    for (int k = 0; k < 6000; ++k)
        lines.push_back("line " + std::to_string(k));
    list.AddStrings(lines);
    reference.AddStrings(lines);
    list.SetJournal(&journal);
    reference.SetJournal(&referenceJournal);
    for (const auto& step : steps) {
        step.edit(reference, referenceJournal);
        const std::string before = list.Text();
        const auto entries = Entries(journal);
        for (long n = 0;; ++n) {
            allocationsLeft = n;
            try {
                step.edit(list, journal);
                allocationsLeft = -1;
                break;
            } catch (const std::bad_alloc&) {
                allocationsLeft = -1;
                ASSERT_TRUE(HoldsText(list, before)) << step.name << ", failed after " << n;
                ASSERT_EQ(Entries(journal), entries) << step.name << ", failed after " << n;
            }
        }
        ASSERT_TRUE(HoldsText(list, reference.Text())) << step.name;
        ASSERT_EQ(Entries(journal), Entries(referenceJournal)) << step.name;
    }
}


// A line list holding `text`; with `typed` every line has a block of its own, as lines typed or pasted have,
// where a loaded line borrows its bytes from the text as read.
void Fill(TzvEditList& list, std::string_view text, bool typed)
{
    list.SetTextStr(text);
    if (typed)
        for (int i = 0; i < list.Count(); ++i)
            list.Put(i, list.Get(i));
}

// A change of one line in place (put whole, bytes replaced, such a change undone, the only line emptied) fails at
// every allocation in turn: the text and its undo history stay as they were and every block the change took is
// given back; made in full, the change gives what it gives without failures.
TEST(EditListLines, ALineChangeThatFailsLeavesTheTextAndItsHistoryAsTheyWere)
{
    using Edit = std::function<void(TzvEditList&, std::vector<TzvLineEdit>&)>;
    const Edit none;
    const Edit replace = [](TzvEditList& list, auto&) { list.Replace(1, 2, 3, "ORT"); };
    const struct {
        const char* name;
        const char* text;
        bool typed;
        bool journaled;
        Edit before;  // made first, without failures
        Edit edit;
    } cases[] = {
        {"a loaded line put whole", "first\r\nsecond\r\nthird", false, true, none,
         [](TzvEditList& list, auto&) { list.Put(1, "put"); }},
        {"a typed line put whole", "first\r\nsecond\r\nthird", true, true, none,
         [](TzvEditList& list, auto&) { list.Put(1, "put"); }},
        {"a loaded line put whole, no history kept", "first\r\nsecond\r\nthird", false, false, none,
         [](TzvEditList& list, auto&) { list.Put(1, "put"); }},
        {"bytes of a loaded line replaced", "first\r\nsecond\r\nthird", false, true, none, replace},
        {"that replacement undone", "first\r\nsecond\r\nthird", false, true, replace,
         [](TzvEditList& list, std::vector<TzvLineEdit>& journal) { list.TakeBack(journal.back()); }},
        {"the only line, loaded, deleted", "only", false, true, none,
         [](TzvEditList& list, auto&) { list.Delete(0); }},
    };
    for (const auto& c : cases) {
        TzvEditList list;
        TzvEditList reference;
        // The journals keep room for every entry, so that what a failure leaves held is the change's alone.
        std::vector<TzvLineEdit> journal;
        std::vector<TzvLineEdit> referenceJournal;
        journal.reserve(8);
        referenceJournal.reserve(8);
        for (auto [l, j] : {std::pair{&list, &journal}, std::pair{&reference, &referenceJournal}}) {
            Fill(*l, c.text, c.typed);
            if (c.journaled)
                l->SetJournal(j);
            if (c.before)
                c.before(*l, *j);
        }
        c.edit(reference, referenceJournal);
        const std::string before = list.Text();
        const auto entries = Entries(journal);
        int failures = 0;
        for (long n = 0;; ++n) {
            const long held = blocksHeld;
            allocationsLeft = n;
            try {
                c.edit(list, journal);
                allocationsLeft = -1;
                break;
            } catch (const std::bad_alloc&) {
                allocationsLeft = -1;
                ++failures;
            }
            ASSERT_EQ(blocksHeld, held) << c.name << ", failed after " << n << ": blocks not given back";
            ASSERT_TRUE(HoldsText(list, before)) << c.name << ", failed after " << n;
            ASSERT_EQ(Entries(journal), entries) << c.name << ", failed after " << n;
        }
        EXPECT_GT(failures, 0) << c.name;
        EXPECT_TRUE(HoldsText(list, reference.Text())) << c.name;
        EXPECT_EQ(Entries(journal), Entries(referenceJournal)) << c.name;
    }
}

} // namespace
