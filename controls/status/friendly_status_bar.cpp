/*
 * Lays out a one-row bar in which panels and left-hand controls gather before a stretch and
 * right-hand controls after it; panel text and width are reached by the index AddPanel returns.
 */
#include "controls/status/friendly_status_bar.h"

#include "platform/core/exceptions.h"
#include "platform/ui/qt_text.h"

TFriendlyStatusBar::TFriendlyStatusBar(QWidget* Parent) : QFrame(Parent)
{
    setFrameShape(QFrame::NoFrame);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(2, 1, 2, 1);
    layout_->setSpacing(2);
    layout_->addStretch(1);
    setFixedHeight(22);
}

int TFriendlyStatusBar::AddPanel(int Width, Qt::Alignment Alignment)
{
    auto* label = new QLabel(this);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setFixedWidth(Width);
    label->setAlignment(Alignment | Qt::AlignVCenter);
    // Markup in a panel's text is shown literally, not rendered.
    label->setTextFormat(Qt::PlainText);
    // The insertion pushes the stretch one place right, so the index advances with it.
    layout_->insertWidget(stretchAt_++, label);
    panels_.push_back(label);
    return int(panels_.size()) - 1;
}

QLabel* TFriendlyStatusBar::panel(int Index) const
{
    if (Index < 0 || Index >= PanelCount()) throw EListError(ListIndexErrorText(Index));
    return panels_[size_t(Index)];
}

void TFriendlyStatusBar::SetPanelText(int Index, const std::string& Text) { panel(Index)->setText(QStr(Text)); }
std::string TFriendlyStatusBar::PanelText(int Index) const { return StdStr(panel(Index)->text()); }
// setFixedWidth made minimum and maximum equal, so this is AddPanel's Width even before any layout
// pass.
int TFriendlyStatusBar::PanelWidth(int Index) const { return panel(Index)->minimumWidth(); }

void TFriendlyStatusBar::AddControl(QWidget* Control, bool AlignRight)
{
    Control->setParent(this);
    // Left-hand controls share stretchAt_ with the panels but never enter panels_, so panel
    // indexes stay unchanged.
    if (AlignRight)
        layout_->addWidget(Control);
    else
        layout_->insertWidget(stretchAt_++, Control);
}
