/*
 * Shows a long text by painting a bounded piece of each visible line, and offers two helpers for
 * deciding how to show a text and for shortening it. SetText scans the text once for line starts
 * and the longest line, and the scroll bars take their ranges from these. Painting reads the
 * scroll positions back: the vertical one is a line index, the horizontal one a byte offset into
 * every line. Offsets and lengths are in bytes throughout, so each cut has to be moved to a
 * character boundary.
 */
#include "platform/ui/long_text_view.h"

#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

const char* const kEllipsis = "\xE2\x80\xA6";

// The length a UTF-8 lead byte announces; 1 for an ASCII byte and for a byte that leads nothing.
std::size_t announcedLength(unsigned char c)
{
    return c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 ? (c <= 0xEF ? 3 : 1) : c >= 0xC0 ? 2 : 1;
}

// Whether byte `at` lies inside a character that starts before it: a lead byte at most three bytes back
// whose continuation bytes are all there and reach past `at`. Stray continuation bytes are characters of
// their own, so that a cut can always be made.
bool insideCharacter(const std::string& text, std::size_t at)
{
    // Three steps back are enough, as a character has at most four bytes. In a three-byte
    // character at 0, byte 2 is inside (length 3 > back 2), but byte 3 already starts the next
    // one.
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const auto c = static_cast<unsigned char>(text[at - back]);
        if (continuationByte(char(c))) continue;
        const std::size_t length = announcedLength(c);
        if (length <= back || at - back + length > text.size()) return false;
        // A lead byte with a continuation byte missing makes no character, so a cut after it is
        // allowed.
        for (std::size_t k = 1; k < length; ++k)
            if (!continuationByte(text[at - back + k])) return false;
        return true;
    }
    return false;
}

// The end of the character that starts at `at`, not past `end`.
std::size_t characterEnd(const std::string& text, std::size_t at, std::size_t end)
{
    // Takes at least one byte, even a malformed one, so that a caller always moves forward.
    std::size_t next = at + 1;
    while (next < end && insideCharacter(text, next)) ++next;
    return next;
}

}  // namespace

TLongTextView::TLongTextView(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Gives lineStarts_ its first entry, so the view has one empty line before any text is set.
    SetText({});
}

void TLongTextView::SetText(std::string Text)
{
    text_ = std::move(Text);
    lineStarts_.assign(1, 0);
    longestLine_ = 0;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = 0;
    while (at < size) {
        const void* lf = std::memchr(data + at, '\n', size - at);
        const std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - data) : size;
        longestLine_ = std::max(longestLine_, end - at);
        if (!lf) break;
        at = end + 1;
        lineStarts_.push_back(at);
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

std::pair<std::size_t, std::size_t> TLongTextView::line(int Index) const
{
    const std::size_t begin = lineStarts_[std::size_t(Index)];
    std::size_t end = std::size_t(Index) + 1 < lineStarts_.size() ? lineStarts_[std::size_t(Index) + 1] - 1 : text_.size();
    if (end > begin && text_[end - 1] == '\r') --end;
    return {begin, end};
}

// A viewport 400 pixels wide gives 816 bytes, so the cost of painting a line depends on the width
// and not on its length.
std::size_t TLongTextView::pieceBytes() const { return std::size_t(std::max(1, viewport()->width())) * 2 + 16; }

std::string TLongTextView::PaintedPart(int Index) const
{
    if (Index < 0 || Index >= LineCount()) return {};
    const auto [begin, end] = line(Index);
    // A line shorter than the scroll offset gives an empty piece. The start then moves forward and
    // the end back past continuation bytes, so no character is painted in part.
    std::size_t from = std::min(end, begin + std::size_t(horizontalScrollBar()->value()));
    while (from < end && continuationByte(text_[from])) ++from;
    std::size_t to = std::min(end, from + pieceBytes());
    while (to > from && to < end && continuationByte(text_[to])) --to;
    std::string part = text_.substr(from, to - from);
    std::replace(part.begin(), part.end(), '\t', ' ');
    return part;
}

int TLongTextView::visibleLines() const
{
    // Counts whole lines only, and at least one, so that the page step is never 0.
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

void TLongTextView::updateScrollBars()
{
    const int shown = visibleLines();
    // The last position still fills the window: 100 lines with 20 shown scroll from 0 to 80.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    const int columns = std::max(1, viewport()->width() / std::max(1, fontMetrics().averageCharWidth()));
    // Compares bytes with columns of average width, which is an estimate. A longest line of 200
    // bytes in 80 columns gives a maximum of 121.
    const std::size_t wide = longestLine_ > std::size_t(columns) ? longestLine_ - std::size_t(columns) + 1 : 0;
    horizontalScrollBar()->setRange(0, int(std::min<std::size_t>(wide, std::size_t(std::numeric_limits<int>::max()))));
    horizontalScrollBar()->setPageStep(columns);
    horizontalScrollBar()->setSingleStep(4);
}

void TLongTextView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Both ranges and page steps depend on the viewport's size.
    updateScrollBars();
}

void TLongTextView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm = fontMetrics();
    const int height = fm.lineSpacing();
    const int first = verticalScrollBar()->value();
    // One line more than fits whole, so that a partly visible line at the bottom is painted too.
    const int last = std::min(LineCount() - 1, first + visibleLines());
    // y is the text's baseline, hence the ascent added for the first line.
    for (int i = first, y = 2 + fm.ascent(); i <= last; ++i, y += height) p.drawText(QPoint(3, y), QStr(PaintedPart(i)));
}

void TLongTextView::keyPressEvent(QKeyEvent* e)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const bool control = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home: (control ? v : h)->setValue(0); break;
    case Qt::Key_End: (control ? v : h)->setValue((control ? v : h)->maximum()); break;
    default:
        // Nothing can be selected here: Copy takes the whole text.
        if (e->matches(QKeySequence::Copy)) {
            QApplication::clipboard()->setText(QStr(text_));
            break;
        }
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

bool TLongTextView::EditorCanHold(const std::string& Text)
{
    // Checked first, so the line scan below never runs over more than EditorTextLimit bytes.
    if (Text.size() > EditorTextLimit) return false;
    std::size_t at = 0;
    while (at < Text.size()) {
        const std::size_t lf = Text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? Text.size() : lf;
        if (end - at > EditorLineLimit) return false;
        if (lf == std::string::npos) break;
        at = lf + 1;
    }
    return true;
}

std::string TextExcerpt(const std::string& Text, std::size_t MaxBytes, int MaxLines, std::size_t WrapBytes)
{
    std::string out;
    std::size_t at = 0;
    int lines = 0;
    bool changed = false;
    while (at < Text.size()) {
        // Text is left at this point, so the ellipsis is due. "a\nb\nc" with MaxLines 2 gives
        // "a\nb…".
        if (lines == MaxLines || at >= MaxBytes) {
            out += kEllipsis;
            return out;
        }
        const std::size_t lf = Text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? Text.size() : lf;
        const std::size_t limit = std::min(end, MaxBytes);  // what the byte limit lets this line give
        bool byBytes = limit < end;
        std::size_t piece = limit;
        // With WrapBytes 4 a line of 10 bytes breaks into 4, 4 and 2. A break that comes before
        // the byte limit is no cut, so byBytes is cleared.
        if (WrapBytes > 0 && at + WrapBytes < limit) {
            piece = at + WrapBytes;
            byBytes = false;
        }
        while (piece > at && piece < end && insideCharacter(Text, piece)) --piece;
        if (piece == at && at < end) {
            // The cut falls inside the line's first character: a wrapped line takes it whole (a line holds at
            // least one character) unless the byte limit cuts it; then none of it is shown.
            const std::size_t whole = characterEnd(Text, at, end);
            if (whole <= limit)
                piece = whole;
            else
                byBytes = true;
        }
        // Written before each line but the first, so the ellipsis follows the last line directly.
        if (lines > 0) out += '\n';
        out.append(Text, at, piece - at);
        ++lines;
        if (byBytes) return out + kEllipsis;
        if (piece < end) {
            changed = true;  // a line broken in two
            at = piece;
        } else {
            at = lf == std::string::npos ? Text.size() : lf + 1;
        }
    }
    // out lacks a final line end, so an unbroken text is returned as Text itself: "a\n" keeps its
    // LF.
    return changed ? out : Text;
}
