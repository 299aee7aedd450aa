#pragma once
// TExDateTimePicker: the grid's in-place date editor, a date-time edit whose border is drawn in
// BorderColor (two pixels over the whole window), so that it takes the grid's edit colour.
#include <QDateTimeEdit>

#include "platform/ui/graphics/graphics.h"

class TExDateTimePicker : public QDateTimeEdit {
public:
    explicit TExDateTimePicker(QWidget* Parent = nullptr) : QDateTimeEdit(Parent) {}
    TColor BorderColor() const { return borderColor_; }
    // Repaints only on a change.
    void SetBorderColor(TColor Value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TColor borderColor_ = clWhite;
};
