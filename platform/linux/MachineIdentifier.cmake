# The machine identifier from systemd's machine-id (libsystemd is already linked).
target_sources(fernwick_platform_linux PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MachineIdentifierSystemd.cpp)
