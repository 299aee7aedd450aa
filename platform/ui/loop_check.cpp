#include "platform/ui/loop_check.h"

#include "platform/core/loop_rules.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <set>

namespace {

Q_LOGGING_CATEGORY(LoopCategory, "quorvex.loop")

QString nameOf(const QWindow* Window)
{
    QString name = Window->objectName();
    if (!Window->title().isEmpty()) name += " \"" + Window->title() + "\"";
    return name.isEmpty() ? QStringLiteral("(unnamed window)") : name;
}

QString nameOf(const QWidget* Widget)
{
    QString name = Widget->objectName().isEmpty() ? QString::fromUtf8(Widget->metaObject()->className())
                                                   : Widget->objectName();
    if (!Widget->windowTitle().isEmpty()) name += " \"" + Widget->windowTitle() + "\"";
    return name;
}

// Delivered once the loop has nothing else to deliver: a check asked at the moment the loop is about to
// sleep could come before work that another part posted at that same moment (the end of a command).
const QEvent::Type CheckEvent = QEvent::Type(QEvent::registerEventType());

class TLoopWatch : public QObject {
public:
    explicit TLoopWatch(int MainLoopLevel) : level_(MainLoopLevel)
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // Nothing delivered since the last check: nothing can have changed, and the loop may sleep (a check
            // posted now would wake it at once, and again after every check).
            if (posted_ || delivered_ == checked_ || QThread::currentThread()->loopLevel() != level_) return;
            posted_ = true;
            seen_ = delivered_;
            QCoreApplication::postEvent(this, new QEvent(CheckEvent), Qt::LowEventPriority);
        });
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* Receiver, QEvent* E) override
    {
        ++delivered_;
        return QObject::eventFilter(Receiver, E);
    }

    bool event(QEvent* E) override
    {
        if (E->type() != CheckEvent) return QObject::event(E);
        posted_ = false;
        // Anything else delivered since the loop was about to sleep: it may have left work for the next turn.
        if (delivered_ != seen_ + 1 || QThread::currentThread()->loopLevel() != level_) return true;
        checked_ = delivered_;
        tell(LoopBreaches());
        return true;
    }

private:
    // Each breach is told once: again only after the rules held in between, so that an idle program that
    // keeps it says so once, not at every timer's step.
    void tell(const std::vector<std::string>& Breaches)
    {
        std::set<std::string> now(Breaches.begin(), Breaches.end());
        for (const std::string& left : now)
            if (!told_.count(left)) qCWarning(LoopCategory, "Left after an action: %s", left.c_str());
        told_ = std::move(now);
    }

    int level_;
    bool posted_ = false;
    unsigned long long delivered_ = 0;
    unsigned long long seen_ = 0;
    unsigned long long checked_ = ~0ULL;
    std::set<std::string> told_;
};

TLoopWatch* watch = nullptr;

} // namespace

std::string WindowsLeft()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    QStringList left;
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal) left << "modal window " + nameOf(modal) + " shown with no loop of its own";
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isEnabled()) left << "window " + nameOf(w) + " left disabled";
        if (!w->isVisible() && w->windowHandle() && w->windowHandle()->isVisible())
            left << "window of " + nameOf(w) + " up while its form is hidden";
    }
    return left.join("; ").toStdString();
}

void StartLoopCheck(int MainLoopLevel, bool Report)
{
    static const int key = 0;
    AddLoopRule(&key, [] { return WindowsLeft(); });
    // Only a checked run watches the loop: the program's own run pays nothing for it.
    if (!Report || !QAbstractEventDispatcher::instance() || !QCoreApplication::instance()) return;
    if (!watch) watch = new TLoopWatch(MainLoopLevel);
}

bool LoopCheckReports()
{
    return watch != nullptr;
}
