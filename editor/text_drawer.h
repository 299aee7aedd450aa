#pragma once
// Text on a fixed grid of character cells: every character starts one cell after the previous one,
// whatever its style, and every line has the same height. Style variants (bold, italic, underline,
// strike-out) of one base font are made once and shared process-wide by all drawers of that font.
#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/exceptions.h"

class QPainter;

class EheTextDrawerException : public Exception {
public:
    using Exception::Exception;
};

// How one character shows in a cell: the font that has it (0: the style's own, else a fallback of the
// style), its glyph there, the ink box around the glyph's origin on the baseline, and its advance.
struct TzvCellGlyph {
    int font = 0;
    quint32 index = 0;
    QRectF ink;
    qreal advance = 0;
};

// One style variant of a base font with its cell metrics.
struct TzvFontStyleEntry {
    QFont font;
    QRawFont rawFont;
    int cellWidth = 0;   // advance of 'M'
    int cellHeight = 0;  // line height
    int ascent = 0;
    // The fonts its glyphs come from: [0] is rawFont, then the fallbacks that characters missing from it
    // were found in.
    std::vector<QRawFont> fonts;
    std::array<TzvCellGlyph, 128> ascii;  // looked up when the entry is made
    std::unordered_map<char32_t, TzvCellGlyph> others;  // looked up on first use

    // The glyph of a character: from the style's font, or from the font the system falls back to for it.
    const TzvCellGlyph& Glyph(char32_t ch);
};

// The style variants of one base font, shared by every stock of that font (TheFontsInfoManager).
class TheFontStock {
public:
    explicit TheFontStock(const QFont& font);
    void SetBaseFont(const QFont& font);
    // The entry of a style index (0..15), made and measured on first use.
    TzvFontStyleEntry& StyleEntry(int style);
    const QFont& BaseFont() const { return base_; }

    struct Shared;  // the record shared by all stocks of one font description

private:
    QFont base_;
    std::shared_ptr<Shared> shared_;
};

// Marks the second cell of a wide character in a run of cells (the character's code in the low bits).
constexpr char32_t kWideTail = 0x80000000u;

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
    // to the box. Glyphs are placed one by one, so neither kerning nor ligatures move them; a character
    // that the font lacks comes from the font the system falls back to, centred in its cells and scaled
    // down to them when it is wider. A wide character (CharCells 2) is followed in `text` by its second
    // cell, kWideTail | the character; a run that begins with such a second cell shows the right half of
    // the character. Inside a batch, runs whose glyphs stay inside their box are drawn when the batch ends.
    void DrawCells(QPainter& painter, int x, int top, const QRect& box, std::u32string_view text);
    void DrawCells(QPainter& painter, int x, int top, const QRect& box, const QString& text);
    // Fills a box with the background colour.
    void FillOpaque(QPainter& painter, const QRect& box);

    // While one lives, the drawer gathers the glyphs that need no clip by colour, style and font and
    // draws each gathering with one call when it ends. Backgrounds are still filled at once: every
    // gathered glyph stays inside its cell, so drawing it later covers the same pixels.
    class Batch {
    public:
        Batch(TheTextDrawer& drawer, QPainter& painter);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TheTextDrawer& drawer_;
        QPainter& painter_;
    };

private:
    TheFontStock stock_;
    int metricStyle_;
    int style_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    // the system's window text and window colours until the owner sets its own
    QColor foreground_;
    QColor background_;

    // Glyphs gathered for one colour, style and font.
    struct Gathered {
        QRgb color = 0;
        int style = 0;
        int font = 0;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    bool batching_ = false;
    std::vector<Gathered> gathered_;  // kept between batches for their capacity
    std::size_t gatheredUsed_ = 0;
    std::size_t lastGathered_ = 0;
    // A glyph of the run being drawn: where its first cell begins and how many cells it has.
    struct Placed {
        const TzvCellGlyph* glyph;
        int cellX;
        int cells;
    };
    std::vector<Placed> glyphs_;

    // A fallback glyph wider than its cells is drawn smaller; the style's own glyphs keep their size.
    bool Scaled(const Placed& placed) const;
    // Where a glyph's origin goes: a fallback glyph narrower than its cells is centred in them.
    qreal OriginX(const Placed& placed) const;
    Gathered& GatheredFor(QRgb color, int font);
    void DrawClipped(QPainter& painter, TzvFontStyleEntry& entry, int baseline, const QRect& box);
    void DrawGathered(QPainter& painter);
};
