#pragma once
// Image lists shared by glyph buttons: one list per image size, slots reused after release, so a toolbar of
// many buttons with same-sized glyphs keeps one list. The process-wide cache lives while glyphs use it.
#include <QImage>

#include <memory>
#include <vector>

class TGlyphList {
public:
    TGlyphList(int Width, int Height) : width_(Width), height_(Height) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Slots in use (every allocated slot counts until released, so Count never goes below 0).
    int Count() const { return count_; }
    // Slots ever made (released ones stay for reuse).
    int Capacity() const { return int(images_.size()); }
    // The first free slot, appending an empty image when none is free.
    int AllocateSlot();
    // Stores Image in a new slot; pixels of MaskColor (or where Mask is white) become transparent.
    int AddWithMaskColor(const QImage& Image, QRgb MaskColor);
    int AddWithMask(const QImage& Image, const QImage& Mask);
    // Frees a slot in use; its image stays until the slot is reused.
    void ReleaseSlot(int Index);
    bool InUse(int Index) const { return Index >= 0 && Index < Capacity() && used_[size_t(Index)]; }
    const QImage& Image(int Index) const { return images_.at(size_t(Index)); }

private:
    int width_, height_;
    int count_ = 0;
    std::vector<bool> used_;
    std::vector<QImage> images_;
};

class TGlyphCache {
public:
    // The list of that image size, newest first; a new one when none matches.
    TGlyphList* ListForSize(int Width, int Height);
    // Frees a list that has no slot in use; others stay.
    void ReleaseList(TGlyphList* List);
    bool IsEmpty() const { return lists_.empty(); }
    int ListCount() const { return int(lists_.size()); }

private:
    std::vector<std::unique_ptr<TGlyphList>> lists_;
};

// The process-wide cache: created on first acquire, freed by ReleaseGlyphCacheIfEmpty once it holds no list.
TGlyphCache& AcquireGlyphCache();
TGlyphCache* CurrentGlyphCache();
void ReleaseGlyphCacheIfEmpty();
