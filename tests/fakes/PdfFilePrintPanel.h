#pragma once

#include "platform/linux/PrintPanel.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

namespace fernwick::test {

// Stands in for the person at the print panel: picks "print to a PDF file" with the paper and
// resolution the test sets, or cancels.
class PdfFilePrintPanel final : public platform::PrintPanel {
public:
    QString outputFile;
    QPageSize paper { QPageSize::A4 };
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // A draft resolution keeps the tests quick; the rasterising follows whatever is chosen.
    int resolution = 150;
    bool accept = true;

    int shown = 0;
    int lastPageCount = 0;
    bool marginsWereZero = false;

    bool run(QPrinter& printer, int pageCount) override
    {
        ++shown;
        lastPageCount = pageCount;
        marginsWereZero = printer.pageLayout().margins(QPageLayout::Point).isNull() && printer.fullPage();
        if (!accept)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
        printer.setPageSize(paper);
        printer.setPageOrientation(orientation);
        printer.setResolution(resolution);
        return true;
    }
};

}
