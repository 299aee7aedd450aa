#pragma once
// Decoded pictures of grid cells. A cell's picture is decoded once, scaled to the size it is drawn at, and
// kept under the BLOB's content (its length and a 64-bit hash of its bytes) and that size: scrolling back
// and repainting reuse it, an edited BLOB has other content and so never finds the old picture, and a
// value that is no picture is remembered as such and not decoded again. The memory held is bounded; the
// pictures used longest ago go first.
#include <cstdint>
#include <list>
#include <span>
#include <unordered_map>

#include <QImage>
#include <QSize>

// Decodes a bitmap, GIF or JPEG value (recognised by its first bytes); a null image for anything else,
// for corrupt data and for pictures beyond the decoders' size bound. A non-empty AtLeast lets the JPEG
// decoder scale down while decoding.
QImage DecodePictureBytes(std::span<const std::uint8_t> Bytes, QSize AtLeast = {});

class TPictureCellCache {
public:
    explicit TPictureCellCache(std::size_t MaxBytes = 48u * 1024 * 1024) : maxBytes_(MaxBytes) {}

    // The picture of Bytes scaled to fit Cell (aspect kept), decoded on first use; a null image when the
    // value is no picture. The reference stays valid until the next call.
    const QImage& Picture(std::span<const std::uint8_t> Bytes, QSize Cell);
    void Clear();
    // Bytes of pixels held (an entry without a picture counts a little too).
    std::size_t HeldBytes() const { return heldBytes_; }
    std::size_t Count() const { return entries_.size(); }
    // How many values were decoded since the cache was made (for tests and benchmarks).
    std::size_t Decodes() const { return decodes_; }
    std::size_t MaxBytes() const { return maxBytes_; }
    void SetMaxBytes(std::size_t Value);

private:
    struct Key {
        std::uint64_t hash;
        std::size_t length;
        int width, height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            return std::size_t(k.hash ^ (std::uint64_t(k.length) << 1) ^ (std::uint64_t(k.width) << 32) ^
                               std::uint64_t(k.height));
        }
    };
    struct Entry {
        Key key;
        QImage picture;
        std::size_t cost;
    };
    void Trim();
    std::size_t maxBytes_;
    std::size_t heldBytes_ = 0;
    std::size_t decodes_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries_;
};
