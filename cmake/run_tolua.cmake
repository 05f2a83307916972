# cmake -DOUT=<generated file> "-DCOMMAND=<generator>|<argument>|..." -P run_tolua.cmake
# Runs the tolua++ generator and fails when it does. The generator exits with status 0 even when a
# package or hook file cannot be read or parsed, and writes nothing then, so a build would go on
# with the binding file of an earlier run; the old file is removed first and an error report, a
# status other than 0 or a missing file fail the step.
# The generator's arguments come as one value, joined by "|" (cmake would take options such as -L
# of the generator for its own).
string(REPLACE "|" ";" command "${COMMAND}")
if(NOT command OR NOT OUT)
  message(FATAL_ERROR "run_tolua.cmake: usage: cmake -DOUT=<file> \"-DCOMMAND=<generator>|<argument>|...\" -P run_tolua.cmake")
endif()
file(REMOVE "${OUT}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(report "${output}${errors}")
if(NOT status EQUAL 0 OR report MATCHES "tolua[^\n]*error|\\*\\*\\*curr code for error" OR NOT EXISTS "${OUT}")
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "The script binding generator failed (status ${status}) for ${OUT}:\n${report}")
endif()
if(NOT report STREQUAL "")
  message("${report}")
endif()
