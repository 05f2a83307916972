/*
 * Drives one unit's decisions from a stack of orders whose last entry is the current one. Each
 * update drops a dead target, fills a free one from the radar, settles pending ray tests, picks a
 * weapon and finishes a completed order. Weapon choices go out as messages to the owner, while
 * ray-tested shots are fired directly through the weapon system. Other objects are kept as uids
 * and looked up on each use, so one that has gone reads as null. Saving has two halves: plain
 * values first, then the links and orders, which need the object manager to resolve uids.
 */
#include "game/ai/ai.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <stdexcept>

#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/ai_records.h"
#include "game/ai/tracker.h"
#include "game/ai/weapon_choice.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/object_collisions.h"
#include "game/objects/weapons/weapon_system.h"

namespace {

using ai_records::damaged;
using ai_records::uidOf;

// Opposite signs give a negative product, so sides 1 and -2 are enemies, while 0 is an enemy of
// nobody. The widening to long long keeps large values from overflowing.
bool isEnemyOf(const game_object_c& _a, const game_object_c& _b)
{
  return static_cast<long long>(_a.getIFF()) * _b.getIFF() < 0;
}

// The word of a scripted order code in the finish callbacks; null for codes without a report.
const char* scriptWord(int _code)
{
  // Patrol has no word here. finishCurrentOrder asks for one just for the goto, guard, attack and
  // follow-path codes, so its word is not null.
  switch (_code) {
    case ai_c::SCRIPT_GOTO: return "Goto";
    case ai_c::SCRIPT_GUARD: return "Guard";
    case ai_c::SCRIPT_ATTACK: return "Attack";
    case ai_c::SCRIPT_FOLLOW_PATH: return "FollowPath";
    default: return nullptr;
  }
}

}  // namespace

// --- Life.

ai_c::ai_c(game_object_c* _owner, weapon_system_c* _weapons, script_c* _script) : owner(_owner), weapons(_weapons)
{
  readScript(_script);
  pushDefaultOrder();
}

ai_c::ai_c(game_object_c* _owner, weapon_system_c* _weapons, std::istream& _in) : owner(_owner), weapons(_weapons)
{
  readValues(_in);
}

ai_c::~ai_c()
{
  // An exception leaving a destructor would end the program. If a sensor is still held, reset
  // reaches the level through owner, so owner and its manager must still be valid at this point.
  try {
    reset();
  } catch (...) {
  }
}

void ai_c::readScript(script_c* _script)
{
  script_c empty;
  script_c& script = _script ? *_script : empty;
  radar_range = script.getFloat("radar_range", radar_range);
  // The default equals RADAR_OFF, so a unit whose script lacks this key does no scanning in
  // update.
  radar_scan_period = script.getFloat("radar_scan_period", FLT_MAX);
  // The default of -1 turns into 0xffffffff, a mask with all category bits set.
  target_category_mask = static_cast<uint32_t>(script.getInt("target_category_mask", -1));
  gun_round_period = script.getFloat("gun_round_period", gun_round_period);
  gun_round_pause_min = script.getFloat("gun_round_pause_min", gun_round_pause_min);
  gun_round_pause_max = script.getFloat("gun_round_pause_max", gun_round_pause_max);
  shotTestDelay = script.getFloat("shotTestDelay", static_cast<float>(shotTestDelay));
  struct weight_s {
    const char* name;
    float* field;
  };
  // Pointers to the fields let the object script and the override table fill the same weights from
  // one list. A new weight must be added here, to the save and load lists, and to the groups
  // passed in chooseWeapon.
  const weight_s weights[] = {
      {"air_mg", &air_mg},           {"air_missile", &air_missile},       {"air_ww2bomb", &air_ww2bomb},
      {"air_torpedo", &air_torpedo}, {"water_mg", &water_mg},             {"water_missile", &water_missile},
      {"water_ww2bomb", &water_ww2bomb}, {"water_torpedo", &water_torpedo}, {"ground_mg", &ground_mg},
      {"ground_missile", &ground_missile}, {"ground_ww2bomb", &ground_ww2bomb}, {"ground_torpedo", &ground_torpedo},
  };
  for (const weight_s& w : weights) *w.field = script.getFloat(w.name, 0.0f);
  // The first pause comes from the object script's range, before a table of overrides.
  roundPause = randomRange(gun_round_pause_min, gun_round_pause_max);
  const std::string specifics = script.getString("ai_specifics", "");
  if (!specifics.empty()) {
    const char* table = specifics.c_str();
    // Each default is the value read just before, so a table may name a few keys and leave the
    // rest as they were.
    gun_round_period = script.getTableFloat(table, "round_period", gun_round_period);
    gun_round_pause_min = script.getTableFloat(table, "round_pause_min", gun_round_pause_min);
    gun_round_pause_max = script.getTableFloat(table, "round_pause_max", gun_round_pause_max);
    radar_range = script.getTableFloat(table, "radar_range", radar_range);
    radar_scan_period = script.getTableFloat(table, "radar_scan_period", static_cast<float>(radar_scan_period));
    for (const weight_s& w : weights) *w.field = script.getTableFloat(table, w.name, *w.field);
  }
  // The first scan and the first burst fall at random points of their first period.
  lastRadarScan = -(randomRange(0.0, 1.0) * radar_scan_period);
  // With a pause of 2.5 and a random 0.4, roundTime is -1.0, and startGunRound first passes its
  // waiting test after time 1.5. Units created together thus do not fire in step.
  roundTime = -(randomRange(0.0, 1.0) * double(roundPause));
}

// Drops orders, sensors and remembered objects but keeps the script's settings and the burst
// timing. The stack is left empty, so a caller that needs a current order must push one
// afterwards.
void ai_c::reset()
{
  clearOrders();
  deleteSensor(pointSensor);
  deleteSensor(objectSensor);
  scriptOrder = trackerResult = attackCount = 0;
  radarEnemy = guardEnemy = 0;
  std::vector<uint32_t>().swap(radarObjects);
  lastRadarScan = 0.0;
  firedAtPoint = false;
  weaponMessage = 0;
  shotTarget = 0;
  shotSlot = 0;
  // A negative offset marks the ray start as not yet measured; castShotTestRay measures it again
  // on its next cast.
  rayStartOffset = -1.0f;
}

// The handle is zeroed even when no level can be reached, so later code takes the sensor as not
// made and creates a new one.
void ai_c::deleteSensor(int& _sensor)
{
  if (_sensor) {
    if (level_services_c* services = level()) services->deleteSensor(_sensor);
  }
  _sensor = 0;
}

object_manager_c* ai_c::objects() const { return owner ? owner->getManager() : nullptr; }

level_services_c* ai_c::level() const
{
  object_manager_c* manager = objects();
  return manager ? manager->getLevel() : nullptr;
}

double ai_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

// Uid 0 means no object. Callers must be ready for null each time, since an object may vanish
// between two steps.
game_object_c* ai_c::lookUp(uint32_t _uid) const
{
  const object_manager_c* manager = objects();
  return _uid && manager ? manager->getObject(_uid) : nullptr;
}

// --- Orders.

void ai_c::clearOrders()
{
  while (!orders.empty()) popOrder();
}

void ai_c::popOrder()
{
  if (!orders.empty()) orders.pop_back();
}

ai_state_c& ai_c::pushOrder()
{
  const ai_state_c* current = getCurrentOrder();
  // Copying the current order lets a new one inherit what its push function does not set. The list
  // holds owning pointers, so references returned earlier stay valid until their own order is
  // popped.
  auto order = current ? std::make_unique<ai_state_c>(*current) : std::make_unique<ai_state_c>(this, nullptr);
  order->fresh = true;
  orders.push_back(std::move(order));
  ordersChanged = true;
  return *orders.back();
}

// On a stack that is not empty this adds a copy of the current order, not a blank one. Call
// clearOrders first where a blank order is needed.
ai_state_c& ai_c::pushDefaultOrder() { return pushOrder(); }

ai_state_c& ai_c::pushOrderOfKind(int _kind)
{
  ai_state_c& order = pushOrder();
  order.kind = _kind;
  return order;
}

ai_state_c& ai_c::pushAreaOrder(int _kind, const vec3_c& _point, const vec3_c& _direction, float _speed,
                                uint32_t _set, uint32_t _mask)
{
  ai_state_c& order = pushOrderOfKind(_kind);
  order.point = _point;
  order.direction = _direction;
  order.speed = _speed;
  // Bits in _mask are cleared before those in _set are added: flags 0110 with mask 0011 and set
  // 0001 become 0101. Inherited bits outside both stay.
  order.flags = (order.flags & ~_mask) | _set;
  return order;
}

ai_state_c& ai_c::pushPointOrder(int _kind, const vec3_c& _point, const vec3_c& _direction, float _speed,
                                 float _value, uint32_t _set, uint32_t _mask)
{
  ai_state_c& order = pushAreaOrder(_kind, _point, _direction, _speed, _set, _mask);
  order.value = _value;
  return order;
}

ai_state_c& ai_c::pushGotoOrder(int _kind, const vec3_c& _point, float _speed, float _value, uint32_t _set,
                                uint32_t _mask)
{
  // The zero direction overwrites the one inherited from the order below, which would otherwise
  // still apply.
  return pushPointOrder(_kind, _point, vec3_c(0, 0, 0), _speed, _value, _set, _mask);
}

// Point and direction are not touched, so they remain as inherited from the order below.
ai_state_c& ai_c::pushValueOrder(int _kind, float _speed, float _value, uint32_t _set, uint32_t _mask)
{
  ai_state_c& order = pushOrderOfKind(_kind);
  order.speed = _speed;
  order.value = _value;
  order.flags = (order.flags & ~_mask) | _set;
  return order;
}

// Speed stays as inherited; pushTargetOrderWithSpeed is the variant that replaces it.
ai_state_c& ai_c::pushTargetOrder(int _kind, game_object_c* _target, uint32_t _set, uint32_t _mask)
{
  ai_state_c& order = pushOrderOfKind(_kind);
  order.setTarget(_target);
  order.flags = (order.flags & ~_mask) | _set;
  return order;
}

ai_state_c& ai_c::pushTargetOrderWithSpeed(int _kind, game_object_c* _target, float _speed, uint32_t _set,
                                           uint32_t _mask)
{
  ai_state_c& order = pushTargetOrder(_kind, _target, _set, _mask);
  order.speed = _speed;
  return order;
}

game_object_c* ai_c::getOrderTarget() const
{
  const ai_state_c* order = getCurrentOrder();
  return order ? order->getTarget() : nullptr;
}

void ai_c::setOrderTarget(game_object_c* _target)
{
  if (ai_state_c* order = getCurrentOrder()) order->setTarget(_target);
}

void ai_c::finishCurrentOrder()
{
  ai_state_c* order = getCurrentOrder();
  if (!order) {
    trackerResult = 0;
    return;
  }
  // Kind and script code must agree. An ordinary order of another kind lying on top of a scripted
  // one is therefore popped without using up the script's report.
  const bool scripted = (order->kind == AI_GOTO && scriptOrder == SCRIPT_GOTO) ||
                        (order->kind == AI_GUARD && scriptOrder == SCRIPT_GUARD) ||
                        (order->kind == AI_FOLLOW_PATH && scriptOrder == SCRIPT_FOLLOW_PATH);
  const bool attack = order->kind == AI_ATTACK && scriptOrder == SCRIPT_ATTACK;
  // A scripted attack covers attackCount targets. With 3, the first two finishes lower it to 2 and
  // 1 and keep the order; the third reaches 0 and goes on to the report. The count is lowered for
  // scripted attacks alone, because && stops earlier for others.
  if (attack && --attackCount != 0) {
    trackerResult = 0;
    return;
  }
  if (!scripted && !attack) {
    popOrder();
    trackerResult = 0;
    return;
  }
  level_services_c* services = level();
  if (services && !services->isMissionOver() && services->getScript() && owner && !owner->getName().empty()) {
    const char* word = scriptWord(scriptOrder);
    // The code is cleared and the order popped before the script is called, so a new order given
    // inside a callback is not removed by this finish. The word had to be fetched first, as it
    // depends on the code.
    scriptOrder = SCRIPT_NONE;
    popOrder();
    const double uid = owner->getUID();
    // For a unit named tank1 finishing a goto, this calls onAiGotoFinish_tank1, and the next line
    // calls the general onAiGotoFinish. Both receive the uid.
    owner->callLevelFunction(formatString(FINISH_CALLBACK, word, owner->getNameA()), {uid});
    owner->callLevelFunction(formatString(FINISH_CALLBACK_ANY, word), {uid});
  } else {
    // The order stays; the next finish pops it without a report.
    scriptOrder = SCRIPT_NONE;
  }
  trackerResult = 0;
}

void ai_c::finishOrder()
{
  finishCurrentOrder();
  // Checked after the reports, so an order pushed by a callback stays current and the default
  // order is added just when nothing else is there.
  if (orders.empty()) pushDefaultOrder();
  ordersChanged = true;
}

// --- Update.

void ai_c::update(double _gameTime)
{
  // The flag covers a single step: isShooting is true after an update only if that update fired at
  // the point.
  firedAtPoint = false;
  ai_state_c* order = getCurrentOrder();
  if (order) {
    // A target that is dead, killed or gone is dropped for good (a pooled unit brought back
    // under its uid is not the order's target any more).
    const game_object_c* target = order->getTarget();
    if (!target || target->isDead()) order->setTarget(nullptr);
  }
  if (radar_scan_period < RADAR_OFF) {
    radarScan(_gameTime);
    order = getCurrentOrder();
    game_object_c* enemy = getRadarEnemy();
    // The order's own target has priority; the radar enemy just fills a gap and is then kept until
    // it dies or is replaced.
    if (order && !order->getTarget() && enemy) order->setTarget(enemy);
  }
  fireTestedShots();
  chooseWeapon(_gameTime);
  // Read again because the weapon message goes to the owner and the earlier pointer would dangle
  // if the stack had been popped. At most one order is finished per update.
  order = getCurrentOrder();
  if (order && order->isFinished()) finishOrder();
}

// --- Radar.

void ai_c::radarScan(double _gameTime)
{
  // With a last scan at -0.5 and a period of 2, the next one runs at the first update from time
  // 1.5 on.
  if (_gameTime < lastRadarScan + radar_scan_period) return;
  lastRadarScan = _gameTime;
  object_manager_c* manager = objects();
  std::vector<game_object_c*> found;
  if (manager && owner) manager->findObjectsXZ(found, owner->getPosition(), radar_range, target_category_mask, true);
  radarObjects.clear();
  for (const game_object_c* object : found) radarObjects.push_back(object->getUID());
  // An empty scan clears the object list but leaves radarEnemy and guardEnemy as they were; they
  // change when a scan finds something.
  if (found.empty()) return;
  const auto enemy = std::find_if(found.begin(), found.end(),
                                  [this](const game_object_c* _o) { return owner && isEnemyOf(*_o, *owner); });
  // The first enemy in the order of the search result is taken; no distances are compared here.
  radarEnemy = enemy == found.end() ? 0 : (*enemy)->getUID();
  const ai_state_c* order = getCurrentOrder();
  const game_object_c* guarded = order ? order->getGuarded() : nullptr;
  // Without a guarded object guardEnemy keeps its old value, which getRadarTarget does not use in
  // that case.
  if (!guarded) return;
  // Squared once, because withinRadiusXZ is given the squared radius: an AreaRadius of 200 is
  // passed as 40000.
  const float squared = order->AreaRadius * order->AreaRadius;
  const auto near = std::find_if(found.begin(), found.end(), [&](const game_object_c* _o) {
    return owner && isEnemyOf(*_o, *owner) && object_manager_c::withinRadiusXZ(*_o, guarded->getPosition(), squared);
  });
  guardEnemy = near == found.end() ? 0 : (*near)->getUID();
}

std::vector<game_object_c*> ai_c::getRadarObjects() const
{
  std::vector<game_object_c*> result;
  for (uint32_t uid : radarObjects)
    if (game_object_c* object = lookUp(uid)) result.push_back(object);
  return result;
}

// A guarding unit gets the enemy near what it guards, even if another enemy came first in the
// scan.
game_object_c* ai_c::getRadarTarget()
{
  const ai_state_c* order = getCurrentOrder();
  return order && order->getGuarded() ? getGuardEnemy() : getRadarEnemy();
}

game_object_c* ai_c::scanForEnemy(uint32_t _mask) const
{
  if (!owner) return nullptr;
  const ai_state_c* order = getCurrentOrder();
  const game_object_c* guarded = order ? order->getGuarded() : nullptr;
  const float squared = order ? order->AreaRadius * order->AreaRadius : 0.0f;
  // No new search is made. The list is as old as the last scan, but side, category and position
  // are read now, so an object that has since left the guarded area is skipped.
  for (game_object_c* object : getRadarObjects()) {
    if (!isEnemyOf(*object, *owner) || !(object->getCategory() & _mask)) continue;
    if (guarded && !object_manager_c::withinRadiusXZ(*object, guarded->getPosition(), squared)) continue;
    return object;
  }
  return nullptr;
}

// --- Weapon choice.

bool ai_c::targetOutsideCone() const
{
  const game_object_c* target = getOrderTarget();
  // No target counts as not outside, so fireTestedShots can still fire at a bare point.
  if (!target || !owner) return false;
  const vec3_c u = normalizedVec3(target->getPosition() - owner->getPosition());
  // The cone is held as a cosine, so a larger value means a narrower cone. At 0.9, about 26
  // degrees to either side, a dot product of 0.95 is inside and 0.8 is outside.
  return owner->getFireCone() > dot(owner->getOrientation().getRow(2), u);
}

void ai_c::chooseWeapon(double _gameTime)
{
  game_object_c* target = getOrderTarget();
  if (!target || !weapons || !owner) return;
  // Rating weapons is limited to once per shotTestDelay. After a choice at 10.0 with a delay of
  // 0.2, a call at 10.1 repeats the old message and one at 10.25 chooses anew.
  if (_gameTime - shotTestDelay < lastWeaponChoice) {
    // The repeat has a lower bar than the first sending: a score of 0.5 is not sent in the step
    // that chose it, but is sent in the steps up to the next choice.
    if (weaponScore >= REPEAT_SCORE) game_object_c::sendObjectMessage(owner, weaponMessage, 0.0f, target);
    return;
  }
  lastWeaponChoice = _gameTime;
  const weapon_choice_s best =
      chooseBestWeapon(*owner, weapons, *target, {air_mg, air_missile, air_ww2bomb, air_torpedo},
                       {water_mg, water_missile, water_ww2bomb, water_torpedo},
                       {ground_mg, ground_missile, ground_ww2bomb, ground_torpedo});
  weaponScore = best.score;
  weaponMessage = best.message;
  if (weaponScore > SEND_SCORE) game_object_c::sendObjectMessage(owner, weaponMessage, 0.0f, target);
}

// --- Shot tests.

void ai_c::castShotTestRay(int& _sensor, const vec3_c& _aim)
{
  level_services_c* services = level();
  if (!services || !owner) return;
  const vec3_c u = normalizedVec3(_aim - owner->getPosition());
  // Measured once and then kept. The ray starts at 1.5 times the largest extent in the owner's
  // family, so extents of 4 and 10 give 15, which helps it clear the unit's own parts.
  if (rayStartOffset == -1.0f) {
    std::vector<game_object_c*> family;
    owner->getGenealogy(family);
    float offset = 0.0f;
    for (const game_object_c* member : family) offset = std::max(offset, 1.5f * member->getExtent());
    rayStartOffset = offset;
  }
  const vec3_c start = owner->getPosition() + u * rayStartOffset;
  const vec3_c ray = _aim - start;
  if (!_sensor) {
    unsigned bits = DEFAULT_RAY_BITS;
    bullet_manager_c* bullets = services->getBulletManager();
    const bullet_type_c* type =
        bullets && weapons && weapons->hasMachineGun() ? bullets->getType(weapons->getMachineGunBulletType()) : nullptr;
    // With the bullet type's own mask the ray meets the kinds of things the bullet would. The mask
    // is set when the sensor is made; later casts change just the start and direction.
    if (type) bits = type->mask;
    _sensor = services->createSensor(start, ray, bits, true);
    // The handle stays 0 on failure. For an object shot, fireTestedShots then finds no active
    // sensor and frees the request.
    if (!_sensor) return;
  } else {
    services->setSensorRay(_sensor, start, ray);
  }
  services->activateSensor(_sensor);
}

void ai_c::requestShotAtPoint(const vec3_c& _point)
{
  // A request during a running test is dropped. Otherwise shotPoint would move away from the point
  // the ray is testing, and the guns would fire along an untested line.
  if (isSensorActive(pointSensor)) return;
  castShotTestRay(pointSensor, _point);
  shotPoint = _point;
}

void ai_c::requestShotAtObject(int _kind, game_object_c* _target)
{
  // A pending shotTarget also blocks new requests, so the target and slot stay those the ray was
  // cast for until fireTestedShots frees them.
  if (isSensorActive(objectSensor) || shotTarget) return;
  if (!_target) return;
  castShotTestRay(objectSensor, _target->getPosition());
  shotTarget = _target->getUID();
  shotSlot = static_cast<unsigned>(_kind);
}

// Not a plain query: it also ends the test by switching the sensor off once there is a verdict.
// False may mean no test, a blocked line, or a test still running, and isSensorActive tells the
// last one apart.
bool ai_c::getShotResult(int _sensor)
{
  level_services_c* services = level();
  if (!_sensor || !services || !services->isSensorActive(_sensor)) return false;
  game_object_c* hit = nullptr;
  if (services->sensorHasHit(_sensor))
    hit = object_collisions_c::findColliderObject(services->getSensorHit(_sensor), objects());
  if (hit && hit != owner) {
    std::vector<game_object_c*> children;
    hit->getChildren(children);
    // Hitting the object that carries the owner gives no verdict; the sensor stays on and is asked
    // again in a later step.
    if (std::find(children.begin(), children.end(), owner) != children.end()) return false;
    services->deactivateSensor(_sensor);
    // The first other object in the way decides: an enemy lets the shot pass even if it is not the
    // intended target, while a friend or neutral blocks it.
    return owner && isEnemyOf(*hit, *owner);
  }
  if (hit && hit == owner) return false;
  // Reached when the ray met nothing, or something that belongs to no game object. Both count as a
  // clear line.
  services->deactivateSensor(_sensor);
  return true;
}

void ai_c::fireTestedShots()
{
  // Returning before any result is read keeps finished tests and the pending request waiting until
  // the target is back inside the cone.
  if (targetOutsideCone()) return;
  // getShotResult stands first because calling it closes the test. A clear result found while the
  // guns are not ready is used up, and a new request is needed.
  if (getShotResult(pointSensor) && weapons && weapons->isMachineGunReady()) {
    weapons->fireMachineGuns(shotPoint, nullptr, nullptr, 0, nullptr);
    firedAtPoint = true;
  }
  // An object shot whose test is over (passed, blocked, or without a ray) frees the request for
  // the next one; only a test still under way (the ray met the owner or its parent) keeps it.
  const bool objectShot = getShotResult(objectSensor);
  if (shotTarget && (objectShot || !isSensorActive(objectSensor))) {
    // The target is looked up again since it may have gone during the test; the request is freed
    // either way.
    game_object_c* target = getShotTarget();
    if (objectShot && weapons && target && weapons->isWeaponReady(static_cast<int>(shotSlot)))
      weapons->fire(static_cast<int>(shotSlot), target, nullptr, false);
    shotTarget = 0;
  }
}

bool ai_c::isSensorActive(int _sensor) const
{
  const level_services_c* services = level();
  return _sensor && services && services->isSensorActive(_sensor);
}

// --- Gun bursts.

bool ai_c::startGunRound()
{
  if (roundRunning) return true;
  const double t = now();
  // While no burst runs, roundTime marks the start of the wait, so a burst needs more than
  // roundPause to have passed since then.
  if (!(t - roundPause > roundTime)) return false;
  const double previous = roundTime;
  roundTime = t;
  // After a long silence the gun waits once more instead of firing at once. With roundTime 10 and
  // a pause of 2, a call at 12.5 starts a burst, but a call at 14 is past 13 and draws a new pause
  // between 0 and the maximum, counted from 14.
  if (t - 1.5 * double(roundPause) > previous) {
    roundPause = randomRange(0.0f, gun_round_pause_max);
    return false;
  }
  roundRunning = true;
  return true;
}

void ai_c::endGunRound()
{
  const double t = now();
  if (!roundRunning || !(t - gun_round_period > roundTime)) return;
  // From here roundTime is the end of the burst rather than its start. With a period of 1.5, a
  // burst begun at 12.5 ends at the first call after 14.0, and the pause runs from that call.
  roundTime = t;
  roundRunning = false;
  roundPause = randomRange(gun_round_pause_min, gun_round_pause_max);
}

void ai_c::resetGunRound()
{
  roundRunning = false;
  // roundTime still holds the start of the burst cut short, so the period is added to the pause.
  // For a start at 12.5, a period of 1.5 and a drawn pause of 2.5, the next burst waits until
  // after 16.5.
  roundPause = randomRange(gun_round_pause_min, gun_round_pause_max) + gun_round_period;
}

// --- Saving.

void ai_c::saveValues(std::ostream& _out) const
{
  // Values are told apart by position alone, so readValues must read the same fields in the same
  // order. Any field added here has to be added there at the same place.
  _out << scriptOrder << ' ' << trackerResult << ' ' << attackCount << ' ' << makeStreamRef(radar_range) << ' '
       << makeStreamRef(radar_scan_period) << ' ' << target_category_mask << ' ' << makeStreamRef(lastRadarScan) << ' '
       << (firedAtPoint ? 1 : 0) << ' ' << makeStreamRef(roundTime) << ' ' << (roundRunning ? 1 : 0) << ' ';
  for (float v : {gun_round_period, gun_round_pause_min, gun_round_pause_max, roundPause}) _out << makeStreamRef(v) << ' ';
  _out << static_cast<unsigned>(pointSensor) << ' ' << static_cast<unsigned>(objectSensor) << ' '
       << makeStreamRef(shotPoint) << ' ' << shotSlot << ' ' << makeStreamRef(shotTestDelay) << ' ';
  for (float v : {AreaRadius, StopSpeed, SlowSpeed, FastSpeed, TooCloseDistance, CloseDistance, FarDistance,
                  VeryFarDistance, LowHeight, air_mg, air_missile, air_ww2bomb, air_torpedo, water_mg, water_missile,
                  water_ww2bomb, water_torpedo, ground_mg, ground_missile, ground_ww2bomb, ground_torpedo})
    _out << makeStreamRef(v) << ' ';
  _out << makeStreamRef(lastWeaponChoice) << ' ' << makeStreamRef(weaponScore) << ' ' << weaponMessage << ' '
       << makeStreamRef(rayStartOffset) << ' ';
}

void ai_c::readValues(std::istream& _in)
{
  int fired = 0, running = 0;
  unsigned point = 0, object = 0;
  ai_records::read(_in, scriptOrder);
  ai_records::read(_in, trackerResult);
  ai_records::read(_in, attackCount);
  ai_records::read(_in, radar_range);
  ai_records::read(_in, radar_scan_period);
  // FLT_MAX is about 3.4028235e38 and comes back as 3.40282e38, slightly below RADAR_OFF.
  // Unchanged, it would pass the test in update and the radar would start scanning.
  if (radar_scan_period >= RADAR_OFF_SAVED) radar_scan_period = RADAR_OFF;
  ai_records::read(_in, target_category_mask);
  ai_records::read(_in, lastRadarScan);
  ai_records::read(_in, fired);
  ai_records::read(_in, roundTime);
  ai_records::read(_in, running);
  for (float* v : {&gun_round_period, &gun_round_pause_min, &gun_round_pause_max, &roundPause}) ai_records::read(_in, *v);
  ai_records::read(_in, point);
  ai_records::read(_in, object);
  ai_records::read(_in, shotPoint);
  ai_records::read(_in, shotSlot);
  ai_records::read(_in, shotTestDelay);
  for (float* v : {&AreaRadius, &StopSpeed, &SlowSpeed, &FastSpeed, &TooCloseDistance, &CloseDistance, &FarDistance,
                   &VeryFarDistance, &LowHeight, &air_mg, &air_missile, &air_ww2bomb, &air_torpedo, &water_mg,
                   &water_missile, &water_ww2bomb, &water_torpedo, &ground_mg, &ground_missile, &ground_ww2bomb,
                   &ground_torpedo})
    ai_records::read(_in, *v);
  ai_records::read(_in, lastWeaponChoice);
  ai_records::read(_in, weaponScore);
  ai_records::read(_in, weaponMessage);
  ai_records::read(_in, rayStartOffset);
  firedAtPoint = fired != 0;
  roundRunning = running != 0;
  pointSensor = static_cast<int>(point);
  objectSensor = static_cast<int>(object);
}

void ai_c::load(std::istream& _in)
{
  // Must come before the reading: the record overwrites the sensor handles, and sensors still held
  // could then no longer be deleted. The order stack stays empty until loadLinks fills it.
  reset();
  readValues(_in);
}

void ai_c::saveLinks(std::ostream& _out) const
{
  // Uids are written as signed numbers and cast back on loading, so 4294967295 is stored as -1 and
  // returns unchanged.
  _out << static_cast<int32_t>(radarEnemy) << ' ' << static_cast<int32_t>(guardEnemy) << ' ' << orders.size() << ' ';
  for (const auto& order : orders) {
    order->saveValues(_out);
    order->saveLinks(_out);
  }
  _out << static_cast<int32_t>(shotTarget) << ' ' << radarObjects.size() << ' ';
  for (uint32_t uid : radarObjects) _out << static_cast<int32_t>(uid) << ' ';
}

void ai_c::loadLinks(std::istream& _in)
{
  const auto readObject = [&]() {
    int32_t uid = 0;
    ai_records::read(_in, uid);
    // Each uid is checked against the object manager while reading, so the objects must be loaded
    // before the links; otherwise the links are lost.
    return uidOf(lookUp(static_cast<uint32_t>(uid)));
  };
  const auto readCount = [&]() {
    uint32_t count = 0;
    ai_records::read(_in, count);
    // Tested before the count drives a loop, so a broken record cannot ask for millions of
    // entries. 4096 is accepted and 4097 is not.
    if (count > MAX_SAVED_COUNT) damaged();
    return count;
  };
  radarEnemy = readObject();
  guardEnemy = readObject();
  clearOrders();
  const uint32_t count = readCount();
  for (uint32_t i = 0; i < count; ++i) {
    auto order = std::make_unique<ai_state_c>(this, &_in);
    order->restoreLinks(_in);
    // Orders were saved from the bottom up, so appending them in the same sequence makes the last
    // one current again.
    orders.push_back(std::move(order));
  }
  shotTarget = readObject();
  const uint32_t objectCount = readCount();
  radarObjects.clear();
  for (uint32_t i = 0; i < objectCount; ++i) {
    // A radar object not saved or gone is left out.
    if (const uint32_t uid = readObject()) radarObjects.push_back(uid);
  }
}

void ai_c::goToPoint(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  if (!tracker) return;
  vec3_c point = _point;
  vec3_c lo, hi;
  const level_services_c* services = level();
  if (services && services->getGameArea(lo, hi)) {
    // Each axis is clamped by itself: with limits of -1000 and 1000, an x of 1200 becomes 1000
    // while y and z keep their values if they are inside. Without a game area the point is passed
    // on as given.
    point.x = std::clamp(point.x, lo.x, hi.x);
    point.y = std::clamp(point.y, lo.y, hi.y);
    point.z = std::clamp(point.z, lo.z, hi.z);
  }
  tracker->order(TO_GOTO, point, _direction, _speed, _radius);
}
