/*
 * Runs a modal form with two list boxes between which strings move by button, double click or drag
 * and drop. Execute builds the form on its stack, fills the lists from List1 and List2, shows it
 * through the dialog service and reads the lists back only when the result is mrOk. Moves between
 * the lists end in the four Inc and Excl click methods, which hand the work to the list box
 * helpers and then refresh the buttons. The running form is kept in a file-wide pointer, whose
 * former value Execute restores on return or exception, so nested runs unwind in order.
 */
#include "controls/dual_list_dialog.h"

#include "platform/os/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QKeyEvent>

const char* const SDualListSrcCaption = "&Source";
const char* const SDualListDestCaption = "&Destination";

namespace {
// Set only while Execute is inside ShowModal. It points at a form on Execute's stack, so it must
// not be kept beyond that call.
TDualListForm* runningForm = nullptr;

QPushButton* moveButton(QWidget* parent, const char* caption, int x)
{
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(x, 121, 26, 26);
    QFont f("Sans Serif");
    f.setPixelSize(12);
    f.setBold(true);
    b->setFont(f);
    return b;
}

void fill(TTextListBox* list, const TStrings& from)
{
    list->clear();
    for (int i = 0; i < from.Count(); ++i) list->addItem(QStr(from[i]));
}

// Takes the items in the order the list holds them, so the caller gets any reordering made in the
// form as well as the moves.
void readBack(TStrings& to, const TTextListBox* list)
{
    to.Clear();
    for (int i = 0; i < list->count(); ++i) to.Add(StdStr(list->item(i)->text()));
}
} // namespace

// All widgets are created as children of the form, so Qt deletes them together with it.
TDualListForm::TDualListForm()
{
    setObjectName("DualListForm");
    setFixedSize(550, 288);
    QFont f("Sans Serif");
    f.setPixelSize(11);
    setFont(f);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 7, 545, 246);
    SrcLabel = new QLabel(this);
    SrcLabel->move(12, 12);
    DstLabel = new QLabel(this);
    DstLabel->move(13, 149);
    SrcList = new TTextListBox(this);
    SrcList->setObjectName("SrcList");
    SrcList->setGeometry(12, 30, 529, 81);
    DstList = new TTextListBox(this);
    DstList->setObjectName("DstList");
    DstList->setGeometry(13, 167, 528, 81);
    // The buddy lets the mnemonic of a label move the focus to its list: with the default
    // "&Source", Alt+S goes to SrcList.
    SrcLabel->setBuddy(SrcList);
    DstLabel->setBuddy(DstList);
    // The event filter shows the form a list's key presses before the list handles them, which
    // ListKeyDown depends on.
    for (TTextListBox* l : {SrcList, DstList}) {
        l->SetMultiSelect(true);
        l->SetSorted(true);
        l->installEventFilter(this);
    }
    IncBtn = moveButton(this, ">", 216);
    IncAllBtn = moveButton(this, ">>", 248);
    ExclBtn = moveButton(this, "<", 280);
    ExclAllBtn = moveButton(this, "<<", 312);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setGeometry(298, 260, 77, 25);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setGeometry(381, 260, 77, 25);
    HelpBtn = new QPushButton("&Help", this);
    HelpBtn->setGeometry(470, 260, 77, 25);
    // Without this chain the focus would follow the order of creation and go from SrcList straight
    // to DstList, ahead of the four move buttons.
    setTabOrder(SrcList, IncBtn);
    setTabOrder(IncBtn, IncAllBtn);
    setTabOrder(IncAllBtn, ExclBtn);
    setTabOrder(ExclBtn, ExclAllBtn);
    setTabOrder(ExclAllBtn, DstList);
    setTabOrder(DstList, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);

    connect(IncBtn, &QPushButton::clicked, this, Guarded([this](bool) { IncBtnClick(); }));
    connect(IncAllBtn, &QPushButton::clicked, this, Guarded([this](bool) { IncAllBtnClick(); }));
    connect(ExclBtn, &QPushButton::clicked, this, Guarded([this](bool) { ExclBtnClick(); }));
    connect(ExclAllBtn, &QPushButton::clicked, this, Guarded([this](bool) { ExclAllBtnClick(); }));
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(HelpBtn, &QPushButton::clicked, this, Guarded([this](bool) { HelpBtnClick(); }));
    connect(SrcList, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
    connect(DstList, &QListWidget::itemSelectionChanged, this, [this] { ListClick(); });
    // A double click runs the handler of the matching button, so it acts on the whole selection
    // and not just on the clicked item.
    connect(SrcList, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem*) { IncBtnClick(); }));
    connect(DstList, &QListWidget::itemDoubleClicked, this, Guarded([this](QListWidgetItem*) { ExclBtnClick(); }));
    // Each list passes itself along, so one pair of methods serves both and can tell the target
    // list from the widget the drag came from.
    SrcList->OnDragOver = [this](QWidget* s, int x, int y, TDragState st, bool& a) { dragOver(SrcList, s, x, y, st, a); };
    DstList->OnDragOver = [this](QWidget* s, int x, int y, TDragState st, bool& a) { dragOver(DstList, s, x, y, st, a); };
    SrcList->OnDragDrop = [this](QWidget* s, int x, int y) { dragDrop(SrcList, s, x, y); };
    DstList->OnDragDrop = [this](QWidget* s, int x, int y) { dragDrop(DstList, s, x, y); };
}

void TDualListForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    SrcList->setFocus();
    UpdateButtons();
}

// The single arrows need a selection, the double arrows only a non-empty list. Code that moves
// items calls this itself, because the connected signal reports selection changes, not changes of
// content.
void TDualListForm::UpdateButtons()
{
    IncBtn->setEnabled(SrcList->count() > 0 && !SrcList->selectedItems().isEmpty());
    IncAllBtn->setEnabled(SrcList->count() > 0);
    ExclBtn->setEnabled(DstList->count() > 0 && !DstList->selectedItems().isEmpty());
    ExclAllBtn->setEnabled(DstList->count() > 0);
}

void TDualListForm::IncBtnClick()
{
    ListBoxTransferSelected(SrcList, DstList);
    UpdateButtons();
}

void TDualListForm::IncAllBtnClick()
{
    ListBoxTransferAll(SrcList, DstList);
    UpdateButtons();
}

void TDualListForm::ExclBtnClick()
{
    ListBoxTransferSelected(DstList, SrcList);
    UpdateButtons();
}

void TDualListForm::ExclAllBtnClick()
{
    ListBoxTransferAll(DstList, SrcList);
    UpdateButtons();
}

void TDualListForm::HelpBtnClick()
{
    // The help file name comes from the Application object, so without one the button does
    // nothing.
    if (Application) ShellHelp(Application->HelpFile, HELP_CONTEXT, HelpContext);
}

// Lays out the bottom row from the right edge, each button placed from the x of its right
// neighbour, so the order of the moves matters. With a form 550 wide and buttons 77 wide, true
// puts Help at 457, Cancel at 365 and OK at 280; false puts Cancel at 457 and OK at 372.
void TDualListForm::SetShowHelp(bool Value)
{
    HelpBtn->setEnabled(Value);
    HelpBtn->setVisible(Value);
    if (Value) {
        HelpBtn->move(width() - HelpBtn->width() - 16, HelpBtn->y());
        CancelBtn->move(HelpBtn->x() - CancelBtn->width() - 15, CancelBtn->y());
    } else {
        CancelBtn->move(width() - CancelBtn->width() - 16, CancelBtn->y());
    }
    OkBtn->move(CancelBtn->x() - OkBtn->width() - 8, OkBtn->y());
}

bool TDualListForm::ListKeyDown(TTextListBox* List, int Key, Qt::KeyboardModifiers Shift)
{
    // A sorted list decides its own order, so the keys are left to it there. A false result means
    // the key was not used.
    if (List->Sorted() || !(Shift & Qt::ControlModifier)) return false;
    if (Key == Qt::Key_Down) ListBoxReorderFocused(List, List->currentRow() + 1);
    else if (Key == Qt::Key_Up) ListBoxReorderFocused(List, List->currentRow() - 1);
    else return false;
    return true;
}

bool TDualListForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (o == SrcList || o == DstList)) {
        auto* k = static_cast<QKeyEvent*>(e);
        bool handled = false;
        Guarded([&] { handled = ListKeyDown(static_cast<TTextListBox*>(o), k->key(), k->modifiers()); })();
        // Returning true keeps the key from the list, whose own handling could otherwise move the
        // current row as well.
        if (handled) return true;
    }
    return QDialog::eventFilter(o, e);
}

void TDualListForm::dragOver(TTextListBox* list, QWidget* source, int x, int y, TDragState state, bool& accept)
{
    ListBoxDragOver(list, source, x, y, state, accept, list->Sorted());
    // This part only changes the cursor of the list the drag started from: a move cursor when a
    // drag of several items enters, the arrow again when it leaves. A source of another type is
    // ignored.
    if (auto* from = dynamic_cast<TTextListBox*>(source)) {
        if (state == dsDragLeave) from->setCursor(Qt::ArrowCursor);
        else if (state == dsDragEnter && from->selectedItems().size() > 1) from->setCursor(Qt::DragMoveCursor);
    }
}

// A drop from the other list equals its button: from SrcList onto DstList it runs IncBtnClick, and
// the drop position plays no part. A drop inside the same unsorted list moves the focused item to
// the row under the pointer. In a sorted list, or from a foreign widget, nothing happens.
void TDualListForm::dragDrop(TTextListBox* list, QWidget* source, int x, int y)
{
    TTextListBox* other = list == SrcList ? DstList : SrcList;
    if (source == other) {
        if (list == SrcList) ExclBtnClick();
        else IncBtnClick();
    } else if (source == list && !list->Sorted()) {
        const int at = ListBoxItemAtPos(list, QPoint(x, y), true);
        if (at >= 0) ListBoxReorderFocused(list, at);
    }
}

TDualListDialog::TDualListDialog() = default;

TDualListForm* TDualListDialog::Running() { return runningForm; }

bool TDualListDialog::Execute()
{
    TDualListForm form;
    form.SetShowHelp(ShowHelp);
    // The constructor turned sorting on, so the dialog's own choice must be in place before the
    // lists are filled; otherwise the caller's order could be lost on insertion.
    form.SrcList->SetSorted(Sorted);
    form.DstList->SetSorted(Sorted);
    fill(form.SrcList, List1);
    fill(form.DstList, List2);
    if (!Title.empty()) form.setWindowTitle(QStr(Title));
    if (!Label1Caption.empty()) form.SrcLabel->setText(QStr(Label1Caption));
    if (!Label2Caption.empty()) form.DstLabel->setText(QStr(Label2Caption));
    // The constructor only positioned the labels, so they are sized here, once their texts are
    // known.
    form.SrcLabel->adjustSize();
    form.DstLabel->adjustSize();
    form.OkBtn->setText(QStr(OkBtnCaption));
    form.CancelBtn->setText(QStr(CancelBtnCaption));
    form.HelpBtn->setText(QStr(HelpBtnCaption));
    form.HelpContext = HelpContext;
    form.UpdateButtons();
    TDualListForm* previous = runningForm;
    runningForm = &form;
    int result = mrCancel;
    try {
        result = Dialogs().ShowModal(form);
    } catch (...) {
        runningForm = previous;
        throw;
    }
    runningForm = previous;
    if (result != mrOk) return false;
    readBack(List1, form.SrcList);
    readBack(List2, form.DstList);
    return true;
}
