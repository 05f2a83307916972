/*
 * Keeps placed units as light entries in a horizontal grid and turns them into objects only around
 * a camera. create reads the radius, type and model bounds from the unit's script and lays the
 * grid; addEntry files each placement in its cell. spawnNear then makes objects for free entries
 * within the radius, and foldBack kills those that have gone too far and returns their energy and
 * IFF to the entry. The entry's object field, 0 while free and otherwise the UID of the object
 * made from it, ties the two passes together.
 */
#include "game/objects/core/object_generator.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "foundation/fs/data_file.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/box.h"
#include "scene/null_object.h"

namespace {

// floor(_v) as an int, held inside the int range; NaN gives _nan.
int floorToInt(double _v, int _nan)
{
  if (std::isnan(_v)) return _nan;
  const double f = std::floor(_v);
  // The limits are tested before the cast, because converting a double outside the int range is
  // undefined behaviour.
  if (f <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (f >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(f);
}

// ceil(width / 1000) cells over a width (none for an empty or broken one) and their size.
void layCells(float _width, int& _count, float& _size)
{
  const double cells = std::ceil(static_cast<double>(_width) / object_generator_c::CELL_SIZE);
  // A width of 2500 gives 3 cells of about 833.3, so the cells fill the box exactly. A NaN,
  // negative or huge width gives 0 cells of size 0, which is why users of the grid test the counts
  // before dividing by a cell size.
  _count = std::isfinite(cells) && cells > 0 && cells < 1e6 ? static_cast<int>(cells) : 0;
  _size = _count > 0 ? _width / _count : 0.0f;
}

}  // namespace

std::string object_generator_c::spawnName(const std::string& _scriptFile)
{
  // "units/tank a.lua" becomes "units_tank_a_lua"; two paths that differ only in these characters
  // share a name.
  std::string name = _scriptFile;
  for (char& c : name)
    if (c == ' ' || c == '.' || c == '\\' || c == '/') c = '_';
  return name;
}

object_generator_c* object_generator_c::create(object_manager_c* _manager, const std::string& _scriptFile,
                                               const char* _text, const vec3_c& _min, const vec3_c& _max)
{
  if (!_text || !*_text) requireDataPath(_scriptFile);
  script_c script;
  script.load(_scriptFile.c_str(), nullptr, _text);
  script.call(nullptr, 0);

  const float radius = script.getFloat("max_camera_distance", -1.0f);
  // Written as a negation so that NaN is refused together with zero, negatives and the -1 of a
  // missing setting.
  if (!(radius > 0.0f)) throw std::runtime_error(formatString(wrongObjectError, _scriptFile.c_str()));
  const char* type = script.getString("type", nullptr);
  if (!type) throw std::runtime_error(noTypeError);
  if (!isObjectTypeRegistered(type)) throw std::runtime_error(formatString(typeNotRegisteredError, type));

  auto generator = std::make_unique<object_generator_c>();
  generator->manager_ = _manager;
  generator->scriptFile_ = _scriptFile;
  generator->scriptText_ = _text ? _text : "";
  generator->radius_ = radius;
  generator->minX_ = _min.x;
  generator->minZ_ = _min.z;
  layCells(_max.x - _min.x, generator->columns_, generator->cellWidth_);
  layCells(_max.z - _min.z, generator->rows_, generator->cellDepth_);

  // Only the model's bounds are wanted: it is released at once.
  const char* model = script.getString("model", nullptr);
  if (model && *model) {
    std::unique_ptr<null_object_c> loaded(null_object_c::load(model));
    if (loaded) {
      const aa_box_c& box = loaded->getBoundingBox();
      // The centre of the model's box is added to a position wherever it is placed in the grid or
      // measured; without a valid box the offset keeps its initial value.
      if (box.isValid()) generator->origin_ = (box.min + box.max) * 0.5f;
    }
  }
  generator->cells_.resize(static_cast<size_t>(generator->columns_) * generator->rows_);
  // The caller owns the generator from here on; until this point the unique_ptr frees it when a
  // step throws.
  return generator.release();
}

bool object_generator_c::addEntry(const vec3_c& _position, const hpb_c& _rotation, int _iff, float _energy)
{
  if (columns_ <= 0 || rows_ <= 0) return false;
  // Rounding down rather than towards zero puts a place just below the minimum at -1, so it is
  // refused instead of landing in cell 0. The upper edge is outside too: in a 2000 wide box of 2
  // cells, 2000 gives column 2.
  const int column = floorToInt((static_cast<double>(origin_.x) + _position.x - minX_) / cellWidth_, -1);
  const int row = floorToInt((static_cast<double>(origin_.z) + _position.z - minZ_) / cellDepth_, -1);
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return false;
  entry_s entry;
  entry.position = _position;
  entry.rotation = _rotation;
  entry.iff = _iff;
  entry.energy = _energy;
  cells_[column + columns_ * row].push_back(entry);
  return true;
}

object_generator_c::cell_test_e object_generator_c::classifyCell(int _column, int _row, float _cx, float _cz) const
{
  const float r = radius_;
  const float x0 = _column * cellWidth_ - _cx, x1 = x0 + cellWidth_;
  const float z0 = _row * cellDepth_ - _cz, z1 = z0 + cellDepth_;
  // Coordinates are relative to the camera. A cell that only touches the circle's bounding square
  // counts as outside, in line with the strict comparison spawnNear makes for single entries.
  if (x1 <= -r || x0 >= r || z1 <= -r || z0 >= r) return CELL_OUTSIDE;
  if ((x0 < -r && x1 > r) || (z0 < -r && z1 > r)) return CELL_UNKNOWN;
  // A root of a negative number is NaN, and every comparison with it is false.
  const float a = std::sqrt(r * r - z0 * z0), b = std::sqrt(r * r - z1 * z1);
  const float c = std::sqrt(r * r - x0 * x0), d = std::sqrt(r * r - x1 * x1);
  // With r 1000 and a cell from 800 to 1300 on both axes, b and d are NaN, so no test holds and
  // the answer is CELL_UNKNOWN: spawnNear then measures each entry itself.
  if ((z0 > c && z0 > d) || (z1 < -c && z1 < -d) || (x0 > a && x0 > b) || (x1 < -a && x1 < -b)) return CELL_OUTSIDE;
  if (z0 > -c && z1 < c && x0 > -a && x1 < a) return CELL_INSIDE;
  return CELL_UNKNOWN;
}

float object_generator_c::distanceXZ(const vec3_c& _camera, const vec3_c& _place) const
{
  const float dx = _place.x + origin_.x - _camera.x, dz = _place.z + origin_.z - _camera.z;
  return std::sqrt(dx * dx + dz * dz);
}

void object_generator_c::spawnNear(const vec3_c& _camera)
{
  if (!manager_ || columns_ <= 0 || rows_ <= 0) return;
  if (!std::isfinite(_camera.x) || !std::isfinite(_camera.z)) return;
  const float cx = _camera.x - minX_, cz = _camera.z - minZ_;
  const double r = radius_;
  // The differing NaN values, 0 for the first and -1 for the last, make a broken range empty. With
  // cells of 1000, r 1500 and cx 500 the columns run from -1 to 2, clamped below to 0 to 2.
  int column0 = floorToInt((cx - r) / cellWidth_, 0), column1 = floorToInt((cx + r) / cellWidth_, -1);
  int row0 = floorToInt((cz - r) / cellDepth_, 0), row1 = floorToInt((cz + r) / cellDepth_, -1);
  if (column0 >= columns_ || column1 < 0 || row0 >= rows_ || row1 < 0) return;
  column0 = std::max(column0, 0);
  row0 = std::max(row0, 0);
  column1 = std::min(column1, columns_ - 1);
  row1 = std::min(row1, rows_ - 1);

  level_services_c* level = manager_->getLevel();
  const std::string name = spawnName(scriptFile_);
  const char* text = scriptText_.empty() ? nullptr : scriptText_.c_str();
  for (int row = row0; row <= row1; ++row) {
    for (int column = column0; column <= column1; ++column) {
      const int index = column + columns_ * row;
      std::vector<entry_s>& cell = cells_[index];
      int free = 0;
      for (const entry_s& entry : cell)
        if (entry.object == 0) ++free;
      if (free == 0) continue;
      // Classifying pays only when enough entries are free; for a few, the distance of each is
      // measured directly.
      const cell_test_e test = free > CELL_TEST_COUNT ? classifyCell(column, row, cx, cz) : CELL_UNKNOWN;
      if (test == CELL_OUTSIDE) continue;
      for (size_t slot = 0; slot < cell.size(); ++slot) {
        if (cell[slot].object != 0) continue;
        if (test != CELL_INSIDE && !(distanceXZ(_camera, cell[slot].position) < radius_)) continue;
        // A level that holds all the units it may spawns none here until units go: the level has
        // told that already.
        if (level && !level->hasRoomForUnit(GENERATOR_ROUTE)) return;
        // A copy, and the cell is indexed afresh after the spawn, so no reference to an entry has
        // to outlive the call; growth of the cell's vector would invalidate one.
        const entry_s entry = cell[slot];
        game_object_c* object = manager_->spawnObject(name.c_str(), scriptFile_.c_str(), text, &entry.position,
                                                      nullptr, &entry.rotation, entry.iff, entry.energy);
        // The entry stays free, so a later pass tries it again.
        if (!object) continue;
        // The link is kept on both sides, cell and slot in the object and its UID in the entry;
        // foldBack trusts it only when both agree.
        object->setGenerator(this, index, static_cast<int>(slot));
        cells_[index][slot].object = object->getUID();
      }
    }
  }
}

void object_generator_c::foldBack(const vec3_c& _camera)
{
  if (!manager_) return;
  const float limit = FOLD_BACK_FACTOR * radius_;
  // The objects are collected first, so that no kill happens during the walk over the manager's
  // objects.
  std::vector<game_object_c*> far;
  for (const auto& registered : manager_->getObjects()) {
    game_object_c* object = registered.second;
    if (object->isKilled() || object->getGenerator() != this) continue;
    if (distanceXZ(_camera, object->getPosition()) > limit) far.push_back(object);
  }
  for (game_object_c* object : far) {
    const int cell = object->getGeneratorCell(), slot = object->getGeneratorSlot();
    // Cleared before the link is checked, so an object with an outdated link loses it too and is
    // not picked up by the next pass.
    object->setGenerator(nullptr, 0, 0);
    const bool linked = cell >= 0 && cell < static_cast<int>(cells_.size()) && slot >= 0 &&
                        slot < static_cast<int>(cells_[cell].size()) && cells_[cell][slot].object == object->getUID();
    // A pooled object reused by another spawn still carries an old link: it is not this entry's.
    if (!linked) continue;
    entry_s& entry = cells_[cell][slot];
    // State is saved before the kill, and the entry is freed last. Position and rotation are not
    // written back: the unit reappears at its original place with the energy and IFF it had when
    // folded back.
    entry.energy = object->getEnergy();
    entry.iff = object->getIFF();
    object->kill();
    entry.object = 0;
  }
}
