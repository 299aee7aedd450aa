#include "controls/server_wait_view.h"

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
        delete window.data();
        busy.reset();
    }
};

TServerWaitView::TServerWaitView(TStatusText StatusText, std::function<void()> CommandEnded)
    : statusText_(std::move(StatusText)), commandEnded_(std::move(CommandEnded)),
      context_(std::make_unique<QObject>())
{
}

TServerWaitView::~TServerWaitView()
{
    while (!waits_.empty()) waits_.pop_back();
}

TServerWaitView::TWait& TServerWaitView::waitAt(int Depth)
{
    const std::size_t depth = Depth < 1 ? 1 : static_cast<std::size_t>(Depth);
    while (waits_.size() < depth) waits_.push_back(std::make_unique<TWait>());
    return *waits_[depth - 1];
}

bool TServerWaitView::Pump(double Seconds, bool Stopping, int Depth)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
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
        if (waited >= kStatusAfterSeconds && static_cast<std::size_t>(Depth) == waits_.size()) tell(text);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Looked up again: the events may have run a wait of their own, which came and went.
    return static_cast<std::size_t>(Depth) <= waits_.size() && waitAt(Depth).stopAsked;
}

void TServerWaitView::Done(int Depth, bool Stopped)
{
    const std::size_t depth = Depth < 1 ? 1 : static_cast<std::size_t>(Depth);
    if (depth > 1) {
        // A call made inside another's turn has ended, and its window with it.
        while (waits_.size() >= depth) waits_.pop_back();
        return;
    }
    // The command goes on and may wait again: only the call's scope ends here, the count and Stop once the
    // program is back in its event loop (a pump of the command's own between two calls, such as a progress
    // step's, is no end). A stop that is over takes its window along; should the command wait on, Stop is
    // offered anew.
    if (Stopped) {
        waits_.clear();
        tell("");
    }
    while (waits_.size() > 1) waits_.pop_back();
    if (!waits_.empty()) waits_.front()->busy.reset();
    askEnd();
}

void TServerWaitView::Began()
{
    askEnd();
}

void TServerWaitView::askEnd()
{
    if (endAsked_ || !QCoreApplication::instance()) return;
    endAsked_ = true;
    TBusyScope::AfterBusy(context_.get(), [this] {
        endAsked_ = false;
        if (!waits_.empty() && waits_.front()->busy) return;
        waits_.clear();
        tell("");
        if (commandEnded_) commandEnded_();
    });
}

QWidget* TServerWaitView::StopWindow() const
{
    for (auto it = waits_.rbegin(); it != waits_.rend(); ++it)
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
        if (waits_.empty() || waits_.back().get() != wait || !wait->button || !wait->button->isEnabled())
            return false;
        wait->button->click();
        qApp->installEventFilter(new TEscapeHeldFilter(context_.get()));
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
