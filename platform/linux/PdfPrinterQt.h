#pragma once

#include "platform/PdfPrinter.h"
#include "platform/linux/PrintPanel.h"

#include <QRectF>
#include <QSizeF>

#include <memory>

namespace fernwick::platform {

// Prints PDF documents without rasterising them: Qt Pdf checks the document and counts its pages
// for the panel, then each chosen page is placed on a sheet of the chosen paper as a form XObject
// (qpdf), so text stays text. The result goes to the print system (libcups) for a printer, or to
// the file the panel chose for "print to file".
class PdfPrinterQt final : public PdfPrinter {
public:
    PdfPrinterQt();
    // With an explicit panel (a test's); the default one is the PrintPanel port.
    explicit PdfPrinterQt(std::shared_ptr<PrintPanel> panel);

    PdfPrintResult print(std::span<unsigned char const> pdf, PrintInfo const& info, PdfPrintOptions const& options,
        RunOnMainThread const& onMain) override;

    // Where a page of `pageSize` lands in `area` (both in points): the box it occupies on the
    // paper, and whether it is turned a quarter turn to suit the paper.
    struct Placement {
        QRectF box;
        bool rotated = false;
        bool operator==(Placement const&) const = default;
    };
    [[nodiscard]] static Placement place(
        QSizeF pageSize, QRectF area, PrintInfo const& info, PdfPrintOptions const& options);

private:
    std::shared_ptr<PrintPanel> m_panel;
};

}
