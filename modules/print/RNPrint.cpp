#include "modules/print/RNPrint.h"

#include "host/Base64.h"
#include "host/ModuleRegistry.h"
#include "host/Queues.h"
#include "platform/Ports.h"

namespace fernwick::modules {

RNPrint::RNPrint()
    : RNPrint(platform::port<platform::PdfPrinter>())
{
}

RNPrint::RNPrint(std::shared_ptr<platform::PdfPrinter> printer)
    : m_printer(std::move(printer))
{
}

std::vector<host::MethodRecord> RNPrint::methods()
{
    return { host::voidMethod("Print:(NSString *)str", this, &RNPrint::Print) };
}

void RNPrint::Print(host::Arguments arguments)
{
    // Decoded here on the module's queue, so that a large document does not hold up the main
    // thread; a null or a text that is not strict Base64 has no document.
    std::optional<std::vector<unsigned char>> document;
    auto str = arguments.take(0);
    if (str.isString())
        document = host::base64DecodeStrict(str.asString());

    auto info = platform::sharedPrintInfo().update([](platform::PrintInfo& shared) {
        shared.verticalPagination = platform::Pagination::Fit;
        shared.horizontalPagination = platform::Pagination::Fit;
        shared.horizontallyCentred = true;
        shared.verticallyCentred = true;
        shared.topMargin = 0;
        shared.bottomMargin = 0;
        shared.leftMargin = 0;
        shared.rightMargin = 0;
    });
    if (!document || !m_printer)
        return;
    // The printer shows its panel on the main thread and does the rest here, on the module's
    // queue. The outcome (printed, cancelled, not a PDF) is not reported to the script.
    (void)m_printer->print(
        *document, info, printOptions, [](std::function<void()> const& task) { return host::MainQueue::sync(task); });
}

FERNWICK_REGISTER_MODULE(RNPrint)

}
