#pragma once
// A read-only view of a text of any size: a value of a hundred megabytes, or one line of a million
// characters, shows at once. Qt's text editors lay out every line they hold in full (a one-megabyte line
// keeps them busy for minutes), so this view keeps the text as it is, finds its line starts once and
// paints only the part of each visible line that the window can show.
#include <QAbstractScrollArea>

#include <cstddef>
#include <string>
#include <vector>

class TLongTextView : public QAbstractScrollArea {
public:
    explicit TLongTextView(QWidget* Parent = nullptr);

    // The text shown, kept whole and unchanged (line ends CR LF or LF).
    const std::string& Text() const { return text_; }
    void SetText(std::string Text);
    void Clear() { SetText({}); }
    int LineCount() const { return int(lineStarts_.size()); }
    // The characters of line Index (counted from 0) that the view paints with its present scroll position
    // and width: a bounded piece, however long the line is.
    std::string PaintedPart(int Index) const;

    // Whether Text is small enough for Qt's own text editors to show and edit it without a noticeable
    // wait: at most EditorTextLimit bytes, and no line longer than EditorLineLimit bytes.
    static bool EditorCanHold(const std::string& Text);
    static constexpr std::size_t EditorTextLimit = 64 * 1024;
    static constexpr std::size_t EditorLineLimit = 4 * 1024;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateScrollBars();
    // The bytes [begin, end) of line Index, without its line end.
    std::pair<std::size_t, std::size_t> line(int Index) const;
    int visibleLines() const;
    // Bytes that can fill the width of the viewport: each character is at least one pixel wide and at
    // most four bytes long.
    std::size_t pieceBytes() const;

    std::string text_;
    std::vector<std::size_t> lineStarts_;
    std::size_t longestLine_ = 0;
};

// The first part of Text for a short look (a hint): at most MaxBytes bytes and MaxLines lines, ended with
// "…" when anything was left out; with WrapBytes, a longer line is broken into lines of that many bytes.
// Cuts fall on character boundaries. Text as it is when nothing had to change.
std::string TextExcerpt(const std::string& Text, std::size_t MaxBytes, int MaxLines, std::size_t WrapBytes = 0);
