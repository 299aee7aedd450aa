#include "controls/server_wait_view.h"

#include "platform/core/loop_rules.h"
#include "platform/ui/busy_scope.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

const char* const ServerWaitingText = "Waiting for the server: ";
const char* const ServerStoppingText = "Stopping the statement...";
const char* const ServerStopCaption = "Stop";

namespace {

// Esc anywhere in the program presses the Stop that is offered. Installed on the application object after
// the busy scope's filter, so it sees the key before that filter drops it.
class TEscapeFilter : public QObject {
public:
    explicit TEscapeFilter(std::function<bool()> Press) : press_(std::move(Press)) {}

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(E)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(E)->isAutoRepeat() && press_())
            return true;
        return QObject::eventFilter(Receiver, E);
    }

private:
    std::function<bool()> press_;
};

// After Esc pressed Stop, the key's repeats while it is still held belong to that press: they are dropped
// until the key is pressed anew, so that they do not close the box that tells of the stop before it could be
// read. The X server repeats a held key as a release and a press of one server time, which Qt marks as a
// repeat only when the press has arrived by the time it reads the release: a release may be the key coming
// up or half of a repeat. So the key's releases are dropped, and the hold ends at the first press that is
// neither marked as a repeat nor of its release's time (nobody presses a key again in the millisecond it
// came up; a press the program made has no time and tells by its mark alone), or that has no release before
// it (the key came up over another program).
class TEscapeHeldFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        const QEvent::Type type = E->type();
        if (done_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) ||
            static_cast<QKeyEvent*>(E)->key() != Qt::Key_Escape)
            return QObject::eventFilter(Receiver, E);
        const auto* key = static_cast<QKeyEvent*>(E);
        if (type == QEvent::KeyRelease) {
            releasedAt_ = key->timestamp();
            return true;
        }
        if (key->isAutoRepeat() || (releasedAt_ != 0 && key->timestamp() == releasedAt_)) return true;
        // the override that goes before a press asks on its behalf: the press itself ends the hold
        if (type == QEvent::KeyPress) {
            done_ = true;
            deleteLater();
        }
        return false;
    }

private:
    quint64 releasedAt_ = 0;  // the server time of the key's last release; 0 while none had one
    bool done_ = false;
};

std::string WaitText(double Seconds, bool Stopping)
{
    if (Stopping) return ServerStoppingText;
    return ServerWaitingText + std::to_string(static_cast<long>(std::floor(Seconds))) + " s";
}

// Where on the screen the window lies whose statement waits: the active window of Owner's workspace (the
// data window being opened or worked in), or Owner itself when it has none (a dialog).
QRect WaitingArea(QWidget* Owner)
{
    if (!Owner) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    }
    const auto* area = Owner->findChild<QMdiArea*>();
    const QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (active && active->isVisible()) {
        const QRect shown = QRect(active->mapToGlobal(QPoint(0, 0)), active->size()) & Owner->frameGeometry();
        if (!shown.isEmpty()) return shown;
    }
    return Owner->frameGeometry();
}

// The top-level window the user works in: the modal or active one; where no window manager activates
// windows, the one that holds the keyboard focus, else the largest one shown (the program's main window).
QWidget* UsersWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* focus = QApplication::focusWidget()) return focus->window();
    QWidget* largest = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Tool || w->windowType() == Qt::Popup ||
            w->windowType() == Qt::ToolTip)
            continue;
        if (!largest || w->width() * w->height() > largest->width() * largest->height()) largest = w;
    }
    return largest;
}

} // namespace

struct TServerWaitView::TWait {
    // The scope of the call that waits now; between the calls of a command none is open.
    std::unique_ptr<TBusyScope> busy;
    // When the command's first wait began.
    std::optional<std::chrono::steady_clock::time_point> began;
    QPointer<QFrame> window;
    QPointer<QLabel> label;
    QPointer<QPushButton> button;
    std::unique_ptr<TEscapeFilter> escape;
    bool stopAsked = false;

    ~TWait()
    {
        escape.reset();
        dropWindow();
        busy.reset();
    }

    // The Stop window goes. It may be the receiver of the event being delivered (a click on Stop that comes
    // as the command ends), so it is hidden now and deleted from the event loop; nothing of this code stays
    // tied to it (the extension library's copy may be unloaded before then).
    void dropWindow()
    {
        if (!window) return;
        if (button) QObject::disconnect(button, nullptr, nullptr, nullptr);
        window->hide();
        window->deleteLater();
        window = nullptr;
    }
};

// One command of the user's, as the view shows it.
struct TServerWaitView::TCommand {
    std::vector<std::unique_ptr<TWait>> waits;
    // It has waited, and ends once control is back in the event loop at loopLevel (the one that dispatched
    // the action) with no busy scope open.
    bool began = false;
    int loopLevel = 0;
    // The work that ends it after the busy scopes is asked for; it goes with the command.
    bool endAsked = false;
    // What the data layer set aside while a dialog of this command's runs over it.
    std::shared_ptr<void> aside;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // Esc's hold after it pressed this command's Stop: a child of the context, it ends with the command
    // whichever way that comes (its end in the loop that dispatched it, or its dialog's loop ending).
    QPointer<QObject> escapeHeld;
};

// Ends the command that runs now before the event loop that dispatched it delivers the user's next action (a
// click, a key, a timer's step), so that it is a command of its own. The user's input and timers come only
// from an event loop (never from the command's code); the busy scope and the loop's level tell a pump of the
// command's own, or the loop of a dialog it shows, from the loop that dispatched it.
class TServerWaitView::TEndWatch : public QObject {
public:
    explicit TEndWatch(TServerWaitView& View) : view_(View) {}

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        if (view_.command().began && startsAnAction(E)) view_.endIfBack(view_.command());
        return QObject::eventFilter(Receiver, E);
    }

private:
    static bool startsAnAction(const QEvent* E)
    {
        switch (E->type()) {
        case QEvent::Timer: return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu: return E->spontaneous();
        default: return false;
        }
    }

private:
    TServerWaitView& view_;
};

TServerWaitView::TServerWaitView(TStatusText StatusText, TCommandHooks Command)
    : statusText_(std::move(StatusText)), hooks_(std::move(Command))
{
    commands_.push_back(std::make_unique<TCommand>());
    AddLoopRule(this, [this] { return left(); });
}

TServerWaitView::~TServerWaitView()
{
    RemoveLoopRule(this);
    endWatch_.reset();
    while (!commands_.empty()) {
        TCommand& c = *commands_.back();
        while (!c.waits.empty()) {
            // Nothing of the view outlives it: its windows go now.
            delete c.waits.back()->window.data();
            c.waits.pop_back();
        }
        commands_.pop_back();
    }
}

TServerWaitView::TWait& TServerWaitView::waitAt(int Depth)
{
    auto& waits = command().waits;
    const std::size_t depth = Depth < 1 ? 1 : static_cast<std::size_t>(Depth);
    while (waits.size() < depth) waits.push_back(std::make_unique<TWait>());
    return *waits[depth - 1];
}

bool TServerWaitView::Pump(double Seconds, bool Stopping, int Depth)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (Depth <= 1) arm();
    {
        TWait& wait = waitAt(Depth);
        // Input meanwhile is dropped and closes are held until the call has ended: the call holds what a
        // command or a close could free. A button or scroll arrow held down would repeat its command into
        // the one that waits: it is let go.
        if (!wait.busy) {
            wait.busy = std::make_unique<TBusyScope>();
            TBusyScope::LetGoOfPress();
        }
        const auto now = std::chrono::steady_clock::now();
        if (!wait.began) wait.began = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(Seconds));
        const double waited = std::chrono::duration<double>(now - *wait.began).count();
        if (waited >= kStopAfterSeconds && !wait.window) showStop(wait);
        const std::string text = WaitText(waited, Stopping);
        if (wait.label) wait.label->setText(QString::fromStdString(text));
        if (wait.button) wait.button->setEnabled(!Stopping && !wait.stopAsked);
        if (waited >= kStatusAfterSeconds && static_cast<std::size_t>(Depth) == command().waits.size()) tell(text);
    }
    ++pumping_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --pumping_;
    // Looked up again: the events may have run a wait of their own, which came and went.
    const auto& waits = command().waits;
    return static_cast<std::size_t>(Depth) <= waits.size() && waits[static_cast<std::size_t>(Depth) - 1]->stopAsked;
}

void TServerWaitView::Done(int Depth, bool Stopped)
{
    auto& waits = command().waits;
    const std::size_t depth = Depth < 1 ? 1 : static_cast<std::size_t>(Depth);
    if (depth > 1) {
        // A call made inside another's turn has ended, and its window with it.
        while (waits.size() >= depth) waits.pop_back();
        return;
    }
    // The command goes on and may wait again: only the call's scope ends here, the count and Stop once the
    // command has ended (a pump of the command's own between two calls, such as a progress step's, is no
    // end). A stop that is over takes its window along; should the command wait on, Stop is offered anew.
    if (Stopped) {
        waits.clear();
        tell("");
    }
    while (waits.size() > 1) waits.pop_back();
    if (!waits.empty()) waits.front()->busy.reset();
    arm();
}

void TServerWaitView::Began()
{
    arm();
}

void TServerWaitView::arm()
{
    TCommand& c = command();
    if (!c.began) {
        c.began = true;
        c.loopLevel = QThread::currentThread()->loopLevel();
    }
    if (!QCoreApplication::instance()) return;
    if (!endWatch_) {
        endWatch_ = std::make_unique<TEndWatch>(*this);
        qApp->installEventFilter(endWatch_.get());
    }
    if (c.endAsked) return;
    c.endAsked = true;
    TCommand* asked = &c;
    TBusyScope::AfterBusy(c.context.get(), [this, asked] {
        asked->endAsked = false;
        endIfBack(*asked);
    });
}

void TServerWaitView::endIfBack(TCommand& Command)
{
    if (ending_ || &Command != &command() || !Command.began || TBusyScope::Active() ||
        QThread::currentThread()->loopLevel() > Command.loopLevel)
        return;
    ending_ = true;
    // The data layer may still wait here for a stop's answer, with turns: they belong to this command.
    if (hooks_.Ended) hooks_.Ended();
    Command.waits.clear();
    Command.began = false;
    // The Esc that pressed Stop belongs to the command: its repeats could only close the command's boxes.
    delete Command.escapeHeld.data();
    tell("");
    ending_ = false;
}

std::string TServerWaitView::left() const
{
    std::string left;
    const auto add = [&left](const std::string& what) { left += (left.empty() ? "" : ", ") + what; };
    if (commands_.size() > 1) add(std::to_string(commands_.size() - 1) + " command(s) set aside");
    if (!setAside_.empty()) add(std::to_string(setAside_.size()) + " dialog loop(s) not ended");
    if (command().began) add("the command is open");
    for (const auto& wait : command().waits) {
        if (wait->busy) add("a wait's busy scope is open");
        if (wait->escape) add("a wait's Esc filter is installed");
        if (wait->window) add("the Stop window is up");
    }
    if (std::any_of(commands_.begin(), commands_.end(), [](const auto& c) { return c->escapeHeld; }))
        add("the Esc hold is installed");
    return left.empty() ? left : "wait view: " + left;
}

void TServerWaitView::ModalLoop(bool Entering)
{
    if (Entering) {
        // A dialog shown inside a pump sets nothing aside: the calls made in it wait on levels of their own.
        std::shared_ptr<void> aside;
        bool setAside = pumping_ == 0;
        if (setAside && hooks_.SetAside) {
            aside = hooks_.SetAside();
            setAside = aside != nullptr;
        }
        setAside_.push_back(setAside);
        if (!setAside) return;
        command().aside = std::move(aside);
        commands_.push_back(std::make_unique<TCommand>());
        // The command waits for the dialog: its count and Stop are not on show meanwhile, and the time the
        // dialog holds it is no waiting for the server (its count goes on from the data layer's seconds).
        for (const auto& wait : commands_[commands_.size() - 2]->waits) {
            wait->escape.reset();
            wait->dropWindow();
            wait->began.reset();
        }
        tell("");
        return;
    }
    if (setAside_.empty()) return;
    const bool setAside = setAside_.back();
    setAside_.pop_back();
    if (!setAside) return;
    // A command of an action taken in the dialog ends with its loop; the one that showed it goes on.
    std::shared_ptr<void> aside = std::move(commands_[commands_.size() - 2]->aside);
    if (hooks_.TakenUp) hooks_.TakenUp(std::move(aside));
    commands_.pop_back();
    tell("");
    // An end asked for while the dialog ran found the command set aside: it is asked for again.
    if (command().began) arm();
}

QWidget* TServerWaitView::StopWindow() const
{
    const auto& waits = command().waits;
    for (auto it = waits.rbegin(); it != waits.rend(); ++it)
        if ((*it)->window && (*it)->window->isVisible()) return (*it)->window;
    return nullptr;
}

void TServerWaitView::showStop(TWait& Wait)
{
    // Over the window the user waits in; a modal one keeps every other window from input.
    QWidget* owner = UsersWindow();
    auto* window = new QFrame(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName("ServerWaitWindow");
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFrameStyle(QFrame::Panel | QFrame::Raised);
    window->setLineWidth(2);
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(12, 8, 8, 8);
    layout->setSpacing(12);
    auto* label = new QLabel(window);
    label->setObjectName("lblServerWait");
    // Wide enough for any of its texts, so that the window keeps its size while the seconds count.
    const QFontMetrics metrics = label->fontMetrics();
    label->setMinimumWidth(std::max(metrics.horizontalAdvance(QString::fromUtf8(ServerStoppingText)),
                                    metrics.horizontalAdvance(QString::fromStdString(WaitText(99999, false)))) +
                           4);
    auto* button = new QPushButton(QString::fromUtf8(ServerStopCaption), window);
    button->setObjectName("btnStop");
    button->setCursor(Qt::ArrowCursor);
    layout->addWidget(label, 1);
    layout->addWidget(button);
    Wait.window = window;
    Wait.label = label;
    Wait.button = button;
    TWait* wait = &Wait;
    QObject::connect(button, &QPushButton::clicked, [wait, button] {
        wait->stopAsked = true;
        button->setEnabled(false);
    });
    // Its input passes the scopes of the command's later calls and of its pumps between them.
    TBusyScope::PassInputTo(window);
    Wait.escape = std::make_unique<TEscapeFilter>([this, wait] {
        // Only the innermost wait's Stop: the outer ones cannot end before it.
        const auto& waits = command().waits;
        if (waits.empty() || waits.back().get() != wait || !wait->button || !wait->button->isEnabled())
            return false;
        wait->button->click();
        TCommand& held = command();
        delete held.escapeHeld.data();
        held.escapeHeld = new TEscapeHeldFilter(held.context.get());
        qApp->installEventFilter(held.escapeHeld);
        return true;
    });
    qApp->installEventFilter(Wait.escape.get());

    window->adjustSize();
    // Over the middle of the waiting window, inside the window it belongs to as far as it fits there, and
    // whole on its screen.
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(WaitingArea(owner).center());
    const auto keepWithin = [&placed](const QRect& room) {
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height())));
    };
    if (owner) keepWithin(owner->frameGeometry());
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        keepWithin(screen->availableGeometry());
    window->move(placed.topLeft());
    window->show();
    window->raise();
}

void TServerWaitView::tell(const std::string& Text)
{
    if (Text == told_) return;
    told_ = Text;
    if (statusText_) statusText_(Text);
}
