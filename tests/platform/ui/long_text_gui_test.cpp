// Texts of any size: the read-only long-text view, the excerpt a hint shows, and the window in which a text
// file the program wrote is shown where no desktop handler opens it.
#include "platform/os/shell.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/text_file_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// The three UTF-8 bytes of the ellipsis that marks a cut. They come on top of an excerpt's byte
// limit: a limit of 4 on "abcdef" gives "abcd" plus these three, 7 bytes in all.
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(LongTextView, AMegabyteLineIsPaintedAPieceAtATimeAndKeptWhole)
{
    TLongTextView view;
    view.resize(260, 300);
    view.show();
    std::string line(1 << 20, 'a');
    // The marks keep the line from being uniform: the piece at offset 0 starts with 'b', while one
    // taken a few bytes further on starts with 'a' and fails the comparison.
    for (size_t i = 0; i < line.size(); i += 1000) line[i] = 'b';
    view.SetText(line + "\r\nsecond\n\xC5\xBEuti");  // "žuti"
    // The 14 bytes after the long line are "\r\n" (2), "second" (6), "\n" (1) and the last word
    // (5, since its first letter takes two bytes). The line ends therefore stay in Text() as they
    // were given, although they split the text into lines.
    EXPECT_EQ(view.Text().size(), line.size() + 14);
    ASSERT_EQ(view.LineCount(), 3);
    const std::string first = view.PaintedPart(0);
    EXPECT_GT(first.size(), 100u);
    EXPECT_LT(first.size(), 4096u) << "only what the width can show";
    EXPECT_EQ(first, line.substr(0, first.size()));
    EXPECT_EQ(view.PaintedPart(1), "second");
    EXPECT_EQ(view.PaintedPart(2), "\xC5\xBEuti");
    view.grab();  // paints without laying the line out

    // scrolled to the right the piece comes from there; a cut inside a character moves to the next one
    view.horizontalScrollBar()->setValue(500000);
    // The scroll bar's value is used as a byte offset into the line. The length is taken from the
    // view itself, as it depends on the font and the width; only where the piece starts and what
    // it holds are compared.
    EXPECT_EQ(view.PaintedPart(0), line.substr(500000, view.PaintedPart(0).size()));
    view.horizontalScrollBar()->setValue(1);
    EXPECT_EQ(view.PaintedPart(2), "uti");
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    // sendEvent handles the key before it returns, so the scroll position can be read at once
    // without pumping the event loop.
    QApplication::sendEvent(&view, &end);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST(LongTextView, WhatTheTextEditorsCanHoldAndWhatAHintShows)
{
    // An editor is ruled out by one line that is too long or by the size of the whole text. The
    // line limit itself still fits; one byte more does not.
    const struct {
        const char* what;
        std::string text;
        bool editor;
    } holds[] = {
        {"a note", "Calls back on Fridays\r\nsecond line", true},
        {"the longest line an editor takes", std::string(TLongTextView::EditorLineLimit, 'x'), true},
        {"one byte more", std::string(TLongTextView::EditorLineLimit + 1, 'x'), false},
        {"short lines past the size limit", [] {
             // Each line adds 13 bytes, so the loop stops 1 to 13 bytes past the size limit while
             // every line stays short. Only the total size can then make the answer false.
             std::string s;
             while (s.size() <= TLongTextView::EditorTextLimit) s += "a short line\n";
             return s;
         }(), false},
    };
    for (const auto& h : holds) EXPECT_EQ(TLongTextView::EditorCanHold(h.text), h.editor) << h.what;

    const struct {
        const char* what;
        std::string text;
        // Limits the bytes taken from the text. A limit inside a character moves back to its
        // start: with 3, "ab" and a two-byte letter keep just "ab".
        size_t bytes;
        // Counts the lines of the excerpt, with the pieces a wrap makes counted as lines too.
        int lines;
        // The longest piece of a line in bytes, not characters; 0 leaves lines unwrapped. With 2,
        // a three-byte character still goes whole on a line of its own, so wrapping always moves
        // forward.
        size_t wrap;
        std::string excerpt;
    } excerpts[] = {
        {"short text as it is", "a\r\nb", 100, 5, 0, "a\r\nb"},
        {"cut at the byte limit", "abcdef", 4, 5, 0, "abcd" + kEllipsis},
        {"cut at the line limit", "a\nb\nc\nd", 100, 2, 0, "a\nb" + kEllipsis},
        {"a cut never splits a character", "ab\xC5\xBE" "c", 3, 5, 0, "ab" + kEllipsis},
        {"a long line goes over several", "abcdefg", 100, 5, 3, "abc\ndef\ng"},
        {"wrapped lines count", "abcdefg\nh", 100, 2, 3, "abc\ndef" + kEllipsis},
        // the first character of a line straddling the byte limit or the wrap length is never cut
        {"the byte limit inside a line's first character", "a\n\xC5\xBE" "b", 3, 5, 0, "a\n" + kEllipsis},
        {"the byte limit inside the text's first character", "\xE2\x82\xAC", 2, 5, 0, kEllipsis},
        {"a character wider than the wrap length goes whole", "\xE2\x82\xAC\xE2\x82\xAC" "a", 100, 5, 2,
         "\xE2\x82\xAC\n\xE2\x82\xAC\na"},
        {"a wrap inside a line's first character", "x\n\xF0\x9F\x98\x80yz", 100, 5, 2, "x\n\xF0\x9F\x98\x80\nyz"},
        {"a wrapped character past the byte limit", "\xE2\x82\xAC" "ab", 2, 5, 1, kEllipsis},
        {"stray continuation bytes are characters of their own", "\x80\x80\x80", 100, 5, 1, "\x80\n\x80\n\x80"},
    };
    for (const auto& e : excerpts) EXPECT_EQ(TextExcerpt(e.text, e.bytes, e.lines, e.wrap), e.excerpt) << e.what;
}

TEST(TextFileWindow, ShownInTheProgramWhenNoDesktopHandlerOpensTheFile)
{
    // mkdtemp writes the name it chose over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/quorvex-textfile-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/info.txt";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the window reads it.
    std::ofstream(path, std::ios::binary) << "\r\nSTATUS\r\n\r\nUptime: 00:00:10\r\n";
    unsetenv("QUORVEX_SHELL_LOG");
    std::vector<std::string> asked;
    const auto desktop = ShellOpenHandler;

    // With true the handler takes the file and no window may come back; with false the program has
    // to show the text itself. The handler is asked first in both rounds.
    for (const bool opens : {true, false}) {
        ShellOpenHandler = [&](const std::string& target) {
            asked.push_back(target);
            return opens;
        };
        std::unique_ptr<QWidget> window(OpenTextFile(path));
        EXPECT_EQ(asked.back(), path);
        if (opens) {
            EXPECT_EQ(window, nullptr) << "the desktop has it";
            continue;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle().toStdString(), path);
        auto* view = window->findChild<TLongTextView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Text(), "\r\nSTATUS\r\n\r\nUptime: 00:00:10\r\n");
        EXPECT_EQ(view->PaintedPart(1), "STATUS");
        // Escape closes it (and it goes)
        QPointer<QWidget> shown = window.release();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        // No event loop runs here, so a window that deletes itself later would stay alive. This
        // delivers the pending deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull() || !shown->isVisible());
        // The QPointer turns null when the window is destroyed, so this deletes a window that was
        // only hidden and does nothing for one already gone.
        delete shown.data();
    }
    // The handler set in the loop holds references to locals of this test and must not be called
    // after they end, so the saved one goes back here.
    ShellOpenHandler = desktop;
    std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(TextFileWindow, TabSeparatedBlocksStandInColumns)
{
    // In the key table the first column is 12 wide and the second 10 ("not unique"), each followed
    // by two blanks. The header's second cell is empty, so 2 + 12 = 14 blanks stand between
    // "KEYName" and "Seque.".
    const struct {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"no tab: as it is", "a  b\r\nc\n", "a  b\r\nc\n"},
        {"each column as wide as its widest cell, two blanks apart; line ends kept",
         "     KEYName\t\tSeque.\tFIELDName\r\n  1. PRIMARY\tunique\t1\tid\r\n  2. k\tnot unique\t12\tn\r\n",
         "     KEYName              Seque.  FIELDName\r\n"
         "  1. PRIMARY  unique      1       id\r\n"
         "  2. k        not unique  12      n\r\n"},
        {"a line without a tab ends the block; the next block has widths of its own",
         "long cell\tx\nplain line\na\tb\n", "long cell  x\nplain line\na  b\n"},
        {"blanks of empty last cells are not kept; a short line leaves columns empty", "a\tb\t\nwide\n",
         "a  b\nwide\n"},
        {"rows of fewer cells", "a\tb\tc\nlonger\tb\n", "a       b  c\nlonger  b\n"},
        // a Han character takes two columns of the fixed-pitch font
        {"wide characters", "\xE6\xBC\xA2\xE5\xAD\x97\tx\nab\ty", "\xE6\xBC\xA2\xE5\xAD\x97  x\nab    y"},
    };
    for (const auto& c : cases) EXPECT_EQ(LineUpTabColumns(c.text), c.shown) << c.name;

    // the window shows the lined-up text; the file keeps its TAB characters
    char folder[] = "/tmp/quorvex-textfile-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/struct.txt";
    // The first line has no TAB, so the block starts at the second. Its second column is only as
    // wide as "unique", 6, which puts 2 + 6 + 2 = 10 blanks before "Seque.".
    const std::string file = "KEYinfo:\r\n     KEYName\t\tSeque.\r\n  1. PRIMARY\tunique\t1\r\n";
    std::ofstream(path, std::ios::binary) << file;
    std::unique_ptr<QWidget> window(ShowTextFile(path));
    auto* view = window->findChild<TLongTextView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->PaintedPart(1), "     KEYName          Seque.");
    EXPECT_EQ(view->PaintedPart(2), "  1. PRIMARY  unique  1");
    std::ifstream in(path, std::ios::binary);
    // Reads the file back byte by byte to see that lining up changed only what is shown.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file);
    std::system((std::string("rm -rf ") + folder).c_str());
}

}  // namespace
