// The syntax memo on screen: keys and mouse through Qt events, colours of keyword and selection runs,
// the gutter bookmark, the drawn caret and its blink, and a screenshot of SQL.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstdio>

#include "extlib/syntax_memo/syntax_memo.h"

namespace {

// Sends a press and its release. sendEvent runs the handlers before it returns and does not take
// ownership, so events on the stack are fine and the result can be checked at once.
void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&w, &release);
}

void Type(QWidget& w, const QString& text)
{
    // Qt's key codes for letters equal their upper-case character codes, so the code comes from
    // the upper-case form while the text keeps the character as written.
    for (QChar c : text) Key(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

void Mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The left button is the one the event is about, while the buttons argument holds those still
    // down. A release therefore has to pass NoButton.
    QMouseEvent e(type, QPointF(p), w.mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

// Whether any pixel of the rectangle has the colour.
bool HasPixel(const QImage& img, const QRect& r, QColor c)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive bounds.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(img.pixel(x, y)) == c) return true;
    return false;
}

// Gives each test its own memo, shown, focused and of a fixed size, so that no text, selection or
// scroll position carries over.
class SyntaxMemoGui : public ::testing::Test {
protected:
    SyntaxMemoGui() : memo(nullptr, SyntaxDataClass<TDCSQLSyntaxData>)
    {
        memo.resize(420, 200);
        memo.show();
        memo.activateWindow();
        memo.setFocus();
        // Lets the pending show and focus events arrive before the test body starts.
        QApplication::processEvents();
    }
    // The pixel rectangle of a run of cells in client coordinates. It fits the grabbed image as
    // long as one widget unit is one image pixel.
    QRect Cells(int col, int row, int count) const
    {
        const TPoint p = memo.TextToClient(col, row);
        return QRect(p.X, p.Y, count * memo.CharWidth, memo.LineHeight);
    }
    TDCSyntaxMemo memo;
};

TEST_F(SyntaxMemoGui, KeysTypeMoveSelectAndUndo)
{
    Type(memo, "select a");
    Key(memo, Qt::Key_Return);
    Type(memo, "from t");
    EXPECT_EQ(memo.Text(), "select a\r\nfrom t\r\n");
    // Selects from the caret back to column 0, which is also where the following Tab inserts:
    // seven blanks bring the text under the "a" at column 7.
    Key(memo, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(memo.SelText(), "from t");
    Key(memo, Qt::Key_Tab);  // Tab stays in the memo: a smart tab under "a"
    EXPECT_EQ(memo.Text(), "select a\r\n       from t\r\n");
    EXPECT_EQ(memo.Col(), 7);
    // The three undos take back the tab, the caret move and the typed "from t". The empty second
    // line made by Enter remains.
    for (int i = 0; i < 3; ++i) Key(memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.Text(), "select a\r\n\r\n");
    Key(memo, Qt::Key_Insert);
    EXPECT_FALSE(memo.InsertMode());
}

TEST_F(SyntaxMemoGui, MouseSelectsPlacesAndClicksTheGutter)
{
    memo.SetText("select a, b\r\nfrom t");
    // The clicks go a pixel into the left edge of a cell, so they resolve to the border before
    // that character. Dragging from column 7 of row 0 to column 5 of row 1 leaves the "t" out.
    const QRect a = Cells(7, 0, 1), t = Cells(5, 1, 1);
    Mouse(memo, QEvent::MouseButtonPress, a.topLeft() + QPoint(1, 2));
    Mouse(memo, QEvent::MouseMove, t.topLeft() + QPoint(1, 2));
    Mouse(memo, QEvent::MouseButtonRelease, t.topLeft() + QPoint(1, 2), Qt::NoButton);
    EXPECT_EQ(memo.SelText(), "a, b\r\nfrom ");
    EXPECT_EQ(memo.Col(), 5);
    EXPECT_EQ(memo.Row(), 1);
    // Qt reports a double click as press, release, double click, release; the same order is sent
    // here. It selects the word under the mouse without the comma behind it.
    Mouse(memo, QEvent::MouseButtonPress, a.topLeft() + QPoint(1, 2));
    Mouse(memo, QEvent::MouseButtonRelease, a.topLeft() + QPoint(1, 2), Qt::NoButton);
    Mouse(memo, QEvent::MouseButtonDblClick, a.topLeft() + QPoint(1, 2));
    Mouse(memo, QEvent::MouseButtonRelease, a.topLeft() + QPoint(1, 2), Qt::NoButton);
    EXPECT_EQ(memo.SelText(), "a");
    int clicks = 0;
    memo.OnGutterClick = [&](void*, TPoint, TPoint) { ++clicks; };
    // Five pixels from the left is inside the gutter, and one line height plus three is inside row
    // 1. Besides calling the handler, the click moves the caret to the start of that row.
    Mouse(memo, QEvent::MouseButtonPress, {5, memo.LineHeight + 3});
    Mouse(memo, QEvent::MouseButtonRelease, {5, memo.LineHeight + 3}, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(memo.Row(), 1);
    EXPECT_EQ(memo.Col(), 0);
}

TEST_F(SyntaxMemoGui, WheelScrollsAndDraggingBelowTheViewScrollsOnTicks)
{
    std::string text;
    for (int i = 0; i < 60; ++i) text += "row " + std::to_string(i) + "\r\n";
    memo.SetText(text);
    // Minus 240 is two wheel notches of 120 each, and each scrolls one row.
    QWheelEvent wheel(QPointF(50, 20), memo.mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&memo, &wheel);
    EXPECT_EQ(memo.TopRow(), 2);
    EXPECT_EQ(memo.Row(), 0);  // the caret keeps its place
    // Back to the top, so that row 0 is visible again for the press that follows.
    memo.ScrollView(0, 0);
    Mouse(memo, QEvent::MouseButtonPress, Cells(1, 0, 1).topLeft() + QPoint(1, 2));
    // Two line heights below the text, with the button still down: from here on the ticks do the
    // scrolling.
    Mouse(memo, QEvent::MouseMove, QPoint(60, memo.TextRect().bottom() + 2 * memo.LineHeight));
    const int row = memo.Row();
    // Called directly instead of waiting for a timer, so the test does not depend on time. Each
    // tick must move the caret at least one row on.
    memo.AutoScrollTick();
    memo.AutoScrollTick();
    EXPECT_GE(memo.Row(), row + 2);
    EXPECT_GT(memo.TopRow(), 0);
    Mouse(memo, QEvent::MouseButtonRelease, QPoint(60, memo.TextRect().bottom() + 2 * memo.LineHeight), Qt::NoButton);
    // The start stays where the button went down, even though that row has scrolled out of view;
    // the end follows the caret.
    EXPECT_EQ(memo.Selection().Start, (TPoint{1, 0}));
    EXPECT_EQ(memo.Selection().End.Y, memo.Row());
}

TEST_F(SyntaxMemoGui, KeywordAndSelectionRunsTakeTheirColours)
{
    // A colour of its own for keywords, so that finding it in the image proves the keyword was
    // drawn with it.
    memo.Colors()[tkKeyword].Foreground = clMaroon;
    memo.SetText("select name from t");
    memo.SetSelection({8, 0}, {10, 0});  // "me" inside one identifier: three runs
    const QImage img = memo.grab().toImage();
    EXPECT_TRUE(HasPixel(img, Cells(0, 0, 6), QColor(128, 0, 0)));
    EXPECT_FALSE(HasPixel(img, Cells(7, 0, 1), QColor(128, 0, 0)));
    const QColor highlight = ColorToQColor(clHighlight), window = ColorToQColor(clWindow);
    // Columns 8 and 9 are selected, so "name" is drawn as "n", "am" and "e". Corner pixels are
    // tested because the letters hardly reach them, and the cells on both sides must keep the
    // window colour.
    EXPECT_EQ(QColor(img.pixel(Cells(8, 0, 1).topLeft())), highlight);
    EXPECT_EQ(QColor(img.pixel(Cells(9, 0, 1).bottomRight())), highlight);
    EXPECT_EQ(QColor(img.pixel(Cells(7, 0, 1).topLeft())), window);
    EXPECT_EQ(QColor(img.pixel(Cells(10, 0, 1).topLeft())), window);
    // Rows without a line are blank, the margin column shows its line, the gutter its face.
    EXPECT_EQ(QColor(img.pixel(Cells(3, 5, 1).center())), window);
    EXPECT_EQ(QColor(img.pixel(2, 2)), ColorToQColor(clBtnFace));
}

TEST_F(SyntaxMemoGui, TheCaretIsDrawnAndBlinks)
{
    memo.SetText("abc");
    Key(memo, Qt::Key_End);
    ASSERT_TRUE(memo.CaretVisible());
    const QRect caret = memo.CaretRect();
    // The caret is two pixels wide and starts one pixel left of the border before column 3, so it
    // straddles that border.
    EXPECT_EQ(caret, QRect(memo.TextToClient(3, 0).X - 1, 0, 2, memo.LineHeight));
    const QColor ink = ColorToQColor(clWindowText);
    EXPECT_EQ(QColor(memo.grab().toImage().pixel(caret.center())), ink);
    // Toggles the caret by hand rather than waiting for the blink time: hidden after the first
    // call, drawn again after the second.
    memo.BlinkCaret();
    EXPECT_FALSE(memo.CaretVisible());
    EXPECT_NE(QColor(memo.grab().toImage().pixel(caret.center())), ink);
    memo.BlinkCaret();
    EXPECT_EQ(QColor(memo.grab().toImage().pixel(caret.center())), ink);
}

TEST_F(SyntaxMemoGui, ScreenshotOfSql)
{
    memo.resize(560, 230);
    memo.SetText("/* visual query */\r\nselect c.name, sum(o.total) * 1.5e-3 as gross\r\n"
                 "from customers c, sysobjects s -- system table\r\n"
                 "where c.id = o.customer_id and c.name <> 'it''s' and c.flag = $FF\r\n"
                 "  # an old comment style is a string here\r\ngroup by c.name");
    memo.SetRow(2);
    memo.SetCol(3);
    memo.SetSelection({5, 1}, {9, 2});
    // The bookmark goes to the caret's row, so the caret has to be on row 3 before the keys are
    // sent.
    memo.SetRow(3);
    memo.KeyDown(VK_0 + 1, ssCtrl | ssShift);
    const QImage img = memo.grab().toImage();
    // The picture is written to the working directory, and the test fails if it cannot be saved
    // there.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("syntax_memo_sql.png"));
    ASSERT_TRUE(img.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
    // The bookmark picture in the gutter of row 3.
    EXPECT_TRUE(HasPixel(img, QRect(10, 3 * memo.LineHeight, 8, memo.LineHeight), QColor(0, 0, 128)));
}

}  // namespace
