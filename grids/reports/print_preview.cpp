/*
 * Drives a top-level window that shows a report's pages while they are being prepared and lets the
 * user zoom, page, print and export them. Generate binds the report's page store to the preview
 * control and lets events run after each page, so closeEvent can arrive while Prepare is still on
 * the stack; generating_ and closePending_ carry that state between the two. Buttons, wheel and
 * keys end in calls on the same control. Wheel and keys come through an application-wide event
 * filter that one window holds at a time. SetReport has to come before Generate and printing,
 * which do nothing without a report.
 */
#include "grids/reports/print_preview.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "grids/reports/xls_filter.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/os/program_folder.h"
#include "platform/report/export_filters.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "platform/ui/application.h"
#include "platform/ui/busy_scope.h"
#include "platform/ui/cursors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"

namespace {

const char* const CaptionText = "Print preview";
// Pairs of caption and pattern separated by bars. An extension offered here must also be known to
// ExportKindForFile, or ExportTo refuses the file the user has just named.
const char* const ExportFilterText =
    "HTML(*.htm)|*.htm|Tekst(*.txt)|*.txt|Excel(*.xls)|*.xls|Polja odvojena zarezom(*.csv)|*.csv";
// ExportTo fills this in with find and replace, not Format, so the text must keep its "%s":
// without it find gives npos and replace throws.
const char* const UnknownExtensionText = "Unknown export file type \"%s\": use .htm, .txt, .xls or .csv.";
// The placeholders are filled by position: rows, columns, then the number of texts left out. A
// reworded text has to keep that order.
const char* const SheetFullText =
    "The spreadsheet holds %d rows and %d columns: %d texts beyond them were not exported. "
    "Export to .csv or .txt to keep them all.";
const char* const CodePageLacksText =
    "The spreadsheet stores its texts in one code page (%d here), which lacks characters of %d texts: "
    "they were written with \"?\" in their place. Export to .csv or .txt to keep them all.";
const char* const LabelsCutText =
    "A cell of the spreadsheet holds at most 255 characters: %d longer texts were cut to fit. "
    "Export to .csv or .txt to keep them whole.";

// QPointer turns null by itself when the window is destroyed, so Last and HookOwner give nullptr
// for a preview that is gone, not a dangling pointer.
QPointer<TPregledFrm> lastPreview;
QPointer<TPregledFrm> hookOwner;

}  // namespace

TExportKind ExportKindForFile(const std::string& FileName)
{
    // The folder part is cut off first, so that a dot in a folder name is not taken for an
    // extension: "/data.xls/list" leaves "list", which has no dot and gives None.
    const std::size_t slash = FileName.find_last_of('/');
    const std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string::npos)
        return TExportKind::None;
    // The text after the last dot decides: "sales.2.XLS" gives "xls". A name that ends in a dot
    // gives an empty extension, which matches nothing below and ends as None.
    const std::string ext = LowerCase(base.substr(dot + 1));
    if (ext == "htm" || ext == "html") return TExportKind::Html;
    if (ext == "txt") return TExportKind::Text;
    if (ext == "xls") return TExportKind::Xls;
    if (ext == "csv") return TExportKind::Csv;
    return TExportKind::None;
}

std::unique_ptr<TQRExportFilter> CreateExportFilter(TExportKind Kind, const std::string& FileName)
{
    switch (Kind) {
    case TExportKind::Html: return std::make_unique<TQRHTMLDocumentFilter>(FileName);
    case TExportKind::Text: return std::make_unique<TQRAsciiExportFilter>(FileName);
    case TExportKind::Xls: return std::make_unique<TQRXLSFilter>(FileName);
    case TExportKind::Csv: return std::make_unique<TQRCommaSeparatedFilter>(FileName);
    case TExportKind::None: break;
    }
    return nullptr;
}

// Divides by 0.9 and rounds, so 100 becomes 111. A result of 400 or more is refused and z comes
// back unchanged: 359 still goes to 399, while 360 would give 400 and stays 360.
int ZoomInStep(int z)
{
    const int n = static_cast<int>(std::nearbyint(z / 0.9));
    return n < 400 ? n : z;
}

// Multiplies by 0.9 and rounds, so 111 goes back to 100. A result of 10 or less is refused: 12
// gives 11, but 11 would give 10 and stays 11.
int ZoomOutStep(int z)
{
    const int n = static_cast<int>(std::nearbyint(z * 0.9));
    return n > 10 ? n : z;
}

TPregledFrm* TPregledFrm::Last() { return lastPreview.data(); }
TPregledFrm* TPregledFrm::HookOwner() { return hookOwner.data(); }

TPregledFrm::TPregledFrm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // An accepted close deletes the object, so a preview has to be created with new, and its
    // pointer must not be used after the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(CaptionText));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(782, 563);  // the size it takes when restored
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(28);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(1);
    // Makes one tool button and adds it to the row, so the order of the calls below is the order
    // on the bar. When a text is given the icon is ignored, which is why the text buttons can pass
    // any pixmap value.
    auto button = [&](const char* hint, QStyle::StandardPixmap icon, const char* text, void (TPregledFrm::*h)()) {
        auto* b = new QToolButton(bar);
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(hint));
        if (text)
            b->setText(QString::fromUtf8(text));
        else
            b->setIcon(style()->standardIcon(icon));
        connect(b, &QToolButton::clicked, this, Guarded([this, h](bool) { (this->*h)(); }));
        row->addWidget(b);
        return b;
    };
    SpeedButton3 = button("Cijela stranica", QStyle::SP_TitleBarNormalButton, "[ ]", &TPregledFrm::SpeedButton3Click);
    SpeedButton4 = button("Širina stranice", QStyle::SP_TitleBarMaxButton, "<->", &TPregledFrm::SpeedButton4Click);
    Zoom100 = button("100%", QStyle::SP_CustomBase, "100%", &TPregledFrm::Zoom100Click);
    SpeedButton1 = button("Uvećanje pregleda", QStyle::SP_CustomBase, "+", &TPregledFrm::SpeedButton1Click);
    SpeedButton2 = button("Smanji pregled", QStyle::SP_CustomBase, "-", &TPregledFrm::SpeedButton2Click);
    SpeedButton6 = button("Prva stranica", QStyle::SP_MediaSkipBackward, nullptr, &TPregledFrm::SpeedButton6Click);
    SpeedButton7 = button("Prethodna stranica", QStyle::SP_MediaSeekBackward, nullptr, &TPregledFrm::SpeedButton7Click);
    SpeedButton8 = button("Iduća stranica", QStyle::SP_MediaSeekForward, nullptr, &TPregledFrm::SpeedButton8Click);
    SpeedButton9 = button("Zadnja stranica", QStyle::SP_MediaSkipForward, nullptr, &TPregledFrm::SpeedButton9Click);
    SpeedButton11 = button("Export", QStyle::SP_DialogSaveButton, nullptr, &TPregledFrm::SpeedButton11Click);
    SpeedButton5 = button("Ispis", QStyle::SP_FileIcon, nullptr, &TPregledFrm::SpeedButton5Click);
    auto check = [&](const char* caption) {
        auto* c = new QCheckBox(QString::fromUtf8(caption), bar);
        c->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
        row->addWidget(c);
        return c;
    };
    CBDuplex = check("Duplex");
    CBW95 = check("W95 print");
    row->addStretch(1);
    // Added after the stretch, which pushes this button to the right end of the bar.
    SpeedButton10 = button("Izlaz", QStyle::SP_DialogCloseButton, nullptr, &TPregledFrm::SpeedButton10Click);
    layout->addWidget(bar);

    QRPregled = new TQRPreview(this);
    // The control passes its page notifications back here, which keeps the state and page panels
    // current during Generate.
    QRPregled->OnPageAvailable = [this](int n) { QRPregledPageAvailable(n); };
    layout->addWidget(QRPregled, 1);

    auto* status = new QWidget(this);
    auto* panels = new QHBoxLayout(status);
    panels->setContentsMargins(2, 1, 2, 1);
    for (int i = 0; i < 4; ++i) {
        Panel[i] = new QLabel(status);
        Panel[i]->setFixedWidth(150);
        Panel[i]->setFrameShape(QFrame::Panel);
        Panel[i]->setFrameShadow(i == 0 ? QFrame::Raised : QFrame::Sunken);
        panels->addWidget(Panel[i]);
    }
    // the rest of the bar; a long list of names is cut there and read whole in the tooltip
    Notice = new QLabel(status);
    Notice->setStyleSheet(QStringLiteral("color: maroon"));
    // With the Ignored policy the label's text length does not count in the layout, so a long
    // notice cannot force the window wider.
    Notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels->addWidget(Notice, 1);
    layout->addWidget(status);

    QRExcelFilter1 = std::make_unique<TQRExcelFilter>();
    lastPreview = this;
    // Takes the wheel and keys at once, without waiting for the first activation event; a preview
    // that held them before loses them here.
    ArmHook();  // FormCreate
}

TPregledFrm::~TPregledFrm()
{
    DisarmHook();
    if (TQRPrinter* p = QRPregled->QRPrinter())
        p->Cancel();
    // The control is a child widget and is destroyed after this body, later than the report freed
    // on the next line. It has to let go of the report's page store first, or it would be left
    // pointing into a freed report.
    QRPregled->SetQRPrinter(nullptr);
    host_.reset();  // frees the report with its host
}

// Assigning frees a host held earlier. The host does not set report_, which is a separate plain
// pointer, so SetReport is needed as well.
void TPregledFrm::AdoptReportHost(std::unique_ptr<QObject> Host) { host_ = std::move(Host); }

void TPregledFrm::Generate()
{
    if (!report_)
        return;
    TQRPrinter* store = report_->QRPrinter();
    // Bound before Prepare runs, so that the first page already has a control to appear in.
    QRPregled->SetQRPrinter(store);
    store->OnPageAvailable = [this](int n) {
        QRPregled->PageAvailable(n);
        // The pages show as they come; other input waits, but the preview itself can be paged and closed,
        // which stops the preparation.
        const TBusyScope busy(this);
        // Runs inside Prepare, once for each page reported. A click on the close button is handled
        // here, so closeEvent can run in the middle of the preparation.
        QCoreApplication::processEvents();
    };
    // Tells closeEvent that Prepare is on the stack and the window must not be freed yet.
    generating_ = true;
    try {
        report_->Prepare();
    } catch (...) {
        // Undone on failure too: a flag left set would make every later close wait for a
        // preparation that is over, and the store would keep a callback that captures this window.
        generating_ = false;
        store->OnPageAvailable = nullptr;
        throw;
    }
    generating_ = false;
    store->OnPageAvailable = nullptr;
    // closeEvent hid the window and refused the close, so freeing it falls to this place.
    // deleteLater keeps the object alive until control is back in the event loop, so this method
    // and its caller can still finish with it.
    if (closePending_)
        deleteLater();
}

void TPregledFrm::ShowNotice(const std::string& Text)
{
    Notice->setText(QString::fromStdString(Text));
    Notice->setToolTip(Notice->text());
}

// Gives 0 while no page store is bound, before Generate and after a close.
int TPregledFrm::PageCount() const { return QRPregled->QRPrinter() ? QRPregled->QRPrinter()->PageCount() : 0; }

void TPregledFrm::ShowPageStatus()
{
    Panel[2]->setText(QString::number(QRPregled->PageNumber()) + "/" + QString::number(PageCount()));
}

void TPregledFrm::SpeedButton1Click() { QRPregled->SetZoom(ZoomInStep(QRPregled->Zoom())); }
void TPregledFrm::SpeedButton2Click() { QRPregled->SetZoom(ZoomOutStep(QRPregled->Zoom())); }
void TPregledFrm::SpeedButton3Click() { QRPregled->ZoomToFit(); }
void TPregledFrm::SpeedButton4Click() { QRPregled->ZoomToWidth(); }
void TPregledFrm::Zoom100Click() { QRPregled->SetZoom(100); }

void TPregledFrm::SpeedButton6Click()
{
    // Goes to page 1 without testing where the preview stands, unlike the other paging buttons.
    QRPregled->SetPageNumber(1);
    Panel[2]->setText("1/" + QString::number(PageCount()));
}

void TPregledFrm::SpeedButton7Click()
{
    if (QRPregled->PageNumber() > 1) {
        QRPregled->SetPageNumber(QRPregled->PageNumber() - 1);
        ShowPageStatus();
    }
}

void TPregledFrm::SpeedButton8Click()
{
    if (QRPregled->PageNumber() < PageCount()) {
        QRPregled->SetPageNumber(QRPregled->PageNumber() + 1);
        ShowPageStatus();
    }
}

void TPregledFrm::SpeedButton9Click()
{
    // The count is read at each click, so during preparation this goes to the last page the store
    // reports at that moment.
    if (QRPregled->PageNumber() < PageCount()) {
        QRPregled->SetPageNumber(PageCount());
        ShowPageStatus();
    }
}

void TPregledFrm::SpeedButton10Click()
{
    // While the pages are being prepared too: the close stops the preparation (closeEvent).
    close();
}

void TPregledFrm::QRPregledPageAvailable(int Count)
{
    TQRPrinter* p = QRPregled->QRPrinter();
    // Without a page store the state is shown as ready.
    switch (p ? p->Status() : mpReady) {
    case mpReady:
        Panel[3]->setText(QStringLiteral("Ready"));
        break;
    case mpBusy:
        Panel[3]->setText(QStringLiteral("Working"));
        // The hourglass set here stays until the finished state below puts the default cursor
        // back.
        Screen().SetCursor(crHourGlass);
        break;
    case mpFinished:
        Screen().SetCursor(crDefault);
        Panel[3]->setText(QStringLiteral("Finished"));
        // A window that closeEvent has hidden is left alone. The flag is added to the present
        // state, so other state flags are kept.
        if (isVisible())
            setWindowState(windowState() | Qt::WindowMaximized);
        QRPregled->ZoomToFit();
        break;
    }
    Panel[2]->setText(QString::number(QRPregled->PageNumber()) + "/" + QString::number(Count));
}

void TPregledFrm::SpeedButton5Click()
{
    if (!report_)
        return;
    // This box skips the dialog: the report prints at once with the settings it already has, and
    // the Duplex box is not looked at.
    if (CBW95->isChecked()) {
        report_->PrintOrTell();
        return;
    }
    try {
        if (CBDuplex->isChecked())
            report_->PrinterSettings.Duplex = true;
        QPrinter printer(QPrinter::HighResolution);
        ApplyPrinterSettings(printer, report_->PrinterSettings, report_->Page);
        QPrintDialog dialog(&printer, this);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
        dialog.setMinMax(1, PageCount());
        dialog.setFromTo(1, PageCount());
        // Cancelling leaves the whole method, so nothing is printed.
        if (Dialogs().ShowModal(dialog) != QDialog::Accepted)
            return;
        TQRPrinterSettings& s = report_->PrinterSettings;
        s.PrinterName = StdStr(printer.printerName());
        // a printer chosen after a file prints on that printer, not into the file again
        s.OutputFileName = printer.outputFormat() == QPrinter::PdfFormat ? StdStr(printer.outputFileName()) : std::string();
        if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
            s.FirstPage = dialog.fromPage();
            s.LastPage = dialog.toPage();
        }
        s.Copies = printer.copyCount();
        if (CBDuplex->isChecked())
            s.Duplex = true;
    } catch (...) {
        // the printer settings stay as they stand
    }
    // Reached after an accepted dialog and also after an exception above, so trouble with the
    // dialog does not stop the printing.
    report_->PrintOrTell();
}

// Picks the filter by extension, runs the pages through it, then tells what a spreadsheet could
// not hold. Losses in a spreadsheet still count as success; false also means that no page store is
// bound or that writing failed.
bool TPregledFrm::ExportTo(const std::string& FileName)
{
    const TExportKind kind = ExportKindForFile(FileName);
    if (kind == TExportKind::None) {
        const std::size_t slash = FileName.find_last_of('/');
        std::string text = UnknownExtensionText;
        text.replace(text.find("%s"), 2, slash == std::string::npos ? FileName : FileName.substr(slash + 1));
        Dialogs().ShowMessage(text);
        return false;
    }
    TQRPrinter* p = QRPregled->QRPrinter();
    if (!p)
        return false;
    std::unique_ptr<TQRExportFilter> filter = CreateExportFilter(kind, FileName);
    try {
        // Declared inside the try block, so its scope has ended before the handler opens the
        // message box.
        TCursorScope wait(crHourGlass);
        ExportToFilter(*p, *filter);
    } catch (const EStreamError& e) {
        // A failed export (a full disk) leaves an older file of the name as it was; the message names it.
        filter.reset();
        Dialogs().MessageBox(e.Message(), Application ? Application->Title : std::string(), MB_OK | MB_ICONSTOP);
        return false;
    }
    // The cast gives null for the other formats, which skip these messages.
    if (const auto* sheet = dynamic_cast<const TQRXLSFilter*>(filter.get())) {
        // what the format could not hold, told in one message
        std::string lost;
        if (sheet->CellsLeftOut() > 0)
            lost = Format(SheetFullText, TQRXLSFilter::MaxRows, TQRXLSFilter::MaxColumns, sheet->CellsLeftOut());
        // The line break goes in only when an earlier message is there, so a single loss is told
        // without an empty first line.
        if (sheet->TextsChanged() > 0)
            lost += (lost.empty() ? "" : "\n") + Format(CodePageLacksText, sheet->CodePage(), sheet->TextsChanged());
        if (sheet->TextsCut() > 0)
            lost += (lost.empty() ? "" : "\n") + Format(LabelsCutText, sheet->TextsCut());
        if (!lost.empty())
            Dialogs().ShowMessage(lost);
    }
    return true;
}

void TPregledFrm::SpeedButton11Click()
{
    std::string name = ProgramFolder();
    // The closing slash makes the text a folder with no file name yet. The same variable then
    // brings back the file the user chose.
    if (!name.empty() && name.back() != '/')
        name += '/';
    Panel[3]->setText(QStringLiteral("Ne"));
    if (!Dialogs().SaveFile({}, ExportFilterText, name) || name.empty())
        return;
    ExportTo(name);
}

// ---------------------------------------------------------------------------------------------------------
void TPregledFrm::ArmHook()
{
    if (hookOwner == this)
        return;
    // The former holder is removed first, so that one preview at a time filters the application's
    // events.
    if (hookOwner)
        qApp->removeEventFilter(hookOwner);
    hookOwner = this;
    qApp->installEventFilter(this);
}

void TPregledFrm::DisarmHook()
{
    // only the preview that holds the hook lets it go: another active preview keeps its own
    if (hookOwner != this)
        return;
    qApp->removeEventFilter(this);
    hookOwner = nullptr;
}

bool TPregledFrm::event(QEvent* e)
{
    // The hook follows activation: when another window of the program becomes active, its wheel
    // and keys must work normally again. The event still goes on to QWidget.
    if (e->type() == QEvent::WindowActivate)
        ArmHook();     // FormActivate
    else if (e->type() == QEvent::WindowDeactivate)
        DisarmHook();  // FormDeactivate
    return QWidget::event(e);
}

void TPregledFrm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Page width is the zoom while pages are coming in; the finished state later changes it to the
    // whole page.
    QRPregled->ZoomToWidth();  // FormShow
}

// Sees the events of the whole application while the hook is held. Returning true swallows an
// event, so wheel turns and key presses without Alt reach no widget, while other kinds of event
// pass.
bool TPregledFrm::eventFilter(QObject*, QEvent* e)
{
    if (e->type() == QEvent::Wheel) {
        if (static_cast<QWheelEvent*>(e)->angleDelta().y() > 0)
            SpeedButton1Click();
        else
            SpeedButton2Click();
        return true;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & Qt::AltModifier)
        return false;  // system keys pass
    const bool keypad = k->modifiers() & Qt::KeypadModifier;
    // Used by both paging keys, even when the page did not change: Page Up on page 1 still scrolls
    // back to the top left corner.
    auto pageStatus = [this] {
        ShowPageStatus();
        QRPregled->SetHorzPosition(0);
        QRPregled->SetVertPosition(0);
    };
    switch (k->key()) {
    case Qt::Key_Right: QRPregled->SetHorzPosition(QRPregled->HorzPosition() + 10); break;
    case Qt::Key_Left: QRPregled->SetHorzPosition(QRPregled->HorzPosition() - 10); break;
    case Qt::Key_Up: QRPregled->SetVertPosition(QRPregled->VertPosition() - 10); break;
    case Qt::Key_Down: QRPregled->SetVertPosition(QRPregled->VertPosition() + 10); break;
    case Qt::Key_Home: QRPregled->SetHorzPosition(0); break;
    case Qt::Key_End: QRPregled->SetHorzPosition(QRPregled->HorzPosition() + 5000); break;
    case Qt::Key_PageUp:
        if (QRPregled->PageNumber() > 1)
            QRPregled->SetPageNumber(QRPregled->PageNumber() - 1);
        pageStatus();
        break;
    case Qt::Key_PageDown:
        if (QRPregled->PageNumber() < PageCount())
            QRPregled->SetPageNumber(QRPregled->PageNumber() + 1);
        pageStatus();
        break;
    // The plus and minus keys zoom from the numeric keypad; on the main keyboard they do nothing,
    // yet are swallowed like the rest.
    case Qt::Key_Plus:
        if (keypad) SpeedButton1Click();
        break;
    case Qt::Key_Minus:
        if (keypad) SpeedButton2Click();
        break;
    default:
        break;
    }
    // Keys without a case above are swallowed too, so typing does not reach a focused button or
    // box of the window.
    return true;
}

void TPregledFrm::closeEvent(QCloseEvent* e)
{
    TQRPrinter* p = QRPregled->QRPrinter();
    if (generating_ && p) {
        // preparation is running below us on the stack: stop it; Generate frees the window afterwards
        p->Cancel();
        // Generate reads this once Prepare has returned. Ignoring the event below keeps Qt from
        // deleting the window while Generate is still running in it.
        closePending_ = true;
        hide();
        // A hidden window that kept the hook would go on swallowing the program's keys and wheel.
        DisarmHook();
        e->ignore();
        return;
    }
    setWindowState(Qt::WindowNoState);
    for (int i = 1; i < 4; ++i)
        Panel[i]->clear();
    // The pages are dropped while the store is still at hand; then the control is unbound, before
    // the window and its report are freed.
    if (p)
        p->Clear();
    QRPregled->SetQRPrinter(nullptr);
    DisarmHook();
    e->accept();  // WA_DeleteOnClose frees the window, and with it the report
}
