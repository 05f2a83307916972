/*
 * Turns the contacts recorded for one shape into damage, messages and surface effects. collide
 * finds the object behind each collider by its name, drops relatives, ignored partners and
 * repeated colliders, then takes either the contact-explosive branch or the impact branch, where
 * closing speed and mass share give the damage. It compares against the position and velocity it
 * stored at the end of its previous call, so it has to run for a unit after each world step. The
 * effects table it plays from is filled beforehand by readCollisionEffects.
 */
#include "game/objects/object_collisions.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"

namespace {

// Speeds, masses and damages below this count as zero.
constexpr float EPS = FLT_EPSILON;

// Puts the larger number first, so (2, 5) and (5, 2) both give the key (5, 2).
std::pair<int, int> pairKey(int _a, int _b) { return std::make_pair(std::max(_a, _b), std::min(_a, _b)); }

// The mass of the shape's body, else the shape's own mass.
float massOf(const collider_c* _collider)
{
  const shape_c* shape = dynamic_cast<const shape_c*>(_collider);
  if (!shape) return 0.0f;
  return shape->getBody() ? shape->getBody()->getMass() : float(shape->getOwnMass().mass);
}

// _damage raised by the obstacle boost of an object with _immunity, within the cap.
float boosted(float _damage, float _immunity)
{
  // Immunity 2 adds 200000, so a damage of 50 becomes 200050; immunity 100 would add 10000000 and
  // is cut to the cap, which lies just under EXPLOSIVE_DAMAGE. A negative immunity adds nothing.
  return std::min(_damage + std::max(_immunity * object_collisions_c::BOOST_PER_IMMUNITY, 0.0f),
                  object_collisions_c::BOOST_CAP);
}

}  // namespace

object_collisions_c::object_collisions_c(level_services_c* _level) : level_(_level) {}

object_collisions_c::~object_collisions_c() { clear(); }

void object_collisions_c::clear() { effects_.clear(); }

// Tables naming the same pair add up, and so does a second reading without clear in between.
// Visuals and sounds are separate lists and need not be of equal length.
void object_collisions_c::readCollisionEffects(script_c& _script)
{
  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(EFFECTS_GLOBAL, i, nullptr);
    if (!entry) break;
    const std::string table = entry;
    const int a = _script.getTableInt(table.c_str(), "mat1", 0);
    const int b = _script.getTableInt(table.c_str(), "mat2", 0);
    if (a == 0 || b == 0) continue;
    vfx_def_c visual;
    visual.name = table;
    visual.read(_script, table.c_str());
    sfx_def_c sound;
    sound.name = table;
    sound.read(_script, table.c_str());
    // Tested before the lookup below, which creates a missing entry: a stored pair therefore has
    // at least one visual or sound.
    if (visual.effect_file.empty() && sound.sound_file.empty()) continue;
    std::unique_ptr<collision_effects_c>& effects = effects_[pairKey(a, b)];
    if (!effects) effects = std::make_unique<collision_effects_c>();
    if (!visual.effect_file.empty()) effects->visuals.push_back(visual);
    if (!sound.sound_file.empty()) effects->sounds.push_back(sound);
  }
}

const collision_effects_c* object_collisions_c::getEffects(int _a, int _b) const
{
  auto it = effects_.find(pairKey(_a, _b));
  return it == effects_.end() ? nullptr : it->second.get();
}

void object_collisions_c::playEffect(int _a, int _b, const vec3_c& _point)
{
  auto it = effects_.find(pairKey(_a, _b));
  if (it == effects_.end()) return;
  collision_effects_c& effects = *it->second;
  level_effects_c* fx = level_ ? level_->getEffects() : nullptr;
  if (!effects.visuals.empty()) {
    // The list must not be empty here, or size() - 1 would wrap round to a huge index. The point
    // is written into the table's own definition and overwritten the next time it is chosen.
    vfx_def_c& visual = effects.visuals[randomUint(0, uint32_t(effects.visuals.size() - 1))];
    visual.transformation.getTranslation() = _point;
    if (fx) fx->startVisual(visual, nullptr);
  }
  if (!effects.sounds.empty()) {
    sfx_def_c& sound = effects.sounds[randomUint(0, uint32_t(effects.sounds.size() - 1))];
    sound.position = _point;
    if (fx) fx->startSound(sound, 0, 1.0f);
  }
}

// Both genealogies are searched, so the answer does not depend on the order of the arguments.
bool object_collisions_c::areRelated(game_object_c* _a, game_object_c* _b)
{
  if (!_a || !_b) return false;
  std::vector<game_object_c*> family;
  _a->getGenealogy(family);
  if (std::find(family.begin(), family.end(), _b) != family.end()) return true;
  family.clear();
  _b->getGenealogy(family);
  return std::find(family.begin(), family.end(), _a) != family.end();
}

game_object_c* object_collisions_c::findColliderObject(const collider_c* _collider, const object_manager_c* _objects)
{
  if (!_collider || !_objects) return nullptr;
  const std::string& name = _collider->getName();
  if (name.size() < 2 || name[0] != '#') return nullptr;
  // The decimal number after "#", read as far as it goes; a number no uid can be gives none.
  errno = 0;
  const long uid = std::strtol(name.c_str() + 1, nullptr, 10);
  // strtol leaves errno alone on success, hence the zeroing above. "#42" and "#42x" both give 42;
  // "#x" has no digits, gives 0 and is refused here.
  if (errno == ERANGE || uid <= 0 || uid > long(UINT32_MAX)) return nullptr;
  return _objects->getObject(uint32_t(uid));
}

int object_collisions_c::surfaceOf(const collider_c* _collider)
{
  const shape_c* shape = dynamic_cast<const shape_c*>(_collider);
  return shape ? int(shape->material) : 0;
}

// The result reports touching, not damage: a contact that is parting or too slow to hurt still
// counts, while one with a relative or an ignored partner does not. The early returns leave the
// stored previous position and velocity as they were.
bool object_collisions_c::collide(rigid_body_c* _body, game_object_c* _object, shape_c* _shape)
{
  if (!_object || !level_ || level_->isMissionOver() || !level_->getScript()) return false;
  if (!(_object->getCategory() & UNIT_CATEGORIES) || (_object->getType() & OBJ_GHOST_BIT)) return false;
  if (!_shape) {
    if (!_body || _body->getShapeCount() == 0) return false;
    _shape = _body->getShape(0);
    if (!_shape) return false;
  }
  const double now = level_->getGameTime();
  game_object_c* const obj = _object;
  object_manager_c* objects = obj->getManager() ? obj->getManager() : level_->getObjectManager();

  // Crossing the water surface since the last call: the splash of the pair (water, own surface)
  // where the line between the two positions meets y = 0.
  if (_body && (obj->getCategory() & SPLASHING_CATEGORY)) {
    const vec3_c from = obj->getPrevPosition();
    const vec3_c to = _body->getTransformation().getTranslation();
    if (from.y * to.y < -EPS) {
      // Opposite signs make the divisor nonzero. From height 3 to height -1 the product is -3 and
      // f is -3 / -4 = 0.75, three quarters of the way along the line.
      const float f = -from.y / (to.y - from.y);
      playEffect(WATER_SURFACE, int(_shape->material),
                 vec3_c(from.x + (to.x - from.x) * f, 0.0f, from.z + (to.z - from.z) * f));
    }
  }

  bool touched = false;
  const unsigned count = _shape->getContactCount();
  // The object's state is asked again on each pass, because a hit from an earlier contact may have
  // ended it.
  for (unsigned i = 0; i < count && !obj->isKilled() && obj->getEnergy() > 0.0f; ++i) {
    collider_c* o = _shape->getContactCollider(i);
    if (!o) continue;
    const int surface = surfaceOf(o);
    game_object_c* other = findColliderObject(o, objects);
    if (areRelated(obj, other)) continue;
    // Either side naming the other is enough to cancel the contact.
    if (other && (other == obj->getNotCollidingObject() || obj == other->getNotCollidingObject())) continue;
    if (surface != WATER_SURFACE) touched = true;
    bool seen = false;
    // One collider can appear with several contact points. Weighing just the first keeps a broad
    // contact from multiplying the damage.
    for (unsigned j = 0; j < i && !seen; ++j) seen = _shape->getContactCollider(j) == o;
    if (seen) continue;

    // A building never runs this step itself, so the unit that meets it handles the contact,
    // whichever of the two was made first.
    const bool otherAlive = other && other->isAlive();
    const bool heavy = otherAlive && (other->getCategory() & HEAVY_CATEGORY) != 0;
    const vec3_c point = _shape->getContactPosition(i);

    const bool explosiveA = obj->isFragile();
    const bool explosiveB = otherAlive && other->isFragile();
    // Neither mass nor speed matters here. A fragile side takes EXPLOSIVE_DAMAGE; a side that is
    // not fragile takes the other's ram damage if its IFF is 0, and otherwise nothing. The contact
    // ends with this branch, so no surface effect, damage period or damage message applies.
    if (explosiveA || explosiveB) {
      float da = explosiveA ? EXPLOSIVE_DAMAGE : 0.0f;
      float db = explosiveB ? EXPLOSIVE_DAMAGE : 0.0f;
      if (otherAlive) {
        if (!explosiveA && obj->getIFF() == 0) da = other->getRamDamage();
        if (!explosiveB && other->getIFF() == 0) db = obj->getRamDamage();
      }
      if (da > EPS && !obj->getCollisionDamageOff())
        obj->hit(da, otherAlive ? other->getNotCollidingObject() : nullptr, &point);
      if (otherAlive && db > EPS && !other->getCollisionDamageOff())
        other->hit(db, obj->getNotCollidingObject(), &point);
      continue;
    }

    // The closing speed along the normal; a contact that is not approaching does nothing.
    const vec3_c normal = _shape->getContactNormal(i);
    // Velocities from before the step are used, as the physics has already altered the current
    // ones. The normal points towards obj, so approaching gives a negative product: falling at 20
    // onto an upward normal gives -20 and a speed of 20, or 15 if the other object falls at 5.
    vec3_c w = normal * dot(obj->getPrevLinearVelocity(), normal);
    if (other) w -= normal * dot(other->getPrevLinearVelocity(), normal);
    if (dot(w, normal) > -EPS) continue;
    float speed = w.getMagnitude();
    if (speed < EPS) speed = 0.0f;

    float ma = massOf(_shape);
    float mb = massOf(o);
    // A massless obstacle against mass 50 counts as 5000, which makes k about 0.99, so nearly all
    // the damage goes to the unit. When both are massless both stay 0 and k falls back to one
    // half.
    if (ma < EPS) ma = mb * MASSLESS_FACTOR;
    if (mb < EPS) mb = ma * MASSLESS_FACTOR;
    const float k = ma + mb > EPS ? mb / (ma + mb) : 0.5f;

    // Each side's share is the other's part of the total mass. With masses 1000 and 3000, k is
    // 0.75, and at speed 20 with immunities of 1 the unit takes 15 and the other 5. The immunity
    // multiplies the damage, so a larger value hurts more.
    float da = obj->getCollisionImmunity() * k * speed;
    float db = (1.0f - k) * speed;
    if (other) db *= other->getCollisionImmunity();
    if (da < EPS) da = 0.0f;
    if (db < EPS) db = 0.0f;

    if (surface == OBSTACLE_SURFACE || heavy) {
      // mb is still 0 only when both sides are massless, and testing that first avoids dividing by
      // zero. A unit of mass 1000 needs an obstacle heavier than 200.
      if (mb <= 0.0f || mb / ma > BOOST_MASS_SHARE) {
        const vec3_c v = -obj->getPrevLinearVelocity();
        const float length = v.getMagnitude();
        // The speed test comes first, so the division has a nonzero length. The cosine admits
        // impacts within about 45 degrees of straight on.
        if (length > BOOST_MIN_SPEED && da < BOOST_CAP && dot(v * (1.0f / length), normal) > BOOST_MIN_COSINE)
          da = boosted(da, obj->getCollisionImmunity());
      }
    } else if (obj->getType() == OBJ_PLAYER_FIGHTER && other) {
      vec3_c a = -obj->getPrevLinearVelocity();
      a.normalize();
      vec3_c b = other->getPrevLinearVelocity();
      b.normalize();
      // With one velocity reversed, a product near 1 means opposite courses; 0.98 allows about 11
      // degrees. Both sides are boosted, unlike at an obstacle.
      if (dot(a, b) > HEAD_ON_COSINE) {
        if (da < BOOST_CAP) da = boosted(da, obj->getCollisionImmunity());
        if (db < BOOST_CAP) db = boosted(db, other->getCollisionImmunity());
      }
      if (_body && _body->getAngularVelocity().getMagnitude() > MAX_KEPT_SPIN)
        _body->setAngularVelocity(vec3_c(0, 0, 0));
    }

    // The effect needs the higher of the two minimal speeds, while damage is tested against each
    // object's own. With minimal speeds 5 and 12, an impact at 8 makes no effect but can hurt the
    // first.
    float minimalSpeed = obj->getCollisionMinimalSpeed();
    if (other) minimalSpeed = std::max(minimalSpeed, other->getCollisionMinimalSpeed());

    if (speed >= minimalSpeed && now > obj->getLastCollisionEffectTime() + EFFECT_PERIOD &&
        (!other || now > other->getLastCollisionEffectTime() + EFFECT_PERIOD)) {
      playEffect(int(_shape->material), surface, point);
      obj->setLastCollisionEffectTime(now);
      if (other) other->setLastCollisionEffectTime(now);
    }

    // All contacts of one call share the same time, so the first one that qualifies hurts the
    // object and the rest fall within DAMAGE_PERIOD.
    if (speed >= obj->getCollisionMinimalSpeed() && da > EPS && !obj->getCollisionDamageOff() &&
        now > obj->getLastCollisionDamageTime() + DAMAGE_PERIOD) {
      obj->setLastCollisionDamageTime(now);
      obj->hit(da, nullptr, &point);
      game_object_c::sendObjectMessage(obj, DAMAGE_MESSAGE, 0.0f, nullptr);
    }
    // isAlive is asked anew, since the hit and message above may have changed the other object.
    if (other && other->isAlive() && speed >= other->getCollisionMinimalSpeed() && db > EPS &&
        !other->getCollisionDamageOff() && now > other->getLastCollisionDamageTime() + DAMAGE_PERIOD) {
      other->setLastCollisionDamageTime(now);
      other->hit(db, nullptr, &point);
      game_object_c::sendObjectMessage(other, DAMAGE_MESSAGE, 0.0f, nullptr);
    }
  }

  // Kept for the next call, where they are the state before the impact and the start of the splash
  // line.
  obj->setPrevPosition(obj->getPosition());
  obj->setPrevLinearVelocity(obj->getLinearVelocity());
  return touched;
}
