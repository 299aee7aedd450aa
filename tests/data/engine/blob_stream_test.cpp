// Blob streams over the current record: reading, writing, seeking, the edit-state rule and the
// write-back event.
#include <gtest/gtest.h>

#include <string>

#include "data/engine/blob_stream.h"
#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "tests/data/engine/buffer_dataset.h"

namespace {

struct Memos {
    Memos(std::vector<std::vector<std::string>> rows = {{"1", "0123456789"}, {"2", "\x01"}})
    {
        ds.columns = {{"id", ftInteger, 0}, {"notes", ftMemo, 0}};
        ds.seed = std::move(rows);
        ds.Open();
        notes = ds.FieldByName("notes");
    }
    std::string Read(TZMemoStream& s, int count)
    {
        std::string out(static_cast<std::size_t>(count), '\0');
        out.resize(static_cast<std::size_t>(s.Read(out.data(), count)));
        return out;
    }
    BufferDataSet ds;
    TField* notes;
};

} // namespace

TEST(BlobStream, ReadsAndSeeksTheValue)
{
    Memos t;
    TZMemoStream s(t.notes, bmRead);
    EXPECT_TRUE(s.Opened());
    EXPECT_EQ(s.GetBlobSize(), 10);
    EXPECT_EQ(s.Seek(-2, soEnd), 8);
    EXPECT_EQ(t.Read(s, 5), "89");
    EXPECT_EQ(t.Read(s, 5), "");
    EXPECT_EQ(s.Seek(20, soBeginning), 20);   // beyond the end is allowed and reads nothing
    EXPECT_EQ(t.Read(s, 1), "");
    EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
    EXPECT_THROW(s.Seek(-30, soCurrent), EStreamError);
    EXPECT_EQ(s.Seek(0, soCurrent), 20);       // a refused seek leaves the position

    t.ds.Next();   // a null memo reads nothing
    TZMemoStream null(t.notes, bmRead);
    EXPECT_EQ(null.GetBlobSize(), 0);
    EXPECT_EQ(t.Read(null, 4), "");
}

TEST(BlobStream, WritingNeedsEditModeAndEmptiesFirst)
{
    Memos t;
    try {
        TZMemoStream s(t.notes, bmWrite);
        FAIL() << "writing while browsing must be refused";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Not in Insert or Edit mode");
    }
    EXPECT_THROW(TZMemoStream(t.notes, bmReadWrite), EDatabaseError);

    t.ds.Edit();
    {
        TZMemoStream s(t.notes, bmWrite);
        EXPECT_TRUE(t.notes->IsNull());        // emptied at once
        EXPECT_EQ(s.Write("abcde", 5), 5);
        EXPECT_FALSE(t.notes->IsNull());
        EXPECT_EQ(s.GetBlobSize(), 5);
        s.Seek(0, soEnd);
        EXPECT_EQ(s.Write("xyz", 3), 3);
        EXPECT_EQ(s.GetBlobSize(), 8);
    }
    EXPECT_EQ(t.notes->AsString(), "abcdexyz");
    t.ds.Post();
    t.ds.First();
    EXPECT_EQ(t.notes->AsString(), "abcdexyz");
}

TEST(BlobStream, GapsAreZeroFilledAndTextHasNoTerminator)
{
    Memos t;
    t.ds.Edit();
    {
        TZMemoStream s(t.notes, bmReadWrite);
        s.Seek(12, soBeginning);               // two bytes past the end
        s.Write("!", 1);
    }
    EXPECT_EQ(t.notes->AsString(), std::string("0123456789\0\0!", 13));

    t.notes->SetAsString("abc");               // text into a memo: exactly its bytes
    EXPECT_EQ(t.notes->AsString().size(), 3u);
    TSqlField* d = t.ds.Descriptor("notes");
    EXPECT_EQ(t.ds.buffer.GetBlobDescriptor(d, t.ds.ActiveBuffer()).Size, 3);
    t.ds.Cancel();
    EXPECT_EQ(t.notes->AsString(), "0123456789");   // the stored record was never touched
}

TEST(BlobStream, FreeingAWriterReportsTheChangeOnce)
{
    Memos t;
    TDataSource source;
    source.SetDataSet(&t.ds);
    int changes = 0;
    TField* changed = nullptr;
    source.OnDataChange = [&](TObject*, TField* f) { if (f) { ++changes; changed = f; } };
    t.ds.Edit();
    {
        TZMemoStream reader(t.notes, bmRead);
        EXPECT_EQ(reader.GetBlobSize(), 10);
    }
    EXPECT_EQ(changes, 0);                      // reading changes nothing
    {
        TZMemoStream writer(t.notes, bmReadWrite);
        writer.Seek(0, soEnd);
        writer.Write("+", 1);
        EXPECT_EQ(changes, 0);                  // reported when the stream is freed
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changed, t.notes);
    EXPECT_TRUE(t.notes->Modified);
    EXPECT_TRUE(t.ds.Modified());
    {
        // once the field is marked modified, a writer may be opened again (the grid's editors do so)
        TZMemoStream again(t.notes, bmRead);
        EXPECT_EQ(again.GetBlobSize(), 11);
    }

    // a failing notification is handed to the application's handler, not thrown from the destructor
    t.notes->OnChange = [](TField*) { throw EDatabaseError("listener failed"); };
    EXPECT_NO_THROW({
        TZMemoStream writer(t.notes, bmReadWrite);
        writer.Write("#", 1);
    });
    EXPECT_EQ(t.ds.handledExceptions, 1);
    t.notes->OnChange = nullptr;
    t.ds.Cancel();
    source.SetDataSet(nullptr);
}

TEST(BlobStream, WithoutACurrentRecordTheStreamIsClosed)
{
    Memos t(std::vector<std::vector<std::string>>{});
    TZMemoStream s(t.notes, bmRead);
    EXPECT_FALSE(s.Opened());
    EXPECT_EQ(s.GetBlobSize(), 0);
    EXPECT_EQ(s.Write("x", 1), 0);
    TZBlobStream blob(t.notes, nullptr, bmRead);
    EXPECT_EQ(blob.Size(), 0);

    // a field without a descriptor in the buffer is an internal error
    TIntegerField loose;
    loose.SetFieldName("loose");
    EXPECT_THROW(TZMemoStream(&loose, bmRead), EDatabaseError);
    EXPECT_THROW(TZMemoStream(t.ds.FieldByName("id"), bmRead), EDatabaseError);
}
