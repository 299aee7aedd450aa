// TZDbImage: loading, painting, clipboard and write-back of the picture control.
#include "grids/pictures/z_db_image.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include "grids/pictures/gif_image.h"
#include "grids/pictures/jpeg_image.h"
#include "platform/core/exceptions.h"
#include "platform/core/replace_file_stream.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/keys.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_message.h"

// Shows a picture stored in a BLOB field and writes edits back to it. A data change empties the
// picture and, with auto display on, reads the field again, picking the decoder from the first
// three bytes. Loading runs with loadingQuietly_ set, so PictureChanged can tell it from an edit,
// which puts the dataset into edit mode and marks the field modified. sourceBytes_ keeps the
// encoded original until an edit clears it, and saving or write-back prefers it to encoding again.
// Keys, window messages and mouse events end in the same public commands.
void RegisterPictureFormats()
{
    RegisterGifImage();
    RegisterJpegFormat();
}

namespace {

std::span<const std::uint8_t> AsBytes(const std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

// The whole value of a BLOB field through the dataset's stream (read mode, from position 0).
std::vector<std::uint8_t> ReadBlob(TField* Field)
{
    // The buffer starts at the reported size, with a negative size taken as 0, and is then cut to
    // the count Read returns, so a short read leaves no zero padding at the end.
    std::unique_ptr<TStream> stream = Field->DataSet()->CreateBlobStream(Field, bmRead);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<int64_t>(0, stream->Size())));
    stream->SetPosition(0);
    if (!bytes.empty())
        bytes.resize(static_cast<std::size_t>(stream->Read(bytes.data(), int64_t(bytes.size()))));
    return bytes;
}

// Compared as a text ending at the first zero byte: a zero never matches a signature byte.
TImageFormat Detect(const std::uint8_t Signature[3])
{
    if (Signature[0] == 'B' && Signature[1] == 'M')
        return ifBitmap;
    if (Signature[0] == 'G' && Signature[1] == 'I' && Signature[2] == 'F')
        return ifGIF;
    if (Signature[0] == 0xFF && Signature[1] == 0xD8)
        return ifJPEG;
    return ifUnknown;
}

// Runs a handler that Qt invoked; an exception goes to the application's handler.
template <class F>
void Run(F&& Handler)
{
    // Exceptions must not travel through Qt's event dispatch, so the event handlers below wrap
    // their work in this.
    Guarded(std::forward<F>(Handler))();
}

}  // namespace

TZDbImage::TZDbImage(QWidget* Parent)
    : QWidget(Parent),
      dataLink_(std::make_unique<TFieldDataLink>()),
      picture_(std::make_unique<TPicture>()),
      gif_(std::make_unique<TGIFImage>()),
      jpeg_(std::make_unique<TJPEGImage>())
{
    // The static's initialiser runs once per process, when the first control is constructed, so
    // later controls skip the registration.
    static const bool registered = (RegisterPictureFormats(), true);
    (void)registered;
    resize(105, 105);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // These three callbacks carry the control's data flow: a changed picture becomes an edit, a
    // changed record or field reloads the picture, and an update request writes the picture into
    // the field.
    picture_->OnChange = [this](TPicture*) { PictureChanged(); };
    dataLink_->OnDataChange = [this](TObject*) { DataChange(); };
    dataLink_->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TZDbImage::~TZDbImage()
{
    // The callbacks capture this, so they are detached before the link lets go of its data source;
    // otherwise that step could start a reload in a control that is being destroyed.
    picture_->OnChange = nullptr;
    dataLink_->OnDataChange = nullptr;
    dataLink_->SetDataSource(nullptr);
}

void TZDbImage::SetDataSource(TDataSource* Value) { dataLink_->SetDataSource(Value); }

void TZDbImage::SetDataField(const std::string& Value)
{
    dataLink_->SetFieldName(Value);
    update();
}

// Turning it off keeps a picture that is already shown; it takes effect at the next data change,
// which then leaves the caption in place until LoadPicture is called.
void TZDbImage::SetAutoDisplay(bool Value)
{
    if (autoDisplay_ == Value)
        return;
    autoDisplay_ = Value;
    if (Value)
        LoadPicture();
}

void TZDbImage::SetBorderStyle(TControlBorderStyle Value)
{
    if (borderStyle_ != Value) {
        borderStyle_ = Value;
        update();
    }
}

void TZDbImage::SetCenter(bool Value)
{
    if (center_ != Value) {
        center_ = Value;
        update();
    }
}

void TZDbImage::SetStretch(bool Value)
{
    if (stretch_ != Value) {
        stretch_ = Value;
        update();
    }
}

void TZDbImage::SetColor(TColor Value)
{
    if (color_ != Value) {
        color_ = Value;
        update();
    }
}

// ---------------------------------------------------------------------------------------------------------
int TZDbImage::DetectImageFormat(const std::uint8_t Signature[3]) { return Detect(Signature); }

TImageFormat TZDbImage::ImageFormatOf(std::span<const std::uint8_t> Bytes)
{
    // Three bytes are required even for the two-byte BMP and JPEG marks, so a value holding just
    // "BM" is unrecognised.
    if (Bytes.size() < 3)
        return ifUnknown;
    const std::uint8_t signature[3] = {Bytes[0], Bytes[1], Bytes[2]};
    return Detect(signature);
}

template <class F>
void TZDbImage::LoadQuietly(F&& Change, std::vector<std::uint8_t> SourceBytes)
{
    // PictureChanged reads this flag while Change runs. It must drop again on an exception too, or
    // later edits would pass as loading and never be marked as modified.
    loadingQuietly_ = true;
    try {
        Change();
    } catch (...) {
        loadingQuietly_ = false;
        throw;
    }
    loadingQuietly_ = false;
    // Set after Change, and just for a picture that really holds an image: bytes that failed to
    // decode are not kept as the source of an empty picture.
    sourceBytes_ = picture_->Graphic() && !picture_->Graphic()->Empty() ? std::move(SourceBytes)
                                                                         : std::vector<std::uint8_t>{};
}

void TZDbImage::LoadPicture()
{
    TField* field = Field();
    if (pictureLoaded_ || !field || !field->IsBlob())
        return;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadBlob(field);
    } catch (const Exception&) {
        bytes.clear();  // no record the stream can reach: shown as no picture
    }
    // A value shorter than three bytes leaves the zeros in place, which match no format and lead
    // to the empty picture.
    std::uint8_t signature[3] = {0, 0, 0};
    if (bytes.size() >= 3)
        std::copy_n(bytes.begin(), 3, signature);
    // Goes through the virtual method, so a subclass can change how field values are recognised;
    // LoadFromFile uses the static ImageFormatOf and does not see such an override.
    const int format = DetectImageFormat(signature);
    LoadQuietly(
        [&] {
            // A decoding error ends here as an empty picture, so a damaged value does not stop the
            // user from moving through the records.
            try {
                switch (format) {
                case ifBitmap:
                    picture_->Bitmap()->LoadFromBytes(AsBytes(bytes));
                    break;
                case ifGIF:
                    gif_->LoadFromBytes(AsBytes(bytes));
                    picture_->SetGraphic(gif_.get());
                    break;
                case ifJPEG:
                    jpeg_->LoadFromBytes(AsBytes(bytes));
                    picture_->SetGraphic(jpeg_.get());
                    break;
                default:
                    picture_->Assign(nullptr);
                }
            } catch (...) {
                picture_->Assign(nullptr);
            }
        },
        bytes);
    // Set for an empty or undecodable value as well, so the field is not read again until
    // DataChange resets the flag.
    pictureLoaded_ = true;
    update();
}

void TZDbImage::LoadFromFile(const std::string& FileName)
{
    TPicture loaded;
    loaded.LoadFromFile(FileName);  // raises before anything changes
    std::vector<std::uint8_t> bytes;
    if (loaded.Graphic()) {
        TFileStream file(FileName, fmOpenRead);
        bytes.resize(static_cast<std::size_t>(file.Size()));
        if (!bytes.empty())
            file.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    }
    // Edit mode comes before the new picture, since entering it can show the field's old value
    // again and would overwrite the picture.
    dataLink_->Edit();
    // This fires PictureChanged, which clears sourceBytes_, so the file's bytes can be stored only
    // after it.
    picture_->Assign(&loaded);
    // the file's own bytes are what gets written back while the picture stays as loaded
    if (picture_->Graphic() && !picture_->Graphic()->Empty() &&
        ImageFormatOf(AsBytes(bytes)) != ifUnknown)
        sourceBytes_ = std::move(bytes);
}

void TZDbImage::SaveToFile(const std::string& FileName)
{
    // An unchanged picture is written out byte for byte, so a JPEG, for example, does not lose
    // quality by being encoded a second time.
    if (!sourceBytes_.empty()) {
        ReplaceFile(FileName, std::string_view(reinterpret_cast<const char*>(sourceBytes_.data()), sourceBytes_.size()));
        return;
    }
    picture_->SaveToFile(FileName);
}

void TZDbImage::PictureChanged()
{
    if (!loadingQuietly_) {
        // An edit makes the original bytes stale; without this, write-back would store the old
        // picture.
        sourceBytes_.clear();
        // The commands that call Edit first arrive with editing already on and skip this block; it
        // serves changes made directly through Picture().
        if (pictureLoaded_ && !dataLink_->Editing() && dataLink_->CanModify()) {
            // Putting the dataset into edit mode shows the field's value again, which would drop this
            // change: keep the new picture aside and bring it back once editing.
            TPicture changed;
            changed.Assign(picture_.get());
            if (dataLink_->Edit()) {
                // Fires PictureChanged again, now with editing on, and that inner call marks the
                // field modified and repaints, so the outer one just returns.
                picture_->Assign(&changed);
                return;
            }
        }
        if (pictureLoaded_)
            dataLink_->Modified();
    }
    pictureLoaded_ = true;
    update();
}

void TZDbImage::DataChange()
{
    // Emptying the picture may itself fire PictureChanged, which sets pictureLoaded_, so the flag
    // is reset after this call and not before. LoadPicture would otherwise return at once and the
    // old record's state would stay.
    LoadQuietly([&] { picture_->Assign(nullptr); }, {});
    pictureLoaded_ = false;
    if (autoDisplay_)
        LoadPicture();
    update();
}

std::vector<std::uint8_t> TZDbImage::EncodedPicture()
{
    if (!sourceBytes_.empty())
        return sourceBytes_;
    TGraphic* graphic = picture_->Graphic();
    if (!graphic || graphic->Empty())
        return {};
    // These three types save in their own format, matching the ones LoadPicture can recognise when
    // the field is read back.
    if (dynamic_cast<TBitmap*>(graphic) || dynamic_cast<TGIFImage*>(graphic) || dynamic_cast<TJPEGImage*>(graphic))
        return graphic->SaveToBytes();
    TBitmap bitmap;  // any other graphic goes back as a bitmap of it
    bitmap.Assign(graphic);
    return bitmap.SaveToBytes();
}

void TZDbImage::UpdateData()
{
    TField* field = Field();
    if (!field)
        return;
    // Encode first: a picture that cannot be encoded raises here, before the field is touched.
    const std::vector<std::uint8_t> bytes = EncodedPicture();
    // No bytes means no picture, stored as a cleared field. Otherwise the string is built with an
    // explicit length, because image data contains zero bytes that would cut a C string short.
    if (bytes.empty())
        field->Clear();
    else
        field->SetAsString(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<QRgb> TZDbImage::GetPalette() const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(picture_->Graphic()))
        return bitmap->Palette();
    return {};
}

// ---------------------------------------------------------------------------------------------------------
void TZDbImage::CopyToClipboard()
{
    TGraphic* graphic = picture_->Graphic();
    if (!graphic || graphic->Empty())
        return;
    if (dynamic_cast<TBitmap*>(graphic) || dynamic_cast<TGIFImage*>(graphic)) {
        Clipboard::Assign(*graphic);  // a GIF also goes as "GIF Image"
        return;
    }
    // Other graphics, JPEG included, go to the clipboard as a bitmap.
    TBitmap bitmap;
    bitmap.Assign(graphic);
    Clipboard::Assign(bitmap);
}

void TZDbImage::CutToClipboard()
{
    TGraphic* graphic = picture_->Graphic();
    // Edit is asked before copying, so a field that cannot be edited leaves the clipboard
    // untouched too.
    if (!graphic || graphic->Empty() || !dataLink_->Edit())
        return;
    CopyToClipboard();
    picture_->Assign(nullptr);
}

void TZDbImage::PasteFromClipboard()
{
    // The format is tested first, so a clipboard without a bitmap does not put the dataset into
    // edit mode for nothing.
    if (!Clipboard::HasFormat(CF_BITMAP) || !dataLink_->Edit())
        return;
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(*QGuiApplication::clipboard()->mimeData());
    picture_->SetGraphic(&bitmap);
}

void TZDbImage::ClearPicture()
{
    if (!picture_->Graphic() || !dataLink_->Edit())
        return;
    picture_->Assign(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
bool TZDbImage::event(QEvent* e)
{
    // Messages other than the three clipboard ones also count as handled and do not reach QWidget.
    if (e->type() == TWindowMessage::EventType) {
        auto* m = static_cast<TWindowMessage*>(e);
        Run([&] {
            switch (m->Msg) {
            case WM_CUT: CutToClipboard(); break;
            case WM_COPY: CopyToClipboard(); break;
            case WM_PASTE: PasteFromClipboard(); break;
            default: break;
            }
        });
        return true;
    }
    return QWidget::event(e);
}

void TZDbImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TCanvas canvas(&painter);
    canvas.Brush.Color = color_;
    canvas.Brush.Style = bsSolid;
    const QRect frame = rect();
    const int edge = borderStyle_ == cbsSingle ? 1 : 0;
    const TRect client = Rect(edge, edge, width() - edge, height() - edge);
    // WA_OpaquePaintEvent stops Qt from erasing the background, so the whole widget must be filled
    // here on each paint.
    canvas.FillRect(Rect(0, 0, width(), height()));
    TGraphic* graphic = picture_->Graphic();
    if (pictureLoaded_) {
        if (graphic && !graphic->Empty()) {
            TRect target = client;
            if (!stretch_) {
                int left = client.Left, top = client.Top;
                if (center_) {
                    // With a width of 105 and a border, the client is 103 wide: a 51-pixel picture
                    // starts at 1 + 26 = 27, while a 203-pixel one starts at 1 - 50 = -49 and is
                    // clipped evenly on both sides.
                    left += (client.Width() - graphic->Width()) / 2;
                    top += (client.Height() - graphic->Height()) / 2;
                }
                target = Bounds(left, top, graphic->Width(), graphic->Height());
            }
            painter.save();
            painter.setClipRect(QRect(client.Left, client.Top, client.Width(), client.Height()));
            graphic->Draw(canvas, target);
            painter.restore();
        }
    } else {
        canvas.Font = Font;
        // Until the picture is loaded the field's label stands in for it, or the object name when
        // no field is bound.
        const std::string label = "(" + (Field() ? Field()->DisplayLabel() : objectName().toStdString()) + ")";
        painter.setFont(Font.ToQFont());
        painter.setPen(ColorToQColor(Font.Color));
        painter.drawText(frame, Qt::AlignCenter, QStr(label));
    }
    if (borderStyle_ == cbsSingle) {
        painter.setPen(ColorToQColor(clBtnShadow));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than its rectangle's width and height, hence
        // the -1; the focus frame below moves in by edge to stay inside the border.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        painter.setPen(ColorToQColor(clWindowFrame));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.adjusted(edge, edge, -1 - edge, -1 - edge));
    }
}

void TZDbImage::keyPressEvent(QKeyEvent* e)
{
    const TKeyStrokeInfo k = TranslateKeyEvent(*e);
    const TShiftState shift = k.shift & ssKeyMask;
    Run([&] {
        // Modifiers are compared for equality, so Ctrl+Shift+C is not a copy. Keys that match
        // nothing are ignored, which lets Qt offer them to the parent widget.
        if (k.key == VK_INSERT && shift == ssShift)
            PasteFromClipboard();
        else if (k.key == VK_INSERT && shift == ssCtrl)
            CopyToClipboard();
        else if (k.key == VK_DELETE && shift == ssShift)
            CutToClipboard();
        else if (k.key == 'C' && shift == ssCtrl)
            CopyToClipboard();
        else if (k.key == 'V' && shift == ssCtrl)
            PasteFromClipboard();
        else if (k.key == 'X' && shift == ssCtrl)
            CutToClipboard();
        else if (k.key == VK_RETURN && shift == 0)
            LoadPicture();
        else if (k.key == VK_ESCAPE && shift == 0)
            dataLink_->Reset();
        else
            e->ignore();
    });
}

void TZDbImage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton && OnClick)
        Run([&] { OnClick(nullptr); });
    QWidget::mousePressEvent(e);
}

void TZDbImage::mouseDoubleClickEvent(QMouseEvent* e)
{
    Run([&] {
        // Loading comes first, so OnDblClick already finds the picture when auto display is off.
        LoadPicture();
        if (OnDblClick)
            OnDblClick(nullptr);
    });
    QWidget::mouseDoubleClickEvent(e);
}

void TZDbImage::focusInEvent(QFocusEvent* e)
{
    update();
    if (OnEnter)
        Run([&] { OnEnter(nullptr); });
    QWidget::focusInEvent(e);
}

void TZDbImage::focusOutEvent(QFocusEvent* e)
{
    Run([&] {
        try {
            // Leaving the control writes a pending edit to the record. If that fails, focus is
            // asked back before the exception goes on to the application's handler, so the user
            // stays at the picture in question.
            dataLink_->UpdateRecord();
        } catch (...) {
            setFocus(Qt::OtherFocusReason);
            throw;
        }
    });
    update();
    if (OnExit)
        Run([&] { OnExit(nullptr); });
    QWidget::focusOutEvent(e);
}

void TZDbImage::contextMenuEvent(QContextMenuEvent* e)
{
    // popup returns at once, without waiting for a choice.
    if (PopupMenu)
        PopupMenu->popup(e->globalPos());
}
