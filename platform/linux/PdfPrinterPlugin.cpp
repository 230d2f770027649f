#include "platform/linux/PdfPrinterPlugin.h"

#include "platform/Log.h"
#include "platform/Plugin.h"
#include "platform/Ports.h"
#include "platform/linux/PrintPlugin.h"

namespace fernwick::platform {

PdfPrinterPlugin::PdfPrinterPlugin() = default;

PdfPrinterPlugin::~PdfPrinterPlugin() = default;

PdfPrinter* PdfPrinterPlugin::printer()
{
    std::call_once(m_loaded, [this] {
        auto loaded = loadPluginSymbol(libraryName, printPluginEntry);
        if (!loaded.address) {
            log(std::string("Cannot load the printing plugin ") + libraryName + ": " + loaded.failure);
            return;
        }
        // The plugin writes its log lines to this process's log.
        auto const make = reinterpret_cast<MakePluginPdfPrinter>(loaded.address);
        m_printer.reset(make(applicationLogLine()));
    });
    return m_printer.get();
}

PdfPrintResult PdfPrinterPlugin::print(std::span<unsigned char const> pdf, PrintInfo const& info,
    PdfPrintOptions const& options, RunOnMainThread const& onMain)
{
    auto* plugin = printer();
    if (!plugin)
        return PdfPrintResult::Unavailable;
    return plugin->print(pdf, info, options, onMain);
}

FERNWICK_PROVIDE_PORT(PdfPrinter, PdfPrinterPlugin)

}
