#pragma once

// A PDF of text made with Qt's PDF writer, for the printing tests and the printing benchmark.

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace fernwick::test {

enum class PageShapes { None, Ellipses };

// A4 pages at 72 dpi without margins, one for each entry of `pages`: its lines of text in DejaVu
// Sans 11 pt, one every 12.5 points from the top left, and with PageShapes::Ellipses twenty
// outlined ellipses in the lower half, as statements and invoices have drawings beside the text.
[[nodiscard]] QByteArray makeTextPdf(std::vector<QStringList> const& pages, PageShapes shapes = PageShapes::None);

}
