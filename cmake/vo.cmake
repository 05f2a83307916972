# Helpers shared by every subsystem, test and benchmark folder.

function(vo_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt of its own.
function(vo_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vo_unity_build(target [source...])
# With VO_UNITY, the target's files are compiled in batches of eight, each batch as one file: the
# headers they share (for tests also GoogleTest and the folder's fixture) are read and their inline
# code compiled once a batch. Of the sources named, a file with a using-directive in its first
# column is compiled on its own, since at file scope the directive would reach into the files after
# it (the libraries name theirs; the files of tests keep their helpers and directives in a namespace
# of their own instead).
function(vo_unity_build target)
  if(NOT VO_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(source ${ARGN})
    if(source MATCHES "\\.(cpp|cxx|cc)$")
      file(STRINGS ${source} directives REGEX "^using namespace ")
      if(directives)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# vo_add_library(name [DIRS dir...] [EXCLUDE dir...] [PUBLIC_LIBS lib...] [PRIVATE_LIBS lib...])
# A static library made of every .cpp/.c below the given folders (default: the current folder,
# recursively, without subfolders that have a CMakeLists.txt of their own or that EXCLUDE names).
# Relative folders are taken from the current folder. Headers are included from the repository
# root: #include "foundation/fs/vfs.h".
function(vo_add_library name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(d ${A_DIRS})
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND sources ${found})
  endforeach()
  # Leave out folders that build a target of their own, and the folders named to leave out.
  file(GLOB_RECURSE owned_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(left_out)
  foreach(l ${owned_lists})
    get_filename_component(od ${l} DIRECTORY)
    list(APPEND left_out ${od})
  endforeach()
  foreach(d ${A_EXCLUDE})
    get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND left_out ${d})
  endforeach()
  foreach(od ${left_out})
    list(FILTER sources EXCLUDE REGEX "^${od}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_compile_options(${name} PRIVATE ${VO_FUZZ_COMPILE_OPTIONS})
    vo_unity_build(${name} ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_PUBLIC_LIBS})
  endif()
endfunction()

# vo_add_test(name [DISPLAY] [LONG_SUITES] [LIBS lib...] [SOURCES file...] [LABELS label...] [TIMEOUT s])
# One GoogleTest executable from the .cpp files of the current folder (or SOURCES). With
# VO_TEST_PER_SUITE (the default) ctest runs it once per test suite ("<name>/<suite>"), or, with
# VO_TEST_BATCH in ctest's environment, once as a whole unless it has LONG_SUITES (suites that
# each run for minutes, which then run side by side); otherwise once per test. TIMEOUT is per
# test (default 300 s). The macros VO_TEST_SOURCE_DIR and VO_TEST_BINARY_DIR name the folder of
# the test and a scratch folder. DISPLAY marks an executable that opens windows on the display:
# its tests get the label "display", which tools/test runs after the others.
function(vo_add_test name)
  if(NOT VO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "DISPLAY;LONG_SUITES" "TIMEOUT" "LIBS;SOURCES;LABELS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_DISPLAY)
    list(APPEND A_LABELS display)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # Every test executable points the user's folders into a scratch folder of its own
  # (tests/scratch_home.cpp), so that no test writes into the home of whoever runs it.
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/scratch_home.cpp)
  vo_unity_build(${name})
  target_compile_options(${name} PRIVATE ${VO_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VO_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    VO_TEST_CACHE_DIR="${PROJECT_BINARY_DIR}/test-cache")
  if(VO_TEST_PER_SUITE)
    # One ctest test per test suite (cmake/gtest_suites.cmake): the executable's start-up (its
    # libraries, the sanitizers' set-up, the leak check at exit) is paid once a suite instead of
    # once a test, which is most of the time a test takes.
    set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${suites} CONTENT
"set(vo_exe [==[$<TARGET_FILE:${name}>]==])
set(vo_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(vo_timeout ${A_TIMEOUT})
set(vo_labels [==[${A_LABELS}]==])
set(vo_long_suites ${A_LONG_SUITES})
include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites})
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  endif()
endfunction()

# vo_add_bench(name [LIBS lib...] [SOURCES file...])
function(vo_add_bench name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  vo_unity_build(${name})
  target_compile_options(${name} PRIVATE ${VO_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# vo_add_fuzzer(name SOURCES file... [LIBS lib...] [CORPUS dir])
# A libFuzzer target, built only with VO_FUZZ; it runs as the test "fuzz.<name>" for
# VO_FUZZ_SECONDS seconds on a scratch copy of its seed corpus.
function(vo_add_fuzzer name)
  if(NOT VO_FUZZ)
    return()
  endif()
  # MALLOC_LIMIT_MB: the documented bound of what the target's input may make the code allocate;
  # one allocation past it fails the run (libFuzzer's -malloc_limit_mb).
  cmake_parse_arguments(A "" "CORPUS;MALLOC_LIMIT_MB" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VO_FUZZ_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(fuzzers ${name})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  set(seed "")
  if(A_CORPUS)
    set(seed ${A_CORPUS})
  endif()
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env VO_FUZZ_MALLOC_LIMIT_MB=${A_MALLOC_LIMIT_MB}
      bash ${PROJECT_SOURCE_DIR}/tools/run-fuzzer $<TARGET_FILE:${name}> ${work} ${VO_FUZZ_SECONDS} ${seed})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

# vo_script_package(target name [PKG file] [HOOKS file] [DEPENDS file...])
# Generates the script package <name> with the tolua++ 5.1 generator and the project's shared
# hooks (foundation/script/binding_hooks.lua) and compiles it into the library <target>; the
# package's open function is tolua_<name>_open. The package file defaults to <name>.pkg in the
# current source folder; the generator runs in that file's folder, so $pfile and $cfile name files
# beside it. Every .pkg file of that folder, the hooks and DEPENDS trigger a new generation.
# The target links foundation, which holds the runtime and what the hooks call.
# HOOKS names a package's own hook file, run by the generator in place of the shared one; it runs
# the shared hooks itself with dofile(_extra_parameters.shared_hooks) and then adds its own.
#
# Release mode is chosen per library with the target property VO_SCRIPT_RELEASE (default off):
#   set_target_properties(<target> PROPERTIES VO_SCRIPT_RELEASE ON)
# On, the generator's argument tests of the last overload of every name are left out (missing or
# non-number arguments count as 0); the hooks still test self and object arguments. Off, every
# call keeps the generator's argument tests, as the game's packages do.
function(vo_script_package target name)
  cmake_parse_arguments(A "" "PKG;HOOKS" "DEPENDS" ${ARGN})
  if(NOT A_PKG)
    set(A_PKG ${CMAKE_CURRENT_SOURCE_DIR}/${name}.pkg)
  endif()
  get_filename_component(pkg ${A_PKG} ABSOLUTE)
  get_filename_component(pkg_dir ${pkg} DIRECTORY)
  find_program(TOLUA_GENERATOR tolua++5.1 REQUIRED)
  set(hooks ${PROJECT_SOURCE_DIR}/foundation/script/binding_hooks.lua)
  set(hook_args -L ${hooks})
  if(A_HOOKS)
    get_filename_component(own_hooks ${A_HOOKS} ABSOLUTE)
    set(hook_args -L ${own_hooks} -E shared_hooks=${hooks})
    list(APPEND A_DEPENDS ${own_hooks})
  endif()
  file(GLOB sibling_pkgs CONFIGURE_DEPENDS ${pkg_dir}/*.pkg)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/script_packages)
  set(out ${out_dir}/${name}_bind.cpp)
  # The generator exits with 0 on errors; run_tolua.cmake tells them (see there).
  list(JOIN hook_args "|" hook_text)
  set(generate "${TOLUA_GENERATOR}|-q|-n|${name}|${hook_text}|-o|${out}|${pkg}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DCOMMAND=${generate} -P ${PROJECT_SOURCE_DIR}/cmake/run_tolua.cmake
    DEPENDS ${pkg} ${sibling_pkgs} ${hooks} ${A_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/run_tolua.cmake
    WORKING_DIRECTORY ${pkg_dir}
    COMMENT "Generating the script package ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  if(NOT target STREQUAL "foundation")
    target_link_libraries(${target} PUBLIC foundation)
  endif()
  # The generated code is not ours to warn about.
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_DEFINITIONS "$<$<BOOL:$<TARGET_PROPERTY:VO_SCRIPT_RELEASE>>:TOLUA_RELEASE>"
    COMPILE_OPTIONS "-w")
endfunction()
