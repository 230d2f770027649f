# The machine identifier from systemd's machine-id (libsystemd is already linked); OpenSSL derives
# each app's key from its id.
find_package(OpenSSL 3 REQUIRED)
target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MachineIdentifierSystemd.cpp)
target_link_libraries(fernwick_platform_linux PUBLIC OpenSSL::Crypto)
