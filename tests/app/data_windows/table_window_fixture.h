#pragma once
// Table-window tests on a database of their own: blob views off, every window closed and the database dropped
// after each test.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"

#include <QMdiSubWindow>

#include <string>
#include <utility>

class TableWindowTest : public ServerCommands {
protected:
    // QuotedDatabase: the test's database as a statement names it (backquoted).
    explicit TableWindowTest(std::string QuotedDatabase) : quotedDb_(std::move(QuotedDatabase)) {}

    void SetUp() override
    {
        ServerCommands::SetUp();
        TfrmTable::BlobViewActive = TfrmQuery::BlobViewActive = false;
    }

    void TearDown() override
    {
        if (app_) main().MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const auto s = testing_support::sandboxServer()) run(*s, {"DROP DATABASE IF EXISTS " + quotedDb_});
        ServerCommands::TearDown();
    }

private:
    std::string quotedDb_;
};
