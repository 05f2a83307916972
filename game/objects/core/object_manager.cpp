#include "game/objects/core/object_manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

#include "app/object/app_object.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "foundation/save/save_archive.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_types.h"

namespace {

constexpr int CELLS = object_manager_c::GRID_CELLS;
constexpr double WRAP = 10000.0;
constexpr double TO_CELL = 0.001;

// The grid index (0 .. CELLS - 1) of a cell number, the grid repeating every CELLS cells.
int wrapCell(double _cell)
{
  double wrapped = std::fmod(_cell, static_cast<double>(CELLS));
  if (wrapped < 0) wrapped += CELLS;
  const int index = static_cast<int>(wrapped);
  return index >= 0 && index < CELLS ? index : 0;
}

// The column (or row) of a coordinate: its place inside the repeating 10000 units.
int gridColumn(float _v)
{
  const double v = _v;
  if (!std::isfinite(v)) return 0;
  const double column = std::floor((v - WRAP * std::floor(v * 0.0001)) * TO_CELL);
  return column < 0 ? 0 : wrapCell(column);
}

bool reusedFromPool(uint32_t _type)
{
  return _type == OBJ_VEHICLE || _type == OBJ_BUILDING || _type == OBJ_CREATURE;
}

// The pool's name of a script file: every spelling that opens the same file ("units/./a.lua",
// "units\\a.lua", "units/x/../a.lua", and any letter case, which the map ignores) shares one pool,
// so a script cannot keep the units of one file in as many pools as it has spellings for it.
std::string poolKey(const std::string& _scriptFile)
{
  return normalizePath(_scriptFile);
}

}  // namespace

object_manager_c::object_manager_c(level_services_c* _level, object_group_factory_c* _groups)
    : level_(_level), groups_(_groups)
{
}

object_manager_c::~object_manager_c() { clear(); }

// --- Registration.

bool object_manager_c::registerObject(game_object_c* _object)
{
  if (!objects_.emplace(_object->getUID(), _object).second) return false;
  addRegistered(_object);
  return true;
}

void object_manager_c::unregisterObject(game_object_c* _object)
{
  auto found = objects_.find(_object->getUID());
  if (found != objects_.end() && found->second == _object) eraseRegistered(found);
}

void object_manager_c::addRegistered(game_object_c* _object)
{
  const uint32_t uid = _object->getUID();
  if (uid < UID_TABLE_LIMIT) {
    if (uid >= uidTable_.size()) uidTable_.resize(std::max<size_t>(uid + 1, uidTable_.size() * 2), nullptr);
    uidTable_[uid] = _object;
  } else {
    byUid_[uid] = _object;
  }
  if (++registeredAddresses_[_object] == 1) addToNearGrid(_object);
}

object_manager_c::object_map_t::iterator object_manager_c::eraseRegistered(object_map_t::iterator _entry)
{
  game_object_c* object = _entry->second;
  if (_entry->first < UID_TABLE_LIMIT)
    uidTable_[_entry->first] = nullptr;
  else
    byUid_.erase(_entry->first);
  auto address = registeredAddresses_.find(object);
  if (address != registeredAddresses_.end() && --address->second == 0) {
    registeredAddresses_.erase(address);
    removeFromNearGrid(object);
  }
  return objects_.erase(_entry);
}

void object_manager_c::addToNearGrid(game_object_c* _object)
{
  std::vector<game_object_c*>& cell = nearGrid_[nearCellIndex(_object->getPosition())];
  _object->nearCell_ = static_cast<int>(&cell - nearGrid_);
  _object->nearSlot_ = cell.size();
  cell.push_back(_object);
}

void object_manager_c::removeFromNearGrid(game_object_c* _object)
{
  if (_object->nearCell_ < 0) return;
  std::vector<game_object_c*>& cell = nearGrid_[_object->nearCell_];
  game_object_c* last = cell.back();
  cell[_object->nearSlot_] = last;
  last->nearSlot_ = _object->nearSlot_;
  cell.pop_back();
  _object->nearCell_ = -1;
}

void object_manager_c::movedInGrid(game_object_c* _object)
{
  if (_object->nearCell_ < 0 || nearCellIndex(_object->getPosition()) == _object->nearCell_) return;
  removeFromNearGrid(_object);
  addToNearGrid(_object);
}

void object_manager_c::removeFromPool(game_object_c* _object)
{
  // Remains going (the level ends): the script values that held them for freed units are dead.
  for (auto it = remains_.begin(); it != remains_.end(); ++it)
    if (it->second == _object) {
      scriptForgetStandInEverywhere(_object);
      remains_.erase(it);
      break;
    }
  for (auto it = poolOrder_.begin(); it != poolOrder_.end(); ++it)
    if (*it == _object) {
      poolOrder_.erase(it);
      break;
    }
  auto entry = pool_.find(poolKey(_object->getScriptFile()));
  if (entry == pool_.end()) return;
  auto found = entry->second.find(_object->getUID());
  if (found != entry->second.end() && found->second == _object) entry->second.erase(found);
  if (entry->second.empty()) pool_.erase(entry);
}

void object_manager_c::addToPool(game_object_c* _object)
{
  // A uid may come again after its unit went down (a peer announces a unit under a uid of its own
  // anew): the later unit takes the uid's place in the pool, and the earlier one, which nothing
  // else holds, goes. Its destructor finds neither place its own any more.
  game_object_c*& slot = pool_[poolKey(_object->getScriptFile())][_object->getUID()];
  game_object_c* earlier = slot;
  slot = _object;
  if (earlier == _object) return;
  // Vehicles, buildings and people on foot wait until the level ends: they are made again from
  // the pool, and a script holding one may ask it anything. Their number keeps within the units
  // alive, since a unit made from a script file takes that file's pooled one first. The kinds
  // never made again wait in order, at most MAX_POOLED of them.
  if (!reusedFromPool(_object->getType())) poolOrder_.push_back(_object);
  // The earlier unit has left the pool's map already, so it cannot stay as remains.
  if (earlier) deletePooled(earlier, false);
  while (poolOrder_.size() > MAX_POOLED) deletePooled(poolOrder_.front());
}

void object_manager_c::deletePooled(game_object_c* _object, bool _mayRemain)
{
  for (auto it = poolOrder_.begin(); it != poolOrder_.end(); ++it)
    if (*it == _object) {
      poolOrder_.erase(it);
      break;
    }
  // The first unit of its class let go of stays, as its class's remains: a script value of a unit
  // of the class freed later holds the remains from then on, so that the script still finds a dead
  // unit of its class there (isDead() true) rather than an error, which keeps the freed unit's own
  // uid and name. The remains wait in the pool until the level ends, one per class.
  const bool freed = !reusedFromPool(_object->getType()) && !isRemains(_object);
  auto remains = freed ? remains_.find(std::type_index(typeid(*_object))) : remains_.end();
  if (freed && remains == remains_.end() && _mayRemain) {
    remains_.emplace(std::type_index(typeid(*_object)), _object);
    return;
  }
  if (remains != remains_.end())
    scriptStandInEverywhere(_object, remains->second, "game_object_c",
                            {{"getUID", false, double(_object->getUID()), std::string()},
                             {"getNameA", true, 0.0, std::string(_object->getNameA())}});
  else
    scriptForgetDeletedEverywhere(_object, "game_object_c");
  // The level lets go of whatever of it still points at the unit (the heads-up display's frames
  // and targets, the views), as when a unit is killed: not every kind of unit tells the level at
  // its death. The destructor takes the unit out of the pool.
  if (level_) level_->forgetObject(_object);
  // A unit killed in this tick is still in the grid the tick began with, which serves the queries
  // until the next tick: when more units went down in one tick than the pool keeps, it is one of
  // those freed. Its position may have changed since the grid was made, so every cell is looked at.
  for (auto& cell : grid_) cell.erase(std::remove(cell.begin(), cell.end(), _object), cell.end());
  delete _object;
}

bool object_manager_c::isRemains(const game_object_c* _object) const
{
  for (const auto& remains : remains_)
    if (remains.second == _object) return true;
  return false;
}

size_t object_manager_c::getPooledReusedCount() const
{
  // Every pooled unit of another kind is in the waiting order or is a class's remains.
  size_t pooled = 0;
  for (const auto& entry : pool_) pooled += entry.second.size();
  return pooled - poolOrder_.size() - remains_.size();
}

bool object_manager_c::roomForNewUnit(script_c& _script)
{
  const char* type = _script.getString("type", "");
  if (!isObjectTypeName(OBJ_VEHICLE, type) && !isObjectTypeName(OBJ_BUILDING, type) &&
      !isObjectTypeName(OBJ_CREATURE, type))
    return true;
  size_t waiting = getPooledReusedCount();
  // Those killed in this tick enter the pool at its end: they wait as well. Only counted when they
  // could reach the bound.
  if (waiting + objects_.size() >= MAX_POOLED_REUSED)
    for (const auto& entry : objects_)
      if (entry.second->isKilled() && reusedFromPool(entry.second->getType())) ++waiting;
  if (waiting < MAX_POOLED_REUSED) return true;
  if (level_)
    level_->tellRefused(POOL_FULL_CALL, std::string(formatString(POOL_FULL_TEXT, waiting, MAX_POOLED_REUSED)));
  return false;
}

const object_manager_c::object_map_t* object_manager_c::getPool(const std::string& _scriptFile) const
{
  auto entry = pool_.find(poolKey(_scriptFile));
  return entry == pool_.end() ? nullptr : &entry->second;
}

// --- Creation.

game_object_c* object_manager_c::spawnObject(const char* _name, const char* _scriptFile, const char* _text,
                                             const vec3_c* _position, const mat3x3_c* _orientation,
                                             const hpb_c* _rotation, int _iff, float _energy, const vec3_c* _linear,
                                             const vec3_c* _angular)
{
  const std::string scriptFile = _scriptFile ? _scriptFile : "";
  auto entry = pool_.find(poolKey(scriptFile));
  if (entry != pool_.end() && !entry->second.empty()) {
    game_object_c* pooled = entry->second.begin()->second;
    if (reusedFromPool(pooled->getType())) {
      pooled->respawn(_name, _position, _orientation, _rotation, _iff, _energy, _linear, _angular);
      return pooled;
    }
  }

  // A script file that leaves the data root is refused as a missing file.
  if (!_text || !*_text) requireDataPath(scriptFile);
  script_c script;
  script.load(scriptFile.c_str(), nullptr, _text);
  script.call(nullptr, 0);
  if (_position) script.setVec3("start_position", *_position);
  if (_orientation) {
    const vec3_c x(_orientation->a, _orientation->b, _orientation->c);
    const vec3_c y(_orientation->e, _orientation->f, _orientation->g);
    const vec3_c z(_orientation->i, _orientation->j, _orientation->k);
    script.setVec3("start_orientation_x", x);
    script.setVec3("start_orientation_y", y);
    script.setVec3("start_orientation_z", z);
  } else if (_rotation) {
    script.setHpb("start_rotation", *_rotation);
  }
  if (_iff != 0) script.setInt("iff", _iff);
  if (_energy != -1.0f) script.setFloat("current_energy", _energy);
  if (_linear) script.setVec3("start_linear_velocity", *_linear);
  if (_angular) script.setVec3("start_angular_velocity", *_angular);
  if (!roomForNewUnit(script)) return nullptr;
  const uint32_t uid = takeUid();
  return createObjectFromScript(_name, script, uid, this);
}

game_object_c* object_manager_c::createObject(const char* _name, script_c& _script)
{
  if (!roomForNewUnit(_script)) return nullptr;
  const uint32_t uid = takeUid();
  return createObjectFromScript(_name, _script, uid, this);
}

uint32_t object_manager_c::takeUid()
{
  // An object another machine announced may hold a uid this counter has not reached yet: it is
  // passed over, so that this machine's own creation never fails on it. Uid 0 stands for no
  // object and is never handed out.
  while (nextUid_ == 0 || findKept(nextUid_)) ++nextUid_;
  return nextUid_++;
}

game_object_c* object_manager_c::createObjectFromSave(std::istream& _in, int _flags)
{
  return ::createObjectFromSave(_in, _flags, this);
}

// --- Lookup and queries.

game_object_c* object_manager_c::getObject(uint32_t _uid) const
{
  game_object_c* object = findRegistered(_uid);
  return object && !object->isKilled() ? object : nullptr;
}

game_object_c* object_manager_c::findRegistered(uint32_t _uid) const
{
  if (_uid < UID_TABLE_LIMIT) return _uid < uidTable_.size() ? uidTable_[_uid] : nullptr;
  auto found = byUid_.find(_uid);
  return found == byUid_.end() ? nullptr : found->second;
}

game_object_c* object_manager_c::findKept(uint32_t _uid) const
{
  if (game_object_c* registered = findRegistered(_uid)) return registered;
  for (const auto& entry : pool_) {
    auto found = entry.second.find(_uid);
    if (found != entry.second.end()) return found->second;
  }
  return nullptr;
}

void object_manager_c::getAliveObjects(std::vector<game_object_c*>& _objects) const
{
  for (const auto& entry : objects_)
    if (entry.second->isAlive()) _objects.push_back(entry.second);
}

int object_manager_c::cellIndex(const vec3_c& _position)
{
  return gridColumn(_position.x) + CELLS * gridColumn(_position.z);
}

namespace {

constexpr double TO_NEAR_CELL = 1.0 / object_manager_c::NEAR_CELL_SIZE;

// The near grid's index (0 .. NEAR_CELLS - 1) of a cell number, the grid repeating.
int wrapNearCell(double _cell)
{
  double wrapped = std::fmod(_cell, static_cast<double>(object_manager_c::NEAR_CELLS));
  if (wrapped < 0) wrapped += object_manager_c::NEAR_CELLS;
  const int index = static_cast<int>(wrapped);
  return index >= 0 && index < object_manager_c::NEAR_CELLS ? index : 0;
}

// A coordinate's column (or row) of the near grid; cell 0 for one that is not finite.
int nearColumn(float _v)
{
  const double v = _v;
  return std::isfinite(v) ? wrapNearCell(std::floor(v * TO_NEAR_CELL)) : 0;
}

}  // namespace

int object_manager_c::nearCellIndex(const vec3_c& _position)
{
  return nearColumn(_position.x) + NEAR_CELLS * nearColumn(_position.z);
}

template <bool XZ>
void object_manager_c::find(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius,
                            uint32_t _mask, bool _clear, const predicate_t& _predicate) const
{
  if (_clear) _result.clear();
  const double r = _radius;
  if (!std::isfinite(r) || !std::isfinite(_centre.x) || !std::isfinite(_centre.z) || !std::isfinite(_centre.y))
    return;
  // A range of more than ten cells covers the whole repeating grid: each cell is visited once,
  // from the first cell of the range on, so each object is found once however wide the radius,
  // in the order the walk first meets it. A walk over every column and row of the range would
  // append an object once per visit of its cell; no caller wants those repeats (radar, weapons
  // and collisions would count one unit several times), so the range is cut to ten cells.
  auto range = [](double _c, double _r, int& _first, int& _count) {
    const double low = std::floor((_c - _r) * TO_CELL), high = std::floor((_c + _r) * TO_CELL);
    if (high < low) {
      _count = 0;
    } else {
      _first = wrapCell(low);
      _count = high - low >= CELLS ? CELLS : static_cast<int>(high - low) + 1;
    }
  };
  int column0 = 0, columns = 0, row0 = 0, rows = 0;
  range(_centre.x, r, column0, columns);
  range(_centre.z, r, row0, rows);
  const double r2 = r * r;
  for (int rr = 0; rr < rows; ++rr) {
    const int row = (row0 + rr) % CELLS;
    for (int cc = 0; cc < columns; ++cc) {
      const int column = (column0 + cc) % CELLS;
      for (game_object_c* object : grid_[column + CELLS * row]) {
        if (object->isKilled() || !(object->getCategory() & _mask)) continue;
        const vec3_c& p = object->getPosition();
        const double dx = p.x - _centre.x, dz = p.z - _centre.z, dy = XZ ? 0.0 : p.y - _centre.y;
        if (!(dx * dx + dy * dy + dz * dz < r2)) continue;
        if (_predicate && !_predicate(*object)) continue;
        _result.push_back(object);
      }
    }
  }
}

void object_manager_c::findRegisteredNear(std::vector<game_object_c*>& _result, const vec3_c& _centre,
                                          float _radius) const
{
  const double r = _radius;
  if (!(r >= 0.0)) return;
  constexpr int N = NEAR_CELLS;
  int column0 = 0, columns = N, row0 = 0, rows = N;
  if (std::isfinite(r) && std::isfinite(_centre.x) && std::isfinite(_centre.z)) {
    // The cells of the square's x and z ranges, each cell once, as the grid repeats; an object
    // whose position is not finite sits in cell 0 and is found only by a query over every cell.
    auto range = [](double _c, double _r, int& _first, int& _count) {
      const double low = std::floor((_c - _r) * TO_NEAR_CELL), high = std::floor((_c + _r) * TO_NEAR_CELL);
      _first = wrapNearCell(low);
      _count = high - low >= N ? N : static_cast<int>(high - low) + 1;
    };
    range(_centre.x, r, column0, columns);
    range(_centre.z, r, row0, rows);
  }
  for (int rr = 0; rr < rows; ++rr) {
    const int row = (row0 + rr) % N;
    for (int cc = 0; cc < columns; ++cc) {
      const std::vector<game_object_c*>& cell = nearGrid_[(column0 + cc) % N + N * row];
      _result.insert(_result.end(), cell.begin(), cell.end());
    }
  }
}

void object_manager_c::findObjectsXZ(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius,
                                     uint32_t _mask, bool _clear, const predicate_t& _predicate) const
{
  find<true>(_result, _centre, _radius, _mask, _clear, _predicate);
}

void object_manager_c::findObjects(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius,
                                   uint32_t _mask, bool _clear, const predicate_t& _predicate) const
{
  find<false>(_result, _centre, _radius, _mask, _clear, _predicate);
}

bool object_manager_c::withinRadiusXZ(const game_object_c& _object, const vec3_c& _point, float _squaredRadius)
{
  const vec3_c& p = _object.getPosition();
  const float dx = p.x - _point.x, dz = p.z - _point.z;
  return dx * dx + dz * dz < _squaredRadius;
}

game_object_c* object_manager_c::killObjectsOfOwner(int16_t _owner)
{
  game_object_c* ghost = nullptr;
  for (const auto& entry : objects_) {
    game_object_c* object = entry.second;
    if (!object->isAlive() || object->getOwnerID() != _owner) continue;
    object->kill();
    if (object->getType() == OBJ_SHADOW_FIGHTER) ghost = object;
  }
  return ghost;
}

// --- Groups.

convoy_c* object_manager_c::createConvoy()
{
  if (!groups_) return nullptr;
  std::unique_ptr<convoy_c> convoy = groups_->createConvoy();
  if (!convoy) return nullptr;
  convoys_.push_back(std::move(convoy));
  return convoys_.back().get();
}

void object_manager_c::removeConvoy(convoy_c* _convoy)
{
  convoys_.remove_if([&](const std::unique_ptr<convoy_c>& _c) { return _c.get() == _convoy; });
}

formation_c* object_manager_c::createFormation(bool _rigid)
{
  if (!groups_) return nullptr;
  std::unique_ptr<formation_c> formation = groups_->createFormation(_rigid);
  if (!formation) return nullptr;
  formations_.push_back(std::move(formation));
  return formations_.back().get();
}

void object_manager_c::removeFormation(formation_c* _formation)
{
  formations_.remove_if([&](const std::unique_ptr<formation_c>& _f) { return _f.get() == _formation; });
}

formation_c* object_manager_c::getFormation(int _index) const
{
  if (_index < 0 || _index >= getFormationCount()) return nullptr;
  auto it = formations_.begin();
  std::advance(it, _index);
  return it->get();
}

void object_manager_c::addGenerator(const std::string& _scriptFile, std::unique_ptr<object_generator_c> _generator)
{
  generators_[_scriptFile] = std::move(_generator);
}

object_generator_c* object_manager_c::getGenerator(const std::string& _scriptFile) const
{
  auto found = generators_.find(_scriptFile);
  return found == generators_.end() ? nullptr : found->second.get();
}

void object_manager_c::addGeneratedObject(const char* _scriptFile, const char* _text, const vec3_c& _position,
                                          const hpb_c& _rotation, int _iff, float _energy)
{
  if (!_scriptFile || !*_scriptFile) return;
  const std::string scriptFile = _scriptFile;
  object_generator_c* generator = getGenerator(scriptFile);
  const bool isNew = generator == nullptr;
  if (isNew) {
    // Without a level box the grid has no cells and every placement is dropped.
    vec3_c low(0, 0, 0), high(0, 0, 0);
    if (level_) level_->getLevelBox(low, high);
    std::unique_ptr<object_generator_c> made(object_generator_c::create(this, scriptFile, _text, low, high));
    generator = made.get();
    generators_[scriptFile] = std::move(made);
  }
  if (!generator->addEntry(_position, _rotation, _iff, _energy)) return;
  // The primer, killed at once, is a unit until the end of the tick: a full level makes none.
  if (isNew && (!level_ || level_->hasRoomForUnit(object_generator_c::GENERATOR_ROUTE))) {
    game_object_c* primer = spawnObject(object_generator_c::PRIMING_NAME, scriptFile.c_str(), _text, &_position,
                                        nullptr, &_rotation, _iff, _energy);
    if (primer) primer->kill();
  }
}

// --- Save stream.

void object_manager_c::save(std::ostream& _out, int _flags)
{
  nextUid_ += SAVE_UID_STEP;
  _out << "NOUID " << nextUid_ << '\n';
  if (_flags & game_object_c::NETWORK_FLAGS) {
    nextUid_ += NETWORK_UID_STEP;
    return;
  }
  // Generated objects come back from their generators' entries.
  std::vector<game_object_c*> saved;
  for (const auto& entry : objects_)
    if (!entry.second->isKilled() && !entry.second->getGenerator()) saved.push_back(entry.second);
  for (game_object_c* object : saved) {
    _out << "OBJ " << object->getType() << ' ' << object->getUID() << ' ';
    object->saveState(_out, _flags);
    _out << '\n';
  }
  for (game_object_c* object : saved) {
    _out << "OBJ2 " << object->getUID() << ' ';
    object->saveLinks(_out, _flags);
    _out << '\n';
  }
  for (const auto& convoy : convoys_) {
    _out << "CONV ";
    convoy->save(_out, _flags);
    _out << '\n';
  }
  for (const auto& formation : formations_) {
    _out << "FORM ";
    formation->save(_out, _flags);
    _out << '\n';
  }
  for (const auto& entry : generators_) {
    const object_generator_c& generator = *entry.second;
    _out << "GOG ";
    writeQuotedString(_out, generator.getScriptFile()) << ' ';
    writeQuotedString(_out, generator.getScriptText()) << '\n';
    for (const auto& cell : generator.getCells()) {
      for (const object_generator_c::entry_s& place : cell) {
        _out << "GOI ";
        writeVec3(_out, place.position) << ' ';
        writeHpbDegrees(_out, place.rotation) << ' ';
        _out << place.iff << ' ';
        writeFloat(_out, place.energy) << '\n';
      }
    }
  }
}

void object_manager_c::load(save_archive_c& _archive, int _flags) { load(_archive.getInputStream(GOM_STREAM), _flags); }

void object_manager_c::load(std::istream& _in, int _flags)
{
  const bool network = (_flags & game_object_c::NETWORK_FLAGS) != 0;
  std::string scriptFile, scriptText;
  for (;;) {
    std::string word;
    _in >> word;
    if (word.empty()) return;
    if (equalsNoCase(word, "NOUID")) {
      uint32_t uid = nextUid_;
      if (_in >> uid) nextUid_ = uid;
      continue;
    }
    // A peer's level image carries only the uid counter: no object record or generator script
    // of its stream is run here.
    if (network) continue;
    if (equalsNoCase(word, "OBJ")) {
      createObjectFromSave(_in, _flags);
    } else if (equalsNoCase(word, "OBJ2")) {
      uint32_t uid = 0;
      _in >> uid;
      game_object_c* object = getObject(uid);
      if (!object) throw std::runtime_error(loadError);
      object->loadLinks(_in, _flags);
    } else if (equalsNoCase(word, "CONV")) {
      std::unique_ptr<convoy_c> convoy = groups_ ? groups_->loadConvoy(_in, _flags, *this) : nullptr;
      if (convoy) convoys_.push_back(std::move(convoy));
    } else if (equalsNoCase(word, "FORM")) {
      std::unique_ptr<formation_c> formation = groups_ ? groups_->loadFormation(_in, _flags, *this) : nullptr;
      if (formation) formations_.push_back(std::move(formation));
    } else if (equalsNoCase(word, "GOG")) {
      scriptFile.clear();
      scriptText.clear();
      readQuotedString(_in, scriptFile);
      readQuotedString(_in, scriptText);
    } else if (equalsNoCase(word, "GOI")) {
      vec3_c position(0, 0, 0);
      hpb_c rotation(0, 0, 0);
      int iff = 0;
      float energy = -1.0f;
      _in >> position >> rotation >> iff >> energy;
      addGeneratedObject(scriptFile.c_str(), scriptText.empty() ? nullptr : scriptText.c_str(), position, rotation,
                         iff, energy);
    }
  }
}

// --- Per step and life.

void object_manager_c::setObjTable()
{
  for (auto& cell : grid_) cell.clear();
  for (const auto& entry : objects_) {
    game_object_c* object = entry.second;
    if (object->isKilled() || object->getEnergy() == 0.0f || object->getIFF() == 0) continue;
    grid_[cellIndex(object->getPosition())].push_back(object);
  }
}

void object_manager_c::tick(double _gameTime, int _tickCount)
{
  // "generated objects": off while the debug setting "generating_options" is set.
  const app_c* app = app_c::getInstance();
  const bool generating = !app || app->getSettings().debug.generatingOptions == 0;
  vec3_c camera;
  if (generating && level_ && level_->getViewCameraPosition(camera)) {
    for (auto& entry : generators_) entry.second->spawnNear(camera);
    for (auto& entry : generators_) entry.second->foldBack(camera);
  }

  // "setObjTable"
  setObjTable();

  // "tick": in uid order; objects made during the walk come later in it.
  for (auto it = objects_.begin(); it != objects_.end();) {
    const uint32_t uid = it->first;
    game_object_c* object = it->second;
    if (!object->isKilled()) object->update(_gameTime, _tickCount);
    it = objects_.upper_bound(uid);
  }

  // "zkilowane do kosza": killed objects wait in the pool of their script file.
  for (auto it = objects_.begin(); it != objects_.end();) {
    game_object_c* object = it->second;
    if (object->isKilled()) {
      it = eraseRegistered(it);
      addToPool(object);
    } else {
      ++it;
    }
  }
}

void object_manager_c::clear()
{
  for (auto& cell : grid_) cell.clear();
  for (auto it = objects_.begin(); it != objects_.end();) {
    const uint32_t uid = it->first;
    it->second->kill();
    it = objects_.upper_bound(uid);
  }
  // The menus' scripts outlive the level: a unit one of them still holds becomes a dead value.
  while (!objects_.empty()) {
    game_object_c* object = objects_.begin()->second;
    const size_t before = objects_.size();
    scriptForgetDeletedEverywhere(object, "game_object_c");
    delete object;
    if (objects_.size() == before) eraseRegistered(objects_.begin());
  }
  while (!pool_.empty()) {
    auto entry = pool_.begin();
    if (entry->second.empty()) {
      pool_.erase(entry);
      continue;
    }
    const std::string key = entry->first;
    const uint32_t uid = entry->second.begin()->first;
    scriptForgetDeletedEverywhere(entry->second.begin()->second, "game_object_c");
    delete entry->second.begin()->second;  // its destructor leaves the pool
    auto again = pool_.find(key);
    if (again != pool_.end()) again->second.erase(uid);
  }
  nextUid_ = FIRST_UID;
  convoys_.clear();
  formations_.clear();
}
