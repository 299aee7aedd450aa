#pragma once
// GIF pictures as graphics: TGIFImage holds frames (TGIFFrame) that convert between bitmaps and encoded
// GIF images, draws the current frame with transparency, and reads and writes GIF files and the
// "GIF Image" clipboard format.
#include <memory>
#include <span>
#include <vector>

#include "grids/pictures/gif_codec.h"
#include "platform/ui/graphics/graphics.h"

class TGIFImage;

enum TGIFVersion { gvNone = 0, gv87a = 1, gv89a = 2 };

class TGIFFrame : public TPersistent {
public:
    explicit TGIFFrame(TGIFImage* owner);
    ~TGIFFrame() override;
    void Assign(const TPersistent* source) override;

    // The decoded picture, decoded from the encoded image on first use. Decoding failures raise.
    TBitmap* Bitmap();
    int Width();   // 0 without bitmap and encoded data
    int Height();
    // The lines of the frame's comment extension (created on demand).
    std::vector<std::string>& Comments();
    bool HasEncodedData() const { return item_ && !item_->ImageData.empty(); }
    bool HasBitmap() const { return bitmap_ && !bitmap_->Empty(); }
    const TGIFItem& Item() const { return *item_; }
    TGIFImage* Owner() const { return owner_; }
    // Encodes the bitmap into a new encoded image ("No data to write GIF" without a bitmap).
    void EncodeBitmap();
    void Reset();

    std::vector<TExtension> Extensions;
    int Left = 0, Top = 0;
    bool Interlaced = false;
    bool Corrupted = false;
    bool GrayScale = false;
    TColor TransparentColor = clNone;
    int AnimateInterval = 0;  // delay in milliseconds
    int DisposalMethod = 0;   // 0 to 7
    bool LocalColors = false;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    friend class TGIFImage;
    friend class TGifReader;
    void DecodeBitmap();
    void AssignGraphic(const TGraphic* graphic);
    TGIFImage* owner_;
    std::shared_ptr<TGIFItem> item_;
    std::unique_ptr<TBitmap> bitmap_;
};

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    void SetWidth(int) override;   // raises "Unpossible to change GIF size"
    void SetHeight(int) override;
    bool Empty() const override;
    bool Transparent() const override;
    std::vector<QRgb> Palette() const override;
    bool Equals(const TGraphic* other) const override;  // shares the same header
    void Draw(TCanvas& canvas, const TRect& r) override;
    // Reads GIF data and decodes the first frame (removed again when decoding fails).
    void LoadFromBytes(std::span<const std::uint8_t> data) override;
    std::vector<std::uint8_t> SaveToBytes() override;  // GIF data without length
    void LoadFromClipboardFormat(const QMimeData& data) override;
    void SaveToClipboardFormat(QMimeData& data) override;
    // Form-stream data: 32-bit length and GIF data.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);

    // Appends a frame taken from the graphic, makes it current and returns its index.
    virtual int AddFrame(const TGraphic* value);
    void Clear();  // no frames, a new header, version none
    int Count() const { return int(frames_.size()); }
    // An index outside 0 .. Count() - 1 raises EListError "List index out of bounds (%d)".
    TGIFFrame* Frames(int index) const;
    void DeleteFrame(int index);
    int FrameIndex() const { return frameIndex_; }
    void SetFrameIndex(int index);
    // The current frame's bitmap; without frames an empty frame is added first.
    TBitmap* Bitmap();
    std::vector<std::string>& Comments() { return header_->Comments; }
    const TGIFData& Header() const { return *header_; }
    TGIFData& Header() { return *header_; }

    // Raw GIF data: the reader (no frame decoded) and the writer (frames without data encoded first).
    void ReadGifData(std::span<const std::uint8_t> data);
    std::vector<std::uint8_t> WriteGifData(bool withLength);

    TGIFVersion Version = gvNone;
    int ScreenWidth = 0, ScreenHeight = 0;
    TColor BackgroundColor = clNone;
    bool Looping = false;
    int RepeatCount = 1;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    friend class TGIFFrame;
    friend class TGifReader;
    void UpdateScreenSize();
    void CodecProgress(TProgressStage stage, int percent, const std::string& message);
    std::shared_ptr<TGIFData> header_;
    std::vector<std::unique_ptr<TGIFFrame>> frames_;
    int frameIndex_ = -1;
};

// The clipboard format id of "GIF Image" (0 before RegisterGifImage).
extern unsigned CF_GIF;
// Registers the "gif" picture file format ("CompuServe GIF Image") and the "GIF Image" clipboard format.
void RegisterGifImage();
void UnregisterGifImage();
