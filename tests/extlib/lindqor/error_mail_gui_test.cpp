// The error mail end to end: the program's error-mail step opens the library's form, which packs the
// exception log into a cabinet and mails it to a real SMTP server (aiosmtpd); the cabinet that arrives,
// unpacked by cabextract, holds the log. Failures leave the form usable and never look like success.
#include "app/main_window/lindqor_binding.h"
#include "platform/core/sysutils.h"
#include "tests/app/program_fixture.h"
#include "tests/common/sent_input.h"
#include "tests/extlib/lindqor/lindqor_support.h"
#include "tests/extlib/mail/aiosmtpd_sink.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {

using extlib_test::AiosmtpdSink;

const std::string MailKey = "\\SOFTWARE\\NORVANE\\Pellmoor\\Mailsettings";

// What the form showed after a press of Send.
struct SendOutcome {
    std::string status;
    int progress = -1;
    bool cancelEnabled = true;
    bool waitCursor = true;
};

class ErrorMailTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        ASSERT_TRUE(sink_.error().empty()) << sink_.error();
        ASSERT_TRUE(hold_.Loaded());
        Start();
        TRegistry reg;
        reg.OpenKey(ProductSettingsKey, true);
        reg.WriteInteger("Automail", 1);
        reg.OpenKey(MailKey, true);
        reg.WriteString("OgServer", "127.0.0.1");
        reg.WriteString("Port", sink_.port());
        reg.WriteString("FromA", "quorvex@example.net");
        reg.WriteString("FromN", "Quorvex at the desk");
        // A log as the exception reporting writes it, large enough to be compressed in several blocks.
        for (int i = 0; i < 3000; ++i)
            log_ += "----- " + std::to_string(i) + " Access violation at address 0040" + std::to_string(i % 97) +
                    " in module 'Quorvex'. Read of address 00000000\r\n";
        std::ofstream(home_ + "/ExcMagic.Log", std::ios::binary) << log_;
    }

    // Presses Send once with the form as the settings left it, after Edit changed what it wants.
    static SendOutcome PressSend(QDialog& form, const std::function<void(QDialog&)>& Edit = nullptr)
    {
        if (Edit) Edit(form);
        Child<QPushButton>(form, "ButtonSend")->click();
        SendOutcome o;
        o.status = StdStr(form.findChild<QWidget*>("StatusBar1")->findChildren<QLabel*>().value(0)->text());
        o.progress = Child<QProgressBar>(form, "ProgressSending")->value();
        o.cancelEnabled = Child<QPushButton>(form, "BtnCancel")->isEnabled();
        o.waitCursor = QGuiApplication::overrideCursor() != nullptr;
        return o;
    }

    std::string unpackAttachment(const std::string& cabinet)
    {
        const std::string cab = root_ + "/received.cab";
        std::ofstream(cab, std::ios::binary) << cabinet;
        auto listing = extlib_test::runCommand("cabextract -l " + extlib_test::shellQuote(cab));
        EXPECT_NE(listing.output.find("ExcMagic.Log"), std::string::npos) << listing.output;
        auto r = extlib_test::runCommand("cabextract -q -d " + extlib_test::shellQuote(root_ + "/out") + " " +
                                         extlib_test::shellQuote(cab));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return readFile(root_ + "/out/ExcMagic.Log");
    }

    AiosmtpdSink sink_;
    LindqorHold hold_;
    std::string log_;
};

TEST_F(ErrorMailTest, PacksTheLogAndMailsTheCabinet)
{
    std::ofstream(home_ + "/ExcMagic.cab") << "a stale cabinet of an earlier report";
    SendOutcome sent;
    std::string to, subject;
    Dialogs().AnswerModal([&](QDialog& form) {
        to = StdStr(Child<QLineEdit>(form, "EditTo")->text());
        subject = StdStr(Child<QLineEdit>(form, "EditSubject")->text());
        EXPECT_EQ(StdStr(Child<QLineEdit>(form, "EditHost")->text()), "127.0.0.1");
        sent = PressSend(form);
        QApplication::processEvents();
        const QString shot = QCoreApplication::applicationDirPath() + "/lindqor_error_mail.png";
        EXPECT_TRUE(form.grab().save(shot, "PNG"));
        Child<QPushButton>(form, "BtnExit")->click();
    });
    main().SendErrorReportMail();
    ASSERT_EQ(Dialogs().History.size(), 1u);
    EXPECT_EQ(Dialogs().History[0].Result, mrOk);
    EXPECT_TRUE(hold_.LibraryDialogs().History.empty()) << hold_.LibraryDialogs().LastText();

    EXPECT_EQ(sent.status, "Bye") << "the server's goodbye after the accepted message";
    EXPECT_EQ(sent.progress, 100);
    EXPECT_FALSE(sent.cancelEnabled);
    EXPECT_FALSE(sent.waitCursor);

    ASSERT_TRUE(sink_.has(1));
    EXPECT_FALSE(sink_.has(2));
    const std::string envelope = sink_.stored(1, "env");
    EXPECT_EQ(envelope, "quorvex@example.net\n" + to);
    const std::string mail = sink_.stored(1, "eml");
    // the form's text goes base64-encoded; a prefix of a multiple of three bytes encodes the same in any text
    const QByteArray textStart = QByteArray("Sometimes it is hard to tell what").toBase64();
    EXPECT_NE(mail.find(textStart.toStdString()), std::string::npos) ;
    auto files = extlib_test::DecodedAttachments(mail);
    ASSERT_EQ(files.count("ExcMagic.cab"), 1u) << mail.substr(0, 2000);
    EXPECT_EQ(files["ExcMagic.cab"], readFile(home_ + "/ExcMagic.cab")) << "the cabinet of this report";
    EXPECT_EQ(unpackAttachment(files["ExcMagic.cab"]), log_);
    EXPECT_FALSE(subject.empty());
}

TEST_F(ErrorMailTest, FailuresLeaveTheFormUsableAndNeverLookLikeSuccess)
{
    std::vector<SendOutcome> outcomes;
    Dialogs().AnswerModal([&](QDialog& form) {
        // an address on which nobody listens at that port
        outcomes.push_back(PressSend(form, [](QDialog& f) {
            Child<QLineEdit>(f, "EditHost")->setText("127.0.0.2");
        }));
        // the server refuses the recipient
        outcomes.push_back(PressSend(form, [](QDialog& f) {
            Child<QLineEdit>(f, "EditHost")->setText("127.0.0.1");
            Child<QLineEdit>(f, "EditTo")->setText("reject@example.net");
        }));
        // no sender: the library's own handler shows the message
        outcomes.push_back(PressSend(form, [](QDialog& f) {
            Child<QLineEdit>(f, "EditTo")->setText("dba@example.net");
            Child<QLineEdit>(f, "EditFromAccount")->setText("");
        }));
        // corrected, the next press sends the message as the form now says
        outcomes.push_back(PressSend(form, [](QDialog& f) {
            Child<QLineEdit>(f, "EditFromAccount")->setText("quorvex@example.net");
        }));
    });
    main().SendErrorReportMail();
    ASSERT_EQ(outcomes.size(), 4u);

    EXPECT_EQ(outcomes[0].status, "An error occured while trying to connect...");
    EXPECT_EQ(outcomes[1].status, "Error: 5.1.1 No such user here");
    EXPECT_EQ(outcomes[2].status, "");
    EXPECT_EQ(outcomes[3].status, "Bye");
    for (const SendOutcome& o : outcomes) {
        EXPECT_FALSE(o.cancelEnabled);
        EXPECT_FALSE(o.waitCursor);
    }
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u);
    EXPECT_EQ(hold_.LibraryDialogs().History[0].Text, "\"From\" field not specified.");
    EXPECT_EQ(hold_.LibraryDialogs().History[0].Caption, "Lindqor");
    // the program's own exception handling never saw the library's error
    EXPECT_EQ(Dialogs().History.size(), 1u);
    ASSERT_TRUE(sink_.has(1));
    EXPECT_FALSE(sink_.has(2));
    EXPECT_EQ(sink_.stored(1, "env"), "quorvex@example.net\ndba@example.net");
}

// Cancel clicked while the message's lines go out (taken between two lines, as the send lets the program
// live): the send ends there, nothing is delivered, and the status bar tells the cancel, never the server's
// last answer (its yes to DATA) as the failure.
TEST_F(ErrorMailTest, ACancelWhileTheLinesGoOutIsToldAsTheCancel)
{
    SendOutcome cancelled;
    Dialogs().AnswerModal([&](QDialog& form) {
        auto* cancel = Child<QPushButton>(form, "BtnCancel");
        bool clicked = false;
        QObject::connect(Child<QProgressBar>(form, "ProgressSending"), &QProgressBar::valueChanged, cancel,
                         [cancel, &clicked](int value) {
                             if (value == 0 || value == 100 || std::exchange(clicked, true)) return;
                             QTimer::singleShot(0, cancel, [cancel] { testing_support::clickMiddle(cancel); });
                         });
        cancelled = PressSend(form);
        EXPECT_TRUE(clicked);
    });
    main().SendErrorReportMail();
    EXPECT_EQ(cancelled.status, "Error: Cancelled.");
    EXPECT_LT(cancelled.progress, 100);
    EXPECT_FALSE(cancelled.cancelEnabled);
    EXPECT_FALSE(sink_.has(1));
}

TEST_F(ErrorMailTest, WithoutACabinetTheLogItselfGoesAsExcMagicLog)
{
    // a folder where the cabinet would go: the writer cannot make it
    ASSERT_TRUE(CreateDir(home_ + "/ExcMagic.cab"));
    Dialogs().AnswerModal([&](QDialog& form) { PressSend(form); });
    main().SendErrorReportMail();
    EXPECT_TRUE(hold_.LibraryDialogs().History.empty()) << hold_.LibraryDialogs().LastText();
    ASSERT_TRUE(sink_.has(1));
    const auto files = extlib_test::DecodedAttachments(sink_.stored(1, "eml"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "ExcMagic.log");
    EXPECT_EQ(files.begin()->second, log_);
}

TEST_F(ErrorMailTest, WithoutLogNothingIsAttachedButTheMailCanStillGo)
{
    DeleteFile(home_ + "/ExcMagic.Log");
    SendOutcome sent;
    Dialogs().AnswerModal([&](QDialog& form) { sent = PressSend(form); });
    main().SendErrorReportMail();
    ASSERT_EQ(hold_.LibraryDialogs().History.size(), 1u);
    EXPECT_EQ(hold_.LibraryDialogs().History[0].Text, "Attachment not found!");
    EXPECT_FALSE(FileExists(home_ + "/ExcMagic.cab"));
    ASSERT_TRUE(sink_.has(1));
    EXPECT_TRUE(extlib_test::DecodedAttachments(sink_.stored(1, "eml")).empty());
}

} // namespace
