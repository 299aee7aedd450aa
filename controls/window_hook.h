#pragma once
// Window hooks: a component that sees the events of any widget before and after the widget handles them,
// without deriving from it. One shared TControlHook per widget filters its events and calls every hook on
// it, the last added first; the program-wide THookList owns the control hooks and frees one that has lost
// its hooks only after the event being handled is done.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class TRxWindowHook;

// Handled set by a before-handler hides the event from earlier hooks and from the widget.
using THookMessageEvent = std::function<void(TRxWindowHook* Sender, QEvent* Msg, bool& Handled)>;

class TControlHook : public QObject {
public:
    explicit TControlHook(QWidget* Control);
    ~TControlHook() override;
    QWidget* Control() const { return control_; }
    int HookCount() const { return int(hooks_.size()); }
    void AddHook(TRxWindowHook* Hook);     // filters the widget's events from now on
    void RemoveHook(TRxWindowHook* Hook);  // the last one removed stops the filtering

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Subclass();
    void Unsubclass();
    QPointer<QWidget> control_;
    std::vector<TRxWindowHook*> hooks_;
    bool filtering_ = false;
    bool destroying_ = false;
};

class THookList {
public:
    static THookList& Instance();
    // The control hook of Control, made when it has none.
    TControlHook* Acquire(QWidget* Control);
    // Frees Hook after the current event has been handled, when it is still listed and has no hooks.
    void ReleaseLater(TControlHook* Hook);
    int Count() const { return int(hooks_.size()); }
    bool Contains(const TControlHook* Hook) const;
    void Forget(TControlHook* Hook);  // a control hook leaving the list on destruction
    ~THookList();

private:
    THookList() = default;
    std::vector<std::unique_ptr<TControlHook>> hooks_;
    QObject queue_;  // receives the deferred frees
};

class TRxWindowHook : public QObject {
public:
    explicit TRxWindowHook(QObject* Owner = nullptr);
    ~TRxWindowHook() override;

    bool Active() const { return active_; }
    void SetActive(bool Value);  // True attaches to the widget's control hook, False detaches
    QWidget* WinControl() const;
    // Moves the hook to another widget; the old control hook is freed afterwards when it has no hooks.
    void SetWinControl(QWidget* Value);

    THookMessageEvent BeforeMessage;
    THookMessageEvent AfterMessage;

    virtual void DoBeforeMessage(QEvent* Msg, bool& Handled);
    virtual void DoAfterMessage(QEvent* Msg, bool& Handled);

private:
    friend class TControlHook;
    void Attach();
    TControlHook* Detach();
    bool active_ = true;
    QPointer<QWidget> control_;
    TControlHook* controlHook_ = nullptr;
    bool destroying_ = false;
};
