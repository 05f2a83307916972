#pragma once
// The base of every simulated unit of a level: identity, names, transformation and velocities,
// energy and hits, links to a parent and to an object it must not collide with, and the virtual
// operations the manager, the AI, the collisions, the HUD, the saves and the scripts call.
// Objects belong to their object manager; they register themselves in its uid map.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class damage_model_c;
class entity_c;
class object_generator_c;
class object_manager_c;
class script_c;
class unit_camera_c;

// Class ids: single bits, so sets of classes are masks; a network ghost adds bit 31.
enum object_type_e : uint32_t {
  OBJ_JET_PLANE = 1,
  OBJ_HELICOPTER = 2,
  OBJ_PLAYER_FIGHTER = 4,
  OBJ_VEHICLE = 8,
  OBJ_BUILDING = 16,
  OBJ_BOAT = 32,
  OBJ_MISSILE = 64,
  OBJ_WW2BOMB = 128,
  OBJ_TORPEDO = 256,
  OBJ_CREATURE = 512,
  OBJ_PARACHUTE = 1024,
  OBJ_GHOST_BIT = 0x80000000u,
  OBJ_SHADOW_FIGHTER = 0x80000004u,
  OBJ_SHADOW_MISSILE = 0x80000040u,
  OBJ_SHADOW_WW2BOMB = 0x80000080u,
  OBJ_SHADOW_TORPEDO = 0x80000100u,
};

class game_object_c {
public:
  // Below this an energy counts as 0 (2^-23).
  static constexpr float ENERGY_EPSILON = 1.1920929e-7f;
  // An immortal object stops at this share of its maximum ...
  static constexpr float IMMORTAL_FLOOR = 0.001f;
  // ... recognised by a normalised energy below this.
  static constexpr float IMMORTAL_FLOOR_TEST = 0.0011f;
  // Damage at or above this passes the immortal floor.
  static constexpr float UNSTOPPABLE_DAMAGE = 9999999.0f;
  // The damage of the system's outright kills.
  static constexpr float LETHAL_DAMAGE = 10000000.0f;
  static constexpr int PILOT_HIT_STEP = 20;
  static constexpr int NO_PILOT = -1;
  // The flags value of a network transfer instead of a save game.
  static constexpr int NETWORK_FLAGS = 1;

  static constexpr const char* existingUidError = "Attempt to create object with existing 'uid'";
  static constexpr const char* badRecordError = "Damaged object record";

  // (uid, type id, name or null, object-script state or null, save stream or null, flags,
  // manager or null). With a stream the record of saveState is read; with a script its globals.
  // Throws std::runtime_error existingUidError when the manager already holds the uid, and
  // badRecordError for a record the stream cannot give; nothing stays registered then.
  game_object_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in, int _flags,
                object_manager_c* _manager);
  // The head of a record saveState writes: the category, the script file, the names and where
  // the object stood.
  struct record_head_s {
    uint32_t category = 0;
    std::string scriptFile;
    std::string name;
    std::u16string missionName;
    std::string detailedCategory;
    mat4x3_c transform;
  };
  // Reads a record's head from _in; false when the stream cannot give it.
  static bool readRecordHead(std::istream& _in, record_head_s& _head);
  // Removes the uid from the manager's uid map and from its pool.
  virtual ~game_object_c();
  game_object_c(const game_object_c&) = delete;
  game_object_c& operator=(const game_object_c&) = delete;

  // --- The virtual operations, in slot order after the destructor.
  virtual void applyTransformation() {}
  virtual void syncTransform() {}
  virtual game_object_c* getTarget() { return nullptr; }
  virtual void kill() { killed_ = true; }
  // Brings a killed, pooled object back; every argument but the iff may be null (energy -1).
  virtual void respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation,
                       const hpb_c* _rotation, int _iff, float _energy = -1.0f, const vec3_c* _linear = nullptr,
                       const vec3_c* _angular = nullptr);
  virtual vec3_c getNamedNullPosition(const char* _name) { return getPosition(); }
  // The world position of the node at the path _name inside getEntity(); the unit's own position
  // when there is no model or no such node. Units whose named nulls are their model's nodes
  // answer getNamedNullPosition with it.
  vec3_c findNamedNodePosition(const char* _name);
  virtual entity_c* getEntity() { return nullptr; }
  virtual void animate(float _timeOffset, float _endValue) {}
  virtual void getChildren(std::vector<game_object_c*>& _children) {}
  virtual void update(double _gameTime, int _tickCount) {}
  // Applies a damage from a shooter; true when it was applied.
  virtual bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point);
  virtual bool hit_area(float _damage, game_object_c* _shooter, int _slot) { return false; }
  // A view's game camera starts or stops following the object (null when the view has none).
  virtual void attachCamera(unit_camera_c* _camera) {}
  virtual void detachCamera(unit_camera_c* _camera) {}
  virtual int onMessage(int _code, float _value, game_object_c* _data) { return 0; }
  // The 32 values of the base record, each followed by a space.
  virtual void saveState(std::ostream& _out, int _flags);
  // The uids of the not-colliding object (0 unless it is alive) and of the parent.
  virtual void saveLinks(std::ostream& _out, int _flags);
  virtual void loadLinks(std::istream& _in, int _flags);
  virtual damage_model_c* getDamageModel() { return nullptr; }

  // --- Energy and hits.
  // With _damage above 0 subtracts it, else sets the energy to _value; keeps the normalised
  // energy and the immortal floor.
  void setEnergy(float _value, float _damage);
  // The level-script callbacks of a hit.
  void callHitScripts(float _damage, float _normalized, game_object_c* _shooter);
  // The kill counter credited to a shooter: by the product of the two iff values and the
  // victim's type id.
  static int killCounterIndex(int _iffProduct, uint32_t _victimType);

  // Calls onMessage only for an object that exists, is not killed and has energy; returns 0.
  static int sendObjectMessage(game_object_c* _object, int _code, float _value, game_object_c* _data);

  // Calls the level script's global function _name with numbers, when the level has a script and
  // the global is a function.
  void callLevelFunction(const std::string& _name, std::initializer_list<double> _args);

  // Appends the object, its parent, the parent's parent ... at most the maximum genealogy parents.
  void getGenealogy(std::vector<game_object_c*>& _list);
  // Re-reads "name", "detailed_category", "points_worth", "max_fire_angle", "max_genealogy".
  void readPilotProfileKeys(script_c& _script);

  // --- Fields.
  uint32_t getUID() const { return uid_; }
  uint32_t getType() const { return type_; }
  uint32_t getCategory() const { return category_; }
  void setCategory(uint32_t _category) { category_ = _category; }
  int getIFF() const { return iff_; }
  // The sign of the product of two sides: 1 for friends, -1 for enemies, 0 when either side is 0.
  // Taken from the signs alone: a side is any int a script or a unit's file gives, and the product
  // of two of them need not fit an int.
  static int sideRelation(int _a, int _b) { return ((_a > 0) - (_a < 0)) * ((_b > 0) - (_b < 0)); }
  void setIFF(int _iff) { iff_ = _iff; }
  bool isImmortal() const { return immortal_; }
  void setImmortal(bool _immortal) { immortal_ = _immortal; }
  int16_t getOwnerID() const { return ownerId_; }
  void setOwnerID(int16_t _owner) { ownerId_ = _owner; }
  const string_c& getScriptFile() const { return scriptFile_; }
  const string_c& getName() const { return name_; }
  const char* getNameA() const { return name_.c_str(); }
  void setName(const char* _name) { name_ = _name; }
  const wstring_c& getMissionName() const { return missionName_; }
  // Id 0 empties the mission name; another id takes the application's string of that id.
  void setMissionName(int _stringId);
  // Replaces the mission name by the given text (a pilot's name, a peer's cleaned name).
  void setMissionNameText(const wstring_c& _text) { missionName_ = _text; }
  const string_c& getDetailedCategory() const { return detailedCategory_; }
  // A unit keeps a detailed category, and a level script's unit a name, of at most MAX_UNIT_TEXT
  // bytes (the shipped ones are short words): a longer one is not taken, told once a level
  // (level_services_c::tellRefused); null is empty.
  static constexpr size_t MAX_UNIT_TEXT = 256;
  static constexpr const char* UNIT_TEXT_TOO_LONG =
      "a unit's %s of %zu bytes is longer than the %zu it may have; it is not taken";
  void setDetailedCategory(const char* _text);

  const mat4x3_c& getTransformation() const { return transform_; }
  void setTransformation(const mat4x3_c& _m)
  {
    transform_ = _m;
    if (nearCell_ >= 0) movedInGrid();
  }
  const vec3_c& getPosition() const { return transform_.getTranslation(); }
  void setPosition(const vec3_c& _p)
  {
    transform_.getTranslation() = _p;
    if (nearCell_ >= 0) movedInGrid();
  }
  const mat3x3_c& getOrientation() const { return transform_.getRotationPart(); }
  void setOrientation(const mat3x3_c& _m) { transform_.getRotationPart() = _m; }
  const vec3_c& getLinearVelocity() const { return linearVelocity_; }
  void setLinearVelocity(const vec3_c& _v);
  float getLinearSpeed() const { return linearSpeed_; }
  const vec3_c& getAngularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(const vec3_c& _v) { angularVelocity_ = _v; }

  bool isKilled() const { return killed_; }
  bool isAlive() const { return !killed_ && energy_ > 0.0f; }
  bool isDead() const { return killed_ || energy_ == 0.0f; }
  float getEnergy() const { return energy_; }
  float getMaxEnergy() const { return maxEnergy_; }
  float getNormalizedEnergy() const { return normalizedEnergy_; }
  float getExtent() const { return extent_; }
  const vec3_c& getModelSize() const { return modelSize_; }
  float getCollisionImmunity() const { return collisionImmunity_; }
  float getCollisionMinimalSpeed() const { return collisionMinimalSpeed_; }
  float getRamDamage() const { return ramDamage_; }
  void setRamDamage(float _damage) { ramDamage_ = _damage; }
  float getBlastRadius() const { return blastRadius_; }
  bool isFragile() const { return fragile_; }
  void setFragile(bool _fragile) { fragile_ = _fragile; }
  uint32_t getPointsWorth() const { return pointsWorth_; }
  float getFireCone() const { return fireCone_; }
  uint32_t getMaxGenealogy() const { return maxGenealogy_; }
  int getPilotID() const { return pilotId_; }
  void setPilotID(int _pilot) { pilotId_ = _pilot; }
  int getLastPilotHitLevel() const { return lastPilotHitLevel_; }
  int getCollisionDamageOff() const { return collisionDamageOff_; }
  void setCollisionDamageOff(int _off) { collisionDamageOff_ = _off; }
  double getLastCollisionDamageTime() const { return lastCollisionDamageTime_; }
  void setLastCollisionDamageTime(double _t) { lastCollisionDamageTime_ = _t; }
  double getLastCollisionEffectTime() const { return lastCollisionEffectTime_; }
  void setLastCollisionEffectTime(double _t) { lastCollisionEffectTime_ = _t; }
  const vec3_c& getPrevLinearVelocity() const { return prevLinearVelocity_; }
  void setPrevLinearVelocity(const vec3_c& _v) { prevLinearVelocity_ = _v; }
  const vec3_c& getPrevPosition() const { return prevPosition_; }
  void setPrevPosition(const vec3_c& _p) { prevPosition_ = _p; }

  // The generator that spawned the object, with its cell and entry.
  object_generator_c* getGenerator() const { return generator_; }
  void setGenerator(object_generator_c* _generator, int _cell, int _slot);
  int getGeneratorCell() const { return generatorCell_; }
  int getGeneratorSlot() const { return generatorSlot_; }

  object_manager_c* getManager() const { return manager_; }

  // Links are kept as uids and looked up in the manager, so a link never points to a deleted
  // object: a link whose object is gone gives null. A killed object stays linked while the
  // manager keeps it in its pool (a missile's launcher shot down is still its parent).
  game_object_c* getParent() const;
  void setParent(game_object_c* _parent) { parentUid_ = _parent ? _parent->uid_ : 0; }
  bool isChild() const { return parentUid_ != 0; }
  game_object_c* getNotCollidingObject() const;
  void setNotCollidingObject(game_object_c* _object) { notCollidingUid_ = _object ? _object->uid_ : 0; }

protected:
  // The body reads the script keys that name and size the object.
  friend class object_body_c;
  // Sets the fields that size the model; the object body calls it.
  void setModelSize(const vec3_c& _size, float _extent)
  {
    modelSize_ = _size;
    extent_ = _extent;
  }
  void setCollisionValues(float _immunity, float _minimalSpeed)
  {
    collisionImmunity_ = _immunity;
    collisionMinimalSpeed_ = _minimalSpeed;
  }
  void setBlastRadius(float _radius) { blastRadius_ = _radius; }


private:
  friend class object_manager_c;
  void readRecord(std::istream& _in);
  // Tells the manager that the position changed (the object is in its grid).
  void movedInGrid();
  void readScript(script_c& _script);

  int16_t ownerId_ = -1;
  uint32_t uid_;
  uint32_t type_;
  uint32_t category_ = 0;
  string_c scriptFile_;
  string_c name_;
  wstring_c missionName_;
  string_c detailedCategory_;
  mat4x3_c transform_;
  // The object's place in its manager's grid of registered objects: cell (-1: not in it) and slot.
  int nearCell_ = -1;
  size_t nearSlot_ = 0;
  vec3_c linearVelocity_{0, 0, 0};
  float linearSpeed_ = 0.0f;
  vec3_c angularVelocity_{0, 0, 0};
  bool killed_ = false;
  int iff_ = 0;
  float extent_ = 0.0f;
  vec3_c modelSize_{0, 0, 0};
  float maxEnergy_ = 10.0f;
  float energy_ = 10.0f;
  float normalizedEnergy_ = 1.0f;
  bool immortal_ = false;
  float collisionImmunity_ = 1.0f;
  float collisionMinimalSpeed_ = 2.0f;
  float ramDamage_ = 0.0f;
  float blastRadius_ = 0.0f;
  bool fragile_ = false;
  uint32_t pointsWorth_ = 0;
  float fireCone_ = 0.8f;
  object_generator_c* generator_ = nullptr;
  int generatorCell_ = 0;
  int generatorSlot_ = 0;
  uint32_t parentUid_ = 0;
  uint32_t maxGenealogy_ = 1;
  int pilotId_ = NO_PILOT;
  object_manager_c* manager_ = nullptr;
  uint32_t notCollidingUid_ = 0;
  double lastCollisionDamageTime_ = 0.0;
  double lastCollisionEffectTime_ = 0.0;
  vec3_c prevLinearVelocity_{0, 0, 0};
  vec3_c prevPosition_{0, 0, 0};
  int collisionDamageOff_ = 0;
  int lastPilotHitLevel_ = 101;
};
