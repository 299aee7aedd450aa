// Preparation: the report's bands laid out page by page into its page store.
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"

namespace {

struct PageMaker {
    TQuickRep& rep;
    TQRPrinter& store;
    TQRPage* page = nullptr;
    int number = 0;
    double y = 0;
    double left = 0, bottom = 0;
    // each band's printables with their font indexes, looked up once per preparation
    struct BandItems {
        TQRBand* band;
        std::vector<std::pair<TQRPrintable*, std::uint16_t>> items;
    };
    std::vector<BandItems> cache;

    const BandItems& ItemsOf(TQRBand* band)
    {
        for (const BandItems& b : cache)
            if (b.band == band)
                return b;
        BandItems b{band, {}};
        for (TQRPrintable* p : band->Printables())
            b.items.emplace_back(p, store.FontIndex(p->EffectiveFont()));
        cache.push_back(std::move(b));
        return cache.back();
    }

    void PrintBand(TQRBand* band)
    {
        if (!band)
            return;
        const double w = band->Width(), h = band->Height;
        const TQRFrame& f = band->Frame;
        auto line = [&](double x1, double y1, double x2, double y2) {
            page->Lines.push_back({float(x1), float(y1), float(x2), float(y2), float(f.Width), f.Color});
        };
        if (f.DrawTop) line(left, y, left + w, y);
        if (f.DrawBottom) line(left, y + h, left + w, y + h);
        if (f.DrawLeft) line(left, y, left, y + h);
        if (f.DrawRight) line(left + w, y, left + w, y + h);
        for (const auto& [p, font] : ItemsOf(band).items) {
            std::string text = p->PrintText(number);
            if (text.empty())
                continue;
            TQRTextItem item;
            item.X = float(left + p->Left);
            item.Y = float(y + p->Top);
            item.W = float(std::min(p->Width(), w - p->Left));
            item.H = float(p->Height);
            item.Font = font;
            item.Alignment = p->Alignment;
            item.Text = std::move(text);
            page->Texts.push_back(std::move(item));
        }
        y += h;
    }

    void Start()
    {
        page = &store.NewPage(rep.PageWidth(), rep.PageHeight());
        ++number;
        y = rep.Page.TopMargin * ReportPixelsPerMM;
        PrintBand(rep.BandOfType(rbPageHeader));
        PrintBand(rep.BandOfType(rbColumnHeader));
    }

    void Finish()
    {
        if (TQRBand* footer = rep.BandOfType(rbPageFooter)) {
            y = bottom - footer->Height;
            PrintBand(footer);
        }
        store.EndPage();
        page = nullptr;
    }
};

}  // namespace

void TQuickRep::Prepare()
{
    TQRPrinter& store = *printer_;
    store.Clear();
    store.Title = ReportTitle;
    store.BeginDoc();
    PageMaker maker{*this, store};
    maker.left = Page.LeftMargin * ReportPixelsPerMM;
    maker.bottom = PageHeight() - Page.BottomMargin * ReportPixelsPerMM;
    TQRBand* detail = BandOfType(rbDetail);
    TQRBand* footer = BandOfType(rbPageFooter);
    const double footerHeight = footer ? footer->Height : 0;

    TDataSet* data = dataSet_ && dataSet_->Active() ? dataSet_ : nullptr;
    if (data)
        data->DisableControls();
    try {
        maker.Start();
        if (data && detail) {
            for (data->First(); !data->Eof() && !store.Cancelled(); data->Next()) {
                if (maker.y + detail->Height > maker.bottom - footerHeight && maker.y > 0) {
                    maker.Finish();
                    if (store.Cancelled())
                        break;
                    maker.Start();
                }
                maker.PrintBand(detail);
            }
        }
        if (maker.page)
            maker.Finish();
    } catch (...) {
        if (data) {
            data->First();
            data->EnableControls();
        }
        store.EndDoc();
        throw;
    }
    if (data) {
        data->First();
        data->EnableControls();
    }
    store.EndDoc();
}
