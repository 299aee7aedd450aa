#pragma once
// Prints a print preview's report as the user does (the print button, "Print to File (PDF)" in the print
// dialog) and reads the file back as pdftotext does.
#include "grids/reports/print_preview.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

// "w0001 w0002 ..." up to Count: words whose order shows where a wrapped value was cut or lost.
inline std::string NumberedWords(int Count)
{
    std::string words;
    for (int i = 1; i <= Count; ++i) {
        char word[8];
        std::snprintf(word, sizeof word, "w%04d", i);
        words += (i > 1 ? " " : "") + std::string(word);
    }
    return words;
}

// A word of a PDF and its box on the page, in points from the page's top left, as `pdftotext -bbox` reads
// them.
struct PdfWord {
    std::string Text;
    double XMin, YMin, XMax, YMax;
    int Page;
};

inline std::vector<PdfWord> PdfWordBoxes(const std::string& Pdf)
{
    std::string html;
    if (FILE* p = popen(("pdftotext -bbox '" + Pdf + "' - 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) html.append(buffer, n);
        pclose(p);
    }
    std::vector<PdfWord> words;
    int page = 0;
    static const std::regex item(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (std::sregex_iterator at(html.begin(), html.end(), item), end; at != end; ++at) {
        const std::smatch& m = *at;
        if (!m[1].matched) {
            ++page;
            continue;
        }
        words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
    }
    return words;
}

inline std::string PrintPreviewToPdfText(TPregledFrm& Preview, const std::string& Pdf)
{
    std::remove(Pdf.c_str());
    Dialogs().AnswerModal([&](QDialog& d) {
        auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_TRUE(printers && name);
        printers->setCurrentIndex(printers->findText(QStringLiteral("Print to File (PDF)")));
        name->setText(QString::fromStdString(Pdf));
        d.accept();
    });
    Preview.SpeedButton5->click();
    std::string text;
    if (FILE* p = popen(("pdftotext '" + Pdf + "' - 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
        pclose(p);
    }
    return text;
}
