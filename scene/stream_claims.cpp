#include "scene/stream_claims.h"

#include <unordered_set>

const char* const streamClaimError = "Object held twice in object stream";

namespace {

// Every claimed object is released before it is deleted, so no stale address stays here.
std::unordered_set<const void*>& claims()
{
  static std::unordered_set<const void*> set;
  return set;
}

}  // namespace

bool claimStreamObject(const void* _object) { return !_object || claims().insert(_object).second; }

bool releaseStreamObject(const void* _object) { return _object && claims().erase(_object) > 0; }
