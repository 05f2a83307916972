# Runs cmake/gtest_suites.cmake on stand-in executables (shell scripts that print a test list) and
# checks the tests it would add. Expects VO_SUITES (the script) and VO_SCRATCH (a scratch folder).

# The commands ctest would run are recorded instead.
set(vo_added "")
function(add_test)
  list(JOIN ARGV " " line)
  set(vo_added "${vo_added}${line}\n" PARENT_SCOPE)
endfunction()
# Labels and the working folder are recorded where a check gives labels.
function(set_tests_properties name)
  cmake_parse_arguments(P "" "TIMEOUT;WORKING_DIRECTORY;LABELS" "" ${ARGN})
  set(line "  timeout ${P_TIMEOUT}\n")
  if(P_LABELS)
    string(APPEND line "  labels ${P_LABELS} in ${P_WORKING_DIRECTORY}\n")
  endif()
  set(vo_added "${vo_added}${line}" PARENT_SCOPE)
endfunction()

# A folder of this run's own below VO_SCRATCH: two runs side by side never share one.
string(RANDOM LENGTH 16 vo_run)
set(VO_SCRATCH "${VO_SCRATCH}/run-${vo_run}")
file(MAKE_DIRECTORY "${VO_SCRATCH}")

# The runs below read the per-suite list unless a check asks for batches.
unset(ENV{VO_TEST_BATCH})

# check(name listing expected): an executable that prints listing for --gtest_list_tests (and
# fails with exit code 3 when listing is "FAIL") and the test lines expected.
function(check name listing expected)
  set(exe "${VO_SCRATCH}/${name}")
  if(listing STREQUAL "FAIL")
    file(WRITE "${exe}.in" "#!/bin/sh\necho 'cannot start' >&2\nexit 3\n")
  else()
    file(WRITE "${VO_SCRATCH}/${name}.txt" "${listing}")
    file(WRITE "${exe}.in" "#!/bin/sh\ncat '${VO_SCRATCH}/${name}.txt'\n")
  endif()
  file(COPY "${exe}.in" DESTINATION "${VO_SCRATCH}/bin" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(RENAME "${VO_SCRATCH}/bin/${name}.in" "${exe}")
  set(vo_added "")
  set(vo_exe "${exe}")
  set(vo_dir "${VO_SCRATCH}")
  set(vo_timeout 10)
  set(vo_labels "${check_labels}")
  set(vo_long_suites ${check_long})
  include("${VO_SUITES}")
  string(REPLACE "${VO_SCRATCH}/" "" vo_added "${vo_added}")
  if(NOT vo_added STREQUAL expected)
    message(SEND_ERROR "${name}: got\n${vo_added}expected\n${expected}")
  endif()
endfunction()

# Plain, parameterised and typed suites; a parameter note with a semicolon, a bracket and a dot
# is no suite of its own and does not end the suite it belongs to.
check(mixed
"Plain.
  one
  two
Inst/Param.
  Case/0  # GetParam() = \"a;b. c\"
  Case/1  # GetParam() = [x
  Case/2  # GetParam() = 2
Typed/0.  # TypeParam = int
  Works
"
"mixed/Plain mixed --gtest_filter=Plain.*
  timeout 20
mixed/Inst/Param mixed --gtest_filter=Inst/Param.*
  timeout 30
mixed/Typed/0 mixed --gtest_filter=Typed/0.*
  timeout 10
")

# Output before the list that is not a suite line is passed over.
check(noise
"Running with a note. Not a suite.
Suite.
  test
"
"noise/Suite noise --gtest_filter=Suite.*
  timeout 10
")

# No suite at all: the executable runs as a whole instead of not at all.
check(nosuites "no tests here\n"
"nosuites/ALL nosuites
  timeout 30
")

# An executable that cannot list its tests is a failing test showing its complaint.
check(broken FAIL
"broken/LIST_FAILED broken --gtest_list_tests
")

# Batches (VO_TEST_BATCH in ctest's environment): an executable runs as one test whose time is the
# sum of its suites' (20 + 30 + 10), at most half an hour; one with long suites keeps a test per
# suite.
set(ENV{VO_TEST_BATCH} 1)
check(batched
"Plain.
  one
  two
Inst/Param.
  Case/0
  Case/1
  Case/2
Typed/0.  # TypeParam = int
  Works
"
"batched/ALL batched
  timeout 60
")
set(many "")
foreach(i RANGE 1 61)
  string(APPEND many "Suite${i}.\n  a\n  b\n  c\n")
endforeach()
check(capped "${many}"
"capped/ALL capped
  timeout 1800
")
set(check_long TRUE)
check(long
"Plain.
  one
  two
Typed/0.
  Works
"
"long/Plain long --gtest_filter=Plain.*
  timeout 20
long/Typed/0 long --gtest_filter=Typed/0.*
  timeout 10
")
# A batch and a long executable's suites keep the executable's labels and folder.
set(check_labels display)
set(check_long FALSE)
check(labelled
"Plain.
  one
"
"labelled/ALL labelled
  timeout 10
  labels display in ${VO_SCRATCH}
")
set(check_long TRUE)
check(labelled_long
"Plain.
  one
Other.
  two
"
"labelled_long/Plain labelled_long --gtest_filter=Plain.*
  timeout 10
  labels display in ${VO_SCRATCH}
labelled_long/Other labelled_long --gtest_filter=Other.*
  timeout 10
  labels display in ${VO_SCRATCH}
")
set(check_labels "")
unset(ENV{VO_TEST_BATCH})
set(check_long FALSE)

file(REMOVE_RECURSE "${VO_SCRATCH}")
