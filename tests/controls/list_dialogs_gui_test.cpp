// The list-box procedures, the two-list dialog and the folder dialog, with scripted answers.
#include "controls/dual_list_dialog.h"
#include "controls/folder_dialog.h"
#include "controls/rx/rx_list_box.h"
#include "platform/core/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>

namespace {

// Flattens the rows to plain strings so that one expectation compares a whole list, order
// included.
std::vector<std::string> texts(const QListWidget& l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i) out.push_back(StdStr(l.item(i)->text()));
    return out;
}

std::vector<std::string> texts(const TStrings& l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

void fill(TTextListBox& l, std::initializer_list<const char*> items)
{
    for (const char* i : items) l.addItem(i);
}

// The dialog service outlives a single test, so answers and history left by an earlier one are
// dropped here. Otherwise a stale handler could meet the dialog that this test executes.
class Scripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
    }
};

TEST(ListBoxProcs, TransferFocusAndReorder)
{
    TTextListBox src, dst;
    src.SetMultiSelect(true);
    fill(src, {"a", "b", "c", "d", "e"});
    src.item(1)->setSelected(true);
    src.item(3)->setSelected(true);
    // The 42 is attached to "d" so that the check on the destination can tell a moved item from a
    // new one with the same text.
    src.item(3)->setData(Qt::UserRole, 42);
    EXPECT_EQ(ListBoxFirstSelected(&src), 1);
    // Rows 1 and 3 leave together. The rest close up to "a", "c", "e", so row 1 is now "c", and it
    // becomes the one selected item.
    ListBoxTransferSelected(&src, &dst);
    EXPECT_EQ(texts(src), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(texts(dst), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(dst.item(1)->data(Qt::UserRole).toInt(), 42);  // the object moves with its item
    EXPECT_TRUE(src.item(1)->isSelected());                     // the item now at the first moved one's place
    EXPECT_EQ(ListBoxSelCount(&src), 1);

    // Items are appended in their own order behind those already there, so "b" and "d" do not
    // return to their old places.
    ListBoxTransferAll(&dst, &src);
    EXPECT_EQ(dst.count(), 0);
    EXPECT_EQ(texts(src), (std::vector<std::string>{"a", "c", "e", "b", "d"}));

    // reordering the focused item; out-of-range and same-place moves do nothing
    src.clearSelection();
    src.setCurrentRow(0);
    // Row 0 goes to index 2 as counted after the move: "c" and "e" shift up, "a" lands behind
    // them, and the focus follows it to row 2.
    ListBoxReorderFocused(&src, 2);
    EXPECT_EQ(texts(src), (std::vector<std::string>{"c", "e", "a", "b", "d"}));
    EXPECT_EQ(src.currentRow(), 2);
    // With five items the last valid target is 4, so 5 is out of range; 2 is where the focused
    // item already stands.
    ListBoxReorderFocused(&src, 5);
    ListBoxReorderFocused(&src, 2);
    EXPECT_EQ(texts(src), (std::vector<std::string>{"c", "e", "a", "b", "d"}));

    // focusing: an empty list selects nothing, -1 on a filled list selects item 0
    TTextListBox empty;
    ListBoxFocusItem(&empty, 3);
    EXPECT_EQ(ListBoxSelCount(&empty), 0);
    src.clearSelection();
    ListBoxFocusItem(&src, -1);
    EXPECT_TRUE(src.item(0)->isSelected());

    // anything that is not a list box gets the neutral results
    QWidget other;
    EXPECT_EQ(ListBoxGetItemIndex(&other), -1);
    EXPECT_EQ(ListBoxSelCount(&other), 0);
    EXPECT_FALSE(ListBoxMultiSelect(&other));
    EXPECT_EQ(ListBoxItemRect(&other, 0), QRect(0, 0, 0, 0));
    // The neutral results are for foreign widgets. On a real list box an index past the end still
    // raises: five items, index 9.
    EXPECT_THROW(ListBoxGetSelected(&src, 9), EStringListError);
}

TEST(ListBoxProcs, DragOverRules)
{
    QWidget form;
    // Declared after their parent, so they are destroyed first and detach themselves; the form
    // then has no stack object left to delete.
    TTextListBox list(&form), other(&form);
    list.resize(200, 200);
    fill(list, {"a", "b", "c"});
    form.show();
    // Read after the form is shown, so the rows have their place. Its centre is the drag position
    // in every call below.
    const QRect third = list.visualItemRect(list.item(2));
    // Each of the first three checks expects the opposite of the value accept held before, so a
    // drag-over call that left it untouched would be noticed.
    bool accept = false;
    // another list's items are welcome, also in a sorted list
    ListBoxDragOver(&list, &other, third.center().x(), third.center().y(), dsDragMove, accept, true);
    EXPECT_TRUE(accept);
    // a sorted list refuses its own items
    list.setCurrentRow(0);
    ListBoxDragOver(&list, &list, third.center().x(), third.center().y(), dsDragMove, accept, true);
    EXPECT_FALSE(accept);
    // an unsorted one marks the item under the cursor, and the mark goes when the drag leaves
    ListBoxDragOver(&list, &list, third.center().x(), third.center().y(), dsDragMove, accept, false);
    EXPECT_TRUE(accept);
    // Tag holds the marked row plus one: row 2 gives 3, which leaves 0 free to mean that no row is
    // marked.
    EXPECT_EQ(list.Tag, 3);
    ListBoxDragOver(&list, &list, third.center().x(), third.center().y(), dsDragLeave, accept, false);
    EXPECT_EQ(list.Tag, 0);
    // several selected items are never dropped within the list
    list.SetMultiSelect(true);
    list.item(0)->setSelected(true);
    list.item(1)->setSelected(true);
    ListBoxDragOver(&list, &list, third.center().x(), third.center().y(), dsDragMove, accept, false);
    EXPECT_FALSE(accept);
    EXPECT_EQ(list.Tag, 0);
}

TEST(RxListBox, SelectionAndRects)
{
    TRxCustomListBox box;
    box.resize(120, 100);
    fill(box, {"one", "two", "three"});
    box.show();
    // With single selection SetSelected works on the item index. Clearing a row has an effect just
    // when that row is the current one, so clearing row 0 keeps 1, while clearing row 1 gives -1.
    box.SetSelected(1, true);  // single selection: becomes the item index
    EXPECT_EQ(box.GetItemIndex(), 1);
    box.SetSelected(0, false);  // not the item index: nothing
    EXPECT_EQ(box.GetItemIndex(), 1);
    box.SetSelected(1, false);
    EXPECT_EQ(box.GetItemIndex(), -1);
    box.SetMultiSelect(true);
    // Three items end at index 2, so 7 raises instead of being ignored.
    EXPECT_THROW(box.SetSelected(7, true), EStringListError);
    // The position right after the last item still has a rectangle, one row height further down.
    // With three items that is index 3; index 4 is beyond it and gets an empty rectangle.
    const QRect last = box.ItemRect(2);
    EXPECT_EQ(box.ItemRect(3), last.translated(0, last.height()));
    EXPECT_EQ(box.ItemRect(4), QRect(0, 0, 0, 0));
    EXPECT_EQ(box.ItemAtPos(last.center(), true), 2);
    // The flag decides what the blank space below the rows yields. At y 95, under three rows, true
    // gives -1 and false gives the item count, 3. A point beyond the 120 pixel width gives -1 even
    // with false.
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 95), true), -1);
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 95), false), 3);
    EXPECT_EQ(box.ItemAtPos(QPoint(500, 5), false), -1);
}

// The handler given to AnswerModal runs while Execute is showing the form, so it has to be
// registered first. It works on the form's own list widgets; List1 and List2 of the dialog object
// are compared after Execute has returned.
TEST_F(Scripted, DualListMovesItemsAndHandsThemBackOnOk)
{
    TDualListDialog d;
    for (const char* s : {"p1", "p2", "p3", "p4", "p5"}) d.List1.Add(s);
    d.List2.Add("old");
    d.Title = "Pick";
    Dialogs().AnswerModal([](QDialog& form) {
        // A cast to a reference throws std::bad_cast when another form is shown, so a wrong dialog
        // cannot be driven by mistake.
        auto& f = dynamic_cast<TDualListForm&>(form);
        EXPECT_EQ(StdStr(f.windowTitle()), "Pick");
        EXPECT_EQ(StdStr(f.SrcLabel->text()), "&Source");
        EXPECT_EQ(StdStr(f.DstLabel->text()), "&Destination");
        EXPECT_FALSE(f.IncBtn->isEnabled());  // nothing selected yet
        EXPECT_TRUE(f.IncAllBtn->isEnabled());
        // Rows 0 and 2 are "p1" and "p3". They are moved in one step and land behind "old",
        // keeping their order.
        f.SrcList->item(0)->setSelected(true);
        f.SrcList->item(2)->setSelected(true);
        EXPECT_TRUE(f.IncBtn->isEnabled());
        f.IncBtn->click();
        EXPECT_EQ(texts(*f.DstList), (std::vector<std::string>{"old", "p1", "p3"}));
        // Ctrl+Down moves the focused destination item down (unsorted lists)
        f.DstList->clearSelection();
        f.DstList->setCurrentRow(0);
        // The focus is on row 0, "old", which changes places with "p1". The result true says that
        // the key was handled.
        EXPECT_TRUE(f.ListKeyDown(f.DstList, Qt::Key_Down, Qt::ControlModifier));
        EXPECT_EQ(texts(*f.DstList), (std::vector<std::string>{"p1", "old", "p3"}));
        f.OkBtn->click();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(texts(d.List1), (std::vector<std::string>{"p2", "p4", "p5"}));
    EXPECT_EQ(texts(d.List2), (std::vector<std::string>{"p1", "old", "p3"}));

    // Cancel leaves both lists as they were
    Dialogs().AnswerModal([](QDialog& form) {
        auto& f = dynamic_cast<TDualListForm&>(form);
        // This run starts from the lists the first one handed back, so "p2", "p4" and "p5" leave
        // the form's source list. After Cancel they must still be in List1.
        f.IncAllBtn->click();
        EXPECT_EQ(f.SrcList->count(), 0);
        f.CancelBtn->click();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(texts(d.List1), (std::vector<std::string>{"p2", "p4", "p5"}));
}

TEST_F(Scripted, DualListSortedEmptyAndWithoutHelp)
{
    TDualListDialog d;
    // The names are added in reverse order below, so "alpha" before "zeta" in the form shows that
    // the sorting took place.
    d.Sorted = true;
    d.ShowHelp = false;
    d.Label1Caption = "";
    d.List2.Add("zeta");
    d.List2.Add("alpha");
    Dialogs().AnswerModal([](QDialog& form) {
        auto& f = dynamic_cast<TDualListForm&>(form);
        EXPECT_EQ(StdStr(f.SrcLabel->text()), "");  // an empty caption keeps the form's own
        EXPECT_FALSE(f.IncBtn->isEnabled());
        // Moving everything needs a source item but no selection. The source list is empty here,
        // so this button is disabled as well.
        EXPECT_FALSE(f.IncAllBtn->isEnabled());
        EXPECT_EQ(texts(*f.DstList), (std::vector<std::string>{"alpha", "zeta"}));
        EXPECT_FALSE(f.ListKeyDown(f.DstList, Qt::Key_Down, Qt::ControlModifier));  // sorted: no reordering
        f.DstList->item(1)->setSelected(true);
        EXPECT_TRUE(f.ExclBtn->isEnabled());
        EXPECT_FALSE(f.HelpBtn->isVisible());
        // Without the Help button the other two close up to the right: Cancel ends 16 pixels
        // before the form's edge and OK ends 8 pixels before Cancel.
        EXPECT_EQ(f.CancelBtn->x(), f.width() - f.CancelBtn->width() - 16);
        EXPECT_EQ(f.OkBtn->x(), f.CancelBtn->x() - f.OkBtn->width() - 8);
        f.ExclAllBtn->click();
        EXPECT_EQ(texts(*f.SrcList), (std::vector<std::string>{"alpha", "zeta"}));
        f.OkBtn->click();
    });
    ASSERT_TRUE(d.Execute());
    // OK also hands back a list that has become empty, replacing the two items it had before.
    EXPECT_EQ(d.List2.Count(), 0);
}

TEST(FolderDialog, OptionRules)
{
    // Options are set twice per row because the result depends on which flags are new in the
    // second call. With bfParentCenter already on, asking for both centre flags leaves
    // bfScreenCenter, and the reverse holds too. From 0 both are new, and both stay.
    const struct {
        TFolderDialogOptions before, set, after;
        // Root folder expected after the second call. Turning on bfBrowseForComputer moves it to
        // sfoNetwork; the other rows keep sfoDesktopExpanded.
        TShellFolder root;
    } rows[] = {
        {bfParentCenter, bfParentCenter | bfScreenCenter, bfScreenCenter, sfoDesktopExpanded},
        {bfScreenCenter, bfParentCenter | bfScreenCenter, bfParentCenter, sfoDesktopExpanded},
        {0, bfParentCenter | bfScreenCenter, bfParentCenter | bfScreenCenter, sfoDesktopExpanded},
        {bfFileSysDirsOnly, bfFileSysDirsOnly | bfFileSysAncestors | bfBrowseForComputer, bfBrowseForComputer, sfoNetwork},
        {bfFileSysDirsOnly, bfFileSysDirsOnly | bfBrowseForPrinter | bfDontGoBelowDomain, bfBrowseForPrinter,
         sfoDesktopExpanded},
        {0, bfShowPathInStatusArea, bfShowPathInStatusArea | bfStatusText, sfoDesktopExpanded},
        {bfStatusText | bfShowPathInStatusArea, bfShowPathInStatusArea, 0, sfoDesktopExpanded},
    };
    for (const auto& r : rows) {
        TFolderDialog d;
        d.SetOptions(r.before);
        // Browsing for a computer or a printer drops the file-system flags, and in the printer row
        // bfDontGoBelowDomain too. The status flags depend on each other: bfShowPathInStatusArea
        // brings in bfStatusText, and taking bfStatusText away from the pair clears both, giving
        // 0.
        d.SetOptions(r.set);
        EXPECT_EQ(d.Options(), r.after) << r.before << " -> " << r.set;
        EXPECT_EQ(d.RootFolder(), r.root) << r.set;
    }
    EXPECT_EQ(TFolderDialog().Options(), FolderDialogDefaultOptions);
    EXPECT_EQ(ShellFolderPath(sfoNetwork), "/");  // no network namespace here: the file-system root
}

TEST_F(Scripted, FolderDialogChoosesCancelsAndHandsBackTheCustomButton)
{
    QTemporaryDir dir;
    // mkpath creates both levels. The space in the folder name must come back unchanged in
    // Directory.
    QDir(dir.path()).mkpath("a folder/inner");
    const std::string inner = StdStr(dir.path()) + "/a folder/inner";
    QCheckBox keep("Keep names");
    int clicks = 0;
    QObject::connect(&keep, &QCheckBox::clicked, [&] { ++clicks; });
    TFolderDialog d;
    d.SetOptions(bfStatusText | bfShowPathInStatusArea | bfSyncCustomButton | bfAlignCustomButton | bfFileSysDirsOnly);
    // The dialog is handed the address of a stack object, which is declared before it and
    // therefore outlives it.
    d.CustomButton = &keep;
    int changes = 0;
    d.OnChange = [&] { ++changes; };
    Dialogs().AnswerModal([&](QDialog& form) {
        auto& f = dynamic_cast<TFolderDialogForm&>(form);
        // Inside the lambda a failed ASSERT leaves the lambda alone, which is enough to keep the
        // null pointer from being used below.
        ASSERT_NE(f.CustomCopy, nullptr);
        EXPECT_EQ(StdStr(f.CustomCopy->text()), "Keep names");
        EXPECT_TRUE(f.SelectItem(inner));
        EXPECT_EQ(d.Directory(), inner);  // while shown: the selection
        EXPECT_TRUE(f.OkBtn->isEnabled());
        EXPECT_TRUE(f.CustomCopy->isEnabled());
        EXPECT_NE(f.StatusText().find("inner"), std::string::npos);
        f.CustomCopy->click();  // runs the application control's click
        // A path that does not exist is refused and the earlier selection stays, since OK then
        // still returns the inner folder.
        EXPECT_FALSE(f.SelectItem(inner + "/missing"));
        f.OkBtn->click();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.Directory(), inner);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(keep.isChecked());
    // The form shows a copy of the check box. One click on the copy gives one click on the
    // original, and its checked state is carried back without raising a second one.
    EXPECT_EQ(clicks, 1);

    // Cancel empties Directory, so the next run starts without a pre-selection
    Dialogs().AnswerModal([&](QDialog& form) {
        auto& f = dynamic_cast<TFolderDialogForm&>(form);
        EXPECT_EQ(f.SelectedPath(), inner);  // pre-selected from the last run
        f.CancelBtn->click();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Directory(), "");
}

} // namespace
