#pragma once

#include "platform/PdfPrinter.h"
#include "platform/linux/PrintPanel.h"

#include <QRectF>
#include <QSizeF>

#include <memory>

namespace fernwick::platform {

// Prints PDF documents with Qt Pdf onto a QPrinter. Qt Pdf draws pages only as images, so each
// page is rasterised at the printer's own resolution, in strips to bound the memory a large page
// needs.
class PdfPrinterQt final : public PdfPrinter {
public:
    PdfPrinterQt();
    // With an explicit panel (a test's); the default one is the PrintPanel port.
    explicit PdfPrinterQt(std::shared_ptr<PrintPanel> panel);

    PdfPrintResult print(std::span<unsigned char const> pdf, PrintInfo const& info, PdfPrintOptions const& options) override;

    // Where a page of `pageSize` lands in `area` (both in points): the box it occupies on the
    // paper, and whether it is turned a quarter turn to suit the paper.
    struct Placement {
        QRectF box;
        bool rotated = false;
        bool operator==(Placement const&) const = default;
    };
    [[nodiscard]] static Placement place(QSizeF pageSize, QRectF area, PrintInfo const& info, PdfPrintOptions const& options);

private:
    std::shared_ptr<PrintPanel> m_panel;
};

}
