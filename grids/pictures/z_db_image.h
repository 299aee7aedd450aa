#pragma once
// TZDbImage: a data-aware control that shows the picture held in a BLOB field of the current record. It
// recognises bitmaps, GIF and JPEG pictures from their first bytes, supports cut, copy and paste, and writes
// a changed picture back when the record is updated: as the bytes it was loaded from when it is unchanged
// since (a file, the field), otherwise encoded in its own format (BMP, GIF, JPEG). An encoding failure
// raises and leaves the field as it was; a picture that was not changed is never written.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/db/field_data_link.h"
#include "platform/ui/graphics/graphics.h"

class TGIFImage;
class TJPEGImage;
class QMenu;

// The window messages of the clipboard commands, which the control handles like its clipboard keys.
constexpr unsigned WM_CUT = 0x0300;
constexpr unsigned WM_COPY = 0x0301;
constexpr unsigned WM_PASTE = 0x0302;

enum TImageFormat { ifBitmap = 0, ifGIF = 1, ifJPEG = 2, ifUnknown = 3 };
enum TControlBorderStyle { cbsNone, cbsSingle };

class TZDbImage : public QWidget {
public:
    explicit TZDbImage(QWidget* Parent = nullptr);
    ~TZDbImage() override;

    TDataSource* DataSource() const { return dataLink_->DataSource(); }
    void SetDataSource(TDataSource* Value);
    const std::string& DataField() const { return dataLink_->FieldName(); }
    // Binds the named field of the data source ("" unbinds: no picture shows).
    void SetDataField(const std::string& Value);
    TField* Field() const { return dataLink_->Field(); }
    bool ReadOnly() const { return dataLink_->ReadOnly; }
    void SetReadOnly(bool Value) { dataLink_->ReadOnly = Value; }
    bool AutoDisplay() const { return autoDisplay_; }
    // Turning it on loads the picture at once.
    void SetAutoDisplay(bool Value);
    TControlBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TControlBorderStyle Value);
    bool Center() const { return center_; }
    void SetCenter(bool Value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    bool QuickDraw = true;
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TFont Font;
    QMenu* PopupMenu = nullptr;

    // The picture shown; the control owns it. Any change of it after loading counts as an edit of the field
    // (the dataset is put into edit mode when it can be).
    TPicture& Picture() { return *picture_; }
    // True once the picture was loaded (also when the field held no picture).
    bool PictureLoaded() const { return pictureLoaded_; }
    TFieldDataLink& DataLink() { return *dataLink_; }

    // 0 bitmap ("BM"), 1 GIF ("GIF"), 2 JPEG ($FF $D8), 3 unrecognised; the bytes compare as a text that ends
    // at the first zero byte.
    virtual int DetectImageFormat(const std::uint8_t Signature[3]);
    // The format of a whole value (fewer than 3 bytes: unrecognised).
    static TImageFormat ImageFormatOf(std::span<const std::uint8_t> Bytes);

    // Reads the field's picture through the dataset's BLOB stream; an unknown or undecodable value gives an
    // empty picture, never an error. Nothing happens when the picture is loaded already.
    void LoadPicture();
    // Loads a picture file (any registered format) as an edit of the field; an unreadable file raises and
    // leaves the picture as it was.
    void LoadFromFile(const std::string& FileName);
    // Saves the picture in its own format (the bytes it was loaded from when it is unchanged).
    void SaveToFile(const std::string& FileName);
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Empties the picture as an edit of the field (written back as a cleared field).
    void ClearPicture();
    // The bytes the picture would be written back as (empty for no picture); raises when it cannot encode.
    std::vector<std::uint8_t> EncodedPicture();
    // The palette of a bitmap picture; none for other pictures.
    std::vector<QRgb> GetPalette() const;

    TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void PictureChanged();
    void DataChange();
    void UpdateData();
    // Runs a change of the picture that is not an edit (loading), keeping the bytes it came from.
    template <class F>
    void LoadQuietly(F&& Change, std::vector<std::uint8_t> SourceBytes);
    std::unique_ptr<TFieldDataLink> dataLink_;
    std::unique_ptr<TPicture> picture_;
    std::unique_ptr<TGIFImage> gif_;
    std::unique_ptr<TJPEGImage> jpeg_;
    // The encoded bytes the picture came from while it is unchanged since; empty otherwise.
    std::vector<std::uint8_t> sourceBytes_;
    bool loadingQuietly_ = false;
    bool pictureLoaded_ = false;
    bool autoDisplay_ = true;
    bool center_ = true;
    bool stretch_ = false;
    TControlBorderStyle borderStyle_ = cbsSingle;
    TColor color_ = clWindow;
};

// Registers the picture formats the control reads (GIF and JPEG beside the bitmap) for files and the
// clipboard; the control does this when the first one is made.
void RegisterPictureFormats();
