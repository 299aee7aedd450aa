#pragma once
// TfrmSend: the error-mail form (export CreateFormEMS), "Send exception log". Opening it packs the program
// folder's exception log into "ExcMagic.cab" and attaches the cabinet (or, when packing fails, the log
// itself); "Send" mails the message through TKivSMTP with progress, and the status bar's first panel
// tells what the server answered.
#include "controls/status/friendly_status_bar.h"
#include "extlib/mail/cab_file.h"
#include "extlib/mail/kiv_msg.h"
#include "extlib/mail/kiv_smtp.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <string>

class TfrmSend : public QDialog {
public:
    TfrmSend();

    QLineEdit* EditHost;         // "Host:"
    QLineEdit* EditFromName;     // "From (Name):"
    QLineEdit* EditFromAccount;  // "From account:"
    QLineEdit* EditTo;           // "To:"
    QLineEdit* EditSubject;      // "Subject:"
    QLineEdit* EditCharSet;      // "CharSet:"
    QComboBox* ComboTextEncoding;// "TextEncoding:": "8Bit", "Base64"
    QPushButton* ButtonSend;
    QPushButton* BtnCancel;
    QPushButton* BtnExit;
    QProgressBar* ProgressEncoding;
    QProgressBar* ProgressSending;
    QPlainTextEdit* Memo1;       // the mail text
    TFriendlyStatusBar* StatusBar1;
    TKivMsg KivMsg1;
    TKivSMTP KivSMTP1;
    TCABFile CABFile1;

    void FormShow();
    void ButtonSendClick();
    void BtnCancelClick();
    void KivSMTP1Error(TObject* Sender, int Error, const std::string& Msg);
    void KivSMTP1BeforeSend(TObject* Sender);
    void KivSMTP1SendProgress(TObject* Sender, uint16_t Percent);
    void KivSMTP1AfterSend(TObject* Sender);

protected:
    void showEvent(QShowEvent* e) override;
};

// Names of the exception log and its cabinet in the program folder.
extern const char* const ExceptionLogName;
extern const char* const ExceptionLogCabinetName;
// The name the log carries when it is mailed itself (no cabinet could be made).
extern const char* const ExceptionLogAttachmentName;
// The design-time recipient of exception reports.
extern const char* const ExceptionReportAddress;
