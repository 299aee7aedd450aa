// TSqlBuffer: record layout, values, comparison and sorting, filtering, serials and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/date_time.h"
#include "platform/core/exceptions.h"
#include "tests/data/engine/buffer_dataset.h"

namespace {

// An open dataset with the given columns and rows, for direct work on its buffer.
struct Table {
    // Takes columns as name, type and size, and rows as texts in column order. Without rows the
    // buffer opens empty, and a test fills it through AddRecord.
    Table(std::vector<BufferDataSet::Column> columns, std::vector<std::vector<std::string>> rows = {})
    {
        ds.columns = std::move(columns);
        ds.seed = std::move(rows);
        // Opening comes last because it works from the columns and seed set just above; afterwards
        // the buffer has its field layout and the seeded records.
        ds.Open();
    }
    TSqlBuffer& buf() { return ds.buffer; }
    // The descriptor belongs to the open buffer: closing the dataset empties the list, so a
    // pointer taken here must not be used after ds.Close().
    TSqlField* F(int i) { return buf().SqlFields().Items(i); }
    // The visible records' values of field i as texts.
    std::vector<std::string> Column(int i)
    {
        // Walks Count() and Records(), so the result follows the current sort order and leaves out
        // filtered records. A null reads as "NULL".
        std::vector<std::string> out;
        for (int r = 0; r < buf().Count(); ++r)
            out.push_back(buf().GetFieldText(F(i), buf().Records(r)));
        return out;
    }
    BufferDataSet ds;
};

// Seed rows turn this into a std::string, so there its text marks the null. Tests that fill
// records by hand compare the pointer itself, so they must name N and not repeat the literal.
const char* const N = "\x01";   // NULL in seed rows

} // namespace

// A record is a 7-byte header followed by the fields, and offsets count from the end of the
// header. A field takes one null flag byte plus its value area: 1 + 4 for the integer, 1 + 11 for
// a string of 10 with its terminator, 1 + 17 for the memo. That gives offsets 0, 5 and 17 and a
// record of 42 bytes.
TEST(RecordLayout, OffsetsSizesNullFlagsAndHeader)
{
    Table t({{"id", ftInteger, 0}, {"name", ftString, 10}, {"notes", ftMemo, 0}});
    EXPECT_EQ(t.F(0)->Offset, 0);
    EXPECT_EQ(t.F(1)->Offset, 5);
    EXPECT_EQ(t.F(2)->Offset, 17);
    EXPECT_EQ(t.F(1)->DataSize, 11);
    EXPECT_EQ(t.F(2)->DataSize, 17);
    EXPECT_EQ(t.buf().RecordSize(), 7 + 5 + 12 + 18);
    EXPECT_EQ(t.buf().BlobCount(), 1);

    char* a = t.buf().AddRecord();
    char* b = t.buf().AddRecord();
    // The header's first byte is a fixed mark; the cast keeps the comparison independent of
    // whether char is signed.
    EXPECT_EQ(static_cast<unsigned char>(a[0]), 0x7B);
    // Serials rise by one per added record, which is what lets creation order be restored after a
    // sort.
    EXPECT_EQ(TSqlBuffer::RecordSerial(b), TSqlBuffer::RecordSerial(a) + 1);
    EXPECT_EQ(TSqlBuffer::RecordType(a), rtUnmodified);
    for (int i = 0; i < 3; ++i) {
        // The flag is the byte in front of the value, 1 for null and 0 once a value is stored, as
        // the check after storing 42 shows.
        EXPECT_EQ(a[7 + t.F(i)->Offset], 1) << "field " << i << " starts null";
        EXPECT_TRUE(t.buf().GetFieldValue(t.F(i), a).IsNull());
    }
    t.buf().SetFieldValue(t.F(0), Variant(42), a);
    EXPECT_EQ(a[7 + 0], 0);
    std::int32_t raw;
    // The integer starts one byte after its flag, at byte 8 of the record. Areas are packed
    // without padding, so memcpy is used instead of reading through an int pointer that may be
    // misaligned.
    std::memcpy(&raw, a + 7 + 1, 4);
    EXPECT_EQ(raw, 42);

    // the memo value is the text's bytes exactly, held in memory the record owns
    t.buf().SetFieldValue(t.F(2), Variant("abc"), a);
    // The descriptor's size counts the text's bytes without a terminator, so the string has to be
    // built from Data and Size together.
    TBlobDescriptor blob = t.buf().GetBlobDescriptor(t.F(2), a);
    EXPECT_EQ(blob.Size, 3);
    EXPECT_EQ(std::string(blob.Data, 3), "abc");
    EXPECT_EQ(t.buf().GetFieldValue(t.F(2), a).AsString(), "abc");
}

// Pins the value size by type and the 4-byte minimum area. The smallint has 2 bytes of data but
// takes 4 + 1, so the next field starts at 5; the following offsets are 14, 23, 28, 33, 38 and 47,
// and the record ends at 7 + 116 = 123 bytes.
TEST(RecordLayout, ValueAreasByType)
{
    Table t({{"sm", ftSmallint, 0}, {"big", ftLargeint, 0}, {"f", ftFloat, 0}, {"b", ftBoolean, 0},
             {"d", ftDate, 0}, {"t", ftTime, 0}, {"dt", ftDateTime, 0}, {"dec", ftBCD, 0}});
    // every area is at least 4 bytes, plus its null flag
    const int sizes[] = {2, 8, 8, 1, 4, 4, 8, 68};
    // Adds up the expected offsets independently of the buffer, so a wrong area size shows at the
    // field after it, and a wrong last one in the record size.
    int offset = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.F(i)->Offset, offset);
        EXPECT_EQ(t.F(i)->DataSize, sizes[i]);
        offset += std::max(sizes[i], 4) + 1;
    }
    EXPECT_EQ(t.buf().RecordSize(), 7 + offset);
}

// Writes a text with SetFieldText and reads it back with GetFieldText. Text that cannot be held
// may be cut, read as 0 or turned into null depending on the type, but it raises no error. In the
// 6-byte string, "abcd" and two 2-byte characters make 8 bytes, so the first character stays and
// the second goes.
TEST(RecordValues, TextsRoundTripByType)
{
    Table t({{"s", ftString, 6}, {"i", ftInteger, 0}, {"sm", ftSmallint, 0}, {"big", ftLargeint, 0},
             {"f", ftFloat, 0}, {"b", ftBoolean, 0}, {"d", ftDate, 0}, {"t", ftTime, 0}, {"dt", ftDateTime, 0},
             {"dec", ftBCD, 0}, {"m", ftMemo, 0}});
    struct Row { int field; const char* in; const char* out; };
    const Row rows[] = {
        {0, "abc", "abc"},
        {0, "abcdefgh", "abcdef"},                      // keeps the field's size
        {0, "abcd\xC4\x8D\xC4\x87", "abcd\xC4\x8D"},    // and never half a character
        {1, "-2000000000", "-2000000000"},
        {1, "x", "0"},                                  // the text routines read no number as 0
        {2, "40000", "NULL"},                           // does not fit 16 bits: null, not wrapped
        {3, "-9223372036854775808", "-9223372036854775808"},
        {4, "2.5", "2.5"},
        {5, "Y", "Y"},
        {5, "n", "N"},
        {6, "2024-02-29", "2024-02-29"},
        {6, "2023-02-30", "NULL"},                      // an impossible date loads as null
        {7, "13:45:10", "13:45:10"},
        {8, "2026-12-12 09:30:15", "2026-12-12 09:30:15"},
        {8, "0000-00-00 00:00:00", "0001-01-01 00:00:00"},
        {9, "12345678901234567890.1234567890", "12345678901234567890.1234567890"},
        {10, "line 1\nline 2", "line 1\nline 2"},
        {10, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.field) + " <- " + r.in);
        // A new record per row starts with null fields, so an expected "NULL" or "" cannot come
        // from the row before.
        char* rec = t.buf().AddRecord();
        t.buf().SetFieldText(t.F(r.field), r.in, rec);
        EXPECT_EQ(t.buf().GetFieldText(t.F(r.field), rec), r.out);
    }
}

TEST(RecordValues, VariantsAndConversionFailures)
{
    Table t({{"i", ftInteger, 0}, {"dt", ftDateTime, 0}, {"t", ftTime, 0}, {"m", ftMemo, 0}});
    char* rec = t.buf().AddRecord();
    // Stores a valid 7 first, so the null after the failed conversion shows that the old value was
    // replaced and not kept.
    t.buf().SetFieldValue(t.F(0), Variant(7), rec);
    t.buf().SetFieldValue(t.F(0), Variant("not a number"), rec);   // fails quietly: null
    EXPECT_TRUE(t.buf().IsFieldNull(t.F(0), rec));

    TDateTime when = EncodeDate(2026, 12, 12) + EncodeTime(9, 30, 15, 0);
    t.buf().SetFieldValue(t.F(1), VarFromDateTime(when), rec);
    double back = t.buf().GetFieldValue(t.F(1), rec).AsDouble();
    // The value comes back 0.0000005 of a day later, about 43 ms. The tolerance of 1e-9 day, under
    // 0.1 ms, is tight enough to notice if that shift disappears.
    EXPECT_NEAR(back, when + 0.0000005, 1e-9);

    t.buf().SetFieldValue(t.F(2), VarFromDateTime(EncodeTime(0, 0, 0, 0)), rec);
    EXPECT_EQ(t.buf().GetFieldText(t.F(2), rec), "00:00:00");   // a stored midnight is a time, not no text

    // replacing a memo frees the old value; null and back again
    t.buf().SetFieldValue(t.F(3), Variant(std::string(1000, 'x')), rec);
    t.buf().SetFieldValue(t.F(3), Variant("short"), rec);
    // The size is that of the new text, 5, with nothing left of the 1000 bytes before it.
    EXPECT_EQ(t.buf().GetBlobDescriptor(t.F(3), rec).Size, 5);
    t.buf().SetFieldValue(t.F(3), Variant::Null(), rec);
    EXPECT_TRUE(t.buf().IsFieldNull(t.F(3), rec));
}

// CompareRecords gives -1, 0 or 1 over the listed field positions. Nulls come before values and
// equal each other. The integer pair lies 4000000000 apart, more than 32 bits can hold, so
// comparing by subtraction would give the wrong sign. Decimals compare as numbers: 10.5 is above
// 9.75 although its text sorts lower, and 2.50 equals 2.5.
TEST(RecordCompare, NullsTypesAndTolerances)
{
    Table t({{"i", ftInteger, 0}, {"s", ftString, 10}, {"dt", ftDateTime, 0}, {"dec", ftBCD, 0}, {"m", ftBlob, 0}});
    struct Row { int field; const char* left; const char* right; int expected; };
    const Row rows[] = {
        {0, N, "1", -1},
        {0, "1", N, 1},
        {0, N, N, 0},
        {0, "-2000000000", "2000000000", -1},
        {1, "B", "a", -1},                 // byte order: capitals first
        {1, "z", "\xC3\xA9", -1},          // é (0xC3 0xA9) after every ASCII letter
        {1, "ab", "abc", -1},
        {2, "2026-01-01 00:00:00", "2026-01-01 00:00:00", 0},
        {3, "10.5", "9.75", 1},
        {3, "-1", "0", -1},
        {3, "2.50", "2.5", 0},
        {3, "-0", "0", 0},
        {4, "abc", "abd", -1},
        {4, "ab", "ab", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.field) + ": " + r.left + " vs " + r.right);
        char* a = t.buf().AddRecord();
        char* b = t.buf().AddRecord();
        // Compares pointers, not texts. A side marked N is left unset, because a new record's
        // fields are already null.
        if (r.left != N)
            t.buf().SetFieldText(t.F(r.field), r.left, a);
        if (r.right != N)
            t.buf().SetFieldText(t.F(r.field), r.right, b);
        // CompareRecords takes a count and an array of field positions; with a count of 1 the
        // address of a single int serves as that array.
        int pos = r.field;
        EXPECT_EQ(t.buf().CompareRecords(a, b, 1, &pos), r.expected);
    }

    // date-times within 100 ms compare equal, 101 ms apart they do not
    char* a = t.buf().AddRecord();
    char* b = t.buf().AddRecord();
    // A whole number of milliseconds this size is exact in a double, so the differences of 100 and
    // 101 below are exact too and test the limit itself.
    double ms = 63900000000000.0;
    for (auto [delta, expected] : {std::pair{100.0, 0}, std::pair{-100.0, 0}, std::pair{101.0, -1}}) {
        double other = ms + delta;
        // SetFieldData copies the raw value, bypassing text and Variant conversion, which could
        // shift the time and blur the limit.
        t.buf().SetFieldData(t.F(2), &ms, a);
        t.buf().SetFieldData(t.F(2), &other, b);
        int pos = 2;
        EXPECT_EQ(t.buf().CompareRecords(a, b, 1, &pos), expected) << delta;
    }
}

TEST(RecordSort, OrdersNullsDirectionAndSecondFields)
{
    Table t({{"a", ftInteger, 0}, {"b", ftString, 5}},
            {{"2", "x"}, {N, "z"}, {"1", N}, {N, "y"}, {"2", "w"}});
    // The second field decides where the first ties: the two null rows come out as y, z and the
    // two rows with 2 as w, x. The null in b sits alone under 1.
    t.buf().SortRecords("a;b", sdAscending);
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"NULL", "NULL", "1", "2", "2"}));
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"y", "z", "NULL", "w", "x"}));
    EXPECT_TRUE(t.buf().Sorted());

    // The upper-case "A" finds field "a", so names match regardless of case. Descending order
    // turns the whole comparison round, nulls included.
    t.buf().SortRecords("A", sdDescending);   // nulls last
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"2", "2", "1", "NULL", "NULL"}));

    t.buf().SortRecords("", sdAscending);     // creation order again
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"x", "z", "NULL", "y", "w"}));

    // The unknown name comes after a valid one, so this also checks that the list is resolved in
    // full before any record moves.
    EXPECT_THROW(t.buf().SortRecords("b, nope", sdAscending), EDatabaseError);
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"x", "z", "NULL", "y", "w"}));   // untouched
}

TEST(RecordSort, FieldListsReverseAndResort)
{
    Table t({{"id", ftInteger, 0}, {"customer id", ftInteger, 0}, {"c", ftInteger, 0}},
            {{"1", "1", "1"}, {"2", "2", "2"}, {"3", "3", "3"}, {"4", "4", "4"}});
    // Bare numbers are field positions, and both comma and semicolon separate entries.
    EXPECT_EQ(t.buf().ParseFieldList("0, 2"), (std::vector<int>{0, 2}));
    // Brackets or quotes enclose a name, which is needed for one with a space in it. The quoted
    // 'ID' still matches "id".
    EXPECT_EQ(t.buf().ParseFieldList("[customer id];'ID'"), (std::vector<int>{1, 0}));
    // With three fields the valid positions are 0 to 2. A number with trailing characters is
    // refused as well, not read as its leading digits.
    for (const char* bad : {"3", "-1", "1x", "[nope]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(t.buf().ParseFieldList(bad), EDatabaseError);
    }
    try {
        t.buf().ParseFieldList("3");
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Unknown field 3");
    }
    try {
        t.buf().ParseFieldList("nope");
    } catch (const EDatabaseError& e) {
        // A name given without brackets or quotes is reported in upper case.
        EXPECT_STREQ(e.what(), "Unknown field NOPE");
    }

    // Turns round the order as it stands, without sorting by a field, and sets the Reversed state
    // that Resort applies again.
    t.buf().ReverseRecords();
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"4", "3", "2", "1"}));
    EXPECT_TRUE(t.buf().Reversed());
    // a record added to a reversed, unsorted order: Resort shows the creation order reversed again
    char* rec = t.buf().AddRecord();
    t.buf().SetFieldText(t.F(0), "5", rec);
    t.buf().Resort();
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_TRUE(t.buf().Reversed());

    t.buf().SortRecords("c", sdAscending);
    t.buf().ReverseRecords();
    // Before this record the order is 4, 3, 2, 1, 5, since 5 has no c. Resort sorts by c into 5,
    // 0, 1, 2, 3, 4 and then reverses that, which puts the new record next to last.
    rec = t.buf().AddRecord();
    t.buf().SetFieldText(t.F(0), "0", rec);
    t.buf().SetFieldText(t.F(2), "0", rec);
    t.buf().Resort();   // by c, nulls first (record 5 has none), then reversed again
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"4", "3", "2", "1", "0", "5"}));
}

// Filter decides visibility from two things: the record's type must be in ShowRecordTypes, and its
// link fields must equal those of LinkRecord when LinkFieldIndices is not empty. Changing either
// has no effect on the visible list until Filter or FilterItem runs.
TEST(RecordFilter, RecordTypesAndLinkValues)
{
    Table t({{"k", ftInteger, 0}, {"v", ftString, 5}}, {{"1", "a"}, {"2", "b"}, {"1", "c"}, {N, "d"}});
    TSqlBuffer::SetRecordType(t.buf().Records(1), rtDeleted);
    t.buf().Filter();
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"a", "c", "d"}));
    // Slots count stored records, hidden ones included, so slot 1 is still "b" although position 1
    // now shows "c".
    EXPECT_EQ(t.buf().SlotStatus(1), isFiltered);

    // Deleted records are allowed again, so in the next check "b" is missing only because its k is
    // 2 and the link value is 1.
    t.buf().ShowRecordTypes.Include(rtDeleted);
    t.buf().LinkFieldIndices = {0};
    t.buf().SetFieldText(t.F(0), "1", t.buf().LinkRecord());
    t.buf().Filter();
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"a", "c"}));

    // A null data pointer sets the field to null. Unlike equality in SQL, a null link value then
    // matches records whose field is null.
    t.buf().SetFieldData(t.F(0), nullptr, t.buf().LinkRecord());   // a null master value finds null links
    t.buf().Filter();
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"d"}));

    t.buf().LinkFieldIndices.clear();
    t.buf().Filter();
    EXPECT_EQ(t.buf().Count(), 4);
    TSqlBuffer::SetRecordType(t.buf().Records(0), rtDeleted);
    t.buf().ShowRecordTypes.Exclude(rtDeleted);
    // FilterItem judges the one position it is given and returns true when that record was hidden.
    // "b" is still marked deleted from the start of the test, yet it stays visible here because no
    // full Filter has run since the type was excluded.
    EXPECT_TRUE(t.buf().FilterItem(0));   // hidden at once: the caller clamps its position
    EXPECT_EQ(t.Column(1), (std::vector<std::string>{"b", "c", "d"}));
}

// IndexOfSerial finds a record's visible position, or -1 when it is hidden or unknown.
// RevealSerial brings a hidden one back into view for the time being, without changing its type or
// filter status.
TEST(RecordSerials, IndexOfAndRevealHiddenRecords)
{
    Table t({{"k", ftInteger, 0}}, {{"1"}, {"2"}, {"3"}, {"4"}});
    std::int32_t serial2 = TSqlBuffer::RecordSerial(t.buf().Records(1));
    EXPECT_EQ(t.buf().IndexOfSerial(serial2), 1);
    t.buf().SortRecords("k", sdDescending);
    EXPECT_EQ(t.buf().IndexOfSerial(serial2), 2);   // the serial follows the record, not the position
    EXPECT_EQ(t.buf().IndexOfSerial(999), -1);

    TSqlBuffer::SetRecordType(t.buf().Records(2), rtDeleted);
    t.buf().Filter();
    EXPECT_EQ(t.buf().IndexOfSerial(serial2), -1);
    // Filtering left 4, 3, 1 visible, so the revealed record lands at position 3, not at its
    // sorted place between 3 and 1.
    EXPECT_EQ(t.buf().RevealSerial(serial2), 3);    // appended to the visible order
    EXPECT_EQ(t.buf().Count(), 4);
    // Visible position and storage slot differ, so SlotOf translates. The slot still counts as
    // filtered, and that is why the next Filter hides the record again.
    EXPECT_EQ(t.buf().SlotStatus(t.buf().SlotOf(t.buf().Records(3))), isFiltered);
    t.buf().Filter();                               // the next pass decides again
    EXPECT_EQ(t.buf().Count(), 3);
    EXPECT_EQ(t.buf().RevealSerial(999), -1);
}

TEST(RecordLifecycle, InsertCopyDeleteAndClear)
{
    Table t({{"k", ftInteger, 0}, {"m", ftMemo, 0}}, {{"1", "one"}, {"2", "two"}});
    // The position must lie within the current list. It has to be checked before a record is
    // created, or a failed insert would raise the stored count checked below.
    EXPECT_THROW(t.buf().InsertRecord(5), EListError);
    EXPECT_THROW(t.buf().InsertRecord(-1), EListError);
    EXPECT_EQ(t.buf().Count(), 2);          // no half-made record became visible
    EXPECT_EQ(t.buf().StoredCount(), 2);

    char* first = t.buf().InsertRecord(0);
    // The insert at 0 moved the seeded rows up by one, so "two" is now at position 2.
    t.buf().CopyRecord(t.buf().Records(2), first, false);   // values only: own serial, the memo shared
    EXPECT_NE(TSqlBuffer::RecordSerial(first), TSqlBuffer::RecordSerial(t.buf().Records(2)));
    TBlobDescriptor copy = t.buf().GetBlobDescriptor(t.F(1), first);
    TBlobDescriptor original = t.buf().GetBlobDescriptor(t.F(1), t.buf().Records(2));
    // Equal pointers show that the memo was shared, not duplicated.
    EXPECT_EQ(copy.Data, original.Data);
    EXPECT_EQ(std::string(copy.Data, static_cast<std::size_t>(copy.Size)), "two");
    // a new value of either leaves the other's; the last of them frees it (the sanitizers watch)
    t.buf().SetFieldValue(t.F(1), Variant("2nd"), first);
    EXPECT_EQ(t.buf().GetFieldText(t.F(1), t.buf().Records(2)), "two");
    t.buf().CopyRecord(t.buf().Records(2), first, false);
    // Gives up only this record's hold on the shared text; the copy still holds it and must stay
    // readable.
    t.buf().FreeRecordBlobs(t.buf().Records(2), true);
    EXPECT_EQ(t.buf().GetFieldText(t.F(1), first), "two");
    // Copies the values back, so the record has its memo again before the other holder is deleted.
    t.buf().CopyRecord(first, t.buf().Records(2), false);

    t.buf().DeleteRecord(0);
    EXPECT_EQ(t.buf().Count(), 2);
    EXPECT_EQ(t.Column(0), (std::vector<std::string>{"1", "2"}));

    std::vector<std::string> progress;
    // Notes each call as stage:proc:position/total. ClearBuffer reports a start, one step per
    // record and an end. The total is 3 with two records visible, so the deleted one still counts.
    t.buf().OnProgress = [&](TObject*, TZProgressStage stage, TZProgressProc proc, int pos, int max) {
        progress.push_back(std::to_string(stage) + ":" + std::to_string(proc) + ":" + std::to_string(pos) + "/" +
                           std::to_string(max));
    };
    t.buf().ClearBuffer(false);
    EXPECT_EQ(progress, (std::vector<std::string>{"0:1:0/3", "1:1:1/3", "1:1:2/3", "1:1:3/3", "2:1:3/3"}));
    EXPECT_EQ(t.buf().Count(), 0);
    EXPECT_EQ(TSqlBuffer::RecordSerial(t.buf().AddRecord()), 0);   // serials restart
    EXPECT_EQ(t.buf().RecordSize(), 7 + 5 + 18);                   // the layout stays
    // The handler refers to the local progress vector, which is destroyed before the table
    // declared above it. Left in place, a later clearing by the table could call into a vector
    // that is gone.
    t.buf().OnProgress = nullptr;
}

// 65535 bytes is the most a MySQL varchar can declare. A string up to that size keeps its type and
// size, one byte more becomes a memo with size 0, and other types pass through unchanged.
TEST(StringFieldDefs, OnlyTextWiderThanAnyVarcharBecomesMemo)
{
    struct Row { TFieldType type; int size; TFieldType outType; int outSize; };
    const Row rows[] = {{ftString, 255, ftString, 255},     {ftString, 256, ftString, 256},
                        {ftString, 1000, ftString, 1000},   {ftString, 16383, ftString, 16383},
                        {ftString, 65535, ftString, 65535}, {ftString, 65536, ftMemo, 0},
                        {ftString, 4194303, ftMemo, 0},     {ftInteger, 300, ftInteger, 300}};
    for (const Row& r : rows) {
        // FitStringFieldDef changes its arguments in place, so it works on copies and the row
        // keeps its input for the failure message.
        TFieldType type = r.type;
        int size = r.size;
        FitStringFieldDef(type, size);
        EXPECT_EQ(type, r.outType) << r.size;
        EXPECT_EQ(size, r.outSize) << r.size;
    }
}

// Sorts the same records by one or more fields in both directions, then checks that neighbours are
// in order under SortCompare and that no record was lost or doubled.
TEST(RecordSort, EveryFieldTypeAndDirectionGivesAnOrderedPermutation)
{
    // strings sharing long prefixes, negative numbers, -0, nulls and near-equal times: the sort's key
    // shortcuts must agree with the full comparison
    Table t({{"s", ftString, 12}, {"i", ftInteger, 0}, {"f", ftFloat, 0}, {"dt", ftDateTime, 0},
             {"dec", ftBCD, 0}, {"big", ftLargeint, 0}});
    const char* strings[] = {"prefix__b", "prefix__a", "prefix__", N, "Prefix", "prefix__ab", "\xC3\xA9"};
    const char* ints[] = {"-5", "0", N, "2147483647", "-2147483648", "7", "0"};
    const char* floats[] = {"-0.5", "0", "-0", N, "1e300", "-1e300", "0.25"};
    const char* times[] = {"2026-01-01 10:00:00", N, "1899-12-29 06:00:00", "2026-01-01 09:59:59",
                           "0001-01-01 00:00:00", "2026-01-01 10:00:00", "2100-05-05 05:05:05"};
    const char* decimals[] = {"10.5", "9.75", "-0.001", N, "100", "-100.5", "10.50"};
    const char* bigs[] = {"-9223372036854775808", "9223372036854775807", "0", N, "-1", "1", "0"};
    // With 7 values per list, 49 records pair every string with every integer through r % 7 and r
    // / 7. The other lists step by different factors so their values do not line up: r = 8 takes
    // string 1, integer 1, float 3 (null), time 5, decimal 2 and big 2.
    for (int r = 0; r < 49; ++r) {
        char* rec = t.buf().AddRecord();
        const char* values[] = {strings[r % 7], ints[(r / 7) % 7], floats[(r * 3) % 7], times[(r * 5) % 7],
                                decimals[(r / 7 + r) % 7], bigs[(r * 2) % 7]};
        for (int f = 0; f < 6; ++f)
            if (values[f] != N)
                t.buf().SetFieldText(t.F(f), values[f], rec);
    }
    // Taken before the first sort, while the records stand in creation order, so the serials are
    // ascending and can be compared directly with a sorted list.
    std::vector<std::int32_t> created;
    for (int i = 0; i < 49; ++i)
        created.push_back(TSqlBuffer::RecordSerial(t.buf().Records(i)));
    for (const char* fields : {"s", "i", "f", "dt", "dec", "big", "i;s", "f;dt;s", "dec;big"})
        for (TSortDirection direction : {sdAscending, sdDescending}) {
            SCOPED_TRACE(std::string(fields) + (direction == sdAscending ? " asc" : " desc"));
            t.buf().SortRecords(fields, direction);
            // Stops the test on a wrong count, because the loop below reads positions up to 48.
            ASSERT_EQ(t.buf().Count(), 49);
            std::vector<std::int32_t> serials;
            for (int i = 0; i < 49; ++i) {
                serials.push_back(TSqlBuffer::RecordSerial(t.buf().Records(i)));
                if (i > 0) {
                    // SortCompare follows the direction of the current sort, so the same check
                    // serves ascending and descending. Zero is allowed because records may tie.
                    EXPECT_LE(t.buf().SortCompare(t.buf().Records(i - 1), t.buf().Records(i)), 0) << "at " << i;
                }
            }
            // Sorting the serials removes the effect of the order, so a difference from the
            // created list means a missing or repeated record.
            std::sort(serials.begin(), serials.end());
            EXPECT_EQ(serials, created) << "every record exactly once";
        }
}

TEST(RecordSort, SeveralFieldsAgreeWithTheFullComparisonAtKeyBoundaries)
{
    // texts that end exactly where a key runs out of room (7, 15, 23 bytes) or just after it, nulls beside
    // empty texts and the two lowest 64-bit values beside nulls: each followed by fields whose order decides
    Table t({{"s", ftString, 24}, {"big", ftLargeint, 0}, {"b", ftBoolean, 0}, {"i", ftInteger, 0}});
    // The field holds 24 bytes, so even the longest text is stored whole. Neighbours that share
    // their first 7, 15 or 23 bytes differ only beyond the boundary, where a shortened key alone
    // cannot tell them apart.
    const char* strings[] = {"",
                             N,
                             "abcdef",
                             "abcdefg",
                             "abcdefgh",
                             "abcdefghijklmno",
                             "abcdefghijklmnop",
                             "abcdefghijklmnoq",
                             "abcdefghijklmno\xFF",
                             "abcdefghijklmnopqrstuvw",
                             "abcdefghijklmnopqrstuvwx"};
    // If null and the lowest value shared a key and were taken as equal, the next field would
    // decide between them and put some nulls after values.
    const char* bigs[] = {"-9223372036854775808", N, "-9223372036854775807", "-9223372036854775806", "5"};
    const int bools[] = {-1, 0, 1};   // -1 for null
    const char* ints[] = {"3", N, "-1", "3"};
    // 11 strings, 5 big values and 3 boolean states make 165 records, one for each combination. A
    // given string and big value recur at r, r + 55 and r + 110; for r = 0 these pick boolean
    // states 0, 2 and 1.
    constexpr int rows = 11 * 5 * 3;
    for (int r = 0; r < rows; ++r) {
        char* rec = t.buf().AddRecord();
        if (strings[r % 11] != N)
            t.buf().SetFieldText(t.F(0), strings[r % 11], rec);
        if (bigs[(r / 11) % 5] != N)
            t.buf().SetFieldText(t.F(1), bigs[(r / 11) % 5], rec);
        if (bools[(r / 55 + r) % 3] >= 0)
            t.buf().SetFieldValue(t.F(2), Variant(bools[(r / 55 + r) % 3] == 1), rec);
        if (ints[(r * 7) % 4] != N)
            t.buf().SetFieldText(t.F(3), ints[(r * 7) % 4], rec);
    }
    std::vector<std::int32_t> created;
    for (int i = 0; i < rows; ++i)
        created.push_back(TSqlBuffer::RecordSerial(t.buf().Records(i)));
    // The lists put the string and the 64-bit field first, in the middle and last, so a key may
    // run out with several fields, one or none still to compare.
    for (const char* fields : {"s;i", "s;big;i", "big;s;i", "b;big;s;i", "big;b;i", "b;i;s", "i;b;big;s"})
        for (TSortDirection direction : {sdAscending, sdDescending}) {
            SCOPED_TRACE(std::string(fields) + (direction == sdAscending ? " asc" : " desc"));
            t.buf().SortRecords(fields, direction);
            std::vector<std::int32_t> serials;
            for (int i = 0; i < rows; ++i) {
                serials.push_back(TSqlBuffer::RecordSerial(t.buf().Records(i)));
                if (i > 0) {
                    EXPECT_LE(t.buf().SortCompare(t.buf().Records(i - 1), t.buf().Records(i)), 0) << "at " << i;
                }
            }
            std::sort(serials.begin(), serials.end());
            EXPECT_EQ(serials, created) << "every record exactly once";
        }
}

// An update log is a clone that shares the record buffer's descriptors but outlives them. It must
// therefore find and free its blobs from what it keeps itself.
TEST(RecordLifecycle, UpdateLogFreesItsBlobCopiesWhateverGoesFirst)
{
    // closing empties the record buffer (and the descriptors it shares) before the log
    std::unique_ptr<TSqlBuffer> log;
    {
        Table t({{"k", ftInteger, 0}, {"m", ftMemo, 0}}, {{"1", "before the edit"}});
        log = TSqlBuffer::CreateClone(t.buf());
        // The layout has to be in place before AddRecord, since it sets the size of the log's
        // records.
        log->CopyStructure(t.buf());
        EXPECT_TRUE(log->IsClone());
        EXPECT_EQ(log->RecordSize(), t.buf().RecordSize());
        char* copy = log->AddRecord();
        log->CopyRecord(t.buf().Records(0), copy, true);
        // The table's own descriptor can read the log's record because both buffers have the same
        // layout. This has to happen before Close removes it.
        EXPECT_EQ(log->GetFieldValue(t.F(1), copy).AsString(), "before the edit");
        t.ds.Close();   // empties the record buffer and the descriptors it shares with the log
        EXPECT_EQ(t.buf().SqlFields().Count(), 0);
        char* second = log->AddRecord();
        log->CopyRecord(copy, second, false);   // still copies the blob without descriptors
    }
    // the source and its descriptors are gone: the log frees its own copies only (the leak checker and
    // the address checker watch this)
    EXPECT_EQ(log->Count(), 2);
    // Both records hold the same text, one copied from the other, and the log must release it
    // without a double free or a leak.
    log.reset();
}
