# The layering checks of cmake/layers.cmake, run on a small project of three static libraries in
# three folders: upper (a) links lower (b) privately, lower links base (c) publicly, and a's
# source includes headers of both (c reached through b). The project configures as it is; a link
# from c back to a must stop it naming the cycle; an include of a's header from b must stop it
# naming the file and the header.

cmake_minimum_required(VERSION 3.20)

# A folder of this run's own below VO_SCRATCH: two runs side by side never share one.
string(RANDOM LENGTH 16 vo_run)
set(VO_SCRATCH "${VO_SCRATCH}/run-${vo_run}")

function(write_project dir variant)
  file(REMOVE_RECURSE ${dir})
  set(b_source "#include \"lower/b.h\"\nint b(void) { return 2; }\n")
  if(variant STREQUAL "upward include")
    set(b_source "#include \"lower/b.h\"\n#include \"upper/a.h\"\nint b(void) { return a(); }\n")
  endif()
  file(WRITE ${dir}/upper/a.h "int a(void);\n")
  file(WRITE ${dir}/upper/a.c "#include \"upper/a.h\"\n#include \"lower/b.h\"\n#include \"base/c.h\"\n"
                              "int a(void) { return b() + c(); }\n")
  file(WRITE ${dir}/lower/b.h "int b(void);\n")
  file(WRITE ${dir}/lower/b.c "${b_source}")
  file(WRITE ${dir}/base/c.h "int c(void);\n")
  file(WRITE ${dir}/base/c.c "#include \"base/c.h\"\nint c(void) { return 3; }\n")
  file(WRITE ${dir}/upper/CMakeLists.txt "add_library(a STATIC a.c)\n")
  file(WRITE ${dir}/lower/CMakeLists.txt "add_library(b STATIC b.c)\n")
  file(WRITE ${dir}/base/CMakeLists.txt "add_library(c STATIC c.c)\n")
  set(cycle "")
  if(variant STREQUAL "cycle")
    set(cycle "target_link_libraries(c PRIVATE a)")
  endif()
  file(WRITE ${dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.20)
project(layers_fixture C)
include(${VO_CHECKER})
add_subdirectory(upper)
add_subdirectory(lower)
add_subdirectory(base)
target_link_libraries(a PRIVATE b)
target_link_libraries(b PUBLIC c)
${cycle}
vo_check_link_cycles()
vo_check_include_layers()
")
endfunction()

# Configures the variant; sets result and the output with runs of white space made one space.
function(configure variant)
  string(REPLACE " " "_" dir "${VO_SCRATCH}/${variant}")
  write_project(${dir} "${variant}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${VO_GENERATOR} -DCMAKE_C_COMPILER=${VO_C_COMPILER}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}${err}")
  set(result ${result} PARENT_SCOPE)
  set(output "${flat}" PARENT_SCOPE)
endfunction()

configure("layered")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A layered project failed to configure: ${output}")
endif()

configure("cycle")
if(result EQUAL 0 OR NOT output MATCHES "link each other in a cycle: (a -> b -> c -> a|b -> c -> a -> b|c -> a -> b -> c)")
  message(FATAL_ERROR "A link cycle a -> b -> c -> a was not reported: ${output}")
endif()

configure("upward include")
if(result EQUAL 0 OR NOT output MATCHES "lower/b.c \\(library b\\) includes \"upper/a.h\" of a")
  message(FATAL_ERROR "b's include of a's header was not reported: ${output}")
endif()
if(output MATCHES "upper/a.c")
  message(FATAL_ERROR "a's includes of the headers of libraries it links were reported: ${output}")
endif()

file(REMOVE_RECURSE "${VO_SCRATCH}")
