/*
 * Converts object pointers to uids and back; an object killed before saving becomes 0, which reads
 * back as null without asking the manager.
 */
#include "game/objects/util/object_refs.h"

#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"

uint32_t objectUID(const game_object_c* _object)
{
  return _object && !_object->isKilled() ? _object->getUID() : 0;
}

game_object_c* readObjectRef(std::istream& _in, const object_manager_c& _manager)
{
  int32_t uid = 0;
  if (!(_in >> uid) || uid == 0) return nullptr;
  return _manager.getObject(static_cast<uint32_t>(uid));
}
