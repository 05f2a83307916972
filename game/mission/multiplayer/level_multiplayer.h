#pragma once
// The multiplayer session of a running level: the level's session bridge on one side, the
// session's view of the level (objects, bullets, level and object images, views, display) on the
// other.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/mission/level_bridges.h"
#include "game/mission/multiplayer/multiplayer_session.h"

class screen_text_c;
class state_game_c;

// What the level takes from the rest of the game: the profile's plane and pilot, the
// application's strings and its log.
struct level_multiplayer_links_s {
  std::function<std::string()> selectedPlane;
  // The planes the menus offer, named like the selected one (a script name without ".lua").
  std::function<std::vector<std::string>()> offeredPlanes;
  std::function<std::string()> pilotName;
  // UTF-8; empty when the string is missing.
  std::function<std::string(int)> localString;
  std::function<void(const std::string&)> log;
};

class level_multiplayer_c : public level_session_c, public session_level_c {
public:
  static constexpr const char* FONT_FAMILY = "Times New Roman";
  static constexpr float FONT_SIZE = 11.0f;
  static constexpr float SHADOW_OPACITY = 0.75f;
  static constexpr float SHADOW_OFFSET = 0.02f;
  // How far above the ground a fighter that starts standing is put before its ground model holds it.
  static constexpr float STANDING_LIFT = 1.0f;
  // The shots of a weapon whose projectile has no life of its own, counted alive at once.
  static constexpr int UNTIMED_SHOTS = 16;
  // A gun whose period is shorter (or none) fires at this pace: one volley a frame of 100 a second.
  static constexpr float SHORTEST_PERIOD = 0.01f;
  // A fighter flies faster than its plane's top speed by this much diving, and by its boost's
  // coefficient more while it boosts.
  static constexpr float DIVE_FACTOR = 1.15f;
  // The planes other than this machine's own and the ones it offers whose loadouts are kept, and
  // the planes that could not be read that are not tried again.
  static constexpr size_t PLANES_KEPT = 16;
  // The end of the line of a script named as a fighter's plane that is none: its class is not the
  // player's fighter.
  static constexpr const char* NOT_A_PLANE = "is no plane: its \"type\" is not \"player_fighter_c\"";
  // Names of planes that are no file of the data folder are logged this many times a session, then
  // once more with this line.
  static constexpr size_t NO_FILE_LINES = 16;
  static constexpr const char* NO_FILE_FURTHER = "Further planes named that are no file of the data folder are not logged";

  level_multiplayer_c(state_game_c& _level, GameNetManager& _net, const session_settings_s& _settings,
                      level_multiplayer_links_s _links);
  ~level_multiplayer_c() override;

  multiplayer_session_c& getSession() { return *session_; }

  // The level state saved in network mode, and an object's "ala" record in network mode, each as
  // a save-archive image (what 258 and 259 carry).
  static std::vector<uint8_t> levelImage(state_game_c& _level);
  static std::vector<uint8_t> objectImage(game_object_c& _object);

  // level_session_c
  GameNetManager* getNetManager() override { return &net_; }
  bool hasLevel() const override;
  std::string joinFailure() const override { return session_->joinFailure(); }
  int gameEnd(std::string& _address) const override {
    _address = session_->hostAddress();
    return int(session_->gameEnd());
  }
  bool updateScoreboard(double _step) override;
  void restartTimers(double _now) override;
  void drawScoreboard() override;
  game_object_c* spawnLocalPlayer(script_c& _planeScript) override;
  int announceObject(game_object_c* _object) override;
  void switchSide(game_object_c* _fighter) override;
  void noteHit(game_object_c* _victim) override;
  int reportKill(game_object_c* _victim, game_object_c* _killer) override;
  void setSpawn(const vec3_c& _centre) override;

  // session_level_c
  game_object_c* findObject(uint32_t _uid) override;
  void killObjectsOfOwner(int16_t _owner) override;
  bool hasBulletType(int _type) const override;
  void fireBullet(int _type, const mat4x3_c& _transform, game_object_c* _shooter) override;
  std::vector<uint8_t> saveLevelImage() override;
  void loadLevelImage(const std::vector<uint8_t>& _image) override;
  std::vector<uint8_t> saveObjectImage(game_object_c& _object) override;
  game_object_c* createObjectFromImage(const std::vector<uint8_t>& _image) override;
  bool startOf(const std::vector<uint8_t>& _image, vec3_c& _position, std::string& _script) override;
  game_object_c* spawnSelectedPlane() override;
  game_object_c* createFighter(script_c& _script, const vec3_c& _position, const hpb_c& _rotation) override;
  void followInView0(game_object_c* _object) override;
  void markTarget(game_object_c* _object) override;
  uint32_t nextOwnUid() override;
  void setNextOwnUid(uint32_t _uid) override;
  size_t countAlive(int16_t _owner, bool _fighters, uint32_t _type = 0) override;
  int mostProjectilesAlive() override;
  float mostHitDamage() override;
  float mostLaunchesPerSecond() override;
  bool loadoutOf(const std::vector<uint8_t>& _image, fighter_loadout_s& _loadout) override;
  bool unitWithin(int16_t _owner, const vec3_c& _point, float _reach) override;
  void forEachUnit(const std::function<void(game_object_c&)>& _do) override;
  std::string pilotName() override;
  std::string localString(int _id) override;
  void log(const std::string& _line) override;
  void matchEvent(const std::string& _line) override;

private:
  state_game_c& level_;
  GameNetManager& net_;
  level_multiplayer_links_s links_;
  std::unique_ptr<screen_text_c> font_;
  std::unique_ptr<multiplayer_session_c> session_;
  // The loadout of the plane of the script _file: one of this machine's own and offered planes
  // (read on the first question), or another plane script of the data folder, in any folder
  // (read once while kept); null when it is none that reads.
  const fighter_loadout_s* planeLoadout(const std::string& _file);
  // Reads the plane script _file into _loadout; false (and a line) when it cannot be read or is
  // no script of the player's fighter.
  bool readPlane(const std::string& _file, fighter_loadout_s& _loadout);

  bool shippedRead_ = false;
  std::map<std::string, fighter_loadout_s> shipped_;
  struct named_plane_s {
    fighter_loadout_s loadout;
    uint64_t used = 0;
  };
  std::map<std::string, named_plane_s> named_;
  uint64_t uses_ = 0;
  // The scripts of the data folder found to be no plane, or not to read, by their names in lower
  // case (a name finds its file whatever the case of its letters): kept for the session, so that
  // each is run and logged once however often and however spelt it is named. There are no more of
  // them than the data folder's files.
  std::set<std::string> refused_;
  // The last names missed that are no file, not tried again while kept; the lines they left.
  std::deque<std::string> missed_;
  size_t noFileLines_ = 0;
};
