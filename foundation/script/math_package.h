#pragma once
// The script packages of the math library: the global math functions, the nine math classes and
// the two colour classes.

struct lua_State;

// The 34 global math functions and PI, then the classes vec2_c, vec3_c, vec4_c, mat3x3_c,
// mat4x3_c, mat4x4_c, hpb_c, ypr_c and quat_c with their read-only forms.
void openMathPackage(lua_State* _state);
// The 34 global math functions and the global PI.
void openMathFunctions(lua_State* _state);
// The classes color_c and hsv_c.
void openColorBindings(lua_State* _state);
