#pragma once
// TFriendlyStatusBar: a status bar of text panels that also holds child controls (a control placed on it
// becomes its child, e.g. a hyperlink label at its right end).
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <string>
#include <vector>

class TFriendlyStatusBar : public QFrame {
public:
    explicit TFriendlyStatusBar(QWidget* Parent = nullptr);

    // Appends a panel of the given width in pixels; returns its index.
    int AddPanel(int Width, Qt::Alignment Alignment = Qt::AlignLeft);
    int PanelCount() const { return int(panels_.size()); }
    // Panel texts; an index outside the panels raises EListError.
    void SetPanelText(int Index, const std::string& Text);
    std::string PanelText(int Index) const;
    int PanelWidth(int Index) const;
    // Places Control on the bar: after the panels, at the right end when AlignRight.
    void AddControl(QWidget* Control, bool AlignRight = true);

private:
    QLabel* panel(int Index) const;
    QHBoxLayout* layout_;
    std::vector<QLabel*> panels_;
    int stretchAt_ = 0;
};
