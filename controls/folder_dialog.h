#pragma once
// TFolderDialog: a folder chooser that returns the chosen folder's path in Directory. It is our own form
// (a folder tree, a status line, OK, Cancel and an optional copy of an application button), offering the
// hooks of a browse-for-folder dialog: initialised, selection changed, set status text, enable OK, select
// an item. The form runs through the dialog service, so tests script it.
#include <QAbstractButton>
#include <QDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <string>

enum TFolderDialogOption : uint16_t {
    bfFileSysDirsOnly = 1 << 0,
    bfDontGoBelowDomain = 1 << 1,
    bfStatusText = 1 << 2,
    bfFileSysAncestors = 1 << 3,
    bfBrowseForComputer = 1 << 4,
    bfBrowseForPrinter = 1 << 5,
    bfBrowseIncludeFiles = 1 << 6,
    bfShowPathInStatusArea = 1 << 7,
    bfSyncCustomButton = 1 << 8,
    bfAlignCustomButton = 1 << 9,
    bfScreenCenter = 1 << 10,
    bfParentCenter = 1 << 11,
    bfResizeCustomButton = 1 << 12,
};
using TFolderDialogOptions = uint16_t;
constexpr TFolderDialogOptions FolderDialogDefaultOptions = 2949;

enum TShellFolder {
    sfoDesktopExpanded, sfoDesktop, sfoPrograms, sfoControlPanel, sfoPrinters, sfoPersonal, sfoFavorites,
    sfoStartup, sfoRecent, sfoSendto, sfoRecycleBin, sfoStartMenu, sfoDesktopDirectory, sfoMyComputer,
    sfoNetwork, sfoNetworkNeighborhood, sfoFonts, sfoTemplates, sfoCommonStartMenu, sfoCommonPrograms,
    sfoCommonStartup, sfoCommonDesktopDirectory, sfoAppData, sfoPrintHood
};

// The folder a root stands for on this system. Roots without a file-system folder of their own here (the
// network, printers, the control panel, the recycle bin) and the whole namespace give the file-system root.
std::string ShellFolderPath(TShellFolder Folder);

class TFolderDialog;

// The live chooser of one Execute.
class TFolderDialogForm : public QDialog {
public:
    explicit TFolderDialogForm(TFolderDialog& Owner);
    QLabel* TextLabel;     // the instruction line (hidden when empty)
    QTreeView* Tree;
    QFileSystemModel* Model;
    QLabel* StatusLine;    // shown with bfStatusText
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QAbstractButton* CustomCopy = nullptr;  // the copy of the application's custom button

    // The hooks.
    void SetStatusText(const std::string& Text);
    std::string StatusText() const;
    void EnableOK(bool Enable);
    // Selects the item of a path; false when it is no existing folder (or file, with files listed).
    bool SelectItem(const std::string& Path);
    // Path of the current selection ("" when none).
    std::string SelectedPath() const;

private:
    void selectionChanged();
    TFolderDialog& owner_;
    std::string status_;
};

class TFolderDialog {
public:
    TFolderDialog();

    std::string Title = "Browse for Folder";
    std::string Text;  // the instruction line; empty: none
    // The chosen path after Execute; while the form is shown, the path of the selection.
    std::string Directory() const;
    void SetDirectory(const std::string& Value);
    TFolderDialogOptions Options() const { return options_; }
    // Applies the option rules: of the two centring options the newly set one wins; browsing for computers
    // roots at the network and drops the file-system options; browsing for printers drops the others;
    // showing the path asks for a status line, and dropping the status line drops showing the path.
    void SetOptions(TFolderDialogOptions Value);
    TShellFolder RootFolder() const { return root_; }
    void SetRootFolder(TShellFolder Value) { root_ = Value; }
    // An application control (check box, radio button or push button) copied into the live form.
    QAbstractButton* CustomButton = nullptr;
    // The dialog's place relative to the parent's client area when neither centring option is set.
    int Left = 0, Top = 0;
    QWidget* Parent = nullptr;
    std::function<void()> OnShow;
    std::function<void()> OnChange;
    std::function<void()> OnClose;
    std::string DisplayName;  // of the chosen item

    bool Execute();
    // The form of the running Execute (nullptr otherwise).
    TFolderDialogForm* Form() const { return form_; }

private:
    friend class TFolderDialogForm;
    void positionDialog(TFolderDialogForm& f);
    TFolderDialogOptions options_ = FolderDialogDefaultOptions;
    TShellFolder root_ = sfoDesktopExpanded;
    std::string directory_;
    TFolderDialogForm* form_ = nullptr;
};
