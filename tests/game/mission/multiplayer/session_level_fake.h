#pragma once
// A level of plain objects for the multiplayer session's tests: units that record their hits and
// messages, and the level that makes them from the session's images as a real level makes ghosts.

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/save/save_archive.h"
#include "foundation/script/script.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/damage/damage_model.h"
#include "scene/aggregate.h"

class test_unit_c : public game_object_c {
public:
  using game_object_c::game_object_c;
  // The unit's size: _extent across.
  void setExtent(float _extent) { setModelSize(vec3_c(_extent, _extent, _extent), _extent); }
  int onMessage(int _code, float _value, game_object_c*) override
  {
    messages.push_back({_code, _value});
    if (_code == 201 && downWhenDestroyed) kill();
    return 0;
  }
  bool hit(float _damage, game_object_c* _shooter, const vec3_c*) override
  {
    hits.push_back(_damage);
    shooters.push_back(_shooter ? _shooter->getUID() : 0u);
    setEnergy(0.0f, _damage);
    return true;
  }
  damage_model_c* getDamageModel() override { return damage.get(); }
  entity_c* getEntity() override { return model.get(); }
  std::vector<std::pair<int, float>> messages;
  std::vector<float> hits;
  // Whether it goes down on its owner's destroyed message (201), as a real ghost does; else it
  // only records it.
  bool downWhenDestroyed = false;
  // The uid of each hit's shooter (0: none).
  std::vector<uint32_t> shooters;
  // The unit's damage areas, when a test gives it some.
  std::unique_ptr<damage_model_c> damage;
  // Its model, when it has one.
  std::unique_ptr<aggregate_c> model;
};

// The log lines that hold _text.
inline size_t linesWith(const std::vector<std::string>& _lines, const std::string& _text)
{
  size_t n = 0;
  for (const std::string& line : _lines) n += line.find(_text) != std::string::npos;
  return n;
}

// A kill message as its sender builds it.
inline game_message::kill_s killOf(int16_t _sender, uint32_t _victim, bool _victimSide, int _victimKills,
                                   int _victimDeaths, uint32_t _killer, bool _killerSide, int _killerKills,
                                   int _killerDeaths)
{
  game_message::kill_s k;
  k.sender = _sender;
  k.victim = _victim;
  k.victimSide = _victimSide;
  k.victimKills = _victimKills;
  k.victimDeaths = _victimDeaths;
  k.killer = _killer;
  k.killerSide = _killerSide;
  k.killerKills = _killerKills;
  k.killerDeaths = _killerDeaths;
  return k;
}

// An archive image with one "ala" stream.
inline std::vector<uint8_t> alaImage(const std::string& _text, size_t _pad = 0)
{
  save_archive_c archive;
  archive.setText("ala", _text + std::string(_pad, ' '));
  std::vector<uint8_t> image(archive.getImageSize());
  image.resize(archive.writeImage(image.data()));
  return image;
}

class test_level_c : public session_level_c {
public:
  // The script of every projectile image's record.
  static constexpr const char* ROUND_SCRIPT = "units/round.lua";
  test_unit_c* add(uint32_t _uid, uint32_t _type, int16_t _owner, const char* _name = "unit")
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100");
    script.call(nullptr, 0);
    auto unit = std::make_unique<test_unit_c>(_uid, _type, _name, &script, nullptr, 0, nullptr);
    unit->setOwnerID(_owner);
    unit->downWhenDestroyed = ghostsGoDown;
    if (barrels > 0 && (_type == OBJ_PLAYER_FIGHTER || _type == OBJ_SHADOW_FIGHTER)) {
      unit->model = std::make_unique<aggregate_c>("plane");
      unit->model->addObject(new null_object_c("body"));
      for (int i = 0; i < barrels; ++i) unit->model->addObject(new null_object_c(("gun_" + std::to_string(i)).c_str()));
    }
    // Shown under the same name unless a test gives it another.
    unit->setMissionNameText(wstring_c(std::string(_name)));
    test_unit_c* raw = unit.get();
    units[_uid] = std::move(unit);
    return raw;
  }
  game_object_c* findObject(uint32_t _uid) override
  {
    auto found = units.find(_uid);
    return found == units.end() ? nullptr : found->second.get();
  }
  void killObjectsOfOwner(int16_t _owner) override
  {
    for (auto& entry : units)
      if (entry.second->getOwnerID() == _owner) entry.second->kill();
  }
  bool hasBulletType(int _type) const override { return _type >= 1 && _type <= 3; }
  void fireBullet(int _type, const mat4x3_c&, game_object_c* _shooter) override
  {
    shots.push_back({_type, _shooter ? _shooter->getUID() : 0u});
  }
  // The level image; with imageUids set, one that carries only the uid counter, which moves on
  // by a network block for the next image, as the object manager's does.
  std::vector<uint8_t> saveLevelImage() override
  {
    if (imageUids == 0) return levelImage;
    save_archive_c archive;
    archive.setText(object_manager_c::GOM_STREAM, "NOUID " + std::to_string(imageUids) + "\n");
    imageUids += object_manager_c::SAVE_UID_STEP + object_manager_c::NETWORK_UID_STEP;
    std::vector<uint8_t> image(archive.getImageSize());
    image.resize(archive.writeImage(image.data()));
    return image;
  }
  void loadLevelImage(const std::vector<uint8_t>& _image) override
  {
    if (failLoad) throw std::runtime_error(loadError);
    loaded = _image;
    ++loads;
  }
  // "type uid owner shown-name", a line break and the level name, padded to the size asked for.
  std::vector<uint8_t> saveObjectImage(game_object_c& _object) override
  {
    return alaImage(std::to_string(_object.getType()) + " " + std::to_string(_object.getUID()) + " " +
                        std::to_string(_object.getOwnerID()) + " " + string_c(_object.getMissionName()) + "\n" +
                        _object.getNameA(),
                    objectPad);
  }
  game_object_c* createObjectFromImage(const std::vector<uint8_t>& _image) override
  {
    save_archive_c archive;
    archive.readImage(_image.data(), _image.size());
    std::istringstream in(archive.getText("ala"));
    uint32_t type = 0, uid = 0;
    int owner = 0;
    std::string shown, name;
    in >> type >> uid >> owner;
    std::getline(in >> std::ws, shown);
    // Without a level name, the unit has its shown name as its level name too.
    if (!std::getline(in, name)) name = shown;
    // A peer's fighter and projectiles are their ghosts here, as the level's type registry makes them.
    const bool ghosted = type == OBJ_PLAYER_FIGHTER || type == OBJ_MISSILE || type == OBJ_WW2BOMB || type == OBJ_TORPEDO;
    const uint32_t ghost = ghosted ? (type | OBJ_GHOST_BIT) : type;
    test_unit_c* made = add(uid, ghost, int16_t(owner), name.c_str());
    made->setMissionNameText(wstring_c(shown));
    auto start = starts.find(uid);
    if (start != starts.end()) made->setPosition(start->second);
    return made;
  }
  // Where starts says the image's uid starts; else at the origin, where the units added stand.
  // Its script: ROUND_SCRIPT, which every launch of the loadout fires unless a test gives it others.
  bool startOf(const std::vector<uint8_t>& _image, vec3_c& _position, std::string& _script) override
  {
    _script = ROUND_SCRIPT;
    save_archive_c archive;
    archive.readImage(_image.data(), _image.size());
    std::istringstream in(archive.getText("ala"));
    uint32_t type = 0, uid = 0;
    if (!(in >> type >> uid)) return false;
    auto found = starts.find(uid);
    _position = found == starts.end() ? vec3_c(0, 0, 0) : found->second;
    return true;
  }
  game_object_c* spawnSelectedPlane() override
  {
    script_c script;
    return session ? session->spawnPlayer(script) : nullptr;
  }
  game_object_c* createFighter(script_c&, const vec3_c& _position, const hpb_c& _rotation) override
  {
    test_unit_c* fighter = add(nextUid++, OBJ_PLAYER_FIGHTER, 0, "human");
    fighter->setPosition(_position);
    spawnRotations.push_back(_rotation);
    return fighter;
  }
  void followInView0(game_object_c* _object) override { followed = _object; }
  void markTarget(game_object_c*) override { ++marks; }
  uint32_t nextOwnUid() override { return uidCounter; }
  void setNextOwnUid(uint32_t _uid) override { uidCounter = _uid; }
  size_t countAlive(int16_t _owner, bool _fighters, uint32_t _type = 0) override
  {
    size_t count = 0;
    for (auto& entry : units) {
      const game_object_c& unit = *entry.second;
      const bool fighter = unit.getType() == OBJ_PLAYER_FIGHTER || unit.getType() == OBJ_SHADOW_FIGHTER;
      const bool typed = _type == 0 || (unit.getType() & ~uint32_t(OBJ_GHOST_BIT)) == _type;
      count += unit.getOwnerID() == _owner && !unit.isKilled() && fighter == _fighters && typed;
    }
    return count;
  }
  int mostProjectilesAlive() override { return levelProjectiles; }
  float mostHitDamage() override { return hitDamage; }
  float mostLaunchesPerSecond() override { return levelLaunchesPerSecond; }
  bool loadoutOf(const std::vector<uint8_t>&, fighter_loadout_s& _loadout) override
  {
    if (!knownPlane) return false;
    _loadout = loadout;
    _loadout.damagePerSecond = damagePerSecond;
    _loadout.reach = hitReach;
    _loadout.launchesPerSecond = launchesPerSecond;
    _loadout.projectilesAlive = projectiles;
    for (fighter_loadout_s::launch_s& launch : _loadout.launches) {
      if (launch.scripts.empty()) launch.scripts.push_back(ROUND_SCRIPT);
      // Unless a test gives them, each type comes at the loadout's pace and as many alive.
      if (launch.launchesPerSecond == 0.0f) launch.launchesPerSecond = launchesPerSecond;
      if (launch.alive == 0) launch.alive = projectiles;
    }
    return true;
  }
  bool unitWithin(int16_t _owner, const vec3_c& _point, float _reach) override
  {
    for (auto& entry : units) {
      const game_object_c& unit = *entry.second;
      if (unit.getOwnerID() == _owner && !unit.isKilled() && (unit.getPosition() - _point).getMagnitude() <= _reach)
        return true;
    }
    return false;
  }
  void forEachUnit(const std::function<void(game_object_c&)>& _do) override
  {
    for (auto& entry : units) _do(*entry.second);
  }
  std::string pilotName() override { return "Ace"; }
  std::string localString(int _id) override { return _id == 0 ? std::string() : "S" + std::to_string(_id); }
  void log(const std::string& _line) override { lines.push_back(_line); }
  void matchEvent(const std::string& _line) override { events.push_back(_line); }

  std::map<uint32_t, std::unique_ptr<test_unit_c>> units;
  std::vector<std::pair<int, uint32_t>> shots;
  std::vector<uint8_t> levelImage = alaImage("level");
  std::vector<uint8_t> loaded;
  int loads = 0;
  bool failLoad = false;
  std::string loadError = "Can't load game!";
  size_t objectPad = 0;
  uint32_t nextUid = 1000;
  // The level's uid counter as the session sees it (0: none), the projectiles every fighter
  // announced may have alive (its loadout's) and the most damage of one hit.
  uint32_t uidCounter = 0;
  uint32_t imageUids = 0;
  int projectiles = 20;
  // What the level's weapons allow any fighter: far more than its loadout, so that a bound taken
  // from the level instead of the sender's fighter shows.
  int levelProjectiles = 1000;
  float levelLaunchesPerSecond = 1.0e6f;
  float hitDamage = 1000.0f;
  // The most damage a second of every fighter announced and the reach of its hits (the session
  // adds its margin), taken into its loadout.
  float damagePerSecond = 1.0e6f;
  float hitReach = 2000.0f;
  // The launches a second of every fighter announced, taken into its loadout.
  float launchesPerSecond = 1.0e6f;
  // The loadout of every fighter announced, of a plane known when knownPlane: a top speed of 800
  // (a limit of 1000), a round of the most damage of a hit, and missiles, bombs and torpedoes
  // that fly no faster than their launcher and deal as much.
  fighter_loadout_s loadout = {800.0f, 1000.0f, {{OBJ_MISSILE, 0.0f, 1000.0f}, {OBJ_WW2BOMB, 0.0f, 1000.0f}, {OBJ_TORPEDO, 0.0f, 1000.0f}}};
  bool knownPlane = true;
  // The barrels (nodes named "gun_...") of the model of every fighter made; none: no model.
  int barrels = 0;
  // Whether the units made go down on their owner's destroyed message, as real ghosts do.
  bool ghostsGoDown = false;
  // Where the units of announced images start (by uid).
  std::map<uint32_t, vec3_c> starts;
  std::vector<hpb_c> spawnRotations;
  game_object_c* followed = nullptr;
  int marks = 0;
  std::vector<std::string> lines;
  std::vector<std::string> events;
  multiplayer_session_c* session = nullptr;
};
