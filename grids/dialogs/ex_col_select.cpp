// TExColSelectFrm: the column chooser of the extended grid.
#include "grids/dialogs/ex_col_select.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "grids/dialogs/adv_status_bar.h"
#include "grids/ex_rx_db_grid.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

namespace {
const char* const kHideAll = "You Cannot Hide All The Columns.";
}

TExColSelectFrm::TExColSelectFrm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("ExColSelectFrm");
    setWindowTitle("Customize");
    setWindowFlags(Qt::Tool);
    resize(208, 279);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ColList = new QListWidget(this);
    ColList->setObjectName("ColList");
    QPalette pal = ColList->palette();
    pal.setColor(QPalette::Base, ColorToQColor(clBtnFace));
    ColList->setPalette(pal);
    ColList->setStyleSheet("QListWidget::item { height: 17px; border-top: 1px solid white; "
                           "border-bottom: 1px solid gray; }");
    // The list gets the keys while it has the focus, so eventFilter has to watch it for Escape.
    ColList->installEventFilter(this);
    layout->addWidget(ColList, 1);
    AdvStatusBar1 = new TAdvStatusBar(this);
    // A width of 80 leaves room for the 75 pixel button plus the panel's frame and side margins.
    OkBtn = TAdvStatusBar::AddFlatButton(AdvStatusBar1->AddPanel(80), "&Ok");
    CancelBtn = TAdvStatusBar::AddFlatButton(AdvStatusBar1->AddPanel(80), "&Cancel");
    layout->addWidget(AdvStatusBar1);
    connect(OkBtn, &QToolButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QToolButton::clicked, this, [this] { done(mrCancel); });
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    checkBoxSize_ = QSize(side, style()->pixelMetric(QStyle::PM_IndicatorHeight));
}

void TExColSelectFrm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormActivate();
}

// Runs on each show, so check marks that were not applied are lost when the form is shown again.
// Hidden fields are listed as well, or they could not be turned back on. Row i stands for field i,
// and FormClose depends on that.
void TExColSelectFrm::FormActivate()
{
    activated_ = true;
    ColList->clear();
    TDataSet* ds = DataSource ? DataSource->DataSet() : nullptr;
    if (!ds)
        return;
    for (TField* f : ds->Fields()) {
        auto* item = new QListWidgetItem(QStr(f->FieldName()), ColList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(f->Visible() ? Qt::Checked : Qt::Unchecked);
    }
    if (ColList->count() > 0)
        ColList->setCurrentRow(0);
}

void TExColSelectFrm::FormClose()
{
    // Reads result(), so done must have stored the result before this runs.
    if (result() != mrOk || !activated_)
        return;
    TDataSet* ds = DataSource ? DataSource->DataSet() : nullptr;
    if (!ds)
        return;
    bool any = false;
    for (int i = 0; i < ColList->count(); ++i)
        any = any || ColList->item(i)->checkState() == Qt::Checked;
    // Leaves every field as it was. The dialog still closes after the warning, because done
    // carries on.
    if (!any) {
        Dialogs().MessageDlg(kHideAll, mtWarning, mbOK);
        return;
    }
    // Rows and fields are matched by index, and the second bound guards against a dataset that now
    // has fewer fields than the list has rows.
    for (int i = 0; i < ColList->count() && i < ds->FieldCount(); ++i)
        ds->Fields()[i]->SetVisible(ColList->item(i)->checkState() == Qt::Checked);
}

void TExColSelectFrm::done(int Result)
{
    // QDialog::done stores the result too, but only after FormClose has needed it.
    setResult(Result);
    Guarded([this] { FormClose(); })();
    QDialog::done(Result);
}

void TExColSelectFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // With activated_ cleared, FormClose changes nothing until the next FormActivate.
        activated_ = false;
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TExColSelectFrm::eventFilter(QObject* Watched, QEvent* e)
{
    if (Watched == ColList && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        activated_ = false;
        done(mrCancel);
        // Returning true stops the key here, so it does not travel on to keyPressEvent and run
        // done a second time.
        return true;
    }
    return QDialog::eventFilter(Watched, e);
}

void ShowColumnChooser(TExRxDBGrid& Grid)
{
    TExColSelectFrm form(Grid.window());
    form.Grid = &Grid;
    // Must be set before ShowModal, since showing the form fills the list from this source.
    form.DataSource = Grid.DataSource();
    Dialogs().ShowModal(form);
}
