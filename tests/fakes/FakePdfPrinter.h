/*
 * Keeps each print request in call order and reports it as printed, without printing anything or
 * using the main-thread runner it is handed.
 */
#pragma once

#include "host/Queues.h"
#include "platform/PdfPrinter.h"

#include <vector>

namespace fernwick::test {

// Records what the print module asks to print, and on which thread.
class FakePdfPrinter final : public platform::PdfPrinter {
public:
    struct Call {
        std::vector<unsigned char> pdf;
        platform::PrintInfo info;
        platform::PdfPrintOptions options;
        bool onMainThread = false;
    };
    std::vector<Call> calls;

    platform::PdfPrintResult print(std::span<unsigned char const> pdf, platform::PrintInfo const& info,
        platform::PdfPrintOptions const& options, platform::RunOnMainThread const&) override
    {
        // The span only borrows the caller's bytes, so they are copied to outlast the call.
        calls.push_back({ { pdf.begin(), pdf.end() }, info, options, host::MainQueue::isMainThread() });
        return platform::PdfPrintResult::Printed;
    }
};

}
