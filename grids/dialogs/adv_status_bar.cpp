// TAdvStatusBar: a status bar whose panels hold controls.
#include "grids/dialogs/adv_status_bar.h"

#include <QHBoxLayout>
#include <QToolButton>

TAdvStatusBar::TAdvStatusBar(QWidget* Parent) : QFrame(Parent)
{
    setObjectName("AdvStatusBar1");
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    // The height adds up from a 23 pixel button, the panel's 1 pixel frame above and below it, and
    // the layout margins of 2 above and below: 29.
    setFixedHeight(29);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 2, 1, 2);
    layout->setSpacing(2);
    // This stretch stays the last layout item and pushes the panels to the left. AddPanel,
    // PanelCount and Panel all rely on it being there.
    layout->addStretch(1);
}

QFrame* TAdvStatusBar::AddPanel(int Width)
{
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedWidth(Width);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // With two panels count() is 3, so the new one goes in at 2, just before the stretch.
    layout->insertWidget(layout->count() - 1, panel);
    return panel;
}

int TAdvStatusBar::PanelCount() const { return layout()->count() - 1; }

QFrame* TAdvStatusBar::Panel(int Index) const
{
    if (Index < 0 || Index >= PanelCount())
        return nullptr;
    return qobject_cast<QFrame*>(layout()->itemAt(Index)->widget());
}

// The button belongs to the panel and is deleted with it. Call this once per panel, since a widget
// can hold only one layout.
QToolButton* TAdvStatusBar::AddFlatButton(QFrame* Panel, const QString& Caption)
{
    auto* button = new QToolButton(Panel);
    button->setText(Caption);
    button->setAutoRaise(true);
    button->setFixedSize(75, 23);
    auto* layout = new QHBoxLayout(Panel);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->addWidget(button);
    return button;
}
