/*
 * Drives the completion list and the template expander as a user would, by sending key events to a
 * shown editor. Both attach to the editor and see its keys before the editor's own handler.
 * Ctrl+Space opens the list; the keys then go to the list's form, which passes typed text on to
 * the editor and moves its highlighted row to match. Shift+Space replaces the token before the
 * caret with its template.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "editor/completion.h"

namespace {

// Sends a press without a release. sendEvent delivers it before returning, so a test can check the
// result on the next line.
void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
}

struct Fixture {
    TzvEditControl edit;
    Fixture()
    {
        edit.SetOptions(zveoAutoIndent | zveoSmartTabs);
        edit.resize(400, 200);
        edit.show();
        edit.setFocus();
    }
};

TEST(Completion, ChoosesTheWordBeingTyped)
{
    Fixture f;
    // Declared after the fixture and so destroyed before it, while the attached editor still
    // exists.
    TZvCompletionProposal proposal;
    proposal.ItemList() = {"SELECT", "SET", "SHOW"};
    proposal.SetAnsiStrings(true);
    proposal.SetNbLinesInWindow(8);
    proposal.AttachEditor(&f.edit);
    f.edit.SetText("x t1.s");
    f.edit.SetCaretColumn(7);
    EXPECT_EQ(proposal.CurrentToken(&f.edit), "s") << "the point ends the token";

    Key(f.edit, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    TCompletionProposalForm& list = proposal.Form();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(f.edit.Text(), "x t1.s") << "the shortcut's blank is not typed";
    EXPECT_EQ(list.CurrentString(), "s");
    Key(list, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    EXPECT_EQ(list.Position(), 0);
    Key(list, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    EXPECT_EQ(list.Position(), 1) << "set highlights SET";
    EXPECT_EQ(f.edit.Text(), "x t1.set") << "what is typed into the list goes into the text too";
    // Back at "se" both SELECT and SET match, and the first of them is highlighted.
    Key(list, Qt::Key_Backspace);
    EXPECT_EQ(list.Position(), 0);
    EXPECT_EQ(f.edit.Text(), "x t1.se");
    Key(list, Qt::Key_End);
    EXPECT_EQ(list.Position(), 0) << "End alone does nothing";
    Key(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list.Position(), 2);
    Key(list, Qt::Key_Home, Qt::ControlModifier);
    Key(list, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(f.edit.Text(), "x t1.SELECT");
    // Only the token "se" was replaced: the five characters of "x t1." plus the six of SELECT put
    // the caret in column 12.
    EXPECT_EQ(f.edit.CaretColumn(), 12);
    f.edit.Undo();
    EXPECT_EQ(f.edit.Text(), "x t1.se");

    // Enter on an empty list only closes it.
    proposal.ItemList().clear();
    Key(f.edit, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    Key(list, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(f.edit.Text(), "x t1.se");

    // A click selects a row without choosing it.
    proposal.ItemList() = {"A", "B", "C", "D"};
    Key(f.edit, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    // Two full rows plus 2 pixels down lies in the third row, position 2.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 1 + 2 * list.RowHeight() + 1), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &click);
    EXPECT_EQ(list.Position(), 2);
    Key(list, Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
}

TEST(Completion, DetachingRestoresTheEditorsKeyHandlers)
{
    Fixture f;
    int ownKeyDowns = 0;
    // Installed before the add-ons attach, so that they find it in place and have a handler to
    // restore.
    f.edit.OnKeyDown = [&](TzvEditControl&, std::uint16_t&, TShiftState) { ++ownKeyDowns; };
    {
        TzvAutoComplete templates;
        TZvCompletionProposal proposal;
        templates.AttachEditor(&f.edit);
        proposal.AttachEditor(&f.edit);
        proposal.AttachEditor(&f.edit);  // attached once only
        Key(f.edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        EXPECT_EQ(ownKeyDowns, 1) << "the editor's own handler runs after the add-ons";
        // Detached in the reverse order of attaching, before the scope destroys both objects.
        proposal.DetachEditor(&f.edit);
        templates.DetachEditor(&f.edit);
    }
    Key(f.edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(ownKeyDowns, 2) << "the editor works on after its add-ons are gone";
    EXPECT_EQ(f.edit.Text(), "ab");
}

TEST(Completion, TemplatesExpandIntact)
{
    Fixture f;
    TzvAutoComplete templates;
    // A line without '=' is a token, the '=' lines after it are its text, and | marks where the
    // caret ends up.
    templates.AutoCompleteList() = {"ins", "=INSERT INTO |", "", "sel", "=SELECT |", "=    col", "=FROM", "x"};
    templates.AttachEditor(&f.edit);
    f.edit.SetText("  sel");
    f.edit.SetCaretColumn(6);
    Key(f.edit, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    // The two blanks before "sel" are put in front of each further line: with the template's four,
    // col gets six.
    EXPECT_EQ(f.edit.Text(), "  SELECT \r\n      col\r\n  FROM") << "indentation is copied, never joined away";
    EXPECT_EQ(f.edit.CaretLine(), 1);
    EXPECT_EQ(f.edit.CaretColumn(), 10) << "after the blank where the | stood";

    f.edit.SetText("ins");
    f.edit.SetCaretColumn(4);
    Key(f.edit, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    EXPECT_EQ(f.edit.Text(), "INSERT INTO ") << "the template's blank before the caret stays";
    f.edit.SetText("nothing");
    f.edit.SetCaretColumn(8);
    Key(f.edit, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    EXPECT_EQ(f.edit.Text(), "nothing") << "an unknown token changes nothing and types no blank";

    // Without auto-indentation the template's own indentation stands as written.
    f.edit.SetOptions(zveoSmartTabs);
    f.edit.SetText("sel");
    f.edit.SetCaretColumn(4);
    Key(f.edit, Qt::Key_Space, Qt::ShiftModifier, QStringLiteral(" "));
    // The four blanks before col are the template's own.
    EXPECT_EQ(f.edit.Text(), "SELECT \r\n    col\r\nFROM");
}

} // namespace
