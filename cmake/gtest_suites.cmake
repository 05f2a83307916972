# Read by ctest, not by the configure step (vo_add_test names it in the folder's TEST_INCLUDE_FILES):
# adds one test per test suite of a GoogleTest executable, named "<executable>/<suite>" and running
# the suite's tests in one process. Expects vo_exe (the executable), vo_dir (its working folder),
# vo_timeout (seconds per test of the suite; a suite gets that per test, at most three times it),
# vo_labels and vo_long_suites (true for an executable whose suites each run long).
#
# The suites are read from the executable's own list (--gtest_list_tests) and kept in
# "<executable>.suites" until the executable is rebuilt, so that each ctest run does not start
# every executable once more just to list it.
get_filename_component(vo_name "${vo_exe}" NAME)
set(vo_list "${vo_exe}.suites")
if(NOT EXISTS "${vo_exe}")
  # Not built: a test that fails and says so.
  add_test("${vo_name}/NOT_BUILT" "${vo_exe}")
  return()
endif()
# A list older than this file was read by an earlier version of it and is read again.
if(NOT EXISTS "${vo_list}" OR "${vo_exe}" IS_NEWER_THAN "${vo_list}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${vo_list}")
  execute_process(COMMAND "${vo_exe}" --gtest_list_tests
    WORKING_DIRECTORY "${vo_dir}" OUTPUT_VARIABLE vo_output ERROR_VARIABLE vo_errors RESULT_VARIABLE vo_result)
  if(NOT vo_result EQUAL 0)
    # A list that cannot be read is a failing test that shows the executable's own complaint.
    file(REMOVE "${vo_list}")
    add_test("${vo_name}/LIST_FAILED" "${vo_exe}" --gtest_list_tests)
    return()
  endif()
  # A suite's line starts in the first column and ends its name with a dot; its tests follow,
  # indented. Parameter and type notes after "#" are left out. Names are made of letters, digits,
  # '_' and '/', so any other line in the first column is not a suite. The output is split into
  # lines as a CMake list: the notes may hold semicolons (a printed parameter value), which would
  # split a line in two, and brackets, which would keep lines together; both go first.
  set(vo_suites "")
  set(vo_suite "")
  set(vo_count 0)
  string(REGEX REPLACE "[][;]" "_" vo_output "${vo_output}")
  string(REGEX MATCHALL "[^\n]+" vo_lines "${vo_output}")
  foreach(vo_line IN LISTS vo_lines)
    if(vo_line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      if(NOT vo_suite STREQUAL "")
        string(APPEND vo_suites "${vo_suite} ${vo_count}\n")
      endif()
      set(vo_suite "${CMAKE_MATCH_1}")
      set(vo_count 0)
    elseif(vo_line MATCHES "^  [^ ]")
      math(EXPR vo_count "${vo_count} + 1")
    endif()
  endforeach()
  if(NOT vo_suite STREQUAL "")
    string(APPEND vo_suites "${vo_suite} ${vo_count}\n")
  endif()
  file(WRITE "${vo_list}" "${vo_suites}")
endif()
file(STRINGS "${vo_list}" vo_entries)
if(NOT vo_entries)
  # A list without any suite (no tests, or output that is not a test list): the executable runs
  # as a whole, so that no test it holds is left out without notice.
  add_test("${vo_name}/ALL" "${vo_exe}")
  math(EXPR vo_suite_timeout "${vo_timeout} * 3")
  set_tests_properties("${vo_name}/ALL" PROPERTIES
    WORKING_DIRECTORY "${vo_dir}" TIMEOUT ${vo_suite_timeout} LABELS "${vo_labels}")
  return()
endif()
# Each suite's time limit: vo_timeout per test, at least once and at most three times.
set(vo_suites "")
set(vo_suite_timeouts "")
foreach(vo_entry IN LISTS vo_entries)
  if(NOT vo_entry MATCHES "^([^ ]+) ([0-9]+)$")
    continue()
  endif()
  set(vo_suite "${CMAKE_MATCH_1}")
  set(vo_count "${CMAKE_MATCH_2}")
  if(vo_count GREATER 3)
    set(vo_count 3)
  elseif(vo_count LESS 1)
    set(vo_count 1)
  endif()
  math(EXPR vo_suite_timeout "${vo_timeout} * ${vo_count}")
  list(APPEND vo_suites "${vo_suite}")
  list(APPEND vo_suite_timeouts ${vo_suite_timeout})
endforeach()
# With VO_TEST_BATCH set in ctest's environment (tools/test sets it), an executable runs as one
# test, "<executable>/ALL", its suites in one process: a suite of small tests costs little more
# than the executable's start-up (its libraries, the sanitizers' set-up, the leak check at exit,
# a display connection), which on a small machine was half of the tests' time. An executable
# whose suites are long (vo_long_suites, vo_add_test's LONG_SUITES) keeps a test per suite, so
# that they run side by side. The batch's time is the sum of its suites', at most half an hour.
if(NOT "$ENV{VO_TEST_BATCH}" STREQUAL "" AND NOT vo_long_suites)
  set(vo_batch_timeout 0)
  foreach(vo_suite_timeout IN LISTS vo_suite_timeouts)
    math(EXPR vo_batch_timeout "${vo_batch_timeout} + ${vo_suite_timeout}")
  endforeach()
  if(vo_batch_timeout GREATER 1800)
    set(vo_batch_timeout 1800)
  endif()
  add_test("${vo_name}/ALL" "${vo_exe}")
  set_tests_properties("${vo_name}/ALL" PROPERTIES
    WORKING_DIRECTORY "${vo_dir}" TIMEOUT ${vo_batch_timeout} LABELS "${vo_labels}")
  return()
endif()
foreach(vo_suite vo_suite_timeout IN ZIP_LISTS vo_suites vo_suite_timeouts)
  add_test("${vo_name}/${vo_suite}" "${vo_exe}" "--gtest_filter=${vo_suite}.*")
  set_tests_properties("${vo_name}/${vo_suite}" PROPERTIES
    WORKING_DIRECTORY "${vo_dir}" TIMEOUT ${vo_suite_timeout} LABELS "${vo_labels}")
endforeach()
