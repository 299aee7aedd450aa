/*
 * Keeps small images in lists by size, so that users of one size share a list. Adding an image
 * makes its masked pixels transparent and returns a slot number, which stays valid until that slot
 * is released and may then be given out again. Clean-up runs upwards: release the slots, then the
 * list, then the shared cache.
 */
#include "controls/rx/rx_glyph_cache.h"

#include <algorithm>

int TGlyphList::AllocateSlot()
{
    // The lowest free slot is reused first; the two vectors grow together only when none is free.
    const auto it = std::find(used_.begin(), used_.end(), false);
    const size_t i = size_t(it - used_.begin());
    if (i == used_.size()) {
        used_.push_back(false);
        images_.emplace_back();
    }
    used_[i] = true;
    ++count_;
    return int(i);
}

int TGlyphList::AddWithMaskColor(const QImage& Image, QRgb MaskColor)
{
    QImage im = Image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison, so only RGB decides.
    const QRgb key = MaskColor & 0xFFFFFFu;
    for (int y = 0; y < im.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < im.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
    }
    const int slot = AllocateSlot();
    images_[size_t(slot)] = im;
    return slot;
}

int TGlyphList::AddWithMask(const QImage& Image, const QImage& Mask)
{
    QImage im = Image.convertToFormat(QImage::Format_ARGB32);
    // Pixels beyond the mask's edges keep their image value.
    for (int y = 0; y < im.height() && y < Mask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < im.width() && x < Mask.width(); ++x)
            if (qGray(Mask.pixel(x, y)) > 127) line[x] = 0;
    }
    const int slot = AllocateSlot();
    images_[size_t(slot)] = im;
    return slot;
}

void TGlyphList::ReleaseSlot(int Index)
{
    // A repeated release is ignored, which keeps the count right. The image stays stored until the
    // slot is reused.
    if (!InUse(Index)) return;
    used_[size_t(Index)] = false;
    --count_;
}

TGlyphList* TGlyphCache::ListForSize(int Width, int Height)
{
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
        if ((*it)->Width() == Width && (*it)->Height() == Height) return it->get();
    lists_.push_back(std::make_unique<TGlyphList>(Width, Height));
    return lists_.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* List)
{
    // A list with slots in use is kept; otherwise List is destroyed and the pointer becomes
    // invalid.
    if (!List || List->Count() != 0) return;
    lists_.erase(std::remove_if(lists_.begin(), lists_.end(), [List](const auto& l) { return l.get() == List; }),
                 lists_.end());
}

namespace {
std::unique_ptr<TGlyphCache>& cache()
{
    static std::unique_ptr<TGlyphCache> c;
    return c;
}
}  // namespace

TGlyphCache& AcquireGlyphCache()
{
    if (!cache()) cache() = std::make_unique<TGlyphCache>();
    return *cache();
}

TGlyphCache* CurrentGlyphCache() { return cache().get(); }

void ReleaseGlyphCacheIfEmpty()
{
    // References from AcquireGlyphCache end here; the next acquire builds a new cache.
    if (cache() && cache()->IsEmpty()) cache().reset();
}
