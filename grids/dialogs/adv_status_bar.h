#pragma once
// TAdvStatusBar: a status bar that holds controls. Panels (frames of a given width) sit left to right and
// take buttons and other widgets as children, like the grid dialogs' "&Ok" and "&Cancel" bars.
#include <QFrame>

class QToolButton;

class TAdvStatusBar : public QFrame {
public:
    explicit TAdvStatusBar(QWidget* Parent = nullptr);
    // Appends a panel of Width pixels (the last panel may stretch) and returns it.
    QFrame* AddPanel(int Width);
    int PanelCount() const;
    QFrame* Panel(int Index) const;
    // A flat speed button of 75 by 23 with the caption (an "&" marks its accelerator) inside the panel.
    static QToolButton* AddFlatButton(QFrame* Panel, const QString& Caption);
};
