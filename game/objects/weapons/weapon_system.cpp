/*
 * Arms one owner unit with a machine gun and up to one launched weapon per kind, each in a slot at
 * index kind - 1. readScript or load sets the owner and fills the slots from the weapon library;
 * the level services are reached through that owner, so without one the queries find nothing
 * ready. In play, the choose and rate methods predict a shot, fire and fireMachineGuns carry it
 * out, and update fades loaded rounds back in and turns the gun nodes. Barrels, launchers and gun
 * nodes are plain pointers into the owner's model.
 */
#include "game/objects/weapons/weapon_system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <lua.hpp>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/effect_defs.h"
#include "game/objects/level_effects.h"
#include "game/objects/util/geometry.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/weapons/projectile_links.h"
#include "game/objects/weapons/weapon_library.h"
#include "scene/aggregate.h"
#include "scene/entity.h"
#include "scene/null_object.h"
#include "scene/physics/world.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;
constexpr float EPSILON = 1.1920929e-7f;
// Save records hold at most this many entries per list; more marks a corrupted record.
constexpr int MAX_SAVED_LIST = 1024;
constexpr const char* CORRUPTED_RECORD = "Corrupted weapon system record";

// Heading and pitch of _direction seen in the frame _frame (world orientation of the frame).
hpb_c anglesInFrame(const vec3_c& _direction, const mat3x3_c& _frame)
{
  mat3x3_c inverse = _frame;
  // The transpose equals the inverse for a pure rotation, so the frame must carry no scale.
  inverse.transpose();
  return hpb_c(_direction * inverse);
}

// Holds an angle beyond a stop at the stop when within STOP_HOLD of it, else swings it to 0.
float holdAtStop(float _angle, float _stop, bool _above)
{
  const bool beyond = _above ? _angle > _stop : _angle < _stop;
  if (!beyond) return _angle;
  // With an upper stop of 1.0, an angle half of STOP_HOLD past it gives 1.0, while one further
  // past than STOP_HOLD gives 0, the rest position.
  return std::fabs(_angle - _stop) <= weapon_system_c::STOP_HOLD ? _stop : 0.0f;
}

// The node turned to _angles, keeping its translation.
void turnNode(entity_c* _node, const hpb_c& _angles) { _node->setRotation(_angles); }

void readChecked(std::istream& _in)
{
  if (!_in) throw std::runtime_error(CORRUPTED_RECORD);
}

int readCount(std::istream& _in)
{
  int count = -1;
  _in >> count;
  // The bound is checked before a caller sizes a list by the count, so a damaged number cannot ask
  // for a huge allocation.
  if (!_in || count < 0 || count > MAX_SAVED_LIST) throw std::runtime_error(CORRUPTED_RECORD);
  return count;
}

}  // namespace

// Defined here, where null_object_c is a complete type, because destroying a slot deletes its
// dummy rounds.
weapon_slot_c::~weapon_slot_c() = default;

weapon_system_c::~weapon_system_c() { clear(); }

// Null until an owner with a manager is set, which is why the callers test the result before using
// a service.
level_services_c* weapon_system_c::level() const
{
  return owner_ && owner_->getManager() ? owner_->getManager()->getLevel() : nullptr;
}

// Without a level the time is 0, which counts as a real time in the readiness tests.
double weapon_system_c::now() const
{
  level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

// ----------------------------------------------------------------------------------------------
// Set-up and persistence.

std::unique_ptr<null_object_c> weapon_system_c::loadSight(const string_c& _path) const
{
  if (_path.empty()) return nullptr;
  std::unique_ptr<null_object_c> sight(null_object_c::load(_path));
  level_services_c* services = level();
  // The scene gets a plain pointer while the returned unique_ptr keeps ownership. The sight starts
  // hidden and is shown by the bomb and torpedo target searches.
  if (services && services->getObjectScene()) services->getObjectScene()->addObject(sight.get());
  sight->setFlags(null_object_c::VISIBLE, false);
  return sight;
}

// Must run again whenever the owner's model changes, since the old pointers would refer to nodes
// of the former model. A null model leaves no barrels and no gun nodes.
void weapon_system_c::findNodes(entity_c* _model)
{
  barrels_.clear();
  vrot_ = hrot_ = nullptr;
  if (!_model) return;
  findEntitiesContaining(barrels_, _model, BARREL_NAME, true);
  vrot_ = findEntityByPath(_model, VERTICAL_NODE);
  hrot_ = findEntityByPath(_model, HORIZONTAL_NODE);
}

// Can be called again: the script's values are read just once, while no owner is set, and later
// calls look up the nodes and the machine gun afresh and fill the slots that are still empty.
// After load the owner is set, so the saved values win over the script's.
void weapon_system_c::readScript(game_object_c* _owner, script_c& _script)
{
  if (!owner_) {
    owner_ = _owner;
    machineGunType_ = _script.getInt("machine_gun", 0);
    usePreMissile_ = _script.getBool("weapons_use_pre_missile", false);
    rangeAngleCos_ = _script.getFloat("range_anglecos", 0.8f);
    for (int i = 0;; ++i) {
      const int type = _script.getArrayInt("weapons", i, 0);
      // A 0 or a missing element ends the list, so a type after a gap is not read.
      if (type == 0) break;
      weaponList_.push_back(type);
    }
    const auto readStop = [&](const char* _key, bool& _flag, float& _angle) {
      // Compared with a marker value instead of 0, so that a stop at angle 0 still counts as
      // given. An absent key leaves the flag and the angle alone.
      const float value = _script.getFloat(_key, MISSING_KEY);
      if (std::fabs(value - MISSING_KEY) >= EPSILON) {
        _flag = true;
        _angle = value;
      }
    };
    readStop("guns_low_stop", lowStop_, lowStopAngle_);
    readStop("guns_high_stop", highStop_, highStopAngle_);
    readStop("guns_horiz_stops", horizStops_, horizStopsAngle_);
    hrotSpeed_ = _script.getFloat("gun_hrot_speed", 0.0f);
    vrotSpeed_ = _script.getFloat("gun_vrot_speed", 0.0f);
    if (const char* path = _script.getString("bombsight", nullptr)) {
      bombsightPath_ = path;
      bombsight_ = loadSight(bombsightPath_);
    }
    if (const char* path = _script.getString("torpedosight", nullptr)) {
      torpedoSightPath_ = path;
      torpedoSight_ = loadSight(torpedoSightPath_);
    }
    bombCoeff_ = _script.getFloat("bomb_coeff", 1.0f);
  }

  findNodes(owner_ ? owner_->getEntity() : nullptr);

  level_services_c* services = level();
  const weapon_library_c* library = services ? services->getWeaponLibrary() : nullptr;
  machineGun_ = library ? library->getMachineGun(machineGunType_) : nullptr;
  // Puts the last volley 0.9 periods before time 0: with a period of 10 it is -9, and the gun is
  // ready just after time 1. The random amount added next spreads the first volleys of units with
  // the same gun.
  if (machineGun_) lastVolleyTime_ = -0.9f * machineGun_->period;
  lastVolleyTime_ += random01();

  for (int type : weaponList_) {
    const weapon_def_c* def = library ? library->getWeapon(type) : nullptr;
    // The first type of a kind in the list takes the slot; later ones of that kind are passed
    // over, and a slot that is already filled keeps its rounds.
    if (!def || def->kind == 0 || getSlot(def->kind)) continue;
    installWeapon(type, -1);
  }
}

void weapon_system_c::deleteSlots() { slots_.clear(); }

// Brings back the starting state. With owner_ null again, the next readScript reads all of the
// script's values anew.
void weapon_system_c::clear()
{
  deleteSlots();
  bombsight_.reset();
  torpedoSight_.reset();
  owner_ = nullptr;
  machineGun_ = nullptr;
  lastVolleyTime_ = 0.0f;
  barrels_.clear();
  vrot_ = hrot_ = nullptr;
  lowStop_ = highStop_ = horizStops_ = false;
  lowStopAngle_ = highStopAngle_ = horizStopsAngle_ = 0.0f;
  hrotSpeed_ = vrotSpeed_ = 0.0f;
  disabledKinds_.clear();
  bombsightPath_.clear();
  torpedoSightPath_.clear();
  bombCoeff_ = 1.0f;
  machineGunType_ = 0;
  weaponList_.clear();
  usePreMissile_ = false;
  rangeAngleCos_ = 0.8f;
}

// Removes the slots, sights and node pointers but keeps the owner, the machine gun and the weapon
// list, unlike clear. A later readScript would therefore install the listed weapons again.
void weapon_system_c::disarm()
{
  deleteSlots();
  bombsight_.reset();
  torpedoSight_.reset();
  bombsightPath_.clear();
  torpedoSightPath_.clear();
  barrels_.clear();
  vrot_ = hrot_ = nullptr;
  lastVolleyTime_ = 0.0f;
}

weapon_slot_c* weapon_system_c::installWeapon(int _type, int _ammo) { return install(_type, _ammo, true); }

// Replaces whatever holds the slot of the weapon's kind and returns the new slot, or null for an
// unknown type with the old slot untouched. _zeroUnlimited says whether an outcome of 0 rounds
// means unlimited or empty; load passes false for a slot saved empty.
weapon_slot_c* weapon_system_c::install(int _type, int _ammo, bool _zeroUnlimited)
{
  level_services_c* services = level();
  const weapon_library_c* library = services ? services->getWeaponLibrary() : nullptr;
  const weapon_def_c* def = library ? library->getWeapon(_type) : nullptr;
  if (!def || def->kind <= 0) return nullptr;

  const size_t index = size_t(def->kind) - 1;
  if (slots_.size() <= index) slots_.resize(index + 1);
  // Destroys the former slot and its dummy rounds, so a slot pointer obtained earlier for this
  // kind is no longer valid.
  slots_[index].reset();

  auto slot = std::make_unique<weapon_slot_c>();
  slot->def = def;
  // A load time of 10 gives -9, so the weapon is ready from game time 1 on; one installed later
  // than that can fire at once.
  slot->lastShotTime = -0.9f * def->load_time;
  const unsigned full = unsigned(def->ammo);
  // Negative amounts other than -1 turn into huge unsigned values and are cut to the full load.
  // For an unlimited type the full load is 0, so a saved 999990 becomes 0 here and the next line
  // makes it UNLIMITED_AMMO again.
  slot->ammo = _ammo == -1 ? full : std::min(full, unsigned(_ammo));
  if (slot->ammo == 0 && _zeroUnlimited) slot->ammo = UNLIMITED_AMMO;

  entity_c* model = owner_ ? owner_->getEntity() : nullptr;
  if (!def->slot_name.empty() && model) {
    findEntitiesContaining(slot->launchers, model, def->slot_name, true);
    if (!slot->launchers.empty()) slot->currentLauncher = 0;
    if (usePreMissile_ && !def->pre_missile.empty()) {
      // Hangs one dummy on each launcher, but no more than there are rounds: 4 launchers with 3
      // rounds get 3. dummies, reappearTimes and the launchers share their index, so the two lists
      // must grow together.
      for (size_t i = 0; i < slot->launchers.size() && i < slot->ammo; ++i) {
        entity_c* launcher = slot->launchers[i];
        std::unique_ptr<null_object_c> round(null_object_c::load(def->pre_missile));
        // The slot owns the round; the launcher's group gets a plain pointer. The parent link,
        // which makes the round follow the launcher, is a separate relation and is set after the
        // group.
        if (aggregate_c* container = launcher->getOwner()) container->addObject(round.get());
        round->setParent(launcher);
        slot->dummies.push_back(std::move(round));
        slot->reappearTimes.push_back(0.0f);
        ++slot->shownRounds;
      }
    }
  }

  slots_[index] = std::move(slot);
  return slots_[index].get();
}

bool weapon_system_c::refillAmmo()
{
  bool refilled = false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    weapon_slot_c* slot = slots_[i].get();
    // Unlimited types have a full load of 0, so no count is below it and they are skipped.
    if (!slot || slot->ammo >= unsigned(slot->def->ammo)) continue;
    // Installing anew also resets the reload time, the current launcher and the dummy rounds, and
    // it replaces the slot object, so slot must not be used after this call.
    installWeapon(slot->def->type, -1);
    refilled = true;
  }
  return refilled;
}

// disabledKinds_ holds each kind at most once, so a single enabling undoes any number of
// disablings. Kinds need not belong to a slot, but those outside 1 to MAX_KIND are limited in
// number; past the limit the request is reported and dropped.
void weapon_system_c::enableFiring(int _kind, bool _enable)
{
  auto it = std::find(disabledKinds_.begin(), disabledKinds_.end(), _kind);
  if (_enable) {
    if (it != disabledKinds_.end()) disabledKinds_.erase(it);
  } else if (it == disabledKinds_.end()) {
    const bool ofASlot = _kind >= 1 && _kind <= MAX_KIND;
    const size_t others = size_t(std::count_if(disabledKinds_.begin(), disabledKinds_.end(),
                                               [](int _k) { return _k < 1 || _k > MAX_KIND; }));
    if (!ofASlot && others >= MAX_OTHER_DISABLED_KINDS) {
      if (level_services_c* services = level())
        services->tellRefused("disableFiring", formatString(TOO_MANY_DISABLED_KINDS, owner_ ? owner_->getNameA() : "",
                                                            unsigned(others), _kind)
                                                   .c_str());
      return;
    }
    disabledKinds_.push_back(_kind);
  }
}

bool weapon_system_c::isFiringDisabled(int _kind) const
{
  return std::find(disabledKinds_.begin(), disabledKinds_.end(), _kind) != disabledKinds_.end();
}

// The order and number of the fields must match load exactly, as the record has no names. The slot
// count stands near the front, while the slots themselves come last.
void weapon_system_c::save(std::ostream& _out) const
{
  _out << (machineGun_ ? machineGun_->type : 0) << ' ';
  writeFloat(_out, lastVolleyTime_) << ' ';
  _out << slots_.size() << ' ';
  _out << lowStop_ << ' ';
  writeFloat(_out, lowStopAngle_) << ' ';
  _out << highStop_ << ' ';
  writeFloat(_out, highStopAngle_) << ' ';
  _out << horizStops_ << ' ';
  writeFloat(_out, horizStopsAngle_) << ' ';
  writeFloat(_out, hrotSpeed_) << ' ';
  writeFloat(_out, vrotSpeed_) << ' ';
  _out << machineGunType_ << ' ';
  _out << usePreMissile_ << ' ';
  writeFloat(_out, rangeAngleCos_) << ' ';
  _out << weaponList_.size() << ' ';
  for (int type : weaponList_) _out << type << ' ';
  writeQuotedString(_out, bombsightPath_) << ' ';
  writeQuotedString(_out, torpedoSightPath_) << ' ';
  writeFloat(_out, bombCoeff_) << ' ';
  _out << disabledKinds_.size() << ' ';
  for (int kind : disabledKinds_) _out << kind << ' ';
  for (const auto& slot : slots_) {
    if (!slot) {
      // An empty slot still writes three fields, since load reads three for each and finds the
      // kind by position.
      _out << "0 0 0 ";
      continue;
    }
    _out << slot->def->type << ' ';
    writeFloat(_out, slot->lastShotTime) << ' ';
    _out << slot->ammo << ' ';
  }
}

// The owner is set first because the library is reached through it. Types are looked up in the
// present library, so a saved weapon that it lacks leaves its slot empty. A throw part-way leaves
// the members read so far changed.
void weapon_system_c::load(game_object_c* _owner, entity_c* _entity, std::istream& _in)
{
  owner_ = _owner;
  level_services_c* services = level();
  const weapon_library_c* library = services ? services->getWeaponLibrary() : nullptr;

  int gunType = 0;
  _in >> gunType >> lastVolleyTime_;
  readChecked(_in);
  // The gun in use is saved apart from machineGunType_, the type named by the script, so that a
  // later readScript can look that one up.
  machineGun_ = library ? library->getMachineGun(gunType) : nullptr;
  const int slotCount = readCount(_in);
  _in >> lowStop_ >> lowStopAngle_ >> highStop_ >> highStopAngle_ >> horizStops_ >> horizStopsAngle_;
  _in >> hrotSpeed_ >> vrotSpeed_ >> machineGunType_ >> usePreMissile_ >> rangeAngleCos_;
  readChecked(_in);
  weaponList_.resize(size_t(readCount(_in)));
  for (int& type : weaponList_) _in >> type;
  std::string bombsight, torpedoSight;
  readQuotedString(_in, bombsight);
  readQuotedString(_in, torpedoSight);
  _in >> bombCoeff_;
  readChecked(_in);
  bombsightPath_ = bombsight;
  torpedoSightPath_ = torpedoSight;
  bombsight_ = loadSight(bombsightPath_);
  torpedoSight_ = loadSight(torpedoSightPath_);
  // A record is read within the bound of what a script may switch off: no two equal kinds, at most
  // MAX_OTHER_DISABLED_KINDS outside the slots'.
  const int disabledCount = readCount(_in);
  if (size_t(disabledCount) > MAX_DISABLED_KINDS) throw std::runtime_error(CORRUPTED_RECORD);
  disabledKinds_.clear();
  size_t others = 0;
  for (int i = 0; i < disabledCount; ++i) {
    int kind = 0;
    _in >> kind;
    readChecked(_in);
    // A repeated kind is skipped, not refused, which keeps the list free of duplicates as
    // enableFiring does.
    if (std::find(disabledKinds_.begin(), disabledKinds_.end(), kind) != disabledKinds_.end()) continue;
    if (kind < 1 || kind > MAX_KIND) {
      if (others >= MAX_OTHER_DISABLED_KINDS) throw std::runtime_error(CORRUPTED_RECORD);
      ++others;
    }
    disabledKinds_.push_back(kind);
  }
  readChecked(_in);

  findNodes(_entity);
  // The old slots go before the loop, since an empty record or an unknown type would otherwise
  // leave a former weapon in place.
  deleteSlots();
  for (int i = 0; i < slotCount; ++i) {
    int type = 0;
    float lastShot = 0.0f;
    int ammo = 0;
    _in >> type >> lastShot >> ammo;
    readChecked(_in);
    if (type == 0) continue;
    // The owner's model is the one given here, which install reaches through the owner. A slot
    // saved with 0 rounds was fired empty: it stays empty rather than becoming unlimited (an
    // unlimited weapon is saved with its count of 1000000 less the rounds fired).
    if (weapon_slot_c* slot = install(type, ammo, ammo != 0)) slot->lastShotTime = lastShot;
  }
}

// ----------------------------------------------------------------------------------------------
// Queries.

weapon_slot_c* weapon_system_c::getSlot(int _kind) const
{
  // The slot list is only as long as the highest kind installed so far, so a valid kind can still
  // lie beyond its end.
  if (_kind < 1 || size_t(_kind) > slots_.size()) return nullptr;
  return slots_[size_t(_kind) - 1].get();
}

bool weapon_system_c::isMachineGunReady() const
{
  return machineGun_ && now() > double(lastVolleyTime_) + double(machineGun_->period);
}

int weapon_system_c::getMachineGunBulletType() const { return machineGun_ ? machineGun_->bullet : 0; }

float weapon_system_c::getMachineGunBulletSpeed() const
{
  level_services_c* services = level();
  bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
  const bullet_type_c* type = bullets && machineGun_ ? bullets->getType(machineGun_->bullet) : nullptr;
  return type ? type->speed : 0.0f;
}

// A machine gun counts without a look at rounds, as it has none to run out of; a slot counts while
// it has at least one.
bool weapon_system_c::hasAnyWeapon() const
{
  if (machineGun_) return true;
  for (const auto& slot : slots_)
    if (slot && slot->ammo > 0) return true;
  return false;
}

bool weapon_system_c::hasLoadedWeapon(int _kind) const
{
  const weapon_slot_c* slot = getSlot(_kind);
  return slot && slot->ammo > 0;
}

// Joins three conditions: a round left, the load time passed, and the kind not switched off. The
// target searches and ratings go through here and so respect a disabled kind.
bool weapon_system_c::isWeaponReady(int _kind) const
{
  const weapon_slot_c* slot = getSlot(_kind);
  return slot && slot->ammo > 0 && now() >= double(slot->lastShotTime) + double(slot->def->load_time) &&
         !isFiringDisabled(_kind);
}

// Gives 0 for no weapon or no rounds, 1 while loading and 2 when loaded. Disabled kinds are not
// considered, so a weapon can be in state 2 while isWeaponReady says false.
int weapon_system_c::getWeaponState(int _kind, unsigned* _ammoOut) const
{
  const weapon_slot_c* slot = getSlot(_kind);
  if (_ammoOut) *_ammoOut = slot ? slot->ammo : 0;
  if (!slot || slot->ammo == 0) return 0;
  return now() >= double(slot->lastShotTime) + double(slot->def->load_time) ? 2 : 1;
}

bool weapon_system_c::canHitTarget(int _kind, game_object_c* _target) const
{
  if (!_target || !owner_ || !isWeaponReady(_kind)) return false;
  const weapon_slot_c* slot = getSlot(_kind);
  vec3_c toTarget = _target->getPosition() - owner_->getPosition();
  const float distance = toTarget.getMagnitude();
  // A target must lie within 60 percent of the reach, for example 1200 of 2000. chooseTarget uses
  // the same share for its cone search.
  if (distance > 0.6f * slot->def->reach) return false;
  // Row 2 of an orientation is the forward axis. The launcher next in turn decides the direction,
  // or the owner when the model has no launchers.
  vec3_c axis = slot->launchers.empty() ? owner_->getOrientation().getRow(2)
                                        : slot->launchers[size_t(slot->currentLauncher)]->getWorldOrientation().getRow(2);
  axis.normalize();
  if (distance > 0.0f) toTarget *= 1.0f / distance;
  // The cosine falls as the angle grows, so the limit is a minimum: 0.8 admits targets up to about
  // 37 degrees off the axis.
  return dot(axis, toTarget) >= rangeAngleCos_;
}

// ----------------------------------------------------------------------------------------------
// Firing.

void weapon_system_c::callOutOfAmmo(script_c& _script, int _kind) const
{
  lua_State* state = _script.getState();
  lua_getglobal(state, OUT_OF_AMMO_FUNCTION);
  if (!lua_isfunction(state, -1)) {
    // The value pushed by lua_getglobal must come off again even when it is no function, or the
    // stack would grow with each call.
    lua_pop(state, 1);
    return;
  }
  lua_pushnumber(state, double(owner_->getUID()));
  lua_pushnumber(state, double(_kind));
  // The function and its two arguments are on the stack in calling order, and the 2 tells call how
  // many arguments lie above the function.
  _script.call(nullptr, 2);
}

void weapon_system_c::hideSights()
{
  if (bombsight_) bombsight_->setFlags(null_object_c::VISIBLE, false);
  if (torpedoSight_) torpedoSight_->setFlags(null_object_c::VISIBLE, false);
}

// Spends a round first, then creates the projectile, places it at the launcher or the owner, and
// hands it its target. True means that the round was spent, even if no projectile could be
// created. False means that nothing was spent, though the sights are hidden when the weapon is
// empty or still loading.
bool weapon_system_c::fire(int _kind, game_object_c* _targetObject, const vec3_c* _targetPoint, bool _followCamera)
{
  weapon_slot_c* slot = getSlot(_kind);
  level_services_c* services = level();
  if (!slot || !owner_ || !services || !services->getObjectManager()) return false;
  const double time = services->getGameTime();
  const weapon_def_c& def = *slot->def;

  if (slot->ammo == 0 || time < double(slot->lastShotTime) + double(def.load_time)) {
    hideSights();
    return false;
  }

  --slot->ammo;
  if (slot->ammo == 0) {
    hideSights();
    // The script is told about the last round before its projectile exists, and not at all once
    // the mission is over.
    if (!services->isMissionOver() && services->getScript()) callOutOfAmmo(*services->getScript(), _kind);
  }
  slot->lastShotTime = float(time);

  game_object_c* projectile =
      services->getObjectManager()->spawnObject(PROJECTILE_NAME, def.missile.c_str(), nullptr);

  vec3_c position = owner_->getPosition();
  mat3x3_c orientation = owner_->getOrientation();
  if (!slot->launchers.empty()) {
    const size_t current = size_t(slot->currentLauncher);
    entity_c* launcher = slot->launchers[current];
    position = launcher->getWorldTransformation().getTranslation();
    orientation = launcher->getWorldOrientation();
    // There can be fewer dummies than launchers, so the index is checked. Dissolve 1 hides the
    // round that is leaving.
    if (current < slot->dummies.size()) {
      slot->dummies[current]->setDissolve(1.0f);
      // The dummy returns only if enough rounds remain for all those shown. With 2 launchers and 4
      // rounds, the shots leaving 3 and 2 bring theirs back; the shot leaving 1 does not and
      // lowers shownRounds to 1, and the last one lowers it to 0.
      if (slot->ammo > 0 && slot->ammo >= unsigned(slot->shownRounds)) {
        slot->reappearTimes[current] = float(time) + DUMMY_FADE_TIME;
      } else {
        slot->reappearTimes[current] = 0.0f;
        --slot->shownRounds;
      }
    }
    // The launchers take turns: with three of them the shots come from 0, 1, 2 and then 0 again.
    slot->currentLauncher = (slot->currentLauncher + 1) % int(slot->launchers.size());
  }

  vec3_c point = _targetPoint ? *_targetPoint : vec3_c(0, 0, 0);
  // Without any target the projectile is sent to a point straight ahead of the owner, not of the
  // launcher.
  if (!_targetObject && !_targetPoint) point = position + owner_->getOrientation().getRow(2) * NO_TARGET_DISTANCE;

  if (def.look_at_target) {
    vec3_c forward = (_targetObject ? _targetObject->getPosition() : point) - position;
    forward.normalize();
    // The axes are rebuilt around the new forward direction from the old right axis, which keeps
    // the roll close to the launcher's. Forward (0,0,1) with right (1,0,0) gives up (0,1,0).
    const vec3_c up = cross(forward, orientation.getRow(0));
    orientation.getRow(2) = forward;
    orientation.getRow(1) = up;
    orientation.getRow(0) = cross(up, forward);
  }

  if (projectile) {
    projectile->setPosition(position);
    projectile->setOrientation(orientation);
    // The same factor is applied to the velocity in getLaunchInfo and in the bomb and torpedo
    // target searches; a change here alone would make their predictions miss.
    projectile->setLinearVelocity(owner_->getLinearVelocity() * bombCoeff_);
    projectile->setAngularVelocity(owner_->getAngularVelocity());
    projectile->applyTransformation();
    projectile->setParent(owner_);

    // A torpedo receives its orientation, a bomb nothing beyond its placement, and the other kinds
    // a target. The casts leave a projectile that lacks the interface flying with its placement
    // alone.
    if (_kind == KIND_TORPEDO) {
      if (auto* torpedo = dynamic_cast<torpedo_launch_c*>(projectile)) torpedo->setLaunchOrientation(orientation);
    } else if (_kind != KIND_BOMB) {
      if (auto* missile = dynamic_cast<missile_target_c*>(projectile)) {
        if (!_targetObject) {
          missile->setTargetPoint(point);
        } else if (def.flak) {
          vec3_c intercept;
          // The lead uses three times the target's velocity: at distance 200 and speed 100 the
          // flight takes 2 seconds, so the point lies 6 seconds of target movement ahead.
          predictInterceptPoint(intercept, _targetObject->getPosition(), _targetObject->getLinearVelocity() * 3.0f,
                                position, def.max_speed_init);
          missile->setTargetPoint(intercept);
          // Compares the distance with 30 percent of the reach. For a reach of 2000 that is 600,
          // so a point 300 away halves the time to live, and one at 600 or more leaves it whole.
          const float t = (owner_->getPosition() - intercept).getMagnitude() / (def.reach * 0.3f);
          if (t < 1.0f) missile->scaleTimeToLive(t);
        } else {
          missile->setTargetObject(_targetObject);
        }
      }
    }
  }

  if (!def.sfx.sound_file.empty()) {
    if (level_effects_c* effects = services->getEffects()) {
      // Copied because the position is set for this shot, while the definition is shared by every
      // user of the weapon type.
      sfx_def_c sound = def.sfx;
      sound.position = position;
      effects->startSound(sound, 0, 1.0f);
    }
  }
  if (_followCamera && projectile) services->setFollowCamera(projectile, true, true);
  if (projectile) services->sendMultiplayerObject(projectile);
  return true;
}

// Relies on fireMachineGuns having checked the owner, the gun and the level. A uid of 0 means no
// effect of that sort.
void weapon_system_c::fireBullet(const vec3_c& _origin, entity_c* _barrel, const vec3_c& _aimPoint, int _visualUid,
                                 int _soundUid, const vec3_c* _effectOffset)
{
  level_services_c* services = level();
  mat4x3_c transform;
  transform.setIdentity();
  vec3_c forward = _aimPoint - _origin;
  forward.normalize();
  // The owner's right axis need not be perpendicular to the line of fire, so both cross products
  // are brought to unit length before they become rows of the transformation.
  vec3_c up = cross(forward, owner_->getOrientation().getRow(0));
  up.normalize();
  vec3_c right = cross(up, forward);
  right.normalize();
  transform.getRow(0) = right;
  transform.getRow(1) = up;
  transform.getRow(2) = forward;
  transform.getTranslation() = _origin;
  if (bullet_manager_c* bullets = services->getBulletManager()) bullets->fire(machineGun_->bullet, transform, owner_);

  // The offset is given in the owner's axes and applied after the bullet has been fired, so it
  // shifts the place of the sound and not the bullet's path.
  if (_effectOffset) transform.getTranslation() = _origin + *_effectOffset * owner_->getOrientation();
  level_effects_c* effects = services->getEffects();
  if (!effects) return;
  if (_visualUid != 0) {
    // The muzzle flash hangs on its barrel again (on the owner's model without barrels).
    effects->stopVisual(_visualUid, false);
    effects->attachVisual(_visualUid, _barrel ? _barrel : owner_->getEntity());
  }
  if (_soundUid != 0) {
    effects->stopSound(_soundUid);
    effects->playSound(_soundUid, &transform, 1.0f);
  }
}

// One volley fires every barrel at the same aim point, and the period runs per volley, not per
// barrel. Without barrels a single bullet starts from the owner's position.
void weapon_system_c::fireMachineGuns(const vec3_c& _aimPoint, const int* _visualUids, const int* _soundUids,
                                      int _count, const vec3_c* _effectOffset)
{
  if (!machineGun_ || !owner_ || !level()) return;
  const double time = now();
  if (!(time > double(lastVolleyTime_) + double(machineGun_->period))) return;
  // Stored before the barrels fire, so the whole volley counts as one shot in time.
  lastVolleyTime_ = float(time);

  // Gives 0 for a missing array or an index past _count, so a model may have more barrels than
  // there are effects.
  const auto uid = [&](const int* _uids, int _i) { return _uids && _i < _count ? _uids[_i] : 0; };
  if (barrels_.empty()) {
    fireBullet(owner_->getPosition(), nullptr, _aimPoint, uid(_visualUids, 0), uid(_soundUids, 0), _effectOffset);
    return;
  }
  for (size_t i = 0; i < barrels_.size(); ++i) {
    // The sounds are limited to the first two barrels, while each barrel with a uid gets its
    // flash.
    const int index = int(i);
    fireBullet(barrels_[i]->getWorldTransformation().getTranslation(), barrels_[i], _aimPoint,
               uid(_visualUids, index), index < 2 ? uid(_soundUids, index) : 0, _effectOffset);
  }
}

// ----------------------------------------------------------------------------------------------
// Aiming.

void weapon_system_c::update(const vec3_c* _aimPoint)
{
  const float time = float(now());
  for (const auto& slot : slots_) {
    if (!slot) continue;
    for (size_t i = 0; i < slot->dummies.size(); ++i) {
      float& reappear = slot->reappearTimes[i];
      // 0 marks a dummy with nothing pending: it is either fully shown or hidden for good.
      if (reappear == 0.0f) continue;
      if (time < reappear) {
        // The fourth power keeps the round almost hidden at first and brings it in late: with 2
        // seconds left x is 0 and the dissolve 1, with 1 second left x is 0.5 and the dissolve
        // still 0.9375, and at the end it reaches 0.
        const float x = 1.0f - (reappear - time) * 0.5f;
        slot->dummies[i]->setDissolve(1.0f - x * x * x * x);
      } else {
        slot->dummies[i]->setDissolve(0.0f);
        reappear = 0.0f;
      }
    }
  }
  if (_aimPoint && owner_ && (vrot_ || hrot_)) aimTurrets(*_aimPoint);
}

// Turns the nodes towards the point by at most one frame's step. With two nodes one takes the
// heading and the other the pitch; a single node takes both. The direction is measured from the
// owner's position, not from the node's.
void weapon_system_c::aimTurrets(const vec3_c& _aimPoint)
{
  vec3_c d = _aimPoint - owner_->getPosition();
  d.normalize();
  const auto parentFrame = [&](entity_c* _node) -> mat3x3_c {
    // Local angles are relative to the parent, so the target direction must be seen in the
    // parent's frame; a node without a parent is measured against the owner.
    return _node->getParent() ? _node->getParent()->getWorldOrientation() : owner_->getOrientation();
  };

  if (vrot_ && hrot_) {
    const float targetHeading = anglesInFrame(d, parentFrame(hrot_)).h;
    float heading = approachAngle(hpb_c(hrot_->getLocalDirection()).h, targetHeading, hrotSpeed_);
    if (horizStops_) {
      // The stops are symmetrical: an angle of 1.0 bounds the heading to -1.0..1.0. Beyond the
      // hold margin the gun swings back to the middle instead of waiting at the stop.
      heading = holdAtStop(heading, -horizStopsAngle_, false);
      heading = holdAtStop(heading, horizStopsAngle_, true);
    }
    turnNode(hrot_, hpb_c(heading, 0.0f, 0.0f));

    // Read after the horizontal node has been turned, so keep this order for a model whose
    // vertical node hangs below the horizontal one.
    const float targetPitch = anglesInFrame(d, parentFrame(vrot_)).p;
    float pitch = approachAngle(hpb_c(vrot_->getLocalDirection()).p, targetPitch, vrotSpeed_);
    if (lowStop_) pitch = holdAtStop(pitch, lowStopAngle_, false);
    if (highStop_) pitch = holdAtStop(pitch, highStopAngle_, true);
    turnNode(vrot_, hpb_c(0.0f, pitch, 0.0f));
    return;
  }

  entity_c* node = hrot_ ? hrot_ : vrot_;
  const hpb_c target = anglesInFrame(d, parentFrame(node));
  const hpb_c current(node->getLocalDirection());
  float heading = approachAngle(current.h, target.h, hrotSpeed_);
  float pitch = approachAngle(current.p, target.p, vrotSpeed_);
  // A single node stays at its stops however far the target is beyond them; the swing back to 0
  // belongs to the pair of nodes alone.
  if (lowStop_) pitch = std::max(pitch, lowStopAngle_);
  if (highStop_) pitch = std::min(pitch, highStopAngle_);
  // std::clamp needs its lower bound not above the upper one, so the horizontal stop angle must
  // not be negative.
  if (horizStops_) heading = std::clamp(heading, -horizStopsAngle_, horizStopsAngle_);
  turnNode(node, hpb_c(heading, pitch, 0.0f));
}

// Steers by hand: the two arguments scale the turning speeds directly, without the frame time, so
// a caller that wants even movement has to put it into them. Does nothing unless both nodes exist.
void weapon_system_c::rotateGuns(float _vertical, float _horizontal)
{
  if (!vrot_ || !hrot_) return;
  float heading = hpb_c(hrot_->getLocalDirection()).h + hrotSpeed_ * _horizontal;
  if (horizStops_) heading = std::clamp(heading, -horizStopsAngle_, horizStopsAngle_);
  turnNode(hrot_, hpb_c(heading, 0.0f, 0.0f));

  // Here the low stop bounds the pitch from above and the high stop from below.
  float pitch = hpb_c(vrot_->getLocalDirection()).p + vrotSpeed_ * _vertical;
  if (lowStop_ && pitch > lowStopAngle_) pitch = lowStopAngle_;
  if (highStop_ && pitch < highStopAngle_) pitch = highStopAngle_;
  turnNode(vrot_, hpb_c(0.0f, pitch, 0.0f));
}

float weapon_system_c::approachAngle(float _current, float _target, float _speed) const
{
  // A speed of 0 stands for no limit, so the gun jumps straight to the target angle.
  if (std::fabs(_speed) < EPSILON) return _target;
  level_services_c* services = level();
  const float step = float(services ? services->getFrameStep() : 0.0) * _speed;
  // More than half a turn apart, the shorter way leads across the seam at PI. From -3.0 towards
  // 3.0 with a step of 0.1 the angle goes to -3.1, returned as about 3.18, instead of climbing
  // through 0.
  if (std::fabs(_target - _current) > PI) {
    if (_current < 0.0f) {
      const float result = _current - step;
      return result < 0.0f ? result + TWO_PI : result;
    }
    const float result = _current + step;
    return result > TWO_PI ? result - TWO_PI : result;
  }
  // The limit at the target stops the step from overshooting, which would make the gun swing to
  // and fro around it.
  if (_current < _target) return std::min(_current + step, _target);
  return std::max(_current - step, _target);
}

// Describes a shot from the unit itself; fillLaunchInfo afterwards adds the weapon's values and,
// with launchers, replaces the position and the forward axis.
void weapon_system_c::getLaunchInfo(launch_info_c& _info, game_object_c* _unit) const
{
  _info.position = _unit->getPosition();
  _info.forward = _unit->getOrientation().getRow(2);
  _info.velocity = _unit->getLinearVelocity() * bombCoeff_;
}

void weapon_system_c::fillLaunchInfo(launch_info_c& _info, const weapon_slot_c& _slot) const
{
  if (!_slot.launchers.empty()) {
    // The launcher next in turn is used, the same one from which fire will release the projectile.
    entity_c* launcher = _slot.launchers[size_t(_slot.currentLauncher)];
    _info.position = launcher->getWorldTransformation().getTranslation();
    _info.forward = launcher->getWorldOrientation().getRow(2);
  }
  const weapon_def_c& def = *_slot.def;
  // A projectile without an initial speed has no time budget (rather than reach / 0).
  _info.timeBudget = def.max_speed_init > 0.0f ? def.reach / def.max_speed_init : 0.0f;
  // A weapon with reach 2000 and initial speed 200 has been given a budget of 10 seconds above,
  // which is its time to live.
  _info.speed = def.max_speed_init;
  _info.drag = def.drag_coeff;
  _info.range = def.range;
  _info.maxSubmergeSpeed = def.max_submerge_speed;
}

// Follows the fall in small steps until the path meets the terrain or height 0. False when there
// is no level, no time budget, too little height at the start, or the life runs out first. The
// caller must set the step fields, and smallestStep above 0 is what makes the loop end.
bool weapon_system_c::predictImpact(const launch_info_c& _info, vec3_c* _pointOut, float* _timeOut,
                                    vec3_c* _velocityOut) const
{
  level_services_c* services = level();
  if (!services) return false;
  float budget = _info.timeBudget;
  if (!(budget > 0.0f)) return false;
  vec3_c p = _info.position;
  vec3_c v = _info.velocity;
  world_c* world = services->getPhysicsWorld();
  const vec3_c g = world ? world->getGravity() : vec3_c(0, 0, 0);
  float h = services->getTerrainHeightAt(p.x, p.z);
  if (p.y - h < MIN_DROP_HEIGHT) return false;

  while (budget > 0.0f && p.y > h && p.y > 0.0f) {
    // The steps shrink near the ground for a finer impact point. With a scale of 500 and limits of
    // 0.05 and 2, a height of 1500 gives 2 seconds, 100 gives 0.2 and 10 gives 0.05.
    const float step = std::max(std::min((p.y - h) / _info.stepScale, _info.largestStep), _info.smallestStep);
    budget -= step;
    // The position moves with the velocity from the start of the step; gravity and drag change the
    // velocity afterwards for the next one.
    p += v * step;
    v += (g - v * _info.drag) * step;
    h = services->getTerrainHeightAt(p.x, p.z);
  }
  if (budget < 0.0f) return false;
  // A path that ended below height 0 is reported at exactly 0, which the torpedo methods use as
  // their sign of a hit on water; otherwise the terrain height is given.
  if (_pointOut) *_pointOut = vec3_c(p.x, p.y < 0.0f ? 0.0f : h, p.z);
  if (_timeOut) *_timeOut = _info.timeBudget - budget;
  if (_velocityOut) *_velocityOut = v;
  return true;
}

// ----------------------------------------------------------------------------------------------
// Ratings and targets.

float weapon_system_c::rateShotKind1(launch_info_c& _info) const
{
  if (!_info.target || !(isWeaponReady(1) || isWeaponReady(2))) return 0.0f;
  const weapon_slot_c* slot = getSlot(1) ? getSlot(1) : getSlot(2);
  fillLaunchInfo(_info, *slot);
  game_object_c& target = *_info.target;
  const vec3_c missileVelocity = _info.forward * _info.speed;
  // Passing the two velocities as the segment's ends gives the time of closest approach. With the
  // target 1000 ahead at rest and a missile speed of 200, it is 5 seconds. Equal velocities give
  // 0, which the next test refuses.
  const float t = projectionParameter(target.getPosition(), _info.position, target.getLinearVelocity(), missileVelocity);
  if (t <= 0.3f || t > _info.timeBudget) return 0.0f;
  vec3_c a, b;
  const float m = movingPointsDistance(_info.position, target.getPosition(), missileVelocity, target.getLinearVelocity(),
                                       t, a, b);
  if (m < _info.range) return 1.0f;
  const float extent = target.getExtent();
  if (m - _info.range > extent) return 0.0f;
  // Within the weapon's range the rating is 1, then it falls over one target extent: with range 10
  // and extent 20, a closest distance of 20 gives x = 0.5 and a rating of 0.75.
  const float x = (m - _info.range) / extent;
  return 1.0f - x * x;
}

// Rates a bomb released now by how far its predicted impact lies from the target's present
// position; the target's movement during the fall is not counted. _pointOut is written once an
// impact is found, even when the rating is 0.
float weapon_system_c::rateShotKind5(launch_info_c& _info, vec3_c* _pointOut) const
{
  if (!_info.target || !isWeaponReady(KIND_BOMB)) return 0.0f;
  fillLaunchInfo(_info, *getSlot(KIND_BOMB));
  _info.stepScale = 500.0f;
  _info.largestStep = 2.0f;
  _info.smallestStep = 0.05f;
  vec3_c impact;
  if (!predictImpact(_info, &impact, nullptr, nullptr)) return 0.0f;
  if (_pointOut) *_pointOut = impact;
  const vec3_c miss = impact - _info.target->getPosition();
  const float q = dot(miss, miss);
  const float range2 = _info.range * _info.range;
  if (range2 > q) return 1.0f;
  const float r = _info.target->getExtent() * 0.5f;
  // Works on squares to spare the roots. With range 10 and extent 20, r is 10: a miss of 12 gives
  // 144 - 100 = 44 and a rating of 0.56, and from a miss of about 14.1 on it is 0.
  if (q - range2 > r * r) return 0.0f;
  return 1.0f - (q - range2) / (r * r);
}

// Rates a torpedo in two stages: the fall to the water, then a level run from the impact point
// along the launch direction at the weapon's speed.
float weapon_system_c::rateShotKind6(launch_info_c& _info) const
{
  if (!_info.target || !isWeaponReady(KIND_TORPEDO)) return 0.0f;
  fillLaunchInfo(_info, *getSlot(KIND_TORPEDO));
  _info.stepScale = 1000.0f;
  _info.largestStep = 1.0f;
  _info.smallestStep = 0.05f;
  vec3_c impact, velocity;
  float fallTime = 0.0f;
  if (!predictImpact(_info, &impact, &fallTime, &velocity)) return 0.0f;
  // An impact height other than 0 means land, and a torpedo that enters the water too fast is
  // ruled out as well.
  if (impact.y != 0.0f || velocity.getMagnitude() > _info.maxSubmergeSpeed) return 0.0f;
  vec3_c run(_info.forward.x, 0.0f, _info.forward.z);
  run.normalize();
  run *= _info.speed;
  game_object_c& target = *_info.target;
  const float t = projectionParameter(target.getPosition(), impact, target.getLinearVelocity(), run);
  // The fall has used up part of the life: of 20 seconds with a fall of 4, the run has 16 left.
  if (t <= 0.0f || t > _info.timeBudget - fallTime) return 0.0f;
  vec3_c a, b;
  const float m = movingPointsDistance(impact, target.getPosition(), run, target.getLinearVelocity(), t, a, b);
  // Answered before the division, which would be 0 by 0 for a target without extent.
  if (m == 0.0f) return 1.0f;
  const float r = target.getExtent() * 0.5f;
  if (m > r) return 0.0f;
  // With extent 20, a run that passes 5 from the target's centre gives 1 - 25 / 100 = 0.75.
  return 1.0f - (m * m) / (r * r);
}

namespace {

// A target must be alive, have energy left and carry a negative IFF value; the cone, bomb and
// torpedo searches all apply this test.
bool qualifies(const game_object_c* _candidate)
{
  return _candidate && !_candidate->isKilled() && _candidate->getEnergy() != 0.0f && _candidate->getIFF() < 0;
}

}  // namespace

// Picks the candidate closest to the forward axis, not the nearest one; of equal cosines the first
// in the list stays. _cone is the cosine of the half angle allowed at point-blank range.
game_object_c* weapon_system_c::coneSearch(const std::vector<game_object_c*>& _candidates, const vec3_c& _origin,
                                           const vec3_c& _forward, float _cone, float _limit) const
{
  game_object_c* best = nullptr;
  float bestCos = -100.0f;
  const float limit2 = _limit * _limit;
  vec3_c forward = _forward;
  forward.normalize();
  for (game_object_c* candidate : _candidates) {
    if (!qualifies(candidate)) continue;
    vec3_c to = candidate->getPosition() - _origin;
    const float distance2 = dot(to, to);
    if (!(distance2 < limit2)) continue;
    to.normalize();
    const float c = dot(forward, to);
    // The cone narrows with distance. With _cone 0.5 and a limit of 1000, the cosine must exceed
    // 0.5 close by, 0.625 at 500, and nearly 1 just short of the limit.
    if (c > (distance2 / limit2) * (1.0f - _cone) + _cone && c > bestCos) {
      bestCos = c;
      best = candidate;
    }
  }
  return best;
}

// Hides both sights first, so one stays visible only while its search shows it again. _cone serves
// the missile kinds alone, and bombs ignore _candidates because their search asks the object
// manager around the impact point.
game_object_c* weapon_system_c::chooseTarget(int _kind, const std::vector<game_object_c*>& _candidates,
                                             const vec3_c* _origin, const vec3_c* _forward, float _cone)
{
  if (!owner_ || !isWeaponReady(_kind)) {
    hideSights();
    return nullptr;
  }
  hideSights();
  const vec3_c origin = _origin ? *_origin : owner_->getPosition();
  const vec3_c forward = _forward ? *_forward : owner_->getOrientation().getRow(2);
  const weapon_slot_c* slot = getSlot(_kind);
  if (_kind == KIND_BOMB) return slot->ammo > 0 ? chooseBombTarget(origin, forward) : nullptr;
  if (_kind == KIND_TORPEDO) return slot->ammo > 0 ? chooseTorpedoTarget(_candidates, origin, forward) : nullptr;
  return coneSearch(_candidates, origin, forward, _cone, 0.6f * slot->def->reach);
}

// The cone search again, limited to 60 percent of the bullet's range, for example 600 of 1000.
game_object_c* weapon_system_c::chooseGunTarget(const std::vector<game_object_c*>& _candidates, const vec3_c* _origin,
                                                const vec3_c* _forward, float _cone) const
{
  if (!owner_ || !isMachineGunReady()) return nullptr;
  level_services_c* services = level();
  bullet_manager_c* bullets = services ? services->getBulletManager() : nullptr;
  const bullet_type_c* type = bullets ? bullets->getType(machineGun_->bullet) : nullptr;
  if (!type) return nullptr;
  const vec3_c origin = _origin ? *_origin : owner_->getPosition();
  const vec3_c forward = _forward ? *_forward : owner_->getOrientation().getRow(2);
  return coneSearch(_candidates, origin, forward, _cone, 0.6f * type->range);
}

// Predicts where a bomb released now would land and looks for targets there, whatever lies ahead
// of the owner.
game_object_c* weapon_system_c::chooseBombTarget(const vec3_c& _origin, const vec3_c& _forward)
{
  launch_info_c info;
  info.velocity = owner_->getLinearVelocity() * bombCoeff_;
  info.position = _origin;
  info.forward = _forward;
  // Called after the origin and the forward axis are set, since the launcher's values must replace
  // them when there is one.
  fillLaunchInfo(info, *getSlot(KIND_BOMB));
  info.stepScale = 500.0f;
  info.largestStep = 2.0f;
  info.smallestStep = 0.05f;
  vec3_c impact;
  if (!predictImpact(info, &impact, nullptr, nullptr)) return nullptr;
  // The sight marks the impact even if no target is found there.
  if (bombsight_) {
    bombsight_->setTranslation(impact);
    bombsight_->setFlags(null_object_c::VISIBLE, true);
  }
  object_manager_c* objects = level()->getObjectManager();
  if (!objects) return nullptr;
  std::vector<game_object_c*> found;
  objects->findObjects(found, impact, info.range, BOMB_TARGET_MASK, true);
  game_object_c* best = nullptr;
  float bestScore = 1000000.0f;
  for (game_object_c* candidate : found) {
    if (candidate == owner_ || !qualifies(candidate) || candidate->getCollisionDamageOff() != 0) continue;
    const vec3_c miss = candidate->getPosition() - impact;
    const float half = candidate->getExtent() * 0.5f;
    // Subtracting the squared half extent favours large targets: extent 20 at a miss of 12 scores
    // 144 - 100 = 44 and beats extent 4 at a miss of 8 with 64 - 4 = 60. The score may be
    // negative.
    const float score = dot(miss, miss) - half * half;
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

// Uses the same fall and run as rateShotKind6, but takes the target the torpedo would reach after
// the shortest run. The sight appears for a valid water entry, with or without a target.
game_object_c* weapon_system_c::chooseTorpedoTarget(const std::vector<game_object_c*>& _candidates,
                                                    const vec3_c& _origin, const vec3_c& _forward)
{
  launch_info_c info;
  info.velocity = owner_->getLinearVelocity() * bombCoeff_;
  info.position = _origin;
  info.forward = _forward;
  fillLaunchInfo(info, *getSlot(KIND_TORPEDO));
  info.stepScale = 1000.0f;
  info.largestStep = 1.0f;
  info.smallestStep = 0.05f;
  vec3_c impact, velocity;
  float fallTime = 0.0f;
  if (!predictImpact(info, &impact, &fallTime, &velocity)) return nullptr;
  if (impact.y != 0.0f || velocity.getMagnitude() > info.maxSubmergeSpeed) return nullptr;
  if (torpedoSight_) {
    torpedoSight_->setTranslation(impact);
    torpedoSight_->setFlags(null_object_c::VISIBLE, true);
  }
  vec3_c run = owner_->getOrientation().getRow(2);
  run.normalize();
  run *= info.speed;
  game_object_c* best = nullptr;
  // Doubles as a limit: the score is a squared distance, so a run of 1000 or more is not chosen.
  float bestScore = 1000000.0f;
  for (game_object_c* candidate : _candidates) {
    if (!qualifies(candidate) || !(candidate->getCategory() & TORPEDO_TARGET_MASK)) continue;
    const float t = projectionParameter(candidate->getPosition(), impact, candidate->getLinearVelocity(), run);
    if (t <= 0.0f || t > info.timeBudget - fallTime) continue;
    vec3_c meeting, targetThen;
    const float miss =
        movingPointsDistance(impact, candidate->getPosition(), run, candidate->getLinearVelocity(), t, meeting, targetThen);
    // A run that passes outside half the target's extent counts as a miss, however short it is.
    if (miss > candidate->getExtent() * 0.5f) continue;
    // Measured from the impact to the torpedo's own place at the closest approach, so the length
    // of the run decides and not how near it passes.
    const vec3_c runDistance = meeting - impact;
    const float score = dot(runDistance, runDistance);
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}
