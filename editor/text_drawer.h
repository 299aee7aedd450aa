#pragma once
// Text on a fixed grid of character cells: every character starts one cell after the previous one,
// whatever its style, and every line has the same height. Style variants (bold, italic, underline,
// strike-out) of one base font are made once and shared process-wide by all drawers of that font.
#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QString>
#include <memory>
#include <vector>

#include "platform/core/exceptions.h"

class QPainter;

class EheTextDrawerException : public Exception {
public:
    using Exception::Exception;
};

// One style variant of a base font with its cell metrics.
struct TzvFontStyleEntry {
    QFont font;
    QRawFont rawFont;
    int cellWidth = 0;   // advance of 'M'
    int cellHeight = 0;  // line height
    int ascent = 0;
};

// The style variants of one base font, shared by every stock of that font (TheFontsInfoManager).
class TheFontStock {
public:
    explicit TheFontStock(const QFont& font);
    void SetBaseFont(const QFont& font);
    // The entry of a style index (0..15), made and measured on first use.
    const TzvFontStyleEntry& StyleEntry(int style);
    const QFont& BaseFont() const { return base_; }

    struct Shared;  // the record shared by all stocks of one font description

private:
    QFont base_;
    std::shared_ptr<Shared> shared_;
};

class TheTextDrawer {
public:
    TheTextDrawer(int metricStyle, const QFont& font);

    void SetBaseFont(const QFont& font);
    void SetMetricStyle(int style);
    int CellWidth() const { return cellWidth_; }
    int CellHeight() const { return cellHeight_; }
    void SelectStyle(int style);
    void SetForeground(const QColor& color) { foreground_ = color; }
    void SetBackground(const QColor& color) { background_ = color; }
    const QColor& Foreground() const { return foreground_; }
    const QColor& Background() const { return background_; }

    // Fills `box` with the background and writes `text` from (x, top) one character per cell, clipped
    // to the box; a character that is not in the font is left out. Glyphs are placed one by one, so
    // neither kerning nor ligatures move them.
    void DrawCells(QPainter& painter, int x, int top, const QRect& box, const QString& text);
    // Fills a box with the background colour.
    void FillOpaque(QPainter& painter, const QRect& box);

private:
    TheFontStock stock_;
    int metricStyle_;
    int style_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    QColor foreground_ = Qt::black;
    QColor background_ = Qt::white;
    std::vector<QPointF> positions_;  // grows in steps of 64 and is reused
};
