// Preparation: the report's bands laid out page by page into its page store.
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"

namespace {

struct PageMaker {
    PageMaker(TQuickRep& r, TQRPrinter& s) : rep(r), store(s) {}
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
    std::vector<TQRTextItem> texts;  // the band laid out last, from its top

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

    // The band's texts for the current record, from its top, and its height: a text that stretches and
    // needs more lines than its height holds makes the band as tall as it needs.
    double Layout(TQRBand* band)
    {
        texts.clear();
        double h = band->Height;
        const double w = band->Width();
        for (const auto& [p, font] : ItemsOf(band).items) {
            std::string text = p->PrintText(number);
            if (text.empty())
                continue;
            TQRTextItem item;
            item.X = float(left + p->Left);
            item.Y = float(p->Top);
            item.W = float(std::min(p->Width(), w - p->Left));
            item.H = float(p->Height);
            item.Font = font;
            item.Alignment = p->Alignment;
            item.Cut = p->CutWithEllipsis && !p->AutoStretch;
            if (p->AutoStretch) {
                const TQRFont& f = store.Font(font);
                const std::size_t lines = WrappedLineCount(f, text, item.W);
                if (lines > 1) {
                    item.Wrap = true;
                    item.H = float(std::max(p->Height, double(lines) * LineHeight(f)));
                    h = std::max(h, p->Top + item.H);
                }
            }
            item.Text = std::move(text);
            texts.push_back(std::move(item));
        }
        return h;
    }

    // Puts the laid-out band on the page at y: its frame lines, then its texts.
    void Emit(TQRBand* band, double h)
    {
        const double w = band->Width();
        const TQRFrame& f = band->Frame;
        auto line = [&](double x1, double y1, double x2, double y2) {
            page->Lines.push_back({float(x1), float(y1), float(x2), float(y2), float(f.Width), f.Color});
        };
        if (f.DrawTop) line(left, y, left + w, y);
        if (f.DrawBottom) line(left, y + h, left + w, y + h);
        if (f.DrawLeft) line(left, y, left, y + h);
        if (f.DrawRight) line(left + w, y, left + w, y + h);
        for (TQRTextItem& t : texts) {
            t.Y += float(y);
            page->Texts.push_back(std::move(t));
        }
        y += h;
    }

    // Puts on the page at y what of the laid-out band fits in `room`: the texts that end within it and
    // the first lines of the wrapped ones that do not. What goes on is left in `rest`, placed from the top
    // of the band's next part, with the height it needs. False, with nothing put, when nothing fits.
    bool EmitPart(TQRBand* band, double room, std::vector<TQRTextItem>& rest, double& restHeight)
    {
        std::vector<TQRTextItem> now;
        rest.clear();
        restHeight = 0;
        for (const TQRTextItem& t : texts) {
            if (t.Y + t.H <= room) {
                now.push_back(t);
                continue;
            }
            TQRTextItem next = t;
            if (t.Wrap && t.Y < room) {
                const TQRFont& f = store.Font(t.Font);
                const double lh = LineHeight(f);
                const std::size_t total = t.LineCount ? t.LineCount : WrappedLineCount(f, t.Text, t.W) - t.FirstLine;
                const std::size_t fit = lh > 0 ? static_cast<std::size_t>((room - t.Y) / lh) : 0;
                if (fit >= total) {
                    now.push_back(t);
                    continue;
                }
                if (fit > 0) {
                    TQRTextItem piece = t;
                    piece.LineCount = static_cast<std::uint32_t>(fit);
                    piece.H = float(fit * lh);
                    now.push_back(std::move(piece));
                    next.FirstLine += static_cast<std::uint32_t>(fit);
                    next.LineCount = static_cast<std::uint32_t>(total - fit);
                    next.H = float((total - fit) * lh);
                    next.Continued = true;
                }
            }
            next.Y = float(std::max(0.0, double(t.Y) - room));
            restHeight = std::max(restHeight, double(next.Y + next.H));
            rest.push_back(std::move(next));
        }
        if (now.empty())
            return false;
        texts = std::move(now);
        Emit(band, room);
        return true;
    }

    void PrintBand(TQRBand* band)
    {
        if (!band)
            return;
        const double h = Layout(band);
        Emit(band, h);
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
            const double limit = maker.bottom - footerHeight;
            bool detailOnPage = false;
            std::vector<TQRTextItem> rest;
            // Last reads the whole result first: a dataset that cannot reach its end says why rather
            // than printing the records it has as all of them.
            data->Last();
            for (data->First(); !data->Eof() && !store.Cancelled(); data->Next()) {
                double h = maker.Layout(detail);
                if (maker.y + h > limit && detailOnPage) {
                    maker.Finish();
                    if (store.Cancelled())
                        break;
                    maker.Start();
                    h = maker.Layout(detail);  // on the new page, with its number
                }
                // a record taller than the rest of a page goes on over the next pages; one that has no
                // line to fit even on a page of its own is drawn as it stands
                bool more = true;
                while (maker.y + h > limit && maker.EmitPart(detail, limit - maker.y, rest, h)) {
                    if (rest.empty()) {  // taller than its lines: every line fitted
                        more = false;
                        break;
                    }
                    maker.Finish();
                    if (store.Cancelled())
                        break;
                    maker.Start();
                    maker.texts = std::move(rest);
                }
                if (store.Cancelled())
                    break;
                if (more)
                    maker.Emit(detail, h);
                detailOnPage = true;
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
