/*
 * Drives speed buttons by calling their mouse handlers directly and checks the resulting state,
 * click counts, menu popups, repeat timing, modal results and painted pixels. The fixture puts two
 * buttons on one parent, counts the clicks of each and swaps in a fake timer, so that repeats are
 * fired by hand without waiting. A test presses, moves and releases in that order, and looks at
 * the state between the calls. The timer factory and the popup hook are global, so the fixture
 * resets both when a test ends.
 */
#include "controls/rx/rx_speed_button.h"
#include "platform/core/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/popup_menu.h"
#include "tests/common/fake_timer.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPainter>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct SpeedButtonFixture : ::testing::Test {
    SpeedButtonFixture()
    {
        // Installed before the buttons exist, because timer() casts whatever RepeatTimer() returns
        // to FakeTimer without a check.
        SetControlTimerFactory([] { return std::make_unique<FakeTimer>(); });
        parent.resize(200, 60);
        a = new TRxSpeedButton(&parent);
        b = new TRxSpeedButton(&parent);
        b->move(30, 0);
        a->OnClick = [this] { ++clicksA; };
        b->OnClick = [this] { ++clicksB; };
    }
    ~SpeedButtonFixture() override
    {
        // Both settings outlive the fixture. The menu test's hook captures its locals by
        // reference, so it must not stay installed for a later test.
        SetControlTimerFactory(nullptr);
        TPopupMenu::PopupHook = nullptr;
    }
    // Gives null while the button has no repeat timer, so assert on it before the first use. Fetch
    // it anew rather than keep the pointer, since switching AllowTimer off takes the timer away.
    FakeTimer* timer(TRxSpeedButton* Button) { return static_cast<FakeTimer*>(Button->RepeatTimer()); }
    // Runs the timer's handler directly, whatever its enabled flag or interval say; tests check
    // those two separately.
    void tick(TRxSpeedButton* Button) { timer(Button)->OnTimer(); }
    // Presses at (5, 5) in every case; X and Y only place the release, and by default that lies
    // inside the button.
    void click(TRxSpeedButton* Button, int X = 5, int Y = 5)
    {
        Button->MouseDown(Qt::LeftButton, 5, 5);
        Button->MouseUp(Qt::LeftButton, X, Y);
    }
    QWidget parent;
    TRxSpeedButton* a;
    TRxSpeedButton* b;
    int clicksA = 0, clicksB = 0;
};

using RxSpeedButton = SpeedButtonFixture;

TEST_F(RxSpeedButton, PressDragAndReleaseStatesAndClicks)
{
    // Each row: moves while held (x, y) and where the button is released; the 25x25 button counts the row
    // just below it but not the column just right of it.
    struct Row {
        std::vector<std::pair<int, int>> moves;
        TButtonPaintState whileHeld;
        int upX, upY;
        int clicks;
    } rows[] = {
        {{}, psDown, 5, 5, 1},
        {{{40, 5}}, psUp, 40, 5, 0},
        {{{40, 5}, {10, 10}}, psDown, 10, 10, 1},
        {{}, psDown, 5, 25, 1},   // one pixel below
        {{}, psDown, 25, 5, 0},   // one pixel to the right
        {{}, psDown, -1, 5, 0},
    };
    // State follows the moves and the click follows the release point. In the third row the move
    // to x 40 leaves the 25 pixel width and raises the button, and the move back to (10, 10)
    // pushes it again. The last three rows send no move, so the button still shows psDown although
    // two of them release outside and do not click.
    for (size_t i = 0; i < std::size(rows); ++i) {
        clicksA = 0;
        a->MouseDown(Qt::LeftButton, 5, 5);
        EXPECT_TRUE(a->Dragging()) << i;
        for (auto [x, y] : rows[i].moves) a->MouseMove(x, y);
        EXPECT_EQ(a->State(), rows[i].whileHeld) << i;
        a->MouseUp(Qt::LeftButton, rows[i].upX, rows[i].upY);
        EXPECT_EQ(a->State(), psUp) << i;
        EXPECT_FALSE(a->Dragging()) << i;
        EXPECT_EQ(clicksA, rows[i].clicks) << i;
    }
    // Right button presses neither push nor click.
    a->MouseDown(Qt::RightButton, 5, 5);
    // The count below is still 0 only because the last row reset it and then released outside; a
    // row added after it that clicks would upset this check.
    a->MouseUp(Qt::RightButton, 5, 5);
    EXPECT_EQ(a->State(), psUp);
    EXPECT_EQ(clicksA, 0);
}

TEST_F(RxSpeedButton, GroupedButtonsStayDownAndReleaseEachOther)
{
    a->SetDown(true);
    EXPECT_FALSE(a->Down()) << "an ungrouped button never goes down";

    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    click(a);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), psExclusive);
    click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), psUp);
    click(b);
    EXPECT_TRUE(b->Down()) << "without AllowAllUp a pressed button cannot be released by clicking it";
    b->SetDown(false);
    EXPECT_TRUE(b->Down());
    // OnClick also ran for the click that could not release b, hence 2. The SetDown calls, even
    // the refused ones, add nothing.
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 2);

    a->SetAllowAllUp(true);  // the whole group takes it
    EXPECT_TRUE(b->AllowAllUp());
    click(b);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(a->Down());
    // Releasing outside a down button keeps it down, showing the exclusive face.
    click(a);
    // AllowAllUp is on here, so a release inside would have raised the button, as it did for b
    // above. Only the release at x 60 keeps it down.
    a->MouseDown(Qt::LeftButton, 5, 5);
    a->MouseUp(Qt::LeftButton, 60, 5);
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), psExclusive);
}

TEST_F(RxSpeedButton, DropDownMenuOpensAtItsPointInsteadOfClicking)
{
    TPopupMenu menu;
    menu.addAction("One");
    a->SetDropDownMenu(&menu);
    a->resize(40, 22);
    // The points are relative to the 40x22 button: y 22 is its height, x 41 its width plus one, x
    // 20 its middle. Centred alignment gives (20, 22) for both menu positions.
    struct Row {
        TRxDropDownMenuPos pos;
        TPopupMenu::TPopupAlignment align;
        TPoint expected;
    } rows[] = {
        {dmpBottom, TPopupMenu::paLeft, {-1, 22}},   {dmpBottom, TPopupMenu::paRight, {41, 22}},
        {dmpBottom, TPopupMenu::paCenter, {20, 22}}, {dmpRight, TPopupMenu::paLeft, {40, -1}},
        {dmpRight, TPopupMenu::paRight, {-1, -1}},   {dmpRight, TPopupMenu::paCenter, {20, 22}},
    };
    for (const Row& r : rows) {
        a->MenuPosition = r.pos;
        menu.Alignment = r.align;
        EXPECT_EQ(a->DropDownMenuPoint(), r.expected) << r.pos << "/" << r.align;
    }
    a->MenuPosition = dmpBottom;
    menu.Alignment = TPopupMenu::paLeft;

    std::vector<QPoint> shown;
    bool trackingWhileShown = false;
    // Runs inside MouseDown, which is why one entry is expected right after the press, before any
    // release. The point arrives in screen coordinates, and MenuTracking() is true only during
    // this call.
    TPopupMenu::PopupHook = [&](TPopupMenu& m, QPoint at) {
        shown.push_back(at);
        trackingWhileShown = a->MenuTracking();
        EXPECT_EQ(m.PopupComponent.data(), a);
    };
    a->MouseDown(Qt::LeftButton, 5, 5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], a->mapToGlobal(QPoint(-1, 22)));
    EXPECT_TRUE(trackingWhileShown);
    EXPECT_FALSE(a->MenuTracking());
    EXPECT_FALSE(a->Dragging()) << "the press ends when the menu closes";
    a->MouseUp(Qt::LeftButton, 5, 5);
    EXPECT_EQ(clicksA, 0) << "a press that showed the menu never clicks";
    EXPECT_EQ(a->State(), psUp);

    // Without AutoPopup the press is an ordinary one again: the click is counted and the number of
    // popups stays at 1.
    menu.AutoPopup = false;
    click(a);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(clicksA, 1);
    EXPECT_TRUE(a->ShowDropDownMenu(a->DropDownMenuPoint(), true)) << "by hand the menu shows anyway";

    a->SetDropDownMenu(nullptr);
    EXPECT_FALSE(a->ShowDropDownMenu({0, 0}, true));
    {
        // The button refers to the menu without owning it, so the test deletes the menu itself and
        // the button has to notice.
        auto* gone = new TPopupMenu;
        a->SetDropDownMenu(gone);
        delete gone;
        EXPECT_EQ(a->DropDownMenu(), nullptr) << "a destroyed menu is dropped";
    }
}

TEST_F(RxSpeedButton, AutoRepeatClicksAfterThePauseThenAtTheInterval)
{
    a->SetAllowTimer(true);
    a->MouseDown(Qt::LeftButton, 5, 5);
    ASSERT_NE(timer(a), nullptr);
    EXPECT_TRUE(timer(a)->enabled);
    EXPECT_EQ(timer(a)->interval, 500);
    // The first tick ends the 500 pause and sets the interval to 100. Moving to x 60 leaves the
    // button: the next two ticks keep the count at 2 while the timer stays at 100. Moving back to
    // x 5 lets the last tick bring it to 3.
    struct Step {
        int moveX;  // -1: no move before the tick
        int clicksAfter;
        int interval;
    } steps[] = {{-1, 1, 100}, {-1, 2, 100}, {60, 2, 100}, {-1, 2, 100}, {5, 3, 100}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].moveX >= 0) a->MouseMove(steps[i].moveX, 5);
        tick(a);
        EXPECT_EQ(clicksA, steps[i].clicksAfter) << i;
        EXPECT_EQ(timer(a)->interval, steps[i].interval) << i;
    }
    // The release inside adds a click of its own, from 3 to 4, and disables the timer without
    // removing it.
    a->MouseUp(Qt::LeftButton, 5, 5);
    EXPECT_FALSE(timer(a)->enabled);
    EXPECT_EQ(clicksA, 4);

    // A failing click stops the timer before the failure goes on.
    a->OnClick = [] { throw Exception("stop"); };
    a->MouseDown(Qt::LeftButton, 5, 5);
    // A new press starts with the long pause again, although the last one had gone down to 100.
    EXPECT_EQ(timer(a)->interval, 500);
    EXPECT_THROW(tick(a), Exception);
    EXPECT_FALSE(timer(a)->enabled);
    // Released outside on purpose: OnClick still throws, and a release inside would run it and end
    // the test with the exception.
    a->MouseUp(Qt::LeftButton, 60, 5);

    a->SetAllowTimer(false);
    EXPECT_EQ(a->RepeatTimer(), nullptr);
}

TEST(RxSpeedButtonModal, ModalResultClosesOnlyAModalDialog)
{
    // A non-modal window stays open whatever result its button carries.
    QDialog window;
    auto* button = new TRxSpeedButton(&window);
    button->ModalResult = mrOk;
    window.show();
    button->MouseDown(Qt::LeftButton, 5, 5);
    button->MouseUp(Qt::LeftButton, 5, 5);
    EXPECT_TRUE(window.isVisible());

    // Shown modally, the button's result closes it; a button without a result leaves it open.
    auto* plain = new TRxSpeedButton(&window);
    window.hide();
    Dialogs().SetScripted(true);
    bool openAfterPlain = false;
    // The callback runs while ShowModal has the window up. The plain button goes first, because
    // the other one's click closes the window. What it saw is kept in a flag that starts false, so
    // a callback that never ran fails the test too.
    Dialogs().AnswerModal([&](QDialog&) {
        plain->Click();
        openAfterPlain = window.isVisible();
        button->Click();
    });
    EXPECT_EQ(Dialogs().ShowModal(window), mrOk);
    EXPECT_TRUE(openAfterPlain);
    Dialogs().SetScripted(false);
}

TEST(RxSpeedButtonFace, GlyphCaptionAndDropMarkDrawnPerState)
{
    QImage strip(16, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // The painter is a temporary, so it has finished with the image by the end of this statement,
    // before the bitmap takes it. The blue square is what the flat button's scan looks for later.
    QPainter(&strip).fillRect(3, 3, 10, 10, QColor(0, 0, 200));
    TBitmap glyph;
    glyph.SetImage(strip, pf24bit);

    QWidget host;
    host.resize(330, 40);
    host.setAutoFillBackground(true);
    TPopupMenu menu;
    struct Row {
        const char* caption;
        bool flat, drop, enabled, grouped;
        TButtonLayout layout;
    } rows[] = {{"Exit", false, false, true, false, blGlyphLeft},
                {"BLOB Options", true, true, true, false, blGlyphLeft},
                {"", false, true, true, false, blGlyphTop},
                {"Off", false, true, false, false, blGlyphLeft},
                {"Down", false, false, true, true, blGlyphLeft}};
    std::vector<TRxSpeedButton*> buttons;
    int x = 2;
    for (const Row& r : rows) {
        auto* b = new TRxSpeedButton(&host);
        // Widths of 70, or 30 without a caption, plus gaps of 4 place the buttons at x 2, 76, 150,
        // 184 and 258. The last one ends at 328, just inside the 330 wide host; another row needs
        // a wider host.
        b->setGeometry(x, 4, r.caption[0] ? 70 : 30, 30);
        x += b->width() + 4;
        b->SetGlyph(glyph);
        b->SetCaption(r.caption);
        b->SetFlat(r.flat);
        b->SetLayout(r.layout);
        if (r.drop) b->SetDropDownMenu(&menu);
        b->setEnabled(r.enabled);
        if (r.grouped) {
            // The group must come first, since an ungrouped button ignores SetDown.
            b->SetGroupIndex(3);
            b->SetDown(true);
        }
        buttons.push_back(b);
    }
    host.show();

    // An empty caption on a top-layout button puts the mark right of the glyph, centred on it.
    const QImage top = buttons[2]->PaintFace();
    TCanvas none;
    const TRxGlyphLayout l =
        buttons[2]->ButtonGlyph().CalcLayout(none, {2, 2, 28, 28}, "", blGlyphTop, -1, 1, true, 0);
    const QRgb text = ColorToQColor(clBtnText).rgb();
    // The mark starts one pixel right of the 16 pixel glyph, level with its middle row. It narrows
    // from seven pixels at markY - 1 to a single one, at markX + 3, three rows lower.
    const int markX = l.GlyphPos.X + 16 + 1, markY = l.GlyphPos.Y + 8;
    EXPECT_EQ(top.pixel(markX, markY - 1), text);
    EXPECT_EQ(top.pixel(markX + 6, markY - 1), text);
    EXPECT_EQ(top.pixel(markX + 3, markY + 2), text);
    EXPECT_NE(top.pixel(markX + 2, markY + 2), text) << "the last row is one pixel";

    // A flat button shows no frame until the mouse is over it, and its glyph is gray meanwhile.
    const QImage flat = buttons[1]->PaintFace();
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    EXPECT_EQ(flat.pixel(0, 0), face);
    // One pixel of the glyph's own blue anywhere on the face would mean it was drawn in colour.
    bool blue = false;
    for (int yy = 0; yy < flat.height(); ++yy)
        for (int xx = 0; xx < flat.width(); ++xx) blue |= flat.pixel(xx, yy) == qRgb(0, 0, 200);
    EXPECT_FALSE(blue);
    // The counterpart to the flat corner: an ordinary button has its highlight frame at the same
    // pixel.
    EXPECT_EQ(buttons[0]->PaintFace().pixel(0, 0), ColorToQColor(clBtnHighlight).rgb());

    QImage shot = host.grab().toImage();
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("rx_speed_buttons.png"));
    // Only the saving is checked; the doubled picture stays in the current directory for a person
    // to look at.
    ASSERT_TRUE(shot.scaled(shot.size() * 2).save(path));
}

}  // namespace
