#pragma once
// TSchrinkPanel: a panel with a title bar that collapses it to the bar and expands it again; panels of one
// column (same Left and Width) below it move up or down with it. Dragging a panel's body scrolls its whole
// column within the parent, unless the panel moves with the mouse (MoveWithMouse), as the query builder's
// table panels do.
#include <QFrame>

#include <string>

class QLabel;

class TSchrinkPanel : public QFrame {
public:
    explicit TSchrinkPanel(QWidget* Parent = nullptr);

    const std::string& ButtonCaption() const { return caption_; }
    void SetButtonCaption(const std::string& Value);
    bool Expand() const { return expand_; }
    void SetExpand(bool Value);
    bool collapsable = true;
    bool Dragable = true;
    bool MoveWithMouse = false;
    QLabel* TitleBar() const { return title_; }

    // The press handler of the title bar and the body (Y in the sender's coordinates).
    void Press(int Y);
    // The column scroll while the left button is held (Y in the panel's coordinates).
    void Scroll(int Y);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QLabel* title_;
    std::string caption_;
    bool expand_ = true;
    int restoreHeight_ = 90;
    int columnTop_ = 0, columnBottom_ = 0, pressY_ = 0;
    QPoint moveOffset_;
};
