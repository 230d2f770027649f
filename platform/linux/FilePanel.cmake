target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FilePanelQt.cpp)
target_link_libraries(fernwick_platform_linux PUBLIC Qt6::Widgets)
