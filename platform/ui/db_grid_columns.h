#pragma once
// Columns of the data grid: TColumn (a field shown in a grid column, with its width, fonts, colours and
// title) and TDBGridColumns, which is either built from the dataset's visible fields (default columns)
// or set up by the program (customized columns).
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/ui/graphics/graphics.h"

class TDBGridColumns;
class TCustomDBGrid;

class TColumnTitle {
public:
    // The field's display label until set.
    std::string Caption() const;
    void SetCaption(const std::string& Value) { caption_ = Value; captionSet_ = true; }
    TAlignment Alignment = taLeftJustify;
    TFont Font;
    TColor Color = clBtnFace;

private:
    friend class TColumn;
    class TColumn* column_ = nullptr;
    std::string caption_;
    bool captionSet_ = false;
};

class TColumn {
public:
    explicit TColumn(TDBGridColumns* Collection);
    TDBGridColumns* Collection() const { return collection_; }
    TCustomDBGrid* Grid() const;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& Value);
    // The dataset's field of that name while the grid's data link is active, else nullptr.
    TField* Field() const { return field_; }
    void SetField(TField* Value);
    // Position in the collection; setting it moves the column.
    int Index() const;
    void SetIndex(int Value);
    // Pixels; the default width (from the field's DisplayWidth) until set.
    int Width() const;
    void SetWidth(int Value);
    int DefaultWidth() const;
    bool WidthSet() const { return width_ >= 0; }
    void RestoreDefaultWidth() { width_ = -1; Changed(); }
    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    bool ReadOnly = false;
    // The values offered for the cell (the program fills it; empty: none).
    std::vector<std::string> PickList;
    // The field's alignment until set.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Value) { alignment_ = Value; alignmentSet_ = true; Changed(); }
    TFont Font;
    TColor Color = clWindow;
    TColumnTitle Title;
    // Nested (ADT/array) columns do not occur with the system's datasets.
    bool Expandable() const { return false; }
    bool Expanded() const { return false; }
    int Depth() const { return 0; }

private:
    void Changed();
    TDBGridColumns* collection_;
    std::string fieldName_;
    TField* field_ = nullptr;
    int width_ = -1;
    bool visible_ = true;
    TAlignment alignment_ = taLeftJustify;
    bool alignmentSet_ = false;
};

enum TDBGridColumnsState { csDefault, csCustomized };

class TDBGridColumns {
public:
    explicit TDBGridColumns(TCustomDBGrid* Grid) : grid_(Grid) {}
    TCustomDBGrid* Grid() const { return grid_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TColumn* operator[](int Index) const { return items_.at(static_cast<std::size_t>(Index)).get(); }
    TColumn* Items(int Index) const { return (*this)[Index]; }
    // Adding a column makes the collection customized (default columns are dropped first).
    TColumn* Add();
    void Clear();
    TDBGridColumnsState State() const { return state_; }
    // csDefault rebuilds the columns from the dataset's visible fields.
    void SetState(TDBGridColumnsState Value);
    // Rebuilds default columns from the dataset's visible fields (field order).
    void RebuildColumns();
    void Move(int From, int To);
    int IndexOf(const TColumn* Column) const;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    friend class TColumn;
    friend class TCustomDBGrid;
    void Changed();
    TCustomDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
    TDBGridColumnsState state_ = csDefault;
};
