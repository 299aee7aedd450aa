#include "platform/ui/dialogs.h"

#include "platform/core/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/modal_loop.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWindow>

TDialogService& Dialogs()
{
    static TDialogService service;
    return service;
}

bool TDialogService::take(Item& out)
{
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

bool TDialogService::takeText(TextAnswer& out, const char* kind)
{
    Item item;
    if (!take(item)) return false;
    if (auto* t = std::get_if<TextAnswer>(&item)) {
        out = *t;
        return true;
    }
    if (auto* r = std::get_if<int>(&item)) {
        out.Ok = *r == mrOk || *r == mrYes;
        return true;
    }
    throw Exception(std::string("Scripted answer does not fit the ") + kind + " prompt");
}

int TDialogService::record(const char* kind, const std::string& caption, const std::string& text, int result)
{
    History.push_back({kind, caption, text, result});
    return result;
}

namespace {
QWidget* activeParent() { return QApplication::activeWindow(); }

// A message box at least as wide as its title: a short message under a long caption would otherwise show
// the caption cut short in the window manager's title bar. A window manager centres the caption in the bar,
// so the room it needs is the caption and, on either side, as much as the wider side holds (the close,
// maximise and minimise buttons, each about as wide as the bar is high).
//
// The room is a part of the box's own layout (an empty item as wide as the title needs, beside the
// buttons), never a width set on the window after the box has sized itself: the box sizes itself when
// shown and again at every layout request, so a width set beside that is undone at the next request and
// set again, the window manager gets the two sizes in turn and the window ends at whichever it answered
// last. Nor is it a least width of the text, which would take the place of the text's own width.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override
    {
        FitTitle();
        QMessageBox::showEvent(e);
        // The box was placed before it took its size: centred again over its window (or the screen).
        const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        QRect area = over && over->isVisible() ? over->frameGeometry() : QRect();
        if (area.isEmpty() && screen()) area = screen()->availableGeometry();
        if (!area.isEmpty()) move(area.center() - QPoint(width() / 2, height() / 2));
        PlaceOnScreen(*this);
    }
    void changeEvent(QEvent* e) override
    {
        QMessageBox::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::WindowTitleChange) FitTitle();
    }

private:
    // The width the title bar needs to show the title whole.
    int TitleWidth() const
    {
        QFont titleFont = font();
        titleFont.setBold(true);
        const QFontMetrics fm(titleFont);
        const int side = 3 * (fm.height() + 6) + 12;
        int wanted = fm.horizontalAdvance(windowTitle()) + 2 * side;
        if (QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
        return wanted;
    }
    // Puts (or sizes) the title's room in the row of the buttons, across every column.
    void FitTitle()
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!grid) return;
        const QMargins margins = grid->contentsMargins();
        const int room = std::max(0, TitleWidth() - margins.left() - margins.right());
        if (grid->indexOf(titleRoom_) < 0) {
            int row = grid->rowCount() - 1, column = 0, rows = 1, columns = 1;
            if (auto* buttons = findChild<QWidget*>("qt_msgbox_buttonbox"); buttons && grid->indexOf(buttons) >= 0)
                grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rows, &columns);
            titleRoom_ = new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->addItem(titleRoom_, row, 0, 1, grid->columnCount());
        } else {
            titleRoom_->changeSize(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->invalidate();
        }
    }
    QSpacerItem* titleRoom_ = nullptr;  // owned by the layout
};

QString appTitle() { return Application ? QStr(Application->Title) : QString(); }
} // namespace

TModalLoop::TModalLoop(const TDialogService& Service) : hook_(Service.OnModalLoop)
{
    if (hook_) hook_(true);
}

TModalLoop::~TModalLoop()
{
    if (hook_) hook_(false);
    TBusyScope::DialogLoopEnded();
}

namespace {

// The original's filter "Name|*.ext|Name2|*.e2" as Qt's "Name (*.ext);;Name2 (*.e2)".
QString qtFilter(const std::string& filter)
{
    QStringList parts = QStr(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}
} // namespace

void TDialogService::ShowMessage(const std::string& Text)
{
    if (scripted_) {
        // a queued number acknowledges a plain message; a queued text or form script waits for its prompt
        if (!queue_.empty() && std::holds_alternative<int>(queue_.front())) queue_.pop_front();
        record("message", "", Text, mrOk);
        return;
    }
    record("message", "", Text, mrOk);
    TModalLoop loop(*this);
    TMessageBox box(QMessageBox::Information, appTitle(), QStr(Text), QMessageBox::Ok, activeParent());
    box.exec();
}

int TDialogService::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    const unsigned buttons = Flags & 0x0F;
    if (scripted_) {
        Item item;
        int result = buttons == MB_OK ? IDOK : (buttons == MB_OKCANCEL ? IDCANCEL : (buttons == MB_YESNO ? IDNO : IDCANCEL));
        if (take(item)) {
            if (auto* r = std::get_if<int>(&item))
                result = *r;
            else
                throw Exception("Scripted answer does not fit the message box");
        }
        return record("messagebox", Caption, Text, result);
    }
    QMessageBox::StandardButtons qb = QMessageBox::Ok;
    if (buttons == MB_OKCANCEL) qb = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == MB_YESNO) qb = QMessageBox::Yes | QMessageBox::No;
    if (buttons == MB_YESNOCANCEL) qb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (Flags & 0xF0) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    }
    const int r = [&] {
        TModalLoop loop(*this);
        TMessageBox box(icon, QStr(Caption), QStr(Text), qb, activeParent());
        return box.exec();
    }();
    int result = IDOK;
    if (r == QMessageBox::Cancel) result = IDCANCEL;
    if (r == QMessageBox::Yes) result = IDYES;
    if (r == QMessageBox::No) result = IDNO;
    return record("messagebox", Caption, Text, result);
}

int TDialogService::MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons, int)
{
    if (scripted_) {
        int result = Buttons == mbOK ? mrOk : (Buttons & mbCancel) ? mrCancel : (Buttons & mbNo) ? mrNo : mrOk;
        Item item;
        if (take(item)) {
            if (auto* r = std::get_if<int>(&item))
                result = *r;
            else
                throw Exception("Scripted answer does not fit the message dialog");
        }
        return record("confirm", "", Text, result);
    }
    QMessageBox::StandardButtons qb;
    if (Buttons & mbYes) qb |= QMessageBox::Yes;
    if (Buttons & mbNo) qb |= QMessageBox::No;
    if (Buttons & mbOK) qb |= QMessageBox::Ok;
    if (Buttons & mbCancel) qb |= QMessageBox::Cancel;
    if (Buttons & mbAbort) qb |= QMessageBox::Abort;
    if (Buttons & mbRetry) qb |= QMessageBox::Retry;
    if (Buttons & mbIgnore) qb |= QMessageBox::Ignore;
    if (Buttons & mbAll) qb |= QMessageBox::YesToAll;
    static const QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                              QMessageBox::Question, QMessageBox::NoIcon};
    static const char* captions[] = {"Warning", "Error", "Information", "Confirm", ""};
    const int r = [&] {
        TModalLoop loop(*this);
        TMessageBox box(icons[Type], captions[Type], QStr(Text), qb, activeParent());
        return box.exec();
    }();
    int result = mrNone;
    switch (r) {
    case QMessageBox::Yes: result = mrYes; break;
    case QMessageBox::No: result = mrNo; break;
    case QMessageBox::Ok: result = mrOk; break;
    case QMessageBox::Cancel: result = mrCancel; break;
    case QMessageBox::Abort: result = mrAbort; break;
    case QMessageBox::Retry: result = mrRetry; break;
    case QMessageBox::Ignore: result = mrIgnore; break;
    case QMessageBox::YesToAll: result = mrAll; break;
    default: result = mrCancel; break;
    }
    return record("confirm", "", Text, result);
}

bool TDialogService::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    if (scripted_) {
        TextAnswer a{"", false};
        if (takeText(a, "input") && a.Ok) Value = a.Text;
        record("input", Caption, Prompt, a.Ok ? mrOk : mrCancel);
        return a.Ok;
    }
    bool ok = false;
    TModalLoop loop(*this);
    QString v = QInputDialog::getText(activeParent(), QStr(Caption), QStr(Prompt), QLineEdit::Normal, QStr(Value), &ok);
    if (ok) Value = StdStr(v);
    record("input", Caption, Prompt, ok ? mrOk : mrCancel);
    return ok;
}

std::string TDialogService::InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default)
{
    std::string v = Default;
    return InputQuery(Caption, Prompt, v) ? v : Default;
}

bool TDialogService::pickFile(bool save, const std::string& Title, const std::string& Filter, std::string& FileName)
{
    const char* kind = save ? "save" : "open";
    if (scripted_) {
        TextAnswer a{"", false};
        if (takeText(a, kind) && a.Ok) FileName = a.Text;
        record(kind, Title, Filter, a.Ok ? mrOk : mrCancel);
        return a.Ok;
    }
    TModalLoop loop(*this);
    QString f = save ? QFileDialog::getSaveFileName(activeParent(), QStr(Title), QStr(FileName), qtFilter(Filter))
                     : QFileDialog::getOpenFileName(activeParent(), QStr(Title), QStr(FileName), qtFilter(Filter));
    record(kind, Title, Filter, f.isEmpty() ? mrCancel : mrOk);
    if (f.isEmpty()) return false;
    FileName = StdStr(f);
    return true;
}

bool TDialogService::OpenFile(const std::string& Title, const std::string& Filter, std::string& FileName)
{
    return pickFile(false, Title, Filter, FileName);
}

bool TDialogService::SaveFile(const std::string& Title, const std::string& Filter, std::string& FileName)
{
    return pickFile(true, Title, Filter, FileName);
}

bool TDialogService::BrowseFolder(const std::string& Title, std::string& Directory)
{
    if (scripted_) {
        TextAnswer a{"", false};
        if (takeText(a, "folder") && a.Ok) Directory = a.Text;
        if (!a.Ok) Directory.clear();
        record("folder", Title, "", a.Ok ? mrOk : mrCancel);
        return a.Ok;
    }
    TModalLoop loop(*this);
    QString d = QFileDialog::getExistingDirectory(activeParent(), QStr(Title), QStr(Directory));
    record("folder", Title, "", d.isEmpty() ? mrCancel : mrOk);
    Directory = StdStr(d);
    return !d.isEmpty();
}

namespace {
// Swallows the form's show event, so that a second show of it runs none of its own showing code.
class TShowSwallower : public QObject {
public:
    bool eventFilter(QObject*, QEvent* E) override { return E->type() == QEvent::Show; }
};

// Shows a modal form. A form that finishes while it is being shown (its show handler found nothing to show
// and called done) is hidden before its window is put up, and Qt then puts the window up anyway, modal, with
// the form taken for hidden: every other window would stay blocked for good, also after the form is gone.
// Such a window is shown once more without telling the form and hidden properly, which lets the others go.
void showModalForm(QDialog& Form)
{
    Form.show();
    const QWindow* window = Form.windowHandle();
    if (Form.isVisible() || !window || !window->isVisible()) return;
    TShowSwallower swallow;
    Form.installEventFilter(&swallow);
    Form.show();
    Form.removeEventFilter(&swallow);
    Form.hide();
}

// Ends a modal form's loop once the form is no longer shown, however it went: finished, hidden by its own
// code, or deleted while shown (a loop left running then would hold the program's input for good).
class TShownWatch : public QObject {
public:
    TShownWatch(QDialog& Form, QEventLoop& Loop) : loop_(Loop)
    {
        connect(&Form, &QDialog::finished, &Loop, &QEventLoop::quit);
        connect(&Form, &QObject::destroyed, &Loop, &QEventLoop::quit);
        Form.installEventFilter(this);
    }

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        // a window the window system unmaps (minimized) is still shown
        if (E->type() == QEvent::Hide && !static_cast<QWidget*>(Receiver)->isVisible()) loop_.quit();
        return QObject::eventFilter(Receiver, E);
    }

private:
    QEventLoop& loop_;
};
} // namespace

// The record's text is the form's "ShownText" property (empty when it has none).
int TDialogService::ShowModal(QDialog& Form)
{
    const std::string caption = StdStr(Form.windowTitle());
    Form.setResult(mrNone);
    Form.setWindowModality(Qt::ApplicationModal);
    if (scripted_) {
        Item item;
        const bool have = take(item);
        TModalLoop loop(*this);
        showModalForm(Form);
        if (Form.isVisible() && have) {
            if (auto* r = std::get_if<int>(&item)) {
                Form.done(*r);
            } else if (auto* s = std::get_if<ModalScript>(&item)) {
                (*s)(Form);
            } else {
                Form.done(mrCancel);
                throw Exception("Scripted answer does not fit the modal form " + caption);
            }
        }
        if (Form.isVisible()) Form.done(mrCancel);
        return record("modal", caption, StdStr(Form.property("ShownText").toString()), Form.result());
    }
    TModalLoop modal(*this);
    showModalForm(Form);
    const QPointer<QDialog> form(&Form);
    if (Form.isVisible()) {
        QEventLoop loop;
        const TShownWatch watch(Form, loop);
        loop.exec(QEventLoop::DialogExec);
    }
    // A form deleted while it was shown gave no answer.
    if (!form) return record("modal", caption, "", mrCancel);
    return record("modal", caption, StdStr(Form.property("ShownText").toString()), Form.result());
}
