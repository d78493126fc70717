# Helpers shared by every folder's CMakeLists.
#
# Each source folder is one OBJECT library. Object libraries hand every object
# file to the executables that link them, so the static initialisers that
# register modules, functions and sources are never dropped by the linker.
# Object files are not passed on transitively: an executable lists every
# folder library it needs (BRV_ALL_LIBS for the application).

set(BRV_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(BRV_PCH_HEADERS
  <string> <vector> <map> <memory> <functional> <optional>
  <QString> <QObject> <QByteArray>
  <nlohmann/json.hpp>)

# brv_add_folder_library(<name> <folder> [DEPS libs...])
# Compiles every .cpp below src/<folder> except main.cpp.
function(brv_add_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
    "${PROJECT_SOURCE_DIR}/src/${folder}/*.h")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${BRV_WARNINGS})
  target_compile_definitions(${name} PUBLIC
    BRV_VERSION="${PROJECT_VERSION}" QT_NO_KEYWORDS
    BRV_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${BRV_PCH_HEADERS})
  set_property(GLOBAL APPEND PROPERTY BRV_ALL_LIBS ${name})
endfunction()

# brv_add_test_folder(<folder> [GL] LIBS libs...)
# One GoogleTest executable per test folder; every test runs in its own
# process (ctest discovers them before running), so singletons start fresh.
# GL folders draw with OpenGL or Vulkan: their tests run on the X display
# that `make test` starts (xcb platform, label `gl`); the others run on the
# offscreen platform.
function(brv_add_test_folder folder)
  cmake_parse_arguments(ARG "GL" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/${folder}/*.h")
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "${folder}")
  set(exe brv_tests_${tname})
  add_executable(${exe} ${srcs})
  # Test code is compiled without optimisation: it halves the build time of
  # these template-heavy files and the tests run just as well.
  # (Fixtures in anonymous namespaces are fine inside a batch.)
  target_compile_options(${exe} PRIVATE ${BRV_WARNINGS} -O0 -Wno-subobject-linkage)
  target_link_libraries(${exe} PRIVATE brv_test_support ${ARG_LIBS}
    GTest::gtest GTest::gmock)
  target_precompile_headers(${exe} PRIVATE ${BRV_PCH_HEADERS} <gtest/gtest.h>)
  # Test files share most of their template instantiations (JSON, gtest);
  # compiling them in batches does that work once per batch.
  set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  target_compile_definitions(${exe} PRIVATE
    BRV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/${folder}/data"
    BRV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_GL)
    set(platform xcb)
    set(labels gl)
  else()
    set(platform offscreen)
    set(labels headless)
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};BRV_TEST=1"
               LABELS ${labels}
               TIMEOUT 120)
endfunction()

# brv_add_bench(<name> SOURCES files... LIBS libs...)
function(brv_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${BRV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
