// TSqlBuffer: strings too wide to sit whole in the record keep every byte, own their memory and sort like short
// ones, whether their text is kept in place or outside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/data/engine/buffer_dataset.h"

namespace {

const char* const N = "\x01";   // NULL in seed rows

// id, a short string held in the record and a long one held outside it.
struct Table {
    explicit Table(std::vector<std::vector<std::string>> rows = {})
    {
        ds.columns = {{"id", ftInteger, 0}, {"short", ftString, 10}, {"long", ftString, 100}};
        ds.seed = std::move(rows);
        ds.Open();
    }
    TSqlBuffer& buf() { return ds.buffer; }
    TSqlField* Long() { return ds.Descriptor("long"); }
    std::string LongText(int row) { return buf().GetFieldValue(Long(), buf().Records(row)).AsString(); }
    BufferDataSet ds;
};

} // namespace

TEST(LongStrings, TakeASmallAreaInTheRecordAndKeepTheFieldsSize)
{
    Table t;
    EXPECT_EQ(t.ds.Descriptor("short")->Offset, 5);
    EXPECT_EQ(t.Long()->Offset, 17);
    EXPECT_EQ(t.Long()->DataSize, 101);           // what the field exchanges
    EXPECT_EQ(t.buf().RecordSize(), 7 + 5 + 12 + 25);
    EXPECT_EQ(t.buf().BlobCount(), 0);            // no blob field: clearing reports no freeing progress
}

TEST(LongStrings, ValuesRoundTripWithTheirBytesAndNulls)
{
    Table t;
    const std::string x100(100, 'x');
    const std::string grin = "\xF0\x9F\x98\x80";   // four bytes of utf8mb4
    struct Row { std::string in; std::string out; };
    const Row rows[] = {
        {"", ""},
        {"label of row 123456", "label of row 123456"},
        {std::string(22, 'k'), std::string(22, 'k')},            // the longest text kept in place
        {std::string(23, 'm'), std::string(23, 'm')},            // the shortest kept outside
        {x100, x100},
        {x100 + "y", x100},                                       // the field's size, no more
        {std::string(98, 'x') + grin, std::string(98, 'x')},      // never half a character
        {"\xC4\x8D\xC4\x87" + grin, "\xC4\x8D\xC4\x87" + grin},
        {std::string("a\0b", 3), std::string("a\0b", 3)},          // a zero byte is part of the value
    };
    char* record = t.buf().AddRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        t.buf().SetFieldValue(t.Long(), Variant(row.in), record);   // replaces (and frees) the last value
        EXPECT_FALSE(t.buf().IsFieldNull(t.Long(), record));
        EXPECT_EQ(t.buf().GetFieldValue(t.Long(), record).AsString(), row.out);

        // the raw exchange: DataSize bytes of zero-terminated text, which ends at a zero byte
        const std::string terminated = row.out.substr(0, row.out.find('\0'));
        std::vector<char> data(101, '\x7F');
        ASSERT_TRUE(t.buf().GetFieldData(t.Long(), data.data(), record));
        EXPECT_EQ(std::string(data.data()), terminated);
        t.buf().SetFieldData(t.Long(), nullptr, record);
        EXPECT_TRUE(t.buf().IsFieldNull(t.Long(), record));
        EXPECT_FALSE(t.buf().GetFieldData(t.Long(), data.data(), record));
        std::vector<char> back(101, '\0');
        std::copy(row.out.begin(), row.out.end(), back.begin());
        t.buf().SetFieldData(t.Long(), back.data(), record);
        EXPECT_EQ(t.buf().GetFieldValue(t.Long(), record).AsString(), terminated);
    }
    t.buf().SetFieldValue(t.Long(), Variant::Null(), record);
    EXPECT_TRUE(t.buf().GetFieldValue(t.Long(), record).IsNull());
}

// Values are bytes: a zero byte, control characters and bytes that are no UTF-8 stay in short strings (kept in
// the record) and long ones (in place or outside) alike, copies keep them, and order counts them.
TEST(LongStrings, EveryByteStaysInShortAndLongAreas)
{
    Table t;
    const std::string zero(1, '\0');
    const std::string issue = std::string("line1\nline2\r\ttab\x1a end\x08\0co", 25);
    struct Row { const char* field; std::string value; };
    const Row rows[] = {
        {"short", zero},
        {"short", "a" + zero + "b"},
        {"short", std::string(8, '\0') + "\xff\xfe"},   // ten bytes: the short field's whole size
        {"short", "\x01\x1a\x7f" + zero},
        {"long", issue},                                 // in place
        {"long", issue + issue},                         // outside the record
        {"long", std::string(40, '\0')},
        {"long", "\xc3" + zero + "\xa9"},                 // a broken character around a zero byte
    };
    char* record = t.buf().AddRecord();
    char* copy = t.buf().AddRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " " + std::to_string(row.value.size()));
        const TSqlField* field = t.ds.Descriptor(row.field);
        t.buf().SetFieldValue(field, Variant(row.value), record);
        EXPECT_EQ(t.buf().GetFieldValue(field, record).AsString(), row.value);
        EXPECT_EQ(t.buf().StringText(field, record), row.value);
        t.buf().CopyRecord(record, copy, false);
        EXPECT_EQ(t.buf().StringText(field, copy), row.value);
        t.buf().SetStringText(field, record, row.value + "z");
        EXPECT_EQ(t.buf().StringText(field, record).substr(0, row.value.size()), row.value);
    }
    // a zero byte orders as the lowest byte, never as the end of the text
    Table sorted({{"1", "a" + zero, N}, {"2", "b", N}, {"3", "a", N}, {"4", "a" + zero + "b", N}, {"5", zero, N}});
    sorted.buf().SortRecords("short", sdAscending);
    std::vector<std::string> order;
    for (int r = 0; r < sorted.buf().Count(); ++r)
        order.push_back(sorted.buf().GetFieldText(sorted.ds.Descriptor("id"), sorted.buf().Records(r)));
    EXPECT_EQ(order, (std::vector<std::string>{"5", "3", "1", "4", "2"}));
}

TEST(LongStrings, CopiesAreIndependentAndOrderUsesTheWholeText)
{
    const std::string prefix = "a prefix longer than sixteen bytes ";
    Table t({{"1", "s", prefix + "c"}, {"2", "s", N}, {"3", "s", prefix + "a"}, {"4", "s", ""}, {"5", "s", prefix + "b"}});

    t.buf().SortRecords("long", sdAscending);
    std::vector<std::string> order;
    for (int r = 0; r < t.buf().Count(); ++r)
        order.push_back(t.buf().GetFieldText(t.ds.Descriptor("id"), t.buf().Records(r)));
    EXPECT_EQ(order, (std::vector<std::string>{"2", "4", "3", "5", "1"}));   // null first, then bytes

    char* copy = t.buf().AddRecord();
    t.buf().CopyRecord(t.buf().Records(4), copy, false);
    const int longField[] = {2};
    EXPECT_EQ(t.buf().CompareRecords(copy, t.buf().Records(4), 1, longField), 0);
    t.buf().SetFieldValue(t.Long(), Variant("changed"), t.buf().Records(4));
    EXPECT_EQ(t.buf().GetFieldValue(t.Long(), copy).AsString(), prefix + "c");
    EXPECT_EQ(t.LongText(4), "changed");
}

TEST(LongStrings, AnUpdateLogFreesItsCopiesAfterTheBufferCloses)
{
    std::unique_ptr<TSqlBuffer> log;
    {
        Table t({{"1", "s", "before the edit, long enough to live outside"}});
        log = TSqlBuffer::CreateClone(t.buf());
        log->CopyStructure(t.buf());
        char* copy = log->AddRecord();
        log->CopyRecord(t.buf().Records(0), copy, true);
        EXPECT_EQ(log->GetFieldValue(t.Long(), copy).AsString(), "before the edit, long enough to live outside");
        t.ds.Close();
    }
    log.reset();   // frees the copy through its own field positions (a sanitizer build sees any slip)
}
