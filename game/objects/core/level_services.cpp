#include "game/objects/core/level_services.h"

#include <stdexcept>

#include "foundation/text/string.h"

walk_path_c& level_services_c::getWalkPath(const char* _name)
{
  throw std::runtime_error(formatString(NO_PATH_ERROR, _name ? _name : ""));
}
