#pragma once

// The print panel in which the person picks the printer, the paper and the pages. A port of the
// Qt adapters (it hands over a QPrinter), so that tests can stand in for the person.

class QPrinter;

namespace fernwick::platform {

class PrintPanel {
public:
    virtual ~PrintPanel() = default;

    // Shows the panel for a document of `pageCount` pages and lets the person set up `printer`.
    // Main thread only; modal. True when the person chose to print, false when they cancelled.
    virtual bool run(QPrinter& printer, int pageCount) = 0;
};

}
