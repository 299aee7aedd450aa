// TQvExRxDBGrid: picture cells from BLOB values and the popup editor on a double-click.
#include "grids/qv_ex_rx_db_grid.h"

#include <QPainter>

#include "grids/dialogs/qv_ex_db_grid_ctls.h"
#include "grids/pictures/picture_cell_cache.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/core/sysutils.h"
#include "platform/ui/dialogs.h"

namespace {

bool IsMemo(TField* f) { return dynamic_cast<TMemoField*>(f) || f->DataType() == ftFmtMemo; }

}  // namespace

TQvExRxDBGrid::TQvExRxDBGrid(QWidget* Parent)
    : TExRxDBGrid(Parent), pictureCache_(std::make_unique<TPictureCellCache>())
{
}

TQvExRxDBGrid::~TQvExRxDBGrid() = default;

const QImage& TQvExRxDBGrid::CellPicture(TField* Field, QSize Size)
{
    static const QImage none;
    if (!Field || !Field->IsBlob() || IsMemo(Field) || Field->IsNull() || !Field->DataSet())
        return none;
    try {
        // the value through the dataset's BLOB stream, read into one buffer kept between cells
        std::unique_ptr<TStream> stream = Field->DataSet()->CreateBlobStream(Field, bmRead);
        const int64_t size = stream->Size();
        if (size < 3)
            return none;
        blobBytes_.resize(static_cast<std::size_t>(size));
        stream->SetPosition(0);
        blobBytes_.resize(static_cast<std::size_t>(stream->Read(blobBytes_.data(), size)));
    } catch (const Exception&) {
        return none;
    }
    return pictureCache_->Picture(blobBytes_, Size);
}

bool TQvExRxDBGrid::LoadPicture(TField* Field, QImage& Image)
{
    // The base painting asks only for a cell this grid found without a picture already.
    if (Field == testedWithoutPicture_)
        return false;
    const QImage& picture = CellPicture(Field, QSize(DefaultColWidth, DefaultRowHeight()));
    Image = picture;
    return !picture.isNull();
}

void TQvExRxDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    TField* field = Column ? Column->Field() : nullptr;
    if (field && field->IsBlob() && !IsMemo(field) && DisplayImages()) {
        const QImage& picture = CellPicture(field, QSize(std::max(0, Rect.Width()), std::max(0, Rect.Height())));
        if (!picture.isNull()) {
            DrawPictureCell(Rect, Column, picture, State);
            return;
        }
        testedWithoutPicture_ = field;
    }
    TExRxDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    testedWithoutPicture_ = nullptr;
}

// A picture cell: fill, row colours, highlight and the cell attribute handler as for every cell, then the
// picture centred. No background picture under it, and no cell drawing events after it.
void TQvExRxDBGrid::DrawPictureCell(const TRect& Rect, TColumn* Column, const QImage& Picture, TGridDrawState State)
{
    TCanvas& canvas = Canvas();
    QPainter* p = canvas.Painter();
    if (!p)
        return;
    canvas.Lock();
    const bool selected = FillCellBackground(Rect, Column->Field(), State, true);
    const QRect at = FitPicture(Rect, Picture.width(), Picture.height());
    p->save();
    p->setClipRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()));
    if (at.size() == Picture.size())
        p->drawImage(at.topLeft(), Picture);
    else {
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
        p->drawImage(at, Picture);
    }
    p->restore();
    DrawCellFocusFrame(Rect, State, selected);
    canvas.Unlock();
}

void TQvExRxDBGrid::DblClick()
{
    if (Designing())
        return;
    if (!DisplayPopupEditors) {
        TExRxDBGrid::DblClick();
        return;
    }
    if (!CanEditCells() || Options().Contains(dgRowSelect))
        return;
    TField* field = SelectedField();
    if (!field || !field->IsBlob())
        return;
    TQvExDBGridCtlsForm form(window());
    form.CaptionText = Format("Field: %s", field->DisplayLabel());
    form.Field = field;
    form.DataSource = DataSource();
    Dialogs().ShowModal(form);
}
