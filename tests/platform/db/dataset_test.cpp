// The dataset framework over an in-memory dataset: navigation and the buffer window, data links, control
// events, bookmarks and the state rules of the edit verbs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/db/data_source.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

// A dataset of n rows (id = 1..n, name = "r<id>").
struct Rows {
    // The dataset stays closed here, so a test can attach links or change settings before it calls
    // Open, which is when columns and seed are read.
    explicit Rows(int n)
    {
        ds.columns = {{"id", ftInteger, 0}, {"name", ftString, 10}};
        for (int i = 1; i <= n; ++i)
            ds.seed.push_back({std::to_string(i), "r" + std::to_string(i)});
        source.SetDataSet(&ds);
    }
    int Id() { return ds.FieldByName("id")->AsInteger(); }
    FakeDataSet ds;
    // Declared after ds, so it is destroyed first, while the dataset it points to still exists.
    TDataSource source;
};

// A link that records what it was told.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> events;
    int scrolled = 0;
protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled"); scrolled += distance; }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void RecordChanged(TField* field) override { events.push_back(field ? "field " + field->FieldName() : "record"); }
    void RecordsRereading() override { events.push_back("rereading"); }
    void RecordsReread() override { events.push_back("reread"); }
};

} // namespace

TEST(DataSetNavigation, WalksRecordsAndReportsEnds)
{
    Rows t(4);
    t.ds.Open();
    ASSERT_TRUE(t.ds.Active());
    EXPECT_TRUE(t.ds.Bof());
    EXPECT_FALSE(t.ds.Eof());
    EXPECT_EQ(t.Id(), 1);

    struct Step { const char* what; int distance; int moved; int id; bool bof; bool eof; };
    // Each step starts where the one before ended. MoveBy returns the signed number of records
    // really passed: from id 2, a move by 5 reaches id 4 and returns 2, and from id 2 a move by -9
    // returns -1.
    const Step steps[] = {
        {"next", 1, 1, 2, false, false},
        {"by 5 stops at last", 5, 2, 4, false, true},
        {"next at end", 1, 0, 4, false, true},
        {"back 2", -2, -2, 2, false, false},
        {"back past start", -9, -1, 1, true, false},
        {"prior at start", -1, 0, 1, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(t.ds.MoveBy(s.distance), s.moved);
        EXPECT_EQ(t.Id(), s.id);
        EXPECT_EQ(t.ds.Bof(), s.bof);
        EXPECT_EQ(t.ds.Eof(), s.eof);
    }
    t.ds.Last();
    EXPECT_EQ(t.Id(), 4);
    EXPECT_TRUE(t.ds.Eof());
    t.ds.First();
    EXPECT_EQ(t.Id(), 1);
}

TEST(DataSetNavigation, EmptyDataSetIsBothEnds)
{
    Rows t(0);
    t.ds.Open();
    EXPECT_TRUE(t.ds.IsEmpty());
    EXPECT_TRUE(t.ds.Bof());
    EXPECT_TRUE(t.ds.Eof());
    EXPECT_EQ(t.ds.MoveBy(1), 0);
    // Still readable with no record: FakeDataSet finds no buffer for an empty dataset in browse
    // state, and the field reports null instead of failing.
    EXPECT_TRUE(t.ds.FieldByName("id")->IsNull());
}

TEST(DataLinkWindow, GridReadsBufferedRowsAndFollowsScrolling)
{
    Rows t(6);
    RecordingLink link;
    link.SetBufferCount(3);
    link.SetDataSource(&t.source);
    t.ds.Open();
    ASSERT_TRUE(link.Active());
    EXPECT_EQ(t.ds.BufferCount(), 3);
    EXPECT_EQ(link.RecordCount(), 3);

    // Lists the ids in the window by pointing the link at one buffered row after another; field
    // reads follow the link's active row. Afterwards the active row must be put back, or later
    // reads would come from the last row listed.
    auto rowIds = [&] {
        std::vector<int> ids;
        int saved = link.ActiveRecord();
        for (int row = 0; row < link.RecordCount(); ++row) {
            link.SetActiveRecord(row);
            ids.push_back(t.Id());
        }
        link.SetActiveRecord(saved);
        return ids;
    };
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 2, 3}));

    t.ds.MoveBy(2);   // within the window
    // From id 1 to id 3 is row 2 counted from 0, still inside the window of ids 1 to 3, so nothing
    // scrolls.
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(link.scrolled, 0);
    t.ds.MoveBy(2);   // two new rows at the bottom
    // Id 5 lies two past the window's end, so ids 1 and 2 drop out, 5 becomes the bottom row, and
    // the link hears a distance of 2.
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(rowIds(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(link.scrolled, 2);
    EXPECT_EQ(t.Id(), 5);   // reading rows left the current record where it was

    t.ds.Last();
    EXPECT_EQ(rowIds(), (std::vector<int>{4, 5, 6}));
    link.SetBufferCount(1);   // the window shrinks around the current record
    EXPECT_EQ(t.ds.BufferCount(), 1);
    // The window held 4, 5 and 6; the one row kept is the current 6, not the first.
    EXPECT_EQ(t.Id(), 6);
    link.SetDataSource(nullptr);
}

TEST(DataSetControls, NestedDisableSendsOneChangeOnTheOutermostEnable)
{
    Rows t(5);
    RecordingLink link;
    link.SetDataSource(&t.source);
    t.ds.Open();
    link.events.clear();

    t.ds.DisableControls();
    t.ds.DisableControls();
    t.ds.Next();
    t.ds.Next();
    t.ds.EnableControls();
    EXPECT_TRUE(link.events.empty());
    EXPECT_TRUE(t.ds.ControlsDisabled());
    t.ds.EnableControls();
    // Two moves under two disables come out as one "changed"; the inner enable only lowers the
    // nesting count.
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));
    EXPECT_FALSE(t.ds.ControlsDisabled());

    link.events.clear();
    t.ds.DisableControls();
    t.ds.Edit();   // a state change while disabled is reported first on enable
    t.ds.EnableControls();
    EXPECT_EQ(link.events, (std::vector<std::string>{"editing", "changed"}));
    t.ds.Cancel();
}

TEST(DataSetEditing, VerbsFollowTheStateRules)
{
    Rows t(3);
    t.ds.Open();
    // Valid only while the dataset stays open, because closing destroys fields that were created
    // by default.
    TField* name = t.ds.FieldByName("name");

    // writing outside an edit state is refused instead of changing a display buffer
    EXPECT_THROW(name->SetAsString("x"), EDatabaseError);

    t.ds.Edit();
    EXPECT_EQ(t.ds.State(), dsEdit);
    name->SetAsString("changed");
    EXPECT_TRUE(t.ds.Modified());
    t.ds.Cancel();
    EXPECT_EQ(t.ds.State(), dsBrowse);
    EXPECT_EQ(name->AsString(), "r1");

    t.ds.Edit();
    name->SetAsString("kept");
    t.ds.Next();   // moving posts a modified edit
    EXPECT_EQ(t.ds.State(), dsBrowse);
    t.ds.First();
    EXPECT_EQ(name->AsString(), "kept");

    t.ds.Edit();
    t.ds.Next();   // an unmodified edit is cancelled, not posted
    // Still 1, from the move that posted "kept".
    EXPECT_EQ(t.ds.postCalls, 1);

    // The rows become 1, 10, 2, 3: InternalAddRecord puts the new row at the cursor and leaves the
    // cursor on it, so Next goes to 2.
    t.ds.Insert();   // before the current record (r2)
    EXPECT_EQ(t.ds.State(), dsInsert);
    EXPECT_TRUE(t.ds.FieldByName("id")->IsNull());
    t.ds.FieldByName("id")->SetAsInteger(10);
    t.ds.Post();
    EXPECT_EQ(t.ds.StoredCount(), 4);
    EXPECT_EQ(t.Id(), 10);
    t.ds.Next();
    EXPECT_EQ(t.Id(), 2);

    t.ds.Append();
    t.ds.FieldByName("id")->SetAsInteger(20);
    t.ds.Post();
    t.ds.Last();
    EXPECT_EQ(t.Id(), 20);

    t.ds.Insert();
    t.ds.Delete();   // deleting the new record only cancels it
    EXPECT_EQ(t.ds.State(), dsBrowse);
    EXPECT_EQ(t.ds.StoredCount(), 5);

    t.ds.First();
    t.ds.Delete();
    EXPECT_EQ(t.ds.StoredCount(), 4);
    EXPECT_EQ(t.Id(), 10);
}

TEST(DataSetEditing, FailuresLeaveTheStateAsItWas)
{
    Rows t(2);
    t.ds.Open();
    t.ds.Edit();
    t.ds.FieldByName("name")->SetAsString("bad");
    t.ds.failNextPost = true;
    // FakeDataSet throws once and clears the flag. The dataset must stay in dsEdit with its buffer
    // untouched, so that the user can correct the value and post again.
    EXPECT_THROW(t.ds.Post(), EDatabaseError);
    EXPECT_EQ(t.ds.State(), dsEdit);
    EXPECT_EQ(t.ds.FieldByName("name")->AsString(), "bad");

    // OnPostError may retry
    t.ds.failNextPost = true;
    int errors = 0;
    // daRetry runs the post again; the flag is already cleared by then, so the second attempt
    // succeeds and the handler runs once.
    t.ds.OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& action) { ++errors; action = daRetry; };
    t.ds.Post();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(t.ds.State(), dsBrowse);

    t.ds.FieldByName("name")->ReadOnly = true;
    t.ds.Edit();
    EXPECT_THROW(t.ds.FieldByName("name")->SetAsString("x"), EDatabaseError);
    t.ds.Cancel();

    Rows empty(0);
    empty.ds.Open();
    EXPECT_THROW(empty.ds.Delete(), EDatabaseError);
    empty.ds.Edit();   // editing an empty dataset inserts
    EXPECT_EQ(empty.ds.State(), dsInsert);
    empty.ds.Cancel();
    EXPECT_TRUE(empty.ds.IsEmpty());

    Rows locked(1);
    // GetCanModify returns the opposite of this flag, and both verbs are refused before the state
    // leaves dsBrowse.
    locked.ds.readOnly = true;
    locked.ds.Open();
    EXPECT_THROW(locked.ds.Edit(), EDatabaseError);
    EXPECT_THROW(locked.ds.Append(), EDatabaseError);
    EXPECT_EQ(locked.ds.State(), dsBrowse);
}

TEST(DataSetEditing, EventsRunInOrderAndBeforeEventsCanStop)
{
    Rows t(2);
    std::vector<std::string> log;
    // Builds a handler that logs its own name. The pointer what is copied because it is a
    // parameter of note and is gone when the handler runs; log is shared by reference.
    auto note = [&](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
    t.ds.BeforeEdit = note("BeforeEdit");
    t.ds.AfterEdit = note("AfterEdit");
    t.ds.BeforePost = note("BeforePost");
    t.ds.AfterPost = note("AfterPost");
    t.ds.BeforeScroll = note("BeforeScroll");
    t.ds.AfterScroll = note("AfterScroll");
    t.ds.OnNewRecord = [&](TDataSet* ds) { ds->FieldByName("name")->SetAsString("fresh"); };
    t.ds.Open();
    log.clear();
    t.ds.Edit();
    t.ds.FieldByName("name")->SetAsString("x");
    t.ds.Post();
    // The scroll handlers are set too, so this exact list also shows that editing and posting in
    // place do not scroll.
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));

    t.ds.Insert();
    EXPECT_EQ(t.ds.FieldByName("name")->AsString(), "fresh");
    EXPECT_FALSE(t.ds.Modified());   // OnNewRecord values do not count as the user's change
    t.ds.Cancel();

    t.ds.BeforeEdit = [](TDataSet*) { Abort(); };
    // Abort throws EAbort out of BeforeEdit, which runs before the state changes, so the dataset
    // is still in dsBrowse.
    EXPECT_THROW(t.ds.Edit(), EAbort);
    EXPECT_EQ(t.ds.State(), dsBrowse);
}

TEST(DataSetBookmarks, ReturnToTheMarkedRecord)
{
    Rows t(5);
    t.ds.Open();
    t.ds.MoveBy(3);
    TBookmark mark = t.ds.GetBookmark();
    // A bookmark is the record's 4-byte serial, not its position.
    ASSERT_EQ(mark.size(), 4u);
    t.ds.First();
    TBookmark first = t.ds.GetBookmark();
    // Compares positions in the table, 0 against 3. An empty bookmark compares as equal to
    // anything, hence the 0 below.
    EXPECT_EQ(t.ds.CompareBookmarks(first, mark), -1);
    EXPECT_EQ(t.ds.CompareBookmarks(mark, first), 1);
    EXPECT_EQ(t.ds.CompareBookmarks(TBookmark(), mark), 0);
    t.ds.GotoBookmark(mark);
    EXPECT_EQ(t.Id(), 4);
    EXPECT_TRUE(t.ds.BookmarkValid(mark));

    t.ds.Delete();
    // The serial went with the row, so no record answers to it, although another record now has
    // its position.
    EXPECT_FALSE(t.ds.BookmarkValid(mark));
    EXPECT_THROW(t.ds.GotoBookmark(mark), EDatabaseError);
    t.ds.FreeBookmark(mark);
    EXPECT_TRUE(mark.empty());

    Rows empty(0);
    empty.ds.Open();
    EXPECT_TRUE(empty.ds.GetBookmark().empty());
}

TEST(DataSetBookmarks, TheRecordsInViewAreListedInOrderAndTheCurrentOneStays)
{
    Rows t(5);
    t.ds.Open();
    t.ds.MoveBy(2);
    std::vector<TBookmark> listed;
    // True asks for the next record. Moving through all five must leave record 3 current.
    t.ds.ForEachBookmark([&](const TBookmark& b) {
        listed.push_back(b);
        return true;
    });
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(t.Id(), 3);
    t.ds.GotoBookmark(listed[4]);
    EXPECT_EQ(t.Id(), 5);
    int visited = 0;
    t.ds.ForEachRecordKey([&](const TBookmark&, const std::string& key) {
        EXPECT_TRUE(key.empty()) << "the framework knows no key";
        // True for the first record and false for the second, so the walk ends early, and the
        // current record must still be put back.
        return ++visited < 2;
    });
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(t.Id(), 5);
}

TEST(DataSetBookmarks, LinksHearOfARefreshEvenWithControlsDisabled)
{
    Rows t(3);
    RecordingLink link;
    link.SetDataSource(&t.source);
    t.ds.Open();
    link.events.clear();
    t.ds.DisableControls();
    t.ds.Refresh();
    // Ordinary events are absent from the list because controls are disabled; these two get
    // through.
    EXPECT_EQ(link.events, (std::vector<std::string>{"rereading", "reread"}));
    t.ds.EnableControls();
}

TEST(DataSetFields, CalculatedFieldsAreComputedPerRecord)
{
    FakeDataSet ds;
    ds.columns = {{"qty", ftInteger, 0}};
    ds.seed = {{"2"}, {"5"}};
    // Fields made and attached before Open are persistent, so Open creates no default ones and
    // twice can exist without a column behind it. The dataset is passed as their owner.
    auto* qty = new TIntegerField(&ds);
    qty->SetFieldName("qty");
    qty->SetDataSet(&ds);
    auto* twice = new TIntegerField(&ds);
    twice->SetFieldName("twice");
    twice->FieldKind = fkCalculated;
    twice->SetDataSet(&ds);
    // Runs in dsCalcFields, where the write goes to the calc buffer and sends no change event.
    // Quantities 2, 5 and later 7 give 4, 10 and 14.
    ds.OnCalcFields = [&](TDataSet*) { twice->SetAsInteger(qty->AsInteger() * 2); };
    ds.Open();
    EXPECT_EQ(twice->AsInteger(), 4);
    ds.Next();
    EXPECT_EQ(twice->AsInteger(), 10);
    ds.Edit();
    qty->SetAsInteger(7);   // a data change recomputes the calculated fields
    EXPECT_EQ(twice->AsInteger(), 14);
    EXPECT_FALSE(twice->CanModify());
    ds.Cancel();
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 2);   // persistent fields stay after closing
}

TEST(DataSources, LinksFollowStateAndRefuseCircles)
{
    Rows master(3);
    Rows detail(2);
    RecordingLink link;
    link.SetDataSource(&master.source);
    // A link is active only when its source is enabled and the dataset is open; the checks below
    // switch one condition at a time.
    EXPECT_FALSE(link.Active());
    master.ds.Open();
    EXPECT_TRUE(link.Active());
    master.source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    master.source.SetEnabled(true);
    EXPECT_TRUE(link.Active());
    master.ds.Close();
    EXPECT_EQ(link.events.back(), "inactive");

    // a detail dataset that follows master.source through a master link
    struct DetailDataSet : FakeDataSet {
        TDataSource* master = nullptr;
        TDataSource* GetDataSource() const override { return master; }
    } d;
    d.master = &master.source;
    TDataSource detailSource;
    detailSource.SetDataSet(&d);
    // d already takes its master from master.source, so showing d through that source would close
    // a loop.
    EXPECT_THROW(master.source.SetDataSet(&d), EDatabaseError);   // master would follow its own detail
    EXPECT_EQ(master.source.DataSet(), &master.ds);
    link.SetDataSource(nullptr);
}

TEST(DataSources, MasterLinkReportsMovesAndLinkFieldChanges)
{
    Rows master(3);
    FakeDataSet detail;
    detail.columns = {{"id", ftInteger, 0}};
    detail.Open();
    TMasterDataLink link(&detail);
    int changes = 0, disables = 0;
    link.OnMasterChange = [&] { ++changes; };
    link.OnMasterDisable = [&] { ++disables; };
    link.SetDataSource(&master.source);
    master.ds.Open();
    // The name matches the field id without regard to case.
    link.SetFieldNames("ID");
    ASSERT_EQ(link.Fields().size(), 1u);
    // Attaching, opening and naming the fields may have counted already.
    changes = 0;
    master.ds.Next();
    EXPECT_EQ(changes, 1);
    master.ds.Edit();   // the record change of entering edit is reported (the detail decides what to do)
    EXPECT_EQ(changes, 2);
    master.ds.FieldByName("name")->SetAsString("other");   // not a link field
    EXPECT_EQ(changes, 2);
    master.ds.FieldByName("id")->SetAsInteger(9);
    EXPECT_EQ(changes, 3);
    master.ds.Cancel();
    disables = 0;
    master.ds.Close();
    EXPECT_EQ(disables, 1);
    master.ds.Open();
    EXPECT_THROW(link.SetFieldNames("nope"), EDatabaseError);
    // A name that is not found clears the list rather than keeping the earlier one.
    EXPECT_TRUE(link.Fields().empty());
    link.SetDataSource(nullptr);
}

namespace {

TEST(DataSources, DetailLinksHearEventsBeforeControls)
{
    Rows rows(3);
    std::vector<std::string> order;
    struct Named : TDataLink {
        Named(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
        void DataSetScrolled(int) override { log_.push_back(name_); }
        std::vector<std::string>& log_;
        std::string name_;
    };
    Named detail(order, "detail");
    Named grid(order, "grid");
    grid.VisualControl = true;
    detail.SetDataSource(&rows.source);
    grid.SetDataSource(&rows.source);   // linked last, yet told last
    rows.ds.Open();
    rows.ds.Next();
    EXPECT_EQ(order, (std::vector<std::string>{"detail", "grid"}));
    grid.SetDataSource(nullptr);
    detail.SetDataSource(nullptr);
}

} // namespace
