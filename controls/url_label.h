#pragma once
// TUrlLabel: a label that looks and acts like a hyperlink. A click opens URL (or the caption when URL is
// blank) through the shell; its context menu's "Copy" puts the caption on the clipboard.
#include "platform/ui/graphics/graphics.h"

#include <QLabel>
#include <QMenu>

#include <string>

class TUrlLabel : public QLabel {
public:
    explicit TUrlLabel(QWidget* Parent = nullptr);

    // The target; blank means the caption is the target.
    std::string URL;
    // Font colour while the left button is held on the label.
    void SetActiveColor(TColor c) { activeColor_ = c; }
    TColor ActiveColor() const { return activeColor_; }
    void SetFontColor(TColor c);
    TColor FontColor() const { return fontColor_; }
    std::string Caption() const;
    void SetCaption(const std::string& c);

    // The clipboard's text becomes the caption (not the URL).
    void CopyCaption();
    // The shell target a click opens; empty when the click opens nothing.
    std::string ClickTarget() const;
    QMenu* PopupMenu() const { return popup_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    virtual void Click();

private:
    TColor activeColor_ = clPurple;
    TColor fontColor_ = clBlue;
    TColor savedColor_ = clBlue;
    bool pressed_ = false;
    QMenu* popup_ = nullptr;
};
