# The Lua interpreter, the binding runtime and the generated script packages of the foundation.
# Included by foundation/CMakeLists.txt after the library target exists. Packages are generated
# by vo_script_package (cmake/vo.cmake), as every library's are.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
find_library(TOLUA_LIBRARY NAMES tolua++5.1 REQUIRED)
find_path(TOLUA_INCLUDE_DIR tolua++.h REQUIRED)

target_include_directories(foundation PUBLIC ${TOLUA_INCLUDE_DIR})
target_link_libraries(foundation PUBLIC PkgConfig::LUA51 ${TOLUA_LIBRARY})

# The math and colour packages run in release mode: the last overload of every name is taken
# without argument tests and numbers missing or of another kind count as 0, which scripts rely
# on; the shared hooks still test self and object arguments.
set_target_properties(foundation PROPERTIES VO_SCRIPT_RELEASE ON)
vo_script_package(foundation math_package PKG ${CMAKE_CURRENT_SOURCE_DIR}/script/math_package.pkg)
vo_script_package(foundation color_package PKG ${CMAKE_CURRENT_SOURCE_DIR}/script/color_package.pkg)
