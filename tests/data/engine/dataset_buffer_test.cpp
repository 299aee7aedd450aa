// The framework over the record buffer: bookmarks that survive sorting and filtering, edits that land in
// the stored records, and insert positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "tests/data/engine/buffer_dataset.h"

namespace {

struct People {
    People()
    {
        ds.columns = {{"id", ftInteger, 0}, {"name", ftString, 10}};
        ds.seed = {{"1", "Ana"}, {"2", "Ivo"}, {"3", "Eva"}, {"4", "Bo"}};
        ds.Open();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        TBookmark mark = ds.GetBookmark();
        ds.DisableControls();
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(ds.FieldByName("name")->AsString());
        if (!mark.empty() && ds.BookmarkValid(mark))
            ds.GotoBookmark(mark);
        ds.EnableControls();
        return out;
    }
    std::string Name() { return ds.FieldByName("name")->AsString(); }
    BufferDataSet ds;
};

} // namespace

TEST(BufferBookmarks, SurviveSortingAndFiltering)
{
    People t;
    t.ds.MoveBy(2);   // Eva
    TBookmark eva = t.ds.GetBookmark();
    t.ds.Next();
    TBookmark bo = t.ds.GetBookmark();
    EXPECT_EQ(t.ds.CompareBookmarks(eva, bo), -1);

    t.ds.SortBy("name", sdAscending);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Ana", "Bo", "Eva", "Ivo"}));
    EXPECT_EQ(t.ds.CompareBookmarks(eva, bo), 1);   // by the records' present positions
    t.ds.GotoBookmark(eva);
    EXPECT_EQ(t.Name(), "Eva");

    // delete Bo: hidden by the record-type filter, so his bookmark no longer leads anywhere
    t.ds.GotoBookmark(bo);
    t.ds.Delete();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Ana", "Eva", "Ivo"}));
    EXPECT_FALSE(t.ds.BookmarkValid(bo));
    EXPECT_THROW(t.ds.GotoBookmark(bo), EDatabaseError);
    t.ds.GotoBookmark(eva);
    EXPECT_EQ(t.Name(), "Eva");

    t.ds.ShowTypes({rtModified, rtInserted, rtUnmodified, rtDeleted});   // deleted rows shown again
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Ana", "Bo", "Eva", "Ivo"}));   // still sorted
    t.ds.GotoBookmark(bo);
    EXPECT_EQ(t.Name(), "Bo");
}

TEST(BufferEditing, EditsInsertsAndResort)
{
    People t;
    t.ds.SortBy("name", sdAscending);
    t.ds.Last();   // Ivo
    t.ds.Edit();
    t.ds.FieldByName("name")->SetAsString("Al");
    EXPECT_EQ(TSqlBuffer::RecordType(t.ds.buffer.Records(3)), rtUnmodified);   // not stored before Post
    t.ds.Post();
    EXPECT_EQ(t.Name(), "Al");   // the current record follows its new place
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Al", "Ana", "Bo", "Eva"}));
    EXPECT_EQ(t.ds.RecNo(), 1);

    t.ds.SortBy("", sdAscending);
    t.ds.First();
    t.ds.Next();   // Ivo→Al is second in creation order
    t.ds.Insert();
    t.ds.FieldByName("name")->SetAsString("New");
    t.ds.Post();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Ana", "New", "Al", "Eva", "Bo"}));
    t.ds.SortBy("", sdAscending);   // inserted records keep their place in creation order
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"Ana", "New", "Al", "Eva", "Bo"}));
}
