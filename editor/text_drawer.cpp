#include "editor/text_drawer.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <array>
#include <map>
#include <optional>

struct TheFontStock::Shared {
    QFont base;
    std::array<std::optional<TzvFontStyleEntry>, 16> entries;
};

namespace {

// The fonts-info manager: one shared record per font description, alive while a stock uses it.
std::map<QString, std::weak_ptr<TheFontStock::Shared>>& FontsInfo()
{
    static std::map<QString, std::weak_ptr<TheFontStock::Shared>> records;
    return records;
}

QFont Plain(QFont font)
{
    // The description shared by all style variants: the style bits are the variants' business.
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setKerning(false);
    return font;
}

} // namespace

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
    std::shared_ptr<Shared> record = records[key].lock();
    if (!record) {
        record = std::make_shared<Shared>();
        record->base = plain;
        records[key] = record;
    }
    shared_ = std::move(record);  // the new record is taken before the old one is let go
    base_ = font;
}

const TzvFontStyleEntry& TheFontStock::StyleEntry(int style)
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
        entry.cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
        entry.cellHeight = std::max(1, metrics.height());
        entry.ascent = metrics.ascent();
        entry.rawFont = QRawFont::fromFont(entry.font);
        slot = std::move(entry);
    }
    return *slot;
}

TheTextDrawer::TheTextDrawer(int metricStyle, const QFont& font) : stock_(font), metricStyle_(metricStyle)
{
    SetBaseFont(font);
}

void TheTextDrawer::SetBaseFont(const QFont& font)
{
    stock_.SetBaseFont(font);
    positions_.clear();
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
    positions_.clear();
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
    FillOpaque(painter, box);
    if (text.isEmpty() || box.isEmpty())
        return;
    const TzvFontStyleEntry& entry = stock_.StyleEntry(style_);
    const QList<quint32> glyphs = entry.rawFont.glyphIndexesForString(text);
    if (positions_.size() < static_cast<std::size_t>(glyphs.size()))
        positions_.resize((static_cast<std::size_t>(glyphs.size()) / 64 + 1) * 64);
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        positions_[static_cast<std::size_t>(i)] = QPointF(static_cast<qreal>(i) * cellWidth_, 0);
    QGlyphRun run;
    run.setRawFont(entry.rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(QList<QPointF>(positions_.begin(), positions_.begin() + glyphs.size()));
    run.setUnderline(style_ & 4);
    run.setStrikeOut(style_ & 8);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(foreground_);
    // Cells share the baseline of the metric style, so bold and plain runs line up.
    const int ascent = stock_.StyleEntry(metricStyle_).ascent;
    painter.drawGlyphRun(QPointF(x, top + ascent), run);
    painter.restore();
}
