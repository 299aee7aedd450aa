// Report figures over 100,000 in-memory records: building and preparing a dataset report into the page store
// (time to the first page from the print command, with the font database loaded as in the program; total
// time, memory per page) beside walking the same records and reading the same field texts; the preview's CSV
// export of those pages (MB/s) beside a plain write of the same bytes; and an RTF SCAN template over the
// records (output MB/s) beside writing the same values with plain string building.
#include <chrono>
#include <cstdio>
#include <fstream>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "grids/reports/report_builder.h"
#include "grids/reports/rtf_report.h"
#include "platform/core/sysutils.h"
#include "platform/report/export_filters.h"
#include "platform/report/page_store.h"
#include "platform/report/report.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

constexpr int Records = 100000;
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::unique_ptr<FakeDataSet> MakeData()
{
    auto d = std::make_unique<FakeDataSet>();
    d->SetName("Items");
    d->columns = {{"ID", ftInteger, 0}, {"NAME", ftString, 30}, {"PRICE", ftFloat, 0}};
    d->seed.reserve(Records);
    for (int i = 1; i <= Records; ++i)
        d->seed.push_back({std::to_string(i), "Article number " + std::to_string(i), std::to_string(i % 997) + ".25"});
    d->Open();
    d->seed.clear();
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    // the fonts that measure the texts of the report come with a GUI application
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto d = MakeData();

    // reference: the same records and field texts without a report
    auto r0 = Clock::now();
    std::size_t bytes = 0;
    for (d->First(); !d->Eof(); d->Next())
        for (TField* f : d->Fields())
            bytes += f->DisplayText().size();
    const double walkMs = Ms(r0, Clock::now());

    // The program has drawn the text of its windows long before it prints: the font database is loaded
    // before the report's clock starts, and its first load is shown apart.
    const auto f0 = Clock::now();
    QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("0"));
    const double fontsMs = Ms(f0, Clock::now());

    // The user waits for the first page from the print command: the report is built (its columns laid out)
    // and then prepared.
    const auto p0 = Clock::now();
    TBuiltReport b = MakeReport(d.get(), nullptr, "Bench");
    const double buildMs = Ms(p0, Clock::now());
    double firstMs = -1;
    b.Report->QRPrinter()->OnPageAvailable = [&](int n) {
        if (n >= 1 && firstMs < 0)
            firstMs = Ms(p0, Clock::now());
    };
    b.Report->Prepare();
    const double prepareMs = Ms(p0, Clock::now());
    const TQRPrinter& store = *b.Report->QRPrinter();
    std::size_t memory = 0;
    for (int i = 1; i <= store.PageCount(); ++i)
        memory += store.Page(i)->MemoryUsed();
    std::printf("report prepare, %d records, %d pages\n", Records, store.PageCount());
    std::printf("  first page available   %8.2f ms   (from the print command; building the report %.2f ms of it; "
                "before it: the font database's first load %.1f ms)\n",
                firstMs, buildMs, fontsMs);
    std::printf("  all pages              %8.1f ms   (reference: walk + field texts %.1f ms; ratio %.2f)\n",
                prepareMs, walkMs, prepareMs / walkMs);
    std::printf("  memory per page        %8.1f KB\n", memory / 1024.0 / store.PageCount());

    // the preview's CSV export of the pages, beside one plain write of the bytes it wrote
    const std::string csv = "/tmp/report_bench.csv", plain = "/tmp/report_bench_plain.csv";
    const auto e0 = Clock::now();
    {
        TQRCommaSeparatedFilter filter(csv);
        ExportToFilter(store, filter);
    }
    const double exportMs = Ms(e0, Clock::now());
    std::string written;
    {
        std::ifstream in(csv, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto c0 = Clock::now();
    {
        std::FILE* f = std::fopen(plain.c_str(), "wb");
        std::fwrite(written.data(), 1, written.size(), f);
        std::fclose(f);
    }
    const double plainMs = Ms(c0, Clock::now());
    const double csvMb = written.size() / 1e6;
    std::printf("CSV export, %d records: %.1f MB in %.1f ms = %.1f MB/s   (reference: plain write of the same "
                "bytes %.1f MB/s; ratio %.1f)\n",
                Records, csvMb, exportMs, csvMb / (exportMs / 1000), csvMb / (plainMs / 1000), exportMs / plainMs);
    std::remove(csv.c_str());
    std::remove(plain.c_str());

    // RTF SCAN over the records
    const std::string in = "/tmp/report_bench_in.rtf", out = "/tmp/report_bench_out.rtf";
    {
        std::ofstream t(in, std::ios::binary);
        t << "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
             "\\pard \\\\SCAN(A)\\\\ \\par \\\\A.ID\\\\\\tab \\\\A.NAME\\\\\\tab \\\\FNUM(A.PRICE,10:2)\\\\\\par \\\\ENDSCAN\\\\ \\par}";
    }
    TEkRTF rtf;
    rtf.SetInfile(in);
    rtf.OutFile = out;
    const auto s0 = Clock::now();
    rtf.Generate({d.get()});
    const double rtfMs = Ms(s0, Clock::now());
    const double mb = FileSizeOf(out) / 1e6;

    const auto w0 = Clock::now();
    {
        std::string o;
        for (d->First(); !d->Eof(); d->Next())
            o += "\\lang0 " + d->Fields()[0]->AsString() + "\\tab \\lang0 " + d->Fields()[1]->AsString() +
                 "\\tab \\lang0 " + FloatToStrF(d->Fields()[2]->AsFloat(), ffNumber, 10, 2) + "\\par ";
        std::FILE* f = std::fopen("/tmp/report_bench_ref.rtf", "wb");
        std::fwrite(o.data(), 1, o.size(), f);
        std::fclose(f);
    }
    const double refMs = Ms(w0, Clock::now());
    const double refMb = FileSizeOf("/tmp/report_bench_ref.rtf") / 1e6;
    std::printf("RTF SCAN, %d records: %.1f MB in %.1f ms = %.1f MB/s   (reference: string building %.1f MB/s)\n",
                Records, mb, rtfMs, mb / (rtfMs / 1000), refMb / (refMs / 1000));
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove("/tmp/report_bench_ref.rtf");
    (void)bytes;
    return 0;
}
