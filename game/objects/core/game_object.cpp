/*
 * Keeps the common state of a simulated unit and carries it through creation, damage, saving and
 * respawn. A new object is filled from a save stream or a name, registered with its manager, then
 * given its script's values. Damage enters through hit, which changes the energy in setEnergy,
 * credits kills and ends in the level script's callbacks. Saving writes a flat text record whose
 * order readRecord repeats; links to other objects travel separately as uids and are resolved by
 * loadLinks.
 */
#include "game/objects/core/game_object.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/object/app_object.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/scene_tree.h"
#include "scene/entity.h"

namespace {

// A script number as an unsigned field: truncated, negative and out-of-range values wrap as the
// integer reads of the script host do.
uint32_t scriptUnsigned(script_c& _script, const char* _name, uint32_t _default)
{
  // The default passes through int and back with its bits unchanged; a script value of -1 becomes
  // 0xFFFFFFFF.
  return static_cast<uint32_t>(_script.getInt(_name, static_cast<int>(_default)));
}

}  // namespace

game_object_c::game_object_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                             int _flags, object_manager_c* _manager)
    : uid_(_uid), type_(_type)
{
  transform_.setIdentity();
  // The stream is read before registration, so a damaged record throws while the manager does not
  // know the object yet. With a stream, _name is ignored.
  if (_in) {
    readRecord(*_in);
  } else if (_name && *_name) {
    name_ = _name;
  }
  if (_manager && !_manager->registerObject(this)) throw std::runtime_error(existingUidError);
  // Must be set before the script is read: setPosition reports moves through manager_ once the
  // object has a grid cell.
  manager_ = _manager;
  collisionDamageOff_ = 0;
  if (_script) {
    try {
      readScript(*_script);
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the registration is
      // undone here by hand.
      if (manager_) {
        manager_->unregisterObject(this);
        manager_->removeFromPool(this);
      }
      throw;
    }
  }
}

void game_object_c::setDetailedCategory(const char* _text)
{
  const size_t length = _text ? std::strlen(_text) : 0;
  // The limit counts bytes without the terminating zero: 256 are taken, while 257 leave the old
  // category in place.
  if (length > MAX_UNIT_TEXT) {
    if (level_services_c* level = manager_ ? manager_->getLevel() : nullptr)
      level->tellRefused("setDetailedCategory",
                         formatString(UNIT_TEXT_TOO_LONG, "detailed category", length, MAX_UNIT_TEXT).c_str());
    return;
  }
  detailedCategory_.assign(_text ? _text : "", length);
}

void game_object_c::movedInGrid()
{
  if (manager_) manager_->movedInGrid(this);
}

game_object_c::~game_object_c()
{
  if (manager_) {
    manager_->unregisterObject(this);
    manager_->removeFromPool(this);
  }
}

bool game_object_c::readRecordHead(std::istream& _in, record_head_s& _head)
{
  // The order is that of the first six values in saveState; change both together. A failed read
  // leaves the stream failed, so one test at the end covers them all.
  _in >> _head.category;
  readQuotedString(_in, _head.scriptFile);
  readQuotedString(_in, _head.name);
  readWideString(_in, _head.missionName);
  readQuotedString(_in, _head.detailedCategory);
  _in >> _head.transform;
  return bool(_in);
}

void game_object_c::readRecord(std::istream& _in)
{
  record_head_s head;
  float fragile = 0.0f;
  unsigned owner = 0;
  readRecordHead(_in, head);
  category_ = head.category;
  transform_ = head.transform;
  // These follow the head in saveState's order, and a field added there must be added here at the
  // same place. The normalised energy and the speed are restored as saved, not worked out again.
  _in >> linearVelocity_ >> linearSpeed_ >> angularVelocity_ >> killed_ >> immortal_ >> iff_ >> extent_ >>
      modelSize_ >> maxEnergy_ >> energy_ >> normalizedEnergy_ >> collisionImmunity_ >> collisionMinimalSpeed_ >>
      ramDamage_ >> blastRadius_ >> fragile >> lastCollisionDamageTime_ >> lastCollisionEffectTime_ >>
      prevLinearVelocity_ >> prevPosition_ >> owner >> pointsWorth_ >> fireCone_ >> pilotId_ >> maxGenealogy_ >>
      lastPilotHitLevel_;
  // The owner is saved as an unsigned 16-bit number, so -1 arrives as 65535 and is turned back
  // into -1 below; anything larger marks the record as damaged.
  if (!_in || owner > 0xffff) throw std::runtime_error(badRecordError);
  scriptFile_ = head.scriptFile;
  name_ = head.name;
  missionName_ = head.missionName;
  detailedCategory_ = head.detailedCategory;
  fragile_ = fragile != 0.0f;
  ownerId_ = static_cast<int16_t>(static_cast<uint16_t>(owner));
  // Links are not part of this record; they stay empty until loadLinks runs.
  notCollidingUid_ = 0;
  parentUid_ = 0;
}

void game_object_c::readScript(script_c& _script)
{
  scriptFile_ = _script.getString("script_file", "");
  category_ = scriptUnsigned(_script, "category", 0);
  detailedCategory_ = _script.getString("detailed_category", "");
  maxEnergy_ = _script.getFloat("energy", 10.0f);
  // The maximum must be known first, because setEnergy limits to it and derives the share from it:
  // energy 200 with current_energy 50 gives 0.25. The zero damage makes the call set the value
  // instead of subtracting.
  setEnergy(_script.getFloat("current_energy", maxEnergy_), 0.0f);
  immortal_ = _script.getBool("immortal", false);
  pointsWorth_ = scriptUnsigned(_script, "points_worth", 0);
  fireCone_ = _script.getFloat("max_fire_range", 0.0f);
  maxGenealogy_ = scriptUnsigned(_script, "max_genealogy", 1);
  const vec3_c zero(0, 0, 0);
  if (_script.isTable("start_position")) setPosition(_script.getVec3("start_position", zero));
  // All three axes are needed and become the matrix rows as given, without normalising. If one is
  // missing, start_rotation is tried instead, and without that the identity set by the constructor
  // stays.
  if (_script.isTable("start_orientation_x") && _script.isTable("start_orientation_y") &&
      _script.isTable("start_orientation_z")) {
    mat3x3_c rows;
    const vec3_c x = _script.getVec3("start_orientation_x", zero);
    const vec3_c y = _script.getVec3("start_orientation_y", zero);
    const vec3_c z = _script.getVec3("start_orientation_z", zero);
    rows = mat3x3_c(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
    setOrientation(rows);
  } else if (_script.isTable("start_rotation")) {
    mat3x3_c rotation;
    rotation.setRotation(_script.getHpb("start_rotation", hpb_c(0, 0, 0)));
    setOrientation(rotation);
  }
  if (_script.isTable("start_linear_velocity")) setLinearVelocity(_script.getVec3("start_linear_velocity", zero));
  if (_script.isTable("start_angular_velocity")) setAngularVelocity(_script.getVec3("start_angular_velocity", zero));
  iff_ = _script.getInt("iff", 0);
}

void game_object_c::respawn(const char* _name, const vec3_c* _position, const mat3x3_c* _orientation,
                            const hpb_c* _rotation, int _iff, float _energy, const vec3_c* _linear,
                            const vec3_c* _angular)
{
  // An object that is not killed is left untouched, whatever the arguments.
  if (!killed_) return;
  if (manager_) {
    // The object moves from the pool of killed objects back to the registered ones before its
    // position is set, so the move below can reach the grid.
    manager_->removeFromPool(this);
    manager_->registerObject(this);
  }
  if (_name && *_name) name_ = _name;
  if (_position) setPosition(*_position);
  // An orientation matrix wins over the angles; with neither, the object keeps the orientation it
  // had when killed.
  if (_orientation) {
    setOrientation(*_orientation);
  } else if (_rotation) {
    mat3x3_c rotation;
    rotation.setRotation(*_rotation);
    setOrientation(rotation);
  }
  setLinearVelocity(_linear ? *_linear : vec3_c(0, 0, 0));
  setAngularVelocity(_angular ? *_angular : vec3_c(0, 0, 0));
  killed_ = false;
  iff_ = _iff;
  // With -1 the energy stays as it was, so an object that died at 0 needs a real value here before
  // isAlive is true again.
  if (_energy != -1.0f) setEnergy(_energy, 0.0f);
  lastCollisionDamageTime_ = 0.0;
  notCollidingUid_ = 0;
  parentUid_ = 0;
  // A generated object killed near the camera keeps its link; brought back for another spawn it
  // is no longer that entry's object (the generator links its own spawns again).
  setGenerator(nullptr, 0, 0);
  lastCollisionEffectTime_ = 0.0;
  prevLinearVelocity_.setZero();
  prevPosition_.setZero();
}

void game_object_c::setLinearVelocity(const vec3_c& _v)
{
  linearVelocity_ = _v;
  // The speed is stored beside the velocity and must change with it: (3, 4, 0) gives 5.
  linearSpeed_ = std::sqrt(_v.x * _v.x + _v.y * _v.y + _v.z * _v.z);
}

void game_object_c::setMissionName(int _stringId)
{
  if (_stringId == 0) {
    missionName_.clear();
    return;
  }
  app_c* app = app_c::getInstance();
  // Without an application object there is no string to fetch, and the old mission name stays.
  if (app) missionName_ = app->getStr(_stringId);
}

void game_object_c::setGenerator(object_generator_c* _generator, int _cell, int _slot)
{
  generator_ = _generator;
  generatorCell_ = _cell;
  generatorSlot_ = _slot;
}

game_object_c* game_object_c::getParent() const
{
  return manager_ && parentUid_ ? manager_->findKept(parentUid_) : nullptr;
}

game_object_c* game_object_c::getNotCollidingObject() const
{
  return manager_ && notCollidingUid_ ? manager_->findKept(notCollidingUid_) : nullptr;
}

void game_object_c::getGenealogy(std::vector<game_object_c*>& _list)
{
  _list.push_back(this);
  game_object_c* parent = getParent();
  // The limit is this object's own, not its parents': 0 lists the object alone, 2 up to three
  // entries. It also ends the walk should the parent links form a ring.
  for (uint32_t n = 0; n < maxGenealogy_ && parent; ++n) {
    _list.push_back(parent);
    parent = parent->getParent();
  }
}

void game_object_c::readPilotProfileKeys(script_c& _script)
{
  // Each current value serves as the default, so a profile changes just the keys it holds.
  name_ = _script.getString("name", name_.c_str());
  detailedCategory_ = _script.getString("detailed_category", detailedCategory_.c_str());
  pointsWorth_ = scriptUnsigned(_script, "points_worth", pointsWorth_);
  fireCone_ = _script.getFloat("max_fire_angle", fireCone_);
  maxGenealogy_ = scriptUnsigned(_script, "max_genealogy", maxGenealogy_);
}

int game_object_c::sendObjectMessage(game_object_c* _object, int _code, float _value, game_object_c* _data)
{
  if (_object && !_object->killed_ && _object->energy_ > 0.0f) _object->onMessage(_code, _value, _data);
  return 0;
}

// --- Saving.

void game_object_c::saveState(std::ostream& _out, int _flags)
{
  // Values are separated by spaces and carry no names, so their order is the format.
  // readRecordHead and readRecord must read the same sequence.
  _out << category_ << ' ';
  writeQuotedString(_out, scriptFile_) << ' ';
  writeQuotedString(_out, name_) << ' ';
  writeWideString(_out, missionName_) << ' ';
  writeQuotedString(_out, detailedCategory_) << ' ';
  writeMat4x3(_out, transform_) << ' ';
  writeVec3(_out, linearVelocity_) << ' ';
  writeFloat(_out, linearSpeed_) << ' ';
  writeVec3(_out, angularVelocity_) << ' ';
  _out << killed_ << ' ' << immortal_ << ' ' << iff_ << ' ';
  writeFloat(_out, extent_) << ' ';
  writeVec3(_out, modelSize_) << ' ';
  writeFloat(_out, maxEnergy_) << ' ';
  writeFloat(_out, energy_) << ' ';
  writeFloat(_out, normalizedEnergy_) << ' ';
  writeFloat(_out, collisionImmunity_) << ' ';
  writeFloat(_out, collisionMinimalSpeed_) << ' ';
  writeFloat(_out, ramDamage_) << ' ';
  writeFloat(_out, blastRadius_) << ' ';
  writeFloat(_out, fragile_ ? 1.0f : 0.0f) << ' ';
  // Game times keep six digits, as every saved number does.
  writeDouble(_out, lastCollisionDamageTime_) << ' ';
  writeDouble(_out, lastCollisionEffectTime_) << ' ';
  writeVec3(_out, prevLinearVelocity_) << ' ';
  writeVec3(_out, prevPosition_) << ' ';
  // The cast keeps a negative owner within the 16 bits readRecord accepts: -1 is written as 65535.
  _out << static_cast<uint16_t>(ownerId_) << ' ' << pointsWorth_ << ' ';
  writeFloat(_out, fireCone_) << ' ';
  _out << pilotId_ << ' ' << maxGenealogy_ << ' ' << lastPilotHitLevel_ << ' ';
}

void game_object_c::saveLinks(std::ostream& _out, int _flags)
{
  game_object_c* other = getNotCollidingObject();
  // A not-colliding object that is dead or gone is written as 0, whereas the parent's uid is
  // written as it stands and tested on loading.
  _out << (other && other->isAlive() ? other->uid_ : 0u) << ' ' << parentUid_ << ' ';
}

void game_object_c::loadLinks(std::istream& _in, int _flags)
{
  uint32_t other = 0, parent = 0;
  _in >> other >> parent;
  if (!_in) other = parent = 0;
  // The linked objects must be registered by now: a uid the manager does not find is dropped to 0.
  game_object_c* found = manager_ && other ? manager_->getObject(other) : nullptr;
  notCollidingUid_ = found ? other : 0;
  found = manager_ && parent ? manager_->getObject(parent) : nullptr;
  parentUid_ = found ? parent : 0;
}

// --- Energy and hits.

void game_object_c::setEnergy(float _value, float _damage)
{
  // A positive damage takes precedence and _value is then ignored. With a maximum of 100, energy
  // 30 and damage 10 leave 20, normalised 0.2.
  const float next = _damage > 0.0f ? energy_ - _damage : _value;
  // A NaN value or damage (from a script) leaves the energy as it is.
  if (std::isnan(next)) return;
  if (next < ENERGY_EPSILON) {
    energy_ = 0.0f;
    normalizedEnergy_ = 0.0f;
  } else if (next > maxEnergy_ - ENERGY_EPSILON) {
    energy_ = maxEnergy_;
    normalizedEnergy_ = 1.0f;
  } else {
    energy_ = next;
    // The share is held above 0 while energy remains, because callHitScripts takes a normalised
    // energy of exactly 0 as death. Energy 0.000001 of 1000 would otherwise give 0.000000001.
    normalizedEnergy_ = std::max(next / maxEnergy_, ENERGY_EPSILON);
  }
  // Applies to damage alone; setting the energy directly can bring an immortal object to 0. With a
  // maximum of 100, energy 5 and damage 20 end at 0.1, normalised 0.001.
  if (_damage > 0.0f && immortal_ && normalizedEnergy_ < IMMORTAL_FLOOR_TEST && _damage < UNSTOPPABLE_DAMAGE) {
    energy_ = IMMORTAL_FLOOR * maxEnergy_;
    normalizedEnergy_ = IMMORTAL_FLOOR;
  }
}

int game_object_c::killCounterIndex(int _iffProduct, uint32_t _victimType)
{
  // A product of 0 counts with the friends, except for creatures, which have counter 10 for it.
  const bool enemy = _iffProduct < 0;
  switch (_victimType) {
    case OBJ_JET_PLANE: return enemy ? 0 : 1;
    case OBJ_HELICOPTER: return enemy ? 8 : 9;
    case OBJ_VEHICLE: return enemy ? 6 : 7;
    case OBJ_BUILDING: return enemy ? 4 : 5;
    case OBJ_CREATURE: return enemy ? 2 : (_iffProduct > 0 ? 3 : 10);
    default: return 10;
  }
}

bool game_object_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  // A damage that is not above 0 would set the energy to 0 (setEnergy sets the value then):
  // refused, as a NaN damage is.
  if (!(_damage > 0.0f)) return false;
  // At 0 energy further hits are refused before kills are counted or callbacks run.
  if (energy_ == 0.0f) return false;
  // An immortal object already at its floor refuses the hit, so the almost-dead callbacks follow
  // the hit that brings it there and not the later ones.
  if (immortal_ && normalizedEnergy_ < IMMORTAL_FLOOR_TEST && _damage < UNSTOPPABLE_DAMAGE) return false;
  setEnergy(0.0f, _damage);
  level_services_c* level = manager_ ? manager_->getLevel() : nullptr;
  // In a session the damage is applied, but kill counters, pilot status and script callbacks are
  // skipped.
  if (level && level->hasSession()) return true;
  const bool down = killed_ || energy_ == 0.0f;
  pilot_statistics_c* players = level ? level->getPlayers() : nullptr;
  if (down && players) {
    if (_shooter && _shooter != this && _shooter->pilotId_ != NO_PILOT) {
      // Multiplied in 64 bits because sides can be any int: 65536 times 65536 does not fit 32
      // bits. Only the sign is passed on.
      const long long product = static_cast<long long>(_shooter->iff_) * iff_;
      players->addKillCounter(_shooter->pilotId_, killCounterIndex(product < 0 ? -1 : (product > 0 ? 1 : 0), type_));
    }
    // The victim's status does not depend on the shooter, so it is also set when there is none or
    // the object hit itself.
    if (pilotId_ != NO_PILOT) players->setStatus(pilotId_, 1);
  }
  callHitScripts(_damage, normalizedEnergy_, _shooter);
  return true;
}

void game_object_c::callLevelFunction(const std::string& _name, std::initializer_list<double> _args)
{
  script_c* script = manager_ && manager_->getLevel() ? manager_->getLevel()->getScript() : nullptr;
  if (!script) return;
  lua_State* state = script->getState();
  lua_getglobal(state, _name.c_str());
  if (!lua_isfunction(state, -1)) {
    // Takes the value that is not a function off again, so the Lua stack is left as it was found.
    lua_pop(state, 1);
    return;
  }
  for (double arg : _args) lua_pushnumber(state, arg);
  script->call(nullptr, static_cast<int>(_args.size()));
}

void game_object_c::callHitScripts(float _damage, float _normalized, game_object_c* _shooter)
{
  level_services_c* level = manager_ ? manager_->getLevel() : nullptr;
  if (!level || level->hasSession() || level->isMissionOver() || !level->getScript()) return;
  // Script numbers are doubles, which hold every 32-bit uid exactly.
  const double uid = uid_;
  const double shooterUid = _shooter ? _shooter->uid_ : 0u;

  // True when the victim has a pilot, or when a shooter that is not killed has one: for a victim
  // without a pilot, a differing id means a real pilot.
  if (pilotId_ != NO_PILOT || (_shooter && !_shooter->killed_ && _shooter->pilotId_ != pilotId_)) {
    float percent = _normalized * 100.0f;
    // NaN is caught first, as converting it to int is undefined. The percentage is then rounded
    // down to a multiple of 20: 75 gives 60.
    int step = std::isnan(percent) ? 0 : static_cast<int>(std::clamp(percent, 0.0f, 100.0f));
    step -= step % PILOT_HIT_STEP;
    // Reports a pilot hit when the energy enters a lower step, not on each hit. The start level
    // 101 lets the first one through; after 75 percent (step 60), 65 stays silent and 50 (step 40)
    // is reported. Zero energy is reported regardless of the step.
    if (_normalized == 0.0f || step < lastPilotHitLevel_) {
      lastPilotHitLevel_ = step;
      callLevelFunction("onPilotHit", {uid, _damage, shooterUid, _normalized});
    }
  }
  // The object's name becomes part of the function name, so an unnamed object gets none of the
  // hit, death or almost-dead calls.
  if (!name_.empty()) callLevelFunction("onObjectHit_" + name_, {uid, _damage, shooterUid, _normalized});
  if (_normalized == 0.0f && !name_.empty()) {
    callLevelFunction("onObjectDeath_" + name_, {uid, shooterUid});
    callLevelFunction("onObjectDeath", {uid, shooterUid});
  } else if (immortal_ && _normalized < IMMORTAL_FLOOR_TEST && !name_.empty()) {
    callLevelFunction("onObjectAlmostDead_" + name_, {uid, shooterUid});
    callLevelFunction("onObjectAlmostDead", {uid, shooterUid});
  }
  if (_shooter && _shooter->type_ == OBJ_PLAYER_FIGHTER && _shooter != this) {
    const long long product = static_cast<long long>(iff_) * _shooter->iff_;
    const double victimIff = iff_, category = category_;
    // Called for a neutral victim without ram damage or one on the shooter's side: sides 1 and 1
    // give 1, while 1 and -1 give -1 and no call.
    if ((iff_ == 0 && ramDamage_ == 0.0f) || product > 0)
      callLevelFunction("gdzieStrzelaszMatole", {uid, shooterUid, victimIff, category, _damage});
    // Needs a product above 0, so destroying a neutral object does not call it.
    if (_normalized == 0.0f && product > 0)
      callLevelFunction("level_youkilledafriend", {uid, shooterUid, victimIff, category, _damage});
  }
}

vec3_c game_object_c::findNamedNodePosition(const char* _name)
{
  entity_c* model = getEntity();
  entity_c* node = model && _name ? findEntityByPath(model, _name) : nullptr;
  return node ? node->getWorldPosition() : getPosition();
}
