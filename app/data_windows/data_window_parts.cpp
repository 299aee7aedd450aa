// The query window's plain picture.
#include "app/data_windows/data_window_parts.h"

#include "data/engine/zdataset.h"
#include "platform/core/replace_file_stream.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// ---- picture

class TPictureView::Link : public TDataLink {
public:
    explicit Link(TPictureView& View) : view_(View) {}
    TPictureView& view_;

protected:
    void ActiveChanged() override { view_.readField(); }
    void RecordChanged(TField* Field) override
    {
        // A null Field means the whole record may have changed, so the picture is read again; a
        // change to another field is ignored.
        if (!Field || Field->FieldName() == view_.dataField_) view_.readField();
    }
    void UpdateData() override { view_.writeField(); }
};

TPictureView::TPictureView(QWidget* Parent) : QLabel(Parent), link_(std::make_unique<Link>(*this))
{
    setAlignment(Qt::AlignCenter);
    // An explicit minimum overrides the label's size hint, which follows the pixmap; without it a
    // large picture would keep the layout from shrinking the panel.
    setMinimumSize(1, 1);
}

// Defined here because unique_ptr needs the complete Link type to delete it.
TPictureView::~TPictureView() = default;

void TPictureView::SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }

void TPictureView::SetDataField(const std::string& Value)
{
    dataField_ = Value;
    readField();
}

// Drops any picture not yet written back: changed_ and bytes_ are reset before the field is looked
// at. With no field, no active data or bytes that don't decode, image stays null and the label is
// emptied.
void TPictureView::readField()
{
    changed_ = false;
    bytes_.clear();
    QImage image;
    TDataSet* d = link_->DataSet();
    if (!dataField_.empty() && link_->Active() && d) {
        if (TField* f = d->FindField(dataField_); f && f->IsBlob()) {
            const std::string bytes = f->AsString();
            image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
        }
    }
    SetPicture(image);
}

void TPictureView::SetPicture(const QImage& Image)
{
    // The full-size image is kept and only the pixmap is scaled, so saving and writing back lose
    // no detail.
    image_ = Image;
    if (image_.isNull()) {
        clear();
        return;
    }
    // An empty label size falls back to the image's own size. Larger pictures shrink in
    // proportion, smaller ones are not enlarged: in a 100x100 label, 400x200 becomes 100x50 and
    // 50x50 stays.
    const QSize room = size().isEmpty() ? image_.size() : size();
    setPixmap(QPixmap::fromImage(image_.width() > room.width() || image_.height() > room.height()
                                     ? image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                     : image_));
}

void TPictureView::WriteTo(TField* Field) const
{
    if (!bytes_.empty()) {
        Field->SetAsString(bytes_);
        return;
    }
    if (image_.isNull()) {
        Field->Clear();
        return;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "BMP");
    Field->SetAsString(std::string(out.constData(), size_t(out.size())));
}

void TPictureView::writeField()
{
    // Without the changed_ test, posting an untouched record would re-encode its picture as BMP,
    // or clear a value that did not decode, since readField leaves bytes_ empty.
    if (!changed_ || dataField_.empty()) return;
    TDataSet* d = link_->DataSet();
    if (!d) return;
    if (TField* f = d->FindField(dataField_)) WriteTo(f);
    changed_ = false;
}

void TPictureView::LoadFromFile(const std::string& FileName)
{
    QFile file(QStr(FileName));
    if (!file.open(QIODevice::ReadOnly)) throw Exception("Cannot open file \"" + FileName + "\"");
    const QByteArray data = file.readAll();
    QImage image;
    // Decoding comes before the edit, so a bad file leaves both the record and the shown picture
    // alone.
    if (!image.loadFromData(data)) throw Exception("Bitmap image is not valid");
    // Editing first: starting an edit reads the record again.
    if (!dataField_.empty()) link_->Edit();
    SetPicture(image);
    bytes_.assign(data.constData(), size_t(data.size()));
    changed_ = true;
}

void TPictureView::SaveToFile(const std::string& FileName) const
{
    if (!bytes_.empty()) {
        ReplaceFile(FileName, std::string_view(bytes_.data(), bytes_.size()));
        return;
    }
    if (image_.isNull()) return;
    // In the format the name's extension asks for, or else as a bitmap.
    QByteArray data;
    // Encoding goes to memory first, so a failed encoding never reaches the target file.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(QStr(FileName)).suffix().toLatin1();
    if (format.isEmpty() || !image_.save(&buffer, format.constData())) {
        // A failed attempt may have left partial output, so the BMP starts from an empty buffer.
        buffer.seek(0);
        data.clear();
        if (!image_.save(&buffer, "BMP")) throw Exception("Cannot create file \"" + FileName + "\"");
    }
    ReplaceFile(FileName, std::string_view(data.constData(), size_t(data.size())));
}

void TPictureView::Perform(unsigned Message)
{
    QClipboard* clip = QApplication::clipboard();
    if (Message == 0x0300 || Message == 0x0301) {
        if (!image_.isNull()) clip->setImage(image_);
        if (Message == 0x0300) {
            if (!dataField_.empty()) link_->Edit();
            SetPicture(QImage());
            // Bytes left from a loaded file would win in WriteTo; with them gone and the image
            // null, it clears the field.
            bytes_.clear();
            changed_ = true;
        }
    } else if (Message == 0x0302) {
        const QImage image = clip->image();
        // Returning before Edit keeps a paste without an image from starting an edit.
        if (image.isNull()) return;
        if (!dataField_.empty()) link_->Edit();
        SetPicture(image);
        bytes_.clear();
        changed_ = true;
    }
}
