#include "game/mission/multiplayer/peer_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/net/net_clock.h"
#include "game/ai/missile.h"
#include "game/ai/ordnance.h"
#include "game/mission/level_clock.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/weapons/weapon_system.h"

using namespace game_message;

namespace {

bool isFighter(const game_object_c* _object)
{
  return _object && (_object->getType() == OBJ_PLAYER_FIGHTER || _object->getType() == OBJ_SHADOW_FIGHTER);
}

}  // namespace

const char peer_rules_c::SPENT[] = "projectile spent by its explosion";
const char peer_rules_c::FAR_FROM_PROJECTILE[] = "a blast far from its projectile";
const char peer_rules_c::NOT_REACHED[] = "a blast that did not reach the unit when it went off";
const char peer_rules_c::TOO_OLD[] = "a blast older than the host's record";
const char peer_rules_c::PAST_LIFE[] = "a blast of a projectile past its life";
const char peer_rules_c::OUT_OF_WATER[] = "a blast of a torpedo out of the water";
const double peer_rules_c::STATE_INTERVAL = missile_c::NETWORK_PERIOD + level_clock_c::MAX_FRAME_STEP;
const double peer_rules_c::LINK_ALLOWANCE = peer_rules_c::STATE_INTERVAL + level_clock_c::MAX_FRAME_STEP;

peer_rules_c::peer_rules_c(session_level_c& _level, std::function<game_object_c*(int16_t)> _fighterOf)
    : level_(_level), fighterOf_(std::move(_fighterOf))
{
}

bool peer_rules_c::creditKill(uint32_t _victim, int16_t _killer)
{
  // A kill past the pace takes nothing from it: what was gained towards the next kill is kept.
  if (!sawHit(_victim, _killer) || drawBudget(kills_, _killer, 1.0 / KILL_PERIOD, KILLS_BURST, 0.0) < 1.0) return false;
  drawBudget(kills_, _killer, 1.0 / KILL_PERIOD, KILLS_BURST, 1.0);
  return true;
}

void peer_rules_c::takeHit(hit_s& _hit, game_object_c& _victim, const int16_t* _sender, double _at)
{
  const fighter_loadout_s::launch_s* blast = _sender ? blastOf(_hit, *_sender) : nullptr;
  _hit.damage = std::min(_hit.damage, _sender ? hitCap(*_sender, blast) : std::max(0.0f, level_.mostHitDamage()));
  if (_sender && blast) {
    // A projectile's first blast is its explosion, which goes off at the blast's point; every unit
    // it catches takes at most one blast, once. A blast past it deals nothing.
    auto known = explosions_.find(_hit.shooter);
    if (known == explosions_.end() && explosionRoom(*_sender)) {
      explosionOf(*level_.findObject(_hit.shooter), *_sender, _at, hitCap(*_sender, blast), _hit.point, blast->range);
      known = explosions_.find(_hit.shooter);
    }
    // hitBounds let through only units it has not caught yet, while it is open.
    if (known == explosions_.end()) {
      _hit.damage = 0.0f;
    } else {
      // At most the unit its first blast named and the units it could catch (hitBounds lets
      // through each of them once): UNITS_A_BLAST + 1.
      explosion_s& explosion = known->second;
      explosion.caught.push_back(_hit.uid);
      _hit.damage = std::min(_hit.damage, explosion.damage);
    }
  } else if (_sender) {
    _hit.damage = float(std::min(double(_hit.damage), damageLeft(*_sender, double(_hit.damage))));
  }
  if (_sender) {
    // Beyond here a hit names a fighter or none, as the owner's machine and the kill it reports
    // expect: a projectile's hit names the fighter that launched it while that is alive.
    const game_object_c* shooter = _hit.shooter != 0 ? level_.findObject(_hit.shooter) : nullptr;
    if (shooter && !isFighter(shooter)) {
      const game_object_c* fighter = fighterOf_(*_sender);
      _hit.shooter = fighter && !fighter->isKilled() && fighter->getEnergy() > 0.0f ? fighter->getUID() : 0u;
    }
  }
  const float taken = isFighter(&_victim) ? countHit(_victim, _hit) : _hit.damage;
  if (_sender) rememberHit(_hit.uid, *_sender, taken);
}

float peer_rules_c::countHit(game_object_c& _victim, const hit_s& _hit)
{
  if (!(_hit.damage > 0.0f)) return 0.0f;
  float taken = _hit.damage;
  counted_s* count = counted(_victim);
  const damage_model_c* model = _victim.getDamageModel();
  if (count && model && !model->areas.empty()) {
    // The areas start as its owner announced them; what the hits since took is counted here.
    if (count->areas.size() != model->areas.size()) {
      count->areas.clear();
      for (const auto& area : model->areas) count->areas.push_back(area->energy);
    }
    mat4x3_c toLocal;
    toLocal.setInverse(_victim.getTransformation());
    vec3_c local;
    local.setProduct(_hit.point, toLocal);
    float& area = count->areas[size_t(model->nearestArea(local))];
    const float before = std::max(0.0f, area);
    area = std::max(0.0f, area - _hit.damage);
    taken = area <= 0.0f ? model->totalEnergy : model->objectDamage(before - area, _hit.damage);
  }
  if (count) count->energy = energyLeft(_victim) - taken;
  return taken;
}

void peer_rules_c::energyReported(const game_object_c& _unit)
{
  // What its owner reports of a fighter's energy counts when it is less than this machine's
  // count: a report sent before the last hits were dealt does not give their damage back.
  auto count = energy_.find(_unit.getUID());
  if (isFighter(&_unit) && count != energy_.end())
    count->second.energy = std::min(energyLeft(_unit), _unit.getEnergy());
}

bool peer_rules_c::planeKnown(const std::vector<uint8_t>& _image)
{
  fighter_loadout_s loadout;
  return level_.loadoutOf(_image, loadout);
}

void peer_rules_c::unitAnnounced(game_object_c& _unit, const std::vector<uint8_t>& _image, double _at)
{
  fighter_loadout_s loadout;
  if (isFighter(&_unit) && level_.loadoutOf(_image, loadout)) {
    countBarrels(_unit, loadout);
    loadouts_[_unit.getOwnerID()] = loadout;
  }
  startMoves(_unit, _at);
  unitMoved(_unit, _at);
}

void peer_rules_c::countBarrels(game_object_c& _fighter, fighter_loadout_s& _loadout)
{
  // Every barrel fires a round a volley; without any the fighter fires one itself.
  std::vector<entity_c*> barrels;
  if (entity_c* model = _fighter.getEntity()) findEntitiesContaining(barrels, model, weapon_system_c::BARREL_NAME, true);
  _loadout.barrels = std::max<int>(1, int(std::min<size_t>(barrels.size(), 1u << 16)));
}

void peer_rules_c::forget(int16_t _player)
{
  hits_.erase(_player);
  damage_.erase(_player);
  for (auto it = launches_.begin(); it != launches_.end();) it = it->first.first == _player ? launches_.erase(it) : std::next(it);
  kills_.erase(_player);
  loadouts_.erase(_player);
  delays_.erase(_player);
  for (auto it = explosions_.begin(); it != explosions_.end();)
    it = it->second.owner == _player ? explosions_.erase(it) : std::next(it);
}

bool peer_rules_c::sawHit(uint32_t _victim, int16_t _hitter)
{
  const double t = netClock().seconds();
  auto found = hits_.find(_hitter);
  if (found == hits_.end()) return false;
  const game_object_c* victim = level_.findObject(_victim);
  for (const seen_hit_s& hit : found->second)
    if (hit.victim == _victim && t - hit.time <= HIT_MEMORY)
      return !victim || hit.damage >= energyLeft(*victim);
  return false;
}

void peer_rules_c::rememberHit(uint32_t _victim, int16_t _hitter, float _damage)
{
  // A hit that deals nothing takes no energy and vouches for no kill.
  if (!(_damage > 0.0f)) return;
  const double t = netClock().seconds();
  std::deque<seen_hit_s>& hits = hits_[_hitter];
  // A unit hit again is remembered once, at its latest hit, with the damage of the hits on it since
  // HIT_MEMORY before.
  float damage = _damage;
  for (const seen_hit_s& hit : hits)
    if (hit.victim == _victim && t - hit.time <= HIT_MEMORY) damage += hit.damage;
  hits.erase(std::remove_if(hits.begin(), hits.end(),
                            [&](const seen_hit_s& _hit) { return _hit.victim == _victim || t - _hit.time > HIT_MEMORY; }),
             hits.end());
  if (hits.size() >= HITS_PER_HITTER) hits.pop_front();
  hits.push_back(seen_hit_s{_victim, t, damage});
}

float peer_rules_c::energyLeft(const game_object_c& _fighter) const
{
  auto counted = energy_.find(_fighter.getUID());
  return std::max(0.0f, counted != energy_.end() ? counted->second.energy : _fighter.getEnergy());
}

const char* peer_rules_c::hitBounds(const hit_s& _hit, const game_object_c& _victim, int16_t _sender, double _at,
                                    double _diedAt, const vec3_c* _diedWhere)
{
  // A further blast of a projectile of the sender's that went off is judged by its explosion alone.
  if (_hit.shooter != 0) {
    auto known = explosions_.find(_hit.shooter);
    if (known != explosions_.end() && known->second.owner == _sender)
      return explosionBounds(known->second, _hit, _victim, _at);
  }
  // The shooter named is the sender's own live unit: its fighter (its rounds), or the projectile
  // whose blast it is. None is named for a collision and for the last rounds of a fighter gone.
  if (_hit.shooter != 0) {
    game_object_c* shooter = level_.findObject(_hit.shooter);
    if (!shooter || shooter->getOwnerID() != _sender) return "shooter not the sender's";
    if (shooter->isKilled()) return "shooter not alive";
  }
  // A blast is judged by where the units were when its projectile went off.
  const fighter_loadout_s::launch_s* blast = blastOf(_hit, _sender);
  if (blast) return blastBounds(_hit, *blast, _victim, _sender, _at);
  // What struck is near the unit hit: for anything but a blast (its rounds, a collision) its live
  // fighter, or the place where its fighter died a moment ago: a projectile of his fires no rounds.
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  const double flown = (loadout ? double(std::max(0.0f, loadout->topSpeed)) * SPEED_MARGIN : 0.0) +
                       double(_victim.getLinearVelocity().getMagnitude());
  const float reach = float((loadout ? double(std::max(0.0f, loadout->reach)) : 0.0) + flown * POSITION_AGE);
  const vec3_c& at = _victim.getPosition();
  const game_object_c* fighter = fighterOf_(_sender);
  bool near = fighter && !fighter->isKilled() && (fighter->getPosition() - at).getMagnitude() <= reach;
  if (!near && _diedWhere) near = _at - _diedAt <= LATE_HIT && (at - *_diedWhere).getMagnitude() <= reach;
  if (!near) return "no unit of the sender within reach";
  if (damageLeft(_sender) <= 0.0) return "more damage than the sender's weapons fire";
  return nullptr;
}

const char* peer_rules_c::blastBounds(const hit_s& _hit, const fighter_loadout_s::launch_s& _blast,
                                      const game_object_c& _victim, int16_t _sender, double _at)
{
  const game_object_c* projectile = level_.findObject(_hit.shooter);
  if (!projectile) return "shooter not the sender's";
  // Its weapon's life is over: what its ghost waits for is its owner's kill.
  auto flight = speeds_.find(projectile->getUID());
  if (flight != speeds_.end() &&
      _at - aliveUntil(flight->second) > STATE_INTERVAL + LINK_ALLOWANCE + linkDelay(_sender))
    return PAST_LIFE;
  // A torpedo goes off in the water alone, the height of its size above the water line at most.
  if (_blast.fall >= 0.0f && !(_hit.point.y <= WATER_LINE + std::max(0.0f, projectile->getExtent())))
    return OUT_OF_WATER;
  // It went off where its projectile may have flown from where this machine knew it when the
  // blast came.
  vec3_c known = projectile->getPosition();
  record_.placeAt(projectile->getUID(), _at, known);
  const double off = double((_hit.point - known).getMagnitude());
  if (!(off <= flownUnseen(*projectile, _blast, _sender, _at))) return FAR_FROM_PROJECTILE;
  // Its blast reached the unit when it went off.
  window_s window;
  if (!windowOf(_sender, _at, window)) return TOO_OLD;
  if (!withinBlast(_victim, nearestThen(_victim, _hit.point, window), _blast.range)) return NOT_REACHED;
  if (!explosionRoom(_sender)) return "more explosions than the sender's projectiles alive";
  return nullptr;
}

const char* peer_rules_c::explosionBounds(const explosion_s& _explosion, const hit_s& _hit,
                                          const game_object_c& _victim, double _at) const
{
  // Closed: its projectile's kill came (its ghost is killed or gone), or the time an honest
  // sender's blasts take to come is over.
  const game_object_c* projectile = level_.findObject(_hit.shooter);
  const double since = _at - _explosion.at;
  if (!projectile || projectile->isKilled() || since > EXPLOSION_OPEN ||
      std::find(_explosion.caught.begin(), _explosion.caught.end(), _hit.uid) != _explosion.caught.end())
    return SPENT;
  // One of the units it could catch when it went off, wherever the unit is now.
  if (std::find(_explosion.reached.begin(), _explosion.reached.end(), _victim.getUID()) == _explosion.reached.end())
    return NOT_REACHED;
  return nullptr;
}

bool peer_rules_c::windowOf(int16_t _sender, double _at, window_s& _window) const
{
  // The sender saw this machine's units a round trip late: its blast went off then, as this
  // machine's record holds the units, and no further back than the record reaches; a round trip
  // sooner when it was sent again after a loss.
  const double delay = linkDelay(_sender);
  const double moment = _at - delay;
  _window.from = std::max(moment - LINK_ALLOWANCE - delay, record_.start());
  _window.to = std::min(moment + LINK_ALLOWANCE, _at);
  return _window.to >= record_.start();
}

double peer_rules_c::linkDelay(int16_t _sender) const
{
  auto known = delays_.find(_sender);
  return known != delays_.end() && known->second > 0.0 ? std::min(known->second, MOST_REWIND) : 0.0;
}

double peer_rules_c::nearestThen(const game_object_c& _unit, const vec3_c& _point, const window_s& _window) const
{
  const double nearest = record_.nearest(_unit.getUID(), _window.from, _window.to, _point);
  return nearest >= 0.0 ? nearest : double((_unit.getPosition() - _point).getMagnitude());
}

bool peer_rules_c::withinBlast(const game_object_c& _unit, double _nearest, float _range)
{
  // The blast reaches the unit's surface.
  return _nearest <= double(std::max(0.0f, _range)) + 0.5 * double(std::max(0.0f, _unit.getExtent()));
}

std::vector<uint32_t> peer_rules_c::reachedBy(const vec3_c& _point, float _range, const window_s& _window,
                                              int16_t _sender) const
{
  std::vector<std::pair<double, uint32_t>> found;
  record_.forEach([&](uint32_t _uid) {
    game_object_c* unit = level_.findObject(_uid);
    if (!unit || unit->isKilled() || unit->getOwnerID() == _sender) return;
    const double nearest = nearestThen(*unit, _point, _window);
    if (withinBlast(*unit, nearest, _range)) found.emplace_back(nearest, _uid);
  });
  std::sort(found.begin(), found.end());
  if (found.size() > UNITS_A_BLAST) found.resize(UNITS_A_BLAST);
  std::vector<uint32_t> reached;
  for (const auto& unit : found) reached.push_back(unit.second);
  return reached;
}

double peer_rules_c::flownUnseen(const game_object_c& _projectile, const fighter_loadout_s::launch_s& _blast,
                                 int16_t _sender, double _at)
{
  // As fast as it flies, from its last known place for as long as an honest link leaves it unseen.
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  const double fastest = (loadout ? double(std::max(0.0f, loadout->topSpeed)) : 0.0) + double(std::max(0.0f, _blast.speed));
  auto placed = moves_.find(_projectile.getUID());
  const double since = placed != moves_.end() ? std::max(0.0, _at - placed->second.at) : 0.0;
  return fastest * double(SPEED_MARGIN) * (std::min(since, STATE_INTERVAL + POSITION_AGE) + POSITION_AGE);
}

bool peer_rules_c::explosionRoom(int16_t _sender)
{
  // Each player keeps the explosions of as many projectiles as his fighter may have alive (at most
  // EXPLOSIONS_KEPT): when his share is full, his projectiles gone are let go of. The explosion of
  // a live projectile is kept: it could go off again otherwise. What one player adds never takes
  // the place of another's.
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  const size_t share = std::min(EXPLOSIONS_KEPT, size_t(std::max(1, loadout ? loadout->projectilesAlive : 1)));
  auto count = [&] {
    return size_t(std::count_if(explosions_.begin(), explosions_.end(),
                                [&](const auto& _known) { return _known.second.owner == _sender; }));
  };
  if (count() < share) return true;
  for (auto it = explosions_.begin(); it != explosions_.end();) {
    game_object_c* object = it->second.owner == _sender ? level_.findObject(it->first) : nullptr;
    it = it->second.owner == _sender && (!object || object->isKilled()) ? explosions_.erase(it) : std::next(it);
  }
  return count() < share;
}

peer_rules_c::explosion_s& peer_rules_c::explosionOf(const game_object_c& _projectile, int16_t _sender, double _at,
                                                     float _damage, const vec3_c& _point, float _range)
{
  const uint32_t uid = _projectile.getUID();
  auto known = explosions_.find(uid);
  if (known != explosions_.end()) return known->second;
  // The units it could catch when it went off: later blasts count on them alone (the unit its first
  // blast names is caught by it already).
  window_s window;
  std::vector<uint32_t> reached;
  if (windowOf(_sender, _at, window)) reached = reachedBy(_point, _range, window, _sender);
  return explosions_[uid] = explosion_s{_sender, _at, std::max(0.0f, _damage), std::move(reached), {}};
}

void peer_rules_c::recordFrame(double _now)
{
  record_.beginFrame(_now);
  level_.forEachUnit([&](game_object_c& _unit) {
    if (!_unit.isKilled()) record_.note(_unit.getUID(), _now, _unit.getPosition());
  });
  record_.endFrame();
}

void peer_rules_c::unitMoved(const game_object_c& _unit, double _at)
{
  if (!_unit.isKilled()) record_.note(_unit.getUID(), _at, _unit.getPosition());
}

void peer_rules_c::setLinkDelay(int16_t _player, double _seconds)
{
  // One a player of the session; a player who left is forgotten.
  delays_[_player] = std::isfinite(_seconds) ? std::max(0.0, _seconds) : 0.0;
}

double peer_rules_c::arrival(const net_message_c& _message)
{
  return _message.arrived != 0 ? double(_message.arrived) / double(netClock().frequency()) : netClock().seconds();
}

const fighter_loadout_s* peer_rules_c::loadoutFor(int16_t _player)
{
  auto known = loadouts_.find(_player);
  if (known != loadouts_.end()) return &known->second;
  // A fighter whose announcement left no loadout here: its loadout from its image as this machine
  // holds it, also once it has gone down, since the rounds it fired before are still on their way.
  game_object_c* fighter = fighterOf_(_player);
  fighter_loadout_s loadout;
  if (!fighter || !level_.loadoutOf(level_.saveObjectImage(*fighter), loadout)) return nullptr;
  countBarrels(*fighter, loadout);
  return &(loadouts_[_player] = loadout);
}

void peer_rules_c::startMoves(const game_object_c& _unit, double _at)
{
  // Units gone leave their budgets behind; they are let go of now and then.
  if (moves_.size() >= MOVES_KEPT)
    for (auto it = moves_.begin(); it != moves_.end();) {
      game_object_c* object = level_.findObject(it->first);
      if (object && !object->isKilled()) {
        ++it;
        continue;
      }
      speeds_.erase(it->first);
      it = moves_.erase(it);
    }
  // A fighter flies at its plane's top speed; a projectile at its weapon's on top of its launcher's,
  // for its weapon's life. A torpedo falls at its fall's on top of its launcher's, and runs on the
  // water at its run speed alone.
  float speed = 0.0f, water = -1.0f;
  double life = std::numeric_limits<double>::infinity();
  if (const fighter_loadout_s* loadout = loadoutFor(_unit.getOwnerID())) {
    speed = loadout->topSpeed;
    if (!isFighter(&_unit)) {
      const fighter_loadout_s::launch_s* launch = loadout->launchOf(_unit.getType() & ~OBJ_GHOST_BIT);
      if (launch && launch->fall >= 0.0f) {
        speed += launch->fall;
        water = launch->speed;
      } else {
        speed = launch ? speed + launch->speed : 0.0f;
      }
      if (launch && launch->life > 0.0f) life = double(launch->life);
    }
  }
  const float limit = std::max(0.0f, speed) * SPEED_MARGIN;
  moves_[_unit.getUID()] = budget_s{0.0, _at};
  const double none = -std::numeric_limits<double>::infinity();
  speeds_[_unit.getUID()] = flight_s{limit, _at, water >= 0.0f ? water * SPEED_MARGIN : limit, life, none, false};
}

double peer_rules_c::aliveUntil(const flight_s& _flight)
{
  return ordnance::aliveUntil(_flight.made, _flight.life, _flight.shown, STATE_INTERVAL);
}

void peer_rules_c::boundMove(net_message_c& _payload)
{
  unit_state_s state;
  const char* why = nullptr;
  game_object_c* unit = readBody(_payload, state, why) ? level_.findObject(state.uid) : nullptr;
  if (!unit) return;
  const double at = arrival(_payload);
  if (moves_.count(state.uid) == 0 || speeds_.count(state.uid) == 0) startMoves(*unit, at);
  // The state shows it alive now: its flight goes on while they keep coming, up to its stretch.
  flight_s& shown = speeds_[state.uid];
  shown.shown = ordnance::stateCame(shown.made, shown.life, shown.shown, at);
  const vec3_c from = unit->getPosition();
  vec3_c& to = state.transform.getTranslation();
  // Where the state puts it: a torpedo there in the water runs at its run speed, and so does one
  // within its size above it, where its blast counts; one that was in the water stays there.
  const bool wet = to.y <= WATER_LINE + std::max(0.0f, unit->getExtent());
  if (to.y <= WATER_LINE) shown.wet = true;
  const flight_s flight = shown;
  const double fastest = wet || flight.wet ? flight.water : flight.speed;
  const double distance = (to - from).getMagnitude();
  const double most = fastest * MOVE_BURST + HIT_REACH_MARGIN;
  // Past its flight's end, what it gained until then is all it moves.
  double rate = fastest;
  const double end = aliveUntil(flight);
  if (at > end) {
    drawBudget(moves_, state.uid, rate, most, 0.0, end);
    rate = 0.0;
  }
  const double left = drawBudget(moves_, state.uid, rate, most, distance, at);
  const double speed = state.linear.getMagnitude();
  if (distance <= left && speed <= fastest) return;
  if (distance > left) to = from + (to - from) * float(left / distance);
  if (speed > fastest) state.linear = state.linear * float(fastest / speed);
  rewrite(_payload, state);
}

bool peer_rules_c::launchedNearFighter(int16_t _owner, const vec3_c& _start)
{
  // A projectile is launched from its player's fighter: the fighter his record holds, alive here.
  const game_object_c* fighter = fighterOf_(_owner);
  const fighter_loadout_s* loadout = loadoutFor(_owner);
  if (!fighter || fighter->isKilled() || !loadout) return false;
  const double reach = double(loadout->topSpeed) * SPEED_MARGIN * LAUNCH_FLIGHT + HIT_REACH_MARGIN;
  return double((_start - fighter->getPosition()).getMagnitude()) <= reach;
}

const fighter_loadout_s::launch_s* peer_rules_c::blastOf(const hit_s& _hit, int16_t _sender)
{
  if (_hit.shooter == 0) return nullptr;
  const game_object_c* shooter = level_.findObject(_hit.shooter);
  if (!shooter || shooter->getOwnerID() != _sender || shooter->isKilled() || isFighter(shooter)) return nullptr;
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  return loadout ? loadout->launchOf(shooter->getType() & ~OBJ_GHOST_BIT) : nullptr;
}

float peer_rules_c::hitCap(int16_t _player, const fighter_loadout_s::launch_s* _blast)
{
  const fighter_loadout_s* loadout = loadoutFor(_player);
  if (!loadout) return 0.0f;
  const float most = _blast ? _blast->damage : loadout->volleyDamage();
  return std::max(0.0f, std::min(most, level_.mostHitDamage()));
}

double peer_rules_c::damageLeft(int16_t _sender, double _take)
{
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  const double rate = loadout ? double(loadout->gunDamagePerSecond()) : 0.0;
  return drawBudget(damage_, _sender, rate, rate * DAMAGE_BURST + hitCap(_sender, nullptr), _take);
}

double peer_rules_c::launchesLeft(int16_t _sender, uint32_t _type, double _take)
{
  const fighter_loadout_s* loadout = loadoutFor(_sender);
  const fighter_loadout_s::launch_s* launch = loadout ? loadout->launchOf(_type) : nullptr;
  // Its launchers of the type, and all of them: one launcher of each kind, which may fire one type
  // or another.
  const double rate = launch ? double(std::max(0.0f, launch->launchesPerSecond)) : 0.0;
  const double most = launch ? double(std::max(0, launch->alive)) : 0.0;
  const double allRate = loadout ? double(std::max(0.0f, loadout->launchesPerSecond)) : 0.0;
  const double allMost = loadout ? double(std::max(0, loadout->projectilesAlive)) : 0.0;
  const double ofType = drawBudget(launches_, std::make_pair(_sender, _type), rate, most, _take);
  const double ofAll = drawBudget(launches_, std::make_pair(_sender, 0u), allRate, allMost, _take);
  return std::min(ofType, ofAll);
}

peer_rules_c::counted_s* peer_rules_c::counted(const game_object_c& _fighter)
{
  auto known = energy_.find(_fighter.getUID());
  if (known != energy_.end()) return &known->second;
  // Fighters gone leave their counts behind; they are let go of now and then.
  if (energy_.size() >= MOVES_KEPT)
    for (auto it = energy_.begin(); it != energy_.end();) {
      game_object_c* object = level_.findObject(it->first);
      it = !object || object->isKilled() ? energy_.erase(it) : std::next(it);
    }
  if (energy_.size() >= MOVES_KEPT) return nullptr;
  counted_s& count = energy_[_fighter.getUID()];
  count.energy = _fighter.getEnergy();
  return &count;
}
