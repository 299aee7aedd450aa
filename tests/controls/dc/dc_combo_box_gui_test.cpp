/*
 * Sends keys, wheel turns and mouse events to a combo box in a shown dialog and checks completion,
 * stepping through the items, the drop-down list and validation. Each test builds its own Form,
 * whose counters tell whether Enter or Escape was used up by the control or went on to the dialog.
 * While the list is open, keys are still sent to the combo, which passes their effect on to the
 * list; mouse events go to the list's own viewport.
 */
#include "controls/dc/dc_combo_box.h"
#include "controls/dc/dc_popup_window.h"
#include "platform/ui/window_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

namespace {

void Key(QWidget& w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
}

void Type(QWidget& w, const std::string& s)
{
    for (char c : s) {
        const QString t(QChar::fromLatin1(c));
        // The key code comes from the upper-case letter while the text keeps its case: 'l' is sent
        // as Key_L with the text "l". No Shift is reported for capitals.
        Key(w, QKeySequence(t.toUpper())[0].key(), t);
    }
}

void Wheel(QWidget& w, int delta)
{
    // The delta goes in as the angle, where 120 is one notch of a common wheel; a negative value
    // rolls towards the user. The pixel delta stays empty.
    QWheelEvent e(QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

struct Form {
    QDialog form;
    TDCComboBox* combo = new TDCComboBox(&form);
    QPushButton* ok = new QPushButton("OK", &form);
    int okClicks = 0, rejects = 0;
    // The tests rely on the order of these defaults: GRANT is item 0, REVOKE 1, localhost 2 and %
    // 3.
    explicit Form(std::initializer_list<const char*> items = {"GRANT", "REVOKE", "localhost", "%"})
    {
        form.resize(260, 200);
        combo->setGeometry(10, 10, 150, 21);
        ok->setGeometry(170, 160, 80, 25);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        QObject::connect(&form, &QDialog::rejected, [this] { ++rejects; });
        for (const char* s : items) combo->Items().Add(s);
        form.show();
        form.activateWindow();
        combo->setFocus();
        QApplication::processEvents();
    }
    ~Form() { QApplication::processEvents(); }
};

TEST(ComboBox, CompletesAfterTheThirdCharacter)
{
    // Two characters complete nothing. The third turns "loc" into "localhost" with "alhost"
    // selected, so a further "x" replaces that tail and gives "locx", which matches no item: index
    // -1. Case is ignored in the search, and the item's own spelling wins, as "LOC" shows.
    struct Case {
        const char* typed;
        const char* text;
        const char* selected;
        int index;
    } cases[] = {
        {"lo", "lo", "", -1},
        {"loc", "localhost", "alhost", 2},
        {"LOC", "localhost", "alhost", 2},
        {"locx", "locx", "", -1},
        {"REV", "REVOKE", "OKE", 1},
        {"xyz", "xyz", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Form f;
        Type(*f.combo, c.typed);
        EXPECT_EQ(f.combo->Text(), c.text);
        EXPECT_EQ(f.combo->selectedText().toStdString(), c.selected);
        EXPECT_EQ(f.combo->ItemIndex(), c.index);
    }
}

TEST(ComboBox, ArrowsWheelAndEscapeStepThroughTheItems)
{
    Form f;
    // A text that matches no item gives the arrows a start without a selection.
    f.combo->SetText("nothing");
    Key(*f.combo, Qt::Key_Down);
    EXPECT_EQ(f.combo->ItemIndex(), 0) << "Down from no item selects item 0";
    Key(*f.combo, Qt::Key_Down);
    EXPECT_EQ(f.combo->Text(), "REVOKE");
    Key(*f.combo, Qt::Key_Up);
    Key(*f.combo, Qt::Key_Up);
    EXPECT_EQ(f.combo->ItemIndex(), 0) << "never below item 0";
    f.combo->SetText("nothing");
    Key(*f.combo, Qt::Key_Delete);
    EXPECT_EQ(f.combo->ItemIndex(), -1);
    Key(*f.combo, Qt::Key_Up);
    EXPECT_EQ(f.combo->ItemIndex(), 0) << "Up from no item selects item 0 too";

    Wheel(*f.combo, -120);
    EXPECT_EQ(f.combo->ItemIndex(), 1) << "rolled towards the user";
    // Two notches up from item 1 would lead to -1. The whole step is refused instead of being cut
    // to item 0; the single notch after it does reach 0.
    Wheel(*f.combo, 240);
    EXPECT_EQ(f.combo->ItemIndex(), 1) << "past the first item nothing moves";
    Wheel(*f.combo, 120);
    EXPECT_EQ(f.combo->ItemIndex(), 0);

    // Set by hand to a pair unlike the current item 0, so the restored text and index can only
    // come from these two fields.
    f.combo->OldText = "%";
    f.combo->OldIndex = 3;
    Key(*f.combo, Qt::Key_Escape);
    EXPECT_EQ(f.combo->Text(), "%") << "Escape restores the value the control had";
    EXPECT_EQ(f.combo->ItemIndex(), 3);
    EXPECT_EQ(f.rejects, 1) << "and the form's cancel reacts";
}

TEST(ComboBox, DropDownOpensSelectsAndAccepts)
{
    Form f;
    int dropDowns = 0;
    f.combo->OnDropDown = [&] { ++dropDowns; };
    // Setting the text does not look up its item: the index stays -1 although item 2 reads the
    // same. Opening the list is what finds it, hence row 2 below.
    f.combo->SetText("localhost");
    ASSERT_EQ(f.combo->ItemIndex(), -1);
    Key(*f.combo, Qt::Key_F2);
    ASSERT_TRUE(f.combo->DroppedDown);
    TDCPopupListBox* list = f.combo->ListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 2) << "the text's item is selected in the list";
    EXPECT_EQ(list->pos(), f.combo->mapToGlobal(QPoint(0, f.combo->height())));
    EXPECT_EQ(list->width(), f.combo->width());
    EXPECT_EQ(list->height(), 4 * list->ItemHeight + 2);

    QImage shot(f.form.size(), QImage::Format_RGB32);
    f.form.render(&shot);
    QPainter p(&shot);
    // The list is a window of its own and missing from the form's picture, so it is painted on
    // top. The combo starts at y = 10 and is 21 high, which puts the list at 10 + 21 = 31.
    list->render(&p, QPoint(10, 31));
    p.end();
    const QString path = QDir::current().absoluteFilePath("dc_combo_dropdown.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());

    // Moves the list from row 2 to row 3, and the text follows before anything is accepted. Enter
    // then closes the list and makes "%" the new OldText, the value a later Escape goes back to.
    Key(*f.combo, Qt::Key_Down);
    EXPECT_EQ(f.combo->Text(), "%") << "the list's selection becomes the text";
    Key(*f.combo, Qt::Key_Return);
    EXPECT_FALSE(f.combo->DroppedDown);
    EXPECT_EQ(f.combo->ListBox(), nullptr);
    EXPECT_EQ(f.okClicks, 0) << "Enter went to the list, not the form";
    EXPECT_EQ(f.combo->ItemIndex(), 3);
    EXPECT_EQ(f.combo->OldText, "%");

    Key(*f.combo, Qt::Key_F2);
    ASSERT_TRUE(f.combo->DroppedDown);
    // Moves the selection first, so Escape is tried on a list with a change not yet accepted.
    Key(*f.combo, Qt::Key_Up);
    Key(*f.combo, Qt::Key_Escape);
    EXPECT_FALSE(f.combo->DroppedDown);
    EXPECT_EQ(f.rejects, 0) << "Escape closed the list only";

    Key(*f.combo, Qt::Key_Down, {}, Qt::AltModifier);
    EXPECT_TRUE(f.combo->DroppedDown) << "Alt+Down opens";
    Key(*f.combo, Qt::Key_F2);
    EXPECT_FALSE(f.combo->DroppedDown) << "F2 closes";
}

void Mouse(QWidget& w, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST(ComboBox, TheMouseOpensTheListAndAClickInItAccepts)
{
    Form f;
    TDCEditButton* button = f.combo->ChoiceButton();
    ASSERT_NE(button, nullptr);
    // A point 4 pixels inside the button, in the combo's coordinates; it is worked out once and
    // used again for the later presses.
    const QPoint onButton(button->Left + 4, button->Top + 4);
    Mouse(*f.combo, QEvent::MouseButtonPress, onButton);
    Mouse(*f.combo, QEvent::MouseButtonRelease, onButton);
    ASSERT_TRUE(f.combo->DroppedDown) << "a press on the button opens the list";
    TDCPopupListBox* list = f.combo->ListBox();
    // visualItemRect answers in viewport coordinates, so the events below go to the viewport and
    // not to the list widget itself.
    const QPoint onRevoke = list->visualItemRect(list->item(1)).center();
    Mouse(*list->viewport(), QEvent::MouseMove, onRevoke);
    EXPECT_EQ(list->currentRow(), 1) << "the list follows the pointer";
    Mouse(*list->viewport(), QEvent::MouseButtonPress, onRevoke);
    Mouse(*list->viewport(), QEvent::MouseButtonRelease, onRevoke);
    EXPECT_FALSE(f.combo->DroppedDown);
    EXPECT_EQ(f.combo->Text(), "REVOKE");
    QApplication::processEvents();  // the list goes once its own handler is done

    // The list is open right after the press, before the release. The next press on the same spot
    // therefore closes it.
    Mouse(*f.combo, QEvent::MouseButtonPress, onButton);
    ASSERT_TRUE(f.combo->DroppedDown);
    Mouse(*f.combo, QEvent::MouseButtonRelease, onButton);
    Mouse(*f.combo, QEvent::MouseButtonPress, onButton);
    EXPECT_FALSE(f.combo->DroppedDown) << "a second press closes it";
    Mouse(*f.combo, QEvent::MouseButtonRelease, onButton);

    f.combo->SetStyle(csDropDownList);
    Mouse(*f.combo, QEvent::MouseButtonPress, {10, 8});
    EXPECT_TRUE(f.combo->DroppedDown) << "a click on the list-only field opens the list";
}

TEST(ComboBox, ListOnlyStyleTypesByFirstLetterAndValidates)
{
    // Two items start with "b" and one without it lies between them. From item 0 the first "b"
    // goes on to item 2, the second wraps round to item 0, and "z" finds nothing and leaves the
    // index alone.
    Form f({"b", "a", "b2"});
    f.combo->SetStyle(csDropDownList);
    f.combo->SetItemIndex(0);
    Type(*f.combo, "b");
    EXPECT_EQ(f.combo->Text(), "b2");
    Type(*f.combo, "b");
    EXPECT_EQ(f.combo->Text(), "b");
    Type(*f.combo, "z");
    EXPECT_EQ(f.combo->ItemIndex(), 0) << "no item starts with z";

    QImage shot(f.form.size(), QImage::Format_RGB32);
    f.form.render(&shot);
    const QString path = QDir::current().absoluteFilePath("dc_combo_listonly.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());

    // A code of 0 stands for a valid value. The single blank in the second row counts as empty,
    // and "zz" is an error only in the style that allows nothing but items.
    struct Case {
        const char* name;
        TComboBoxStyle style;
        bool canEmpty;
        const char* text;
        int code;
        const char* hint;
    } cases[] = {
        {"list-only text without item", csDropDownList, true, "zz", kErrNotValidValue, "Not valid value"},
        {"empty when it may not be", csDropDown, false, " ", kErrEmptyValue, "Empty value not correct"},
        {"free text is fine", csDropDown, true, "zz", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one row and is destroyed before the form, its parent. It is never shown:
        // ValidateValue is called directly, with no focus change needed.
        TDCComboBox combo(&f.form);
        combo.SetStyle(c.style);
        combo.CanEmpty = c.canEmpty;
        combo.SetText(c.text);
        bool invalid = false;
        combo.ValidateValue(invalid);
        EXPECT_EQ(invalid, c.code != 0);
        EXPECT_EQ(combo.ErrorCode, c.code);
        // Makes the hint from the ErrorCode that ValidateValue has just set, so it has to come
        // second.
        combo.UpdateErrorHint();
        EXPECT_EQ(combo.ErrorHint, c.hint);
        SendMessage(&combo, DCM_BALLOON, 0, 0);
    }
}

}  // namespace
