# PDF printing for the print module: Qt Pdf checks documents, qpdf lays their pages out on the
# paper, Qt's print support shows the panel and libcups takes the job.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
find_library(CUPS_LIBRARY cups REQUIRED)
target_sources(fernwick_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PdfPrinterQt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintPanelQt.cpp
)
target_link_libraries(fernwick_platform_linux PUBLIC Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Pdf
  PRIVATE PkgConfig::QPDF ${CUPS_LIBRARY})
# qpdf 11 headers: use std::shared_ptr throughout (no PointerHolder transition warnings).
target_compile_definitions(fernwick_platform_linux PRIVATE POINTERHOLDER_TRANSITION=4)
