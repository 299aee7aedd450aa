#pragma once
// The dialog service: every modal interaction (message boxes, confirmations, input boxes, file and folder
// dialogs, modal forms) goes through it. A test switches it to scripted mode, queues the answers and reads
// what was shown; in scripted mode nothing ever waits in a real modal loop.
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

class QDialog;
class QWidget;

// Message box flags and answers of the original's MessageBox.
constexpr unsigned MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04;
constexpr unsigned MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Modal results of forms and message dialogs.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8
};
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Buttons of a message dialog, a set of bits.
enum TMsgDlgBtn : unsigned {
    mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64, mbAll = 128
};

class TDialogService {
public:
    // One shown prompt: its kind ("message", "messagebox", "confirm", "input", "open", "save", "folder",
    // "modal"), caption, text and the answer it got.
    struct Shown {
        std::string Kind;
        std::string Caption;
        std::string Text;
        int Result = 0;
    };
    struct TextAnswer {
        std::string Text;
        bool Ok = true;
    };
    using ModalScript = std::function<void(QDialog& Form)>;

    // Scripted mode: prompts take queued answers; an unscripted prompt gets the cautious default (OK on a
    // plain message, otherwise Cancel or No; inputs and file dialogs are cancelled; forms close with mrCancel).
    void SetScripted(bool On) { scripted_ = On; }
    bool Scripted() const { return scripted_; }
    // Queue answers, consumed in order by the next prompts.
    void Answer(int Result) { queue_.emplace_back(Result); }
    void AnswerText(const std::string& Text, bool Ok = true) { queue_.emplace_back(TextAnswer{Text, Ok}); }
    // The next modal form runs Script while shown (fill fields, click a button); a form still open
    // afterwards closes with mrCancel.
    void AnswerModal(ModalScript Script) { queue_.emplace_back(std::move(Script)); }
    size_t PendingAnswers() const { return queue_.size(); }
    void ClearAnswers() { queue_.clear(); }

    // Runs with true before and false after every dialog's modal loop (and a scripted form's script), so that
    // the program knows an action taken in the dialog from one of the code that showed it. Never throws.
    std::function<void(bool Entering)> OnModalLoop;

    std::vector<Shown> History;
    // Text of the last shown prompt ("" when none).
    std::string LastText() const { return History.empty() ? std::string() : History.back().Text; }

    void ShowMessage(const std::string& Text);
    int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags);
    int MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons, int HelpContext = 0);
    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
    std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default);
    // Filter in the original's form: "Scripts(*.sql)|*.sql".
    bool OpenFile(const std::string& Title, const std::string& Filter, std::string& FileName);
    bool SaveFile(const std::string& Title, const std::string& Filter, std::string& FileName);
    bool BrowseFolder(const std::string& Title, std::string& Directory);
    // Shows the form modally; a modal result set while the form is being shown closes it at once.
    int ShowModal(QDialog& Form);

private:
    using Item = std::variant<int, TextAnswer, ModalScript>;
    bool take(Item& out);
    bool takeText(TextAnswer& out, const char* kind);
    int record(const char* kind, const std::string& caption, const std::string& text, int result);
    // OpenFile and SaveFile: the same steps, with the file dialog of the one or the other kind.
    bool pickFile(bool save, const std::string& Title, const std::string& Filter, std::string& FileName);
    bool scripted_ = false;
    std::deque<Item> queue_;
};

// The program's dialog service.
TDialogService& Dialogs();
