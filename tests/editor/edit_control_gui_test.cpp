#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "editor/edit_control.h"
#include "editor/mysql_highlighter.h"
#include "editor/text_columns.h"
#include "platform/ui/cursors.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/graphics/image_list.h"

namespace {

// The control with its drop handler reachable: Qt delivers drop events only inside a real drag, which
// a test cannot run without blocking.
class DropTarget : public TzvEditControl {
public:
    using TzvEditControl::dropEvent;
};

// An editor set up as the SQL editor window sets up its own.
struct SqlEditor {
    TlbMySqlSyn syn;
    DropTarget edit;
    SqlEditor()
    {
        syn.CommentAttri->SetForeground(clGreen);
        syn.CommentAttri->SetStyle(fsItalic);
        syn.IdentifierAttri->SetForeground(clNavy);
        syn.KeyAttri->SetForeground(clMaroon);
        syn.KeyAttri->SetStyle(fsBold);
        syn.StringAttri->SetForeground(clRed);
        syn.SymbolAttri->SetForeground(clBlack);
        edit.SetEditorFont("Lucida Console", -13);
        edit.SetColor(clWhite);
        edit.SetFontColor(clBlack);
        edit.SetHighLighter(&syn);
        edit.Gutter().SetLeftOffset(6);
        edit.Gutter().SetWidth(20);
        edit.Gutter().SetShowLineNumbers(true);
        edit.SetOptions(zveoAutoIndent | zveoSmartTabs | zveoDragDropEditing);
        edit.SetWantTabs(true);
        edit.resize(640, 360);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        QApplication::processEvents();
    }
};

void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(&w, &release);
}

void TypeText(QWidget& w, const QString& text)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n'))
            Key(w, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else
            Key(w, ch.toUpper().unicode(), ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
    }
}

void Mouse(TzvEditControl& e, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), e.viewport()->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(e.viewport(), &event);
}

// The middle of the cell of a text position, in viewport pixels.
QPoint CellCentre(TzvEditControl& e, TzvTextPos pos)
{
    const QPoint p = e.TextPosToPixel(pos);
    return QPoint(p.x() + e.CharCellWidth() / 2, p.y() + e.LineHeight() / 2);
}

QImage Render(TzvEditControl& e)
{
    QImage image(e.viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    e.PaintTo(painter, image.rect());
    return image;
}

// True when some pixel of the box is near the colour (each channel within the tolerance): a glyph's
// strokes count however a font smooths their edges.
bool BoxHas(const QImage& image, QRect box, const QColor& colour, int tolerance = 80)
{
    box = box.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// The colour most pixels of the box have: a cell's background, whatever glyph is drawn on it.
QColor Dominant(const QImage& image, QRect box)
{
    box = box.intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            best = rgb;
            most = n;
        }
    return QColor(best);
}

QRect CellBox(TzvEditControl& e, TzvTextPos from, int cells)
{
    const QPoint p = e.TextPosToPixel(from);
    return QRect(p.x(), p.y() - 1, cells * e.CharCellWidth(), e.LineHeight());
}

TEST(EditControl, TypingSelectingAndScrolling)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    TypeText(e, "select 1\nfrom t");
    EXPECT_EQ(e.Text(), "select 1\r\nfrom t");
    EXPECT_EQ(e.CaretLine(), 2);
    EXPECT_EQ(e.CaretColumn(), 7);
    Key(e, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(e.SelectedText(), "from t");
    Key(e, Qt::Key_Tab);
    EXPECT_EQ(e.Text(), "select 1\r\n") << "a Tab over a selection replaces it (trailing blanks dropped)";
    Key(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.Text(), "select 1\r\nfrom t");

    // Shift+digit reaches the bookmark binding although Qt reports the shifted symbol.
    Key(e, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("!"));
    ASSERT_NE(e.Bookmark(1), nullptr);
    EXPECT_EQ(e.Text(), "select 1\r\nfrom t") << "the key's character is not typed";

    // Mouse: press at the start of "select", drag to its end.
    Mouse(e, QEvent::MouseButtonPress, e.TextPosToPixel({1, 1}) + QPoint(1, 2), Qt::LeftButton);
    Mouse(e, QEvent::MouseMove, e.TextPosToPixel({7, 1}) + QPoint(1, 2), Qt::LeftButton);
    Mouse(e, QEvent::MouseButtonRelease, e.TextPosToPixel({7, 1}) + QPoint(1, 2), Qt::NoButton);
    EXPECT_EQ(e.SelectedText(), "select");
    EXPECT_EQ(e.CaretColumn(), 7);

    // A press inside the selection that does not become a drag collapses it where released.
    Mouse(e, QEvent::MouseButtonPress, CellCentre(e, {3, 1}) - QPoint(e.CharCellWidth() / 2, 0), Qt::LeftButton);
    Mouse(e, QEvent::MouseButtonRelease, CellCentre(e, {3, 1}) - QPoint(e.CharCellWidth() / 2, 0), Qt::NoButton);
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(e.CaretColumn(), 3);

    // Double click selects the word, and the release keeps it.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(CellCentre(e, {2, 2})), QPointF(), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(e.viewport(), &dbl);
    Mouse(e, QEvent::MouseButtonRelease, CellCentre(e, {2, 2}), Qt::NoButton);
    EXPECT_EQ(e.SelectedText(), "from");

    // Scrolling: a long text, the wheel and page moves.
    std::string text;
    for (int i = 1; i <= 300; ++i)
        text += "select " + std::to_string(i) + ";\n";
    e.SetText(text);
    QWheelEvent wheel(QPointF(100, 100), e.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.viewport(), &wheel);
    EXPECT_EQ(e.FirstVisibleLine(), 1 + QApplication::wheelScrollLines());
    Key(e, Qt::Key_PageDown);
    EXPECT_EQ(e.CaretLine(), 1 + e.VisibleLineCount());
    e.verticalScrollBar()->setValue(99);
    EXPECT_EQ(e.FirstVisibleLine(), 100);
}

TEST(EditControl, ClipboardBetweenTwoEditors)
{
    SqlEditor a, b;
    a.edit.SetText("abcd\nefgh\nijkl");
    b.edit.SetText("12345\n67890");
    a.edit.setFocus();
    Key(a.edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // column selection mode
    a.edit.SetSelectionAnchor({2, 1});
    a.edit.SetSelectionEnd({4, 3});
    Key(a.edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bc\r\nfg\r\njk"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(EditorBlockMimeType));

    b.edit.setFocus();
    b.edit.SetCaretColumn(3);
    Key(b.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(b.edit.Text(), "12bc345\r\n67fg890\r\n  jk") << "the private block keeps the column mode";

    // Plain text from another program pastes in normal mode.
    QApplication::clipboard()->setText(QStringLiteral("x\ny"));
    b.edit.SetText("AB");
    b.edit.SetCaretColumn(2);
    Key(b.edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(b.edit.Text(), "Ax\r\nyB");
    EXPECT_EQ(b.edit.CaretLine(), 2);
    EXPECT_EQ(b.edit.CaretColumn(), 2);
}

TEST(EditControl, DraggingTextMovesIt)
{
    SqlEditor s;
    DropTarget& e = s.edit;
    e.SetText("one two three");
    e.SetSelectionAnchor({1, 1});
    e.SetSelectionEnd({5, 1});
    // The press inside the selection arms the drag; the drop arrives as a drag from this editor.
    Mouse(e, QEvent::MouseButtonPress, CellCentre(e, {2, 1}), Qt::LeftButton);
    QMimeData data;
    data.setText(QStringLiteral("one "));
    data.setData("application/x-zvedit-drag-source", QByteArray::number(reinterpret_cast<quintptr>(&e)));
    const QPoint at = e.TextPosToPixel({9, 1}) + QPoint(1, 2);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    e.dropEvent(&drop);
    Mouse(e, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(e.Text(), "two one three");
    e.Undo();
    EXPECT_EQ(e.Text(), "one two three");
}

TEST(EditControl, PaintsTokensSelectionAndGutter)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText("select name\n# note\nx");
    e.SetSelectionAnchor({1, 3});
    e.SetSelectionEnd({2, 3});
    const QImage image = Render(e);
    EXPECT_TRUE(BoxHas(image, CellBox(e, {1, 1}, 6), ColorToQColor(clMaroon))) << "keyword in its colour";
    EXPECT_FALSE(BoxHas(image, CellBox(e, {8, 1}, 4), ColorToQColor(clMaroon)));
    EXPECT_TRUE(BoxHas(image, CellBox(e, {8, 1}, 4), ColorToQColor(clNavy))) << "identifier in its colour";
    EXPECT_TRUE(BoxHas(image, CellBox(e, {1, 2}, 6), ColorToQColor(clGreen))) << "comment in its colour";
    const QRect selected = CellBox(e, {1, 3}, 1);
    EXPECT_EQ(Dominant(image, selected), ColorToQColor(clHighlight));
    EXPECT_NE(Dominant(image, CellBox(e, {3, 3}, 1)), ColorToQColor(clHighlight));
    // Line numbers: the digit "1" in the gutter of line 1, none for the empty gutter below the text.
    const int digitsRight = e.Gutter().LeftOffset() + 4 * e.CharCellWidth();
    EXPECT_TRUE(BoxHas(image, QRect(digitsRight - e.CharCellWidth(), 0, e.CharCellWidth(), e.LineHeight()),
                       ColorToQColor(clBlack)));
    EXPECT_FALSE(BoxHas(image, QRect(0, 5 * e.LineHeight(), e.GutterPixelWidth() - 3, e.LineHeight()),
                        ColorToQColor(clBlack)));
    EXPECT_EQ(e.GutterPixelWidth(), 6 + 2 + 4 * e.CharCellWidth() + 2);
}

TEST(EditControl, GutterNumbersInTheFontsStyleBookmarkPicturesAndTheGuttersCursor)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetEditorFont("Lucida Console", -13, 1);  // bold
    e.SetText("select 1\nselect 2");
    e.clearFocus();
    const QRect numbers(0, 0, e.GutterPixelWidth() - 2, 2 * e.LineHeight());
    const QImage plain = Render(e).copy(numbers);
    e.Gutter().SetUseFontStyle(true);
    const QImage styled = Render(e).copy(numbers);
    EXPECT_NE(plain, styled) << "bold line numbers";

    // A bookmark placed by its key shows the image list's picture of its number.
    TCustomImageList images(11, 14);
    QImage green(11, 14, QImage::Format_ARGB32);
    green.fill(Qt::green);
    QImage red(11, 14, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(green);
    images.Add(red);
    e.BookMarkOptions().SetBookmarkImages(&images);
    e.setFocus();
    e.SetCaretLine(2);
    Key(e, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("!"));
    ASSERT_NE(e.Bookmark(1), nullptr);
    EXPECT_FALSE(e.Bookmark(1)->InternalImage());
    const QImage marked = Render(e);
    const QRect markBox(e.BookMarkOptions().LeftMargin(), e.LineHeight(), 11, e.LineHeight());
    EXPECT_TRUE(BoxHas(marked, markBox, Qt::red, 10));
    EXPECT_FALSE(BoxHas(marked, markBox, Qt::green, 10));
    EXPECT_FALSE(BoxHas(marked, markBox.translated(0, -e.LineHeight()), Qt::red, 10));
    e.BookMarkOptions().SetBookmarkImages(nullptr);

    // The gutter's cursor over the gutter, the I-beam over the text.
    e.Gutter().SetCursor(crHandPoint);
    Mouse(e, QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(e.viewport()->cursor().shape(), Qt::PointingHandCursor);
    Mouse(e, QEvent::MouseMove, CellCentre(e, {2, 1}), Qt::NoButton);
    EXPECT_EQ(e.viewport()->cursor().shape(), Qt::IBeamCursor);
    e.Gutter().SetCursor(crDefault);
    Mouse(e, QEvent::MouseMove, QPoint(3, 3), Qt::NoButton);
    EXPECT_EQ(e.viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(EditControl, BookmarkPicturesGoWithTheirImageListAndTheFrameFollowsBorderStyle)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText("select 1\nselect 2");
    auto images = std::make_unique<TCustomImageList>(11, 14);
    QImage red(11, 14, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images->Add(red);
    images->Add(red);
    e.BookMarkOptions().SetBookmarkImages(images.get());
    e.SetCaretLine(2);
    Key(e, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("!"));
    ASSERT_NE(e.Bookmark(1), nullptr);
    const QRect markBox(e.BookMarkOptions().LeftMargin(), e.LineHeight(), 11, e.LineHeight());
    EXPECT_TRUE(BoxHas(Render(e), markBox, Qt::red, 10));
    // the list goes first: the editor drops it and paints its own glyph, never the freed pictures
    images.reset();
    EXPECT_EQ(e.BookMarkOptions().BookmarkImages(), nullptr);
    EXPECT_FALSE(BoxHas(Render(e), markBox, Qt::red, 10));
    // a mark placed now asks for the internal glyphs
    e.SetCaretLine(1);
    Key(e, Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("@"));
    ASSERT_NE(e.Bookmark(2), nullptr);
    EXPECT_TRUE(e.Bookmark(2)->InternalImage());
    // an editor that goes first takes its request back from a list that stays
    {
        TCustomImageList kept(11, 14);
        {
            TzvEditControl other;
            other.BookMarkOptions().SetBookmarkImages(&kept);
        }
    }

    // bsSingle: a sunken edge; bsNone: the text area reaches the control's edge
    QApplication::processEvents();
    EXPECT_EQ(e.BorderStyle(), bsSingle);
    const int frame = e.frameWidth();
    EXPECT_GT(frame, 0);
    const QRect inside = e.viewport()->geometry();
    e.SetBorderStyle(bsNone);
    QApplication::processEvents();
    EXPECT_EQ(e.frameWidth(), 0);
    EXPECT_EQ(e.viewport()->geometry(), QRect(0, 0, inside.width() + 2 * frame, inside.height() + 2 * frame));
    EXPECT_EQ(e.VisibleColumnCount(),
              (e.viewport()->width() - e.GutterPixelWidth() - 2) / e.CharCellWidth()) << "the view counts its new width";
    e.SetBorderStyle(bsSingle);
    QApplication::processEvents();
    EXPECT_EQ(e.viewport()->geometry(), inside);
}

TEST(EditControl, TheTextDrawerStartsInTheSystemsWindowColours)
{
    // a dark scheme: window text light on a dark window
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::WindowText, QColor(230, 230, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 40));
    dark.setColor(QPalette::Base, QColor(20, 20, 90));
    QApplication::setPalette(dark);
    TheTextDrawer drawer(1, MakeFont("Courier New", 10));
    EXPECT_EQ(drawer.Foreground(), ColorToQColor(clWindowText));
    EXPECT_EQ(drawer.Background(), ColorToQColor(clWindow));
    QImage image(10 * drawer.CellWidth(), drawer.CellHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawer.DrawCells(painter, 0, 0, image.rect(), QStringLiteral("MMMM"));
    }
    EXPECT_EQ(Dominant(image, image.rect()), ColorToQColor(clWindow));
    EXPECT_TRUE(BoxHas(image, image.rect(), ColorToQColor(clWindowText), 40));
    EXPECT_FALSE(BoxHas(image, image.rect(), Qt::black, 40));
    QApplication::setPalette(saved);
}

TEST(EditControl, Screenshot)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.resize(720, 330);
    QApplication::processEvents();
    e.SetText(
        "/* Orders of the last month, by customer */\n"
        "SELECT c.`name`, COUNT(o.id) AS orders, SUM(o.total) AS total\n"
        "FROM customers c\n"
        "  INNER JOIN orders o ON o.customer_id = c.id\n"
        "WHERE o.created >= DATE_SUB(CURRENT_DATE, INTERVAL 1 MONTH)\n"
        "  AND c.country IN ('HR', 'SI', \"AT\")  # neighbours\n"
        "GROUP BY c.id\n"
        "HAVING total > 1500.50\n"
        "ORDER BY total DESC\n"
        "LIMIT 10;\n"
        "\n"
        "UPDATE stock SET qty = qty - 1 WHERE item_id = 42;\n");
    e.PlaceBookmark(1, 1, 3);
    e.PlaceBookmark(2, 1, 9);
    e.SetSelectionAnchor({3, 4});
    e.SetSelectionEnd({17, 5});
    e.SetCaretColumn(17);
    e.SetCaretLine(5);
    QImage image(e.size(), QImage::Format_RGB32);
    e.render(&image);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("editor_screenshot.png"));
    ASSERT_TRUE(image.save(path));
    std::printf("screenshot: %s\n", path.toUtf8().constData());
}

} // namespace

namespace {

TEST(EditControl, SelectingBeyondTheWindowScrollsOnATimer)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    std::string text;
    for (int i = 1; i <= 500; ++i)
        text += "line " + std::to_string(i) + "\n";
    e.SetText(text);
    Mouse(e, QEvent::MouseButtonPress, e.TextPosToPixel({1, 2}) + QPoint(1, 2), Qt::LeftButton);
    const int height = e.viewport()->height();
    // Far below (50 pixels): a page per pass, without pause.
    Mouse(e, QEvent::MouseMove, QPoint(100, height + 50), Qt::LeftButton);
    const int afterFirstPass = e.FirstVisibleLine();
    EXPECT_EQ(afterFirstPass, 1 + e.VisibleLineCount());
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_GT(e.FirstVisibleLine(), afterFirstPass) << "the timer keeps scrolling while the button is held";
    Mouse(e, QEvent::MouseButtonRelease, QPoint(100, height + 50), Qt::NoButton);
    const int atRelease = e.FirstVisibleLine();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(e.FirstVisibleLine(), atRelease) << "the release ends it";
    EXPECT_EQ(e.SelectionFirst().line, 2);
    EXPECT_EQ(e.SelectionLast().line, e.CaretLine());
    EXPECT_EQ(e.CaretLine(), atRelease + e.VisibleLineCount() - 1);
}

TEST(EditControl, FontsStayOnTheCellGrid)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetEditorFont("MS Sans Serif", 12);
    EXPECT_TRUE(IsFixedPitch(e.EditorFont())) << "a proportional font is replaced by the fixed-pitch one";
    EXPECT_EQ(e.EditorFont().pointSize(), 12);
    // A bold attribute widens the cell to the bold glyphs; the line height follows italic ones.
    const int plainWidth = e.CharCellWidth();
    s.syn.KeyAttri->SetStyle(0);
    s.syn.CommentAttri->SetStyle(0);
    const int widthWithoutBold = e.CharCellWidth();
    s.syn.KeyAttri->SetStyle(fsBold);
    EXPECT_EQ(e.CharCellWidth(), plainWidth);
    EXPECT_GE(plainWidth, widthWithoutBold);
}

TEST(EditControl, TabsMapToTheSameCellsEverywhere)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetTabWidth(8);
    e.SetText("\tselect\nabcdefghijk");
    // The caret after the tab stands in cell 9, and a click there finds the column after the tab.
    EXPECT_EQ(e.TextPosToPixel({2, 1}).x(), e.TextPosToPixel({9, 2}).x());
    const QPoint at = e.TextPosToPixel({9, 2});
    EXPECT_EQ(e.PixelToTextPos(at.x(), at.y() - e.LineHeight()).column, 2);
    // The painted keyword starts in cell 9, and the selected tab covers cells 1..8.
    e.SetSelectionAnchor({1, 1});
    e.SetSelectionEnd({2, 1});
    const QImage image = Render(e);
    EXPECT_TRUE(BoxHas(image, CellBox(e, {9, 2}, 6).translated(0, -e.LineHeight()), ColorToQColor(clMaroon)));
    EXPECT_FALSE(BoxHas(image, CellBox(e, {1, 2}, 8).translated(0, -e.LineHeight()), ColorToQColor(clMaroon)));
    const QRect lastTabCell = CellBox(e, {8, 2}, 1).translated(0, -e.LineHeight());
    EXPECT_EQ(Dominant(image, lastTabCell), ColorToQColor(clHighlight));
    const QRect firstWordCell = CellBox(e, {9, 2}, 1).translated(0, -e.LineHeight());
    EXPECT_NE(Dominant(image, firstWordCell), ColorToQColor(clHighlight));
}

} // namespace

namespace {

TEST(EditControl, InputMethodAndSpecialLines)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText("ab");
    e.SetCaretColumn(2);
    QInputMethodEvent compose(QString(), {});
    compose.setCommitString(QString::fromUtf8("\xC4\x8D\xC4\x87"));
    QApplication::sendEvent(&e, &compose);
    EXPECT_EQ(e.Text(), "a\xC4\x8D\xC4\x87" "b") << "a composed string is typed once, whole";
    EXPECT_EQ(e.CaretColumn(), 6);
    e.Undo();
    EXPECT_EQ(e.Text(), "ab");

    // A special line: its selected text is drawn with the two colours exchanged.
    e.SetText("x = 1\ny");
    e.OnSpecialLineColors = [](TzvEditControl&, int line, bool& special, TColor& fg, TColor& bg) {
        special = line == 1;
        fg = clRed;
        bg = clYellow;
    };
    e.SetSelectionAnchor({1, 1});
    e.SetSelectionEnd({2, 1});
    const QImage image = Render(e);
    const QRect selected = CellBox(e, {1, 1}, 1);
    const QRect plain = CellBox(e, {3, 1}, 1);
    EXPECT_EQ(Dominant(image, selected), ColorToQColor(clRed));
    EXPECT_EQ(Dominant(image, plain), ColorToQColor(clYellow));
    EXPECT_TRUE(BoxHas(image, CellBox(e, {5, 1}, 1), ColorToQColor(clRed))) << "the special foreground";
}

} // namespace

namespace {

// A character of 2, 3 or 4 bytes, typed, composed or loaded, inside a string and bare (where the
// highlighter splits its bytes between tokens): it takes one cell, the caret counts its bytes, and the
// cell shows the character itself, not the replacement glyph, also when the editor's font lacks it and
// another font draws it (wider than the cell there, so it must be fitted to its cell).
// Rows, from the first to the last, that hold some pixel far from the background: how tall the ink is.
int InkHeight(const QImage& image, QRect box, const QColor& background)
{
    box = box.intersected(image.rect());
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 120) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    return first < 0 ? 0 : last - first + 1;
}

TEST(EditControl, MultiByteCharactersAreDrawnInTheirCellsWhereverTheyCome)
{
    enum How { typed, composed, loaded };
    // A wide character (CJK, Hangul, fullwidth forms, emoji) takes two cells, as a terminal shows it.
    const struct Row {
        const char* name;
        std::string character;
        How how;
        int cells;
        const char* font = "Lucida Console";
    } rows[] = {
        {"c with caron, typed", "\xC4\x8D", typed, 1},
        {"euro sign, composed", "\xE2\x82\xAC", composed, 1},
        {"emoji, typed", "\xF0\x9F\x98\x80", typed, 2},
        {"emoji, composed", "\xF0\x9F\x98\x80", composed, 2},
        {"emoji, loaded from a file", "\xF0\x9F\x98\x80", loaded, 2},
        {"emoji that the editor's font lacks, typed", "\xF0\x9F\x98\x80", typed, 2, "DejaVu Sans Mono"},
        {"emoji that the editor's font lacks, loaded", "\xF0\x9F\x98\x80", loaded, 2, "DejaVu Sans Mono"},
        {"CJK ideograph, typed", "\xE4\xB8\xAD", typed, 2},
        {"Hangul syllable, composed", "\xEA\xB0\x80", composed, 2},
        {"fullwidth letter, loaded", "\xEF\xBC\xA1", loaded, 2},
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string unknown = "\xF4\x8F\xBF\xBD";  // U+10FFFD, in no font: the font's empty-box glyph
    const auto times = [](const std::string& c, int n) {
        std::string all;
        for (int i = 0; i < n; ++i)
            all += c;
        return all;
    };
    const auto line = [](const std::string& c) { return "select '" + c + "' " + c; };
    for (const Row& r : rows) {
        // The reference: one-cell replacement glyphs in as many cells as the character takes.
        SqlEditor reference;
        reference.edit.SetEditorFont(r.font, -13);
        reference.edit.SetText(line(times(replacement, r.cells)));
        reference.edit.clearFocus();
        const QImage replaced = Render(reference.edit);
        reference.edit.SetText(line(times(unknown, r.cells)));
        const QImage missing = Render(reference.edit);
        SqlEditor s;
        TzvEditControl& e = s.edit;
        e.SetEditorFont(r.font, -13);
        const int n = static_cast<int>(r.character.size());
        const QString text = QString::fromStdString(r.character);
        const auto enter = [&](int column) {
            e.SetCaretColumn(column);
            if (r.how == typed) {
                Key(e, 0, Qt::NoModifier, text);
            } else {
                QInputMethodEvent compose(QString(), {});
                compose.setCommitString(text);
                QApplication::sendEvent(&e, &compose);
            }
        };
        if (r.how == loaded) {
            const std::string path = QDir::temp().absoluteFilePath(QStringLiteral("editor_multibyte.sql")).toStdString();
            std::ofstream(path, std::ios::binary) << line(r.character) << "\r\n";
            e.Lines().LoadFromFile(path);
            std::remove(path.c_str());
        } else {
            e.SetText("select '' ");
            enter(9);
            EXPECT_EQ(e.CaretColumn(), 9 + n) << r.name << ": the caret passes the character's bytes";
            enter(11 + n);
            EXPECT_EQ(e.CaretColumn(), 11 + 2 * n) << r.name;
        }
        ASSERT_EQ(e.Text(), line(r.character)) << r.name;
        // Cells: select ' in 1..8, the character from 9, then ', a blank and the character again.
        const int cell = e.CharCellWidth();
        const int w = r.cells;
        const int x9 = e.TextPosToPixel({9, 1}).x();
        EXPECT_EQ(e.TextPosToPixel({9 + n, 1}).x(), x9 + w * cell) << r.name;
        EXPECT_EQ(e.TextPosToPixel({11 + n, 1}).x(), x9 + (w + 2) * cell) << r.name;
        EXPECT_EQ(e.TextPosToPixel({11 + 2 * n, 1}).x(), x9 + (2 * w + 2) * cell) << r.name;
        e.clearFocus();  // no caret in the picture: the reference has none
        const QImage image = Render(e);
        const QRect inString = CellBox(e, {9, 1}, w);
        const QRect bare = inString.translated((w + 2) * cell, 0);
        EXPECT_TRUE(BoxHas(image, inString, ColorToQColor(clRed))) << r.name << ": drawn in the string's colour";
        EXPECT_NE(image.copy(inString), replaced.copy(inString)) << r.name << ": not the replacement glyph";
        EXPECT_TRUE(BoxHas(image, bare, ColorToQColor(clNavy))) << r.name << ": the bare character";
        EXPECT_NE(image.copy(bare), replaced.copy(bare)) << r.name << ": not the replacement glyph";
        EXPECT_NE(image.copy(bare), missing.copy(bare)) << r.name << ": not the glyph of a character no font has";
        if (w == 2) {
            // at the line's height, not shrunk to fit one cell; and into its second cell
            EXPECT_GE(InkHeight(image, bare, Qt::white) * 10, e.LineHeight() * 6) << r.name;
            EXPECT_GE(InkHeight(image, bare.adjusted(cell, 0, 0, 0), Qt::white) * 3, e.LineHeight()) << r.name;
        }
        // Everything else stands where it stands beside the reference: the closing quote, the blank, and
        // nothing after the last character.
        const QRect before = CellBox(e, {1, 1}, 8);
        EXPECT_EQ(image.copy(before), replaced.copy(before)) << r.name;
        const QRect nine = CellBox(e, {9, 1}, 1);
        for (const int k : {w, w + 1, 2 * w + 2, 2 * w + 3})
            EXPECT_EQ(image.copy(nine.translated(k * cell, 0)), replaced.copy(nine.translated(k * cell, 0)))
                << r.name << ", cell " << 9 + k;
    }
}

TEST(EditControl, TheCaretSelectionAndMouseKeepToWideCharacters)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText("");
    // "a中b" typed: the ideograph takes cells 2 and 3, "b" cell 4.
    for (const QString& typed : {QStringLiteral("a"), QString::fromUtf8("\xE4\xB8\xAD"), QStringLiteral("b")})
        Key(e, 0, Qt::NoModifier, typed);
    ASSERT_EQ(e.Text(), "a\xE4\xB8\xAD" "b");
    const int cell = e.CharCellWidth();
    const int x1 = e.TextPosToPixel({1, 1}).x();
    Key(e, Qt::Key_Left);
    EXPECT_EQ(e.CaretColumn(), 5);
    EXPECT_EQ(e.TextPosToPixel(e.CaretPos()).x(), x1 + 3 * cell);
    Key(e, Qt::Key_Left, Qt::ShiftModifier);  // the whole character, both cells
    EXPECT_EQ(e.SelectedText(), "\xE4\xB8\xAD");
    const QImage selected = Render(e);
    EXPECT_EQ(Dominant(selected, CellBox(e, {2, 1}, 1)), ColorToQColor(clHighlight));
    EXPECT_EQ(Dominant(selected, CellBox(e, {2, 1}, 2).adjusted(cell, 0, 0, 0)), ColorToQColor(clHighlight));
    EXPECT_NE(Dominant(selected, CellBox(e, {5, 1}, 1)), ColorToQColor(clHighlight));
    // A block caret (overwrite mode) covers both cells.
    Key(e, Qt::Key_Insert);
    const QRect block = static_cast<QWidget&>(e).inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(block.width(), 2 * cell);
    Key(e, Qt::Key_Insert);
    // A click goes to the nearer side of the character, by its middle between its two cells.
    const int y = e.TextPosToPixel({1, 1}).y() + 2;
    const struct {
        int x;
        int column;
    } clicks[] = {
        {x1 + cell + 1, 2},          // its left edge
        {x1 + 2 * cell - 2, 2},      // just left of its middle
        {x1 + 2 * cell + 2, 5},      // just right of its middle
        {x1 + 3 * cell - 1, 5},      // its right edge
        {x1 + 3 * cell + cell / 2 + 1, 6},  // right half of "b"
    };
    for (const auto& c : clicks) {
        Mouse(e, QEvent::MouseButtonPress, QPoint(c.x, y), Qt::LeftButton);
        Mouse(e, QEvent::MouseButtonRelease, QPoint(c.x, y), Qt::NoButton);
        EXPECT_EQ(e.CaretColumn(), c.column) << "click at " << c.x - x1;
    }
    // Scrolled one cell to the right, the window starts in the ideograph's second cell: its right half
    // shows there instead of a blank.
    e.SetText("\xE4\xB8\xAD" "x");
    e.clearFocus();
    const QImage whole = Render(e);
    e.SetFirstVisibleColumn(2);
    const QImage scrolled = Render(e);
    const QRect firstCell(e.GutterPixelWidth() + 2, 0, cell, e.LineHeight());
    EXPECT_EQ(scrolled.copy(firstCell), whole.copy(firstCell.translated(cell, 0)));
}

} // namespace

namespace {

// One long line of SQL values with tabs and multi-byte characters in it, so that finding a cell walks
// every character before it; at least `bytes` long.
std::string LongLine(std::size_t bytes)
{
    std::string line = "INSERT INTO t VALUES ";
    for (int row = 1; line.size() < bytes; ++row)
        line += "(" + std::to_string(row) + ",\t'\xC5\xBDuta \xE4\xB8\xAD', 2.5), ";
    return line;
}

// What the caret's blink timer does at a tick: the control hears its timer event, then the repaint it
// asked for happens. The caret must turn on or off.
void Blink(TzvEditControl& e)
{
    const QList<QAbstractEventDispatcher::TimerInfo> timers = QAbstractEventDispatcher::instance()->registeredTimers(&e);
    ASSERT_EQ(timers.size(), 1) << "the blink timer runs, alone";
    const bool wasOn = e.CaretVisibleNow();
    QTimerEvent tick(timers.front().timerId);
    QApplication::sendEvent(&e, &tick);
    EXPECT_NE(e.CaretVisibleNow(), wasOn);
    QApplication::processEvents();
}

// The caret's blink and a repaint of a window where nothing changed cost the same at the start and at
// the end of a long line: neither measures the line again.
TEST(EditControl, BlinksAndIdleRepaintsDoNotMeasureALongLineAgain)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText(LongLine(1 << 20));
    const struct {
        const char* name;
        std::function<void()> place;
    } rows[] = {
        {"caret at the line's start", [&] { Key(e, Qt::Key_Home); }},
        {"caret at the line's end", [&] { Key(e, Qt::Key_End); }},
        {"a character typed at the end", [&] { TypeText(e, QStringLiteral("x")); }},
        {"the whole line selected, the caret at its end", [&] { Key(e, Qt::Key_A, Qt::ControlModifier); }},
        {"a block at the end", [&] {
             Key(e, Qt::Key_End);
             Key(e, Qt::Key_Left, Qt::ShiftModifier);
         }},
    };
    // Drawing a whole window anew measures at most this much of a line that is not scrolled.
    const std::uint64_t window = 4u * static_cast<std::uint64_t>(e.VisibleColumnCount() * e.VisibleLineCount());
    for (const auto& row : rows) {
        row.place();
        QApplication::processEvents();  // the repaint that the move or the edit asked for
        e.viewport()->repaint();
        const std::uint64_t before = e.BytesMeasured();
        for (int tick = 0; tick < 4; ++tick)
            Blink(e);
        e.viewport()->repaint();  // as a window uncovered again is repainted
        EXPECT_LE(e.BytesMeasured() - before, window) << row.name;
    }
}

// What painting keeps from one repaint to the next follows every change: a window painted before the
// change shows after it exactly what a window never painted before shows.
TEST(EditControl, WhatPaintingKeepsFollowsEveryChange)
{
    const std::string line = LongLine(100000);
    using Change = std::function<void(SqlEditor&, const std::function<void()>& paint)>;
    const struct {
        const char* name;
        Change change;
    } rows[] = {
        {"a character typed at the end", [](SqlEditor& s, auto&) { TypeText(s.edit, QStringLiteral("x")); }},
        {"the caret's column again, on other characters",
         [](SqlEditor& s, auto& paint) {
             TypeText(s.edit, QStringLiteral("abc"));
             paint();
             for (int i = 0; i < 3; ++i)
                 Key(s.edit, Qt::Key_Backspace);
             paint();
             Key(s.edit, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD"));
         }},
        {"a character deleted at the end", [](SqlEditor& s, auto&) { Key(s.edit, Qt::Key_Backspace); }},
        {"typing undone",
         [](SqlEditor& s, auto& paint) {
             TypeText(s.edit, QStringLiteral("yz"));
             paint();
             Key(s.edit, Qt::Key_Z, Qt::ControlModifier);
         }},
        {"everything selected", [](SqlEditor& s, auto&) { Key(s.edit, Qt::Key_A, Qt::ControlModifier); }},
        {"a block grown and shrunk",
         [](SqlEditor& s, auto& paint) {
             for (int i = 0; i < 5; ++i)
                 Key(s.edit, Qt::Key_Left, Qt::ShiftModifier);
             paint();
             Key(s.edit, Qt::Key_Right, Qt::ShiftModifier);
         }},
        {"a block removed",
         [](SqlEditor& s, auto& paint) {
             Key(s.edit, Qt::Key_A, Qt::ControlModifier);
             paint();
             Key(s.edit, Qt::Key_Left);
         }},
        {"scrolled left by the scroll bar",
         [](SqlEditor& s, auto&) {
             s.edit.horizontalScrollBar()->setValue(s.edit.horizontalScrollBar()->value() - 7);
         }},
        {"a line broken above", [](SqlEditor& s, auto&) {
             Key(s.edit, Qt::Key_Home, Qt::ControlModifier);
             Key(s.edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
             Key(s.edit, Qt::Key_End, Qt::ControlModifier);
         }},
        {"another font", [](SqlEditor& s, auto&) { s.edit.SetEditorFont("Courier New", -17); }},
        {"the strings' colour", [](SqlEditor& s, auto&) { s.syn.StringAttri->SetForeground(clBlue); }},
        {"the numbers' style", [](SqlEditor& s, auto&) { s.syn.NumberAttri->SetStyle(fsBold); }},
        {"no highlighter", [](SqlEditor& s, auto&) { s.edit.SetHighLighter(nullptr); }},
        {"another tab width", [](SqlEditor& s, auto&) { s.edit.SetTabWidth(3); }},
        {"the editor's colours",
         [](SqlEditor& s, auto&) {
             s.edit.SetColor(clYellow);
             s.edit.SetFontColor(clMaroon);
         }},
        {"the selection's colours",
         [](SqlEditor& s, auto& paint) {
             Key(s.edit, Qt::Key_Left, Qt::ShiftModifier);
             paint();
             s.edit.SelectedColor().SetBackground(clGreen);
         }},
        {"special colours for the line",
         [](SqlEditor& s, auto&) {
             s.edit.OnSpecialLineColors = [](TzvEditControl&, int, bool& special, TColor& fg, TColor& bg) {
                 special = true;
                 fg = clWhite;
                 bg = clNavy;
             };
         }},
        {"the selection hidden with the focus",
         [](SqlEditor& s, auto& paint) {
             s.edit.SetHideSelection(true);
             Key(s.edit, Qt::Key_A, Qt::ControlModifier);
             paint();
             s.edit.clearFocus();
         }},
        {"the line replaced through the line list",
         [](SqlEditor& s, auto&) {
             std::string other(s.edit.LineText(1));
             std::replace(other.begin(), other.end(), '2', '7');
             s.edit.Lines().Put(0, other);
         }},
    };
    for (const auto& row : rows) {
        QImage shown[2];
        for (const bool paintedBefore : {true, false}) {
            SqlEditor s;
            s.edit.SetText(line);
            Key(s.edit, Qt::Key_End);
            const auto paint = [&] {
                if (paintedBefore)
                    Render(s.edit);
            };
            paint();
            row.change(s, paint);
            shown[paintedBefore ? 0 : 1] = Render(s.edit);
        }
        EXPECT_TRUE(shown[0] == shown[1]) << row.name;
    }
}

// The caret stands after the last character of a long line through edits at its end, wherever the
// characters before it put their cells, also after the caret has blinked.
TEST(EditControl, TheCaretIsDrawnAfterTheLastCharacterOfALongLine)
{
    SqlEditor s;
    TzvEditControl& e = s.edit;
    e.SetText(LongLine(200000));
    Key(e, Qt::Key_End);
    const struct {
        const char* name;
        std::function<void()> edit;
    } rows[] = {
        {"a character typed", [&] { TypeText(e, QStringLiteral("x")); }},
        {"a wide character typed", [&] { Key(e, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD")); }},
        {"three characters typed", [&] { TypeText(e, QStringLiteral("abc")); }},
        {"three deleted", [&] {
             for (int i = 0; i < 3; ++i)
                 Key(e, Qt::Key_Backspace);
         }},
        {"a wide character where they were", [&] { Key(e, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD")); }},
        {"undone", [&] { Key(e, Qt::Key_Z, Qt::ControlModifier); }},
        {"a narrower tab stop", [&] {
             e.SetTabWidth(5);
             Key(e, Qt::Key_Left);  // brings the caret back into the window
             Key(e, Qt::Key_Right);
         }},
        {"a text pasted", [&] {
             QGuiApplication::clipboard()->setText(QString::fromUtf8("(9,\t'\xC3\xBC')"));
             Key(e, Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const auto& row : rows) {
        row.edit();
        QApplication::processEvents();
        Blink(e);
        Blink(e);
        ASSERT_TRUE(e.CaretVisibleNow()) << row.name;
        ASSERT_EQ(e.CaretColumn(), e.LineLength(1) + 1) << row.name;
        const QImage image = Render(e);
        // The line caret: two pixel columns of the text colour down the row, left and right of the
        // boundary after the last cell.
        const int x = e.TextOriginX() + CellLength(e.LineText(1), e.TabWidth()) * e.CharCellWidth();
        const QRect caret(x - 1, 0, 2, e.LineHeight() - 2);
        ASSERT_TRUE(image.rect().contains(caret)) << row.name;
        int dark = 0;
        for (int y = caret.top(); y <= caret.bottom(); ++y)
            for (int cx = caret.left(); cx <= caret.right(); ++cx)
                dark += image.pixelColor(cx, y) == QColor(Qt::black);
        EXPECT_EQ(dark, caret.width() * caret.height()) << row.name;
    }
}

} // namespace
