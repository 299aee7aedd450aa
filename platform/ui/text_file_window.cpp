#include "platform/ui/text_file_window.h"

#include "platform/os/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/long_text_view.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#include <sstream>

namespace {

// A desktop without a window manager gives a window no close button: Escape closes this one.
class TTextFileWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QWidget::keyPressEvent(e);
    }
};

}  // namespace

QWidget* OpenTextFile(const std::string& Path)
{
    if (ShellOpen(Path)) return nullptr;
    return ShowTextFile(Path);
}

QWidget* ShowTextFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A modal window takes all input: the viewer belongs to it, or the user could not reach the viewer.
    QWidget* above = QApplication::activeModalWidget();
    if (!above && Application) above = Application->MainForm();
    auto* window = new TTextFileWindow(above, Qt::Window);
    window->setObjectName("TextFileWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStr(Path));
    auto* view = new TLongTextView(window);
    view->setObjectName("TextFileView");
    // the program's reports line their columns up with blanks
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->SetText(text.str());
    auto* box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view);
    window->resize(720, 520);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
