// The printing plugin: PdfPrinterQt with the Qt print panel, behind one C entry point. Its copy
// of the platform library is private to it (linked with --exclude-libs), so its log is pointed at
// the application's.

#include "platform/linux/PrintPlugin.h"

#include "platform/Log.h"
#include "platform/linux/PdfPrinterQt.h"
#include "platform/linux/PrintPanelQt.h"

#include <memory>
#include <string_view>

namespace {

class ApplicationLog final : public fernwick::platform::Log {
public:
    explicit ApplicationLog(fernwick::platform::PluginLogLine line)
        : m_line(line)
    {
    }
    void write(std::string_view line) override { m_line(line.data(), line.size()); }

private:
    fernwick::platform::PluginLogLine m_line;
};

}

extern "C" __attribute__((visibility("default"))) fernwick::platform::PdfPrinter* fernwickMakePdfPrinter(
    fernwick::platform::PluginLogLine logLine)
{
    using namespace fernwick::platform;
    if (logLine)
        installLog(std::make_shared<ApplicationLog>(logLine));
    return std::make_unique<PdfPrinterQt>(std::make_shared<PrintPanelQt>()).release();
}
