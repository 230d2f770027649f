// Time to print one PDF page to a PDF file at a printer resolution: loading, rasterising the page
// in strips at that resolution, and writing it. The page is a full A4 page with text and shapes.

#include "platform/linux/PdfPrinterQt.h"
#include "platform/linux/PrintPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

class FilePanel final : public fernwick::platform::PrintPanel {
public:
    QString file;
    int resolution = 300;
    bool run(QPrinter& printer, int) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(resolution);
        return true;
    }
};

QByteArray samplePage()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 11));
    for (int line = 0; line < 60; ++line)
        painter.drawText(QPointF(40, 40 + line * 12.5), QString("Line %1 of a printed statement, with figures 1234.56 and totals").arg(line));
    painter.setPen(QPen(Qt::blue, 2));
    for (int i = 0; i < 20; ++i)
        painter.drawEllipse(QPointF(300, 600), 10.0 + i * 8, 6.0 + i * 5);
    painter.end();
    return bytes;
}

void printOnePage(benchmark::State& state)
{
    QTemporaryDir folder;
    auto panel = std::make_shared<FilePanel>();
    panel->file = folder.filePath("out.pdf");
    panel->resolution = static_cast<int>(state.range(0));
    fernwick::platform::PdfPrinterQt printer(panel);
    QByteArray pdf = samplePage();
    std::span<unsigned char const> bytes(reinterpret_cast<unsigned char const*>(pdf.constData()), static_cast<std::size_t>(pdf.size()));
    fernwick::platform::PrintInfo borderless { fernwick::platform::Pagination::Fit, fernwick::platform::Pagination::Fit, true, true, 0, 0, 0, 0 };
    for (auto _ : state) {
        auto result = printer.print(bytes, borderless, {});
        if (result != fernwick::platform::PdfPrintResult::Printed)
            state.SkipWithError("printing failed");
    }
    state.counters["output_MB"] = static_cast<double>(QFileInfo(panel->file).size()) / 1e6;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}

BENCHMARK(printOnePage)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
