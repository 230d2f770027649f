// Printing when the printing plugin is there but cannot be loaded: every print answers
// Unavailable without showing anything, the reason is logged once, and the script's call still
// returns at once.

#include "host/Base64.h"
#include "modules/print/RNPrint.h"
#include "platform/linux/PdfPrinterPlugin.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace fernwick;

TEST(BrokenPrintPlugin, PrintsAnswerUnavailableWithOneLogLine)
{
    std::string_view const pdf = "%PDF-1.4 the plugin never sees these bytes";
    std::span<unsigned char const> const bytes(reinterpret_cast<unsigned char const*>(pdf.data()), pdf.size());
    auto printer = std::make_shared<platform::PdfPrinterPlugin>();
    test::LogCapture log;
    bool panelShown = false;
    auto onMain = [&](std::function<void()> const&) { return panelShown = true; };

    EXPECT_EQ(printer->print(bytes, {}, {}, onMain), platform::PdfPrintResult::Unavailable);
    EXPECT_EQ(printer->print(bytes, {}, {}, onMain), platform::PdfPrintResult::Unavailable);
    EXPECT_FALSE(panelShown);

    // Through the module as the script calls it.
    modules::RNPrint module(printer);
    module.Print(host::Arguments({ host::Value(host::base64Encode(pdf)) }));

    auto const lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot load the printing plugin libfernwick_print.so: "), std::string::npos) << lines[0];
}
