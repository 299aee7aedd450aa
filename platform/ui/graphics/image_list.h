#pragma once
// The class library's image list: equally sized images addressed by index, drawn onto a canvas.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/graphics/graphics.h"

class TCustomImageList {
public:
    TCustomImageList(int width, int height) : width_(width), height_(height) {}
    // Tells everyone who asked that the list goes, so that no one keeps a pointer to it.
    ~TCustomImageList()
    {
        const auto waiting = std::move(freeNotifications_);
        for (const auto& [key, notify] : waiting) notify();
    }
    TCustomImageList(const TCustomImageList&) = delete;
    TCustomImageList& operator=(const TCustomImageList&) = delete;

    // Notify runs when the list is destroyed (once; Key names the request, a second request under the
    // same key replaces the first). The one who asks takes the request back before it goes itself.
    void FreeNotification(const void* Key, std::function<void()> Notify)
    {
        RemoveFreeNotification(Key);
        freeNotifications_.emplace_back(Key, std::move(Notify));
    }
    void RemoveFreeNotification(const void* Key)
    {
        std::erase_if(freeNotifications_, [Key](const auto& n) { return n.first == Key; });
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return int(images_.size()); }
    // Adds a copy of image scaled to the list's size; returns its index.
    int Add(const QImage& image)
    {
        images_.push_back(image.scaled(width_, height_).convertToFormat(QImage::Format_ARGB32));
        return Count() - 1;
    }
    // Image Index (ARGB32, the list's size); the index must lie within the list.
    const QImage& Image(int Index) const { return images_.at(size_t(Index)); }
    // Draws image Index with its top-left corner at (X, Y); an index outside the list draws nothing.
    void Draw(TCanvas& Canvas, int X, int Y, int Index)
    {
        QPainter* p = Canvas.Painter();
        if (!p || Index < 0 || Index >= Count()) return;
        p->drawImage(X, Y, images_[size_t(Index)]);
    }

private:
    int width_, height_;
    std::vector<QImage> images_;
    std::vector<std::pair<const void*, std::function<void()>>> freeNotifications_;
};
