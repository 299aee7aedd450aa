#pragma once
// A started program for GUI tests: private registry file, program folder and shell log, scripted dialogs,
// and the four forms created as the program creates them.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/data_windows/query_entering.h"
#include "app/main_window/host_dialog.h"
#include "app/main_window/main_window.h"
#include "app/main_window/project_viewer.h"
#include "app/startup.h"
#include "platform/os/registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"
#include "tests/common/loop_check_listener.h"
#include "tests/common/test_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quorvex-app-XXXXXX";
        root_ = mkdtemp(tmpl);
        home_ = root_ + "/home";
        setenv("QUORVEX_REGISTRY", (root_ + "/registry.reg").c_str(), 1);
        setenv("QUORVEX_HOME", home_.c_str(), 1);
        setenv("QUORVEX_SHELL_LOG", (root_ + "/shell.log").c_str(), 1);
        std::system(("mkdir -p " + home_).c_str());
        // The SQL editor window's word lists, as they lie beside the program.
        for (const char* words : {"mysql.dic", "mysql.ccm"})
            std::filesystem::copy_file(testing_support::sourceRoot() + "/app/words/" + words, home_ + "/" + words);
        oldDir_ = getcwd(nullptr, 0);
        chdir(home_.c_str());
        Dialogs().SetScripted(true);
        Dialogs().ClearAnswers();
        Dialogs().History.clear();
    }

    void TearDown() override
    {
        // The test's last action is over: nothing of it may be left while the program's windows still stand.
        if (const std::string left = testing_support::LeftAfterActions(); !left.empty())
            ADD_FAILURE() << "Left once control was back in the event loop: " << left;
        Stop();
        Dialogs().ClearAnswers();
        chdir(oldDir_);
        free(oldDir_);
        std::system(("rm -rf " + root_).c_str());
        unsetenv("QUORVEX_REGISTRY");
        unsetenv("QUORVEX_HOME");
        unsetenv("QUORVEX_SHELL_LOG");
    }

    // Starts the program's forms (a second call after Stop is a restart).
    void Start()
    {
        app_ = std::make_unique<TApplication>();
        CreateProgramForms(*app_);
        Mainfrm->show();
        QApplication::processEvents();
    }

    // Closes the main window as the user would and destroys the forms.
    void Stop()
    {
        if (!app_) return;
        if (Mainfrm) Mainfrm->close();
        app_.reset();
        DM1 = nullptr;
        CurrentHost.clear();
        WatchEnabled = false;
    }

    TMainfrm& main() { return *Mainfrm; }
    TfrmProjectViewer& viewer() { return *frmProjectViewer; }

    // Starts the program with the server's fields filled in and selects Database on it directly (without
    // listing the server's databases first); the selection must show no message.
    void selectServerDatabase(const testing_support::ServerParams& s, const std::string& database)
    {
        Dialogs().History.clear();
        Start();
        TFramehost* f = viewer().Framehost1;
        f->SetText(f->eHost, s.host);
        f->SetText(f->eUser, s.user);
        f->SetText(f->ePassword, s.password);
        f->SetText(f->eSocket, std::to_string(s.port));
        CurrentHost = s.host;
        viewer().LVDB->setCurrentItem(viewer().AddItem(viewer().LVDB, database, 1));
        main().Action("ActionSelectdb")->Execute();
        ASSERT_TRUE(Dialogs().History.empty()) << Dialogs().LastText();
    }

    // A new SQL editor window holding text.
    TfrmQueryEntering& newEditor(const std::string& text)
    {
        main().Action("ActionQueryNew")->Execute();
        auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
        EXPECT_NE(editor, nullptr);
        editor->SyntaxMemo->SetText(text);
        return *editor;
    }

    // A new SQL editor window (the project viewer's "New query") with Text typed into it key by key.
    TfrmQueryEntering& typedEditor(const std::string& Text)
    {
        viewer().sbNewquery->click();
        auto* editor = dynamic_cast<TfrmQueryEntering*>(frmQueryEntering.data());
        EXPECT_NE(editor, nullptr);
        for (const char c : Text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(editor->SyntaxMemo, &press);
        }
        return *editor;
    }

    // A double click on the item at Row of List (the press before it made the item current).
    static void doubleClick(QListWidget* List, int Row)
    {
        List->setCurrentRow(Row);
        const QPointF at = List->visualItemRect(List->item(Row)).center();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, List->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List->viewport(), &click);
    }

    // Queues the host dialog's answer: the fields given, then OK.
    static void answerHostDialog(std::string host, std::string user, std::string friendly = "",
                                 std::string password = "", bool remember = false, std::string confirm = "\x01")
    {
        Dialogs().AnswerModal([=](QDialog& d) {
            auto& f = dynamic_cast<TConnectFrm&>(d);
            f.eHost->setText(QStr(host));
            f.eUser->setText(QStr(user));
            f.eFriendly->setText(QStr(friendly));
            f.ePassword->setText(QStr(password));
            f.MaskEdit1->setText(QStr(confirm == "\x01" ? password : confirm));
            f.CBSjetise->setChecked(remember);
            f.BitBtn1->click();
        });
    }

    static std::string readValue(const std::string& key, const std::string& name)
    {
        TRegistry reg;
        if (!reg.OpenKey(key, false)) return "<no key>";
        if (!reg.ValueExists(name)) return "<none>";
        if (reg.GetDataType(name) == rdInteger) return std::to_string(reg.ReadInteger(name));
        return reg.ReadString(name);
    }

    static std::vector<std::string> captions(QListWidget* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(StdStr(list->item(i)->text()));
        return out;
    }

    static std::string readFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string root_, home_;
    char* oldDir_ = nullptr;
    std::unique_ptr<TApplication> app_;
};
