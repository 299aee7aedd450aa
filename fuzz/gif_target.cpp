// The GIF reader and decoder, with and without damage tolerance: what loads is written and read again,
// with the same number of frames.
#include "fuzz/fuzz_targets.h"
#include "grids/pictures/gif_codec.h"
#include "grids/pictures/gif_image.h"

namespace {

void LoadAll(std::span<const std::uint8_t> bytes, bool tolerant)
{
    GifTolerateDamage = tolerant;
    TGIFImage gif;
    try {
        gif.LoadFromBytes(bytes);
    } catch (const Exception&) {
        return;
    }
    try {
        for (int i = 0; i < gif.Count() && i < 4; ++i)
            gif.Frames(i)->Bitmap();
    } catch (const Exception&) {
        return;  // a frame too damaged to draw
    }
    if (gif.Count() == 0)
        return;
    // A frame stored with width or height 0 takes the logical screen's, which the writer works out anew
    // from the frames: such a file has no fixed meaning to keep, so only its loading is checked.
    for (int i = 0; i < gif.Count(); ++i)
        if (gif.Frames(i)->Width() <= 0 || gif.Frames(i)->Height() <= 0)
            return;
    const std::vector<std::uint8_t> written = gif.SaveToBytes();
    TGIFImage again;
    try {
        again.LoadFromBytes(written);
    } catch (const Exception& e) {
        // Frames are written at least as large as they were decoded; beyond the decoder's size limit (small
        // in fuzz builds) a frame is refused as too large, which is no fault of the writer.
        const bool tooLarge = std::uint64_t(gif.Width()) * std::uint64_t(gif.Height()) > kGifMaxPixelBytes / 4;
        FuzzCheck(tooLarge, std::string("a written GIF reads back: ") + e.what());
        return;
    }
    FuzzCheck(again.Count() == gif.Count(), "a written GIF keeps its frames");
}

} // namespace

void FuzzGif(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    struct Restore {
        ~Restore() { GifTolerateDamage = true; }
    } restore;
    LoadAll(bytes, true);
    LoadAll(bytes, false);
}
