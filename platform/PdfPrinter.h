#pragma once

// Printing a PDF document through the desktop's print panel.

#include "platform/PrintInfo.h"

#include <functional>
#include <span>

namespace fernwick::platform {

// How a page is fitted to the paper's printable area.
enum class PageScaling {
    ActualSize, // every page at its own size; what does not fit is cut off
    DownToFit, // pages larger than the area are shrunk to fit it, smaller pages keep their size
};

struct PdfPrintOptions {
    PageScaling scaling = PageScaling::DownToFit;
    // Turn each page whose orientation differs from the paper's by a quarter turn.
    bool autoRotate = true;
    bool showsPrintPanel = true;
    bool showsProgressPanel = false;
};

enum class PdfPrintResult {
    NotADocument, // the bytes are not a PDF document (or one without pages); nothing was shown
    Cancelled, // the person closed the print panel without printing
    Printed,
    Failed, // the printer could not be opened or written
    Unavailable, // printing is not installed (its plugin is missing or does not load); nothing was shown
};

// Runs a task on the main thread and waits for it; false when it could not run there.
using RunOnMainThread = std::function<bool(std::function<void()> const&)>;

class PdfPrinter {
public:
    virtual ~PdfPrinter() = default;

    // Loads `pdf`, shows the print panel when the options ask for it and prints the pages with
    // `info`'s margins and centring. Called off the main thread: only the panel runs on the main
    // thread (through `onMain`, waiting in its modal loop until the person prints or cancels);
    // loading, laying out and sending the pages stay on the calling thread, so a large document
    // never freezes the window. Failures are the result, never exceptions.
    virtual PdfPrintResult print(std::span<unsigned char const> pdf, PrintInfo const& info,
        PdfPrintOptions const& options, RunOnMainThread const& onMain)
        = 0;
};

}
