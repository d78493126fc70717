# Read by ctest for each GoogleTest program: the entries its build listed
# (BRV_GTEST_ENTRIES, written by gtest_discover_tests), each judged a skip by
# the program's exit status 77 instead of by GoogleTest's "[  SKIPPED ]"
# line, which ctest would take for a skip whatever the status.
if(NOT EXISTS "${BRV_GTEST_ENTRIES}")
  add_test(${BRV_GTEST_PROGRAM}_NOT_BUILT ${BRV_GTEST_PROGRAM}_NOT_BUILT)
  return()
endif()
file(READ "${BRV_GTEST_ENTRIES}" brv_gtest_text)
string(REPLACE "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "SKIP_RETURN_CODE 77"
       brv_gtest_text "${brv_gtest_text}")
if(brv_gtest_text MATCHES "SKIP_REGULAR_EXPRESSION")
  # Another CMake writes the line's rule otherwise: say so by an entry that
  # fails rather than judge skips by their line again.
  add_test(${BRV_GTEST_PROGRAM}_SKIPS_UNREAD /bin/sh -c
           "echo 'cmake/gtest_entries.cmake did not find the skip rule in ${BRV_GTEST_ENTRIES}'; exit 1")
endif()
cmake_language(EVAL CODE "${brv_gtest_text}")
