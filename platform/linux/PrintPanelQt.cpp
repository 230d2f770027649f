#include "platform/linux/PrintPanelQt.h"

#include "platform/Ports.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace fernwick::platform {

bool PrintPanelQt::run(QPrinter& printer, int pageCount)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Print"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setMinMax(1, pageCount);
    dialog.setFromTo(1, pageCount);
    return dialog.exec() == QDialog::Accepted;
}

FERNWICK_PROVIDE_PORT(PrintPanel, PrintPanelQt)

}
