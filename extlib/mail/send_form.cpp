/*
 * Loads the mail settings and the exception log when the form is shown, then sends one message for
 * each completed Send click. Showing the form fills the fields from the registry and rebuilds the
 * attachment list; a send copies the fields into the message and then connects, sends and quits in
 * that order. Several sends from one showing therefore carry the same attachments, while the text
 * and addresses are taken anew. The SMTP callbacks write to the status panel that the click
 * handler also uses, and the handler reads that panel to learn whether an error is already shown.
 */
#include "extlib/mail/send_form.h"

#include "extlib/mail/mail_settings.h"
#include "platform/os/program_folder.h"
#include "platform/os/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QLabel>

const char* const ExceptionLogName = "ExcMagic.Log";
const char* const ExceptionLogCabinetName = "ExcMagic.cab";
const char* const ExceptionLogAttachmentName = "ExcMagic.log";
const char* const ExceptionReportAddress = "support@quorvex.example.org";

namespace {
const char* const WaitText = "Wait a moment, please";
const char* const ConnectFailedText = "An error occured while trying to connect...";
const char* const ErrorPrefix = "Error: ";
const char* const AttachmentMissingText = "Attachment not found!";
const char* const MemoLines[] = {
    "Sometimes it is hard to tell what happened from the report so I ask you to please describe in short what ",
    "were you doing at the time error occured."};

// Puts a label and an edit on one row, the label 3 pixels lower: y = 34 places it at 37. Both are
// children of parent, which deletes them.
QLineEdit* field(QWidget* parent, const char* caption, const char* name, int y, const char* text = "")
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(8, y + 3, 90, 14);
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setGeometry(100, y, 240, 21);
    return e;
}

QProgressBar* bar(QWidget* parent, const char* caption, const char* name, int y)
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(352, y, 150, 14);
    auto* b = new QProgressBar(parent);
    b->setObjectName(name);
    b->setRange(0, 100);
    b->setValue(0);
    b->setGeometry(352, y + 16, 154, 16);
    return b;
}
} // namespace

TfrmSend::TfrmSend()
{
    setObjectName("frmSend");
    setWindowTitle("Send exception log");
    // CustomizeWindowHint drops the default title-bar buttons and only the title is asked back, so
    // the title bar offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    setFixedSize(514, 382);

    EditHost = field(this, "Host:", "EditHost", 8);
    EditFromName = field(this, "From (Name):", "EditFromName", 34);
    EditFromAccount = field(this, "From account:", "EditFromAccount", 60);
    EditTo = field(this, "To:", "EditTo", 86, ExceptionReportAddress);
    EditSubject = field(this, "Subject:", "EditSubject", 112, "Admin exception report");
    EditCharSet = field(this, "CharSet:", "EditCharSet", 138, "ISO-8859-1");
    auto* l = new QLabel("TextEncoding:", this);
    l->setGeometry(8, 167, 90, 14);
    ComboTextEncoding = new QComboBox(this);
    ComboTextEncoding->setObjectName("ComboTextEncoding");
    ComboTextEncoding->addItems({"8Bit", "Base64"});
    ComboTextEncoding->setGeometry(100, 164, 120, 21);

    ProgressEncoding = bar(this, "Encoding", "ProgressEncoding", 8);
    ProgressSending = bar(this, "Sending", "ProgressSending", 50);
    ButtonSend = new QPushButton("Send", this);
    ButtonSend->setObjectName("ButtonSend");
    ButtonSend->setDefault(true);
    ButtonSend->setGeometry(352, 100, 75, 25);
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    // There is nothing to abort yet. ButtonSendClick enables the button once a connection stands
    // and disables it when the send ends.
    BtnCancel->setEnabled(false);
    BtnCancel->setGeometry(431, 100, 75, 25);
    BtnExit = new QPushButton("Exit", this);
    BtnExit->setObjectName("BtnExit");
    BtnExit->setGeometry(431, 160, 75, 25);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(8, 194, 498, 160);
    for (const char* line : MemoLines) Memo1->appendPlainText(line);

    StatusBar1 = new TFriendlyStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->AddPanel(300);
    StatusBar1->AddPanel(50);
    StatusBar1->setGeometry(0, 360, 514, 22);

    KivMsg1.CharSet = "ISO-8859-1";
    KivSMTP1.Port = "25";
    KivSMTP1.SendProgressStep = 2;
    KivSMTP1.TimeOut = 60000;
    // The callbacks capture this, and the object that calls them is a member of the form, so the
    // pointer stays valid for as long as KivSMTP1 exists.
    KivSMTP1.OnError = [this](TObject* s, int e, const std::string& m) { KivSMTP1Error(s, e, m); };
    KivSMTP1.OnBeforeSend = [this](TObject* s) { KivSMTP1BeforeSend(s); };
    KivSMTP1.OnSendProgress = [this](TObject* s, uint16_t p) { KivSMTP1SendProgress(s, p); };
    KivSMTP1.OnAfterSend = [this](TObject* s) { KivSMTP1AfterSend(s); };
    CABFile1.CompressionType = typMSZIP;
    CABFile1.LZXMemory = lzxHigh;

    connect(ButtonSend, &QPushButton::clicked, this, Guarded([this](bool) { ButtonSendClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, Guarded([this](bool) { BtnCancelClick(); }));
    connect(BtnExit, &QPushButton::clicked, this, Guarded([this](bool) { done(mrOk); }));
}

// Each show event runs FormShow, so showing the form again reloads the server and sender fields
// over what was typed there.
void TfrmSend::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Guarded([this] { FormShow(); })();
}

void TfrmSend::FormShow()
{
    TRegistry reg;
    reg.OpenKey(MailSettingsKey, true);
    // Reads one value by name. A name that is not there yet is written as an empty string, so the
    // entry exists in the registry after the first show.
    auto setting = [&reg](const char* name) {
        if (reg.ValueExists(name)) return reg.ReadString(name);
        reg.WriteString(name, "");
        return std::string();
    };
    EditHost->setText(QStr(setting(MailServerValue)));
    EditFromAccount->setText(QStr(setting(MailFromAddressValue)));
    EditFromName->setText(QStr(setting(MailFromNameValue)));
    KivSMTP1.Port = setting(MailPortValue);
    reg.CloseKey();

    // The log, the cabinet and the exchange files share the program folder, which is also the current
    // folder, so the cabinet always holds the log that the program has just written.
    const std::string folder = ProgramFolder();
    const std::string log = folder + ExceptionLogName;
    const std::string cabinet = folder + ExceptionLogCabinetName;
    // The old cabinet goes first because the existence test further down decides what is attached.
    // If it stayed and packing failed, the cabinet of an earlier error would be mailed.
    if (FileExists(cabinet)) DeleteFile(cabinet);
    if (FileExists(log)) {
        CABFile1.CABFile = cabinet;
        CABFile1.CABFileContents().Clear();
        CABFile1.CABFileContents().Add(log);
        try {
            TBusyScope busy;
            CABFile1.Execute();
        } catch (const Exception&) {
            // No cabinet: the log itself is attached below.
        }
    }
    // Cleared so that a second show does not attach the file twice. The cabinet is preferred, then
    // the plain log under its mail name; with neither, the user gets a message and the form stays
    // usable.
    KivMsg1.AttachedFiles().Clear();
    if (FileExists(cabinet))
        KivMsg1.AttachedFiles().Add(cabinet);
    else if (FileExists(log))
        KivMsg1.AttachedFiles().Add(log)->FileName = ExceptionLogAttachmentName;
    else
        Dialogs().ShowMessage(AttachmentMissingText);
    // Index 1 is "Base64". ButtonSendClick tests for the same index, so the order of the items in
    // the constructor must not change alone.
    ComboTextEncoding->setCurrentIndex(1);
}

// Runs a whole send within one click and has four ways out: no connection returns without Quit, an
// exception quits and is thrown on, a refused or aborted send quits and leaves an error text, and
// success quits and shows the reply.
void TfrmSend::ButtonSendClick()
{
    // This scope and the busy scope are locals, so they end on every way out, the rethrow
    // included.
    TCursorScope wait(crHourGlass);
    // The waits pump events so that Cancel works; any other click (Send again, Exit, a close) would
    // pull the connection or the message from under the send.
    TBusyScope busy(BtnCancel);
    StatusBar1->SetPanelText(0, WaitText);
    KivSMTP1.Host = StdStr(EditHost->text());
    KivMsg1.CharSet = StdStr(EditCharSet->text());
    // An index other than 1, also -1 for no selection, gives 8-bit text.
    KivMsg1.TextEncoding = ComboTextEncoding->currentIndex() == 1 ? teBase64 : te8Bit;
    KivMsg1.UserName = StdStr(EditFromName->text());
    KivMsg1.From = StdStr(EditFromAccount->text());
    KivMsg1.SendTo = StdStr(EditTo->text());
    KivMsg1.Subject = StdStr(EditSubject->text());
    // Without this a second send would add the memo's lines after those of the first.
    KivMsg1.Text().Clear();
    // split keeps empty parts, so blank lines survive and an empty memo gives one empty line.
    for (const QString& line : Memo1->toPlainText().split('\n')) KivMsg1.Text().Add(StdStr(line));
    // Built afresh from the fields on every send, so a corrected recipient is the one used.
    KivMsg1.RawLines().Clear();

    KivSMTP1.Connect();
    // The fixed text replaces whatever the error callback put into the panel during the connect.
    if (KivSMTP1.Failed()) {
        StatusBar1->SetPanelText(0, ConnectFailedText);
        return;
    }
    BtnCancel->setEnabled(true);
    bool sent = false;
    try {
        sent = KivSMTP1.SendMessage(KivMsg1);
    } catch (...) {
        // A message that cannot be sent (no sender, no recipient) is shown by the library's handler; the
        // connection is ended and the form is ready for another try.
        BtnCancel->setEnabled(false);
        KivSMTP1.Quit();
        StatusBar1->SetPanelText(0, "");
        // The bare throw keeps the original exception and its type for the wrapper around the
        // click handler.
        throw;
    }
    // Switched off before Quit, so a late click cannot call Abort once the send is over.
    BtnCancel->setEnabled(false);
    // rfind from position 0 is a starts-with test. A panel reading "Error: ..." is kept; one still
    // showing WaitText gets the prefix and the last reply, or SmtpCancelled when that reply is
    // empty.
    if (!sent) {
        // The error handler has shown the server's answer; an abort has none.
        if (StatusBar1->PanelText(0).rfind(ErrorPrefix, 0) != 0)
            StatusBar1->SetPanelText(0, ErrorPrefix + (KivSMTP1.ReplyText().empty() ? std::string(SmtpCancelled)
                                                                                     : KivSMTP1.ReplyText()));
        KivSMTP1.Quit();
        return;
    }
    KivSMTP1.Quit();
    StatusBar1->SetPanelText(0, KivSMTP1.ReplyText());
}

// Runs while ButtonSendClick is still inside SendMessage. It cleans nothing up itself: the status
// text and Quit follow there when the send returns.
void TfrmSend::BtnCancelClick() { KivSMTP1.Abort(); }

// ButtonSendClick looks for this prefix to tell that an error is already shown, so both must use
// the same constant.
void TfrmSend::KivSMTP1Error(TObject*, int, const std::string& Msg) { StatusBar1->SetPanelText(0, ErrorPrefix + Msg); }

void TfrmSend::KivSMTP1BeforeSend(TObject*) { ProgressSending->setValue(0); }

// The bar runs from 0 to 100, and Qt ignores a value outside that range.
void TfrmSend::KivSMTP1SendProgress(TObject*, uint16_t Percent) { ProgressSending->setValue(Percent); }

void TfrmSend::KivSMTP1AfterSend(TObject*) { StatusBar1->SetPanelText(0, KivSMTP1.ReplyText()); }
