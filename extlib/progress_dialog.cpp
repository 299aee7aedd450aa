/*
 * Shows the progress of a fetch or close as a label, a bar and an animation that are driven by
 * window messages. The dialog's event handler unpacks each such message and passes it to
 * HandleMessage, which looks up the step code in a table and sets the three controls from the
 * entry; other events go on to QDialog. The animation keeps its own timer and frame number, and
 * the dialog only switches it on and off.
 */
#include "extlib/progress_dialog.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_message.h"

#include <QPainter>

namespace {
// The label of each step code and whether the code restarts the animation with the bar at 0.
struct TProgressStep {
    uintptr_t Code;
    const char* Text;
    bool Restart;
};
const TProgressStep ProgressSteps[] = {
    {10, "Preparing to fetch...", true}, {11, "Preparing to close...", true}, {20, "Fetching data...", false},
    {21, "Closing dataset...", false},   {30, "Ending fetch...", true},       {31, "Ending close...", true},
};
// End of the bar and also the first position that is refused: 100 is shown, 101 is ignored, so a
// running step never fills the bar completely.
constexpr int ProgressMax = 101;
} // namespace

TAnimate::TAnimate(QWidget* Parent) : QWidget(Parent), timer_(new QTimer(this))
{
    timer_->setObjectName("AnimateTimer");
    timer_->setInterval(80);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
        // Frame 23 is followed by 0. update() only asks for a repaint; the drawing happens in
        // paintEvent.
        frame_ = (frame_ + 1) % 24;
        update();
    });
    // A later change of StopFrame shows only after the animation has been started and stopped
    // again.
    frame_ = StopFrame;
}

void TAnimate::SetActive(bool Value)
{
    // Starting a running animation changes nothing, so the lens does not jump back. To restart it
    // from frame 0 it must be stopped first, as HandleMessage does.
    if (Value == Active()) return;
    if (Value) {
        frame_ = 0;
        timer_->start();
    } else {
        timer_->stop();
        frame_ = StopFrame;
    }
    update();
}

void TAnimate::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    // Three sheets of paper and a lens that travels across them.
    for (int i = 0; i < 3; ++i) {
        const QRect sheet(10 + i * 28, 14, 22, 28);
        g.setPen(Qt::darkGray);
        g.setBrush(Qt::white);
        g.drawRect(sheet);
        for (int l = 0; l < 4; ++l) g.drawLine(sheet.left() + 4, sheet.top() + 6 + l * 5, sheet.right() - 4, sheet.top() + 6 + l * 5);
    }
    // Multiplying before dividing spreads the frames over 80 pixels: frame 0 gives 8, frame 12
    // gives 49 and frame 23 gives 88.
    const int x = 8 + frame_ * 80 / 23;
    g.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
    g.setBrush(QColor(0xa0, 0xd0, 0xff, 0x80));
    g.drawEllipse(QPoint(x + 8, 26), 9, 9);
    g.drawLine(x + 14, 33, x + 22, 42);
}

TfrmProgressDialog::TfrmProgressDialog()
{
    setObjectName("frmProgressDialog");
    setWindowTitle("Progress");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(313, 165);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 113);
    Animate1 = new TAnimate(this);
    Animate1->setObjectName("Animate1");
    Animate1->setGeometry(16, 14, 281, 50);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignHCenter);
    Label1->setGeometry(16, 68, 281, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, ProgressMax);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(16, 92, 281, 16);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(119, 130, 75, 25);
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this](bool) {
        btnCancelClick();
        done(mrCancel);
    }));
    // Visible on creation.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Must come after the controls are made, because showing the dialog runs FormShow, which uses
    // the bar, the animation and the label.
    show();
}

void TfrmProgressDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Guarded([this] { FormShow(); })();
}

void TfrmProgressDialog::FormShow()
{
    ProgressBar1->setValue(0);
    Animate1->SetActive(true);
    Label1->setText("Preparing");
}

bool TfrmProgressDialog::event(QEvent* e)
{
    if (e->type() == TWindowMessage::EventType) {
        const auto* m = static_cast<TWindowMessage*>(e);
        Guarded([&] { HandleMessage(m->Msg, m->WParam, m->LParam); })();
        return true;
    }
    return QDialog::event(e);
}

void TfrmProgressDialog::HandleMessage(unsigned Msg, uintptr_t WParam, intptr_t LParam)
{
    if (Msg == WM_PROGRESS_RESET) {
        ProgressBar1->setValue(0);
        Animate1->SetActive(false);
        Label1->clear();
        return;
    }
    if (Msg != WM_PROGRESS_STEP) return;
    // Done before the search, so an unknown step code leaves the animation stopped and the label
    // empty while the bar keeps its value.
    Animate1->SetActive(false);
    Label1->clear();
    for (const TProgressStep& s : ProgressSteps) {
        if (s.Code != WParam) continue;
        Label1->setText(s.Text);
        // A step that does not restart takes its position from LParam. The unsigned cast lets one
        // comparison refuse negative values too: 57 moves the bar, -1 becomes huge and is ignored.
        if (s.Restart) {
            Animate1->SetActive(true);
            ProgressBar1->setValue(0);
        } else if (static_cast<uintptr_t>(LParam) < ProgressMax) {
            ProgressBar1->setValue(static_cast<int>(LParam));
        }
        return;
    }
}
