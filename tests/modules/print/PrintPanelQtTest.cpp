#include "platform/linux/PrintPanelQt.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace fernwick;

namespace {

// Plays the person at the real print dialog: once the dialog is the active modal window, checks
// what it offers and then closes it with `close`.
void whenDialogShows(std::function<void(QPrintDialog&)> close, bool& seen)
{
    QTimer::singleShot(10, [close = std::move(close), &seen]() mutable {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenDialogShows(std::move(close), seen);
            return;
        }
        seen = true;
        close(*dialog);
    });
}

}

TEST(PrintPanelQt, OffersTheDocumentsPagesAndReportsTheChoice)
{
    QTemporaryDir folder;
    struct Case {
        char const* name;
        bool accept;
    };
    Case const cases[] = { { "cancelled", false }, { "printed", true } };
    for (auto const& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFileName(folder.filePath("out.pdf"));
        bool seen = false;
        int offeredMin = 0, offeredMax = 0;
        whenDialogShows(
            [&](QPrintDialog& dialog) {
                offeredMin = dialog.minPage();
                offeredMax = dialog.maxPage();
                if (c.accept)
                    dialog.accept();
                else
                    dialog.reject();
            },
            seen);
        platform::PrintPanelQt panel;
        EXPECT_EQ(panel.run(printer, 7), c.accept) << c.name;
        EXPECT_TRUE(seen) << c.name;
        EXPECT_EQ(offeredMin, 1) << c.name;
        EXPECT_EQ(offeredMax, 7) << c.name;
    }
}
