#pragma once
// Table-window tests on a database of their own: blob views off, every window closed and the database dropped
// after each test.
#include "tests/app/server_fixture.h"

#include "app/data_windows/data_windows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <string>
#include <utility>

// Text typed key by key into the grid's cell editor of Field in the current row, over what the cell held.
inline void TypeIntoCell(TDataWindow* w, const char* Field, const QString& Text)
{
    w->ExDBGrid1->SetSelectedIndex(w->DataSet()->FieldByName(Field)->Index());
    w->ExDBGrid1->SetEditorMode(true);
    QLineEdit* cell = w->ExDBGrid1->InplaceEditor();
    ASSERT_NE(cell, nullptr);
    cell->selectAll();
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(cell, &press);
    }
}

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
