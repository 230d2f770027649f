# Tests that need a daemon run under a wrapper script that starts it on a private bus.
include_guard(GLOBAL)

set(FERNWICK_WITH_KEYRING ${CMAKE_CURRENT_LIST_DIR}/with-keyring.sh CACHE INTERNAL "")
set(FERNWICK_WITH_FPRINTD ${CMAKE_CURRENT_LIST_DIR}/with-fprintd.sh CACHE INTERNAL "")

# fernwick_daemon_test(NAME WRAPPER script SOURCES ... LIBRARIES ... [RUNS name=filter ...])
# One executable; one ctest entry per run, each under the wrapper with its own daemon.
function(fernwick_daemon_test name)
  cmake_parse_arguments(T "" "WRAPPER;TIMEOUT" "SOURCES;LIBRARIES;RUNS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE fernwick_test_support ${T_LIBRARIES})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_RUNS)
    set(T_RUNS "${name}=*")
  endif()
  foreach(run IN LISTS T_RUNS)
    string(REPLACE "=" ";" parts "${run}")
    list(GET parts 0 test_name)
    list(GET parts 1 filter)
    add_test(NAME ${test_name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> --gtest_filter=${filter})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "daemon")
  endforeach()
endfunction()

