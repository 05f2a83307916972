/*
 * Answers of the plain level about walk paths: a lookup throws, and an overlong name is refused
 * and told to the level when there is one.
 */
#include "game/objects/core/level_services.h"

#include <cstring>
#include <stdexcept>

#include "foundation/text/string.h"

walk_path_c& level_services_c::getWalkPath(const char* _name)
{
  throw std::runtime_error(formatString(NO_PATH_ERROR, _name ? _name : ""));
}

bool level_services_c::acceptPathName(level_services_c* _level, const char* _call, const char* _name)
{
  const size_t length = _name ? std::strlen(_name) : 0;
  if (length <= MAX_PATH_NAME) return true;
  if (_level) _level->tellRefused(_call, formatString(PATH_NAME_TOO_LONG, length, MAX_PATH_NAME).c_str());
  return false;
}
