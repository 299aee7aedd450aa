// TMainfrm: where SQL text that the program made for the user (a CREATE TABLE statement, a borrowed table
// script) opens for review. Today it opens in a plain text window of the workspace; this is the one place
// to switch when the SQL editor window opens such text.
#include "app/main_window.h"
#include "platform/ui/qt_text.h"

#include <QMdiSubWindow>
#include <QPlainTextEdit>

void TMainfrm::OpenSqlText(const std::vector<std::string>& Lines)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName("SqlText");
    QFont f("Courier New");
    f.setStyleHint(QFont::Monospace);
    edit->setFont(f);
    QStringList text;
    for (const std::string& l : Lines) text << QStr(l);
    edit->setPlainText(text.join('\n'));
    QMdiSubWindow* w = MdiArea->addSubWindow(edit);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle("Query");
    w->resize(500, 300);
    w->show();
}
