#pragma once
// The colour-map slot shared by sprites and emitters: one map held through the attached flag,
// clamped at the edges, made from a file name by the script forms, read back from object streams.

#include "scene/attachment.h"
#include "scene/object_stream.h"
#include "scene/texture_map.h"

// Replaces the map in the slot (see replaceAttached); the map taken has its wrap option cleared.
inline map_c* setClampedMap(map_c*& _slot, map_c* _map)
{
  map_c* map = replaceAttached(_slot, _map);
  if (map) map->setWrapping(false);
  return map;
}

// A still map over the file, or null for an empty name.
inline map_c* newStillMap(const char* _fileName)
{
  return _fileName && *_fileName ? new still_map_c(texture_source_c(_fileName)) : nullptr;
}

// A map reference of an object stream, claimed for the holder reading it.
inline map_c* readHeldMapReference(ifs_file_c& _in)
{
  map_c* map = readObjectAs<map_c>(_in);
  if (map && !map->claimForStream()) throw stream_error_c(SHARED_MAP_ERROR);
  return map;
}
