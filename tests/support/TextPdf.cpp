#include "support/TextPdf.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace fernwick::test {

QByteArray makeTextPdf(std::vector<QStringList> const& pages, PageShapes shapes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 11));
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        for (qsizetype line = 0; line < pages[page].size(); ++line)
            painter.drawText(QPointF(40, 40 + static_cast<double>(line) * 12.5), pages[page][line]);
        if (shapes == PageShapes::Ellipses) {
            painter.setPen(QPen(Qt::blue, 2));
            for (int i = 0; i < 20; ++i)
                painter.drawEllipse(QPointF(300, 600), 10.0 + i * 8, 6.0 + i * 5);
            painter.setPen(QPen(Qt::black));
        }
    }
    painter.end();
    return bytes;
}

}
