#pragma once
// The scene-description document: the hand-placed scenery of a level as a list of parameter
// objects, read from and written to a chunk file:
//   "scne" { "name" text, "parO" { "objN" count, "obj\0" { "type" id, the object's chunks } ... } }
// Objects are created by their type id; forests are linked to the terrain object they name by
// index, and terrain scene objects are handed to the scene given to the read.

#include <cstdint>
#include <vector>

#include "foundation/text/string.h"

class CChunkSaver;
class aggregate_c;
class parameter_object_c;
class renderer_c;

// Type ids of the scene file.
enum parameter_object_type_e : uint32_t {
  OBJECT_WALK_PATH = 1,
  OBJECT_EMITTER = 2,
  OBJECT_SPRITE = 3,
  OBJECT_FLARE = 4,
  OBJECT_VOB = 6,
  OBJECT_CONTROL_POINT = 7,
  OBJECT_TERRAIN = 9,
  OBJECT_GARDEN = 10,
  OBJECT_FOREST = 11,
};

// A new object of the class of the type id, made with the renderer context; null for an id of no
// class the program knows.
parameter_object_c* createParameterObject(uint32_t _type, renderer_c* _context);

// The line logged for an object chunk skipped on reading: its index and its type id.
extern const char* const SKIPPED_OBJECT_LOG;  // "Scene file object %d of unknown type %u skipped\n"

class parameter_scene_c {
public:
  parameter_scene_c() = default;
  parameter_scene_c(const parameter_scene_c&) = delete;
  parameter_scene_c& operator=(const parameter_scene_c&) = delete;
  // Deletes every object with the scene object it still holds.
  virtual ~parameter_scene_c();

  // Reads the file from the current file system; throws the not-found filesystem_error for the
  // path when it cannot be opened, and what reading throws (a damaged object stream).
  void load(aggregate_c* _scene, const char* _path, renderer_c* _context);
  // Writes the document, or reads one into the emptied document. An object chunk whose type is
  // missing or unknown is skipped with one log line and leaves a placeholder object (type 0) in
  // its place, so that later objects keep their indices.
  void serialize(aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context);

  const string_c& getName() const { return name_; }
  void setName(const char* _name) { name_ = _name; }
  // Set before a read or a write, every terrain object gets its halve flag before its body.
  bool getReduce() const { return reduce_; }
  void setReduce(bool _reduce) { reduce_ = _reduce; }

  int countObjects() const { return static_cast<int>(objects_.size()); }
  // Null past the end.
  parameter_object_c* getObject(int _index) const;
  // Takes the object (null is ignored) at the end of the list.
  parameter_object_c* addObject(parameter_object_c* _object);
  // Hands an object back to the caller; its place in the list is gone.
  parameter_object_c* removeObject(parameter_object_c* _object);
  // Deletes every object.
  void clear();

protected:
  // The object read for a type id; createParameterObject here.
  virtual parameter_object_c* createObject(uint32_t _type, renderer_c* _context);

private:
  void readObject(int _index, aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context);
  void writeObject(int _index, aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context);
  // With the reduce flag set, a terrain object gets its halve flag.
  void applyReduce(parameter_object_c* _object) const;

  string_c name_;
  std::vector<parameter_object_c*> objects_;
  bool reduce_ = false;
};
