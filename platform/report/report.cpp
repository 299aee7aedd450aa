/*
 * Runs a report's component tree and sends its prepared pages to a PDF file, a printer or a
 * preview. The report owns bands and the bands own printables, so ownership doubles as the
 * structure that the lookups walk and that destruction follows. Fonts resolve upwards from
 * printable to band to report, and widths come down from the page settings. Printing reuses
 * finished pages in the store, while previewing prepares them anew and drops them afterwards.
 */
#include "platform/report/report.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/report/page_store.h"
#include "platform/report/report_preview.h"
#include "platform/ui/dialogs.h"

namespace {

const char* const PrintFileFailedText = "The report could not be printed to \"%s\": the file cannot be written.";
const char* const NoPrinterText =
    "The report could not be printed: no printer is available. Print it to a PDF file through the print "
    "dialog, or export it.";
const char* const PrinterFailedText = "The report could not be printed: the printer \"%s\" did not accept it.";

}  // namespace

// The band is also the owner: it frees the printable, and Printables finds it among the band's
// components.
TQRPrintable::TQRPrintable(TQRBand* band) : TComponent(band), band_(band) {}

TQRFont TQRPrintable::EffectiveFont() const { return ParentFont ? band_->EffectiveFont() : Font; }

// Withdraws from the dataset's notifications, so that a dataset freed later does not call a
// destroyed printable.
TQRDBText::~TQRDBText() { SetDataSet(nullptr); }

void TQRDBText::SetDataSet(TDataSet* d)
{
    if (d == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveFreeNotification(this);
    dataSet_ = d;
    // The cached field belongs to the previous dataset, so PrintText has to look it up again.
    field_ = nullptr;
    if (dataSet_)
        dataSet_->FreeNotification(this);
}

void TQRDBText::Notification(TComponent* c, TOperation op)
{
    TComponent::Notification(c, op);
    // Removals of other components arrive here too, so only the watched dataset clears the
    // pointers.
    if (op == opRemove && c == dataSet_) {
        dataSet_ = nullptr;
        field_ = nullptr;
    }
}

std::string TQRDBText::PrintText(int)
{
    if (!dataSet_ || !dataSet_->Active())
        return {};
    // The lookup is by name, so its result is kept between records. A name that is not found
    // prints as empty text and is looked up again on the next call.
    if (!field_ || field_->DataSet() != dataSet_)
        field_ = dataSet_->FindField(DataField);
    return field_ ? field_->DisplayText() : std::string();
}

std::string TQRSysData::PrintText(int PageNumber)
{
    switch (Data) {
    case qrsPageNumber:
        // Text is a prefix: "Page " on page 3 prints "Page 3".
        return Text + std::to_string(PageNumber);
    case qrsReportTitle:
        return Text + Band()->Report()->ReportTitle;
    default:
        return Text;
    }
}

TQRBand::TQRBand(TQuickRep* report) : TComponent(report), report_(report) {}

double TQRBand::Width() const { return report_->PrintableWidth(); }

TQRFont TQRBand::EffectiveFont() const { return ParentFont ? report_->Font : Font; }

std::vector<TQRPrintable*> TQRBand::Printables() const
{
    std::vector<TQRPrintable*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TQRPrintable*>(Components(i)))
            out.push_back(p);
    return out;
}

TQuickRep::TQuickRep(TComponent* owner) : TComponent(owner), printer_(std::make_unique<TQRPrinter>())
{
    // The chain of parent fonts ends at the report, so these defaults reach every item that sets
    // no font of its own.
    Font.Font.Name = "Arial";
    Font.Font.Size = 10;
    Font.Font.Color = clBlack;
}

TQuickRep::~TQuickRep()
{
    SetDataSet(nullptr);
    DestroyComponents();  // the bands (and their printables) go before the page store
}

void TQuickRep::SetDataSet(TDataSet* d)
{
    if (d == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveFreeNotification(this);
    dataSet_ = d;
    if (dataSet_)
        dataSet_->FreeNotification(this);
}

void TQuickRep::Notification(TComponent* c, TOperation op)
{
    TComponent::Notification(c, op);
    if (op == opRemove && c == dataSet_)
        dataSet_ = nullptr;
}

double TQuickRep::PageWidth() const
{
    // Page holds the paper's portrait sides, so landscape swaps them here: 210 x 297 mm is about
    // 794 pixels wide upright and 1123 turned.
    return (Page.Orientation == poPortrait ? Page.Width : Page.Length) * ReportPixelsPerMM;
}

double TQuickRep::PageHeight() const
{
    return (Page.Orientation == poPortrait ? Page.Length : Page.Width) * ReportPixelsPerMM;
}

double TQuickRep::PrintableWidth() const
{
    // With the default 10 mm margins, upright A4 leaves 190 mm, about 718 pixels.
    return PageWidth() - (Page.LeftMargin + Page.RightMargin) * ReportPixelsPerMM;
}

std::vector<TQRBand*> TQuickRep::Bands() const
{
    std::vector<TQRBand*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TQRBand*>(Components(i)))
            out.push_back(b);
    return out;
}

// Gives the first band of the type in creation order, or null, which callers must check.
TQRBand* TQuickRep::BandOfType(TQRBandType t) const
{
    for (TQRBand* b : Bands())
        if (b->BandType == t)
            return b;
    return nullptr;
}

void TQuickRep::Print()
{
    // Finished pages are printed as stored, so later changes to bands or data show only after
    // another Prepare. An empty or unfinished store is prepared first.
    if (printer_->PageCount() == 0 || printer_->Status() != mpFinished)
        Prepare();
    if (const std::string& file = PrinterSettings.OutputFileName; !file.empty()) {
        // The paper size goes in unturned, because QPageLayout applies the orientation itself.
        const QPageLayout layout(QPageSize(QSizeF(Page.Width, Page.Length), QPageSize::Millimeter),
                                 Page.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                 QMarginsF(0, 0, 0, 0));
        try {
            printer_->PrintToPdf(file, layout, PrinterSettings.FirstPage, PrinterSettings.LastPage);
        } catch (const EFCreateError&) {
            // Both failures leave as EPrinter, the one type that PrintOrTell turns into a message.
            throw EPrinter(Format(PrintFileFailedText, file.c_str()));
        } catch (const EStreamError& e) {
            // a full disk: the message names the file, and an older file of the name is as it was
            throw EPrinter(e.Message());
        }
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSettings(printer, PrinterSettings, Page);
    if (printer_->PrintTo(printer, PrinterSettings.FirstPage, PrinterSettings.LastPage))
        return;
    // An empty name means that Qt found no printer to use; otherwise the message names the one
    // that failed.
    if (printer.printerName().isEmpty())
        throw EPrinter(NoPrinterText);
    throw EPrinter(Format(PrinterFailedText, printer.printerName().toUtf8().constData()));
}

// Exceptions other than EPrinter, such as an error while preparing, pass through to the caller.
bool TQuickRep::PrintOrTell()
{
    try {
        Print();
        return true;
    } catch (const EPrinter& e) {
        Dialogs().ShowMessage(e.what());
        return false;
    }
}

void TQuickRep::Preview()
{
    Prepare();
    TQRStandardPreview window(*this);
    Dialogs().ShowModal(window);
    printer_->Clear();
}
