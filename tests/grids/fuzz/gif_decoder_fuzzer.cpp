// Feeds arbitrary bytes to the GIF reader and decoder, with and without damage tolerance, then writes what
// loaded and reads it back. Any crash, leak or sanitizer report is a fault; exceptions are expected.
#include <cstddef>
#include <cstdint>
#include <span>

#include "grids/gif_image.h"

namespace {

void LoadAll(std::span<const std::uint8_t> bytes, bool tolerant)
{
    GifTolerateDamage = tolerant;
    TGIFImage gif;
    try {
        gif.LoadFromBytes(bytes);
        for (int i = 0; i < gif.Count() && i < 4; ++i)
            gif.Frames(i)->Bitmap();
        if (gif.Count() > 0) {
            const std::vector<std::uint8_t> written = gif.SaveToBytes();
            TGIFImage again;
            again.LoadFromBytes(written);
        }
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    LoadAll(bytes, true);
    LoadAll(bytes, false);
    GifTolerateDamage = true;
    return 0;
}
