/*
 * Checks text matching, record search and the find form against six in-memory rows. The matching
 * table calls MatchFieldText alone, while the scan and lookup tests call SearchRecord and tell its
 * two paths apart by whether Locate was called. The form tests queue a handler with AnswerModal
 * before Execute, which runs it while the form is open, so form state is gathered inside the
 * handler and mostly checked afterwards. The overridden Locate does not move the cursor, so a
 * check on the record reached needs a search that scans.
 */
#include "grids/dialogs/find_dialog.h"

#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"
#include "tests/platform/db/fake_dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// The in-memory table; Locate only records how it was asked (the lookup path's contract) and answers as
// told.
struct FindDataSet : FakeDataSet {
    // One recorded lookup: the key field list, the value as text, and whether the partial-key and
    // case-insensitive options were set.
    struct Call {
        std::string fields, value;
        bool partial, caseInsensitive;
    };
    std::vector<Call> calls;
    // Result given by Locate; while true, a lookup counts as found although the current record has
    // not changed.
    bool answer = true;
    bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) override
    {
        calls.push_back({KeyFields, KeyValues.AsString(), Options.Contains(loPartialKey),
                         Options.Contains(loCaseInsensitive)});
        return answer;
    }
};

// Rows (ID, Name, Qty): 1 abcdef, 2 ab, 3 "", 4 xabc, 5 Bcd, 6 ABC.
struct FindRig {
    FindRig()
    {
        ds.columns = {{"ID", ftInteger, 0}, {"Name", ftString, 20}, {"Qty", ftInteger, 0}};
        const char* names[] = {"abcdef", "ab", "", "xabc", "Bcd", "ABC"};
        // IDs run from 1 to 6 in seed order and Qty is ten times the index, so record 1 holds 0
        // and record 6 holds 50.
        for (int i = 0; i < 6; ++i) ds.seed.push_back({std::to_string(i + 1), names[i], std::to_string(10 * i)});
        ds.Open();
        // Dialogs() is shared between tests, so answers and history left by an earlier one are
        // dropped here; otherwise the history counts below would be off.
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
    }
    ~FindRig() { Dialogs().SetScripted(false); }
    int id() { return ds.FieldByName("ID")->AsInteger(); }
    // Id doubles as the 1-based position because the rows are seeded in ID order: goTo(5) goes to
    // the first record and moves on by 4.
    void goTo(int Id)
    {
        ds.First();
        ds.MoveBy(Id - 1);
    }
    FindDataSet ds;
};
// GoogleTest builds a new fixture object for each test, so the dataset, its cursor and the
// recorded calls start afresh.
struct FindDialog : ::testing::Test, FindRig {};

// The comparison kind still counts for a pattern: "a?c" fails on "abcd" under lsExact but matches
// "ABCD" under lsPartialStart, and "b[c-d]" finds the "bd" inside "abdx" under lsPartialAny.
TEST(FindMatch, EveryKindWithAndWithoutPattern)
{
    struct Row {
        const char* search;
        const char* field;
        TZLocateSimile simile;
        bool pattern, match;
    } rows[] = {
        // From the beginning: the field text begins with the search text (as Locate compares).
        {"abc", "abcdef", lsPartialStart, false, true},
        {"abc", "ab", lsPartialStart, false, false},
        {"abc", "", lsPartialStart, false, false},
        {"abc", "xabc", lsPartialStart, false, false},
        {"abc", "abc", lsPartialStart, false, true},
        // Any part: the shorter text inside the longer; an empty field never.
        {"bc", "abcd", lsPartialAny, false, true},
        {"abcd", "bc", lsPartialAny, false, true},
        {"bc", "", lsPartialAny, false, false},
        {"bx", "abcd", lsPartialAny, false, false},
        {"abc", "abc", lsExact, false, true},
        {"abc", "abcd", lsExact, false, false},
        {"ABC", "abc", lsExact, false, false},
        // Patterns match the whole text, without regard to case.
        {"a?c", "abc", lsExact, true, true},
        {"a?c", "abcd", lsExact, true, false},
        {"a?c", "ABCD", lsPartialStart, true, true},
        {"b[c-d]", "abdx", lsPartialAny, true, true},
        {"b[!c-d]", "abdx", lsPartialAny, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchFieldText(r.search, r.field, r.simile, r.pattern), r.match)
            << r.search << " / " << r.field << " simile " << r.simile << (r.pattern ? " pattern" : "");
}

TEST_F(FindDialog, ScanRunsEachWayAndReturnsWhereItStartedOnAMiss)
{
    struct Row {
        const char* name;
        int from;
        const char* text;
        TZStartPos start;
        TZLocateSimile simile;
        // next leaves the current record out. From record 2, "ab" downward finds record 2 itself;
        // with next set it passes "", "xabc" and "Bcd" and stops at "ABC" on record 6.
        bool pattern, caseSensitive, next;
        bool found;
        // ID the cursor must stand on afterwards; for a miss it equals from.
        int at;
    } rows[] = {
        {"down from current", 2, "ab", spDown, lsPartialStart, false, false, false, true, 2},
        {"down next skips current", 2, "ab", spDown, lsPartialStart, false, false, true, true, 6},
        {"down case counts", 2, "ABC", spDown, lsExact, false, true, true, true, 6},
        {"down case ignored", 1, "abc", spDown, lsExact, false, false, true, true, 6},
        {"up from current", 5, "ab", spUp, lsPartialStart, false, false, false, true, 2},
        {"up next", 6, "abc", spUp, lsPartialAny, false, false, true, true, 4},
        {"up at the first record compares nothing", 1, "abcdef", spUp, lsExact, false, false, false, false, 1},
        {"all next goes on from current", 1, "ab", spAll, lsPartialStart, false, false, true, true, 2},
        {"any part starting mid table", 3, "bc", spAll, lsPartialAny, false, false, false, true, 1},
        {"pattern scans from the first", 5, "?ab*", spAll, lsExact, true, false, false, true, 4},
        {"miss returns", 3, "zz", spDown, lsPartialAny, false, false, false, false, 3},
        {"miss returns upward", 4, "zz", spUp, lsPartialAny, false, false, true, false, 4},
    };
    // With spAll and next clear, the scan begins at the first record whatever from says: "bc"
    // started from record 3 lands on record 1, "abcdef".
    for (const Row& r : rows) {
        goTo(r.from);
        if (r.from == 1) ds.First();  // standing on the first record means standing at its beginning
        const bool found =
            SearchRecord(&ds, "Name", r.text, r.start, r.simile, r.pattern, r.caseSensitive, r.next);
        EXPECT_EQ(found, r.found) << r.name;
        EXPECT_EQ(id(), r.at) << r.name;
        // Hit or miss, the search must leave the dataset's controls enabled, or bound controls
        // would stop following it.
        EXPECT_FALSE(ds.ControlsDisabled()) << r.name;
    }
    EXPECT_TRUE(ds.calls.empty()) << "none of these took the lookup path";
    EXPECT_FALSE(SearchRecord(&ds, "Nope", "x", spAll, lsExact, false, false, false));
}

// A search over all records for the start or the whole of a field, with neither pattern nor next,
// goes to Locate instead of scanning. For Qty the case-insensitive option stays set even when case
// sensitivity is asked for.
TEST_F(FindDialog, LookupPathPassesTheOptionsToLocate)
{
    struct Row {
        TZLocateSimile simile;
        bool caseSensitive;
        const char* field;
        bool partial, caseInsensitive;
    } rows[] = {
        {lsPartialStart, false, "Name", true, true},
        {lsPartialStart, true, "Name", true, false},
        {lsExact, true, "Name", false, false},
        {lsExact, false, "Name", false, true},
        // Numbers compare as text too, case being meaningless for them.
        {lsExact, true, "Qty", false, true},
    };
    for (const Row& r : rows) {
        // Emptied for each row so that calls[0] belongs to the search just made.
        ds.calls.clear();
        EXPECT_TRUE(SearchRecord(&ds, r.field, "Ab", spAll, r.simile, false, r.caseSensitive, false));
        ASSERT_EQ(ds.calls.size(), 1u);
        // The field name is passed in brackets, "Name" as "[Name]".
        EXPECT_EQ(ds.calls[0].fields, std::string("[") + r.field + "]");
        EXPECT_EQ(ds.calls[0].value, "Ab") << "the text goes as typed";
        EXPECT_EQ(ds.calls[0].partial, r.partial);
        EXPECT_EQ(ds.calls[0].caseInsensitive, r.caseInsensitive);
    }
}

TEST_F(FindDialog, FormFindsClosesAndReportsAMiss)
{
    TZFindDialog find;
    find.SetDataSet(&ds);
    find.DataField = "Name";
    find.StartPos = spDown;
    goTo(3);
    std::string caption;
    bool buttonsOffAtShow = false;
    // The handler captures locals by reference, which holds because it runs inside Execute, before
    // they go out of scope.
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        caption = f.windowTitle().toStdString();
        // Both buttons are off while the sample is empty. QPushButton::click does nothing on a
        // disabled button, so the click below also depends on the typed text having enabled it.
        buttonsOffAtShow = !f.btnFind->isEnabled() && !f.btnFindNext->isEnabled();
        f.edtSample->setText("xa");
        f.btnFind->click();
    });
    find.Execute();
    EXPECT_EQ(caption, "Find by Name");
    EXPECT_TRUE(buttonsOffAtShow);
    EXPECT_EQ(id(), 4);
    // The form itself makes one history entry, so a count of 1 means no message followed.
    ASSERT_EQ(Dialogs().History.size(), 1u) << "found: no message";

    // Find Next keeps the form open and says when nothing more is found.
    bool openAfterMiss = false;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        f.edtSample->setText("xa");
        // Record 4 already holds "xabc"; Find Next leaves it out, finds nothing in "Bcd" and
        // "ABC", and returns to record 4.
        f.btnFindNext->click();
        openAfterMiss = f.isVisible();
    });
    find.Execute();
    EXPECT_TRUE(openAfterMiss);
    EXPECT_EQ(Dialogs().History[1].Text, "No more records was found");
    EXPECT_EQ(id(), 4);
}

TEST_F(FindDialog, OptionsFollowTheFieldTypeAndAreKept)
{
    TZFindDialog find;
    find.SetDataSet(&ds);
    find.DataField = "Qty";
    find.SelectFields = true;
    find.CaseSensitive = true;
    // Copies of the form's state, taken as it opens on the integer field, before the handler
    // selects another one.
    struct Seen {
        bool caseOn, patternOn, simileOn;
        int simile, height;
        std::string caption;
        QStringList fields;
    } seen;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        seen = {f.cbxCaseSensitive->isEnabled(), f.cbxPattern->isEnabled(), f.cmbSimile->isEnabled(),
                f.cmbSimile->currentIndex(), f.height(), f.windowTitle().toStdString(), {}};
        for (int i = 0; i < f.cmbFields->count(); ++i) seen.fields << f.cmbFields->itemText(i);
        // Choosing a text field gives every option back.
        f.cmbFields->setCurrentIndex(1);
        // Called directly, so the checks below do not hang on a selection made from code
        // triggering it.
        f.cmbFieldsChange();
        EXPECT_TRUE(f.cbxCaseSensitive->isEnabled());
        EXPECT_EQ(f.FieldName, "Name");
        const QImage shot = f.grab().toImage();
        // A failed ASSERT returns from the enclosing function only, here the lambda; Execute and
        // the checks after it still run.
        ASSERT_TRUE(shot.save(QDir::current().absoluteFilePath("find_dialog.png")));
    });
    find.Execute();
    EXPECT_FALSE(seen.caseOn);
    EXPECT_FALSE(seen.patternOn);
    EXPECT_FALSE(seen.simileOn);
    EXPECT_EQ(seen.simile, lsExact);
    EXPECT_EQ(seen.height, 156);
    EXPECT_EQ(seen.caption, "Find Fields");
    EXPECT_EQ(seen.fields, QStringList({"ID", "Name", "Qty"}));
    EXPECT_EQ(find.Simile, lsExact) << "the forced comparison is remembered";
    EXPECT_TRUE(find.CaseSensitive);
    EXPECT_EQ(find.DataField, "Qty") << "the field chosen in the form is not kept";

    // Without a dataset, a field name, or with an unknown field nothing shows.
    const size_t shown = Dialogs().History.size();
    find.DataField = "Nope";
    find.Execute();
    find.DataField.clear();
    find.Execute();
    EXPECT_EQ(Dialogs().History.size(), shown);
    {
        // Destroyed at the end of the block while find still refers to it, so find has to drop its
        // pointer by itself.
        FindDataSet gone;
        find.SetDataSet(&gone);
    }
    EXPECT_EQ(find.DataSet(), nullptr) << "a freed dataset is forgotten";
}

TEST_F(FindDialog, IncrementalSearchFollowsTheTypedText)
{
    TZFindDialog find;
    find.SetDataSet(&ds);
    find.DataField = "Name";
    find.IncrSearch = true;
    find.IsPattern = true;  // a pattern scans, so the move is visible on the in-memory table
    goTo(3);
    std::vector<int> ids;
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFindDlg&>(d);
        // Each setText acts like typing. From record 3, "x" moves to record 4 and "xa" still
        // matches there; "xz" misses and "" searches for nothing, so all four IDs are 4.
        for (const char* typed : {"x", "xa", "xz", ""}) {
            f.edtSample->setText(typed);
            ids.push_back(id());
        }
    });
    find.Execute();
    EXPECT_EQ(ids, (std::vector<int>{4, 4, 4, 4})) << "a miss or an empty text leaves the dataset where it is";
    EXPECT_EQ(Dialogs().History.size(), 1u) << "incremental misses say nothing";
}

}  // namespace
