/*
 * Builds the mail settings dialog in code and moves its values between the controls and the
 * registry. Showing the form loads them through FormShow, and the Exit button stores them through
 * btnExitClick. Between the two, edits live only in the controls, so closing the dialog any other
 * way does not store them.
 */
#include "extlib/mail/bugreport_form.h"

#include "extlib/mail/mail_settings.h"
#include "platform/os/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QVBoxLayout>

const char* const DefaultOutgoingServer = "mail.quorvex.example.org";

namespace {
// The coordinates are the caption's top left corner; the edit sits 15 pixels lower, so a pair
// takes up 36 pixels in height. Both widgets belong to parent, which deletes them, so the returned
// pointer must not be freed.
QLineEdit* field(QWidget* parent, const char* caption, const char* name, int x, int y, int w)
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(x, y, w, 14);
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y + 15, w, 21);
    return e;
}
} // namespace

TfrmBugreport::TfrmBugreport()
{
    setObjectName("frmBugreport");
    setWindowTitle("Settings for automatic error mailing");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setFixedSize(427, 158);

    eServer = field(this, "Outgoing server:", "eServer", 8, 8, 201);
    eServer->setText(DefaultOutgoingServer);
    eUID = field(this, "User ID:", "eUID", 216, 8, 201);
    eFromA = field(this, "From (address):", "eFromA", 8, 52, 201);
    eFromN = field(this, "From (name):", "eFromN", 216, 52, 201);
    ePort = field(this, "Port:", "ePort", 8, 96, 65);
    ePort->setText("25");

    rgEncoding = new QGroupBox("Encoding", this);
    rgEncoding->setObjectName("rgEncoding");
    rgEncoding->setGeometry(88, 92, 160, 58);
    auto* box = new QVBoxLayout(rgEncoding);
    box->setContentsMargins(8, 2, 8, 2);
    // The two buttons share a parent, so Qt lets only one be checked at a time. EncodingIndex
    // relies on this when it looks at rbCode alone.
    rbMime = new QRadioButton("uuMime", rgEncoding);
    rbCode = new QRadioButton("uuCode", rgEncoding);
    box->addWidget(rbMime);
    box->addWidget(rbCode);
    rbMime->setChecked(true);

    btnExit = new QPushButton("Exit", this);
    btnExit->setObjectName("btnExit");
    btnExit->setGeometry(342, 118, 75, 25);
    connect(btnExit, &QPushButton::clicked, this, Guarded([this](bool) { btnExitClick(); }));
}

// Every index other than 1 selects rbMime, so an unexpected number in the registry still leaves a
// valid choice.
void TfrmBugreport::SetEncodingIndex(int Index)
{
    (Index == 1 ? rbCode : rbMime)->setChecked(true);
}

void TfrmBugreport::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs at every show event, not just the first, so text that was not stored is replaced by
    // what the registry holds.
    Guarded([this] { FormShow(); })();
}

void TfrmBugreport::FormShow()
{
    TRegistry reg;
    reg.OpenKey(MailSettingsKey, true);
    // btnExitClick writes the same value names one by one, so a field added here needs a line
    // there too.
    const std::pair<const char*, QLineEdit*> texts[] = {{MailServerValue, eServer}, {MailUserValue, eUID},
                                                         {MailFromAddressValue, eFromA}, {MailFromNameValue, eFromN},
                                                         {MailPortValue, ePort}};
    for (const auto& [name, edit] : texts) {
        if (reg.ValueExists(name))
            edit->setText(QStr(reg.ReadString(name)));
        else
            reg.WriteString(name, "");
    }
    if (reg.ValueExists(MailEncodeValue))
        SetEncodingIndex(reg.ReadInteger(MailEncodeValue));
    else
        reg.WriteInteger(MailEncodeValue, 0);
    reg.CloseKey();
}

void TfrmBugreport::btnExitClick()
{
    TRegistry reg;
    reg.OpenKey(MailSettingsKey, true);
    reg.WriteString(MailServerValue, StdStr(eServer->text()));
    reg.WriteString(MailUserValue, StdStr(eUID->text()));
    reg.WriteString(MailFromAddressValue, StdStr(eFromA->text()));
    reg.WriteString(MailFromNameValue, StdStr(eFromN->text()));
    reg.WriteString(MailPortValue, StdStr(ePort->text()));
    // The encoding is the one value kept as an integer, matching ReadInteger in FormShow; the port
    // is stored as text.
    reg.WriteInteger(MailEncodeValue, EncodingIndex());
    reg.CloseKey();
    // Comes last so that the settings are stored before the dialog closes and its caller goes on.
    done(mrOk);
}
