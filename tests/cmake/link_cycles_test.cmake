# Configures a project whose libraries link in a cycle that crosses folders and mixes a private
# link of a static library, a public one and an interface library; the configuration must stop
# and name the cycle. A project without the cycle must configure.

function(write_project dir with_cycle)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/a.c "int a(void) { return 1; }\n")
  file(WRITE ${dir}/lower/b.c "int b(void) { return 2; }\n")
  file(WRITE ${dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.20)
project(link_cycle_fixture C)
include(${VO_CHECKER})
add_library(a STATIC a.c)
add_subdirectory(lower)
add_library(c INTERFACE)
target_link_libraries(a PRIVATE b)
target_link_libraries(b PUBLIC c)
if(${with_cycle})
  target_link_libraries(c INTERFACE a)
endif()
vo_check_link_cycles()
")
  file(WRITE ${dir}/lower/CMakeLists.txt "add_library(b STATIC b.c)\n")
endfunction()

function(configure dir result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${VO_GENERATOR} -DCMAKE_C_COMPILER=${VO_C_COMPILER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

write_project(${VO_SCRATCH}/cycle ON)
configure(${VO_SCRATCH}/cycle result output)
if(result EQUAL 0)
  message(FATAL_ERROR "A project whose libraries link in a cycle configured:\n${output}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(NOT flat MATCHES "link each other in a cycle: (a -> b -> c -> a|b -> c -> a -> b|c -> a -> b -> c)")
  message(FATAL_ERROR "The configuration failed without naming the cycle a -> b -> c:\n${output}")
endif()

write_project(${VO_SCRATCH}/acyclic OFF)
configure(${VO_SCRATCH}/acyclic result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A project without a link cycle failed to configure:\n${output}")
endif()
