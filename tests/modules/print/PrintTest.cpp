#include "modules/print/RNPrint.h"

#include "fakes/FakePdfPrinter.h"
#include "fakes/PdfFilePrintPanel.h"
#include "host/Base64.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Ports.h"
#include "platform/linux/PdfPrinterQt.h"
#include "support/ScriptHarness.h"
#include "support/TestSupport.h"
#include "support/TextPdf.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace fernwick;
using modules::RNPrint;

namespace {

constexpr double a4Width = 595.28;
constexpr double a4Height = 841.89;

// A test document: each page is filled black, with a red square in its top-left corner that
// shows which way the page was turned.
QByteArray makePdf(std::vector<QSizeF> const& pageSizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF());
        QPainter painter;
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            QPageSize size(pageSizes[i], QPageSize::Point, QString(), QPageSize::ExactMatch);
            writer.setPageSize(size);
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            QRectF page(QPointF(0, 0), pageSizes[i]);
            painter.fillRect(page, Qt::black);
            double marker = std::min(page.width(), page.height()) / 5;
            painter.fillRect(QRectF(0, 0, marker, marker), Qt::red);
        }
        painter.end();
    }
    return bytes;
}

std::string base64Of(QByteArray const& bytes)
{
    return host::base64Encode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// What a printed page shows, measured on a rendering at two pixels a point: the box covered by
// ink (black or red) and the box of the red marker, both in points.
struct Ink {
    QRectF all;
    QRectF marker;
};

Ink measure(QPdfDocument& document, int page)
{
    constexpr double scale = 2;
    QSizeF points = document.pagePointSize(page);
    QImage image(QSize(qRound(points.width() * scale), qRound(points.height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, document.render(page, image.size()));
    }
    QRect all, marker;
    for (int y = 0; y < image.height(); ++y) {
        auto const* line = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = line[x];
            bool red = qRed(pixel) > 160 && qGreen(pixel) < 96 && qBlue(pixel) < 96;
            bool dark = qRed(pixel) < 96 && qGreen(pixel) < 96 && qBlue(pixel) < 96;
            if (red || dark)
                all |= QRect(x, y, 1, 1);
            if (red)
                marker |= QRect(x, y, 1, 1);
        }
    }
    auto toPoints
        = [&](QRect r) { return QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale); };
    return { toPoints(all), toPoints(marker) };
}

void expectNear(QRectF actual, QRectF expected, char const* what)
{
    constexpr double tolerance = 1.5;
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << what;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << what;
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << what;
}

// Calls Print as the host does: on the module's own queue, with the main thread free for the
// panel. Returns once the call has finished.
void printThroughQueue(RNPrint& module, host::Value str)
{
    host::SerialQueue queue("RNPrint");
    bool done = false;
    queue.async([&] {
        module.Print(host::Arguments({ std::move(str) }));
        host::MainQueue::async([&] { done = true; });
    });
    ASSERT_TRUE(test::pumpUntil([&] { return done; }, std::chrono::seconds(60)));
}

void resetSharedPrintInfo()
{
    platform::sharedPrintInfo().update([](platform::PrintInfo& info) { info = platform::PrintInfo {}; });
}

platform::PrintInfo const borderlessCentredFitted { platform::Pagination::Fit, platform::Pagination::Fit, true, true, 0,
    0, 0, 0 };

}

TEST(RNPrint, IsRegisteredWithAFireAndForgetPrint)
{
    auto classes = host::registeredModuleClasses();
    auto found = std::find_if(classes.begin(), classes.end(), [](auto const& c) { return c.className == "RNPrint"; });
    ASSERT_NE(found, classes.end());
    auto module = found->create();
    EXPECT_EQ(module->methodQueue(), host::MethodQueue::OwnSerial);
    auto methods = module->methods();
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(host::methodScriptName(methods[0]), "Print");
    EXPECT_TRUE(std::holds_alternative<host::VoidMethod>(methods[0].invoke));
}

TEST(RNPrint, PrintsOnlyStrictBase64AndAlwaysSetsTheSharedSettings)
{
    std::string const pdf = "%PDF-1.4 stand-in bytes";
    std::string const text = host::base64Encode(pdf);
    struct Case {
        char const* name;
        host::Value str;
        bool prints;
    };
    Case const cases[] = {
        { "valid text", text, true },
        { "line break inside", text.substr(0, 8) + "\n" + text.substr(8), false },
        { "trailing line break", text + "\n", false },
        { "blank inside", text.substr(0, 8) + " " + text.substr(8), false },
        { "URL-safe alphabet", "-_-_", false },
        { "padding in the middle", "QQ==QUFB", false },
        { "length not a multiple of four", text.substr(0, text.size() - 1), false },
        { "null", host::Value(host::Null {}), false },
        { "undefined", host::Value(), false },
        { "a number", 42, false },
    };
    for (auto const& c : cases) {
        resetSharedPrintInfo();
        auto printer = std::make_shared<test::FakePdfPrinter>();
        RNPrint module(printer);
        printThroughQueue(module, c.str);

        EXPECT_EQ(platform::sharedPrintInfo().get(), borderlessCentredFitted) << c.name;
        ASSERT_EQ(printer->calls.size(), c.prints ? 1u : 0u) << c.name;
        if (c.prints) {
            auto const& call = printer->calls[0];
            EXPECT_EQ(std::string(call.pdf.begin(), call.pdf.end()), pdf);
            EXPECT_EQ(call.info, borderlessCentredFitted);
            EXPECT_EQ(call.options.scaling, platform::PageScaling::DownToFit);
            EXPECT_TRUE(call.options.autoRotate);
            EXPECT_TRUE(call.options.showsPrintPanel);
            EXPECT_FALSE(call.options.showsProgressPanel);
            EXPECT_FALSE(call.onMainThread) << "the document is printed off the main thread";
        }
    }
}

class PrintToPdfFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_panel = std::make_shared<test::PdfFilePrintPanel>();
        m_panel->outputFile = m_folder.filePath("printed.pdf");
        m_module.emplace(std::make_shared<platform::PdfPrinterQt>(m_panel));
    }

    // Prints `pages` through the module; returns the printed document, or null when no file was
    // written.
    std::unique_ptr<QPdfDocument> print(host::Value str)
    {
        printThroughQueue(*m_module, std::move(str));
        if (!QFile::exists(m_panel->outputFile))
            return nullptr;
        auto document = std::make_unique<QPdfDocument>();
        EXPECT_EQ(document->load(m_panel->outputFile), QPdfDocument::Error::None);
        return document;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<test::PdfFilePrintPanel> m_panel;
    std::optional<RNPrint> m_module;
};

TEST_F(PrintToPdfFile, PlacesEachPageBorderlessCentredShrunkAndTurned)
{
    double const sx = a4Width;
    double const sy = a4Height;
    struct Case {
        char const* name;
        QSizeF page;
        QRectF expected; // on portrait A4, in points
        // Where the red marker lies in the printed box: the top-left corner unless turned.
        enum class Marker { TopLeft, BottomLeft } marker;
    };
    Case const cases[] = {
        { "small page keeps its size, centred", QSizeF(100, 200), QRectF((sx - 100) / 2, (sy - 200) / 2, 100, 200),
            Case::Marker::TopLeft },
        { "paper-sized page fills the sheet: no margins", QSizeF(sx, sy), QRectF(0, 0, sx, sy), Case::Marker::TopLeft },
        { "large page is shrunk to fit", QSizeF(sx * 2, sy * 2), QRectF(0, 0, sx, sy), Case::Marker::TopLeft },
        { "tall page is shrunk to the height", QSizeF(800, 2000),
            QRectF((sx - 800 * sy / 2000) / 2, 0, 800 * sy / 2000, sy), Case::Marker::TopLeft },
        { "small landscape page is turned, not enlarged", QSizeF(400, 200),
            QRectF((sx - 200) / 2, (sy - 400) / 2, 200, 400), Case::Marker::BottomLeft },
        { "large landscape page is turned and shrunk", QSizeF(2000, 1000),
            QRectF((sx - 1000 * sy / 2000) / 2, 0, 1000 * sy / 2000, sy), Case::Marker::BottomLeft },
    };
    std::vector<QSizeF> pages;
    for (auto const& c : cases)
        pages.push_back(c.page);

    auto printed = print(base64Of(makePdf(pages)));
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(m_panel->shown, 1);
    EXPECT_EQ(m_panel->lastPageCount, static_cast<int>(pages.size()));
    EXPECT_TRUE(m_panel->marginsWereZero) << "the panel opens with borderless paper";
    ASSERT_EQ(printed->pageCount(), static_cast<int>(pages.size()));

    for (int i = 0; i < printed->pageCount(); ++i) {
        auto const& c = cases[i];
        SCOPED_TRACE(c.name);
        QSizeF paper = printed->pagePointSize(i);
        EXPECT_NEAR(paper.width(), a4Width, 0.5);
        EXPECT_NEAR(paper.height(), a4Height, 0.5);

        auto ink = measure(*printed, i);
        expectNear(ink.all, c.expected, "page box");
        ASSERT_FALSE(ink.marker.isEmpty());
        double side = std::min(c.expected.width(), c.expected.height()) / 5;
        QRectF marker = c.marker == Case::Marker::TopLeft
            ? QRectF(c.expected.topLeft(), QSizeF(side, side))
            : QRectF(c.expected.left(), c.expected.bottom() - side, side, side);
        expectNear(ink.marker, marker, "marker");
    }
}

TEST_F(PrintToPdfFile, LandscapePaperTurnsPortraitPages)
{
    m_panel->orientation = QPageLayout::Landscape;
    auto printed = print(base64Of(makePdf({ QSizeF(200, 400) })));
    ASSERT_NE(printed, nullptr);
    ASSERT_EQ(printed->pageCount(), 1);
    QSizeF paper = printed->pagePointSize(0);
    EXPECT_NEAR(paper.width(), a4Height, 0.5);
    EXPECT_NEAR(paper.height(), a4Width, 0.5);
    auto ink = measure(*printed, 0);
    expectNear(ink.all, QRectF((a4Height - 400) / 2, (a4Width - 200) / 2, 400, 200), "page box");
}

TEST_F(PrintToPdfFile, NothingIsShownForWhatIsNotAPdf)
{
    struct Case {
        char const* name;
        host::Value str;
    };
    QByteArray whole = makePdf({ QSizeF(200, 200) });
    Case const cases[] = {
        { "bytes that are not a PDF", host::base64Encode(std::string_view("just some text, not a document")) },
        { "no bytes at all", std::string() },
        { "a truncated PDF", base64Of(whole.left(whole.size() / 3)) },
        { "not Base64", "%PDF-1.4" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(print(c.str), nullptr) << c.name;
        EXPECT_EQ(m_panel->shown, 0) << c.name;
    }
}

TEST_F(PrintToPdfFile, CancellingThePanelPrintsNothing)
{
    m_panel->accept = false;
    EXPECT_EQ(print(base64Of(makePdf({ QSizeF(200, 200) }))), nullptr);
    EXPECT_EQ(m_panel->shown, 1);
}

TEST_F(PrintToPdfFile, PageRangeAndCopiesChosenInThePanelAreHonoured)
{
    // The person asks for pages 2 to 3, twice; a PDF file cannot make copies itself.
    struct RangePanel final : platform::PrintPanel {
        std::shared_ptr<test::PdfFilePrintPanel> inner;
        bool run(QPrinter& printer, int pageCount) override
        {
            bool accepted = inner->run(printer, pageCount);
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 3);
            printer.setCopyCount(2);
            return accepted;
        }
    };
    auto panel = std::make_shared<RangePanel>();
    panel->inner = m_panel;
    m_module.emplace(std::make_shared<platform::PdfPrinterQt>(panel));

    auto printed = print(base64Of(makePdf({ QSizeF(100, 100), QSizeF(100, 200), QSizeF(100, 300), QSizeF(100, 400) })));
    ASSERT_NE(printed, nullptr);
    ASSERT_EQ(printed->pageCount(), 4);
    double const heights[] = { 200, 300, 200, 300 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(measure(*printed, i).all.height(), heights[i], 1.5) << "sheet " << i;
}

TEST_F(PrintToPdfFile, TextStaysTextAndTheOutputStaysSmall)
{
    // A page of text printed at a printer's high resolution: a rasterised page would hold no text
    // and weigh megabytes.
    QByteArray const source = test::makeTextPdf({ { QStringLiteral("Statement of account 4711") } });
    m_panel->resolution = 1200;
    auto printed = print(base64Of(source));
    ASSERT_NE(printed, nullptr);
    ASSERT_EQ(printed->pageCount(), 1);
    EXPECT_TRUE(printed->getAllText(0).text().contains(QStringLiteral("Statement of account 4711")));
    EXPECT_LT(QFileInfo(m_panel->outputFile).size(), 4 * source.size() + 4096);
}

TEST(RNPrint, TheScriptsCallReturnsAtOnceWithNothing)
{
    auto printer = std::make_shared<test::FakePdfPrinter>();
    platform::installPort<platform::PdfPrinter>(printer);
    {
        test::ScriptHarness harness { { test::moduleClass<RNPrint>("RNPrint") } };
        auto text = host::base64Encode(std::string_view("%PDF-1.4 stand-in"));
        auto result = harness.await("modules.RNPrint.Print('" + text + "')");
        EXPECT_TRUE(result.isUndefined);
        EXPECT_TRUE(test::pumpUntil([&] { return printer->calls.size() == 1; }));
        EXPECT_EQ(std::string(printer->calls[0].pdf.begin(), printer->calls[0].pdf.end()), "%PDF-1.4 stand-in");
    }
    platform::installPort<platform::PdfPrinter>(nullptr);
}
