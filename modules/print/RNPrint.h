#pragma once

#include "host/Module.h"
#include "platform/PdfPrinter.h"

#include <memory>

namespace fernwick::modules {

// Prints a PDF document that the script produced, through the print panel. Fire and forget:
// the script learns nothing of the outcome.
class RNPrint final : public host::Module {
public:
    RNPrint();
    explicit RNPrint(std::shared_ptr<platform::PdfPrinter> printer);

    [[nodiscard]] std::vector<host::MethodRecord> methods() override;

    // `str` is the whole PDF file as strict Base64 text. Sets the shared print settings for
    // borderless, centred, fitted printing first, whatever follows; then, for a PDF document,
    // shows the print panel on the main thread with the module's queue waiting for it.
    void Print(host::Arguments arguments);

    // The options every Print uses: pages shrunk to fit but never enlarged, each turned to suit
    // the paper, the print panel shown, no progress panel.
    static constexpr platform::PdfPrintOptions printOptions { platform::PageScaling::DownToFit, true, true, false };

private:
    std::shared_ptr<platform::PdfPrinter> m_printer;
};

}
