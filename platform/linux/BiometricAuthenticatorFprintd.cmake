# The biometric check on the fingerprint daemon, through GDBus, with a Qt dialog.
if(NOT TARGET PkgConfig::FERNWICK_GIO)
  pkg_check_modules(FERNWICK_GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
endif()
target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BiometricAuthenticatorFprintd.cpp)
target_link_libraries(fernwick_platform_linux PUBLIC PkgConfig::FERNWICK_GIO Qt6::Widgets)
