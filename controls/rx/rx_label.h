#pragma once
// TRxLabel: a label that draws its caption with a one-colour shadow, can be transparent, shows a focus
// rectangle while its FocusControl has the focus, hands the focus to that control on its accelerator key,
// and reports mouse enter and leave.
#include <QPointer>
#include <QWidget>

#include <string>

#include "controls/rx/rx_drawing.h"
#include "platform/ui/graphics/graphics.h"

class TRxCustomLabel : public QWidget {
public:
    explicit TRxCustomLabel(QWidget* Parent = nullptr);
    ~TRxCustomLabel() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout Value);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor Value);
    int ShadowSize() const { return shadowSize_; }
    void SetShadowSize(int Value);  // 0..255
    TShadowPosition ShadowPos() const { return shadowPos_; }
    void SetShadowPos(TShadowPosition Value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool Value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool Value);
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool Value);
    // Not owned; cleared when the control is destroyed.
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TFont Font;  // call FontChanged() after changing it
    void FontChanged();

    bool Focused() const { return focused_; }
    bool MouseInControl() const { return mouseInControl_; }
    bool Dragging() const { return dragging_; }

    TNotifyEvent OnMouseEnter, OnMouseLeave, OnClick;

    // The label's own painting onto a canvas over its client area.
    void PaintTo(TCanvas& Canvas);
    // The accelerator key of the caption: gives FocusControl the focus; true when handled.
    bool DialogChar(char Key);
    // Sizes the label to its caption (AutoSize only).
    void FitBounds();

protected:
    virtual TColor GetDefaultFontColor() { return Font.Color; }
    virtual void GetCaptionText(std::string& Text) { Text = caption_; }
    virtual void MouseEnter();
    virtual void MouseLeave();
    void DrawCaptionText(TCanvas& Canvas, TRect& R, unsigned Flags);

    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FocusChanged(QWidget* now);
    std::string caption_;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    TTextLayout layout_ = tlTop;
    TColor shadowColor_ = clBtnHighlight;
    int shadowSize_ = 1;
    TShadowPosition shadowPos_ = spLeftTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    bool showFocus_ = false;
    bool transparent_ = false;
    TColor color_ = clBtnFace;
    QPointer<QWidget> focusControl_;
    bool focused_ = false;
    bool mouseInControl_ = false;
    bool dragging_ = false;
    int leftMargin_ = 0, rightMargin_ = 0;
    QMetaObject::Connection focusWatch_;
};

class TRxLabel : public TRxCustomLabel {
public:
    using TRxCustomLabel::TRxCustomLabel;
};
