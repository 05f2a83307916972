#pragma once
// A generator of the minor objects of one object script: the level registers each placement as
// an entry in a grid of cells of about 1000 units over the level's box; the entries near the view
// camera are spawned as live objects, and generated objects that drift beyond 1.1 times the
// script's "max_camera_distance" are folded back into their entries and killed, so that the pool
// can reuse them.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/vector.h"

class object_manager_c;

class object_generator_c {
public:
  static constexpr const char* wrongObjectError = "Attempt to generate wrong object from script: %s";
  // The name of the object a new generator makes and kills at once, so that the model is loaded
  // once and the first real spawn of a pooled class reuses it.
  static constexpr const char* PRIMING_NAME = "tmp_object";
  // What a refusal of a generated unit for the level's bound of units names.
  static constexpr const char* GENERATOR_ROUTE = "a unit generator";
  static constexpr float CELL_SIZE = 1000.0f;
  // A cell with more free entries than this is tested against the camera circle as a whole.
  static constexpr int CELL_TEST_COUNT = 6;
  // Generated objects fold back beyond this share of the radius.
  static constexpr float FOLD_BACK_FACTOR = 1.1f;

  struct entry_s {
    vec3_c position;
    hpb_c rotation;
    uint32_t object = 0;  // uid of the spawned object; 0 while free
    int iff = 0;
    float energy = -1.0f;
  };

  // An empty generator; subclasses that replace the two steps start from it.
  object_generator_c() = default;
  virtual ~object_generator_c() = default;
  object_generator_c(const object_generator_c&) = delete;
  object_generator_c& operator=(const object_generator_c&) = delete;

  // Runs the script (or _text compiled under the file's name) and lays the grid over the level
  // box from _min to _max (x and z). Throws std::runtime_error wrongObjectError without a positive
  // "max_camera_distance", noTypeError or typeNotRegisteredError for its "type".
  static object_generator_c* create(object_manager_c* _manager, const std::string& _scriptFile,
                                    const char* _text, const vec3_c& _min, const vec3_c& _max);

  // Appends an entry to its cell; false when the place is outside the level box (dropped).
  bool addEntry(const vec3_c& _position, const hpb_c& _rotation, int _iff, float _energy);

  // Spawns the free entries near the camera.
  virtual void spawnNear(const vec3_c& _camera);
  // Writes back and kills the generated objects beyond 1.1 times the radius.
  virtual void foldBack(const vec3_c& _camera);

  // The spawn name of a script file: every space, full stop, backslash and slash an underscore.
  static std::string spawnName(const std::string& _scriptFile);

  const std::string& getScriptFile() const { return scriptFile_; }
  const std::string& getScriptText() const { return scriptText_; }
  const vec3_c& getOrigin() const { return origin_; }
  float getRadius() const { return radius_; }
  int getColumns() const { return columns_; }
  int getRows() const { return rows_; }
  float getCellWidth() const { return cellWidth_; }
  float getCellDepth() const { return cellDepth_; }
  const std::vector<std::vector<entry_s>>& getCells() const { return cells_; }

private:
  // Classification of a cell against the camera circle.
  enum cell_test_e { CELL_OUTSIDE, CELL_UNKNOWN, CELL_INSIDE };
  cell_test_e classifyCell(int _column, int _row, float _cx, float _cz) const;
  // The horizontal distance from the camera to a place, the origin added.
  float distanceXZ(const vec3_c& _camera, const vec3_c& _place) const;

  object_manager_c* manager_ = nullptr;
  std::string scriptFile_;
  std::string scriptText_;
  vec3_c origin_{0, 0, 0};
  float radius_ = 0.0f;
  float minX_ = 0.0f;
  float minZ_ = 0.0f;
  int columns_ = 0;
  float cellWidth_ = 0.0f;
  int rows_ = 0;
  float cellDepth_ = 0.0f;
  std::vector<std::vector<entry_s>> cells_;
};
