// The RTF template generator: a template from the input, whole or behind a small document head, filled
// from two datasets of up to three records and a few variables. A run either succeeds or ends with one of
// the generator's own errors (never a crash or a fault of the run time's containers); a successful run's
// output stays within a bound of the template's size and the records; and when the template's braces
// balance, so do the output's.
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "fuzz/fuzz_targets.h"
#include "grids/reports/rtf_report.h"
#include "platform/core/sysutils.h"
#include "tests/platform/db/fake_dataset.h"

namespace {

const char* const Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}"
                         "{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title T}}\\pard ";

// What an ended run may say: the generator's own failures, a format argument that is no number and a
// picture field that holds no bitmap.
const char* const OwnErrors[] = {
    "Can't read file ", "Can't define font charset in input file", "Can not read font table from input file",
    "Can't read font table from input file", "Can't read color table from input file",
    "Can't read document info from input file", "Table row not closed before the end of the template",
    "is not a valid integer value", "Bitmap image is not valid"};

// Whether the braces that no backslash escapes balance: the depth never drops below 0 and ends at 0.
bool Balanced(std::string_view text)
{
    int depth = 0;
    bool escape = false;
    for (char c : text) {
        if (escape)
            escape = false;
        else if (c == '\\')
            escape = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

std::unique_ptr<FakeDataSet> Customers(int rows)
{
    auto d = std::make_unique<FakeDataSet>();
    d->SetName("Customers");
    d->columns = {{"NAME", ftString, 20}, {"PRICE", ftFloat, 0}, {"OK", ftBoolean, 0}, {"N", ftInteger, 0}};
    const char* const names[] = {"Ana {x}", "B\\o\tb\r", "\xC4\x8D\xC4\x87\xE2\x82\xAC\xE4\xB8\xAD"};
    for (int i = 0; i < rows; ++i)
        d->seed.push_back({names[i], std::to_string(i * 1000) + ".5", i % 2 ? "True" : "False", std::to_string(i)});
    d->Open();
    return d;
}

std::unique_ptr<FakeDataSet> Towns(int rows)
{
    auto d = std::make_unique<FakeDataSet>();
    d->SetName("Towns");
    d->columns = {{"CITY", ftString, 20}};
    const char* const cities[] = {"Zagreb", "Split}", "{Rijeka"};
    for (int i = 0; i < rows; ++i)
        d->seed.push_back({cities[i]});
    d->Open();
    return d;
}

std::string ReadAll(const std::string& name)
{
    std::string out;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace

void FuzzRtfTemplate(const std::uint8_t* data, std::size_t size)
{
    FuzzBytes in(data, size);
    const std::uint8_t shape = in.Byte();
    const int rowsA = shape & 3, rowsB = (shape >> 2) & 3;
    std::string tmpl = in.Rest();
    if (shape & 0x10)
        tmpl = Head + tmpl + "\\par }";
    if (tmpl.empty())
        return;  // no template: the run's missing-file failure, nothing to check

    const std::string base = "/tmp/quorvex-fuzz-rtf-" + std::to_string(::getpid());
    const std::string inFile = base + ".in.rtf", outFile = base + ".out.rtf";
    if (std::FILE* f = std::fopen(inFile.c_str(), "wb")) {
        std::fwrite(tmpl.data(), 1, tmpl.size(), f);
        std::fclose(f);
    }
    auto a = Customers(rowsA);
    auto b = Towns(rowsB);
    TEkRTF rtf;
    rtf.Charset = shape & 0x20 ? 238 : 1;
    rtf.SetInfile(inFile);
    rtf.OutFile = outFile;
    rtf.VarList().Add("TITLE=Hello {World}");
    rtf.VarList().Add("ESC=a{b}c\\d\te\rf\xC3\xA8");
    rtf.VarList().Add("NUM=12.5");
    rtf.VarList().Add("LOGO=/no/such/picture.bmp");

    bool ok = true;
    try {
        rtf.Generate({a.get(), b.get()});
    } catch (const EIOError&) {
        ok = false;
    }
    const std::string out = ReadAll(outFile);
    std::remove(inFile.c_str());
    std::remove(outFile.c_str());
    if (!ok) {
        bool own = false;
        for (const char* e : OwnErrors)
            own = own || rtf.LastError().find(e) != std::string::npos;
        FuzzCheck(own, "a run ends only with the generator's own errors: " + rtf.LastError());
        return;
    }
    // every template character comes out at most once a record of each dataset, a value or a
    // colour in place of a few characters at most 64 bytes
    const std::size_t passes = static_cast<std::size_t>(std::max(rowsA, 1) * std::max(rowsB, 1));
    FuzzCheck(out.size() <= 1024 + 64 * tmpl.size() * passes * passes,
              "the output is bounded: " + std::to_string(out.size()) + " bytes of a " +
                  std::to_string(tmpl.size()) + "-byte template");
    if (Balanced(tmpl))
        FuzzCheck(Balanced(out), "a template whose braces balance gives balanced output:\n" + Printable(tmpl) +
                                     "\n=>\n" + Printable(out));
}
