/*
 * Draws text on a fixed cell grid, choosing and measuring the glyphs itself and giving Qt finished
 * glyph runs. TheFontStock caches cell metrics and glyphs per style, in a record shared by the
 * stocks whose font description is equal. TheTextDrawer fills a run's background at once and
 * places its glyphs. It then either paints them clipped or, while a Batch lives, gathers them by
 * color, style and font. Gathered glyphs are painted when the Batch ends, so they lie above the
 * backgrounds filled meanwhile.
 */
#include "editor/text_drawer.h"

#include "editor/text_columns.h"
#include "platform/ui/graphics/graphics.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <array>
#include <map>
#include <optional>

// One slot for each combination of the four style bits, filled by StyleEntry on first use.
struct TheFontStock::Shared {
    QFont base;
    std::array<std::optional<TzvFontStyleEntry>, 16> entries;
};

namespace {

// The fonts-info manager: one shared record per font description, alive while a stock uses it.
std::map<QString, std::weak_ptr<TheFontStock::Shared>>& FontsInfo()
{
    // A key stays after its record has died; the expired pointer then fails to lock and
    // SetBaseFont stores a new record under it.
    static std::map<QString, std::weak_ptr<TheFontStock::Shared>> records;
    return records;
}

QFont Plain(QFont font)
{
    // The description shared by all style variants: the style bits are the variants' business.
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // Kerning shifts glyphs by their neighbours, which has no place where the cell alone sets the
    // position.
    font.setKerning(false);
    return font;
}

TzvCellGlyph MeasuredGlyph(const QRawFont& font, int fontIndex, quint32 index)
{
    TzvCellGlyph glyph;
    glyph.font = fontIndex;
    glyph.index = index;
    glyph.ink = font.boundingRect(index);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(QList<quint32>{index});
    // An advance of 0 never exceeds the cell width, so such a glyph is not scaled and DrawClipped
    // does not divide by it.
    glyph.advance = advances.isEmpty() ? 0 : advances.front().x();
    return glyph;
}

// The glyph of a character in the style's own font; index 0 when the font lacks it.
quint32 OwnGlyph(const QRawFont& font, char32_t ch)
{
    const QString text = QString::fromUcs4(&ch, 1);
    // Two slots, because a character above U+FFFF is two UTF-16 units. `count` goes in as the
    // capacity and comes back as the number of glyphs.
    std::array<quint32, 2> indexes{};
    int count = static_cast<int>(indexes.size());
    if (!font.glyphIndexesForChars(text.constData(), static_cast<int>(text.size()), indexes.data(), &count) ||
        count < 1)
        return 0;
    return indexes[0];
}

} // namespace

// Looks in the table of low codes, then in the cache, then in the style's own font, and last in a
// fallback font. DrawCells keeps pointers to the results while it looks up further characters, so
// a cached glyph must stay where it is.
const TzvCellGlyph& TzvFontStyleEntry::Glyph(char32_t ch)
{
    if (ch < ascii.size())
        return ascii[ch];
    if (const auto found = others.find(ch); found != others.end())
        return found->second;
    TzvCellGlyph glyph = MeasuredGlyph(rawFont, 0, OwnGlyph(rawFont, ch));
    if (glyph.index == 0) {
        // Laid out as text, the character takes the glyph of whichever font the system falls back to.
        QTextLayout layout(QString::fromUcs4(&ch, 1), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Glyph 0 means the fallback lacks the character too. The own font's glyph 0 is then kept
        // and cached, so the costly layout is not repeated for this character.
        if (!runs.isEmpty() && !runs.front().glyphIndexes().isEmpty() && runs.front().glyphIndexes().front() != 0) {
            const QRawFont fallback = runs.front().rawFont();
            const auto known = std::find(fonts.begin(), fonts.end(), fallback);
            // Taken before the push_back, which may invalidate `known`. For a new font it equals
            // the old size, the very place the font is appended to. Fonts must not be removed or
            // reordered, since cached glyphs hold these indexes.
            const int index = static_cast<int>(known - fonts.begin());
            if (known == fonts.end())
                fonts.push_back(fallback);
            glyph = MeasuredGlyph(fallback, index, runs.front().glyphIndexes().front());
        }
    }
    return others.emplace(ch, glyph).first->second;
}

TheFontStock::TheFontStock(const QFont& font)
{
    SetBaseFont(font);
}

void TheFontStock::SetBaseFont(const QFont& font)
{
    const QFont plain = Plain(font);
    const QString key = plain.key();
    if (shared_ && shared_->base.key() == key)
        return;
    auto& records = FontsInfo();
    // Empty both for a key just created by the lookup and for one whose last stock is gone.
    std::shared_ptr<Shared> record = records[key].lock();
    if (!record) {
        record = std::make_shared<Shared>();
        record->base = plain;
        records[key] = record;
    }
    shared_ = std::move(record);  // the new record is taken before the old one is let go
    base_ = font;
}

// Bits: 1 bold, 2 italic, 4 underline, 8 strikeout, so 5 is bold and underlined. The entry is
// built on first request and belongs to the shared record, so the reference may dangle once
// SetBaseFont lets that record go.
TzvFontStyleEntry& TheFontStock::StyleEntry(int style)
{
    style &= 15;
    std::optional<TzvFontStyleEntry>& slot = shared_->entries[static_cast<std::size_t>(style)];
    if (!slot) {
        TzvFontStyleEntry entry;
        entry.font = shared_->base;
        entry.font.setWeight((style & 1) ? QFont::Bold : QFont::Normal);
        entry.font.setItalic(style & 2);
        entry.font.setUnderline(style & 4);
        entry.font.setStrikeOut(style & 8);
        entry.font.setKerning(false);
        const QFontMetrics metrics(entry.font);
        // At least 1, since a width of 0 would put all cells of a run at the same x.
        entry.cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
        entry.cellHeight = std::max(1, metrics.height());
        entry.ascent = metrics.ascent();
        entry.rawFont = QRawFont::fromFont(entry.font);
        // The own font must come first: index 0 is how Scaled and OriginX tell it from a fallback.
        entry.fonts.push_back(entry.rawFont);
        // These codes get no fallback search; one the font lacks keeps glyph 0.
        for (char32_t ch = 0; ch < entry.ascii.size(); ++ch)
            entry.ascii[ch] = MeasuredGlyph(entry.rawFont, 0, OwnGlyph(entry.rawFont, ch));
        slot = std::move(entry);
    }
    return *slot;
}

TheTextDrawer::TheTextDrawer(int metricStyle, const QFont& font)
    : stock_(font), metricStyle_(metricStyle), foreground_(ColorToQColor(clWindowText)),
      background_(ColorToQColor(clWindow))
{
    // The stock already has this font and returns early; the call is needed for the cell size and
    // the selected style.
    SetBaseFont(font);
}

void TheTextDrawer::SetBaseFont(const QFont& font)
{
    stock_.SetBaseFont(font);
    // The grid comes from the metric style, not the drawing style, so switching to bold or italic
    // does not move the columns.
    const TzvFontStyleEntry& metric = stock_.StyleEntry(metricStyle_);
    cellWidth_ = metric.cellWidth;
    cellHeight_ = metric.cellHeight;
    int style = 0;
    style |= font.bold() ? 1 : 0;
    style |= font.italic() ? 2 : 0;
    style |= font.underline() ? 4 : 0;
    style |= font.strikeOut() ? 8 : 0;
    SelectStyle(style);
}

void TheTextDrawer::SetMetricStyle(int style)
{
    if (style == metricStyle_)
        return;
    metricStyle_ = style;
    const TzvFontStyleEntry& metric = stock_.StyleEntry(metricStyle_);
    cellWidth_ = metric.cellWidth;
    cellHeight_ = metric.cellHeight;
}

void TheTextDrawer::SelectStyle(int style)
{
    style_ = style & 15;
}

void TheTextDrawer::FillOpaque(QPainter& painter, const QRect& box)
{
    if (!box.isEmpty())
        painter.fillRect(box, background_);
}

void TheTextDrawer::DrawCells(QPainter& painter, int x, int top, const QRect& box, const QString& text)
{
    // One element must stand for one cell position, and a surrogate pair in the QString would
    // count as two.
    const std::u32string cells = text.toStdU32String();
    DrawCells(painter, x, top, box, cells);
}

// Takes one element per cell. A wide character is followed by an element with the kWideTail bit,
// whose other bits repeat the character, so that a run starting in its middle can still draw it.
void TheTextDrawer::DrawCells(QPainter& painter, int x, int top, const QRect& box, std::u32string_view text)
{
    FillOpaque(painter, box);
    // The background is already filled, so an empty text still clears its box.
    if (text.empty() || box.isEmpty())
        return;
    TzvFontStyleEntry& entry = stock_.StyleEntry(style_);
    // Cells share the baseline of the metric style, so bold and plain runs line up.
    const int baseline = top + stock_.StyleEntry(metricStyle_).ascent;
    glyphs_.clear();
    // A run may wait for the end of the batch only when nothing of it would reach past its box: the
    // clip is what keeps an overhanging glyph or a decoration out of the neighbouring cells.
    bool inside = batching_ && (style_ & 12) == 0 && box.left() <= x &&
                  box.right() + 1 >= x + static_cast<int>(text.size()) * cellWidth_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        const int cellX = x + static_cast<int>(i) * cellWidth_;
        Placed placed{nullptr, cellX, 1};
        if (ch & kWideTail) {
            if (i > 0)
                continue;  // drawn with its first cell
            // The first cell lies before the run: only the right half shows.
            placed = Placed{&entry.Glyph(ch & ~kWideTail), cellX - cellWidth_, 2};
            // This glyph starts one cell before the run, and only the clip can cut off its left
            // half.
            inside = false;
        } else {
            placed.glyph = &entry.Glyph(ch);
            // A wide character claims two cells, so the tail element must follow it; otherwise the
            // next character would be drawn over its right half.
            placed.cells = CharCells(ch);
        }
        glyphs_.push_back(placed);
        const TzvCellGlyph& glyph = *placed.glyph;
        const qreal originX = OriginX(placed);
        // A glyph without ink cannot overhang. QRect::right() is the last pixel inside, hence the
        // + 1: a box from 0 with width 8 ends at 8. Scaled glyphs are excluded because they need a
        // painter transform of their own, which a gathered run does not have.
        inside = inside && (glyph.ink.isEmpty() ||
                            (!Scaled(placed) && originX + glyph.ink.left() >= box.left() &&
                             originX + glyph.ink.right() <= box.right() + 1 && baseline + glyph.ink.top() >= box.top() &&
                             baseline + glyph.ink.bottom() <= box.bottom() + 1));
    }
    // One glyph that does not fit sends the whole run down the clipped path, which paints at once
    // even during a batch.
    if (!inside) {
        DrawClipped(painter, entry, baseline, box);
        return;
    }
    const QRgb color = foreground_.rgba();
    for (const Placed& placed : glyphs_) {
        const TzvCellGlyph& glyph = *placed.glyph;
        if (glyph.ink.isEmpty())
            continue;
        Gathered& gathered = GatheredFor(color, glyph.font);
        gathered.glyphs.append(glyph.index);
        // Absolute positions, because DrawGathered draws each group from the origin (0, 0).
        gathered.positions.append(QPointF(OriginX(placed), baseline));
    }
}

void TheTextDrawer::DrawClipped(QPainter& painter, TzvFontStyleEntry& entry, int baseline, const QRect& box)
{
    painter.save();
    // Intersecting keeps the clip the caller has set; replacing it could paint outside that area.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(foreground_);
    const auto draw = [&](const QRawFont& font, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                          QPointF at) {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Only this path sets decorations, as DrawCells does not gather runs with underline or
        // strikeout.
        run.setUnderline(style_ & 4);
        run.setStrikeOut(style_ & 8);
        painter.drawGlyphRun(at, run);
    };
    // Glyphs of one font in a row are one run; a glyph wider than its cells is drawn alone, scaled down
    // to their width on the same baseline.
    std::size_t i = 0;
    while (i < glyphs_.size()) {
        const Placed& first = glyphs_[i];
        const TzvCellGlyph& glyph = *first.glyph;
        if (Scaled(first)) {
            // Two cells of 8 and an advance of 20 give 16 / 20 = 0.8.
            const qreal scale = first.cells * cellWidth_ / glyph.advance;
            painter.save();
            // The move comes before the scaling, so the offset itself is not scaled and the
            // glyph's origin lands on its cell.
            painter.translate(first.cellX, baseline);
            painter.scale(scale, scale);
            draw(entry.fonts[static_cast<std::size_t>(glyph.font)], {glyph.index}, {QPointF(0, 0)}, QPointF(0, 0));
            painter.restore();
            ++i;
            continue;
        }
        QList<quint32> glyphs;
        QList<QPointF> positions;
        // The first glyph meets all these conditions, so `i` moves on at least once and the outer
        // loop ends.
        for (; i < glyphs_.size() && glyphs_[i].glyph->font == glyph.font && !Scaled(glyphs_[i]); ++i) {
            glyphs.append(glyphs_[i].glyph->index);
            // Relative to the first cell, because the run is drawn from there. A centred first
            // glyph therefore may have an offset above 0.
            positions.append(QPointF(OriginX(glyphs_[i]) - first.cellX, 0));
        }
        draw(entry.fonts[static_cast<std::size_t>(glyph.font)], glyphs, positions, QPointF(first.cellX, baseline));
    }
    painter.restore();
}

// Glyphs of the own font are not scaled, however wide; the clip alone limits them. With cells of
// 8, a fallback advance of 10 is scaled in one cell but not in two.
bool TheTextDrawer::Scaled(const Placed& placed) const
{
    return placed.glyph->font != 0 && placed.glyph->advance > placed.cells * cellWidth_;
}

// Glyphs of the own font start at the cell's left edge, and scaled ones fill their cells exactly.
// Other fallback glyphs are centred: an advance of 12 in two cells of 8 starts 2 to the right.
qreal TheTextDrawer::OriginX(const Placed& placed) const
{
    const TzvCellGlyph& glyph = *placed.glyph;
    if (glyph.font == 0 || Scaled(placed))
        return placed.cellX;
    return placed.cellX + (placed.cells * cellWidth_ - glyph.advance) / 2;
}

// Tries the group used last, then searches the others. When none matches, the loop leaves
// lastGathered_ at gatheredUsed_, which is just the index the new group gets.
TheTextDrawer::Gathered& TheTextDrawer::GatheredFor(QRgb color, int font)
{
    const auto matches = [&](const Gathered& g) { return g.color == color && g.style == style_ && g.font == font; };
    if (lastGathered_ < gatheredUsed_ && matches(gathered_[lastGathered_]))
        return gathered_[lastGathered_];
    for (lastGathered_ = 0; lastGathered_ < gatheredUsed_; ++lastGathered_)
        if (matches(gathered_[lastGathered_]))
            return gathered_[lastGathered_];
    // Groups beyond gatheredUsed_ are left from earlier batches with emptied lists and are taken
    // again before a new one is added.
    if (gatheredUsed_ == gathered_.size())
        gathered_.emplace_back();
    Gathered& g = gathered_[gatheredUsed_++];
    g.color = color;
    g.style = style_;
    g.font = font;
    return g;
}

void TheTextDrawer::DrawGathered(QPainter& painter)
{
    if (gatheredUsed_ == 0)
        return;
    painter.save();
    for (std::size_t k = 0; k < gatheredUsed_; ++k) {
        Gathered& g = gathered_[k];
        QGlyphRun run;
        // The font index means something only in the entry it was gathered from, so the base font
        // must not change while glyphs are waiting.
        run.setRawFont(stock_.StyleEntry(g.style).fonts[static_cast<std::size_t>(g.font)]);
        run.setGlyphIndexes(g.glyphs);
        run.setPositions(g.positions);
        painter.setPen(QColor::fromRgba(g.color));
        painter.drawGlyphRun(QPointF(0, 0), run);
        run = QGlyphRun();  // lets go of the lists, which keep their capacity for the next batch
        g.glyphs.clear();
        g.positions.clear();
    }
    painter.restore();
    gatheredUsed_ = 0;
    lastGathered_ = 0;
}

// Batches on one drawer must not nest: the flag is a plain bool, so the end of an inner one would
// stop the gathering for the outer one too.
TheTextDrawer::Batch::Batch(TheTextDrawer& drawer, QPainter& painter) : drawer_(drawer), painter_(painter)
{
    drawer_.batching_ = true;
}

// Paints what was gathered, so the drawer must still exist and the painter still be active when
// the batch goes out of scope.
TheTextDrawer::Batch::~Batch()
{
    drawer_.batching_ = false;
    drawer_.DrawGathered(painter_);
}
