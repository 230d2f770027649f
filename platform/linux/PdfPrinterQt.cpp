#include "platform/linux/PdfPrinterQt.h"

#include "platform/Ports.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace fernwick::platform {

namespace {

// A strip of a rasterised page holds at most this many pixels (32 MB in 32-bit colour), so that
// a large page at a printer's resolution never needs the whole page in memory at once.
constexpr qint64 maxStripPixels = 8 * 1024 * 1024;

constexpr double pointsPerInch = 72.0;

// Draws page `page` of `document` into `box` (device pixels of the painter's device), turned a
// quarter turn anticlockwise when `rotated`, so that the page's top edge lies along the box's left.
void drawPage(QPainter& painter, QPdfDocument& document, int page, QRect box, bool rotated)
{
    int imageWidth = rotated ? box.height() : box.width();
    int imageHeight = rotated ? box.width() : box.height();
    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    painter.save();
    painter.resetTransform();
    if (rotated) {
        painter.translate(box.left(), box.top() + box.height());
        painter.rotate(-90);
    } else {
        painter.translate(box.topLeft());
    }

    int rowsPerStrip = static_cast<int>(std::clamp<qint64>(maxStripPixels / imageWidth, 1, imageHeight));
    for (int top = 0; top < imageHeight; top += rowsPerStrip) {
        int rows = std::min(rowsPerStrip, imageHeight - top);
        QPdfDocumentRenderOptions options;
        options.setScaledSize(QSize(imageWidth, imageHeight));
        options.setScaledClipRect(QRect(0, top, imageWidth, rows));
        QImage rendered = document.render(page, QSize(imageWidth, rows), options);
        // Rendered pages are transparent where nothing is drawn: lay them on white paper, which
        // also gives the printer an opaque image.
        QImage strip(imageWidth, rows, QImage::Format_RGB32);
        strip.fill(Qt::white);
        {
            QPainter onto(&strip);
            onto.drawImage(0, 0, rendered);
        }
        painter.drawImage(QPoint(0, top), strip);
    }
    painter.restore();
}

QRect devicePixels(QRectF points, double pixelsPerPoint)
{
    int left = static_cast<int>(std::lround(points.left() * pixelsPerPoint));
    int top = static_cast<int>(std::lround(points.top() * pixelsPerPoint));
    int right = static_cast<int>(std::lround(points.right() * pixelsPerPoint));
    int bottom = static_cast<int>(std::lround(points.bottom() * pixelsPerPoint));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

}

PdfPrinterQt::PdfPrinterQt() = default;

PdfPrinterQt::PdfPrinterQt(std::shared_ptr<PrintPanel> panel)
    : m_panel(std::move(panel))
{
}

PdfPrinterQt::Placement PdfPrinterQt::place(QSizeF pageSize, QRectF area, PrintInfo const& info, PdfPrintOptions const& options)
{
    if (pageSize.width() <= 0 || pageSize.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return { QRectF(area.topLeft(), QSizeF()), false };

    bool pageIsLandscape = pageSize.width() > pageSize.height();
    bool areaIsLandscape = area.width() > area.height();
    bool rotated = options.autoRotate && pageSize.width() != pageSize.height() && area.width() != area.height()
        && pageIsLandscape != areaIsLandscape;
    QSizeF size = rotated ? pageSize.transposed() : pageSize;

    double scale = 1;
    if (options.scaling == PageScaling::DownToFit)
        scale = std::min({ 1.0, area.width() / size.width(), area.height() / size.height() });
    size *= scale;

    double x = info.horizontallyCentred ? area.x() + (area.width() - size.width()) / 2 : area.x();
    double y = info.verticallyCentred ? area.y() + (area.height() - size.height()) / 2 : area.y();
    return { QRectF(QPointF(x, y), size), rotated };
}

PdfPrintResult PdfPrinterQt::print(std::span<unsigned char const> pdf, PrintInfo const& info, PdfPrintOptions const& options)
{
    // The buffer must outlive the document that reads from it; the document goes first.
    QByteArray data(reinterpret_cast<char const*>(pdf.data()), static_cast<qsizetype>(pdf.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return PdfPrintResult::NotADocument;
    int const pageCount = document.pageCount();

    QPrinter printer(QPrinter::HighResolution);
    // The painter's origin is the paper's corner; the margins are applied when pages are placed.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(info.leftMargin, info.topMargin, info.rightMargin, info.bottomMargin), QPageLayout::Point);
    printer.setDocName(QStringLiteral("Fernwick"));
    printer.setFromTo(1, pageCount);

    if (options.showsPrintPanel) {
        auto panel = m_panel ? m_panel : port<PrintPanel>();
        if (!panel)
            return PdfPrintResult::Failed;
        if (!panel->run(printer, pageCount))
            return PdfPrintResult::Cancelled;
    }

    int first = 1;
    int last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    // Printers that cannot make copies themselves get each copy as pages of their own.
    int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());

    QPainter painter;
    if (!painter.begin(&printer))
        return PdfPrintResult::Failed;

    QRectF paper = printer.pageLayout().fullRectPoints();
    QRectF area = paper.adjusted(info.leftMargin, info.topMargin, -info.rightMargin, -info.bottomMargin);
    double pixelsPerPoint = printer.resolution() / pointsPerInch;

    bool firstSheet = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            if (!firstSheet && !printer.newPage()) {
                painter.end();
                return PdfPrintResult::Failed;
            }
            firstSheet = false;
            auto placement = place(document.pagePointSize(page - 1), area, info, options);
            drawPage(painter, document, page - 1, devicePixels(placement.box, pixelsPerPoint), placement.rotated);
        }
    }
    painter.end();
    return printer.printerState() == QPrinter::Error ? PdfPrintResult::Failed : PdfPrintResult::Printed;
}

FERNWICK_PROVIDE_PORT(PdfPrinter, PdfPrinterQt)

}
