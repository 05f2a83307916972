#include "game/mission/multiplayer/level_multiplayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <utility>
#include <stdexcept>

#include "foundation/fs/file.h"
#include "foundation/save/save_archive.h"
#include "foundation/script/script.h"
#include "game/ai/free_fall.h"
#include "game/mission/level_physics_world.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/level_bullets.h"
#include "game/objects/weapons/weapon_library.h"
#include "render/font/font_source.h"
#include "render/scene_drawing/screen_text.h"

namespace {

const char* const OBJECT_STREAM = "ala";
const char* const PLANE_SCRIPT_EXTENSION = ".lua";

// The head of the first record in an announced unit's image (its place, its script): false when
// the image holds none that reads.
bool recordHeadOf(const std::vector<uint8_t>& _image, game_object_c::record_head_s& _head)
{
  save_archive_c archive;
  try {
    archive.readImage(_image.data(), _image.size());
  } catch (const std::exception&) {
    return false;
  }
  if (!archive.hasTextEntry(OBJECT_STREAM)) return false;
  std::istringstream in(archive.getText(OBJECT_STREAM));
  uint32_t type = 0, uid = 0;
  return (in >> type >> uid) && game_object_c::readRecordHead(in, _head);
}

std::vector<uint8_t> imageOf(const save_archive_c& _archive)
{
  std::vector<uint8_t> image(_archive.getImageSize());
  image.resize(_archive.writeImage(image.data()));
  return image;
}

// A weapon system holds one launched weapon of each kind: the sum over the kinds of the most that
// _value gives a weapon of the kind.
template <class Value>
float sumOverKinds(const weapon_library_c& _library, Value _value)
{
  float perKind[weapon_library_c::MAX_KIND + 1] = {};
  for (const weapon_def_c* weapon : _library.getWeapons())
    if (weapon->kind >= 1 && weapon->kind <= weapon_library_c::MAX_KIND)
      perKind[weapon->kind] = std::max(perKind[weapon->kind], _value(*weapon));
  float total = 0.0f;
  for (float value : perKind) total += value;
  return total;
}

// The rounds one barrel of _gun fires in a second: one a period. A round deals on every machine of
// a network game what it deals here, the difficulty being medium on all of them.
float gunRoundsPerSecond(const machine_gun_def_c& _gun)
{
  // A period shorter than a frame (or none, or not a number) fires a volley a frame.
  return 1.0f / (_gun.period >= level_multiplayer_c::SHORTEST_PERIOD ? _gun.period : level_multiplayer_c::SHORTEST_PERIOD);
}

// What a launched weapon deals in a second: its blast every load time.
float launchDamagePerSecond(const weapon_def_c& _weapon)
{
  return std::max(0.0f, _weapon.power) / std::max(_weapon.load_time, level_multiplayer_c::SHORTEST_PERIOD);
}

// The shots of _weapon one launcher can have alive at once: one every load time for a projectile's
// life, no more than its rounds; UNTIMED_SHOTS of a projectile without a life or a load time.
int shotsAlive(const weapon_def_c& _weapon)
{
  int shots = level_multiplayer_c::UNTIMED_SHOTS;
  if (_weapon.time_to_live > 0.0f && _weapon.load_time > 0.0f)
    shots = int(std::min(double(level_multiplayer_c::UNTIMED_SHOTS),
                         std::floor(double(_weapon.time_to_live) / _weapon.load_time) + 1.0));
  if (_weapon.ammo > 0) shots = std::min(shots, _weapon.ammo);
  return shots;
}

// The launches of _weapon a second: one every load time.
float launchesPerSecond(const weapon_def_c& _weapon)
{
  return 1.0f / std::max(_weapon.load_time, level_multiplayer_c::SHORTEST_PERIOD);
}

// A plane script named by a peer: a relative path to a Lua file of the data folder, of letters,
// digits, '_', '-', '.' and '/' (no empty part, none of "." or ".."), read through the data folder
// like the planes this machine ships.
bool isDataScriptPath(const std::string& _file)
{
  const std::string extension = PLANE_SCRIPT_EXTENSION;
  if (_file.size() <= extension.size() || _file.compare(_file.size() - extension.size(), extension.size(), extension) != 0)
    return false;
  size_t start = 0;
  while (start <= _file.size()) {
    size_t end = _file.find('/', start);
    if (end == std::string::npos) end = _file.size();
    const std::string part = _file.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    start = end + 1;
  }
  return true;
}

// The name _file in lower case: the data folder finds a file whatever the case of its letters.
std::string foldedName(const std::string& _file)
{
  std::string folded = _file;
  for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The type of the projectile a shot of _weapon makes: a missile, a bomb or a torpedo, as its script's
// "type" names the class; 0 for any other class or none.
uint32_t projectileType(const weapon_def_c& _weapon)
{
  for (uint32_t type : {uint32_t(OBJ_MISSILE), uint32_t(OBJ_WW2BOMB), uint32_t(OBJ_TORPEDO)})
    if (isObjectTypeName(type, _weapon.missile_class.c_str())) return type;
  return 0;
}

// What the fall of a bomb, or of a torpedo in the air, adds to its launcher's speed _launcher (its
// carrier's fastest; it leaves with the carrier's velocity times _carry, the plane's bomb
// coefficient). It falls from no higher than the level's ceiling _ceiling (the height above the
// water line of the highest place a unit may be; infinite when the level has none) to the water
// line, where a bomb goes off and a torpedo runs on the water: gravity's work over that height
// gives it no more than sqrt(v^2 + 2 g h), v its launch speed. It is no faster either than its
// launch speed and gravity's over its life (its script's, else the round's default), nor, with a
// drag of at most 1 a second (each of its steps takes off less than the speed it has), than its
// launch speed or the speed its drag holds it at (gravity / drag), whichever is more. The least of
// these counts; none that is not a number.
float fallSpeed(const weapon_def_c& _weapon, float _launcher, float _carry, double _ceiling)
{
  const double gravity = std::abs(double(level_physics_world_c::GRAVITY));
  const double start = double(_launcher) * double(_carry);
  const double life = _weapon.time_to_live > 0.0f ? _weapon.time_to_live : free_fall_round_c::DEFAULT_TIME_TO_LIVE;
  double fastest = start + gravity * life;
  const double drag = _weapon.drag_coeff;
  if (drag >= 0.0 && drag <= 1.0) {
    if (_ceiling < std::numeric_limits<double>::infinity())
      fastest = std::min(fastest, std::sqrt(start * start + 2.0 * gravity * std::max(0.0, _ceiling)));
    if (drag > 0.0) fastest = std::min(fastest, std::max(start, gravity / drag));
  }
  const double added = fastest - double(_launcher);
  return std::isfinite(added) ? float(std::max(0.0, added)) : 0.0f;
}

// The most of a launched weapon's _weapon value and a gun round's _round value in the level.
float mostOfWeaponsAndRounds(state_game_c& _level, float weapon_def_c::*_weapon, float bullet_type_c::*_round)
{
  float most = 0.0f;
  if (const weapon_library_c* library = _level.getWeaponLibrary())
    for (const weapon_def_c* weapon : library->getWeapons()) most = std::max(most, weapon->*_weapon);
  if (const bullet_manager_c* bullets = _level.getBulletManager())
    for (int type = 1; type <= bullet_manager_c::MAX_TYPE; ++type)
      if (const bullet_type_c* bullet = bullets->getType(type)) most = std::max(most, bullet->*_round);
  return most;
}

}  // namespace

level_multiplayer_c::level_multiplayer_c(state_game_c& _level, GameNetManager& _net,
                                         const session_settings_s& _settings, level_multiplayer_links_s _links)
    : level_(_level), net_(_net), links_(std::move(_links))
{
  session_ = std::make_unique<multiplayer_session_c>(_net, *this, _settings);
}

level_multiplayer_c::~level_multiplayer_c() = default;

bool level_multiplayer_c::hasLevel() const { return session_->isHost() || session_->isJoined(); }

bool level_multiplayer_c::updateScoreboard(double _step) { return session_->update(_step); }

// The host starts the match clock; a client keeps the start time the join answer gave.
void level_multiplayer_c::restartTimers(double /*_now*/) { session_->startClock(); }

void level_multiplayer_c::drawScoreboard()
{
  if (!font_) {
    font_ = std::make_unique<screen_text_c>(font_source_c(FONT_FAMILY, FONT_SIZE, false, false, true));
    font_->color = color_c(1.0f, 1.0f, 1.0f);
    font_->opacity = 1.0f;
    font_->shadowColor = color_c(0.0f, 0.0f, 0.0f);
    font_->shadowOpacity = SHADOW_OPACITY;
    font_->shadowOffset = SHADOW_OFFSET;
  }
  font_->draw(session_->getText(0), 0.3f, 0.02f);
  font_->draw(session_->getText(1), 0.3f, 0.05f);
  font_->draw(session_->getText(2), 0.5f, 0.05f);
  font_->draw(session_->getText(3), 0.65f, 0.05f);
}

game_object_c* level_multiplayer_c::spawnLocalPlayer(script_c& _planeScript)
{
  return session_->spawnPlayer(_planeScript);
}

int level_multiplayer_c::announceObject(game_object_c* _object)
{
  session_->sendObject(_object, nullptr);
  return 0;
}

void level_multiplayer_c::switchSide(game_object_c* _fighter) { session_->switchSide(_fighter); }

int level_multiplayer_c::reportKill(game_object_c* _victim, game_object_c* _killer)
{
  return session_->reportKill(_victim, _killer);
}

void level_multiplayer_c::setSpawn(const vec3_c& _centre) { session_->setSpawnCentre(_centre); }

game_object_c* level_multiplayer_c::findObject(uint32_t _uid)
{
  object_manager_c* objects = level_.getObjects();
  return objects ? objects->getObject(_uid) : nullptr;
}

void level_multiplayer_c::killObjectsOfOwner(int16_t _owner)
{
  if (object_manager_c* objects = level_.getObjects()) objects->killObjectsOfOwner(_owner);
}

bool level_multiplayer_c::hasBulletType(int _type) const
{
  level_bullets_c* bullets = level_.getBullets();
  return bullets && bullets->hasType(_type);
}

void level_multiplayer_c::fireBullet(int _type, const mat4x3_c& _transform, game_object_c* _shooter)
{
  if (level_bullets_c* bullets = level_.getBullets()) bullets->fire(_type, _transform, _shooter);
}

std::vector<uint8_t> level_multiplayer_c::levelImage(state_game_c& _level)
{
  save_archive_c archive;
  _level.saveGame(archive, state_game_c::SAVE_NETWORK);
  return imageOf(archive);
}

std::vector<uint8_t> level_multiplayer_c::objectImage(game_object_c& _object)
{
  save_archive_c archive;
  std::ostream& out = archive.getOutputStream(OBJECT_STREAM);
  out << _object.getType() << ' ' << _object.getUID() << ' ';
  _object.saveState(out, game_object_c::NETWORK_FLAGS);
  _object.saveLinks(out, game_object_c::NETWORK_FLAGS);
  return imageOf(archive);
}

std::vector<uint8_t> level_multiplayer_c::saveLevelImage() { return levelImage(level_); }

void level_multiplayer_c::loadLevelImage(const std::vector<uint8_t>& _image)
{
  save_archive_c archive;
  archive.readImage(_image.data(), _image.size());
  level_.loadGame(archive, state_game_c::SAVE_NETWORK);
}

std::vector<uint8_t> level_multiplayer_c::saveObjectImage(game_object_c& _object) { return objectImage(_object); }

game_object_c* level_multiplayer_c::createObjectFromImage(const std::vector<uint8_t>& _image)
{
  object_manager_c* objects = level_.getObjects();
  if (!objects) return nullptr;
  save_archive_c archive;
  archive.readImage(_image.data(), _image.size());
  std::istream& in = archive.getInputStream(OBJECT_STREAM);
  game_object_c* made = objects->createObjectFromSave(in, game_object_c::NETWORK_FLAGS);
  if (made) made->loadLinks(in, game_object_c::NETWORK_FLAGS);
  return made;
}

bool level_multiplayer_c::startOf(const std::vector<uint8_t>& _image, vec3_c& _position, std::string& _script)
{
  game_object_c::record_head_s head;
  if (!recordHeadOf(_image, head)) return false;
  _position = head.transform.getTranslation();
  _script = head.scriptFile;
  return true;
}

game_object_c* level_multiplayer_c::spawnSelectedPlane()
{
  const std::string plane = links_.selectedPlane ? links_.selectedPlane() : std::string();
  const std::string file = plane + PLANE_SCRIPT_EXTENSION;
  script_c planeScript;
  planeScript.setBool("player", true);
  planeScript.setBool("multiplayer", true);
  planeScript.load(file.c_str());
  planeScript.call(nullptr, 0);
  return session_->spawnPlayer(planeScript);
}

game_object_c* level_multiplayer_c::createFighter(script_c& _script, const vec3_c& _position, const hpb_c& _rotation)
{
  object_manager_c* objects = level_.getObjects();
  if (!objects) return nullptr;
  _script.setVec3("start_position", _position);
  _script.setHpb("start_rotation", _rotation);
  game_object_c* made = objects->createObject(multiplayer_session_c::HUMAN, _script);
  // A plane that starts standing is built at the origin, level but for its standing pitch, whatever
  // position and heading it was given; on the spawn circle it stands on the ground under its spawn
  // point instead, facing the centre like a plane that starts in the air. Its ground model sets
  // its exact standing height on its first step.
  if (made && _script.getBool("start_on_ground", false) && !_script.getBool("start_on_boat", false)) {
    const float standingPitch = hpb_c(made->getOrientation()).p;
    mat4x3_c placement;
    placement.setRotation(hpb_c(_rotation.h, standingPitch, 0.0f));
    placement.getTranslation() =
        vec3_c(_position.x, level_.getTerrainHeightAt(_position.x, _position.z) + STANDING_LIFT, _position.z);
    made->setTransformation(placement);
    made->applyTransformation();
  }
  return made;
}

void level_multiplayer_c::noteHit(game_object_c* _victim)
{
  if (_victim) session_->noteHit(_victim->getUID());
}

uint32_t level_multiplayer_c::nextOwnUid()
{
  object_manager_c* objects = level_.getObjects();
  return objects ? objects->getNextUid() : 0;
}

void level_multiplayer_c::setNextOwnUid(uint32_t _uid)
{
  if (object_manager_c* objects = level_.getObjects()) objects->setNextUid(_uid);
}

size_t level_multiplayer_c::countAlive(int16_t _owner, bool _fighters, uint32_t _type)
{
  object_manager_c* objects = level_.getObjects();
  if (!objects) return 0;
  size_t count = 0;
  for (const auto& entry : objects->getObjects()) {
    const game_object_c& object = *entry.second;
    if (object.getOwnerID() != _owner || object.isKilled()) continue;
    if (_type != 0 && (object.getType() & ~uint32_t(OBJ_GHOST_BIT)) != _type) continue;
    const bool fighter = object.getType() == OBJ_PLAYER_FIGHTER || object.getType() == OBJ_SHADOW_FIGHTER;
    count += fighter == _fighters;
  }
  return count;
}

int level_multiplayer_c::mostProjectilesAlive()
{
  const weapon_library_c* library = level_.getWeaponLibrary();
  if (!library) return 0;
  // Of a weapon, a fighter can have alive at once the shots of one projectile's life (one every
  // load time), no more than its rounds; a fighter that has spawned again may fire as many again
  // while its earlier life's are still flying.
  return int(sumOverKinds(*library, [](const weapon_def_c& _weapon) { return float(2 * shotsAlive(_weapon)); }));
}

float level_multiplayer_c::mostHitDamage()
{
  return mostOfWeaponsAndRounds(level_, &weapon_def_c::power, &bullet_type_c::power);
}

float level_multiplayer_c::mostLaunchesPerSecond()
{
  const weapon_library_c* library = level_.getWeaponLibrary();
  if (!library) return 0.0f;
  // One launched weapon of each kind, a shot every load time.
  return sumOverKinds(*library, launchesPerSecond);
}

bool level_multiplayer_c::loadoutOf(const std::vector<uint8_t>& _image, fighter_loadout_s& _loadout)
{
  game_object_c::record_head_s head;
  if (!recordHeadOf(_image, head)) return false;
  const fighter_loadout_s* loadout = planeLoadout(head.scriptFile);
  if (!loadout) return false;
  _loadout = *loadout;
  return true;
}

const fighter_loadout_s* level_multiplayer_c::planeLoadout(const std::string& _file)
{
  // The planes this machine ships and offers are read first, and stay: what a peer names never
  // displaces them.
  if (!shippedRead_) {
    shippedRead_ = true;
    std::vector<std::string> shipped = links_.offeredPlanes ? links_.offeredPlanes() : std::vector<std::string>();
    if (links_.selectedPlane) shipped.push_back(links_.selectedPlane());
    for (const std::string& plane : shipped) {
      const std::string file = plane + PLANE_SCRIPT_EXTENSION;
      if (shipped_.count(foldedName(file)) != 0 || !isDataScriptPath(file)) continue;
      fighter_loadout_s loadout;
      if (readPlane(file, loadout)) shipped_.emplace(foldedName(file), std::move(loadout));
    }
  }
  // A name finds its file whatever the case of its letters: the planes read are kept by their
  // names in lower case, so that no spelling of a name runs its script again.
  const std::string folded = foldedName(_file);
  auto shipped = shipped_.find(folded);
  if (shipped != shipped_.end()) return &shipped->second;
  // Another plane of the data folder, named by a peer: PLANES_KEPT of them are kept, the one used
  // longest ago making room. A script that is no plane, or does not read, is run once a session;
  // a name that is no file is not looked up again while it is among the last PLANES_KEPT missed.
  auto named = named_.find(folded);
  if (named != named_.end()) {
    named->second.used = ++uses_;
    return &named->second.loadout;
  }
  if (!isDataScriptPath(_file) || std::find(missed_.begin(), missed_.end(), _file) != missed_.end()) return nullptr;
  if (refused_.count(folded) != 0) return nullptr;
  // A name that is no file runs nothing; the lines of such names are few a session, however many
  // names a peer makes up.
  if (!fileExists(_file.c_str())) {
    if (missed_.size() >= PLANES_KEPT) missed_.pop_front();
    missed_.push_back(_file);
    fighter_loadout_s none;
    if (noFileLines_ < NO_FILE_LINES)
      readPlane(_file, none);
    else if (noFileLines_ == NO_FILE_LINES)
      log(NO_FILE_FURTHER);
    if (noFileLines_ <= NO_FILE_LINES) ++noFileLines_;
    return nullptr;
  }
  fighter_loadout_s loadout;
  if (!readPlane(_file, loadout)) {
    refused_.insert(folded);
    return nullptr;
  }
  if (named_.size() >= PLANES_KEPT)
    named_.erase(std::min_element(named_.begin(), named_.end(), [](const auto& _a, const auto& _b) {
      return _a.second.used < _b.second.used;
    }));
  named_plane_s& kept = named_[folded];
  kept.loadout = std::move(loadout);
  kept.used = ++uses_;
  return &kept.loadout;
}

bool level_multiplayer_c::readPlane(const std::string& _file, fighter_loadout_s& _loadout)
{
  try {
    script_c plane;
    plane.setBool("player", true);
    plane.setBool("multiplayer", true);
    plane.load(_file.c_str());
    plane.call(nullptr, 0);
    // A plane is a script of the player's fighter, as the menus' plane pages offer: a unit, menu,
    // heads-up display, level or configuration script flies no fighter and lends it nothing. The
    // class is the script's "type" as the game reads it when it makes a unit, found by running the
    // script in a state of its own (no game functions, its memory and time bounded).
    const char* type = plane.getString("type", "");
    if (!isObjectTypeName(OBJ_PLAYER_FIGHTER, type)) {
      log("The script \"" + _file + "\" named as a fighter's plane " + NOT_A_PLANE);
      return false;
    }
    fighter_loadout_s loadout;
    // A plane that steers like a helicopter flies at its forward, climbing and sideways limits at
    // once; the others at their top speed, more diving and boosting.
    float top = 0.0f;
    if (plane.getBool("steers_heli", false)) {
      const float forward = plane.getFloat("steers_heli_max_vel_forward", 100.0f);
      const float up = plane.getFloat("steers_heli_max_vel_up", 30.0f);
      const float strafe = plane.getFloat("steers_heli_max_vel_strafe", 30.0f);
      top = std::sqrt(forward * forward + up * up + strafe * strafe);
    } else {
      const float speed = plane.getFloat("max_speed_init", 200.0f);
      const float boost = plane.getFloat("boost_points", 0.0f) > 0.1f ? plane.getFloat("boost_coefficient", 1.0f) : 1.0f;
      top = std::max(0.0f, speed) * DIVE_FACTOR * std::max(1.0f, boost);
    }
    loadout.topSpeed = std::isfinite(top) ? top : 0.0f;
    const weapon_library_c* library = level_.getWeaponLibrary();
    const bullet_manager_c* bullets = level_.getBulletManager();
    if (const machine_gun_def_c* gun = library ? library->getMachineGun(plane.getInt("machine_gun", 0)) : nullptr)
      if (const bullet_type_c* round = bullets ? bullets->getType(gun->bullet) : nullptr) {
        loadout.roundDamage = std::max(0.0f, round->power);
        loadout.roundsPerSecond = gunRoundsPerSecond(*gun);
        loadout.damagePerSecond = loadout.roundDamage * loadout.roundsPerSecond;
        loadout.reach = std::max(0.0f, round->range);
      }
    // What it drops leaves with its velocity times its bomb coefficient, and falls from no higher
    // than the level's ceiling: the top of its play area or of the players', whichever is higher.
    const float coefficient = plane.getFloat("bomb_coeff", 1.0f);
    const float carry = std::isfinite(coefficient) ? std::abs(coefficient) : 1.0f;
    double ceiling = std::numeric_limits<double>::infinity();
    vec3_c low, high, playerLow, playerHigh;
    if (level_.getGameArea(low, high) && level_.getPlayerArea(playerLow, playerHigh))
      ceiling = double(std::max(high.y, playerHigh.y)) - double(peer_rules_c::WATER_LINE);
    // Its weapon system holds one launched weapon of each kind: the most of each kind count.
    float perKind[weapon_library_c::MAX_KIND + 1] = {};
    float launchesPerKind[weapon_library_c::MAX_KIND + 1] = {};
    int alivePerKind[weapon_library_c::MAX_KIND + 1] = {};
    // The same of each kind's weapons of one projectile type (by kind and type): the launches a
    // second and the shots alive.
    std::map<std::pair<int, uint32_t>, std::pair<float, int>> perKindOfType;
    for (int i = 0; library && i <= weapon_library_c::MAX_TYPE; ++i) {
      const weapon_def_c* weapon = library->getWeapon(plane.getArrayInt("weapons", i, 0));
      if (!weapon) break;
      if (weapon->kind >= 1 && weapon->kind <= weapon_library_c::MAX_KIND) {
        perKind[weapon->kind] = std::max(perKind[weapon->kind], launchDamagePerSecond(*weapon));
        launchesPerKind[weapon->kind] = std::max(launchesPerKind[weapon->kind], launchesPerSecond(*weapon));
        alivePerKind[weapon->kind] = std::max(alivePerKind[weapon->kind], shotsAlive(*weapon));
      }
      // A launched weapon's range is the radius of its blast.
      loadout.reach = std::max(loadout.reach, std::max(0.0f, weapon->range));
      // What a shot makes is the class its projectile's script names, whatever slot it takes: a
      // projectile of a class peers do not announce (or of none) is no launch of the fighter.
      const uint32_t object = projectileType(*weapon);
      if (object == 0) continue;
      fighter_loadout_s::launch_s* launch = nullptr;
      for (fighter_loadout_s::launch_s& held : loadout.launches)
        if (held.type == object) launch = &held;
      if (!launch) {
        loadout.launches.push_back(fighter_loadout_s::launch_s{object, 0.0f, 0.0f});
        launch = &loadout.launches.back();
      }
      // A missile flies at its engine's speed on top of its launcher's; a bomb falls; a torpedo
      // falls, then runs on the water at its run speed, where alone it goes off.
      const float engine = std::max(0.0f, weapon->max_speed_init);
      if (object == OBJ_WW2BOMB) {
        launch->speed = std::max(launch->speed, fallSpeed(*weapon, loadout.topSpeed, carry, ceiling));
      } else if (object == OBJ_TORPEDO) {
        launch->speed = std::max(launch->speed, engine);
        launch->fall = std::max(launch->fall, fallSpeed(*weapon, loadout.topSpeed, carry, ceiling));
      } else {
        launch->speed = std::max(launch->speed, engine);
      }
      launch->damage = std::max(launch->damage, std::max(0.0f, weapon->power));
      launch->range = std::max(launch->range, std::max(0.0f, weapon->range));
      // The longest life of the type's weapons; none (0) once one of them has none.
      const float life = weapon->time_to_live > 0.0f && std::isfinite(weapon->time_to_live) ? weapon->time_to_live : 0.0f;
      launch->life = launch->scripts.empty() ? life : launch->life > 0.0f && life > 0.0f ? std::max(launch->life, life) : 0.0f;
      if (std::find(launch->scripts.begin(), launch->scripts.end(), weapon->missile) == launch->scripts.end())
        launch->scripts.push_back(weapon->missile);
      if (weapon->kind >= 1 && weapon->kind <= weapon_library_c::MAX_KIND) {
        std::pair<float, int>& most = perKindOfType[std::make_pair(weapon->kind, object)];
        most.first = std::max(most.first, launchesPerSecond(*weapon));
        most.second = std::max(most.second, shotsAlive(*weapon));
      }
    }
    for (const auto& kindOfType : perKindOfType)
      for (fighter_loadout_s::launch_s& launch : loadout.launches)
        if (launch.type == kindOfType.first.second) {
          launch.launchesPerSecond += kindOfType.second.first;
          launch.alive += 2 * kindOfType.second.second;
        }
    for (float kind : perKind) loadout.launchDamagePerSecond += kind;
    loadout.damagePerSecond += loadout.launchDamagePerSecond;
    // A fighter that has spawned again may fire as many again while its earlier life's are flying.
    for (float kind : launchesPerKind) loadout.launchesPerSecond += kind;
    for (int kind : alivePerKind) loadout.projectilesAlive += 2 * kind;
    _loadout = std::move(loadout);
    return true;
  } catch (const std::exception& e) {
    log("The plane \"" + _file + "\" of a fighter could not be read: " + e.what());
    return false;
  }
}

bool level_multiplayer_c::unitWithin(int16_t _owner, const vec3_c& _point, float _reach)
{
  object_manager_c* objects = level_.getObjects();
  if (!objects) return false;
  for (const auto& entry : objects->getObjects()) {
    const game_object_c& object = *entry.second;
    if (object.getOwnerID() == _owner && !object.isKilled() && (object.getPosition() - _point).getMagnitude() <= _reach)
      return true;
  }
  return false;
}

void level_multiplayer_c::forEachUnit(const std::function<void(game_object_c&)>& _do)
{
  object_manager_c* objects = level_.getObjects();
  if (!objects) return;
  for (const auto& entry : objects->getObjects()) _do(*entry.second);
}

void level_multiplayer_c::followInView0(game_object_c* _object) { level_.setFollowCamera(_object, false, true); }

void level_multiplayer_c::markTarget(game_object_c* _object)
{
  if (level_hud_c* hud = level_.getHud()) hud->markObjective(_object);
}

std::string level_multiplayer_c::pilotName() { return links_.pilotName ? links_.pilotName() : std::string(); }

std::string level_multiplayer_c::localString(int _id)
{
  return links_.localString ? links_.localString(_id) : std::string();
}

void level_multiplayer_c::log(const std::string& _line)
{
  if (links_.log) links_.log(_line);
}

// The match's events go to the game's log too: a host's log tells who joined, spawned and scored.
void level_multiplayer_c::matchEvent(const std::string& _line) { log(_line); }
