# PDF printing for the print module: Qt Pdf loads and rasterises, Qt's print support prints.
target_sources(fernwick_platform_linux PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PdfPrinterQt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintPanelQt.cpp
)
target_link_libraries(fernwick_platform_linux PUBLIC Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Pdf)
