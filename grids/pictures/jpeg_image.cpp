// JPEG pictures through libjpeg-turbo. libjpeg reports errors by calling error_exit, which must not return;
// ours jumps back to the setjmp point of the call under way. Every object that lives across the jump is
// plain data or owned outside the function that calls setjmp, so the jump skips no destructor.
#include "grids/pictures/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

#include <QPainter>

namespace {

// Turns JPEG bytes into pixels and back, and wraps both directions in a graphic. DecodeJpeg,
// ReadJpegSize and EncodeJpeg check their input, put a state struct on the heap and pass it to
// RunDecode or RunEncode, which make the libjpeg calls and return false on failure; the caller
// turns that into an exception or a false result. TJPEGImage keeps pixels and encoded bytes side
// by side: loading fills both, setting a new image empties the bytes, and saving encodes only when
// there are none.
const char* const kInvalidJpeg = "JPEG image is not valid";
const char* const kJpegTooLarge = "JPEG image is too large";

struct ErrorManager {
    // Must stay the first member: libjpeg knows only the address of pub, and ErrorExit casts that
    // address back to the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Replaces libjpeg's default handler, which prints messages to stderr.
void NoOutput(j_common_ptr) {}

// What one decode produces; filled inside the setjmp frame, turned into an image or an error outside it.
struct DecodeState {
    jpeg_decompress_struct info;
    ErrorManager error;
    // Tells a refused size from a libjpeg error, since RunDecode returns false for both.
    bool tooLarge = false;
    bool headerOnly = false;
    QSize atLeast;
    QSize fullSize;
    QImage image;  // allocated before the scan lines are read; written in place
};

// Returns false on a libjpeg error. No object with a destructor is created between setjmp and return.
bool RunDecode(DecodeState& s, const std::uint8_t* data, unsigned long size)
{
    s.info.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = ErrorExit;
    s.error.pub.output_message = NoOutput;
    jpeg_create_decompress(&s.info);
    // The direct call yields 0 and goes on; a libjpeg error further down comes back here with 1,
    // and destroying the decoder frees what it had allocated. Results live in s rather than in
    // locals, whose values could be indeterminate after the jump.
    if (setjmp(s.error.jump)) {
        jpeg_destroy_decompress(&s.info);
        return false;
    }
    jpeg_mem_src(&s.info, data, size);
    jpeg_read_header(&s.info, TRUE);
    s.fullSize = QSize(int(s.info.image_width), int(s.info.image_height));
    // Counts four bytes a pixel even for grey, and at full size whatever AtLeast asks. 8192 x 8192
    // gives exactly 256 MiB and passes; one more column is refused. The cast comes first so that
    // the product is computed in 64 bits.
    if (std::uint64_t(s.info.image_width) * s.info.image_height * 4 > kJpegMaxPixelBytes) {
        s.tooLarge = true;
        jpeg_destroy_decompress(&s.info);
        return false;
    }
    if (s.headerOnly) {
        jpeg_destroy_decompress(&s.info);
        return true;
    }
    // Both choices match the QImage format picked below, so libjpeg can write straight into its
    // scan lines: one byte a pixel for grey, four for Format_RGB32.
    s.info.out_color_space = s.info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    if (s.atLeast.isValid() && !s.atLeast.isEmpty()) {
        // the smallest eighth that keeps both sides at least as large as asked
        unsigned num = 1;
        // Multiplying by 8 instead of dividing avoids rounding. For 4000 x 3000 and at least 900 x
        // 600, num 1 fails (4000 < 7200) and num 2 passes (8000 and 6000 against 7200 and 4800),
        // giving 1000 x 750. A request larger than the picture stops at 8/8, so nothing is
        // enlarged.
        while (num < 8 && (std::uint64_t(s.info.image_width) * num < std::uint64_t(s.atLeast.width()) * 8 ||
                           std::uint64_t(s.info.image_height) * num < std::uint64_t(s.atLeast.height()) * 8))
            ++num;
        s.info.scale_num = num;
        s.info.scale_denom = 8;
    }
    jpeg_start_decompress(&s.info);
    const bool grey = s.info.out_color_space == JCS_GRAYSCALE;
    // The output size is read after jpeg_start_decompress, which works it out from the scale set
    // above.
    s.image = QImage(int(s.info.output_width), int(s.info.output_height),
                     grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (s.image.isNull()) {
        jpeg_destroy_decompress(&s.info);
        return false;
    }
    // jpeg_read_scanlines advances output_scanline itself. The row address is fetched anew for
    // each line because QImage pads its lines to four bytes.
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW row = s.image.scanLine(int(s.info.output_scanline));
        jpeg_read_scanlines(&s.info, &row, 1);
    }
    jpeg_finish_decompress(&s.info);
    jpeg_destroy_decompress(&s.info);
    return true;
}

struct EncodeState {
    jpeg_compress_struct info;
    ErrorManager error;
    // Null makes jpeg_mem_dest allocate the buffer with malloc, which is why EncodeJpeg releases
    // it with std::free after copying it.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
};

bool RunEncode(EncodeState& s, const QImage& image, int quality)
{
    s.info.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = ErrorExit;
    s.error.pub.output_message = NoOutput;
    jpeg_create_compress(&s.info);
    if (setjmp(s.error.jump)) {
        jpeg_destroy_compress(&s.info);
        return false;
    }
    jpeg_mem_dest(&s.info, &s.out, &s.outSize);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    s.info.image_width = JDIMENSION(image.width());
    s.info.image_height = JDIMENSION(image.height());
    s.info.input_components = grey ? 1 : 4;
    s.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    // Needs in_color_space set before it, since the defaults depend on it, and must precede
    // jpeg_set_quality, whose tables it would otherwise overwrite.
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality, TRUE);
    jpeg_start_compress(&s.info, TRUE);
    while (s.info.next_scanline < s.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(s.info.next_scanline)));
        jpeg_write_scanlines(&s.info, &row, 1);
    }
    jpeg_finish_compress(&s.info);
    jpeg_destroy_compress(&s.info);
    return true;
}

}  // namespace

QImage DecodeJpeg(std::span<const std::uint8_t> Data, QSize AtLeast)
{
    // The length is tested first, so short data is never indexed; FF D8 is the marker that starts
    // a JPEG stream.
    if (Data.size() < 4 || Data[0] != 0xFF || Data[1] != 0xD8)
        throw EInvalidGraphic(kInvalidJpeg);
    auto state = std::make_unique<DecodeState>();
    state->atLeast = AtLeast;
    if (!RunDecode(*state, Data.data(), static_cast<unsigned long>(Data.size())))
        throw EInvalidGraphic(state->tooLarge ? kJpegTooLarge : kInvalidJpeg);
    return std::move(state->image);
}

bool ReadJpegSize(std::span<const std::uint8_t> Data, QSize& Size)
{
    if (Data.size() < 4 || Data[0] != 0xFF || Data[1] != 0xD8)
        return false;
    auto state = std::make_unique<DecodeState>();
    state->headerOnly = true;
    // An oversize picture still counts as readable, because RunDecode stores fullSize before it
    // refuses. On failure Size is left untouched.
    if (!RunDecode(*state, Data.data(), static_cast<unsigned long>(Data.size())) && !state->tooLarge)
        return false;
    Size = state->fullSize;
    return true;
}

std::vector<std::uint8_t> EncodeJpeg(const QImage& Image, int Quality)
{
    if (Image.isNull())
        throw EInvalidGraphic("No data to write JPEG");
    // RunEncode reads rows as one grey byte or four colour bytes a pixel, so other formats are
    // converted first.
    const QImage source = Image.format() == QImage::Format_Grayscale8 ? Image
                                                                       : Image.convertToFormat(QImage::Format_RGB32);
    auto state = std::make_unique<EncodeState>();
    const bool ok = RunEncode(*state, source, std::clamp(Quality, 1, 100));
    std::vector<std::uint8_t> bytes;
    if (ok)
        bytes.assign(state->out, state->out + state->outSize);
    std::free(state->out);
    if (!ok)
        throw EInvalidGraphic("JPEG error while writing");
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------
void TJPEGImage::Assign(const TPersistent* Source)
{
    // Clears pixels and bytes but leaves CompressionQuality as it was.
    if (!Source) {
        image_ = QImage();
        data_.clear();
        Changed();
    } else if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
        if (jpeg == this)
            return;
        image_ = jpeg->image_;
        // Taking the encoded bytes along lets the copy save them as they are, without the loss of
        // another encoding.
        data_ = jpeg->data_;
        CompressionQuality = jpeg->CompressionQuality;
        Changed();
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
        SetImage(bitmap->Image());
    } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
        // any other graphic is drawn onto an image of its size
        if (graphic->Empty()) {
            Assign(nullptr);
            return;
        }
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(graphic->Width(), graphic->Height());
        const_cast<TGraphic*>(graphic)->Draw(*bitmap.Canvas(), Rect(0, 0, graphic->Width(), graphic->Height()));
        SetImage(bitmap.Image());
    } else {
        TGraphic::Assign(Source);
    }
}

void TJPEGImage::AssignTo(TPersistent* Dest) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        if (image_.isNull())
            bitmap->Assign(nullptr);
        else
            bitmap->SetImage(image_.convertToFormat(QImage::Format_RGB32), pf24bit);
    } else {
        TGraphic::AssignTo(Dest);
    }
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::Draw(TCanvas& Canvas, const TRect& R)
{
    QPainter* p = Canvas.Painter();
    if (!p || image_.isNull())
        return;
    // Stretches the picture to fill R; the aspect is not kept.
    p->drawImage(QRect(R.Left, R.Top, R.Width(), R.Height()), image_);
}

void TJPEGImage::LoadFromBytes(std::span<const std::uint8_t> Data)
{
    // Decoded into a local first: if this throws, the old picture and its bytes remain.
    QImage decoded = DecodeJpeg(Data);
    image_ = std::move(decoded);
    data_.assign(Data.begin(), Data.end());
    Changed();
}

std::vector<std::uint8_t> TJPEGImage::SaveToBytes()
{
    // The result is kept, so a later change of CompressionQuality has no effect until the picture
    // is replaced. With neither bytes nor pixels, EncodeJpeg raises.
    if (data_.empty())
        data_ = EncodeJpeg(image_, CompressionQuality);
    return data_;
}

void TJPEGImage::SetImage(const QImage& Image)
{
    image_ = Image;
    // The old bytes belong to the previous picture, and SaveToBytes would return them if they
    // stayed.
    data_.clear();
    Changed();
}

void RegisterJpegFormat()
{
    const auto factory = [] { return std::make_unique<TJPEGImage>(); };
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", "TJPEGImage", factory);
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", "TJPEGImage", factory);
}
