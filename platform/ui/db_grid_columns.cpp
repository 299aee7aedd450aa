// Columns of the data grid.
#include "platform/ui/db_grid_columns.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/db_grid.h"

// Maps dataset fields to grid columns. The collection owns its TColumn objects and each column
// points back to it, so a column reaches the grid and its data link through the collection. Layout
// changes go up from the column's Changed to the collection's, which has the grid lay itself out
// again. Caption, width and alignment come from the field until the program sets them; the getters
// work out these defaults at each call.
std::string TColumnTitle::Caption() const
{
    if (captionSet_)
        return caption_;
    if (column_ && column_->Field())
        return column_->Field()->DisplayLabel();
    return column_ ? column_->FieldName() : std::string();
}

TColumn::TColumn(TDBGridColumns* Collection) : collection_(Collection)
{
    Title.column_ = this;
    if (TCustomDBGrid* grid = Grid()) {
        Font = grid->Font;
        Title.Font = grid->TitleFont;
        Color = grid->Color;
        Title.Color = grid->FixedColor;
    }
}

TCustomDBGrid* TColumn::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

// The lookup needs an active data link; without one only the name is kept and Field() stays null.
void TColumn::SetFieldName(const std::string& Value)
{
    fieldName_ = Value;
    field_ = nullptr;
    if (TCustomDBGrid* grid = Grid())
        if (TDataSet* ds = grid->DataLink().DataSet(); ds && grid->DataLink().Active())
            field_ = ds->FindField(Value);
    Changed();
}

// Unlike SetFieldName this sends no Changed, so RebuildColumns can bind many columns and notify
// the grid once at the end. A null field keeps the old name.
void TColumn::SetField(TField* Value)
{
    field_ = Value;
    if (Value)
        fieldName_ = Value->FieldName();
}

int TColumn::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TColumn::SetIndex(int Value)
{
    if (collection_)
        collection_->Move(Index(), Value);
}

int TColumn::DefaultWidth() const
{
    TCustomDBGrid* grid = Grid();
    if (!grid)
        return 64;
    if (!field_)
        return grid->DefaultColWidth;
    // A DisplayWidth of 10 with 7-pixel digits gives 10 * 7 + 4 = 74. A wider caption, measured in
    // the title's font, raises that, and 400 caps both.
    int width = field_->DisplayWidth() * grid->DigitWidth() + 4;
    const std::string caption = Title.Caption();
    TCanvas measure;
    measure.Font = Title.Font;
    width = std::max(width, measure.TextWidth(caption) + 4);
    return std::min(width, 400);
}

int TColumn::Width() const { return width_ >= 0 ? width_ : DefaultWidth(); }

void TColumn::SetWidth(int Value)
{
    if (width_ == Value)
        return;
    width_ = Value;
    Changed();
}

void TColumn::SetVisible(bool Value)
{
    if (visible_ == Value)
        return;
    visible_ = Value;
    Changed();
}

TAlignment TColumn::Alignment() const
{
    if (alignmentSet_)
        return alignment_;
    return field_ ? field_->Alignment : taLeftJustify;
}

void TColumn::Changed()
{
    if (collection_)
        collection_->Changed();
}

// --- TDBGridColumns

TColumn* TDBGridColumns::Add()
{
    if (state_ == csDefault)
        items_.clear();  // the program's own columns replace the ones built from the fields
    items_.push_back(std::make_unique<TColumn>(this));
    state_ = csCustomized;
    Changed();
    return items_.back().get();
}

void TDBGridColumns::Clear()
{
    items_.clear();
    Changed();
}

void TDBGridColumns::SetState(TDBGridColumnsState Value)
{
    state_ = Value;
    if (Value == csDefault)
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    // Destroys the existing columns, so TColumn pointers taken earlier dangle after this.
    items_.clear();
    if (grid_ && grid_->DataLink().Active())
        if (TDataSet* ds = grid_->DataLink().DataSet())
            for (TField* field : ds->Fields())
                if (field->Visible()) {
                    items_.push_back(std::make_unique<TColumn>(this));
                    items_.back()->SetField(field);
                }
    Changed();
}

void TDBGridColumns::Move(int From, int To)
{
    const int n = Count();
    if (From < 0 || From >= n || To < 0 || To >= n || From == To)
        return;
    // With A B C D, moving 1 to 3 gives A C D B and moving 3 to 1 gives A D B C: To is the final
    // index either way.
    auto first = items_.begin();
    if (From < To)
        std::rotate(first + From, first + From + 1, first + To + 1);
    else
        std::rotate(first + To, first + From, first + From + 1);
    Changed();
}

int TDBGridColumns::IndexOf(const TColumn* Column) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].get() == Column)
            return i;
    return -1;
}

void TDBGridColumns::Changed()
{
    if (grid_)
        grid_->LayoutChanged();
}
