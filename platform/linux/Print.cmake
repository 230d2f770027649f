# PDF printing for the print module: Qt Pdf checks documents, qpdf lays their pages out on the
# paper, Qt's print support shows the panel and libcups takes the job. Those libraries are only
# loaded on the first print: the printer lives in a plugin, libfernwick_print.so, which the
# application's PdfPrinter port (PdfPrinterPlugin) loads then.
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
find_library(CUPS_LIBRARY cups REQUIRED)

# The printer and its panel, for the plugin and for the tests and benchmark that drive them
# directly.
add_library(fernwick_print_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PdfPrinterQt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintPanelQt.cpp
)
target_link_libraries(fernwick_print_qt PUBLIC fernwick_platform Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Pdf
  PRIVATE PkgConfig::QPDF ${CUPS_LIBRARY})
set_target_properties(fernwick_print_qt PROPERTIES POSITION_INDEPENDENT_CODE ON)
# qpdf 11 headers: use std::shared_ptr throughout (no PointerHolder transition warnings).
target_compile_definitions(fernwick_print_qt PRIVATE POINTERHOLDER_TRANSITION=4)

# The plugin, beside the executable. Its copy of the static libraries stays private to it, so
# that nothing in it binds to the application's copy or the other way round.
add_library(fernwick_print MODULE ${CMAKE_CURRENT_LIST_DIR}/PrintPlugin.cpp)
target_link_libraries(fernwick_print PRIVATE fernwick_print_qt)
target_link_options(fernwick_print PRIVATE "LINKER:--exclude-libs,ALL")
set_target_properties(fernwick_print PROPERTIES PREFIX "lib" OUTPUT_NAME fernwick_print
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} CXX_VISIBILITY_PRESET hidden)
install(TARGETS fernwick_print LIBRARY DESTINATION lib/fernwick)

target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PdfPrinterPlugin.cpp)
target_link_libraries(fernwick_platform_linux PUBLIC Qt6::Gui Qt6::Widgets)
add_dependencies(fernwick_platform_linux fernwick_print)
