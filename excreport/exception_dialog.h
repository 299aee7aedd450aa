#pragma once
// The exception dialog: the message beside an error icon, OK, Details and Terminate, and the detail tabs
// (Call Stack, Registers and the application's custom tab) that the reporter's options ask for. It opens
// compact (only the message) or detailed (with the tabs), and shows modally through the dialog service.
#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

class TExcDialog : public QDialog {
public:
    // Builds the dialog from the reporter's options, lists and CustomTab caption.
    TExcDialog(const std::string& Title, const std::string& Message, const std::string& CustomTab,
               QWidget* Parent = nullptr);

    QPushButton* OkButton;         // 1000
    QPushButton* DetailsButton;    // 1001
    QPushButton* TerminateButton;  // 1002
    QTabBar* Tabs;                 // 8000; each tab's data is its edit's id
    QLabel* Icon;                  // 9000
    QLabel* MessageText;           // 2000
    QPlainTextEdit* CallStackText; // 3000
    QPlainTextEdit* RegisterText;  // 4000
    QPlainTextEdit* CustomText;    // 5000

    bool Detailed() const { return detailed_; }
    int CompactHeight() const { return compactHeight_; }
    int FullHeight() const { return fullHeight_; }

    void DetailsClick();
    void TerminateClick();
    void TabChange(int Index);

private:
    void applySize();
    bool detailed_ = false;
    int compactHeight_ = 0, fullHeight_ = 0, width_ = 0;
};

// Shows the dialog modally (through the dialog service), owned by the application's main window. The
// dialog service records ExceptionText (the exception's own message) as the prompt's text.
void ShowExceptionDialog(const std::string& Title, const std::string& Message, const std::string& CustomTab,
                         const std::string& ExceptionText);
