/*
 * Builds and runs the modal dialog that reports an exception. The constructor lays out the
 * controls from dialog units, fills the detail tabs from the reporter's lists in ExcMagic() and
 * works out a compact and a full height. From then on detailed_ picks the height in applySize, and
 * TabChange decides which of three overlapping edits shows. ShowExceptionDialog creates the dialog
 * on the stack, so it lives just as long as the modal call.
 */
#include "excreport/exception_dialog.h"

#include "excreport/exc_magic.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/graphics/fonts.h"
#include "platform/ui/qt_text.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>

#include <cstdio>
#include <unistd.h>

namespace {

// Dialog units of the 8-point sans font: a quarter of the average character width across, an eighth
// of the character height down.
struct DialogUnits {
    double X, Y;
    explicit DialogUnits(const QFont& f)
    {
        const QFontMetrics fm(f);
        X = fm.averageCharWidth() / 4.0;
        Y = fm.height() / 8.0;
    }
    // Adding 0.5 before the cut to int rounds to the nearest pixel for the non-negative values
    // used here. With an average width of 6, X is 1.5 and 62 units become 93 pixels.
    QRect operator()(int x, int y, int w, int h) const
    {
        return QRect(int(x * X + 0.5), int(y * Y + 0.5), int(w * X + 0.5), int(h * Y + 0.5));
    }
};

// The line breaks go between lines, so the text has none at its end, and an empty list gives an
// empty text.
QString joinLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& l : lines) out << QStr(l);
    return out.join('\n');
}

// These ids serve both as the edits' object names and as tab data, by which TabChange finds the
// edit of a tab.
constexpr int CallStackEditId = 3000, RegisterEditId = 4000, CustomEditId = 5000;

// The reporter's replacement icon; a name or number that gives no picture gives an empty icon, as the
// system's icon loader gives none.
QIcon replacementIcon(const TExcIcon& icon, const QStyle& style)
{
    // A name wins over a number, and a name that loads nothing does not fall back to SystemIcon.
    if (!icon.Name.empty()) return QIcon(QStr(icon.Name));
    switch (icon.SystemIcon) {
    case IDI_APPLICATION:
    case IDI_WINLOGO: return QApplication::windowIcon();
    case IDI_HAND: return style.standardIcon(QStyle::SP_MessageBoxCritical);
    case IDI_QUESTION: return style.standardIcon(QStyle::SP_MessageBoxQuestion);
    case IDI_EXCLAMATION: return style.standardIcon(QStyle::SP_MessageBoxWarning);
    case IDI_ASTERISK: return style.standardIcon(QStyle::SP_MessageBoxInformation);
    default: return QIcon();
    }
}

} // namespace

TExcDialog::TExcDialog(const std::string& Title, const std::string& Message, const std::string& CustomTab,
                       QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName("ExceptionDialog");
    setFont(MakeFont("MS Sans Serif", 8));
    // The units come from the dialog's own font, so setFont has to run first.
    const DialogUnits du(font());
    const TExcMagic& m = ExcMagic();
    const unsigned options = m.Options;

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(du(4, 3, 356, 65));
    Icon = new QLabel(this);
    Icon->setObjectName("9000");
    Icon->setGeometry(du(8, 12, 20, 20));
    const int iconSize = std::min(Icon->width(), Icon->height());
    // The error icon is the choice when no replacement was set. A replacement that cannot be found
    // leaves the label without a picture instead.
    const QIcon icon =
        m.Icon.Empty() ? style()->standardIcon(QStyle::SP_MessageBoxCritical) : replacementIcon(m.Icon, *style());
    Icon->setPixmap(icon.pixmap(iconSize, iconSize));
    MessageText = new QLabel(this);
    MessageText->setObjectName("2000");
    MessageText->setGeometry(du(48, 9, 240, 55));
    MessageText->setWordWrap(true);
    MessageText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OkButton = new QPushButton("OK", this);
    OkButton->setObjectName("1000");
    OkButton->setGeometry(du(292, 8, 62, 15));
    OkButton->setDefault(true);
    DetailsButton = new QPushButton("Details >>", this);
    DetailsButton->setObjectName("1001");
    DetailsButton->setGeometry(du(292, 24, 62, 15));
    TerminateButton = new QPushButton("Terminate", this);
    TerminateButton->setObjectName("1002");
    TerminateButton->setGeometry(du(292, 40, 62, 15));
    Tabs = new QTabBar(this);
    Tabs->setObjectName("8000");
    Tabs->setGeometry(du(4, 72, 356, 132));
    Tabs->setDrawBase(true);
    Tabs->setExpanding(false);

    const QFont fixed = MakeFont("Courier", -14);
    // All three edits share one rectangle and start hidden; TabChange shows one at a time.
    auto makeEdit = [&](int id, bool scroll) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(QString::number(id));
        e->setReadOnly(true);
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setGeometry(du(8, 88, 348, 112));
        e->setFont(fixed);
        const auto policy = scroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        e->setHorizontalScrollBarPolicy(policy);
        e->setVerticalScrollBarPolicy(policy);
        e->hide();
        return e;
    };
    CallStackText = makeEdit(CallStackEditId, true);
    RegisterText = makeEdit(RegisterEditId, false);
    CustomText = makeEdit(CustomEditId, true);

    detailed_ = options & excDlgDetailed;
    if (options & (excDlgCallStack | excDlgRegisters | excDlgCustomInfo)) {
        auto insert = [&](const QString& caption, QPlainTextEdit* edit, int id, const std::vector<std::string>& text) {
            // Inserting at 0 pushes earlier tabs to the right, so the calls below run in reverse:
            // custom, registers, call stack puts Call Stack first.
            const int i = Tabs->insertTab(0, caption);
            Tabs->setTabData(i, id);
            edit->setPlainText(joinLines(text));
        };
        if (options & excDlgCustomInfo) insert(QStr(CustomTab), CustomText, CustomEditId, m.CustomInfo);
        if (options & excDlgRegisters) insert("Registers", RegisterText, RegisterEditId, m.Registers);
        if (options & excDlgCallStack) insert("Call Stack", CallStackText, CallStackEditId, m.CallStack);
        Tabs->setCurrentIndex(0);
        // Called by hand because currentChanged is connected further down, after the tabs are
        // filled.
        TabChange(0);
        // The tabs stand on the tab control's top edge, above the edits.
        Tabs->setGeometry(Tabs->x(), Tabs->y(), Tabs->width(), Tabs->sizeHint().height());
        Tabs->raise();
    } else {
        Tabs->hide();
        DetailsButton->hide();
        // Without tabs there is nothing to unfold, so excDlgDetailed is overruled.
        detailed_ = false;
    }
    TerminateButton->setVisible(options & excDlgTerminate);
    fullHeight_ = du(0, 0, 364, 207).height();
    width_ = du(0, 0, 364, 207).width();
    // The compact window ends where the tabs begin, at 72 units. With a font height of 13, Y is
    // 1.625 and the two heights are 117 and 336 pixels.
    compactHeight_ = du(4, 72, 0, 0).top();
    setWindowTitle(QStr(Title));
    MessageText->setText(QStr(Message));

    connect(OkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(DetailsButton, &QPushButton::clicked, this, Guarded([this](bool) { DetailsClick(); }));
    connect(TerminateButton, &QPushButton::clicked, this, Guarded([this](bool) { TerminateClick(); }));
    connect(Tabs, &QTabBar::currentChanged, this, [this](int i) { TabChange(i); });
    // Needs width_, both heights and detailed_, so it comes last.
    applySize();
}

void TExcDialog::TabChange(int Index)
{
    CallStackText->hide();
    RegisterText->hide();
    CustomText->hide();
    // QTabBar reports -1 when it has no current tab; the edits then stay hidden.
    if (Index < 0) return;
    const int id = Tabs->tabData(Index).toInt();
    QPlainTextEdit* edit = id == CallStackEditId ? CallStackText : id == RegisterEditId ? RegisterText : CustomText;
    edit->show();
    QTextCursor c = edit->textCursor();
    c.clearSelection();
    edit->setTextCursor(c);
    OkButton->setFocus();
}

void TExcDialog::applySize()
{
    // Compact mode hides nothing: the tabs and edits stay where they are, below the window's
    // bottom edge.
    setFixedSize(width_, detailed_ ? fullHeight_ : compactHeight_);
    DetailsButton->setText(detailed_ ? "Compact <<" : "Details >>");
}

void TExcDialog::DetailsClick()
{
    detailed_ = !detailed_;
    applySize();
}

void TExcDialog::TerminateClick()
{
    const TExcMagic& m = ExcMagic();
    if (m.OnTerminate) {
        // The handler can clear this flag to keep the dialog open; left true, the dialog closes
        // with mrCancel.
        bool closeDialog = true;
        m.OnTerminate(closeDialog);
        if (closeDialog) done(mrCancel);
        return;
    }
    // _exit skips the exit handlers, static destructors and the flushing of stdio buffers, so the
    // open streams are written out first.
    std::fflush(nullptr);
    _exit(TerminateExitCode);
}

void ShowExceptionDialog(const std::string& Title, const std::string& Message, const std::string& CustomTab,
                         const std::string& ExceptionText)
{
    QWidget* owner = Application ? Application->MainForm() : nullptr;
    TExcDialog dialog(Title, Message, CustomTab, owner);
    dialog.setProperty("ShownText", QStr(ExceptionText));
    Dialogs().ShowModal(dialog);
}
