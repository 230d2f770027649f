// Printing a 10-page PDF of text and shapes to a PDF file through the real printer at 150, 600 and
// 1200 dpi: CPU seconds a page and output bytes a page, beside the input's bytes a page. Goals:
// at most 0.2 s of CPU a page, and output within a few times the input's size.

#include "fakes/PdfFilePrintPanel.h"
#include "platform/linux/PdfPrinterQt.h"
#include "support/TextPdf.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int pageCount = 10;

QByteArray sampleDocument()
{
    std::vector<QStringList> pages(pageCount);
    for (int page = 0; page < pageCount; ++page) {
        for (int line = 0; line < 60; ++line)
            pages[static_cast<std::size_t>(page)].append(
                QString("Page %1, line %2 of a printed statement, with figures 1234.56 and totals")
                    .arg(page + 1)
                    .arg(line));
    }
    return fernwick::test::makeTextPdf(pages, fernwick::test::PageShapes::Ellipses);
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QByteArray pdf = sampleDocument();
    std::span<unsigned char const> bytes(
        reinterpret_cast<unsigned char const*>(pdf.constData()), static_cast<std::size_t>(pdf.size()));
    fernwick::platform::PrintInfo borderless { fernwick::platform::Pagination::Fit, fernwick::platform::Pagination::Fit,
        true, true, 0, 0, 0, 0 };
    auto direct = [](std::function<void()> const& task) {
        task();
        return true;
    };

    double const inputPerPage = static_cast<double>(pdf.size()) / pageCount;
    std::printf(
        "%-8s %14s %14s %16s %10s %8s\n", "dpi", "CPU s/page", "input B/page", "output B/page", "out/in", "met");
    bool allMet = true;
    for (int dpi : { 150, 600, 1200 }) {
        auto panel = std::make_shared<fernwick::test::PdfFilePrintPanel>();
        panel->outputFile = folder.filePath(QString("out-%1.pdf").arg(dpi));
        panel->resolution = dpi;
        fernwick::platform::PdfPrinterQt printer(panel);
        constexpr int rounds = 3;
        double before = cpuSeconds();
        for (int round = 0; round < rounds; ++round) {
            if (printer.print(bytes, borderless, {}, direct) != fernwick::platform::PdfPrintResult::Printed) {
                std::fprintf(stderr, "printing failed\n");
                return 1;
            }
        }
        double perPage = (cpuSeconds() - before) / rounds / pageCount;
        double outputPerPage = static_cast<double>(QFileInfo(panel->outputFile).size()) / pageCount;
        bool met = perPage <= 0.2 && outputPerPage <= 4 * inputPerPage;
        allMet = allMet && met;
        std::printf("%-8d %14.4f %14.0f %16.0f %10.2f %8s\n", dpi, perPage, inputPerPage, outputPerPage,
            outputPerPage / inputPerPage, met ? "yes" : "no");
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %.1f MB; goals: <= 0.2 s of CPU a page, output <= 4 x the input a page\n",
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return allMet ? 0 : 1;
}
