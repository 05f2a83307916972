/*
 * Parks planes on the deck of a boat and launches them by animated strokes of its carriages and
 * lift. addPlanes queues orders, each a plane script and a count, and createPlane takes planes
 * from the front of that queue, either onto a free carriage at once or onto the lift during its
 * stroke. update spends pending launches on both kinds of launcher, spaced by one shared
 * nextLaunchTime. Planes are held by uid and found through boat, so readScript or load must set
 * boat before a node or plane can be looked up.
 */
#include "game/ai/carrier_deck.h"

#include <cctype>
#include <climits>
#include <iostream>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "foundation/fs/data_file.h"
#include "foundation/math/euler.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "game/ai/ai_records.h"
#include "game/ai/jet_plane.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "scene/null_object.h"

namespace {

using ai_records::damaged;

void readName(std::istream& _in, std::string& _value)
{
  if (!readQuotedString(_in, _value)) damaged();
}

// Both strings must end together: the loop stops at the shorter one, so a mere prefix passes it
// and is refused by the last test. The casts matter because tolower is undefined for negative char
// values.
bool equalsIgnoringCase(const std::string& _a, const char* _b)
{
  size_t k = 0;
  for (; k < _a.size() && _b[k]; ++k)
    if (std::tolower(static_cast<unsigned char>(_a[k])) != std::tolower(static_cast<unsigned char>(_b[k])))
      return false;
  return k == _a.size() && !_b[k];
}

void setNodeTime(entity_c* _node, float _time)
{
  if (_node) _node->setTime(_time);
}

}  // namespace

carrier_deck_c::~carrier_deck_c()
{
  // clear kills planes, which runs code of other objects; an exception that left a destructor
  // would end the program.
  try {
    clear();
  } catch (...) {
  }
}

entity_c* carrier_deck_c::findNode(const std::string& _path) const
{
  entity_c* model = boat ? boat->getEntity() : nullptr;
  return model && !_path.empty() ? findEntityByPath(model, _path) : nullptr;
}

// Uid 0 means no plane. A uid whose object is gone gives null, which is why the deck keeps uids
// and no pointers.
game_object_c* carrier_deck_c::planeOf(uint32_t _uid) const
{
  object_manager_c* objects = boat ? boat->getManager() : nullptr;
  return _uid && objects ? objects->getObject(_uid) : nullptr;
}

void carrier_deck_c::forgetDead(uint32_t& _plane) const
{
  const game_object_c* plane = planeOf(_plane);
  if (!plane || plane->isDead()) _plane = 0;
}

void carrier_deck_c::readScript(game_object_c* _boat, script_c& _script)
{
  // Must come first, since findNode searches the model of boat.
  boat = _boat;
  liftName = _script.getString("lift", "");
  liftNode = findNode(liftName);
  // liftName is kept only together with a node; without one the deck works with its carriages
  // alone.
  if (!liftNode) liftName.clear();
  for (const std::string& path : _script.getArrayStrings("carriages")) {
    entity_c* node = findNode(path);
    if (!node) continue;
    auto carriage = std::make_unique<deck_carriage_c>();
    carriage->node = node;
    carriage->nodeName = path;
    carriages.push_back(std::move(carriage));
  }
}

// Returns false only for a refused order. An empty script or a count below 1 asks for nothing and
// counts as done.
bool carrier_deck_c::addPlanes(const std::string& _script, int _count, bool _queueOnly)
{
  if (_script.empty() || _count <= 0) return true;
  level_services_c* level = boat && boat->getManager() ? boat->getManager()->getLevel() : nullptr;
  if (_script.size() > MAX_SCRIPT_NAME) {
    if (level) level->tellRefused(ORDER_CALL, formatString(NAME_TOO_LONG, _script.size(), MAX_SCRIPT_NAME).c_str());
    return false;
  }
  // Only the last order is extended, so planes keep the sequence in which they were ordered. As
  // this test precedes the limit, a full queue still takes more planes of its last script. The sum
  // stops at INT_MAX instead of overflowing: the subtraction on the right side cannot overflow
  // because the queued count is positive.
  if (!queue.empty() && queue.back().count > 0 && queue.back().script == _script) {
    queue.back().count = _count > INT_MAX - queue.back().count ? INT_MAX : queue.back().count + _count;
  } else if (queue.size() >= MAX_ORDERS) {
    if (level)
      level->tellRefused(ORDER_CALL, formatString(TOO_MANY_ORDERS, boat ? boat->getNameA() : "", queue.size(), _count,
                                                  _script.c_str())
                                         .c_str());
    return false;
  } else {
    queue.push_back(order_s{_script, _count});
  }
  if (_queueOnly) return true;
  // Free carriages are filled at once, at most _count of them. With an empty queue, 5 planes and 2
  // free carriages, 2 planes are parked and 3 stay queued for the lift. createPlane serves the
  // front order, so a carriage may get a plane of an older script than _script.
  for (auto& carriage : carriages) {
    if (queue.empty() || _count <= 0) break;
    if (carriage->plane) continue;
    --_count;
    setNodeTime(carriage->node, 0.0f);
    // A carriage still on its return stroke has no plane and is taken too; its stroke ends here
    // and it is ready for a launch.
    carriage->state = 0;
    game_object_c* plane = createPlane(carriage->node);
    carriage->plane = plane ? plane->getUID() : 0;
  }
  return true;
}

// Makes one plane of the front order and places it on _node. Returns null without a boat or an
// order, when the level has no room, or when no object was created. The caller must keep the uid
// of the result, as nothing here ties the plane to a carriage or the lift.
game_object_c* carrier_deck_c::createPlane(entity_c* _node)
{
  if (queue.empty() || !boat) return nullptr;
  game_object_c* plane = nullptr;
  order_s& order = queue.front();
  level_services_c* level = boat->getManager() ? boat->getManager()->getLevel() : nullptr;
  // A level that holds all the units it may launches none: the order waits until units go, and
  // the level has told that already.
  if (order.count > 0 && level && !level->hasRoomForUnit(DECK_ROUTE)) return nullptr;
  if (order.count > 0) {
    const bool player = equalsIgnoringCase(order.script, PLAYER);
    const std::string file = player ? (level ? level->getSelectedPlane() : std::string()) + ".lua" : order.script;
    // The name comes from a level script or a save: one that leaves the data root is refused as
    // a missing file.
    requireDataPath(file);
    script_c script;
    // The flags are set before the script runs, so that it can read them while it builds its
    // tables.
    if (player) script.setBool("player", true);
    script.setBool("start_on_boat", true);
    script.setBool("start_on_ground", true);
    script.load(file.c_str());
    script.call(nullptr, 0);
    const std::string name =
        player ? std::string(PLAYER) : formatString(PLANE_NAME, boat->getNameA(), planeCounter).c_str();
    plane = boat->getManager() ? boat->getManager()->createObject(name.c_str(), script) : nullptr;
    // A jet reads "start_on_ground" before "start_on_boat": on the deck it is parked again, so it
    // waits TS_ONCARRIER for its start rather than grounded. Grounded, its tracker would stop it
    // where the launch stroke leaves it while a carrier under way sails on beneath it.
    if (auto* jet = dynamic_cast<jet_plane_c*>(plane)) jet->parkOnCarrier();
    if (plane) placeOnNode(plane, _node);
    ++planeCounter;
    --order.count;
  }
  // Also drops an order that came from a save with a count of 0 or less, which yields no plane.
  // The order reference is dead after this line.
  if (order.count <= 0) queue.pop_front();
  // The level is told last, when the queue is settled, because its function may itself add planes
  // to this deck.
  if (plane && level && level->getScript() && !level->isMissionOver()) {
    boat->callLevelFunction(formatString(CREATE_CALLBACK, boat->getNameA()).c_str(),
                            {double(plane->getUID()), double(boat->getUID())});
  }
  return plane;
}

void carrier_deck_c::placeOnNode(game_object_c* _plane, entity_c* _node) const
{
  if (!_plane || !_node) return;
  // The plane keeps its own pitch and bank and takes only the heading of the node.
  hpb_c angles(_plane->getOrientation());
  angles.h = hpb_c(_node->getWorldOrientation()).h;
  mat3x3_c orientation;
  orientation.setRotation(angles);
  const vec3_c size = _plane->getModelSize();
  vec3_c position = _node->getWorldPosition();
  // Lifts the middle of the plane by half its height and a small gap, then moves it back by half
  // its length along its own z axis. A plane 4 high and 16 long ends 2.01 above the node and 8
  // behind it.
  position.y += size.y * 0.5f + 0.01f;
  position -= orientation.getRow(2) * (size.z * 0.5f);
  _plane->setOrientation(orientation);
  _plane->setPosition(position);
  // With the velocities of the boat the plane moves along with the hull instead of lagging behind
  // it until it is placed again.
  if (boat) {
    _plane->setLinearVelocity(boat->getLinearVelocity());
    _plane->setAngularVelocity(boat->getAngularVelocity());
  }
  _plane->applyTransformation();
}

// Releases a plane from the deck; null is allowed, as a plane may be lost during its stroke. The
// start message and the level function are skipped without a level script or after the mission,
// but a player's plane sets hold either way.
void carrier_deck_c::startPlane(game_object_c* _plane)
{
  if (!_plane || !boat) return;
  level_services_c* level = boat->getManager() ? boat->getManager()->getLevel() : nullptr;
  if (level && level->getScript() && !level->isMissionOver()) {
    game_object_c::sendObjectMessage(_plane, MSG_START, 0.0f, boat);
    boat->callLevelFunction(formatString(START_CALLBACK, boat->getNameA()).c_str(),
                            {double(_plane->getUID()), double(boat->getUID())});
  }
  if (_plane->getType() == OBJ_PLAYER_FIGHTER) hold = true;
}

void carrier_deck_c::update(float _time)
{
  const float t = _time;
  // While hold is set the next launch keeps moving ahead of the clock, so no new stroke begins.
  // Strokes already under way run on, and launches resume LAUNCH_PAUSE after hold is cleared.
  if (hold) nextLaunchTime = t + LAUNCH_PAUSE;
  for (auto& carriage : carriages) {
    forgetDead(carriage->plane);
    const float e = t - carriage->stateStart;
    // A carriage goes through state 0, at rest with its plane parked, state 1, the launch stroke
    // over node time 0 to 0.5, and state 2, the empty return over 0.5 to 1. The plane is placed
    // anew on each update in states 0 and 1, since the boat and the node move.
    if (carriage->state == 0) {
      placeOnNode(planeOf(carriage->plane), carriage->node);
    } else if (carriage->state == 1) {
      const bool done = e > carriage->upTime;
      // With an upTime of 4, an elapsed time of 1 gives node time 0.125; past the end it is held
      // at 0.5.
      setNodeTime(carriage->node, done ? 0.5f : 0.5f * e / carriage->upTime);
      game_object_c* plane = planeOf(carriage->plane);
      placeOnNode(plane, carriage->node);
      if (done) {
        carriage->state = 2;
        carriage->stateStart = t;
        // The carriage lets go before startPlane, whose level function may order new planes and
        // find this carriage free.
        carriage->plane = 0;
        startPlane(plane);
      }
    } else if (carriage->state == 2) {
      if (e > carriage->downTime) {
        setNodeTime(carriage->node, 0.0f);
        carriage->state = 0;
        carriage->stateStart = 0.0f;
      } else {
        setNodeTime(carriage->node, 0.5f * (e / carriage->downTime + 1.0f));
      }
    }
    // Starting a stroke moves nextLaunchTime past both strokes and the pause, so the other
    // carriages and the lift, which test the same time, wait their turn. Carriages come first
    // because their loop runs before the lift.
    if (pendingLaunches > 0 && t > nextLaunchTime && carriage->state == 0 && carriage->plane) {
      --pendingLaunches;
      nextLaunchTime = t + carriage->upTime + carriage->downTime + LAUNCH_PAUSE;
      carriage->state = 1;
      carriage->stateStart = t;
    }
  }
  if (!liftNode) return;
  forgetDead(liftPlane);
  const float e = t - liftStateStart;
  // The lift differs from a carriage: it makes its first stroke empty, gets its plane at node time
  // 0.5 and carries it through the second stroke, where the plane is started at the end.
  if (liftState == 1) {
    if (e > liftUpTime) {
      setNodeTime(liftNode, 0.5f);
      liftState = 2;
      liftStateStart = t;
      // Cleared before the attempt, so that after a failure the lift finishes its second stroke
      // empty.
      liftPlane = 0;
      // A plane script that fails here would end the game from inside the tick: the order is
      // dropped with one line naming the file and the boat.
      try {
        game_object_c* plane = createPlane(liftNode);
        liftPlane = plane ? plane->getUID() : 0;
      } catch (const std::exception& _error) {
        static told_lines_c lines("carrier deck", std::clog);
        lines.tell("carrier deck: plane script " + toldText(queue.empty() ? std::string() : queue.front().script) +
                   " of boat " + toldText(boat ? boat->getNameA() : "") + " failed: " + _error.what());
        // The whole order goes, with all the planes left in it, or the next stroke would run the
        // same failing script again.
        if (!queue.empty()) queue.pop_front();
      }
    } else {
      setNodeTime(liftNode, 0.5f * e / liftUpTime);
    }
  } else if (liftState == 2) {
    const bool done = e > liftDownTime;
    setNodeTime(liftNode, done ? 0.0f : 0.5f * (e / liftDownTime + 1.0f));
    game_object_c* plane = planeOf(liftPlane);
    placeOnNode(plane, liftNode);
    if (done) {
      liftState = 0;
      liftStateStart = 0.0f;
      liftPlane = 0;
      startPlane(plane);
    }
  }
  // The lift needs a queued order, where a carriage needs a parked plane. With neither, pending
  // launches stay counted until planes are added.
  if (pendingLaunches > 0 && t > nextLaunchTime && liftState == 0 && !queue.empty()) {
    --pendingLaunches;
    nextLaunchTime = t + liftUpTime + liftDownTime + LAUNCH_PAUSE;
    liftState = 1;
    liftStateStart = t;
  }
}

game_object_c* carrier_deck_c::livePlane(uint32_t _uid) const
{
  game_object_c* plane = planeOf(_uid);
  return plane && plane->isAlive() ? plane : nullptr;
}

void carrier_deck_c::placePlanes()
{
  if (liftNode) placeOnNode(livePlane(liftPlane), liftNode);
  for (auto& carriage : carriages) placeOnNode(livePlane(carriage->plane), carriage->node);
}

void carrier_deck_c::resetLift()
{
  liftUpTime = liftDownTime = STROKE_TIME;
  liftNode = nullptr;
  liftName.clear();
  liftPlane = 0;
  liftState = 0;
  liftStateStart = 0.0f;
}

// Wrecks the deck together with its planes. Unlike clear, it keeps boat, planeCounter,
// nextLaunchTime and hold.
void carrier_deck_c::destroy()
{
  queue.clear();
  const vec3_c at = boat ? boat->getPosition() : vec3_c(0, 0, 0);
  // The planes are gathered before the first hit, since a hit runs code of other objects. Each is
  // tested again before its turn because an earlier hit may have ended it.
  std::vector<game_object_c*> planes;
  if (game_object_c* plane = livePlane(liftPlane)) planes.push_back(plane);
  for (auto& carriage : carriages)
    if (game_object_c* plane = livePlane(carriage->plane)) planes.push_back(plane);
  for (game_object_c* plane : planes)
    if (plane->isAlive()) plane->hit(LETHAL_DAMAGE, nullptr, &at);
  resetLift();
  carriages.clear();
  pendingLaunches = 0;
}

void carrier_deck_c::clear()
{
  queue.clear();
  std::vector<game_object_c*> planes;
  if (game_object_c* plane = planeOf(liftPlane)) planes.push_back(plane);
  for (auto& carriage : carriages)
    if (game_object_c* plane = planeOf(carriage->plane)) planes.push_back(plane);
  // Only now may boat be dropped: planeOf looks planes up through it and would find none.
  boat = nullptr;
  planeCounter = 1;
  for (game_object_c* plane : planes)
    if (!plane->isKilled()) plane->kill();
  resetLift();
  carriages.clear();
  pendingLaunches = 0;
  nextLaunchTime = 0.0f;
  hold = false;
}

// load reads these values back in exactly this order, so a change here needs the same change
// there. Names are quoted so that blanks in them survive.
void carrier_deck_c::save(std::ostream& _out) const
{
  _out << (boat && !boat->isKilled() ? boat->getUID() : 0u) << ' ' << planeCounter << ' ' << queue.size() << ' ';
  for (const order_s& order : queue) writeQuotedString(_out, order.script) << ' ' << order.count << ' ';
  writeQuotedString(_out, liftNode ? liftName : std::string()) << ' ';
  _out << makeStreamRef(liftUpTime) << ' ' << makeStreamRef(liftDownTime) << ' ' << liftState << ' '
       << objectUID(planeOf(liftPlane)) << ' ' << makeStreamRef(liftStateStart) << ' ' << carriages.size() << ' ';
  for (const auto& carriage : carriages) {
    writeQuotedString(_out, carriage->nodeName) << ' ';
    _out << makeStreamRef(carriage->upTime) << ' ' << makeStreamRef(carriage->downTime) << ' ' << carriage->state << ' '
         << objectUID(planeOf(carriage->plane)) << ' ' << makeStreamRef(carriage->stateStart) << ' ';
  }
  _out << pendingLaunches << ' ' << makeStreamRef(nextLaunchTime) << ' ' << (hold ? 1 : 0) << '\n';
}

void carrier_deck_c::load(std::istream& _in, game_object_c* _boat)
{
  // Kills the planes the deck still holds and resets what the record does not cover.
  clear();
  int64_t boatUid = 0;
  ai_records::read(_in, boatUid);
  // The boat is looked up by its saved uid. A deck belongs to its own boat only: a uid of 0 (the
  // boat was killed), one that names no object or one that names another object leaves the deck
  // without a boat, so that it never holds on to an object it does not outlive.
  object_manager_c* objects = _boat ? _boat->getManager() : nullptr;
  game_object_c* found =
      objects && boatUid > 0 && boatUid <= int64_t(UINT32_MAX) ? objects->getObject(uint32_t(boatUid)) : nullptr;
  boat = found == _boat ? found : nullptr;
  ai_records::read(_in, planeCounter);
  int64_t count = 0;
  ai_records::read(_in, count);
  // Each order is read before it is kept: a count larger than the record stops at its end. As
  // from a script, at most MAX_ORDERS orders are kept, each of a name of at most MAX_SCRIPT_NAME.
  for (int64_t k = 0; k < count; ++k) {
    order_s order;
    readName(_in, order.script);
    ai_records::read(_in, order.count);
    // An order over the limits is still read in full, which keeps the stream in step for the
    // values after it.
    if (queue.size() < MAX_ORDERS && order.script.size() <= MAX_SCRIPT_NAME) queue.push_back(order);
  }
  readName(_in, liftName);
  ai_records::read(_in, liftUpTime);
  ai_records::read(_in, liftDownTime);
  ai_records::read(_in, liftState);
  int64_t uid = 0;
  ai_records::read(_in, uid);
  liftPlane = uid > 0 && uid <= int64_t(UINT32_MAX) ? uint32_t(uid) : 0;
  // The planes must already be in the object manager by now; a uid that finds no living object is
  // set to 0.
  forgetDead(liftPlane);
  ai_records::read(_in, liftStateStart);
  liftNode = findNode(liftName);
  ai_records::read(_in, count);
  for (int64_t k = 0; k < count; ++k) {
    auto carriage = std::make_unique<deck_carriage_c>();
    readName(_in, carriage->nodeName);
    ai_records::read(_in, carriage->upTime);
    ai_records::read(_in, carriage->downTime);
    ai_records::read(_in, carriage->state);
    ai_records::read(_in, uid);
    carriage->plane = uid > 0 && uid <= int64_t(UINT32_MAX) ? uint32_t(uid) : 0;
    forgetDead(carriage->plane);
    ai_records::read(_in, carriage->stateStart);
    // A carriage whose node is not found is kept with a null node, which setNodeTime and
    // placeOnNode ignore.
    carriage->node = findNode(carriage->nodeName);
    carriages.push_back(std::move(carriage));
  }
  ai_records::read(_in, pendingLaunches);
  ai_records::read(_in, nextLaunchTime);
  int flag = 0;
  ai_records::read(_in, flag);
  hold = flag != 0;
}
