/*
 * Builds one set of server fields for two hosts, a modal dialog and an embeddable frame, and
 * checks what was typed. Each constructor calls Build first, which creates the widgets that all
 * other methods use. OK leads to Accept, which reports success through ConfirmTag; Cancel sets
 * CancelTag. The dialog also ends its modal loop, while the frame changes only its marks and
 * fields.
 */
#include "app/main_window/host_dialog.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QVBoxLayout>

const char* const PasswordsDifferText = "Password and confirmation differ!";

// The widget pointers have no value until this has run, so it must come before any other method.
// Owner becomes the parent of every widget and deletes them; grid has no parent until the outer
// layout adopts it at the end.
void THostFields::Build(QWidget* Owner)
{
    auto* grid = new QGridLayout;
    auto label = [&](const char* text, int row) {
        auto* l = new QLabel(text, Owner);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0x80, 0, 0));  // maroon
        l->setPalette(p);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto edit = [&](const char* name, int row) {
        auto* e = new QLineEdit(Owner);
        e->setObjectName(name);
        grid->addWidget(e, row, 1);
        return e;
    };
    lHost = label("Server:", 0);
    eHost = edit("eHost", 0);
    lFriendly = label("Friendly name:", 1);
    eFriendly = edit("eFriendly", 1);
    lSocket = label("TCP Socket:", 2);
    eSocket = edit("eSocket", 2);
    eSocket->setText("3306");
    lUser = label("User:", 3);
    eUser = edit("eUser", 3);
    lPassword = label("Password:", 4);
    ePassword = edit("ePassword", 4);
    ePassword->setEchoMode(QLineEdit::Password);
    lConfirm = label("Confirm pwd:", 5);
    MaskEdit1 = edit("MaskEdit1", 5);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    CBSjetise = new QCheckBox("Remember password for this serv.", Owner);
    CBSjetise->setObjectName("CBSjetise");
    // Row 6, column 0, one row high and two columns wide, so the long caption does not widen the
    // label column.
    grid->addWidget(CBSjetise, 6, 0, 1, 2);
    BitBtn1 = new QPushButton("OK", Owner);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton("Cancel", Owner);
    BitBtn2->setObjectName("BitBtn2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* v = new QVBoxLayout(Owner);
    v->addLayout(grid);
    v->addLayout(buttons);
    // The stretch takes up spare height, which keeps the fields together at the top of a taller
    // owner.
    v->addStretch();
}

std::string THostFields::Text(QLineEdit* e) const { return StdStr(e->text()); }
void THostFields::SetText(QLineEdit* e, const std::string& s) { e->setText(QStr(s)); }

// A refusal leaves ConfirmTag as it was, so a caller that reuses the fields has to reset it
// beforehand.
bool THostFields::Accept(bool ConfirmationMatters)
{
    if (eHost->text().isEmpty() || eUser->text().isEmpty()) return false;
    // Reached only when host and user are filled, so an incomplete form keeps its typed passwords;
    // a mismatch empties both fields.
    if (ConfirmationMatters && ePassword->text() != MaskEdit1->text()) {
        ePassword->clear();
        MaskEdit1->clear();
        return false;
    }
    // With host "db1" and no friendly name, the friendly name becomes "db1"; a typed one is kept.
    if (eFriendly->text().isEmpty()) eFriendly->setText(eHost->text());
    ConfirmTag = 5;
    return true;
}

TConnectFrm::TConnectFrm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle("Host data entry");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    Build(this);
    // A fixed dialog frame: the form's client size, or what the fields need when the font is larger.
    setFixedSize(QSize(234, 201).expandedTo(minimumSizeHint()));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn2Click(); }));
}

void TConnectFrm::showEvent(QShowEvent* e)
{
    // Centred on the screen, not over the main window.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        // move() places the frame; its centre goes to the middle of the screen
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(e);
}

void TConnectFrm::BitBtn1Click()
{
    // Differing passwords keep the dialog open so that the user can type them again; every other
    // outcome closes it (without the mark when the fields were incomplete).
    const bool complete = !eHost->text().isEmpty() && !eUser->text().isEmpty();
    // Tested ahead of Accept, which would clear the fields without a message and return the same
    // false as for missing fields. After this block Accept can refuse only for an empty host or
    // user.
    if (complete && ePassword->text() != MaskEdit1->text()) {
        ePassword->clear();
        MaskEdit1->clear();
        Dialogs().MessageBox(PasswordsDifferText, "Host data entry", MB_OK | MB_ICONWARNING);
        ePassword->setFocus();
        return;
    }
    Accept(true);
    // mrOk is returned even when Accept refused, so the caller must read ConfirmTag to learn
    // whether the fields are valid.
    done(mrOk);
}

void TConnectFrm::BitBtn2Click()
{
    CancelTag = 5;
    done(mrCancel);
}

TFramehost::TFramehost(QWidget* Parent) : QFrame(Parent)
{
    Build(this);
    setFixedWidth(236);
    BitBtn1->setDefault(true);
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this](bool) { BitBtn2Click(); }));
}

void TFramehost::BitBtn1Click()
{
    // The frame stays in place between attempts, so the mark of an earlier success is removed
    // before the new check.
    ConfirmTag = 0;
    // An empty confirmation switches the comparison off: password "x" with nothing in MaskEdit1 is
    // accepted, while "y" there clears both fields and leaves ConfirmTag 0.
    Accept(!MaskEdit1->text().isEmpty());
}

// Only the mark is set; the frame stays visible, and the fields and ConfirmTag keep their values.
void TFramehost::BitBtn2Click() { CancelTag = 5; }
