#pragma once
// The owner of every game object of a running level: uids, the objects in uid order, a coarse
// spatial grid for radius queries, creation from object scripts (reusing killed objects of the
// same script where it can), the per-step tick, and the level's convoys, formations and object
// generators.

#include <cstdint>
#include <functional>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "game/objects/core/object_groups.h"

class game_object_c;
class level_services_c;
class save_archive_c;
class script_c;

class object_manager_c {
public:
  static constexpr uint32_t FIRST_UID = 10;
  // The grid: GRID_CELLS x GRID_CELLS cells of CELL_SIZE units in x and z, repeating every
  // GRID_CELLS * CELL_SIZE units.
  static constexpr int GRID_CELLS = 10;
  static constexpr float CELL_SIZE = 1000.0f;
  // The grid that follows the registered objects (findRegisteredNear): NEAR_CELLS x NEAR_CELLS
  // cells of NEAR_CELL_SIZE units, repeating every NEAR_CELLS * NEAR_CELL_SIZE units.
  static constexpr int NEAR_CELLS = 64;
  static constexpr float NEAR_CELL_SIZE = 250.0f;

  using predicate_t = std::function<bool(const game_object_c&)>;
  using object_map_t = std::map<uint32_t, game_object_c*>;

  // Both may be null: no level (no callbacks, no camera, no statistics), no groups.
  explicit object_manager_c(level_services_c* _level = nullptr, object_group_factory_c* _groups = nullptr);
  ~object_manager_c();
  object_manager_c(const object_manager_c&) = delete;
  object_manager_c& operator=(const object_manager_c&) = delete;

  level_services_c* getLevel() const { return level_; }

  // --- Creation.
  // A killed vehicle, building or person on foot pooled under the script file is brought back;
  // otherwise the script (or _text, compiled under the file's name) runs in a fresh state that
  // gets the start globals, and the object is made from it with the next uid. Every argument
  // from _position on may be null (iff 0 and energy -1 stand for none).
  game_object_c* spawnObject(const char* _name, const char* _scriptFile, const char* _text,
                             const vec3_c* _position = nullptr, const mat3x3_c* _orientation = nullptr,
                             const hpb_c* _rotation = nullptr, int _iff = 0, float _energy = -1.0f,
                             const vec3_c* _linear = nullptr, const vec3_c* _angular = nullptr);
  // The next uid and the object of the script state as it is.
  // Both make nothing (null) when the state would make a new vehicle, building or person on foot
  // while MAX_POOLED_REUSED of them wait in the pool (see there).
  game_object_c* createObject(const char* _name, script_c& _script);
  game_object_c* createObjectFromSave(std::istream& _in, int _flags);
  uint32_t getNextUid() const { return nextUid_; }
  // The next uid that no kept object holds (advancing past the taken ones), counted as handed out.
  uint32_t takeUid();
  void setNextUid(uint32_t _uid) { nextUid_ = _uid; }

  // --- Lookup and queries.
  // Null when unknown or killed.
  game_object_c* getObject(uint32_t _uid) const;
  // The registered object, killed or not; null when unknown.
  game_object_c* findRegistered(uint32_t _uid) const;
  // The object while the manager keeps it: registered, killed or not, or waiting in the pool;
  // null once it is deleted or when unknown.
  game_object_c* findKept(uint32_t _uid) const;
  const object_map_t& getObjects() const { return objects_; }
  // Appends, in uid order, every object that is not killed and has energy.
  void getAliveObjects(std::vector<game_object_c*>& _objects) const;
  // The objects of the grid within _radius of _centre (horizontally, or in three dimensions),
  // whose category shares a bit with _mask and that the predicate accepts. Each object is
  // appended once however wide the radius.
  void findObjectsXZ(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius, uint32_t _mask,
                     bool _clear, const predicate_t& _predicate = nullptr) const;
  void findObjects(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius, uint32_t _mask,
                   bool _clear, const predicate_t& _predicate = nullptr) const;
  static bool withinRadiusXZ(const game_object_c& _object, const vec3_c& _point, float _squaredRadius);
  // Appends every registered object (killed or not, whatever its side) that lies in a cell of the
  // near grid that the square of half side _radius around _centre reaches, in no particular
  // order: every registered object when that square spans the whole repeating grid or the radius
  // is not finite, none for a negative or NaN radius. Unlike the grid of the other queries, which
  // is filled once per tick, the near grid follows every object as it moves, so the result holds
  // every registered object within _radius of _centre at the time of the call; the caller applies
  // its own test of distance.
  void findRegisteredNear(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius) const;
  // Whether _object is registered here, by its address alone: the object is not read, so a
  // pointer to an object that is gone may be asked about.
  bool isRegistered(const game_object_c* _object) const { return registeredAddresses_.count(_object) != 0; }
  // Kills the live objects of the owner; returns the last network fighter ghost among them.
  game_object_c* killObjectsOfOwner(int16_t _owner);
  // The grid cell of a position.
  static int cellIndex(const vec3_c& _position);
  // The near grid's cell of a position.
  static int nearCellIndex(const vec3_c& _position);

  // --- Groups.
  convoy_c* createConvoy();
  void removeConvoy(convoy_c* _convoy);
  formation_c* createFormation(bool _rigid);
  void removeFormation(formation_c* _formation);
  formation_c* getFormation(int _index) const;
  int getFormationCount() const { return static_cast<int>(formations_.size()); }
  // Generators by script file (case ignored).
  void addGenerator(const std::string& _scriptFile, std::unique_ptr<object_generator_c> _generator);
  bool hasGenerator(const std::string& _scriptFile) const
  {
    return !_scriptFile.empty() && generators_.count(_scriptFile) != 0;
  }
  object_generator_c* getGenerator(const std::string& _scriptFile) const;
  // Registers a placement with the generator of the script file, made on first use over the
  // level's box (_text, when given, is compiled instead of the file). A new generator spawns and
  // kills one PRIMING_NAME object at once. An empty script file does nothing; a place outside the
  // level box is dropped. Throws what object_generator_c::create throws, leaving no generator.
  void addGeneratedObject(const char* _scriptFile, const char* _text, const vec3_c& _position, const hpb_c& _rotation,
                          int _iff, float _energy);
  // The level-script operation of that name: it takes its nine arguments and does nothing.
  void setupGeneratedObjectsGroup() {}

  // --- The save stream GOM_STREAM: one line per record, each value followed by one space.
  static constexpr const char* GOM_STREAM = "gom.txt";
  static constexpr const char* loadError = "Can't load game!";
  // A save moves the next uid on by this, and a network image by NETWORK_UID_STEP more, so that
  // uids handed out afterwards never meet those in the stream.
  static constexpr uint32_t SAVE_UID_STEP = 10;
  static constexpr uint32_t NETWORK_UID_STEP = 10000;
  // Writes "NOUID", then (unless _flags is the network flag 1) "OBJ" and "OBJ2" for every object
  // not killed and not generated, "CONV", "FORM", and "GOG" with its "GOI" entries per generator.
  void save(std::ostream& _out, int _flags);
  // Rebuilds from the archive's GOM_STREAM (a missing stream throws the archive's load error).
  // Tags compare ignoring case and other words are skipped. Under the network flag only "NOUID"
  // is taken: a peer's image creates no object and runs no generator script. Throws loadError
  // for "OBJ2" of an unknown or killed uid; creation errors pass through.
  void load(save_archive_c& _archive, int _flags);
  void load(std::istream& _in, int _flags);

  // --- Per step and life.
  // Generated objects, the grid, the updates of the objects that are not killed (objects made
  // during the walk included) and the move of killed objects to the pool.
  void tick(double _gameTime, int _tickCount);
  void setObjTable();
  // Deletes every object, pooled ones included; the next uid becomes FIRST_UID.
  void clear();

  // The pooled objects of a script file, by uid.
  const object_map_t* getPool(const std::string& _scriptFile) const;
  // The killed objects wait in the pool. Vehicles, buildings and people on foot, which are made
  // again from it, wait until the level ends. Of the kinds never made again (jets, missiles, bombs,
  // parachutes, ...) at most MAX_POOLED wait: one more frees the one that has waited longest, and
  // a script that still holds it finds its class's remains there, a dead unit of the same class
  // (the first unit of the class freed, kept until the level ends). Units made and killed for ever
  // so keep a bounded pool.
  static constexpr size_t MAX_POOLED = 512;
  // The pooled vehicles, buildings and people on foot keep within the units alive only while each
  // script file names one pool: the same file named in ever new ways ("./a.lua", "././a.lua"), or
  // an object script that sets its own "script_file", pools them under ever more names, where no
  // making finds them again. So a new one (not taken from the pool) is made only while fewer than
  // MAX_POOLED_REUSED wait: four times the units a level holds alive (the shipped levels pool a few
  // dozen). Those killed in this tick, which enter the pool at its end, count as waiting already.
  // Past it nothing is made and the level is told once (POOL_FULL_CALL, POOL_FULL_TEXT, with the
  // number waiting: more than the bound once units that were alive go down); refusing a making
  // frees nothing a script holds.
  static constexpr size_t MAX_POOLED_REUSED = 2048;
  static constexpr const char* POOL_FULL_CALL = "a unit's making";
  static constexpr const char* POOL_FULL_TEXT =
      "the pool already keeps %zu killed vehicles, buildings and people on foot, and no new one is made while it "
      "keeps %zu or more";
  // The killed vehicles, buildings and people on foot waiting in the pool.
  size_t getPooledReusedCount() const;
  // The killed units of the kinds never made again waiting to be freed.
  size_t getPooledCount() const { return poolOrder_.size(); }
  // The remains of the classes of freed units, one per class.
  size_t getRemainsCount() const { return remains_.size(); }

private:
  friend class game_object_c;
  bool registerObject(game_object_c* _object);
  void unregisterObject(game_object_c* _object);
  // The registered objects' own bookkeeping beside objects_: their uids for lookups, their
  // addresses, and their cells in the grid that follows them (movedInGrid when one moves).
  void addRegistered(game_object_c* _object);
  object_map_t::iterator eraseRegistered(object_map_t::iterator _entry);
  void movedInGrid(game_object_c* _object);
  void addToNearGrid(game_object_c* _object);
  void removeFromNearGrid(game_object_c* _object);
  void removeFromPool(game_object_c* _object);
  void addToPool(game_object_c* _object);
  // Deletes a pooled object (see MAX_POOLED), or keeps it as its class's remains.
  void deletePooled(game_object_c* _object, bool _mayRemain = true);
  bool isRemains(const game_object_c* _object) const;
  // False (told once to the level) when _script would make a new vehicle, building or person on
  // foot while the pool keeps MAX_POOLED_REUSED of them.
  bool roomForNewUnit(script_c& _script);

  template <bool XZ>
  void find(std::vector<game_object_c*>& _result, const vec3_c& _centre, float _radius, uint32_t _mask, bool _clear,
            const predicate_t& _predicate) const;

  level_services_c* level_;
  object_group_factory_c* groups_;
  object_map_t objects_;
  // objects_ by uid for lookups: uids below UID_TABLE_LIMIT (nearly all: uids are handed out in
  // order) in a table, the others in a hash map.
  static constexpr uint32_t UID_TABLE_LIMIT = 1u << 20;
  std::vector<game_object_c*> uidTable_;
  std::unordered_map<uint32_t, game_object_c*> byUid_;
  // How many uids each registered address is held under.
  std::unordered_map<const game_object_c*, unsigned> registeredAddresses_;
  std::vector<game_object_c*> grid_[GRID_CELLS * GRID_CELLS];
  std::vector<game_object_c*> nearGrid_[NEAR_CELLS * NEAR_CELLS];
  uint32_t nextUid_ = FIRST_UID;
  std::list<std::unique_ptr<convoy_c>> convoys_;
  std::list<std::unique_ptr<formation_c>> formations_;
  std::map<std::string, std::unique_ptr<object_generator_c>, nocase_less_c> generators_;
  std::map<std::string, object_map_t, nocase_less_c> pool_;
  // The pooled objects of the kinds never made again, the one that has waited longest first.
  std::list<game_object_c*> poolOrder_;
  // The remains of each class of unit freed from the pool (see MAX_POOLED), pooled as well.
  std::map<std::type_index, game_object_c*> remains_;
};
