# Helpers shared by every folder's CMakeLists.
#
# Each source folder is one OBJECT library; modules attach through the list
# in src/modules.cpp, never through static initialisers. Object files are not
# passed on transitively: an executable lists every folder library it needs
# (BRV_ALL_LIBS for the application).

set(BRV_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The most files of one directory a folder library compiles as one unit.
set(BRV_SRC_BATCH_FILES 12)
set(BRV_PCH_HEADERS
  <string> <vector> <map> <memory> <functional> <optional>
  <QString> <QObject> <QByteArray>
  <nlohmann/json.hpp>)

# One precompiled header for all folder libraries and one for all test
# executables (they are compiled without optimisation, which the header must
# match). Each is about 150 MB; one per target would fill a small disk and
# cost a compile of its own per target. The donors compile an empty file
# with the flags their users share; a user's extra definitions (Qt module
# macros and the like) are not looked at by these headers, so the header
# stays valid for every user.
function(brv_pch_donor name)
  cmake_parse_arguments(ARG "" "" "OPTIONS;LIBS;HEADERS" ${ARGN})
  set(stub "${PROJECT_BINARY_DIR}/pch/${name}.cpp")
  if(NOT EXISTS "${stub}")
    file(WRITE "${stub}" "// Compiled only for its precompiled header.\n")
  endif()
  add_library(${name} OBJECT "${stub}")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${BRV_WARNINGS} ${ARG_OPTIONS})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# brv_layer_include_dir(<out-var> <name> <folders...>)
# A directory of links to the given src folders: the only headers a library
# built with it as include path can name. Every other folder and header of
# src/ is linked into build/layers/_above, where each header of src/ has a
# stand-in that stops the compile with the rule it breaks, so an include of
# a folder above the library's layer fails with "... lies above this
# library's layer" rather than a bare "No such file or directory".
function(brv_layer_include_dir out name)
  brv_layer_stand_ins()
  set(dir "${PROJECT_BINARY_DIR}/layers/${name}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(folder ${ARGN})
    # A nested folder ("control/osc") sits in a real directory of its own.
    get_filename_component(parent "${dir}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${dir}/${folder}" SYMBOLIC)
  endforeach()
  brv_layer_link_above("${dir}" "" "${ARGN}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# The stand-ins of build/layers/_above, one per header of src/, written once
# per configure and only where missing or changed (a stand-in is read only
# by a compile that is about to fail).
function(brv_layer_stand_ins)
  get_property(done GLOBAL PROPERTY BRV_LAYER_STAND_INS)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY BRV_LAYER_STAND_INS TRUE)
  set(above "${PROJECT_BINARY_DIR}/layers/_above")
  file(GLOB_RECURSE headers RELATIVE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/src/*.h")
  # A header moved or removed leaves no stand-in behind.
  file(GLOB_RECURSE stale RELATIVE "${above}" "${above}/*.h")
  foreach(header ${stale})
    if(NOT header IN_LIST headers)
      file(REMOVE "${above}/${header}")
    endif()
  endforeach()
  foreach(header ${headers})
    set(text "#error \"${header} lies above this library's layer: a folder library includes only the headers of its own folder and of the libraries its DEPS name in src/CMakeLists.txt (CONTRIBUTING.md, Layers)\"\n")
    set(stand_in "${above}/${header}")
    set(old "")
    if(EXISTS "${stand_in}")
      file(READ "${stand_in}" old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${stand_in}" "${text}")
    endif()
  endforeach()
endfunction()

# Links, below a layer directory's real folder <rel> ("" or "control/"), each
# entry of src/<rel> that the library does not see to its stand-ins in
# build/layers/_above; a folder that holds a seen folder further down stays a
# real directory and is filled the same way.
function(brv_layer_link_above dir rel visible)
  set(above "${PROJECT_BINARY_DIR}/layers/_above")
  file(GLOB entries RELATIVE "${PROJECT_SOURCE_DIR}/src/${rel}" "${PROJECT_SOURCE_DIR}/src/${rel}*")
  foreach(entry ${entries})
    set(path "${rel}${entry}")
    if(path IN_LIST visible)
      continue()
    endif()
    if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${path}")
      set(holds FALSE)
      foreach(v ${visible})
        string(FIND "${v}" "${path}/" at)
        if(at EQUAL 0)
          set(holds TRUE)
        endif()
      endforeach()
      if(holds)
        brv_layer_link_above("${dir}" "${path}/" "${visible}")
      elseif(IS_DIRECTORY "${above}/${path}")
        file(CREATE_LINK "${above}/${path}" "${dir}/${path}" SYMBOLIC)
      endif()
    elseif(path MATCHES "\\.h$")
      file(CREATE_LINK "${above}/${path}" "${dir}/${path}" SYMBOLIC)
    endif()
  endforeach()
endfunction()

# brv_add_folder_library(<name> <folder> [DEPS libs...] [EXCLUDE subfolders...])
# Compiles every .cpp below src/<folder>, except below the EXCLUDE subfolders
# (which are libraries of their own) and below the feature's ui/ folders
# (its windows: brv_add_ui_library). The library sees the headers of its
# own folder and of the folders of the brv libraries in DEPS (and theirs),
# nothing else: a wrong-layer include does not build.
function(brv_add_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  brv_folder_sources(srcs ${folder} ${ARG_EXCLUDE})
  list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${folder}/(.*/)?ui/")
  brv_folder_target(${name} ${folder} "${srcs}" ${ARG_DEPS})
endfunction()

# brv_add_ui_library(<name> <folder> DEPS <core> [libs...] [EXCLUDE subfolders...])
# A feature's windows, pages, tabs and menus: every file in a ui/ folder
# below src/<folder> (but the EXCLUDE subfolders). It sits above the
# feature's core library and the UI kit, and attaches to the main window
# through the registries.
function(brv_add_ui_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  brv_folder_sources(srcs ${folder} ${ARG_EXCLUDE})
  list(FILTER srcs INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${folder}/(.*/)?ui/")
  brv_folder_target(${name} ${folder} "${srcs}" ${ARG_DEPS})
endfunction()

function(brv_folder_sources out folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp"
    "${PROJECT_SOURCE_DIR}/src/${folder}/*.h")
  foreach(sub ${ARGN})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${folder}/${sub}/")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(brv_folder_target name folder srcs)
  set(ARG_DEPS ${ARGN})
  # The headers now (AUTOMOC reads them), the .cpp files at the end of the
  # directory in batches (brv_folder_batches), once every file that must
  # stand alone has been marked.
  set(headers ${srcs})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  add_library(${name} OBJECT ${headers})
  brv_moc_only_where_needed(${name} ${srcs})
  set_target_properties(${name} PROPERTIES BRV_BATCH_SOURCES "${cpps}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL brv_folder_batches ${name})")
  set(visible ${folder})
  foreach(dep ${ARG_DEPS})
    if(TARGET ${dep})
      get_target_property(dep_visible ${dep} BRV_VISIBLE_FOLDERS)
      if(dep_visible)
        list(APPEND visible ${dep_visible})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES visible)
  # A subfolder library's own folder is already seen through an enclosing
  # folder's link.
  set(linked "")
  foreach(v ${visible})
    set(inside FALSE)
    foreach(w ${visible})
      string(LENGTH "${w}/" wlen)
      string(SUBSTRING "${v}" 0 ${wlen} head)
      if(head STREQUAL "${w}/")
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND linked ${v})
    endif()
  endforeach()
  set(visible ${linked})
  set_target_properties(${name} PROPERTIES BRV_VISIBLE_FOLDERS "${visible}")
  brv_layer_include_dir(layer_dir ${name} ${visible})
  target_include_directories(${name} PRIVATE "${layer_dir}")
  target_compile_options(${name} PRIVATE ${BRV_WARNINGS})
  # No absolute path of the checkout in the flags every file shares: ccache
  # then hits across checkouts and worktrees (the resource folder is compiled
  # into one file, src/app/paths.cpp).
  target_compile_definitions(${name} PUBLIC
    BRV_VERSION="${PROJECT_VERSION}" QT_NO_KEYWORDS)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NOT TARGET brv_pch_src)
    # The folder libraries' header also declares the JSON writer that
    # brv_state compiles once (state/json_writer.h); every program built
    # with this header links brv_state or the shared library.
    brv_pch_donor(brv_pch_src LIBS Qt6::Core nlohmann_json::nlohmann_json
      HEADERS ${BRV_PCH_HEADERS} <state/json_writer.h>)
    target_include_directories(brv_pch_src PRIVATE "${PROJECT_SOURCE_DIR}/src")
  endif()
  target_precompile_headers(${name} REUSE_FROM brv_pch_src)
  set_property(GLOBAL APPEND PROPERTY BRV_ALL_LIBS ${name})
endfunction()

# Writes the files after `size` into batch files of `size` files each (the
# last one with what is left), `<batch_dir>/<stem>_<n>.cpp`, each including
# its files by paths relative to the batch folder, and sets `out` to them.
# A batch whose text is unchanged is not written again, so it is not
# compiled again.
function(brv_write_batches out batch_dir stem size)
  set(batches "")
  set(text "")
  set(count 0)
  set(index 0)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel "${batch_dir}" "${src}")
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      file(CONFIGURE OUTPUT "${batch_dir}/${stem}_${index}.cpp" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch_dir}/${stem}_${index}.cpp")
      math(EXPR index "${index} + 1")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT "${batch_dir}/${stem}_${index}.cpp" CONTENT "${text}" @ONLY)
    list(APPEND batches "${batch_dir}/${stem}_${index}.cpp")
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# brv_folder_batches(<target>)
# A folder library's .cpp files compiled in batches of up to twelve files
# of one directory: the precompiled header is read and the shared templates
# (JSON, Qt containers, std::function) are instantiated and optimised once
# per batch instead of once per file. Two batches of six cost about a fifth
# more CPU time than the one batch of their twelve files; a batch of twelve
# still compiles in well under a minute, so a one-file change stays quick.
# Batches stay within a directory so a file added to one directory leaves
# the batches of the others as they were (and the compiler cache answers
# them). The batch files include their sources by
# paths relative to the build folder (see brv_add_test_folder). A file
# compiles alone when it is marked SKIP_UNITY_BUILD_INCLUSION (file-level
# helpers or constants named like those of a neighbour, macros or
# using-directives that must not reach the next file), has compile flags of
# its own (COMPILE_DEFINITIONS, COMPILE_OPTIONS), or is the only one of its
# directory.
function(brv_folder_batches name)
  get_target_property(cpps ${name} BRV_BATCH_SOURCES)
  if(NOT cpps)
    return()
  endif()
  list(REMOVE_DUPLICATES cpps)
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/batches/${name}")
  set(by_dir "")
  set(alone "")
  foreach(src ${cpps})
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    # A target outside src/ (a test program compiling library files of its
    # own) keeps the marks of the list in src/CMakeLists.txt.
    if(NOT skip AND src MATCHES "^${PROJECT_SOURCE_DIR}/src/")
      get_source_file_property(skip "${src}" DIRECTORY "${PROJECT_SOURCE_DIR}/src"
        SKIP_UNITY_BUILD_INCLUSION)
    endif()
    get_source_file_property(defs "${src}" COMPILE_DEFINITIONS)
    get_source_file_property(opts "${src}" COMPILE_OPTIONS)
    file(STRINGS "${src}" moc REGEX "^#include \"[^\"]*\\.moc\"|^#include \"moc_")
    if(skip OR defs OR opts OR moc)
      list(APPEND alone "${src}")
      continue()
    endif()
    get_filename_component(dir "${src}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(NOT DEFINED files_${key})
      list(APPEND by_dir "${dir}")
      set(files_${key} "")
    endif()
    list(APPEND files_${key} "${src}")
  endforeach()
  set(batches "")
  foreach(dir ${by_dir})
    string(MAKE_C_IDENTIFIER "${dir}" key)
    list(LENGTH files_${key} n)
    if(n EQUAL 1)
      list(APPEND alone ${files_${key}})
      continue()
    endif()
    file(RELATIVE_PATH stem "${PROJECT_SOURCE_DIR}/src" "${dir}")
    string(MAKE_C_IDENTIFIER "${stem}" stem)
    # Even batches: fourteen files are two of seven, not twelve and two.
    math(EXPR parts "(${n} + ${BRV_SRC_BATCH_FILES} - 1) / ${BRV_SRC_BATCH_FILES}")
    math(EXPR size "(${n} + ${parts} - 1) / ${parts}")
    brv_write_batches(dir_batches "${batch_dir}" "${stem}" ${size} ${files_${key}})
    list(APPEND batches ${dir_batches})
  endforeach()
  # Types of a file's anonymous namespace used by a class of the next file
  # are fine inside a batch; the included file is a header to GCC.
  set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  # The sources stay listed (IDEs and the glob see them), compiled through
  # their batch.
  set(batched ${cpps})
  list(REMOVE_ITEM batched ${alone})
  get_target_property(outside ${name} BRV_BATCHES_DEFERRED)
  if(outside)
    # A library file compiled by a program of another directory: marking it
    # a header would take it from that directory's other programs, so only
    # the batch names it, and its header is listed for AUTOMOC.
    set(batched "")
    foreach(src ${cpps})
      string(REGEX REPLACE "\\.cpp$" ".h" header "${src}")
      if(EXISTS "${header}")
        list(APPEND batched "${header}")
      endif()
    endforeach()
  else()
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  target_sources(${name} PRIVATE ${batches} ${alone} ${batched})
endfunction()

# brv_batched_sources(<target> files...)
# .cpp files a target outside the folder libraries compiles in the same
# batches (a ThreadSanitizer program building library files with its own
# flags): as brv_folder_batches, at the end of the current directory.
function(brv_batched_sources name)
  set_property(TARGET ${name} APPEND PROPERTY BRV_BATCH_SOURCES ${ARGN})
  get_target_property(deferred ${name} BRV_BATCHES_DEFERRED)
  if(NOT deferred)
    set_target_properties(${name} PROPERTIES BRV_BATCHES_DEFERRED ON)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL brv_folder_batches ${name})")
  endif()
endfunction()

# brv_batched_executable(<name> files...)
# An executable whose .cpp files compile in those batches.
function(brv_batched_executable name)
  set(files "")
  foreach(f ${ARGN})
    get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND files "${f}")
  endforeach()
  add_executable(${name})
  brv_batched_sources(${name} ${files})
endfunction()

# brv_moc_only_where_needed(<target> files...)
# AUTOMOC off for a target none of whose files declares a Qt meta-object:
# its moc step and the compile of an empty mocs_compilation.cpp (a second
# or two each, most of it reading the precompiled header) are left out.
function(brv_moc_only_where_needed name)
  foreach(src ${ARGN})
    file(STRINGS "${src}" meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(meta)
      return()
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# brv_add_test_folder(<folder> [GL] LIBS libs... [EXCLUDE subfolders...]
#                     [OWN_ENTRIES filter])
# One GoogleTest executable per test folder; every test runs in its own
# process (ctest discovers them before running), so singletons start fresh.
# GL folders draw with OpenGL or Vulkan: their tests run on the X display
# that `make test` starts (xcb platform, label `gl`); the others run on the
# offscreen platform. OWN_ENTRIES is a GoogleTest filter of the tests that
# get an entry each (e.g. "-Suite.*"): the others are run by entries of
# their own, which set up what they need, and are not listed twice.
function(brv_add_test_folder folder)
  cmake_parse_arguments(ARG "GL" "OWN_ENTRIES" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/${folder}/*.h")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${folder}/${sub}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "${folder}")
  set(exe brv_tests_${tname})
  # Test files share most of their template instantiations (JSON, gtest,
  # the records' copies and printers); compiling them in batches of up to
  # twelve does that work once per batch (two batches of six cost a quarter
  # to a third more CPU than the same twelve files in one, for about a sixth
  # more memory, near 1.1 GB a compile). The
  # batch files include their sources by paths relative to the build
  # folder, not absolute ones (as CMake's own unity build writes): a fresh
  # clone then compiles the same text as the last one and ccache answers.
  # Files marked SKIP_UNITY_BUILD_INCLUSION, and files that include their
  # own moc output (AUTOMOC must see them as sources), are compiled alone.
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/batches/${exe}")
  set(batched "")
  set(alone "")
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    file(STRINGS "${src}" moc REGEX "^#include \"[^\"]*\\.moc\"")
    if(skip OR moc)
      list(APPEND alone "${src}")
    else()
      list(APPEND batched "${src}")
    endif()
  endforeach()
  # Even batches: fourteen files are two of seven, not twelve and two.
  list(LENGTH batched n)
  math(EXPR parts "(${n} + 11) / 12")
  if(parts EQUAL 0)
    set(parts 1)
  endif()
  math(EXPR size "(${n} + ${parts} - 1) / ${parts}")
  brv_write_batches(batches "${batch_dir}" batch ${size} ${batched})
  set(headers ${srcs})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  add_executable(${exe} ${batches} ${alone} ${headers})
  brv_moc_only_where_needed(${exe} ${srcs})
  # Test code is compiled without optimisation: it halves the build time of
  # these template-heavy files and the tests run just as well.
  # (Fixtures in anonymous namespaces are fine inside a batch.)
  target_compile_options(${exe} PRIVATE ${BRV_WARNINGS} -O0 -Wno-subobject-linkage)
  brv_with_windows(libs ${ARG_LIBS})
  target_link_libraries(${exe} PRIVATE brv_test_support ${libs}
    GTest::gtest GTest::gmock)
  target_include_directories(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  if(NOT TARGET brv_pch_tests)
    brv_pch_donor(brv_pch_tests OPTIONS -O0 -Wno-subobject-linkage
      LIBS Qt6::Core nlohmann_json::nlohmann_json GTest::gtest GTest::gmock
      HEADERS ${BRV_PCH_HEADERS} <gtest/gtest.h>)
  endif()
  target_precompile_headers(${exe} REUSE_FROM brv_pch_tests)
  # The checkout's folders come from brv_test_support at run time (see
  # tests/support/build_dirs.h), so the test files' flags hold no absolute path.
  target_compile_definitions(${exe} PRIVATE BRV_TEST_FOLDER="${folder}")
  if(ARG_GL)
    set(platform xcb)
    set(labels gl)
    # Marks the program as one that draws: run by hand it takes the X
    # display, or skips its tests and says why where there is none.
    target_sources(${exe} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/drawing_program.cpp")
  else()
    set(platform offscreen)
    set(labels headless)
  endif()
  # PROPERTIES is read as name-value pairs, so a value holds no list: the
  # environment names the platform only (the test entry sets BRV_TEST for
  # every test program itself), which keeps the label and time-out below.
  # The tests are listed when the program is linked, beside the rest of the
  # build, instead of by ctest before its first test: after a change in a
  # low folder relinks every program, ctest would otherwise list them one
  # after another before anything runs.
  set(filter "")
  if(ARG_OWN_ENTRIES)
    set(filter TEST_FILTER "${ARG_OWN_ENTRIES}")
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE POST_BUILD
    ${filter}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}"
               LABELS ${labels}
               TIMEOUT ${BRV_GTEST_TIMEOUT})
  # A skip is told by the program's exit status, 77 when every test it ran
  # skipped (tests/support/test_main.cpp), not by the "[  SKIPPED ]" line
  # the discovered entries are judged by otherwise: ctest takes that line
  # for a skip whatever the status, so a crash after main, a sanitizer's
  # report at exit or any failure after a skipped test read as a skip. The
  # entries are read through cmake/gtest_entries.cmake, which puts the
  # status in the line's place.
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes discovered)
  string(REGEX REPLACE "_include\\.cmake$" "_tests.cmake" entries "${discovered}")
  set(reader "${CMAKE_CURRENT_BINARY_DIR}/${exe}_entries.cmake")
  file(WRITE "${reader}"
    "set(BRV_GTEST_ENTRIES [==[${entries}]==])\n"
    "set(BRV_GTEST_PROGRAM ${exe})\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_entries.cmake]==])\n")
  list(APPEND includes "${reader}")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
endfunction()

# brv_add_bench(<name> SOURCES files... LIBS libs...)
function(brv_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  brv_moc_only_where_needed(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${BRV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  # Compiled with the folder libraries' flags, so their header serves.
  target_precompile_headers(${name} REUSE_FROM brv_pch_src)
  # A benchmark loads the core library when it starts: one whose own file
  # did not change need not be linked again each time the library is (a
  # change to one file of src/ relinked a hundred of them). A fresh build
  # links every one.
  set_target_properties(${name} PROPERTIES LINK_DEPENDS_NO_SHARED ON)
endfunction()

# brv_with_windows(<out-var> libs...)
# The libraries given plus the window libraries (<lib>_ui) of those among
# them that have one, where the UI kit (brv_ui) is listed too: a module's
# start-up registers its windows, so whoever links a feature with the UI
# kit links its windows.
function(brv_with_windows out)
  set(libs ${ARGN})
  if("brv_ui" IN_LIST libs)
    foreach(lib ${ARGN})
      if(TARGET ${lib}_ui AND NOT "${lib}_ui" IN_LIST libs)
        list(APPEND libs ${lib}_ui)
      endif()
    endforeach()
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
