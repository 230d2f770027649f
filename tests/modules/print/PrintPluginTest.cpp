// The printer as the application has it: a plugin loaded on the first print, so that start-up
// does not load the print support, PDF and print system libraries.

#include "platform/linux/PdfPrinterPlugin.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace fernwick;

namespace {

std::span<unsigned char const> bytesOf(std::string_view text)
{
    return { reinterpret_cast<unsigned char const*>(text.data()), text.size() };
}

}

TEST(PdfPrinterPlugin, LoadsThePrintingLibrariesOnTheFirstPrintOnly)
{
    char const* const libraries[] = { "libQt6PrintSupport.so", "libQt6Pdf.so", "libqpdf.so", "libcups.so" };
    for (auto const* library : libraries)
        EXPECT_FALSE(test::isLibraryLoaded(library)) << library << " is loaded before anything was printed";

    platform::PdfPrinterPlugin printer;
    test::LogCapture log;
    bool panelShown = false;
    auto const result = printer.print(bytesOf("not a PDF document"), platform::PrintInfo {}, {},
        [&](std::function<void()> const&) { return panelShown = true; });

    // The plugin's printer looked at the bytes: it is loaded and answers as the printer does.
    EXPECT_EQ(result, platform::PdfPrintResult::NotADocument);
    EXPECT_FALSE(panelShown);
    EXPECT_TRUE(log.lines().empty());
    for (auto const* library : libraries)
        EXPECT_TRUE(test::isLibraryLoaded(library)) << library;
}
