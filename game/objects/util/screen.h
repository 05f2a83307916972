#pragma once
// Projection of world points to the screen through the running level's main view, and the debug
// overlay's text lines (screen column and row in 0..1, one line 0.015 high).

#include "foundation/math/vector.h"

// Row height of one debug line.
constexpr float DEBUG_LINE_HEIGHT = 0.015f;

// The screen (column, row) of a world point through view 0's camera of the running level: false
// without a level or camera, for a point behind the camera (w not above 0) and for one at or beyond
// _maxDepth (w not below it).
bool worldToScreen(const vec3_c& _point, vec2_c& _screen, float _maxDepth);
// The same for a point only when it lies beyond _minDepth (w above it), with no far limit.
bool worldToScreenBeyond(const vec3_c& _point, vec2_c& _screen, float _minDepth);
// Queues _text one line above the screen point of _point when it lies in front of the camera.
void debugPrintAt(const vec3_c& _point, const char* _text);
// Queues _text at the cursor and moves the cursor one line down.
void debugPrintLine(vec2_c& _cursor, const char* _text);
// The label followed by the value ("%.2f", "%.2f, %.2f, %.2f" or "%i"), one line each.
void debugPrintFloat(vec2_c& _cursor, const char* _label, float _value);
void debugPrintVec3(vec2_c& _cursor, const char* _label, float _x, float _y, float _z);
void debugPrintInt(vec2_c& _cursor, const char* _label, int _value);
