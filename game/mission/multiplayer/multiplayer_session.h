#pragma once
// The game's side of a network game: the players with their sides, kills and deaths, the spawn
// circle, the match clock and scoreboard, the end of the match on the host, and every game message
// the network manager hands over. Whatever a peer sends is checked whole before it touches the
// level: its route (who may send the type to whom), its size and numbers, its author (the body's
// sender must be the connection's player on the host) and its ownership of the unit it names.
// A message that fails is dropped; one about the sender's own unit that is gone here, as an honest
// player's late message is, changes nothing and leaves no log line. The first few refusals of a
// sender and type get a log line each, the rest are counted and told in a summary line now and
// then. Nothing a peer sends throws out of here. Sides, kills and deaths move only as this machine counts them: a peer's message
// never sets them, and a killer it names scores only for a hit this machine saw. A peer announces
// uids of its own block only, and no more units than its fighter and its weapons can have alive;
// on the host its projectiles are what its fighter's loadout fires and start where its live
// fighter is, its units move no faster than they fly, its hits deal what its weapons deal, and its
// blasts count on the units where the host's record had them when they went off.

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/net/game_net_manager.h"
#include "app/net/net_log_lines.h"
#include "foundation/math/euler.h"
#include "foundation/math/vector.h"
#include "game/mission/multiplayer/peer_rules.h"
#include "game/objects/net/game_messages.h"

class game_object_c;
class script_c;

// One player of the session.
class player_record_c {
public:
  int16_t id = 0;
  std::string name;  // the fighter's display name, UTF-8, one line
  bool side = false;
  bool alive = true;
  uint32_t fighter = 0;  // uid, 0 when the fighter is dead or gone
  uint32_t lastFighter = 0;  // uid of the fighter last given to the record, whatever its state
  int32_t kills = 0;
  int32_t deaths = 0;
};

// What the session asks of the running level.
class session_level_c {
public:
  virtual ~session_level_c() = default;
  // A live or killed object of the level by uid; null when there is none.
  virtual game_object_c* findObject(uint32_t _uid) = 0;
  virtual void killObjectsOfOwner(int16_t _owner) = 0;
  virtual bool hasBulletType(int _type) const = 0;
  virtual void fireBullet(int _type, const mat4x3_c& _transform, game_object_c* _shooter) = 0;
  // The level state saved in network mode, as a save-archive image.
  virtual std::vector<uint8_t> saveLevelImage() = 0;
  // Loads the level from a host's image; throws what the load throws.
  virtual void loadLevelImage(const std::vector<uint8_t>& _image) = 0;
  // The image of an archive with the object's "ala" stream written in network mode.
  virtual std::vector<uint8_t> saveObjectImage(game_object_c& _object) = 0;
  // Makes the object of a received "ala" image (fighters and missiles become their ghosts) and
  // resolves its links; null or a throw when the record is refused.
  virtual game_object_c* createObjectFromImage(const std::vector<uint8_t>& _image) = 0;
  // Where the unit of a received "ala" image stood when it was saved, and the script it was made
  // from; false when its record cannot be read.
  virtual bool startOf(const std::vector<uint8_t>& _image, vec3_c& _position, std::string& _script) = 0;
  // Runs the selected plane's script with "player" and "multiplayer" set and hands it to
  // multiplayer_session_c::spawnPlayer; returns the fighter.
  virtual game_object_c* spawnSelectedPlane() = 0;
  // Sets the script's start position and rotation and creates the object "human" from it.
  virtual game_object_c* createFighter(script_c& _script, const vec3_c& _position, const hpb_c& _rotation) = 0;
  virtual void followInView0(game_object_c* _object) = 0;
  // A target frame on the heads-up display.
  virtual void markTarget(game_object_c* /*_object*/) {}
  // The uid this machine's object manager hands out next; 0 when the level keeps no count of its
  // own (then the session cannot tell which uids are this machine's and leaves them unchecked).
  virtual uint32_t nextOwnUid() { return 0; }
  // Sets the uid this machine's object manager hands out next (nothing when it keeps no count).
  virtual void setNextOwnUid(uint32_t /*_uid*/) {}
  // The units of the owner that have not gone down (not killed), whatever energy their states give
  // them: its fighters, or everything else; of the object type _type alone (a ghost counted as
  // the type it stands for) when it is given. A unit its owner's state left at no energy is still
  // his until its kill (or, a projectile, its end here).
  virtual size_t countAlive(int16_t _owner, bool _fighters, uint32_t _type = 0) = 0;
  // The most projectiles one unit's weapon system can have alive at once in this level, allowing
  // for the ones a fighter fired before its death still flying when it has spawned again.
  virtual int mostProjectilesAlive() = 0;
  // The most damage one hit of the level's weapons (a round of a gun, the blast of a missile,
  // bomb or torpedo) deals.
  virtual float mostHitDamage() = 0;
  // The most projectiles one fighter's launchers fire in a second, each at its load time.
  virtual float mostLaunchesPerSecond() = 0;
  // The loadout of the fighter of a received "ala" image, from the plane its record names; false
  // when that is no plane this machine knows.
  virtual bool loadoutOf(const std::vector<uint8_t>& _image, fighter_loadout_s& _loadout) = 0;
  // Whether a live unit (not killed) of _owner is within _reach of _point.
  virtual bool unitWithin(int16_t _owner, const vec3_c& _point, float _reach) = 0;
  // Calls _do with every unit of the level, in any order.
  virtual void forEachUnit(const std::function<void(game_object_c&)>& _do) = 0;
  virtual std::string pilotName() = 0;
  // The application's string of that id as UTF-8; empty when there is none.
  virtual std::string localString(int _id) = 0;
  virtual void log(const std::string& _line) = 0;
  // A line about the match for the game's log (a fighter spawned, the scores changed); nothing by
  // default.
  virtual void matchEvent(const std::string& /*_line*/) {}
};

// The application's network settings the session reads.
struct session_settings_s {
  int mode = 0;  // 1 host, 2 client
  std::string sessionName;
  int maxPlayers = 8;
  // The most seats a session made by the menus has (their max_players): a client keeps no more
  // players than this or maxPlayers, whichever is more, whatever its host claims.
  int menuMaxPlayers = 32;
  std::string gameName;
  int gameType = 0;
  int limitType = 0;
  int limit = 0;
  std::string address;
  int port = 0;
};

class multiplayer_session_c {
public:
  static constexpr const char* BAD_MODE = "Bzdura!";
  static constexpr const char* OBJECT_OVERFLOW = "Buffer overflow! (1)";
  static constexpr const char* LEVEL_OVERFLOW = "Buffer overflow! (2)";
  static constexpr const char* WRONG_OWNER = "ahoj kapitanie!";
  static constexpr const char* OWN_TIME = "CE17";
  static constexpr const char* OWN_END = "CE18";
  static constexpr const char* HUMAN = "human";
  static constexpr int TEAM_GAME = 1;
  static constexpr int KILL_LIMIT = 0, TIME_LIMIT = 1;
  static constexpr float SPAWN_RADIUS = 300.0f;
  static constexpr int SPAWN_POINTS = 32;
  // A fighter nearer than this to a spawn point, across the ground, stands on it: a fighter spawned
  // there would meet it. The nearest two points of the circle lie some 59 apart.
  static constexpr float SPAWN_CLEARANCE = 25.0f;
  static constexpr double SCOREBOARD_PERIOD = 0.5;
  // The most kills or deaths a record keeps: a peer's numbers stay within what a match can reach,
  // so the sides' totals and the kills still missing cannot overflow.
  static constexpr int MAX_SCORE = 1000000;
  static constexpr int STR_KILLS_LEFT = 619, STR_TIME_LEFT = 620, STR_OTHER_SIDE = 621, STR_OWN_SIDE = 622;
  // A client's relayed messages per second and type the host lets through, four times what a
  // real fighter sends at its fastest (its unit state every 0.09 s, its gun's shots), and the
  // burst it may send at once (of unit states, a unit's of some 1.4 s that the link bunched). Unit
  // states take that for each unit of the sender alive here (its fighter, each of its projectiles),
  // each of which sends its own; the states of no unit of his alive here share one more such meter
  // of his.
  static double relayRate(int _type);
  // The uid counter a level image carries (the first uid of the block its receiver hands out); 0
  // when it carries none.
  static uint32_t uidCounterOf(const std::vector<uint8_t>& _image);
  static constexpr double RELAY_BURST = 16.0;
  // The units whose states are metered each on its own, of all players (the live units of a full
  // session of the shipped fighters are some 700); past it, a unit's states share its sender's
  // meter.
  static constexpr size_t UNIT_METERS = 4096;
  // A client's join requests: each one makes the host save its level and send it, so one is
  // answered at once and then one every JOIN_PERIOD seconds.
  static constexpr double JOIN_BURST = 1.0;
  static constexpr double JOIN_PERIOD = 5.0;
  // The joiners' uids: a lane of UID_LANE_BLOCKS blocks for each seat, UID_LANES lanes from
  // UID_LANES_BASE up (within the positive 32-bit range, far above the uids the host hands out
  // itself). A seat's lane is its player's for his whole stay, whatever he asks for, and goes to
  // another player after he leaves.
  static constexpr uint32_t UID_LANES_BASE = 0x40000000u;
  static constexpr uint32_t UID_LANE_BLOCKS = 16;
  static constexpr uint32_t UID_LANES = 6000;
  // A player's fighter comes back this long after its death, the level's respawn delay. The host
  // takes a new fighter of a player no sooner, less the slack of its own frames: the death and the
  // new fighter may wait in its queue for different frames.
  static constexpr double RESPAWN_DELAY = 5.0;
  static constexpr double RESPAWN_SLACK = 1.0;
  // The deaths of players' fighters within the respawn delay, kept for that long (at most this
  // many, the newest): a player who comes back on a new connection, as a new player, waits out the
  // delay for his first fighter all the same. Nothing a peer cannot change at will (its address,
  // its name) tells a returning player from a new one: every new player's first fighter waits for
  // the newest death on this machine before he asked for the level, which keeps an honest joiner
  // no more than one delay.
  static constexpr size_t RECENT_DEATHS = 64;
  // Another player's fighter goes down in its explosion here while fewer than DEATH_EFFECTS (or, in
  // a larger session, what its players' fighters can honestly have alive) explosions of fighters
  // are alive on this machine, whoever's fighters they were; a death past
  // that goes without (each explosion drawn near the view costs many frames). An explosion counts
  // as alive for DEATH_EFFECT_TIME seconds of the level's time (the frames' steps), as long as the
  // fighter's blow-up burns (its sprites, its sound). A player's fighter dies at most once in the
  // respawn delay, longer than that, so in an honest game each player has at most one alive and
  // every death of a session of up to DEATH_EFFECTS players explodes.
  static constexpr size_t DEATH_EFFECTS = 16;
  static constexpr double DEATH_EFFECT_TIME = 3.0;
  // Join answers to the players of one address: JOIN_ANSWER_BURST at once, then one every
  // JOIN_ANSWER_PERIOD seconds; a request past them is held and answered in its turn. A player who
  // leaves and joins again as a new player (each time making the host save and send its level)
  // comes no faster. Addresses kept: at most JOIN_ADDRESSES.
  static constexpr double JOIN_ANSWER_BURST = 16.0;
  static constexpr double JOIN_ANSWER_PERIOD = 2.0;
  static constexpr size_t JOIN_ADDRESSES = 256;
  // A client gives up its join when no answer has come this long after it began to connect: a
  // host answers at once, or holds a returning player for one respawn delay and its answers to one
  // address for their pace, well within this on a loaded machine.
  static constexpr double JOIN_WAIT = 45.0;
  // Bytes shown at most of a text the host sent (its reason a level failed to load) in the
  // notice of a failed join; a longer one is cut, at a character boundary, and ends in "...".
  static constexpr size_t HOST_TEXT_SHOWN = 40;
  // A text the host sent, as the notice and the log show it: on one line (control characters
  // dropped, spaces run together), ill-formed UTF-8 dropped, cut to HOST_TEXT_SHOWN bytes.
  static std::string hostText(const std::string& _text);
  // The value of the destroyed message (201) of a unit that goes down without its explosion.
  static constexpr float DESTROYED_QUIETLY = 1.0f;
  // Refused messages logged one by one per sender, type and reason; past them they are counted and told
  // in a summary line at most every DROP_SUMMARY_PERIOD seconds.
  static constexpr size_t LOGGED_DROPS = 3;
  static constexpr double DROP_SUMMARY_PERIOD = 1.0;
  // Scoreboard lines told in one such period.
  static constexpr size_t SCORE_LINES = 4;

  // Registers with the network manager and hosts or connects as _settings.mode says; any mode
  // but 1 or 2 throws BAD_MODE.
  multiplayer_session_c(GameNetManager& _net, session_level_c& _level, const session_settings_s& _settings);
  ~multiplayer_session_c();
  multiplayer_session_c(const multiplayer_session_c&) = delete;
  multiplayer_session_c& operator=(const multiplayer_session_c&) = delete;

  static multiplayer_session_c* current();
  static void onNetworkMessage(int _type, net_message_c& _message, net_player_c* _sender, void* _user);
  // The host's check of what a client sends, before it is relayed or handled.
  // It may rewrite the body of a kill whose killer this machine cannot vouch for (the killer
  // becomes none), so that what it relays and applies is what it can stand by.
  static bool peerCheck(int _type, bool _relay, net_message_c& _payload, const net_player_c& _sender, void* _user);

  void processMessages(int _type, net_message_c& _message, net_player_c* _sender);
  // One frame; _time 0 takes the frame's own step. True when the match or the session is over.
  bool update(double _time);
  void startClock();
  // A hit by this machine's own units on the fighter _victim of another player, which this machine
  // forwards to its owner.
  void noteHit(uint32_t _victim);
  void setSpawnCentre(const vec3_c& _point) { spawnCentre_ = _point; }
  game_object_c* spawnPlayer(script_c& _script);
  // Message 259 to one player or (null) to all; throws OBJECT_OVERFLOW for a too large image.
  void sendObject(game_object_c* _object, net_player_c* _receiver);
  void updatePlayer(game_object_c* _fighter, int _sideSign, int _kills, int _deaths);
  void switchSide(game_object_c* _fighter);
  int reportKill(game_object_c* _victim, game_object_c* _killer);
  void updateScoreboard();
  // The next spawn position and rotation (facing the centre), passing over the points where
  // another player's fighter stands.
  void getSpawnPoint(vec3_c& _position, hpb_c& _rotation);

  bool isHost() const { return host_; }
  bool isJoined() const { return joined_; }
  bool isClosed() const { return closed_; }
  bool isGameOver() const { return gameOver_; }
  float getStartTime() const { return startTime_; }
  bool getLocalSide() const { return localSide_; }
  int getLocalIndex() const { return localIndex_; }
  int getSpawnCounter() const { return spawnCounter_; }
  const vec3_c& getSpawnCentre() const { return spawnCentre_; }
  int getGameType() const { return gameType_; }
  const std::vector<std::unique_ptr<player_record_c>>& getPlayers() const { return players_; }
  player_record_c* findRecord(int16_t _id) const;
  // Whether _owner's last fighter is still standing here (not gone down, whatever its energy).
  bool standingFighter(int16_t _owner) const;
  // Title, names, kills and deaths columns (UTF-8).
  const std::string& getText(int _index) const { return texts_[_index]; }
  GameNetManager& getNet() { return net_; }
  // Messages dropped by the checks since the start.
  size_t droppedCount() const { return dropped_; }
  // The units whose states are metered each on its own now (at most UNIT_METERS).
  size_t unitMeterCount() const { return unitMeters_.size(); }
  // Why a client's join failed, with the host's address (one line, for the player); empty when it
  // did not fail.
  const std::string& joinFailure() const { return joinFailure_; }
  // Why a joined client's game ended under it: the host ended the session (or dropped the player)
  // or stopped answering; NOT_ENDED when it goes on or the player left it.
  enum game_end_e { NOT_ENDED, HOST_ENDED, HOST_SILENT };
  game_end_e gameEnd() const { return gameEnd_; }
  // The host's address as the player typed or chose it (a client's).
  const std::string& hostAddress() const { return address_; }

private:
  // Hosting: joins the session as its first player.
  void joinOwnSession();
  static constexpr int JOIN_UPDATES = 4;
  void drop(int _type, const char* _why, int16_t _sender = 0);
  // Whether a line about the sender's message of the type, for the reason, is told now; else it is
  // counted for summariseDrops.
  bool tellNow(int _type, const char* _why, int16_t _sender);
  // The summary lines of refusals that were only counted.
  void summariseDrops(bool _all);
  // When _player's last fighter died (net clock seconds): his own in this stay, or, before his first
  // fighter, the newest of any player's on this machine before he first asked for the level; minus
  // infinity when none is known.
  double lastDeath(int16_t _player);
  // Keeps the death of a player's fighter at _time for the new players who ask after it.
  void rememberDeath(double _time);
  // Null when the announcement fits what its sender may have alive and the uids it may use.
  // _at: when it came.
  const char* announceBounds(const game_message::object_announce_s& _announce, uint32_t _typeId, int16_t _connectionId,
                             bool _fromSelf, double _at);
  void send(int _type, const net_message_c& _body, bool _relay);
  void sendToAll(int _type, const net_message_c& _body);
  void sendToPlayer(int _type, const net_message_c& _body, net_player_c* _player);
  bool isLocal(const net_player_c* _sender) const;
  int16_t ownId() const { return int16_t(net_.getOwnId()); }
  double now() const { return net_.getTime(); }
  // Null when the body may be applied by this machine (or relayed, on the host); else why not.
  const char* check(int _type, net_message_c _body, int16_t _connectionId, bool _fromSelf);
  // Null when _owner owns the live unit _uid. When no live unit has that uid here: on the host, a
  // late message when the uid is of _owner's blocks, else _forged; a quiet drop when the host keeps
  // no blocks or on a client. A live unit of another owner: _forged.
  const char* ownership(uint32_t _uid, int16_t _owner, const char* _forged) const;
  void apply(int _type, net_message_c& _body, net_player_c* _sender);
  // Message 258 to the joiner, or held (answerHeldJoins) while his next fighter may not come yet.
  void answerJoin(net_player_c* _joiner);
  void takeJoinAnswer(const game_message::join_answer_s& _answer, net_player_c* _sender);
  // A client's join ends without the level, for the reason given: the session is over.
  void giveUpJoin(const char* _why);
  void playerLeft(int16_t _id, bool _announce);
  void setIff(player_record_c& _record);
  void writeKillSide(const player_record_c* _record, bool& _side, int32_t& _kills, int32_t& _deaths) const;
  // Whether _killer's kill of _victim's fighter scores for him in this game.
  bool countsAsKill(const player_record_c& _killer, const player_record_c& _victim) const;
  // A received 261 as far as this machine can vouch for it.
  // _arrived: when it came at the latest (net clock seconds).
  void applyKill(const game_message::kill_s& _kill, double _arrived);
  // The kills and deaths this machine takes from a 259 or 264 of _sender about _owner's fighter.
  void takenCounts(int _type, int16_t _sender, int16_t _owner, int& _kills, int& _deaths);
  // The one log line of a message of which only a part was taken.
  void refusedInPart(int _type, int16_t _sender);
  void endMatch(const game_message::match_over_s& _end);
  // Tells the level's match events the players, kills and deaths when they changed: SCORE_LINES
  // a period at most, then the board as it stands at the period's end (update). _held tells a
  // held board now.
  void reportScores(bool _held = false);

  GameNetManager& net_;
  session_level_c& level_;
  bool host_ = false;
  bool joined_ = false;
  bool closed_ = false;
  std::string gameName_;
  int gameType_ = 0;
  int limitType_ = 0;
  int limit_ = 0;
  float startTime_ = 0.0f;
  bool gameOver_ = false;
  bool localSide_ = true;
  int sideCount_[2] = {0, 0};  // [0] side true, [1] side false
  int aliveCount_[2] = {0, 0};
  int sideKills_[2] = {0, 0};
  int sideDeaths_[2] = {0, 0};
  int localIndex_ = -1;
  std::vector<std::unique_ptr<player_record_c>> players_;
  vec3_c spawnCentre_{0, 500, 0};
  int spawnCounter_ = -1;
  double lastScoreboard_ = 0.0;
  double lastFrame_ = -1.0;
  int16_t hostId_ = 0;
  std::string texts_[4];
  // The players with their scores as last reported to the level's match events.
  std::string reportedScores_;
  // The scoreboard's lines; a board held back is the one kind's count.
  net_log_lines_c<int, double> scoreLines_{net_log_rule_e::summary_begins_period, SCORE_LINES, 1};
  size_t dropped_ = 0;
  std::map<std::pair<int16_t, int>, net_rate_limit_c> relayBuckets_;
  // The meter of the unit states of each live unit of a client (by uid), and its owner.
  struct unit_meter_s {
    int16_t owner;
    net_rate_limit_c bucket;
  };
  std::map<uint32_t, unit_meter_s> unitMeters_;
  // When the meters of units gone were last let go of (net clock seconds).
  double unitMetersSwept_ = -std::numeric_limits<double>::infinity();
  // The meter of the unit state _body of _sender: its unit's own when the unit is his and alive
  // here, else his shared one.
  net_rate_limit_c& unitStateMeter(int16_t _sender, const net_message_c& _body);
  // Host: the uids each player holds, from its join answer on (none when the level image carries no
  // uid counter): from the first uid of its seat's lane up to the end of the blocks it took.
  struct uid_lane_s {
    uint32_t first;
    uint32_t end;
  };
  std::map<int16_t, uid_lane_s> uidBlocks_;
  // Lanes not used yet start at nextLane_; lanes given back wait in freeLanes_, oldest first.
  uint32_t nextLane_ = 0;
  std::deque<uint32_t> freeLanes_;
  // The player's lane, taken now when it holds none; null when every lane is held.
  const uid_lane_s* laneOf(int16_t _player);
  // Client: the first uid of this machine's own block, from the join answer (0: none known).
  uint32_t ownUids_ = 0;
  // Client: the host's address, when it began to connect (net clock seconds), and why its join
  // failed.
  std::string address_;
  double joinStarted_ = 0.0;
  std::string joinFailure_;
  game_end_e gameEnd_ = NOT_ENDED;
  // Host: the last death of each player's fighter (by owner): when and where.
  struct death_s {
    double time;
    vec3_c where;
    uint32_t fighter;
  };
  // The level's time: the sum of the frames' steps.
  double levelTime_ = 0.0;
  // When each fighter explosion alive here started (level time), oldest first (at most
  // DEATH_EFFECTS).
  std::deque<double> deathEffects_;
  // Whether the death of a fighter now shows its explosion; if so it is counted alive.
  bool takeDeathEffect();
  std::map<int16_t, death_s> deaths_;
  // Host: when players' fighters died, within the respawn delay, newest last.
  std::deque<double> recentDeaths_;
  // Host: join requests answered once the player's fighter may come (by player: when).
  std::map<int16_t, double> heldJoins_;
  // Host: when each player first asked for the level (by player).
  std::map<int16_t, double> firstAsked_;
  // Answers the held join requests that are due.
  void answerHeldJoins();
  // Host: a player's next fighter that came before the respawn delay by this machine's stamps (a
  // host the system did not run for a while reads the death and the next fighter at once, and
  // stamps them close together): held, one per player at most, and taken once the delay has
  // passed as if it came then. What a peer gains by it is what it would have by waiting.
  struct held_fighter_s {
    double due;  // net clock seconds
    net_message_c body;
    bool relay;  // its sender asked the host to relay it
  };
  std::map<int16_t, held_fighter_s> heldFighters_;
  // Holds the announcement of _player's fighter; false when one of his is held already.
  bool holdFighter(int16_t _player, const net_message_c& _body, bool _relay);
  // Relays and makes the held fighters that are due.
  void releaseHeldFighters();
  // Host: what a peer may hit, launch and move, and the kills its hits vouch for.
  peer_rules_c rules_;
  // Host: the join answers each address may still have at once (see JOIN_ANSWER_BURST).
  std::map<std::string, peer_rules_c::budget_s> joinAnswers_;
  // Refusals by sender, type and reason; past MAX_DROP_KINDS kinds, further ones count under their
  // sender and type with no reason of their own.
  static constexpr size_t MAX_DROP_KINDS = 256;
  using drop_kind_t = std::tuple<int16_t, int, std::string>;
  net_log_lines_c<drop_kind_t, double> dropCounts_{net_log_rule_e::first_lines, LOGGED_DROPS, MAX_DROP_KINDS};
};
