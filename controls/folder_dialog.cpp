/*
 * Shows a modal folder picker made of a Qt file system model and a tree, and hands back the chosen
 * path. TFolderDialog holds the settings; its Execute creates a TFolderDialogForm on the stack,
 * points form_ at it for the run and reads the path from the tree after the form closes. While
 * form_ is set, Directory reads the live tree and SetDirectory also selects in it; otherwise they
 * use the stored directory_. The form reads options, OnChange and the custom button from its
 * owner, so the owner must outlive it.
 */
#include "controls/folder_dialog.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>

std::string ShellFolderPath(TShellFolder Folder)
{
    // A location that is unknown or not on disk becomes "/", so the tree is not rooted at a
    // missing folder.
    auto std = [](QStandardPaths::StandardLocation l) {
        const QString p = QStandardPaths::writableLocation(l);
        return p.isEmpty() || !QDir(p).exists() ? std::string("/") : StdStr(p);
    };
    switch (Folder) {
    case sfoDesktop:
    case sfoDesktopDirectory:
    case sfoCommonDesktopDirectory: return std(QStandardPaths::DesktopLocation);
    case sfoPersonal: return std(QStandardPaths::DocumentsLocation);
    case sfoAppData: return std(QStandardPaths::GenericDataLocation);
    case sfoFonts: return std(QStandardPaths::FontsLocation);
    case sfoTemplates: return std(QStandardPaths::HomeLocation);
    case sfoPrograms:
    case sfoCommonPrograms: return std(QStandardPaths::ApplicationsLocation);
    default: return "/";  // the whole namespace, My Computer, the network and the virtual folders
    }
}

TFolderDialogForm::TFolderDialogForm(TFolderDialog& Owner) : owner_(Owner)
{
    setObjectName("FolderDialogForm");
    resize(318, 376);
    TextLabel = new QLabel(this);
    TextLabel->setGeometry(12, 8, 294, 30);
    TextLabel->setWordWrap(true);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    Tree = new QTreeView(this);
    Tree->setObjectName("Tree");
    Model = new QFileSystemModel(this);
    Model->setReadOnly(true);
    const TFolderDialogOptions o = Owner.Options();
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (o & bfBrowseIncludeFiles) filters |= QDir::Files;
    Model->setFilter(filters);
    const QString root = QStr(ShellFolderPath(Owner.RootFolder()));
    // The root path makes the model load and watch that folder; the view needs setRootIndex
    // besides, or it would start at the top of the file system.
    Model->setRootPath(root);
    Tree->setModel(Model);
    Tree->setRootIndex(Model->index(root));
    // Column 0 holds the name; the model's other columns are not wanted in a folder tree.
    for (int c = 1; c < Model->columnCount(); ++c) Tree->hideColumn(c);
    Tree->setHeaderHidden(true);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    const bool hasText = !Owner.Text.empty();
    TextLabel->setVisible(hasText);
    TextLabel->setText(QStr(Owner.Text));
    // The text and the status line push the tree down, and its height shrinks to match, leaving 48
    // pixels for the buttons. With both, the tree starts at 66 and is 376 - 48 - 42 - 24 = 262
    // high; with neither, it starts at 8 and is 320 high.
    const int top = hasText ? 42 : 8;
    const bool status = o & bfStatusText;
    StatusLine->setGeometry(12, top, 294, 20);
    StatusLine->setVisible(status);
    Tree->setGeometry(12, top + (status ? 24 : 0), 294, 376 - 48 - top - (status ? 24 : 0));
    CancelBtn->setGeometry(318 - 12 - 80, 376 - 36, 80, 26);
    OkBtn->setGeometry(CancelBtn->x() - 8 - 80, 376 - 36, 80, 26);
    connect(OkBtn, &QPushButton::clicked, this, Guarded([this](bool) {
                // a check box or radio button copy hands its state back to the application's control
                if (CustomCopy && owner_.CustomButton && CustomCopy->isCheckable()) {
                    // Blocking keeps setChecked from running the control's toggle handlers. The
                    // earlier blocked state is put back, since the application may have blocked
                    // the control itself.
                    const bool blocked = owner_.CustomButton->blockSignals(true);
                    owner_.CustomButton->setChecked(CustomCopy->isChecked());
                    owner_.CustomButton->blockSignals(blocked);
                }
                done(mrOk);
            }));
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The selection model comes from setModel, so this must follow it; a later setModel would
    // bring a new one without this connection.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Guarded([this](const QModelIndex&, const QModelIndex&) { selectionChanged(); }));
}

void TFolderDialogForm::SetStatusText(const std::string& Text)
{
    status_ = Text;
    const bool path = owner_.Options() & bfShowPathInStatusArea;
    const QFontMetrics fm(StatusLine->font());
    // A path is shortened in the middle, so its start and its last folder stay readable; other
    // text loses its end.
    StatusLine->setText(fm.elidedText(QStr(Text), path ? Qt::ElideMiddle : Qt::ElideRight, StatusLine->width()));
}

// Gives the text as displayed, so one too long for the line comes back shortened.
std::string TFolderDialogForm::StatusText() const { return StdStr(StatusLine->text()); }

void TFolderDialogForm::EnableOK(bool Enable)
{
    OkBtn->setEnabled(Enable);
    if (CustomCopy && (owner_.Options() & bfSyncCustomButton)) CustomCopy->setEnabled(Enable);
}

bool TFolderDialogForm::SelectItem(const std::string& Path)
{
    QString p = QStr(Path);
    if (p.endsWith("/.")) p.chop(2);
    const QFileInfo fi(p);
    // A missing path, or a file while files are not shown, is refused and the selection stays as
    // it was.
    if (!fi.exists() || (!fi.isDir() && !(owner_.Options() & bfBrowseIncludeFiles))) return false;
    const QModelIndex i = Model->index(fi.absoluteFilePath());
    if (!i.isValid()) return false;
    // A change of the current index also runs selectionChanged, and through it the status line and
    // OnChange.
    Tree->setCurrentIndex(i);
    Tree->scrollTo(i);
    return true;
}

std::string TFolderDialogForm::SelectedPath() const
{
    const QModelIndex i = Tree->currentIndex();
    return i.isValid() ? StdStr(Model->filePath(i)) : std::string();
}

void TFolderDialogForm::selectionChanged()
{
    const std::string path = SelectedPath();
    const TFolderDialogOptions o = owner_.Options();
    // The selection governs OK only under bfFileSysDirsOnly; without that option the button keeps
    // its state.
    if (o & bfFileSysDirsOnly) EnableOK(!path.empty() && QFileInfo(QStr(path)).isDir());
    if (!path.empty()) {
        if (o & bfShowPathInStatusArea) SetStatusText(path);
        if (owner_.OnChange) owner_.OnChange();
    } else if (o & (bfFileSysDirsOnly | bfShowPathInStatusArea)) {
        SetStatusText("");
    }
}

TFolderDialog::TFolderDialog() = default;

std::string TFolderDialog::Directory() const { return form_ ? form_->SelectedPath() : directory_; }

void TFolderDialog::SetDirectory(const std::string& Value)
{
    directory_ = Value;
    if (form_) form_->SelectItem(Value);
}

// Settles conflicting options by comparing with the former ones, so that the newly added flag
// wins. If bfParentCenter was set and Value has both centre flags, bfParentCenter goes. If neither
// was set before, both stay and positionDialog prefers the parent when there is one.
void TFolderDialog::SetOptions(TFolderDialogOptions Value)
{
    const TFolderDialogOptions before = options_;
    if ((Value & bfScreenCenter) && (Value & bfParentCenter)) {
        if (before & bfParentCenter) Value &= ~bfParentCenter;
        else if (before & bfScreenCenter) Value &= ~bfScreenCenter;
    }
    if ((Value & bfBrowseForComputer) && !(before & bfBrowseForComputer)) {
        // Newly asking for computers also changes the root folder, which clearing the flag later
        // does not undo.
        root_ = sfoNetwork;
        Value &= ~(bfFileSysDirsOnly | bfFileSysAncestors | bfBrowseForPrinter);
    } else if ((Value & bfBrowseForPrinter) && !(before & bfBrowseForPrinter)) {
        Value &= ~(bfFileSysDirsOnly | bfDontGoBelowDomain | bfFileSysAncestors | bfBrowseForComputer);
    }
    // The path is shown in the status line, so asking for it brings bfStatusText along, and
    // removing bfStatusText takes the path option away. This step comes first: adding the path
    // option while dropping bfStatusText leaves both set.
    if ((Value & bfShowPathInStatusArea) && !(before & bfShowPathInStatusArea) && !(Value & bfStatusText))
        Value |= bfStatusText;
    if ((before & bfStatusText) && !(Value & bfStatusText) && (Value & bfShowPathInStatusArea))
        Value &= ~bfShowPathInStatusArea;
    options_ = Value;
}

void TFolderDialog::positionDialog(TFolderDialogForm& f)
{
    QWidget* parent = Parent ? Parent : QApplication::activeWindow();
    if ((options_ & bfParentCenter) && parent) {
        const QRect p = parent->frameGeometry();
        // Centred across the parent, a quarter of its height down. For a parent at 100,100 of 800
        // by 600 and a form 318 wide, that is 341,250.
        f.move(p.left() + p.width() / 2 - f.width() / 2, p.top() + p.height() / 4);
    } else if (options_ & bfScreenCenter || ((options_ & bfParentCenter) && !parent)) {
        // Parent centring also ends here when there is no parent window.
        const QRect s = f.screen() ? f.screen()->geometry() : QRect(0, 0, 1024, 768);
        f.move((s.width() - f.width()) / 2, (s.height() - f.height()) / 3);
    } else if (parent) {
        // Left and Top count from the parent's own area here, but from the screen in the branch
        // below.
        f.move(parent->mapToGlobal(QPoint(Left, Top)));
    } else {
        f.move(Left, Top);
    }
}

namespace {
// Copies look and state into a new button owned by parent. Anything other than a check box or
// radio button becomes a push button.
QAbstractButton* cloneButton(QAbstractButton* from, QWidget* parent)
{
    QAbstractButton* copy = nullptr;
    if (qobject_cast<QCheckBox*>(from)) copy = new QCheckBox(parent);
    else if (qobject_cast<QRadioButton*>(from)) copy = new QRadioButton(parent);
    else copy = new QPushButton(parent);
    copy->setText(from->text());
    copy->setCheckable(from->isCheckable());
    copy->setChecked(from->isChecked());
    copy->setToolTip(from->toolTip());
    copy->resize(from->size());
    // the copy's click runs the application control's click handlers
    QObject::connect(copy, &QAbstractButton::clicked, from, [from, copy] {
        // The state is passed on with signals blocked and clicked is then emitted by hand, so the
        // original's click handlers run but its toggle handlers do not.
        const bool blocked = from->blockSignals(true);
        from->setChecked(copy->isChecked());
        from->blockSignals(blocked);
        emit from->clicked(copy->isChecked());
    });
    return copy;
}
} // namespace

bool TFolderDialog::Execute()
{
    TFolderDialogForm form(*this);
    form.setWindowTitle(QStr(Title));
    TFolderDialogForm* previous = form_;
    form_ = &form;
    // Declared after the form, so it is destroyed first: form_ is put back before the form goes,
    // even on an exception.
    struct Restore {
        TFolderDialog* d;
        TFolderDialogForm* p;
        ~Restore() { d->form_ = p; }
    } restore{this, previous};
    positionDialog(form);
    if (!directory_.empty()) form.SelectItem(directory_);
    if (CustomButton) {
        try {
            form.CustomCopy = cloneButton(CustomButton, &form);
            if (options_ & bfAlignCustomButton) form.CustomCopy->move(13, form.CancelBtn->y() - 1);
            else form.CustomCopy->move(CustomButton->pos());
            if (options_ & bfResizeCustomButton) form.CustomCopy->resize(form.CancelBtn->size());
            else if (qobject_cast<QPushButton*>(CustomButton))
                form.CustomCopy->resize(form.CustomCopy->width(), form.CancelBtn->height());
            // The first selection was made before the copy existed, so the state that EnableOK may
            // have given OkBtn is taken over here.
            form.CustomCopy->setEnabled((options_ & bfSyncCustomButton) ? form.OkBtn->isEnabled()
                                                                         : CustomButton->isEnabled());
        } catch (...) {
            // The custom button is optional: if copying fails, the dialog goes on without it. The
            // pointer must be null again because EnableOK and the OK handler test it.
            delete form.CustomCopy;
            form.CustomCopy = nullptr;
        }
    }
    if (OnShow) OnShow();
    const int result = Dialogs().ShowModal(form);
    // Read before OnClose, so a handler that changes the selection does not alter the result.
    const std::string chosen = form.SelectedPath();
    if (OnClose) OnClose();
    if (result != mrOk) {
        // Cancelling forgets the stored folder, so the next run starts without a preselection;
        // DisplayName keeps its former value.
        directory_.clear();
        return false;
    }
    directory_ = chosen;
    // The last part of the path: "/home/docs" gives "docs", and the root "/" gives an empty name.
    DisplayName = StdStr(QFileInfo(QStr(chosen)).fileName());
    return true;
}
