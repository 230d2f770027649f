#pragma once

// Printing a PDF document through the desktop's print panel.

#include "platform/PrintInfo.h"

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
};

class PdfPrinter {
public:
    virtual ~PdfPrinter() = default;

    // Loads `pdf`, shows the print panel when the options ask for it and prints the pages with
    // `info`'s margins and centring. Main thread only; blocks in the panel's modal loop until the
    // person prints or cancels. Failures are the result, never exceptions.
    virtual PdfPrintResult print(std::span<unsigned char const> pdf, PrintInfo const& info, PdfPrintOptions const& options) = 0;
};

}
