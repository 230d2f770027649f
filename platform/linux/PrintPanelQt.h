#pragma once

#include "platform/linux/PrintPanel.h"

namespace fernwick::platform {

// The print panel as Qt's print dialog, over the active window.
class PrintPanelQt final : public PrintPanel {
public:
    bool run(QPrinter& printer, int pageCount) override;
};

}
