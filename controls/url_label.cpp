/*
 * Draws a text label as a link and opens its target when it is clicked. A left press swaps the
 * font colour for the active one and the release puts the saved one back; only a release inside
 * the label that follows such a press reaches Click, which asks ClickTarget what to open. The
 * colour is kept in fontColor_ as well as in the palette, so that a press can save it.
 */
#include "controls/url_label.h"

#include "platform/os/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/qt_text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>

namespace {
// Only spaces count as blank, as does the empty string; a tab makes the text non-blank.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Mouse handlers run through the application's exception route when there is an application object.
template <class F>
void guarded(F body)
{
    if (Application)
        Application->Guard(body);
    else
        body();
}
} // namespace

TUrlLabel::TUrlLabel(QWidget* Parent) : QLabel(Parent)
{
    setCursor(CursorShape(crHandUrl));
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    SetFontColor(clBlue);
    popup_ = new QMenu(this);
    QAction* copy = popup_->addAction("Copy");
    connect(copy, &QAction::triggered, this, Guarded([this](bool) { CopyCaption(); }));
}

void TUrlLabel::SetFontColor(TColor c)
{
    fontColor_ = c;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorToQColor(c));
    setPalette(p);
}

std::string TUrlLabel::Caption() const { return StdStr(text()); }
void TUrlLabel::SetCaption(const std::string& c) { setText(QStr(c)); }

void TUrlLabel::CopyCaption() { QGuiApplication::clipboard()->setText(text()); }

std::string TUrlLabel::ClickTarget() const
{
    // A URL of three spaces falls back to the caption; with both blank the result is empty and
    // Click opens nothing.
    const std::string target = blank(URL) ? Caption() : URL;
    return blank(target) ? std::string() : target;
}

void TUrlLabel::Click()
{
    const std::string target = ClickTarget();
    if (!target.empty()) ShellOpen(target);
}

void TUrlLabel::mousePressEvent(QMouseEvent* e)
{
    guarded([&] {
        if (e->button() == Qt::LeftButton) {
            savedColor_ = fontColor_;
            SetFontColor(activeColor_);
            pressed_ = true;
        }
    });
    QLabel::mousePressEvent(e);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* e)
{
    auto body = [&] {
        if (e->button() != Qt::LeftButton) return;
        // Read and cleared before Click runs, so an exception from opening the target cannot leave
        // the label in its pressed state.
        const bool wasPressed = pressed_;
        pressed_ = false;
        if (wasPressed) SetFontColor(savedColor_);
        // a click is a press and a release over the label
        if (wasPressed && rect().contains(e->position().toPoint())) Click();
    };
    guarded(body);
    QLabel::mouseReleaseEvent(e);
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* e) { popup_->popup(e->globalPos()); }
