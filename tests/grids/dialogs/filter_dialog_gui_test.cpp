/*
 * Checks a filter dialog that shows conditions in the fields' display names and stores them in the
 * dataset under the field names. FilterRig sets up fields whose labels collide with operators and
 * hands the dataset to the dialog. The form tests queue a callback with AnswerModal and then call
 * Execute; the callback works the open form as a user would, and the test afterwards reads
 * Execute's result and the dataset's filter. FilterPreset and the dialog script are shared state,
 * which the rig resets at both ends.
 */
#include "grids/dialogs/filter_dialog.h"

#include "controls/rx/rx_speed_button.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"
#include "tests/platform/db/fake_dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// Fields by name (display name): my col (my col), total (Sum), a_id (A), no_flag (No), or_col (Or),
// like_col (Like), name (name), secret (hidden).
struct FilterRig {
    FilterRig()
    {
        ds.columns = {{"my col", ftInteger, 0},   {"total", ftInteger, 0},   {"a_id", ftInteger, 0},
                      {"no_flag", ftInteger, 0},  {"or_col", ftInteger, 0},  {"like_col", ftString, 10},
                      {"name", ftString, 10},     {"secret", ftString, 10}};
        ds.Open();
        // Labels such as No, Or and Like are spelled like operators, so the translation has to
        // tell a name from an operator by its place in the text.
        const char* labels[][2] = {{"total", "Sum"}, {"a_id", "A"},        {"no_flag", "No"},
                                   {"or_col", "Or"}, {"like_col", "Like"}};
        for (auto& l : labels) ds.FieldByName(l[0])->SetDisplayLabel(l[1]);
        // An invisible field must not appear in the form's field list.
        ds.FieldByName("secret")->SetVisible(false);
        dialog.SetDataSet(&ds);
        FilterPreset.clear();
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
    }
    ~FilterRig()
    {
        Dialogs().SetScripted(false);
        FilterPreset.clear();
    }
    // Declared before the dialog, which holds a pointer to it, and therefore destroyed after it.
    FakeDataSet ds;
    TZFilterDialog dialog;
};
struct FilterDialog : ::testing::Test, FilterRig {};

TEST_F(FilterDialog, DisplayNamesTranslateToFieldNamesAndBack)
{
    // Towards field names, blanks and line breaks around symbols are dropped, so "Sum  =  5"
    // becomes "total=5", while AND, OR and LIKE keep their blanks. Text that matches no field
    // passes through unchanged. Towards display names, a label is put in brackets if it holds a
    // blank or reads like an operator: or_col becomes [Or], but total becomes plain Sum.
    struct Row {
        const char* text;
        bool toFieldNames;
        const char* expected;
    } rows[] = {
        {"[my col] = 1 and Sum > 5", true, "[my col]=1 and total>5"},
        {"Sum  =  5", true, "total=5"},
        // Display names that are single letters or spelled like operators are names all the same.
        {"A = 1", true, "a_id=1"},
        {"No <> 0 OR Or = 1", true, "no_flag<>0 OR or_col=1"},
        {"Like LIKE 'x*'", true, "like_col LIKE 'x*'"},
        {"name like \"a b\"", true, "name like \"a b\""},
        // An operator must be the whole word: AN, IKE or X are names.
        {"AN = X", true, "AN=X"},
        {"[unknown name] = name", true, "[unknown name]=name"},
        {"abc def", true, "abc def"},
        {"x or not y", true, "x or  not y"},
        {"Sum\r\n= 5", true, "total=5"},
        {"total=5 AND [my col]<3", false, "Sum=5 AND [my col]<3"},
        {"or_col = 1 or like_col like 'a'", false, "[Or]=1 or [Like] like 'a'"},
        {"[Or]=1", true, "or_col=1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TranslateFilterNames(dialog, r.text, r.toFieldNames), r.expected) << r.text;
}

TEST_F(FilterDialog, FormShowsTheFilterAddsThePresetAndAppliesIt)
{
    // The current filter appears in display names, but the preset is taken as it stands: "total=3"
    // is not turned into "Sum=3". When both are there, the preset follows on a new line after AND.
    struct Row {
        const char* filter;  // "" = not filtered
        const char* preset;
        const char* memo;
    } rows[] = {
        {"", "", ""},
        {"", "total=3", "total=3"},
        {"total>1", "", "Sum>1"},
        {"total>1", "name='x'", "Sum>1\n AND name='x'"},
    };
    for (const Row& r : rows) {
        ds.SetFilter(r.filter);
        ds.SetFiltered(*r.filter != 0);
        FilterPreset = r.preset;
        std::string memo;
        QStringList fields;
        // The answer is queued before Execute, which runs it while the form is open. The texts are
        // copied out because the form is not to be used after the callback.
        Dialogs().AnswerModal([&](QDialog& d) {
            auto& f = static_cast<TfrmFilterDlg&>(d);
            memo = f.mmFilter->toPlainText().toStdString();
            for (int i = 0; i < f.lsbFields->count(); ++i) fields << f.lsbFields->item(i)->text();
        });
        EXPECT_FALSE(dialog.Execute()) << "closed without set or clear";
        EXPECT_EQ(memo, r.memo) << r.filter << " / " << r.preset;
        // A preset serves one call only; it is emptied even when the form is closed without
        // applying anything.
        EXPECT_TRUE(FilterPreset.empty());
        EXPECT_EQ(fields, QStringList({"my col", "Sum", "A", "No", "Or", "Like", "name"}));
    }

    // Set filter: the memo's text in field names, then filtering on.
    ds.SetFiltered(false);
    ds.SetFilter("");
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText("Sum >");
        // setPlainText leaves the cursor at the start, and the buttons insert at the cursor, so it
        // has to go to the end first.
        f.mmFilter->moveCursor(QTextCursor::End);
        f.btnEqual->Click();
        f.mmFilter->insertPlainText("2");
        f.btnAnd->Click();
        // Row 0 is "my col", which is inserted in brackets because of its blank; row 6 further
        // down is name, inserted by a double-click instead of the button.
        f.lsbFields->setCurrentRow(0);
        f.btnField->Click();
        f.btnLess->Click();
        f.mmFilter->insertPlainText("9");
        f.btnOr->Click();
        f.lsbFields->setCurrentRow(6);
        f.lsbFieldsDblClick();
        f.btnNotEqual->Click();
        f.mmFilter->insertPlainText("''");
        // The name comes with a blank on either side, which after " OR " makes two; the
        // translation removes the surplus again.
        EXPECT_EQ(f.mmFilter->toPlainText().toStdString(), "Sum >=2 AND [my col]<9 OR  name <>''");
        // The picture goes to the current folder, which has to be writable. A failed ASSERT leaves
        // only this callback, so the set button would then not be pressed.
        ASSERT_TRUE(f.grab().toImage().save(QDir::current().absoluteFilePath("filter_dialog.png")));
        f.btnSetFilter->Click();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(ds.Filter(), "total>=2 AND [my col]<9 OR name<>''");
    EXPECT_TRUE(ds.Filtered());

    // Clear filter, and Ctrl+Enter sets while a plain Enter stays in the memo.
    Dialogs().AnswerModal([&](QDialog& d) { static_cast<TfrmFilterDlg&>(d).btnDelFilter->Click(); });
    // Clearing counts as a confirmed result just as setting does; only closing without either
    // gives false.
    EXPECT_TRUE(dialog.Execute());
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.Filter(), "");
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText("A = 1");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(f.mmFilter, &enter);
        // Still visible means that the plain Enter did not close the form.
        EXPECT_TRUE(f.isVisible());
        // Shift is held as well, so the shortcut has to accept further modifiers besides Ctrl.
        QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::sendEvent(f.mmFilter, &ctrlEnter);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(ds.Filter(), "a_id=1");
    Dialogs().AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TfrmFilterDlg&>(d);
        f.mmFilter->setPlainText("Sum = 7");
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape is sent to the field list, so it has to close the form from there and not only
        // from the memo.
        QCoreApplication::sendEvent(f.lsbFields, &esc);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(ds.Filter(), "a_id=1") << "Escape applies nothing";

    // Without a dataset there is nothing to filter, and Execute returns false; no answer is queued
    // for a form here.
    TZFilterDialog none;
    EXPECT_FALSE(none.Execute());
}

}  // namespace
