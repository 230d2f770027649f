#pragma once

#include "platform/PdfPrinter.h"

#include <memory>
#include <mutex>
#include <string>

namespace fernwick::platform {

// The PdfPrinter port as the printing plugin (libfernwick_print.so, which holds PdfPrinterQt and
// the Qt print panel), loaded on the first print: the print support, PDF and print system
// libraries it needs are not loaded at start-up. When the plugin is missing or does not load,
// every print answers Unavailable, and the reason is logged once.
class PdfPrinterPlugin final : public PdfPrinter {
public:
    PdfPrinterPlugin();
    ~PdfPrinterPlugin() override;

    PdfPrintResult print(std::span<unsigned char const> pdf, PrintInfo const& info, PdfPrintOptions const& options,
        RunOnMainThread const& onMain) override;

    // The file name of the plugin.
    static constexpr char const* libraryName = "libfernwick_print.so";

private:
    // The plugin's printer, made on first use; null when the plugin cannot be loaded.
    PdfPrinter* printer();

    std::once_flag m_loaded;
    std::unique_ptr<PdfPrinter> m_printer;
};

}
