# The Lua interpreter, the binding runtime and the generated script packages of the foundation.
# Included by foundation/CMakeLists.txt after the library target exists.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
find_program(TOLUA_GENERATOR tolua++5.1 REQUIRED)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)

set(VO_SCRIPT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/script)
set(VO_SCRIPT_HOOKS ${VO_SCRIPT_DIR}/binding_hooks.lua)

# vo_script_package(target name): generates <name>_bind.cpp from script/<name>.pkg with the
# binding generator and its hooks, and compiles it into the target. The package's open function
# is tolua_<name>_open.
function(vo_script_package target name)
  set(pkg ${VO_SCRIPT_DIR}/${name}.pkg)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/script/${name}_bind.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/script
    COMMAND ${TOLUA_GENERATOR} -q -n ${name} -L ${VO_SCRIPT_HOOKS} -o ${out} ${pkg}
    DEPENDS ${pkg} ${VO_SCRIPT_HOOKS}
    WORKING_DIRECTORY ${VO_SCRIPT_DIR}
    COMMENT "Generating the script package ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # The last overload of every name runs untested (numbers missing or of another kind count as
  # 0); the hooks add the object tests. The generated code is not ours to warn about.
  set_source_files_properties(${out} PROPERTIES
    COMPILE_DEFINITIONS TOLUA_RELEASE
    COMPILE_OPTIONS "-w")
endfunction()

target_include_directories(foundation PUBLIC ${TOLUA_INCLUDE_DIR})
target_link_libraries(foundation PUBLIC PkgConfig::LUA51 ${TOLUA_LIBRARY})
vo_script_package(foundation math_package)
vo_script_package(foundation color_package)
