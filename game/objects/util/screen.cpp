/*
 * Projects world points through view 0's camera and queues debug text at screen positions. Both
 * world-to-screen tests and debugPrintAt run project first, check w as the depth, and then let
 * toScreen divide by it. The cursor printers all end in printLine, which moves the caller's cursor
 * on even when no level takes the text.
 */
#include "game/objects/util/screen.h"

#include <string>

#include "foundation/math/matrix.h"
#include "foundation/text/string.h"
#include "game/objects/core/level_services.h"
#include "scene/camera.h"

namespace {

// The point carried by view 0's view-projection matrix; false without a level or a camera.
bool project(const vec3_c& _point, vec4_c& _out)
{
  level_services_c* level = level_services_c::getCurrent();
  camera_c* camera = level ? level->getViewCamera(0) : nullptr;
  if (!camera) return false;
  _out = vec4_c(_point, 1.0f) * camera->getViewProjectionMatrix();
  return true;
}

// Maps -1..1 to 0..1 and flips y, as rows count downwards: x 2, y 2, w 4 becomes 0.5, 0.5 and then
// column 0.75, row 0.25. Callers must rule out w = 0.
void toScreen(const vec4_c& _v, vec2_c& _screen)
{
  float x = _v.x, y = _v.y;
  if (_v.w != 1.0f) {
    x /= _v.w;
    y /= _v.w;
  }
  _screen.set((x + 1.0f) * 0.5f, 0.5f - y * 0.5f);
}

void queue(float _x, float _y, const char* _text)
{
  if (level_services_c* level = level_services_c::getCurrent()) level->addDebugText(_x, _y, _text ? _text : "");
}

void printLine(vec2_c& _cursor, const std::string& _text)
{
  queue(_cursor.x, _cursor.y, _text.c_str());
  _cursor.y += DEBUG_LINE_HEIGHT;
}

}  // namespace

bool worldToScreen(const vec3_c& _point, vec2_c& _screen, float _maxDepth)
{
  vec4_c v;
  // Written as negated comparisons so that a NaN depth is refused too. _screen keeps its old value
  // on failure.
  if (!project(_point, v) || !(v.w > 0.0f) || !(_maxDepth > v.w)) return false;
  toScreen(v, _screen);
  return true;
}

// Keep _minDepth at 0 or above, since it is the sole guard on w before the division.
bool worldToScreenBeyond(const vec3_c& _point, vec2_c& _screen, float _minDepth)
{
  vec4_c v;
  if (!project(_point, v) || !(v.w > _minDepth)) return false;
  toScreen(v, _screen);
  return true;
}

void debugPrintAt(const vec3_c& _point, const char* _text)
{
  vec4_c v;
  if (!project(_point, v) || !(v.w > 0.0f)) return;
  vec2_c screen;
  toScreen(v, screen);
  queue(screen.x, screen.y - DEBUG_LINE_HEIGHT, _text);
}

void debugPrintLine(vec2_c& _cursor, const char* _text) { printLine(_cursor, _text ? _text : ""); }

void debugPrintFloat(vec2_c& _cursor, const char* _label, float _value)
{
  printLine(_cursor, std::string(_label ? _label : "") + formatString("%.2f", _value).c_str());
}

void debugPrintVec3(vec2_c& _cursor, const char* _label, float _x, float _y, float _z)
{
  printLine(_cursor, std::string(_label ? _label : "") + formatString("%.2f, %.2f, %.2f", _x, _y, _z).c_str());
}

void debugPrintInt(vec2_c& _cursor, const char* _label, int _value)
{
  printLine(_cursor, std::string(_label ? _label : "") + formatString("%i", _value).c_str());
}
