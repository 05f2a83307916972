/*
 * Flies the bullets of a level and applies their hits. The configuration fills the table of types,
 * firing takes a record from its type's spare list or makes one, and each update reads the ray's
 * last result before moving the ray on. A finished bullet goes back to the spare list with its
 * view and ray, so both are reused. Live and spare records refer to their type by position, so the
 * table must outlast them. The counts of remote bullets and fly-by sounds are raised and lowered
 * by hand along this path.
 */
#include "game/objects/bullet_manager.h"

#include "game/objects/net/game_messages.h"

#include <algorithm>
#include <cfloat>

#include "app/net/game_net_manager.h"
#include "app/net/net_message.h"
#include "app/object/app_object.h"
#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "game/objects/object_collisions.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"
#include "scene/physics/sensor.h"
#include "scene/physics/world.h"

namespace {

// Keeps a ray that just touches the water plane from counting as a crossing.
constexpr float EPS = FLT_EPSILON;

// Without an application instance the answer is false.
bool debugLethalBullets()
{
  const app_c* app = app_c::getInstance();
  return app && app->getSettings().debug.lethalBullets;
}

}  // namespace

bullet_c::bullet_c() { transform.setIdentity(); }

// The view is owned here, but an aggregate may still hold it; deleteRecord detaches it first and
// leaves null, which makes this delete harmless.
bullet_c::~bullet_c() { delete view; }

bullet_manager_c::bullet_manager_c(level_services_c& _level) : level_(_level) {}

bullet_manager_c::~bullet_manager_c() { clear(); }

// --- Configuration.

bool bullet_manager_c::addType(int _id, std::unique_ptr<bullet_type_c> _type)
{
  // Ids start at 1 and are stored one lower. Adding id 5 first leaves empty slots for 1 to 4,
  // which can be filled later; an occupied slot refuses a second definition.
  if (_id < 1 || _id > MAX_TYPE || !_type) return false;
  if (types_.size() < size_t(_id)) types_.resize(size_t(_id));
  if (types_[_id - 1]) return false;
  types_[_id - 1] = std::move(_type);
  return true;
}

// Returns the table's size as the mark for "no slot": with three types, id 3 gives 2, while 0 and
// 4 give 3. A valid slot may still hold null.
size_t bullet_manager_c::slotOf(int _id) const
{
  // The id is tested before 1 is taken from it: a script or a peer may hand any int.
  return _id >= 1 && size_t(_id) <= types_.size() ? size_t(_id) - 1 : types_.size();
}

const bullet_type_c* bullet_manager_c::getType(int _id) const
{
  const size_t slot = slotOf(_id);
  return slot < types_.size() ? types_[slot].get() : nullptr;
}

void bullet_manager_c::readConfig(script_c& _script)
{
  // Read before the types, because a type marked as affected by difficulty has its power scaled
  // while it is read. A later change of difficulty does not alter that power.
  powerFactors_[0] = _script.getFloat(POWER_MOD_EASY, 1.5f);
  powerFactors_[1] = _script.getFloat(POWER_MOD_MEDIUM, 1.0f);
  powerFactors_[2] = _script.getFloat(POWER_MOD_HARD, 0.75f);

  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(TYPES_GLOBAL, i, nullptr);
    if (!entry) break;
    const std::string table = entry;
    const int id = _script.getTableInt(table.c_str(), "type", 0);
    // Id 0 or one above the last ends the list of types; a negative one is refused by addType
    // and the reading goes on.
    if (id == 0 || id > MAX_TYPE) break;
    auto type = std::make_unique<bullet_type_c>();
    type->mask = uint32_t(_script.getTableInt(table.c_str(), "mask", 0));
    type->power = _script.getTableFloat(table.c_str(), "power", 1.0f);
    type->speed = _script.getTableFloat(table.c_str(), "speed", 100.0f);
    type->range = _script.getTableFloat(table.c_str(), "range", 300.0f);
    if (_script.getTableBool(table.c_str(), "difficulty_affected", false))
      type->power *= getPowerFactor(level_.getDifficultyLevel());
    const char* views = _script.getTableString(table.c_str(), "views", nullptr);
    if (views) {
      const std::string viewsTable = views;
      for (int v = 0;; ++v) {
        const char* file = _script.getArrayString(viewsTable.c_str(), v, nullptr);
        if (!file) break;
        type->views.push_back(file);
      }
    }
    // The result is ignored, so of two tables with the same id the first one stands.
    addType(id, std::move(type));
  }

  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(FLY_BY_GLOBAL, i, nullptr);
    if (!entry) break;
    const std::string table = entry;
    const int id = _script.getTableInt(table.c_str(), "type", 0);
    const bullet_type_c* known = getType(id);
    // A fly-by sound of an undefined type ends the whole reading.
    if (!known) return;
    sfx_def_c sound;
    sound.name = table;
    sound.read(_script, table.c_str());
    // The type is known to exist here, so slotOf gives a valid index; getType itself hands out
    // const access.
    if (!sound.sound_file.empty()) types_[slotOf(id)]->flyBySounds.push_back(sound);
  }

  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(HITS_GLOBAL, i, nullptr);
    if (!entry) break;
    const std::string table = entry;
    const int material = _script.getTableInt(table.c_str(), "material", 0);
    const int bullet = _script.getTableInt(table.c_str(), "bullet", 0);
    vfx_def_c visual;
    visual.name = table;
    visual.read(_script, table.c_str());
    // One table may describe a visual, a sound or both; a part without a file name is left out.
    if (!visual.effect_file.empty()) hits_.addVisual(material, bullet, visual);
    sfx_def_c sound;
    sound.name = table;
    sound.read(_script, table.c_str());
    if (!sound.sound_file.empty()) hits_.addSound(material, bullet, sound);
  }
}

// --- Firing.

void bullet_manager_c::writeFiredMessage(net_message_c& _message, uint16_t _sender, int _type,
                                         const mat4x3_c& _transform, const game_object_c* _shooter)
{
  game_message::bullet_fired_s shot;
  shot.sender = int16_t(_sender);
  shot.bulletType = _type;
  shot.transform = _transform;
  // A missing, killed or spent shooter is sent as uid 0.
  const bool alive = _shooter && !_shooter->isKilled() && _shooter->getEnergy() > 0.0f;
  shot.shooter = alive ? _shooter->getUID() : 0u;
  game_message::write(_message, shot);
}

void bullet_manager_c::fire(int _type, const mat4x3_c& _transform, game_object_c* _shooter)
{
  bool remote = false;
  if (level_.hasSession()) {
    remote = (_type & REMOTE_FLAG) != 0;
    // The flag shares the number with the type id, so it has to go before slotOf sees the id. A
    // shot marked remote is not announced again.
    _type &= ~REMOTE_FLAG;
    GameNetManager* net = level_.getNetManager();
    // A transport that is not open (a lost connection) cannot announce the shot; the bullet still
    // flies here.
    if (!remote && net && net->isOpen()) {
      net_message_c message;
      writeFiredMessage(message, net->getOwnId(), _type, _transform, _shooter);
      net->send(FIRED_MESSAGE, message, true, false, false);
    }
  }

  const size_t index = slotOf(_type);
  if (index >= types_.size() || !types_[index]) return;
  // The cap holds back remote shots alone; local ones are not limited here.
  if (remote && remoteLive_ >= MAX_REMOTE_BULLETS) return;
  bullet_type_c& type = *types_[index];

  // A spare record of the type, else a new one. The view is loaded before anything else changes,
  // so that a view file that fails to load leaves every record where it was.
  std::unique_ptr<bullet_c> made;
  bullet_c* record = nullptr;
  if (type.freeRecords.empty()) {
    made = std::make_unique<bullet_c>();
    record = made.get();
  } else {
    record = type.freeRecords.front().get();
  }
  // A record gets its view once, chosen at random, and keeps it through later reuse. The model
  // file is loaded when first chosen and cloned after that; if it gives no model, the bullet flies
  // without a view.
  if (!record->view && !type.views.empty()) {
    const size_t view = randomUint(0, uint32_t(type.views.size() - 1));
    if (type.viewModels.size() != type.views.size()) type.viewModels.resize(type.views.size());
    std::unique_ptr<null_object_c>& model = type.viewModels[view];
    if (!model) model.reset(null_object_c::load(type.views[view]));
    if (model) record->view = model->clone();
  }

  // A reused record still carries its last flight, so the flight's fields are all written afresh.
  record->remote = remote;
  record->typeIndex = int(index);
  record->transform = _transform;
  // The shooter is kept as a uid with its manager rather than as a pointer, and looked up again in
  // each update, since it may be gone before the bullet lands.
  record->shooterUid = _shooter ? _shooter->getUID() : 0;
  record->shooterManager = _shooter ? _shooter->getManager() : nullptr;
  record->firingTime = float(level_.getGameTime());
  record->flyBySound = 0;
  record->waterCrossed = false;
  // The shooter's speed is added as a plain number along the bullet's own axis: 100 from the type
  // and 50 from the shooter make 150.
  record->speed = type.speed + (_shooter ? _shooter->getLinearSpeed() : 0.0f);

  // A negative range in the configuration gives a ray of no length rather than one backwards.
  const float length = std::max(
      std::min(std::max(float(level_.getSubStepLength()) * record->speed * RAY_MARGIN, MIN_RAY), type.range), 0.0f);
  const vec3_c origin = _transform.getTranslation();
  // Row 2 of the transform is the direction of flight, here and in update.
  const vec3_c ray = _transform.getRow(2) * length;
  // The mask is set once, when the ray is made. That is enough because a record returns to the
  // spare list of its own type.
  if (!record->ray) {
    record->ray = std::make_unique<sensor_c>(RAY_NAME, origin, ray, level_.getPhysicsWorld(), nullptr);
    record->ray->setCategoryBits(RAY_CATEGORY);
    record->ray->setCollideBits(type.mask);
    record->ray->setClosestHit(true);
  } else {
    record->ray->setRay(origin, ray);
  }
  record->ray->enable(true);

  if (record->view) {
    if (aggregate_c* scene = level_.getObjectScene()) scene->addObject(record->view);
    record->view->setWorldTransformation(_transform, true, true);
  }

  // The record joins the live list as the last step, once its view and ray are ready. Splicing
  // moves the list node itself, so the record stays at the same address.
  if (made)
    live_.push_back(std::move(made));
  else
    live_.splice(live_.end(), type.freeRecords, type.freeRecords.begin());
  if (remote) ++remoteLive_;
}

// --- Flight.

game_object_c* bullet_manager_c::shooterOf(const bullet_c& _bullet)
{
  return _bullet.shooterUid && _bullet.shooterManager ? _bullet.shooterManager->findKept(_bullet.shooterUid) : nullptr;
}

void bullet_manager_c::hit(bullet_c& _bullet, const bullet_type_c& _type, game_object_c* _object,
                           game_object_c* _shooter)
{
  // Plays the effects first and then decides on damage, so a remote bullet is seen and heard to
  // hit but takes no energy here.
  const double now = level_.getGameTime();
  const vec3_c point = _bullet.ray->getHitPosition();
  // One hit effect per object in each HIT_EFFECT_PERIOD; scenery always shows its effects.
  bool effects = true;
  if (_object) {
    // The object keeps the time of its last effect, so several bullets striking it together share
    // one period. Damage is not held back by this.
    effects = now > _object->getLastCollisionEffectTime() + HIT_EFFECT_PERIOD;
    if (effects) _object->setLastCollisionEffectTime(now);
  }
  if (effects)
    hits_.play(level_.getEffects(), object_collisions_c::surfaceOf(_bullet.ray->getHitCollider()),
               _bullet.typeIndex + 1, point);

  if (level_.isMissionOver() || !level_.getScript() || _bullet.remote || !_object ||
      _object->getCollisionDamageOff())
    return;
  float damage = _type.power;
  // IFF values of the same sign mark friends: 1 and 1 give 1 and reduce the damage, 1 and -1 do
  // not, and a 0 on either side leaves it whole. An unknown shooter counts as a friend. The wide
  // type keeps the product from overflowing.
  if (!_shooter || static_cast<long long>(_shooter->getIFF()) * _object->getIFF() > 0) damage *= FRIENDLY_FACTOR;
  if (_shooter && _shooter->getType() == OBJ_PLAYER_FIGHTER && debugLethalBullets()) damage *= LETHAL_FACTOR;
  _object->hit(damage, _shooter, &point);
}

void bullet_manager_c::update(double _gameTime, double /*_step*/)
{
  vec3_c camera(0, 0, 0);
  const bool hasCamera = level_.getViewCameraPosition(camera);
  const float nominalStep = float(level_.getSubStepLength());
  level_effects_c* fx = level_.getEffects();
  object_manager_c* objects = level_.getObjectManager();

  // The loop header does not advance the iterator: endBullet returns the next one, and a surviving
  // bullet steps on at the bottom.
  for (auto it = live_.begin(); it != live_.end();) {
    bullet_c& bullet = **it;
    const bullet_type_c& type = *types_[size_t(bullet.typeIndex)];
    game_object_c* shooter = shooterOf(bullet);

    vec3_c origin, vector;
    bullet.ray->getRay(origin, vector);
    vec3_c end = origin + vector;
    if (collider_c* collider = bullet.ray->getHitCollider()) {
      game_object_c* object = object_collisions_c::findColliderObject(collider, objects);
      // The path is cut at the hit point, so the water test below covers the part up to the
      // relative and not beyond.
      if (object && shooter && object_collisions_c::areRelated(object, shooter)) {
        // The shooter's own family: the bullet flies on through it.
        end = bullet.ray->getHitPosition();
      } else {
        hit(bullet, type, object, shooter);
        it = endBullet(it);
        continue;
      }
    }

    // Water lies at y = 0, and a negative product means the two ends are on opposite sides. From y
    // = 4 to y = -1, t is 4 / 5 = 0.8 of the way. The flag keeps this to one splash per flight.
    if (!bullet.waterCrossed && origin.y * end.y < -EPS) {
      bullet.waterCrossed = true;
      const float t = -origin.y / (end.y - origin.y);
      hits_.play(fx, bullet_hit_table_c::WATER_MATERIAL, bullet.typeIndex + 1,
                 vec3_c(origin.x + (end.x - origin.x) * t, 0.0f, origin.z + (end.z - origin.z) * t));
    }

    // Distance comes from the time since firing, so rounding does not pile up from step to step:
    // 0.5 at speed 200 is 100.
    const float travelled = float(_gameTime - double(bullet.firingTime)) * bullet.speed;
    if (travelled > type.range - RANGE_MARGIN) {
      it = endBullet(it);
      continue;
    }

    const float length = std::max(nominalStep * bullet.speed * RAY_MARGIN, MIN_RAY);
    // The ray is clipped at the range: after 290 of 300, a length of 20 leaves a reach of 300 and
    // a ray of 10.
    const float reach = std::min(travelled + length, type.range);
    const vec3_c& axis = bullet.transform.getRow(2);
    const vec3_c position = bullet.transform.getTranslation() + axis * travelled;
    bullet.ray->setRay(position, axis * (reach - travelled));
    if (bullet.view) {
      mat4x3_c placed = bullet.transform;
      placed.getTranslation() = position;
      bullet.view->setWorldTransformation(placed, true, true);
    }

    // The count limits how many fly-by sounds are held at once, and a bullet holds one at most.
    if (level_.hasSoundSystem() && hasCamera && flyByCount_ < MAX_FLY_BY && !type.flyBySounds.empty() &&
        bullet.flyBySound == 0) {
      const vec3_c rayEnd = position + axis * (reach - travelled);
      // Measured from the far end of the ray, so the sound starts slightly ahead of the bullet.
      if ((camera - rayEnd).getMagnitude() < FLY_BY_DISTANCE) {
        // Definitions are templates of the type; a copy carries the point.
        sfx_def_c sound = type.flyBySounds[randomUint(0, uint32_t(type.flyBySounds.size() - 1))];
        sound.position = rayEnd;
        bullet.flyBySound = fx ? fx->startSound(sound, 0, 1.0f) : 0;
        if (bullet.flyBySound != 0) ++flyByCount_;
      }
    }
    // A finished sound gives its place back, as does a missing effects object; the bullet may then
    // start another one.
    if (bullet.flyBySound != 0 && (!fx || fx->getSoundState(bullet.flyBySound) == 0)) {
      bullet.flyBySound = 0;
      --flyByCount_;
    }
    ++it;
  }
}

bullet_manager_c::record_list_t::iterator bullet_manager_c::endBullet(record_list_t::iterator _it)
{
  bullet_c& bullet = **_it;
  if (bullet.flyBySound != 0) {
    // The sound plays on; the bullet only stops holding it.
    bullet.flyBySound = 0;
    --flyByCount_;
  }
  // The ray is switched off but kept, and fire points and enables it again.
  bullet.ray->enable(false);
  removeView(bullet);
  if (bullet.remote) --remoteLive_;
  std::list<std::unique_ptr<bullet_c>>& spare = types_[size_t(bullet.typeIndex)]->freeRecords;
  // Taken before the splice, after which _it belongs to the spare list and would lead the caller
  // into it.
  auto next = std::next(_it);
  spare.splice(spare.end(), live_, _it);
  return next;
}

// Detaches the view without deleting it, so that a spare record can show it again.
void bullet_manager_c::removeView(bullet_c& _bullet)
{
  if (!_bullet.view) return;
  if (aggregate_c* owner = _bullet.view->getOwner()) owner->removeObject(_bullet.view);
}

void bullet_manager_c::deleteRecord(bullet_c& _bullet)
{
  removeView(_bullet);
  delete _bullet.view;
  _bullet.view = nullptr;
  _bullet.ray.reset();
}

// Live records go before the types, since they refer to them by index. The fly-by count is reset
// by hand because deleteRecord does not lower it. The power factors remain until the next
// readConfig.
void bullet_manager_c::clear()
{
  for (auto& bullet : live_) deleteRecord(*bullet);
  live_.clear();
  remoteLive_ = 0;
  for (auto& type : types_) {
    if (!type) continue;
    for (auto& bullet : type->freeRecords) deleteRecord(*bullet);
  }
  types_.clear();
  hits_.clear();
  flyByCount_ = 0;
}
