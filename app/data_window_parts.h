#pragma once
// The pieces of a data window that stand in for controls of their own: the navigator's button row, the
// find and filter dialogs (one call each) and the data-aware picture of the BLOB side panel. The windows
// reach them only through what is declared here.
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QToolButton;
class TDataSource;
class TDataSet;
class TField;
class TZDataset;

// The data navigator: 18 numbered buttons (0 First ... 11 Refresh, 12 Locate, 13 Filter, 14 Clear filter,
// 15..17 bookmarks). A button does its own action on the data source's dataset first, then OnClick runs
// with its number; Locate and Filter have no action of their own.
class TNavigatorBar : public QWidget {
public:
    enum { nbFirst, nbPriorJump, nbPrior, nbNext, nbNextJump, nbLast, nbInsert, nbDelete, nbEdit, nbPost,
           nbCancel, nbRefresh, nbLocate, nbFilter, nbClearFilter, nbAddBookmark, nbGotoBookmark,
           nbRemoveBookmarks, kButtonCount };
    explicit TNavigatorBar(QWidget* Parent = nullptr);
    TDataSource* DataSource = nullptr;
    // Records moved by the jump buttons.
    int Jump = 10;
    void SetHints(const std::vector<std::string>& Hints);
    void SetButtonVisible(int Button, bool Visible);
    QToolButton* Button(int Index) const { return buttons_[Index]; }
    // Presses a button as a click does.
    void Click(int Button);
    std::function<void(TNavigatorBar* Sender, int Button)> OnClick;

private:
    void DoAction(int Button);
    QToolButton* buttons_[kButtonCount] = {};
    std::vector<int> bookmarks_;
};

// Shows the find dialog for DataField of DataSet; nothing when either is unset.
void ExecuteFindDialog(TZDataset* DataSet, const std::string& DataField);
// The expression the filter dialog adds as a new last line of its text when it next opens (" AND " before
// it when the dataset already filters); emptied as it is used.
extern std::string FilterPreset;
// Shows the filter dialog over DataSet; true when it closed with OK (the dataset then filters by its text).
bool ExecuteFilterDialog(TZDataset* DataSet, const std::string& FilterField);

// The side panel's data-aware picture: shows the picture held by DataField of its data source's current
// record and, once the user loaded or pasted another one, writes it back into the field when the record
// is posted (the bytes of a loaded file as they are, a pasted picture as PNG). A value that is no picture
// shows nothing.
class TPictureView : public QLabel {
public:
    explicit TPictureView(QWidget* Parent = nullptr);
    ~TPictureView() override;
    void SetDataSource(TDataSource* Value);
    const std::string& DataField() const { return dataField_; }
    // Binds to the named field and shows its picture; empty unbinds and shows none.
    void SetDataField(const std::string& Value);
    const QImage& Picture() const { return image_; }
    // True once a picture was loaded, pasted or cleared since the field's value was read.
    bool PictureChanged() const { return changed_; }
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;
    // The clipboard requests of the window messages cut (0x0300), copy (0x0301) and paste (0x0302).
    void Perform(unsigned Message);
    // Shows Image (or nothing) without binding to a field (the query window's plain picture).
    void SetPicture(const QImage& Image);
    // Writes the picture into Field: the bytes it was loaded from, else the picture encoded as BMP.
    void WriteTo(TField* Field) const;

private:
    class Link;
    void readField();
    void writeField();
    std::unique_ptr<Link> link_;
    std::string dataField_;
    QImage image_;
    std::string bytes_;  // the encoded picture to write back
    bool changed_ = false;
};
