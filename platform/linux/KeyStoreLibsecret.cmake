# The key store on the Secret Service.
pkg_check_modules(FERNWICK_LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
find_package(OpenSSL 3 REQUIRED)
target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeyStoreLibsecret.cpp)
target_link_libraries(fernwick_platform_linux PUBLIC PkgConfig::FERNWICK_LIBSECRET OpenSSL::Crypto)
