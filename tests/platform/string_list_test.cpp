/*
 * Drives a string list through its public calls and compares the whole content afterwards, mostly
 * by way of a plain vector. The tests cover sorted insertion and lookup, index errors, the text,
 * comma and name=value forms, change events, attached objects and files. Each test builds fresh
 * lists, so no state passes between them. Where a list is sorted, the order of the setup calls
 * matters, because the duplicate and case rules act on later adds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/core/string_list.h"
#include "platform/core/sysutils.h"

namespace {

// Copies the entries into a vector, so one comparison covers count, order and spelling, and a
// failure prints both lists.
std::vector<std::string> Lines(const TStrings& s)
{
    std::vector<std::string> r;
    for (int i = 0; i < s.Count(); ++i) r.push_back(s[i]);
    return r;
}

using V = std::vector<std::string>;

TEST(StringList, SortedAddHonoursDuplicatesAndIgnoresCase)
{
    struct Row {
        TDuplicates dup;
        bool caseSensitive;
        V expected;
        bool raises;
    };
    const Row rows[] = {
        {dupIgnore, false, {"apple", "Pear"}, false},
        {dupAccept, false, {"apple", "pear", "Pear"}, false},   // a duplicate goes before its equals
        {dupError, false, {}, true},
        {dupIgnore, true, {"Pear", "apple", "pear"}, false},    // byte order when case-sensitive
    };
    for (const Row& row : rows) {
        // The number tells which row failed: the tens give the duplicates mode, the last digit the
        // case flag.
        SCOPED_TRACE(static_cast<int>(row.dup) * 10 + row.caseSensitive);
        TStringList list;
        list.SetCaseSensitive(row.caseSensitive);
        list.SetDuplicates(row.dup);
        // All three settings come before the first Add, since they decide where an entry goes and
        // whether it is taken at all.
        list.SetSorted(true);
        list.Add("Pear");
        list.Add("apple");
        if (row.raises) {
            // The refused entry must not be left half added, so the count stays at 2. The row has
            // no expected lines, hence the continue.
            EXPECT_THROW(list.Add("pear"), EStringListError);
            EXPECT_EQ(list.Count(), 2);
            continue;
        }
        list.Add("pear");
        EXPECT_EQ(Lines(list), row.expected);
    }
}

TEST(StringList, FindAndIndexOfOnSortedAndUnsortedLists)
{
    TStringList list;
    list.SetText("b\r\nD\r\na\r\nc");
    EXPECT_EQ(list.IndexOf("d"), 1);   // linear, case-insensitive
    EXPECT_EQ(list.IndexOf("x"), -1);
    list.SetSorted(true);
    // Turning sorting on reorders the entries already there, and from here IndexOf and Find work
    // on the new positions.
    EXPECT_EQ(Lines(list), (V{"a", "b", "c", "D"}));
    int index = -1;
    EXPECT_TRUE(list.Find("C", index));
    EXPECT_EQ(index, 2);
    // "bb" belongs after "b" at 1 and before "c" at 2, so index is set to 2 although nothing was
    // found.
    EXPECT_FALSE(list.Find("bb", index));
    EXPECT_EQ(index, 2);   // insertion place
    EXPECT_EQ(list.IndexOf("d"), 3);
    // With accepted duplicates Find reports the first of the equal entries.
    TStringList dups;
    dups.SetDuplicates(dupAccept);
    dups.SetSorted(true);
    // The sorted result is a, b, x, x, x, so the first match for "X" is at 2, not whichever equal
    // entry a search meets first.
    for (const char* s : {"x", "a", "x", "x", "b"}) dups.Add(s);
    EXPECT_TRUE(dups.Find("X", index));
    EXPECT_EQ(index, 2);
}

TEST(StringList, SortedListRefusesPositionalWrites)
{
    TStringList list;
    list.SetSorted(true);
    list.Add("a");
    // Writing at a chosen position could break the sort order, so both Insert and Put raise and
    // the list keeps its one entry.
    EXPECT_THROW(list.Insert(0, "b"), EStringListError);
    try {
        list.Put(0, "z");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "Operation not allowed on sorted string list");
    }
    EXPECT_EQ(Lines(list), V{"a"});
}

TEST(StringList, IndexErrorsNameThePosition)
{
    TStringList list;
    list.Add("a");
    struct Row {
        std::function<void()> call;
        const char* message;
    };
    // The list holds one entry, so 0 is the only valid index. Insert also takes 1, which makes 2
    // its first bad position. Exchange reports the index that is wrong, 3, and not the valid 0.
    const Row rows[] = {
        {[&] { list.Get(1); }, "List index out of bounds (1)"},
        {[&] { list.Get(-1); }, "List index out of bounds (-1)"},
        {[&] { list.Delete(5); }, "List index out of bounds (5)"},
        {[&] { list.Insert(2, "x"); }, "List index out of bounds (2)"},
        {[&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
        {[&] { list.SetObjects(1, nullptr); }, "List index out of bounds (1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), row.message);
        }
    }
    // None of the refused calls changed the list.
    EXPECT_EQ(Lines(list), V{"a"});
    list.Insert(1, "b");   // Count itself is a valid insert position
    EXPECT_EQ(Lines(list), (V{"a", "b"}));
}

TEST(StringList, TextSplitsEveryLineBreakAndJoinsWithCrLf)
{
    struct Row {
        const char* text;
        V lines;
    };
    // A break ends a line rather than separating two: "a\r\n" is one entry, while "a\r\n\r\n" is
    // "a" and an empty one. CR LF counts as a single break, but two CRs or two LFs count as two.
    const Row rows[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TStringList list;
        list.SetText(row.text);
        EXPECT_EQ(Lines(list), row.lines);
    }
    TStringList list;
    list.SetText("x\ny");
    // Text ends the last entry with a break as well, even though the input had none there.
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
}

TEST(StringList, NamesAndValues)
{
    TStringList list;
    list.SetText("Host=db1\r\nport=3306\r\nnovalue\r\nempty=\r\nurl=a=b");
    EXPECT_EQ(list.Values("PORT"), "3306");
    // The name ends at the first equals sign, so the value keeps any later one.
    EXPECT_EQ(list.Values("url"), "a=b");
    EXPECT_EQ(list.Values("empty"), "");
    // An entry without an equals sign and one with nothing after it both give "", so Values alone
    // can't tell them apart.
    EXPECT_EQ(list.Values("novalue"), "");
    EXPECT_EQ(list.Names(0), "Host");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.IndexOfName("HOST"), 0);

    list.SetValues("host", "db2");   // replaces the entry, under the new spelling
    EXPECT_EQ(list[0], "host=db2");
    list.SetValues("user", "root");  // appends
    EXPECT_EQ(list[list.Count() - 1], "user=root");
    list.SetValues("port", "");      // deletes
    EXPECT_EQ(list.IndexOfName("port"), -1);
    // Five entries at the start, one appended and one deleted; the replacement of "host" added
    // none.
    EXPECT_EQ(list.Count(), 5);
}

TEST(StringList, CommaTextQuotesAndParses)
{
    struct Row {
        V lines;
        const char* comma;
    };
    // Entries with a blank, comma or quote are quoted, with inner quotes doubled. A lone empty
    // entry is written as two quotes, because an empty text already means an empty list; between
    // other entries it needs no quotes.
    const Row rows[] = {
        {{"a", "b"}, "a,b"},
        {{"a b", "c,d", "say \"hi\""}, "\"a b\",\"c,d\",\"say \"\"hi\"\"\""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.comma);
        TStringList list;
        for (const auto& s : row.lines) list.Add(s);
        EXPECT_EQ(list.CommaText(), row.comma);
        TStringList back;
        back.SetCommaText(row.comma);
        EXPECT_EQ(Lines(back), row.lines);
    }
    // Blanks separate unquoted entries too; a trailing comma adds nothing.
    TStringList list;
    // The closing quote ends an entry by itself, so the x right behind it starts a new one without
    // a separator.
    list.SetCommaText("  one two, \"three four\"x,");
    EXPECT_EQ(Lines(list), (V{"one", "two", "three four", "x"}));
}

TEST(StringList, ChangeEventsAreBracketedByUpdates)
{
    TStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);

    // Add and Delete within two nested brackets count as one change. OnChange waits until the
    // outer EndUpdate, so both counters go from 2 to 3.
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("c");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changed, 2);   // still inside the outer bracket
    list.EndUpdate();
    EXPECT_EQ(changing, 3);
    EXPECT_EQ(changed, 3);

    list.SetText("x\r\ny\r\nz");   // one change for the whole text
    EXPECT_EQ(changed, 4);
    list.EndUpdate();              // unbalanced end does not underflow
    EXPECT_EQ(list.UpdateCount(), 0);
    // The count going from 4 to 5 also shows that events still fire after the surplus EndUpdate.
    list.Clear();
    list.Clear();                  // clearing an empty list is no change
    EXPECT_EQ(changed, 5);
}

TEST(StringList, ObjectsTravelWithTheirStrings)
{
    // The list gets the addresses of these stack objects. They are declared before the lists and
    // so outlive them.
    TObject a, b, c;
    TStringList list;
    list.AddObject("c", &c);
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    list.SetSorted(true);
    EXPECT_EQ(list.Objects(0), &a);
    EXPECT_EQ(list.Objects(2), &c);
    EXPECT_EQ(list.IndexOfObject(&b), 1);
    TStringList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Objects(1), &b);
    EXPECT_TRUE(copy.Equals(list));
    // The entry is taken out at 0 and put back at index 2, giving b, c, a, and its object goes
    // with it.
    copy.Move(0, 2);
    EXPECT_EQ(Lines(copy), (V{"b", "c", "a"}));
    EXPECT_EQ(copy.Objects(2), &a);
}

TEST(StringList, CustomSortAndCaseSensitiveResort)
{
    TStringList list;
    list.SetText("10\r\n9\r\n100");
    // The callback gets two positions, not two strings, and a negative result puts the first one
    // earlier. Comparing as text would give 10, 100, 9.
    list.CustomSort([](TStringList& l, int i, int j) { return StrToInt(l[i]) - StrToInt(l[j]); });
    EXPECT_EQ(Lines(list), (V{"9", "10", "100"}));

    TStringList words;
    words.SetText("b\r\nB\r\na");
    words.SetSorted(true);
    // Changing the case rule on a sorted list must sort it again, or later searches would run on
    // the wrong order. By bytes, "B" comes before "a".
    words.SetCaseSensitive(true);
    EXPECT_EQ(Lines(words), (V{"B", "a", "b"}));
}

TEST(StringList, FilesRoundTripAndMissingFileRaises)
{
    std::string path = testing::TempDir() + "string_list_test.txt";
    TStringList list;
    list.SetText("first\nsecond");
    list.SaveToFile(path);
    // Reading the raw bytes shows the saved line breaks, which loading into another list would
    // hide.
    TMemoryStream raw;
    raw.LoadFromFile(path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.Memory()), raw.Size()), "first\r\nsecond\r\n");
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_EQ(Lines(back), (V{"first", "second"}));
    DeleteFile(path);
    try {
        back.LoadFromFile(path);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + path);
    }
    EXPECT_THROW(back.SaveToFile("/nonexistent-dir/x.txt"), EFCreateError);
}

}  // namespace
