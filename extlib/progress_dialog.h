#pragma once
// TfrmProgressDialog: the library's progress dialog (export CreateFormPr), visible as soon as it is
// created. It follows a long fetch or close through two private window messages (window_message.h):
//   WM_USER + 110 with a code in WParam (10/11 preparing, 20/21 running with the position in LParam,
//   30/31 ending) and WM_USER + 220 (reset).
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdint>

constexpr unsigned WM_PROGRESS_STEP = 0x0400 + 110;  // 0x46E
constexpr unsigned WM_PROGRESS_RESET = 0x0400 + 220; // 0x4DC

// A looping animation of a lens passing over files, in place of the platform's find-file clip: 24 frames
// every 80 ms while active; inactive it rests on StopFrame.
class TAnimate : public QWidget {
public:
    explicit TAnimate(QWidget* Parent);
    // The animation runs on a child timer named "AnimateTimer".
    bool Active() const { return timer_->isActive(); }
    void SetActive(bool Value);
    int StopFrame = 23;
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

class TfrmProgressDialog : public QDialog {
public:
    TfrmProgressDialog();

    QFrame* Bevel1;
    TAnimate* Animate1;
    QLabel* Label1;
    QProgressBar* ProgressBar1; // 0 to 101
    QPushButton* btnCancel;

    // The two private messages; any other message does nothing.
    void HandleMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam);
    void FormShow();
    void btnCancelClick() {}

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};
