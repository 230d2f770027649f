#include "platform/linux/PdfPrinterQt.h"

#include "platform/Ports.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fernwick::platform {

namespace {

    // One sheet of the printed document, in the order the sheets come out.
    struct Sheet {
        int page = 0; // index into the source document
    };

    // Lays the chosen pages out on sheets of `paper` (points) as a new PDF: each page becomes a form
    // XObject, drawn by one `cm … Do` at its placement. Nothing is rasterised: text stays text and
    // the output stays about the size of the input. Throws qpdf's exceptions on a document it cannot
    // read.
    std::string layOut(std::span<unsigned char const> pdf, std::vector<Sheet> const& sheets, QSizeF paper, QRectF area,
        PrintInfo const& info, PdfPrintOptions const& options)
    {
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("document", reinterpret_cast<char const*>(pdf.data()), pdf.size());
        QPDFPageDocumentHelper sourcePages(source);
        // Printable annotations (filled-in form fields, stamps) become part of their page's content.
        sourcePages.flattenAnnotations(an_print);
        auto pages = sourcePages.getAllPages();

        QPDF output;
        output.emptyPDF();
        QPDFPageDocumentHelper outputPages(output);
        std::map<int, QPDFObjectHandle> forms; // a page printed more than once is stored once
        for (auto const& sheet : sheets) {
            if (sheet.page < 0 || static_cast<std::size_t>(sheet.page) >= pages.size())
                continue;
            auto& form = forms[sheet.page];
            if (!form.isInitialized())
                form = output.copyForeignObject(pages[static_cast<std::size_t>(sheet.page)].getFormXObjectForPage());

            // The page's extent in its form's user space, after the page's own rotation and unit.
            auto dictionary = form.getDict();
            auto bbox = dictionary.getKey("/BBox").getArrayAsRectangle();
            QPDFMatrix pageMatrix;
            if (dictionary.getKey("/Matrix").isMatrix())
                pageMatrix = QPDFMatrix(dictionary.getKey("/Matrix").getArrayAsMatrix());
            auto extent = pageMatrix.transformRectangle(bbox);
            QSizeF size(extent.urx - extent.llx, extent.ury - extent.lly);
            auto placement = PdfPrinterQt::place(size, area, info, options);
            if (placement.box.isEmpty())
                continue;

            // The placement is in paper points from the top-left corner; PDF counts up from the bottom.
            double const scale
                = placement.rotated ? placement.box.height() / size.width() : placement.box.width() / size.width();
            double const left = placement.box.left();
            double const bottom = paper.height() - placement.box.bottom();
            QPDFMatrix cm;
            if (placement.rotated) {
                // A quarter turn anticlockwise: the page's top edge along the box's left edge.
                cm = QPDFMatrix(0, scale, -scale, 0, left + scale * extent.ury, bottom - scale * extent.llx);
            } else {
                cm = QPDFMatrix(scale, 0, 0, scale, left - scale * extent.llx, bottom - scale * extent.lly);
            }
            std::string content = "q " + cm.unparse() + " cm /Page Do Q\n";

            auto page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox",
                QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, paper.width(), paper.height())));
            auto xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Page", form);
            auto resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", output.newStream(content));
            outputPages.addPage(QPDFPageObjectHelper(output.makeIndirectObject(page)), false);
        }

        QPDFWriter writer(output);
        writer.setOutputMemory();
        writer.setStreamDataMode(qpdf_s_compress);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<char const*>(buffer->getBuffer()), buffer->getSize());
    }

    bool writeFile(QString const& path, std::string const& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size())
            && file.flush();
    }

    // Hands the laid-out document to the print system for the printer chosen in the panel. Its pages
    // already have the paper's size, so the print system is asked not to scale them again.
    bool sendToPrinter(QPrinter const& printer, std::string const& bytes, int copies)
    {
        QString name = printer.printerName();
        if (name.isEmpty())
            return false;
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fernwick-print-XXXXXX.pdf"));
        if (!file.open()
            || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())
            || !file.flush())
            return false;

        std::vector<std::pair<std::string, std::string>> settings {
            { "copies", std::to_string(copies) },
            { "collate", printer.collateCopies() ? "true" : "false" },
            { "print-scaling", "none" },
            { "fit-to-page", "false" },
            { "media", printer.pageLayout().pageSize().key().toStdString() },
        };
        switch (printer.duplex()) {
        case QPrinter::DuplexLongSide:
            settings.emplace_back("sides", "two-sided-long-edge");
            break;
        case QPrinter::DuplexShortSide:
            settings.emplace_back("sides", "two-sided-short-edge");
            break;
        case QPrinter::DuplexNone:
            settings.emplace_back("sides", "one-sided");
            break;
        case QPrinter::DuplexAuto:
            break;
        }
        if (printer.colorMode() == QPrinter::GrayScale)
            settings.emplace_back("print-color-mode", "monochrome");

        cups_option_t* cupsOptions = nullptr;
        int count = 0;
        for (auto const& [key, value] : settings)
            count = cupsAddOption(key.c_str(), value.c_str(), count, &cupsOptions);
        std::unique_ptr<cups_option_t, std::function<void(cups_option_t*)>> owned(
            cupsOptions, [count](cups_option_t* options) { cupsFreeOptions(count, options); });
        auto title = printer.docName().toStdString();
        int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.toStdString().c_str(), file.fileName().toStdString().c_str(),
            title.c_str(), count, cupsOptions);
        if (job == 0)
            platform::log("Printing failed: " + std::string(cupsLastErrorString()));
        return job != 0;
    }

}

PdfPrinterQt::PdfPrinterQt() = default;

PdfPrinterQt::PdfPrinterQt(std::shared_ptr<PrintPanel> panel)
    : m_panel(std::move(panel))
{
}

PdfPrinterQt::Placement PdfPrinterQt::place(
    QSizeF pageSize, QRectF area, PrintInfo const& info, PdfPrintOptions const& options)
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

PdfPrintResult PdfPrinterQt::print(std::span<unsigned char const> pdf, PrintInfo const& info,
    PdfPrintOptions const& options, RunOnMainThread const& onMain)
{
    int pageCount = 0;
    {
        // The buffer must outlive the document that reads from it; the document goes first.
        QByteArray data
            = QByteArray::fromRawData(reinterpret_cast<char const*>(pdf.data()), static_cast<qsizetype>(pdf.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
            return PdfPrintResult::NotADocument;
        pageCount = document.pageCount();
    }

    QPrinter printer(QPrinter::HighResolution);
    // Pages are placed on the whole sheet; the margins are applied when pages are placed.
    printer.setFullPage(true);
    printer.setPageMargins(
        QMarginsF(info.leftMargin, info.topMargin, info.rightMargin, info.bottomMargin), QPageLayout::Point);
    // The print queue shows the app's name; the plugin's own copy of the identity is not the
    // application's, Qt's application name is.
    printer.setDocName(QCoreApplication::applicationName());
    printer.setFromTo(1, pageCount);

    if (options.showsPrintPanel) {
        auto panel = m_panel ? m_panel : port<PrintPanel>();
        if (!panel)
            return PdfPrintResult::Failed;
        bool accepted = false;
        if (!onMain([&] { accepted = panel->run(printer, pageCount); }))
            return PdfPrintResult::Failed;
        if (!accepted)
            return PdfPrintResult::Cancelled;
    }

    int first = 1;
    int last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    bool const toFile = printer.outputFormat() == QPrinter::PdfFormat;
    // A file cannot make copies itself: it gets each copy as sheets of its own.
    int const copies = std::max(1, printer.copyCount());
    int const copiesInDocument = toFile ? copies : 1;

    std::vector<Sheet> sheets;
    for (int copy = 0; copy < copiesInDocument; ++copy) {
        for (int page = first; page <= last; ++page)
            sheets.push_back({ page - 1 });
    }
    QRectF paper = printer.pageLayout().fullRectPoints();
    QRectF area = paper.adjusted(info.leftMargin, info.topMargin, -info.rightMargin, -info.bottomMargin);

    std::string laidOut;
    try {
        laidOut = layOut(pdf, sheets, paper.size(), area, info, options);
    } catch (std::exception const& e) {
        platform::log(std::string("Printing failed: the document could not be laid out: ") + e.what());
        return PdfPrintResult::Failed;
    }
    bool sent = toFile ? writeFile(printer.outputFileName(), laidOut) : sendToPrinter(printer, laidOut, copies);
    return sent ? PdfPrintResult::Printed : PdfPrintResult::Failed;
}

}
