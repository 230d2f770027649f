// The printing plugin: PdfPrinterQt with the Qt print panel, behind one C entry point.

#include "platform/linux/PrintPlugin.h"

#include "platform/linux/PdfPrinterQt.h"
#include "platform/linux/PrintPanelQt.h"

#include <memory>

extern "C" __attribute__((visibility("default"))) fernwick::platform::PdfPrinter* fernwickMakePdfPrinter(
    fernwick::platform::PluginLogLine logLine)
{
    using namespace fernwick::platform;
    logToApplication(logLine);
    return std::make_unique<PdfPrinterQt>(std::make_shared<PrintPanelQt>()).release();
}
