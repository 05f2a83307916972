#include "game/mission/multiplayer/multiplayer_session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "app/net/directplay_net.h"
#include "app/net/net_clock.h"
#include "foundation/save/save_archive.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "foundation/text/utf.h"
#include "game/ai/shadow_fighter.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/peer_transform.h"

using namespace game_message;

namespace {

multiplayer_session_c* g_current = nullptr;

// A check that drops a message without a log line (a client's 270: the host itself sends them).
const char QUIET[] = "";
// A hit request about a unit that died here while it was under way: an honest player's late hit;
// or a message about the sender's own unit that is gone here. It is let through (a relayed one is
// relayed, and every receiver drops it as well) and changes nothing; no layer counts it as refused.
const char LATE[] = "";
const char NOT_SENDERS[] = "not the sender's unit";
const char EARLY_FIGHTER[] = "a new fighter before the respawn delay";
// The kind under which messages taken only in part are counted with the refusals.
const char REFUSED_IN_PART[] = "refused in part";
// The scoreboard's one kind of line.
const int SCOREBOARD_LINE = 0;

// The spawn circle's angles: opposite points first, then ever finer between them.
const float SPAWN_ANGLES[16] = {
    0.0f,
    float(M_PI / 2),
    float(M_PI / 4),
    float(3 * M_PI / 4),
    float(M_PI / 8),
    float(3 * M_PI / 8),
    float(5 * M_PI / 8),
    float(7 * M_PI / 8),
    float(M_PI / 16),
    float(3 * M_PI / 16),
    float(5 * M_PI / 16),
    float(7 * M_PI / 16),
    float(9 * M_PI / 16),
    float(11 * M_PI / 16),
    float(13 * M_PI / 16),
    float(15 * M_PI / 16),
};

bool isFighterType(uint32_t _type) { return _type == OBJ_PLAYER_FIGHTER || _type == OBJ_SHADOW_FIGHTER; }

bool isFighter(const game_object_c* _object) { return _object && isFighterType(_object->getType()); }

// The types a peer may announce: its fighter and what its weapons fire.
bool isAnnounceable(uint32_t _type)
{
  return _type == OBJ_PLAYER_FIGHTER || _type == OBJ_MISSILE || _type == OBJ_WW2BOMB || _type == OBJ_TORPEDO;
}

// A level image sent in network mode carries no object or generator record: its object stream
// holds the uid counter alone. Anything more is refused before the level is touched.
const char* checkLevelImage(const std::vector<uint8_t>& _image)
{
  save_archive_c archive;
  try {
    archive.readImage(_image.data(), _image.size());
  } catch (const std::exception&) {
    return "unreadable level image";
  }
  if (!archive.hasTextEntry(object_manager_c::GOM_STREAM)) return nullptr;
  std::istringstream objects(archive.getText(object_manager_c::GOM_STREAM));
  std::string word;
  while (objects >> word) {
    uint32_t uid = 0;
    if (!equalsNoCase(word, "NOUID") || !(objects >> uid)) return "level image carries object records";
  }
  return nullptr;
}

}  // namespace

uint32_t multiplayer_session_c::uidCounterOf(const std::vector<uint8_t>& _image)
{
  save_archive_c archive;
  try {
    archive.readImage(_image.data(), _image.size());
  } catch (const std::exception&) {
    return 0;
  }
  if (!archive.hasTextEntry(object_manager_c::GOM_STREAM)) return 0;
  std::istringstream objects(archive.getText(object_manager_c::GOM_STREAM));
  std::string word;
  uint32_t uid = 0;
  if (objects >> word && equalsNoCase(word, "NOUID") && objects >> uid) return uid;
  return 0;
}

namespace {

// The level image with its uid counter set to _uid: its object stream holds that counter alone.
std::vector<uint8_t> withUidCounter(const std::vector<uint8_t>& _image, uint32_t _uid)
{
  save_archive_c archive;
  archive.readImage(_image.data(), _image.size());
  for (const std::string& name : archive.getTextNames())
    archive.setText(name, name == object_manager_c::GOM_STREAM ? "NOUID " + std::to_string(_uid) + "\n"
                                                                 : archive.getText(name));
  std::vector<uint8_t> image(archive.getImageSize());
  image.resize(archive.writeImage(image.data()));
  return image;
}

// When a message came at the latest (net clock seconds): when the transport read it; its arrival
// stamp when it carries no such time.
double latestArrival(const net_message_c& _message)
{
  return _message.latest != 0 ? double(_message.latest) / double(netClock().frequency()) : peer_rules_c::arrival(_message);
}

bool relayable(int _type)
{
  switch (_type) {
    case OBJECT_ANNOUNCE:
    case UNIT_STATE:
    case KILL:
    case FIRING:
    case SIDE:
    case BULLET_FIRED:
    case FLIGHT_STATE:
      return true;
    default:
      return false;
  }
}

std::string format(const char* _format, const std::string& _text, int _a, int _b = 0)
{
  char line[512];
  std::snprintf(line, sizeof(line), _format, _text.c_str(), _a, _b);
  return line;
}

}  // namespace

double multiplayer_session_c::relayRate(int _type)
{
  switch (_type) {
    case UNIT_STATE: return 4.0 / 0.09;    // the unit state at most every 0.09 s
    case BULLET_FIRED: return 4.0 * 30.0;  // a fighter's guns
    case FIRING: return 4.0 * 10.0;
    case FLIGHT_STATE: return 4.0 * 5.0;
    case OBJECT_ANNOUNCE:
    case KILL: return 4.0 * 4.0;  // missiles fired and destroyed
    case HIT_REQUEST: return 4.0 * 30.0;  // the ghosts a fighter's guns hit
    default: return 4.0;
  }
}

multiplayer_session_c::multiplayer_session_c(GameNetManager& _net, session_level_c& _level,
                                             const session_settings_s& _settings)
    : net_(_net), level_(_level), rules_(_level, [this](int16_t _player) -> game_object_c* {
        const player_record_c* record = findRecord(_player);
        return record && record->fighter ? level_.findObject(record->fighter) : nullptr;
      })
{
  if (_settings.mode != 1 && _settings.mode != 2) throw std::runtime_error(BAD_MODE);
  g_current = this;
  host_ = _settings.mode == 1;
  net_.setCallback(&multiplayer_session_c::onNetworkMessage, this);
  try {
    if (host_) {
      gameName_ = _settings.gameName;
      gameType_ = _settings.gameType;
      limitType_ = _settings.limitType;
      limit_ = _settings.limit;
      net_.setPeerCheck(&multiplayer_session_c::peerCheck, this);
      net_.host(_settings.sessionName, _settings.maxPlayers, 0, _settings.port);
      joined_ = true;
      joinOwnSession();
    } else {
      address_ = directplay_net_c::typedAddress(_settings.address);
      joinStarted_ = netClock().seconds();
      if (directplay_net_c* transport = net_.getTransport())
        transport->setPlayerLimit(std::max(_settings.maxPlayers, _settings.menuMaxPlayers));
      net_.connect(_settings.address);
    }
  } catch (...) {
    net_.setCallback(nullptr, nullptr);
    net_.setPeerCheck(nullptr, nullptr);
    g_current = nullptr;
    throw;
  }
}

void multiplayer_session_c::joinOwnSession()
{
  if (net_.getOwnId() != 0 || !net_.getTransport()) return;
  // The host plays in its own session: it joins it under its pilot's name before its fighter is
  // made, so that its units carry its player id. A unit without one could not be addressed: the
  // other machines' hits on the host's fighter would never reach it. The join and its answer go
  // through the transport's local delivery, one update each.
  net_.join(level_.pilotName());
  for (int update = 0; update < JOIN_UPDATES && net_.getOwnId() == 0; ++update) net_.update(0.0f);
  if (net_.getOwnId() == 0) level_.log("The host could not join its own session.");
}

multiplayer_session_c::~multiplayer_session_c()
{
  try {
    summariseDrops(true);
    if (scoreLines_.pending(SCOREBOARD_LINE) > 0) reportScores(true);
  } catch (const std::exception&) {
  }
  try {
    if (net_.isOpen()) net_.close();
  } catch (const std::exception& e) {
    level_.log(std::string("Closing the network session failed: ") + e.what());
  }
  net_.setCallback(nullptr, nullptr);
  net_.setPeerCheck(nullptr, nullptr);
  if (g_current == this) g_current = nullptr;
}

multiplayer_session_c* multiplayer_session_c::current() { return g_current; }

void multiplayer_session_c::onNetworkMessage(int _type, net_message_c& _message, net_player_c* _sender, void* _user)
{
  // The session that registered itself with this network manager; else the current one.
  multiplayer_session_c* session = _user ? static_cast<multiplayer_session_c*>(_user) : g_current;
  if (session) session->processMessages(_type, _message, _sender);
}

bool multiplayer_session_c::peerCheck(int _type, bool _relay, net_message_c& _payload, const net_player_c& _sender,
                                      void* _user)
{
  multiplayer_session_c* self = static_cast<multiplayer_session_c*>(_user);
  if (!self) return false;
  const int16_t from = int16_t(_sender.id);
  // No game message of another type exists: nothing to apply, and no bucket to keep for it.
  // The transport counts and tells it as refused by the game.
  if (_type < JOIN_REQUEST || _type > FLIGHT_STATE) {
    ++self->dropped_;
    return false;
  }
  if (_relay && !relayable(_type)) {
    self->drop(_type, "relay refused for this type", from);
    return false;
  }
  // Every type comes at a bounded rate, relayed or not: what the host answers or applies costs it
  // as much as what it relays. Past the bucket the transport counts the drop in its summary of the
  // connection. The rate is judged at the message's arrival: a host whose frame stalled for a
  // second or two reads an honest peer's steady stream at once, and none of it is a burst.
  const bool join = _type == JOIN_REQUEST;
  const uint64_t at = _payload.arrived != 0 ? _payload.arrived : netClock().counter();
  // Unit states are metered per unit: each of the sender's units alive here at a fighter's pace.
  net_rate_limit_c& bucket =
      _type == UNIT_STATE ? self->unitStateMeter(from, _payload) : self->relayBuckets_[std::make_pair(from, _type)];
  if (!bucket.take(join ? 1.0 / JOIN_PERIOD : relayRate(_type), join ? JOIN_BURST : RELAY_BURST, at,
                   netClock().frequency())) {
    ++self->dropped_;
    return false;
  }
  if (const char* why = self->check(_type, _payload, from, false)) {
    if (why == LATE) return true;
    if (why == EARLY_FIGHTER && self->holdFighter(from, _payload, _relay)) {
      _payload.held = true;
      return false;
    }
    self->drop(_type, why, from);
    // What the session drops without a word (a shot of a fighter it holds, a report of a unit
    // gone) is no refusal: the transport writes no line of it either.
    if (why == QUIET) _payload.quiet = true;
    return false;
  }
  if (_type == UNIT_STATE) self->rules_.boundMove(_payload);
  if (_type == KILL) {
    // The killer a player names for his own death scores only when this machine saw his hit
    // reach that fighter shortly before; otherwise the death counts without a killer, here and
    // on every machine the kill is relayed to.
    kill_s kill;
    const char* why = nullptr;
    if (readBody(_payload, kill, why) && kill.killer != 0) {
      game_object_c* victim = self->level_.findObject(kill.victim);
      game_object_c* killer = self->level_.findObject(kill.killer);
      // A kill of the sender's own unit scores for nobody (countsAsKill); another player's needs
      // his hit, and a kill within his pace.
      bool vouched = !isFighter(victim) || (killer && killer->getOwnerID() == from);
      if (!vouched && killer) vouched = self->rules_.creditKill(kill.victim, killer->getOwnerID());
      if (!vouched) {
        kill.killer = 0;
        kill.killerSide = true;
        kill.killerKills = kill.killerDeaths = 0;
        rewrite(_payload, kill);
      }
    }
  }
  return true;
}

net_rate_limit_c& multiplayer_session_c::unitStateMeter(int16_t _sender, const net_message_c& _body)
{
  unit_state_s state;
  const char* why = nullptr;
  game_object_c* unit = readBody(_body, state, why) ? level_.findObject(state.uid) : nullptr;
  // A state of no unit of the sender's alive here (one gone, one of another player, a uid made up)
  // changes nothing here: all of them share the sender's one meter, whatever uids they name.
  net_rate_limit_c& shared = relayBuckets_[std::make_pair(_sender, int(UNIT_STATE))];
  if (!unit || unit->isKilled() || unit->getOwnerID() != _sender) return shared;
  auto metered = unitMeters_.find(state.uid);
  if (metered != unitMeters_.end() && metered->second.owner != _sender) {
    unitMeters_.erase(metered);
    metered = unitMeters_.end();
  }
  if (metered == unitMeters_.end()) {
    // The meters of units gone are let go of when they are all taken, at most once a second (a
    // session full of live units would otherwise look them all up for every state).
    const double now = netClock().seconds();
    if (unitMeters_.size() >= UNIT_METERS && now - unitMetersSwept_ >= 1.0) {
      unitMetersSwept_ = now;
      for (auto it = unitMeters_.begin(); it != unitMeters_.end();) {
        const game_object_c* known = level_.findObject(it->first);
        it = !known || known->isKilled() || known->getOwnerID() != it->second.owner ? unitMeters_.erase(it)
                                                                                    : std::next(it);
      }
    }
    // Past UNIT_METERS live units a unit shares its sender's meter.
    if (unitMeters_.size() >= UNIT_METERS) return shared;
    metered = unitMeters_.emplace(state.uid, unit_meter_s{_sender, net_rate_limit_c()}).first;
  }
  return metered->second.bucket;
}

bool multiplayer_session_c::tellNow(int _type, const char* _why, int16_t _sender)
{
  // The first few lines of a sender, type and reason are told one by one; a flood of them is
  // counted and told in a summary line now and then.
  return dropCounts_.tell(drop_kind_t(_sender, _type, _why), drop_kind_t(_sender, _type, std::string()),
                          netClock().seconds(), DROP_SUMMARY_PERIOD);
}

void multiplayer_session_c::drop(int _type, const char* _why, int16_t _sender)
{
  ++dropped_;
  if (!_why || !*_why || !tellNow(_type, _why, _sender)) return;
  char line[256];
  std::snprintf(line, sizeof(line), "Dropped game message %d: %s", _type, _why);
  level_.log(line);
}

void multiplayer_session_c::summariseDrops(bool _all)
{
  dropCounts_.summarise(
      netClock().seconds(), DROP_SUMMARY_PERIOD,
      [&](const drop_kind_t& _kind, size_t _count) {
        const int type = std::get<1>(_kind), sender = std::get<0>(_kind);
        const std::string& why = std::get<2>(_kind);
        char line[256];
        if (why == REFUSED_IN_PART)
          std::snprintf(line, sizeof(line), "Game messages %d of player %d refused in part (%zu more)", type, sender,
                        _count);
        else
          std::snprintf(line, sizeof(line), "Dropped game messages %d of player %d: %s (%zu more)", type, sender,
                        why.empty() ? "other reasons" : why.c_str(), _count);
        level_.log(line);
      },
      _all);
}

void multiplayer_session_c::noteHit(uint32_t _victim)
{
  if (host_) rules_.rememberHit(_victim, ownId(), std::numeric_limits<float>::infinity());
}

const char* multiplayer_session_c::announceBounds(const object_announce_s& _announce, uint32_t _typeId,
                                                  int16_t _connectionId, bool _fromSelf, double _at)
{
  if (_fromSelf) return nullptr;
  // Each machine hands out uids from a block of its own (the join answer gives the joiner the blocks
  // of its seat's lane, apart from the host's own uids): a peer may announce only uids of the blocks
  // it holds, so that it can take no uid this machine or another player will need.
  const uint32_t block = object_manager_c::NETWORK_UID_STEP;
  if (host_) {
    auto given = uidBlocks_.find(_connectionId);
    if (given == uidBlocks_.end()) {
      if (level_.nextOwnUid() != 0) return "announcement before the join answer";
    } else {
      uid_lane_s& lane = given->second;
      if (_announce.uid < lane.first || _announce.uid >= lane.end) return "uid outside the sender's block";
      // A player whose uids reach the last tenth of the blocks it holds takes the next block of its
      // lane, so that a long game does not end in silent refusals.
      if (lane.end - _announce.uid <= block / 10 && lane.end - lane.first < UID_LANE_BLOCKS * block) lane.end += block;
    }
  } else if (ownUids_ != 0 && _announce.uid >= ownUids_ && _announce.uid - ownUids_ < block) {
    return "uid of this machine's own block";
  }
  // A unit is a player's of the session: on a client, of the roster its transport keeps within the
  // session's seats (the host tells each player of the others before any of their messages), so
  // that a host cannot make it a fighter, a record and projectiles for every player id there is.
  if (!host_ && !net_.findPlayer(uint16_t(_announce.owner))) return "a unit of no player of the session";
  // An object that exists already is left as it is (apply makes nothing); one gone down stays
  // down, here and on the machines this would be relayed to, whose managers may have let it go.
  if (game_object_c* existing = level_.findObject(_announce.uid))
    return existing->isKilled() ? "announces a unit gone down" : nullptr;
  // A player has one fighter alive, and the projectiles its weapons can have in the air. His next
  // fighter comes after the respawn delay: each life costs him that much, however it ended.
  if (isFighterType(_typeId)) {
    if (level_.countAlive(_announce.owner, true) > 0 || standingFighter(_announce.owner))
      return "a second fighter of the player";
    if (host_ && _at - lastDeath(_announce.owner) < RESPAWN_DELAY - RESPAWN_SLACK)
      return EARLY_FIGHTER;
    if (host_ && !rules_.planeKnown(_announce.image)) return "a fighter of a plane this machine does not know";
    return nullptr;
  }
  // What a player launches is what his fighter's loadout fires. Where a projectile starts counts at
  // once for the reach of its hits: it starts on its fighter.
  if (host_) {
    // The player flies a fighter this machine holds until the respawn delay has passed: what it
    // launches meanwhile comes from a fighter not made here yet, and goes unmade, unrelayed and
    // untold, as a late message does.
    if (heldFighters_.count(_announce.owner) != 0) return QUIET;
    const fighter_loadout_s* loadout = rules_.loadoutFor(_announce.owner);
    const fighter_loadout_s::launch_s* launch = loadout ? loadout->launchOf(_typeId) : nullptr;
    if (!launch) return "a projectile the sender's fighter does not fire";
    vec3_c start;
    std::string script;
    if (!level_.startOf(_announce.image, start, script)) return "unreadable object record";
    // Of the script of one of its weapons of that class: its body and its life here are the
    // script's.
    if (std::find(launch->scripts.begin(), launch->scripts.end(), script) == launch->scripts.end())
      return "a projectile the sender's fighter does not fire";
    if (!rules_.launchedNearFighter(_announce.owner, start)) return "a projectile launched far from the sender's fighter";
  }
  // The host counts a player's projectiles of each type alive against what his fighter's
  // launchers of that type can have in the air, and all of them against what all its launchers can
  // (one of each kind, of one type or another), and takes them at their pace; a client, which
  // takes what the host relays, counts them all against the most of the level's weapons.
  if (host_) {
    const fighter_loadout_s* loadout = rules_.loadoutFor(_announce.owner);
    const fighter_loadout_s::launch_s* launch = loadout ? loadout->launchOf(_typeId) : nullptr;
    const size_t most = size_t(std::max(0, launch ? launch->alive : 0));
    const size_t allMost = size_t(std::max(0, loadout ? loadout->projectilesAlive : 0));
    if (level_.countAlive(_announce.owner, false, _typeId) >= most || level_.countAlive(_announce.owner, false) >= allMost)
      return "more projectiles than the player's weapons fire";
    if (rules_.launchesLeft(_announce.owner, _typeId) < 1.0) return "projectiles faster than the player's weapons fire";
    return nullptr;
  }
  if (level_.countAlive(_announce.owner, false) >= size_t(std::max(0, level_.mostProjectilesAlive())))
    return "more projectiles than the player's weapons fire";
  return nullptr;
}

double multiplayer_session_c::lastDeath(int16_t _player)
{
  auto died = deaths_.find(_player);
  if (died != deaths_.end()) return died->second.time;
  // A player's first fighter: one who left just after his fighter died and came back on a new
  // connection, from whatever address under whatever name, is a new player here; so is one who
  // opened the new connection before he left. No new player is told from him: each waits for the
  // newest death before he first asked for the level. Later deaths cannot keep him waiting for
  // longer than one delay.
  double last = -std::numeric_limits<double>::infinity();
  if (findRecord(_player) || !net_.findPlayer(uint16_t(_player))) return last;
  auto asked = firstAsked_.find(_player);
  const double before = asked != firstAsked_.end() ? asked->second : std::numeric_limits<double>::infinity();
  for (auto it = recentDeaths_.rbegin(); it != recentDeaths_.rend(); ++it)
    if (*it <= before) return *it;
  return last;
}

void multiplayer_session_c::rememberDeath(double _time)
{
  while (!recentDeaths_.empty() &&
         (recentDeaths_.size() >= RECENT_DEATHS || netClock().seconds() - recentDeaths_.front() >= RESPAWN_DELAY))
    recentDeaths_.pop_front();
  recentDeaths_.push_back(_time);
}

bool multiplayer_session_c::isLocal(const net_player_c* _sender) const
{
  return _sender && _sender->id == net_.getOwnId();
}

const char* multiplayer_session_c::ownership(uint32_t _uid, int16_t _owner, const char* _forged) const
{
  // A live unit of another player is a forgery.
  game_object_c* object = level_.findObject(_uid);
  if (object && !object->isKilled()) return object->getOwnerID() == _owner ? nullptr : _forged;
  // A unit that is gone here (it died or left while the message was under way, or its own
  // announcement has not come yet) takes nothing from the message. On the host a uid of the
  // sender's own blocks is his unit's: its message is late, as an honest player's is, and no
  // layer counts it as refused; a uid of no block of his was never his unit.
  auto lane = host_ ? uidBlocks_.find(_owner) : uidBlocks_.end();
  if (lane == uidBlocks_.end()) return QUIET;
  return _uid >= lane->second.first && _uid < lane->second.end ? LATE : _forged;
}

const char* multiplayer_session_c::check(int _type, net_message_c _body, int16_t _connectionId, bool _fromSelf)
{
  _body.readPos = 0;
  _body.readBitIndex = 0;
  _body.readFailed = false;
  const char* why = nullptr;
  auto author = [&](int16_t _author) -> const char* {
    // What the others' units send reaches a joining client before its level does: nothing to
    // apply it to yet, and no forgery.
    if (!joined_) return QUIET;
    if (_author == ownId()) return "this machine's own message";
    if (host_ && !_fromSelf && _author != _connectionId) return "the body names another sender";
    return nullptr;
  };

  switch (_type) {
    case JOIN_REQUEST:
      if (!host_) return "join request on a client";
      if (_fromSelf) return "own join request";
      return _body.length == 0 ? nullptr : "wrong body size";
    case JOIN_ANSWER: {
      if (host_) return "join answer on the host";
      if (joined_) return "second join answer";
      join_answer_s answer;
      if (!read(_body, answer, why)) return why;
      if (answer.spawnCounter < -1 || answer.spawnCounter >= SPAWN_POINTS) return "spawn counter out of range";
      return checkLevelImage(answer.image);
    }
    case OBJECT_ANNOUNCE: {
      object_announce_s announce;
      if (!read(_body, announce, why)) return why;
      if ((why = author(announce.sender))) return why;
      // The host announces the fighters of the players already there to a joiner.
      const bool hostsFighter = !host_ && announce.sender == hostId_ && hostId_ != 0;
      if (announce.owner != announce.sender && !hostsFighter) return "announces another player's object";
      save_archive_c archive;
      try {
        archive.readImage(announce.image.data(), announce.image.size());
      } catch (const std::exception&) {
        return "unreadable image";
      }
      if (!archive.hasTextEntry("ala")) return "image without object stream";
      std::istringstream record(archive.getText("ala"));
      uint32_t typeId = 0, uid = 0;
      if (!(record >> typeId >> uid)) return "unreadable object record";
      if ((why = checkRecordTransform(record))) return why;
      // The host announces another player's fighter as it holds it: as that fighter's ghost.
      const bool hostsGhost = hostsFighter && announce.owner != announce.sender && typeId == OBJ_SHADOW_FIGHTER;
      if (!isAnnounceable(typeId) && !hostsGhost) return "object type not announced by peers";
      if (uid != announce.uid || uid == 0) return "image names another uid";
      if (announce.owner != announce.sender && !isFighterType(typeId)) return "announces another player's object";
      return announceBounds(announce, typeId, _connectionId, _fromSelf, peer_rules_c::arrival(_body));
    }
    case UNIT_STATE: {
      unit_state_s state;
      if (!read(_body, state, why)) return why;
      if ((why = author(state.sender))) return why;
      return ownership(state.uid, state.sender, NOT_SENDERS);
    }
    case KILL: {
      kill_s kill;
      if (!read(_body, kill, why)) return why;
      if ((why = author(kill.sender))) return why;
      // A fighter dies once: a second report of its death is late, whatever its ghost still shows.
      auto died = deaths_.find(kill.sender);
      if (died != deaths_.end() && died->second.fighter == kill.victim) return QUIET;
      why = ownership(kill.victim, kill.sender, "victim not the sender's");
      return why == LATE ? QUIET : why;
    }
    case FIRING: {
      unit_value_s firing;
      if (!readFiring(_body, firing, why)) return why;
      if ((why = author(firing.sender))) return why;
      return ownership(firing.uid, firing.sender, NOT_SENDERS);
    }
    case OBJECT_VALUE: {
      unit_value_s value;
      if (!readValue(_body, OBJECT_VALUE, value, why)) return why;
      if ((why = author(value.sender))) return why;
      return ownership(value.uid, value.sender, NOT_SENDERS);
    }
    case SIDE: {
      side_s side;
      if (!read(_body, side, why)) return why;
      if ((why = author(side.sender))) return why;
      return ownership(side.uid, side.sender, NOT_SENDERS);
    }
    case HIT_REQUEST: {
      if (!host_) return "hit request on a client";
      if (_fromSelf) return "own hit request";
      hit_s hit;
      if (!read(_body, hit, why)) return why;
      if (hit.owner == _connectionId) return "hit request about the sender's own unit";
      game_object_c* victim = level_.findObject(hit.uid);
      if (!victim || victim->isKilled()) return LATE;
      if (victim->getOwnerID() != hit.owner) return "owner does not own the unit";
      auto died = deaths_.find(_connectionId);
      const bool dead = died != deaths_.end();
      why = rules_.hitBounds(hit, *victim, _connectionId, peer_rules_c::arrival(_body), dead ? died->second.time : 0.0,
                             dead ? &died->second.where : nullptr);
      // A blast of a projectile spent by its explosion is late: it changes nothing.
      if (why == peer_rules_c::SPENT) return LATE;
      // Past the last rounds of the fighter gone, the sender's hits come from the next one, which
      // this machine holds (see holdFighter) and has not made yet: dropped without a word, as late.
      if (why && why != LATE && heldFighters_.count(_connectionId) != 0) return QUIET;
      return why;
    }
    case HIT_DELIVERY: {
      if (host_) return "hit delivery on the host";
      hit_s hit;
      if (!read(_body, hit, why)) return why;
      if (hit.owner != ownId()) return WRONG_OWNER;
      return nullptr;
    }
    case BULLET_FIRED: {
      bullet_fired_s shot;
      if (!read(_body, shot, why)) return why;
      if ((why = author(shot.sender))) return why;
      if ((shot.bulletType & ~0xFFFF) != 0 || !level_.hasBulletType(shot.bulletType)) return "unknown bullet type";
      // The sender names no shooter of his that is gone: a shot of one is no late message.
      why = shot.shooter != 0 ? ownership(shot.shooter, shot.sender, "shooter not the sender's") : nullptr;
      return why == LATE ? QUIET : why;
    }
    case TIME: {
      if (host_) return "time from a client";
      time_s time;
      if (!read(_body, time, why)) return why;
      return time.sender == ownId() ? OWN_TIME : nullptr;
    }
    case MATCH_OVER: {
      if (host_) return "match end from a client";
      match_over_s end;
      if (!read(_body, end, why)) return why;
      return end.sender == ownId() ? OWN_END : nullptr;
    }
    case PLAYER_LEFT: {
      if (host_) return QUIET;
      int16_t id = 0;
      if (!readPlayerLeft(_body, id, why)) return why;
      // A client leaves, and sees its host leave, by its own connection's end: a host names
      // neither, and this machine's units and its host's stay.
      if (id == ownId()) return "names this machine";
      if (hostId_ != 0 && id == hostId_) return "names the host";
      return nullptr;
    }
    case FLIGHT_STATE: {
      unit_value_s state;
      if (!readValue(_body, FLIGHT_STATE, state, why)) return why;
      if (state.value < 0 || state.value > LAST_FLIGHT_STATE) return "flight state out of range";
      if ((why = author(state.sender))) return why;
      return ownership(state.uid, state.sender, NOT_SENDERS);
    }
    default:
      return QUIET;
  }
}

void multiplayer_session_c::processMessages(int _type, net_message_c& _message, net_player_c* _sender)
{
  try {
    switch (_type) {
      case directplay_net_c::join_accepted:
        if (!host_) {
          net_message_c empty;
          send(JOIN_REQUEST, empty, false);
        }
        return;
      case directplay_net_c::player_left: {
        uint16_t id = 0;
        _message.readPos = 0;
        if (!_message.readShort(id)) return drop(_type, "player left without an id");
        playerLeft(int16_t(id), id != 0);
        return;
      }
      case directplay_net_c::disconnected: {
        const uint8_t why = net_.sessionEnd();
        if (!host_ && !joined_) giveUpJoin("the host closed the session before its answer");
        else if (!host_ && why == directplay_net_c::ended_by_host) gameEnd_ = HOST_ENDED;
        else if (!host_ && why == directplay_net_c::ended_host_silent) gameEnd_ = HOST_SILENT;
        closed_ = true;
        return;
      }
      case directplay_net_c::connected:
        net_.join(level_.pilotName());
        return;
      case directplay_net_c::connect_failed:
        if (!host_ && !joined_) giveUpJoin("the host could not be reached");
        gameOver_ = true;
        return;
      default:
        break;
    }
    if (_type < JOIN_REQUEST || _type > FLIGHT_STATE) return;
    // On the host the transport hands over a connection's game message only with its player, so
    // one without a player was delivered locally, like one from the host's own player.
    const bool local = isLocal(_sender) || (host_ && !_sender);
    // What the host sends relayed comes back to it through the transport's local delivery, which
    // has passed it on to the other players already: there is nothing to apply here.
    if (host_ && local && relayable(_type)) return;
    const int16_t from = _sender ? int16_t(_sender->id) : 0;
    if (const char* why = check(_type, _message, from, local)) return why == LATE ? void() : drop(_type, why, from);
    _message.readPos = 0;
    _message.readBitIndex = 0;
    apply(_type, _message, _sender);
  } catch (const std::exception& e) {
    drop(_type, e.what(), _sender ? int16_t(_sender->id) : 0);
  }
}

void multiplayer_session_c::apply(int _type, net_message_c& _body, net_player_c* _sender)
{
  const char* why = nullptr;
  switch (_type) {
    case JOIN_REQUEST:
      answerJoin(_sender);
      return;
    case JOIN_ANSWER: {
      join_answer_s answer;
      read(_body, answer, why);
      takeJoinAnswer(answer, _sender);
      return;
    }
    case OBJECT_ANNOUNCE: {
      object_announce_s announce;
      read(_body, announce, why);
      if (announce.owner == ownId() || level_.findObject(announce.uid)) return;
      game_object_c* made = level_.createObjectFromImage(announce.image);
      if (!made) return drop(_type, "object not made");
      // The object belongs to the player the checked body names, whatever owner its image carries:
      // what a peer may later send about it is judged by that owner.
      made->setOwnerID(announce.owner);
      if (host_) rules_.unitAnnounced(*made, announce.image, peer_rules_c::arrival(_body));
      if (host_ && !isFighter(made)) rules_.launchesLeft(announce.owner, made->getType() & ~uint32_t(OBJ_GHOST_BIT), 1.0);
      // Only a fighter carries its player's counts; a projectile's are 0 and are not compared.
      if (!isFighter(made)) return;
      int kills = announce.kills, deaths = announce.deaths;
      takenCounts(OBJECT_ANNOUNCE, announce.sender, announce.owner, kills, deaths);
      updatePlayer(made, announce.sideSign, kills, deaths);
      return;
    }
    case UNIT_STATE: {
      unit_state_s state;
      read(_body, state, why);
      game_object_c* unit = level_.findObject(state.uid);
      if (!unit || !unit->isAlive()) return;
      unit->setTransformation(state.transform);
      unit->setLinearVelocity(state.linear);
      unit->setAngularVelocity(state.angular);
      unit->applyTransformation();
      unit->setEnergy(state.energy, 0.0f);
      // A peer's projectile flies on while its states keep coming.
      if (auto* ghost = dynamic_cast<shadow_missile_c*>(unit)) ghost->stateCame();
      if (host_) {
        rules_.energyReported(*unit);
        rules_.unitMoved(*unit, peer_rules_c::arrival(_body));
      }
      return;
    }
    case KILL: {
      kill_s kill;
      read(_body, kill, why);
      applyKill(kill, latestArrival(_body));
      return;
    }
    case FIRING: {
      unit_value_s firing;
      readFiring(_body, firing, why);
      if (game_object_c* unit = level_.findObject(firing.uid)) unit->onMessage(202, float(firing.value), nullptr);
      return;
    }
    case OBJECT_VALUE:
    case FLIGHT_STATE: {
      unit_value_s value;
      readValue(_body, _type, value, why);
      if (game_object_c* unit = level_.findObject(value.uid))
        unit->onMessage(_type == OBJECT_VALUE ? 200 : 203, float(value.value), nullptr);
      return;
    }
    case SIDE: {
      side_s side;
      read(_body, side, why);
      game_object_c* unit = level_.findObject(side.uid);
      if (!unit || !unit->isAlive()) return;
      int kills = side.kills, deaths = side.deaths;
      takenCounts(SIDE, side.sender, unit->getOwnerID(), kills, deaths);
      updatePlayer(unit, side.side ? 1 : -1, kills, deaths);
      return;
    }
    case HIT_REQUEST:
    case HIT_DELIVERY: {
      hit_s hit;
      read(_body, hit, why);
      if (_type == HIT_REQUEST) {
        // A client's hit deals at most what one hit of its kind deals, a volley of its fighter's
        // guns or the blast of its live projectile (a collision forwarded by a ghost may be more;
        // the owner's own machine sees that collision itself), and what is left of its guns'
        // budget, and is remembered for the kill it may lead to.
        game_object_c* victim = level_.findObject(hit.uid);
        if (!victim || victim->isKilled()) return;
        const int16_t sender = _sender ? int16_t(_sender->id) : 0;
        rules_.takeHit(hit, *victim, _sender ? &sender : nullptr, peer_rules_c::arrival(_body));
      }
      if (_type == HIT_REQUEST && hit.owner != ownId()) {
        net_message_c forward;
        write(forward, hit);
        if (net_player_c* owner = net_.findPlayer(uint16_t(hit.owner))) sendToPlayer(HIT_DELIVERY, forward, owner);
        return;
      }
      game_object_c* unit = level_.findObject(hit.uid);
      if (!unit || !unit->isAlive()) return;
      unit->hit(hit.damage, hit.shooter ? level_.findObject(hit.shooter) : nullptr, &hit.point);
      return;
    }
    case BULLET_FIRED: {
      bullet_fired_s shot;
      read(_body, shot, why);
      level_.fireBullet(shot.bulletType | REMOTE_BULLET, shot.transform,
                        shot.shooter ? level_.findObject(shot.shooter) : nullptr);
      return;
    }
    case TIME: {
      time_s time;
      read(_body, time, why);
      net_.setTime(time.networkTime);
      return;
    }
    case MATCH_OVER:
      gameOver_ = true;
      return;
    case PLAYER_LEFT: {
      int16_t id = 0;
      readPlayerLeft(_body, id, why);
      playerLeft(id, false);
      return;
    }
    default:
      return;
  }
}

void multiplayer_session_c::send(int _type, const net_message_c& _body, bool _relay)
{
  net_.send(wordOf(_type), _body, _relay, false, false);
}

void multiplayer_session_c::sendToAll(int _type, const net_message_c& _body)
{
  net_.sendToGroup(0, wordOf(_type), _body, net_.findPlayer(net_.getOwnId()), nullptr, false, false);
}

void multiplayer_session_c::sendToPlayer(int _type, const net_message_c& _body, net_player_c* _player)
{
  net_.sendTo(_player, wordOf(_type), _body, false, false);
}

void multiplayer_session_c::answerJoin(net_player_c* _joiner)
{
  if (!_joiner) return;
  // A player who comes back just after his fighter died (from the same address, as a new player)
  // gets the level once his next fighter may come: his machine makes its fighter as soon as the
  // level is in, and a fighter this machine refused would fly unseen by everybody.
  const int16_t id = int16_t(_joiner->id);
  firstAsked_.emplace(id, netClock().seconds());
  const double ready = lastDeath(id) + RESPAWN_DELAY - RESPAWN_SLACK;
  if (netClock().seconds() < ready) {
    heldJoins_[id] = ready;
    return;
  }
  // Each answer saves and sends the level: an address's players, whoever they are now, have their
  // answers at a bounded pace. Addresses whose answers are all back are forgotten first.
  const double t = netClock().seconds();
  const double rate = 1.0 / JOIN_ANSWER_PERIOD;
  if (joinAnswers_.size() >= JOIN_ADDRESSES && joinAnswers_.count(_joiner->remoteHost) == 0) {
    auto fullest = joinAnswers_.begin();
    for (auto it = joinAnswers_.begin(); it != joinAnswers_.end(); ++it)
      if (it->second.left + (t - it->second.at) * rate > fullest->second.left + (t - fullest->second.at) * rate)
        fullest = it;
    joinAnswers_.erase(fullest);
  }
  const double answers = peer_rules_c::drawBudget(joinAnswers_, _joiner->remoteHost, rate, JOIN_ANSWER_BURST, 0.0);
  if (answers < 1.0) {
    heldJoins_[id] = t + (1.0 - answers) * JOIN_ANSWER_PERIOD;
    return;
  }
  peer_rules_c::drawBudget(joinAnswers_, _joiner->remoteHost, rate, JOIN_ANSWER_BURST, 1.0);
  heldJoins_.erase(id);
  join_answer_s answer;
  answer.gameName = gameName_;
  answer.gameType = gameType_;
  answer.limitType = limitType_;
  answer.limit = limit_;
  answer.side = gameType_ == TEAM_GAME ? !(sideCount_[1] < sideCount_[0]) : true;
  answer.spawnCentre = spawnCentre_;
  answer.spawnCounter = spawnCounter_;
  answer.startTime = startTime_;
  // Saving the level moves the host's uid counter on by a block; the joiner's block comes from its
  // seat's lane instead, so the counter is put back: answers (a player that joins again and again)
  // use up no uids.
  const uint32_t ownCounter = level_.nextOwnUid();
  answer.image = level_.saveLevelImage();
  if (ownCounter != 0) level_.setNextOwnUid(ownCounter);
  if (uidCounterOf(answer.image) != 0) {
    const uid_lane_s* lane = laneOf(int16_t(_joiner->id));
    if (!lane) {
      level_.log("Every uid block is taken: the join of player " + std::to_string(_joiner->id) + " is refused.");
      net_.dropPlayer(_joiner->id);
      return;
    }
    answer.image = withUidCounter(answer.image, lane->first);
  }
  net_message_c body;
  if (!write(body, answer)) {
    // This joiner cannot have the level; the others play on.
    level_.log(std::string(LEVEL_OVERFLOW) + " The join of player " + std::to_string(_joiner->id) + " is refused.");
    net_.dropPlayer(_joiner->id);
    return;
  }
  sendToPlayer(JOIN_ANSWER, body, _joiner);
  spawnCounter_ = (spawnCounter_ + 1) % SPAWN_POINTS;
  for (const std::unique_ptr<player_record_c>& record : players_)
    if (game_object_c* fighter = record->fighter ? level_.findObject(record->fighter) : nullptr)
      sendObject(fighter, _joiner);
}

void multiplayer_session_c::answerHeldJoins()
{
  const double t = netClock().seconds();
  for (auto it = heldJoins_.begin(); it != heldJoins_.end();) {
    if (t < it->second) {
      ++it;
      continue;
    }
    net_player_c* joiner = net_.findPlayer(uint16_t(it->first));
    it = heldJoins_.erase(it);
    answerJoin(joiner);
  }
}

bool multiplayer_session_c::holdFighter(int16_t _player, const net_message_c& _body, bool _relay)
{
  if (heldFighters_.count(_player) != 0) return false;
  heldFighters_.emplace(_player, held_fighter_s{lastDeath(_player) + RESPAWN_DELAY - RESPAWN_SLACK, _body, _relay});
  return true;
}

void multiplayer_session_c::releaseHeldFighters()
{
  const double t = netClock().seconds();
  for (auto it = heldFighters_.begin(); it != heldFighters_.end();) {
    if (t < it->second.due) {
      ++it;
      continue;
    }
    const int16_t id = it->first;
    net_message_c body = it->second.body;
    const bool relay = it->second.relay;
    it = heldFighters_.erase(it);
    net_player_c* sender = net_.findPlayer(uint16_t(id));
    if (!sender) continue;
    try {
      // Judged as if it came now; its unit then moves as far as it may have flown since it came.
      const uint64_t arrived = body.arrived;
      body.arrived = netClock().counter();
      if (const char* why = check(OBJECT_ANNOUNCE, body, id, false)) {
        if (why != LATE) drop(OBJECT_ANNOUNCE, why, id);
        continue;
      }
      body.arrived = arrived;
      // Relayed as the transport relays, when its sender asked: to every other player.
      const net_group_t players = relay ? net_.group(0) : net_group_t();
      for (net_player_c* player : players)
        if (player != sender && player->id != net_.getOwnId()) sendToPlayer(OBJECT_ANNOUNCE, body, player);
      body.readPos = 0;
      body.readBitIndex = 0;
      apply(OBJECT_ANNOUNCE, body, sender);
    } catch (const std::exception& e) {
      drop(OBJECT_ANNOUNCE, e.what(), id);
    }
  }
}

const multiplayer_session_c::uid_lane_s* multiplayer_session_c::laneOf(int16_t _player)
{
  auto held = uidBlocks_.find(_player);
  if (held != uidBlocks_.end()) return &held->second;
  // Lanes never used come first; then the one given back longest ago, whose units are long gone.
  uint32_t lane;
  if (nextLane_ < UID_LANES) {
    lane = nextLane_++;
  } else if (!freeLanes_.empty()) {
    lane = freeLanes_.front();
    freeLanes_.pop_front();
  } else {
    return nullptr;
  }
  const uint32_t first = UID_LANES_BASE + lane * UID_LANE_BLOCKS * object_manager_c::NETWORK_UID_STEP;
  return &(uidBlocks_[_player] = uid_lane_s{first, first + object_manager_c::NETWORK_UID_STEP});
}

void multiplayer_session_c::takeJoinAnswer(const join_answer_s& _answer, net_player_c* _sender)
{
  gameName_ = _answer.gameName;
  gameType_ = _answer.gameType;
  limitType_ = _answer.limitType;
  limit_ = _answer.limit;
  localSide_ = gameType_ != TEAM_GAME ? true : _answer.side;
  spawnCentre_ = _answer.spawnCentre;
  spawnCounter_ = _answer.spawnCounter;
  startTime_ = _answer.startTime;
  hostId_ = _sender ? int16_t(_sender->id) : 0;
  ownUids_ = uidCounterOf(_answer.image);
  try {
    level_.loadLevelImage(_answer.image);
  } catch (const std::exception& e) {
    // The join ends without the level: the player is told why on the menus, as for any join
    // that failed.
    giveUpJoin(("the host's level could not be loaded (" + hostText(e.what()) + ")").c_str());
    return;
  }
  game_object_c* fighter = level_.spawnSelectedPlane();
  if (fighter) level_.followInView0(fighter);
  joined_ = true;
}

std::string multiplayer_session_c::hostText(const std::string& _text)
{
  // The text read is bounded first.
  bool cut = false;
  const std::string shown = cleanLineUtf8(_text.substr(0, 4 * HOST_TEXT_SHOWN + 4 * 1024), HOST_TEXT_SHOWN, &cut);
  return cut ? shown + "..." : shown;
}

void multiplayer_session_c::giveUpJoin(const char* _why)
{
  closed_ = gameOver_ = true;
  if (!joinFailure_.empty()) return;
  joinFailure_ = address_ + ": " + _why;
  level_.log("The join of the game at " + toldText(address_) + " failed: " + toldText(_why) + "; back to the menus.");
}

void multiplayer_session_c::playerLeft(int16_t _id, bool _announce)
{
  level_.killObjectsOfOwner(_id);
  auto held = uidBlocks_.find(_id);
  if (held != uidBlocks_.end()) {
    freeLanes_.push_back((held->second.first - UID_LANES_BASE) / (UID_LANE_BLOCKS * object_manager_c::NETWORK_UID_STEP));
    uidBlocks_.erase(held);
  }
  rules_.forget(_id);
  deaths_.erase(_id);
  heldJoins_.erase(_id);
  heldFighters_.erase(_id);
  firstAsked_.erase(_id);
  summariseDrops(true);
  dropCounts_.forget([_id](const drop_kind_t& _kind) { return std::get<0>(_kind) == _id; });
  for (auto it = relayBuckets_.begin(); it != relayBuckets_.end();)
    it = it->first.first == _id ? relayBuckets_.erase(it) : std::next(it);
  for (auto it = unitMeters_.begin(); it != unitMeters_.end();)
    it = it->second.owner == _id ? unitMeters_.erase(it) : std::next(it);
  for (size_t i = 0; i < players_.size(); ++i) {
    if (players_[i]->id != _id) continue;
    players_[i] = std::move(players_.back());
    players_.pop_back();
    break;
  }
  updateScoreboard();
  if (_announce && host_) {
    net_message_c body;
    writePlayerLeft(body, _id);
    sendToAll(PLAYER_LEFT, body);
  }
}

bool multiplayer_session_c::standingFighter(int16_t _owner) const
{
  // A fighter stays its player's until its death is reported and it goes down here, whatever
  // energy its unit states show: a fighter left at no energy makes no room for the next one.
  const player_record_c* record = findRecord(_owner);
  const game_object_c* last = record && record->lastFighter ? level_.findObject(record->lastFighter) : nullptr;
  return last && !last->isKilled();
}

player_record_c* multiplayer_session_c::findRecord(int16_t _id) const
{
  for (const std::unique_ptr<player_record_c>& record : players_)
    if (record->id == _id) return record.get();
  return nullptr;
}

void multiplayer_session_c::getSpawnPoint(vec3_c& _position, hpb_c& _rotation)
{
  // Each machine counts the points of its own fighters from the count its join answer gave it, so
  // two machines come to the same points in turn: a point where another player's fighter stands
  // is passed over for the next one (when every point has one, the last tried is taken). A fighter
  // that starts standing is put on the ground under its point: the point is taken by a fighter
  // anywhere above or below it.
  for (int tried = 0; tried < SPAWN_POINTS; ++tried) {
    spawnCounter_ = (spawnCounter_ + 1) % SPAWN_POINTS;
    if (spawnCounter_ < 0) spawnCounter_ = 0;
    float angle = SPAWN_ANGLES[spawnCounter_ / 2];
    if (spawnCounter_ % 2) angle += float(M_PI);
    _position = vec3_c(spawnCentre_.x + SPAWN_RADIUS * std::sin(angle), spawnCentre_.y,
                       spawnCentre_.z - SPAWN_RADIUS * std::cos(angle));
    const bool taken = std::any_of(players_.begin(), players_.end(), [&](const std::unique_ptr<player_record_c>& _p) {
      const game_object_c* fighter = _p->fighter ? level_.findObject(_p->fighter) : nullptr;
      if (!fighter || fighter->isKilled()) return false;
      const vec3_c apart = fighter->getPosition() - _position;
      return std::hypot(apart.x, apart.z) < SPAWN_CLEARANCE;
    });
    if (!taken) break;
  }
  _rotation = hpb_c(spawnCentre_ - _position);
}

game_object_c* multiplayer_session_c::spawnPlayer(script_c& _script)
{
  vec3_c position;
  hpb_c rotation;
  getSpawnPoint(position, rotation);
  game_object_c* fighter = level_.createFighter(_script, position, rotation);
  if (!fighter) return nullptr;
  fighter->setOwnerID(ownId());
  fighter->setIFF(1);
  // The fighter keeps its level name; the name shown to the players is the pilot's.
  const std::string pilot = level_.pilotName();
  if (!pilot.empty()) fighter->setMissionNameText(wstring_c(pilot));
  int sign = localSide_ ? 1 : -1, kills = 0, deaths = 0;
  if (fighter->getType() == OBJ_PLAYER_FIGHTER)
    if (player_record_c* record = findRecord(ownId())) {
      sign = record->side ? 1 : -1;
      kills = record->kills;
      deaths = record->deaths;
    }
  updatePlayer(fighter, sign, kills, deaths);
  const vec3_c& at = fighter->getPosition();
  char line[256];
  // Whole units: a point on the circle's axis is 0, never -0.
  std::snprintf(line, sizeof(line), "Spawned \"%s\" at (%ld, %ld, %ld)",
                displayName(string_c(fighter->getMissionName())).c_str(), std::lround(at.x), std::lround(at.y),
                std::lround(at.z));
  level_.matchEvent(line);
  sendObject(fighter, nullptr);
  return fighter;
}

void multiplayer_session_c::sendObject(game_object_c* _object, net_player_c* _receiver)
{
  if (!_object) return;
  // An object without an owner (-1, as every object is made; or 0, no player's id) is this
  // machine's: a weapon's projectile is announced as its own, never as nobody's.
  if (_object->getOwnerID() == -1 || _object->getOwnerID() == 0) _object->setOwnerID(ownId());
  object_announce_s announce;
  announce.sender = ownId();
  announce.owner = _object->getOwnerID();
  announce.uid = _object->getUID();
  // A side is any int a script gives; the most negative one has no negation, and INT_MAX carries
  // the sign a receiver reads.
  const int side = _object->getIFF();
  announce.sideSign = localSide_ ? side : side == INT_MIN ? INT_MAX : -side;
  for (const std::unique_ptr<player_record_c>& record : players_)
    if (record->fighter == _object->getUID()) {
      announce.kills = record->kills;
      announce.deaths = record->deaths;
    }
  announce.image = level_.saveObjectImage(*_object);
  net_message_c body;
  if (!write(body, announce)) throw std::runtime_error(OBJECT_OVERFLOW);
  if (_receiver)
    sendToPlayer(OBJECT_ANNOUNCE, body, _receiver);
  else
    send(OBJECT_ANNOUNCE, body, true);
}

void multiplayer_session_c::setIff(player_record_c& _record)
{
  game_object_c* fighter = _record.fighter ? level_.findObject(_record.fighter) : nullptr;
  if (!fighter) return;
  fighter->setIFF(_record.side == localSide_ ? 1 : -1);
  level_.markTarget(fighter);
}

void multiplayer_session_c::updatePlayer(game_object_c* _fighter, int _sideSign, int _kills, int _deaths)
{
  if (!isFighter(_fighter)) return;
  player_record_c* record = findRecord(_fighter->getOwnerID());
  if (!record) {
    players_.push_back(std::make_unique<player_record_c>());
    record = players_.back().get();
    record->id = _fighter->getOwnerID();
    record->name = displayName(string_c(_fighter->getMissionName()));
    if (_fighter->getType() == OBJ_PLAYER_FIGHTER) localIndex_ = int(players_.size() - 1);
  }
  // A peer's fighter, each one it spawns, comes from its announced image: both of its names are
  // outside input. Each is cut to one bounded line, and its shown name is its row's on the board.
  if (_fighter->getType() == OBJ_SHADOW_FIGHTER) {
    _fighter->setMissionNameText(wstring_c(record->name));
    _fighter->setName(displayName(_fighter->getNameA()).c_str());
  }
  record->kills = std::clamp(_kills, 0, MAX_SCORE);
  record->deaths = std::clamp(_deaths, 0, MAX_SCORE);
  record->alive = _fighter->isAlive();
  record->lastFighter = _fighter->getUID();
  record->fighter = record->alive ? _fighter->getUID() : 0;
  record->side = _sideSign >= 0;
  if (record->id == ownId()) {
    if (gameType_ != TEAM_GAME) record->side = localSide_;
    localSide_ = record->side;
    for (const std::unique_ptr<player_record_c>& other : players_) {
      if (other.get() == record) continue;
      if (gameType_ != TEAM_GAME) other->side = !localSide_;
      setIff(*other);
    }
  } else {
    if (gameType_ != TEAM_GAME) record->side = !localSide_;
    setIff(*record);
  }
  updateScoreboard();
}

void multiplayer_session_c::writeKillSide(const player_record_c* _record, bool& _side, int32_t& _kills,
                                          int32_t& _deaths) const
{
  _side = _record ? _record->side : true;
  _kills = _record ? _record->kills : 0;
  _deaths = _record ? _record->deaths : 0;
}

bool multiplayer_session_c::countsAsKill(const player_record_c& _killer, const player_record_c& _victim) const
{
  // A player's own units never score against him; in a team game a team-mate's kill is no kill.
  return &_killer != &_victim && (gameType_ != TEAM_GAME || _killer.side != _victim.side);
}

void multiplayer_session_c::refusedInPart(int _type, int16_t _sender)
{
  if (!tellNow(_type, REFUSED_IN_PART, _sender)) return;
  char line[256];
  std::snprintf(line, sizeof(line),
                "Game message %d of player %d refused in part: sides, kills and deaths stay as this machine counts "
                "them",
                _type, int(_sender));
  level_.log(line);
}

void multiplayer_session_c::takenCounts(int _type, int16_t _sender, int16_t _owner, int& _kills, int& _deaths)
{
  // A client takes the host's counts (the host announces the players already there to a joiner).
  // Any other player's own announcement or side change moves no count that this machine keeps: the
  // counts move with kills only. A record yet to be made starts from the message on a client (the
  // player's first announcement) and from 0 on the host, which decides the end of the match.
  if (!host_ && _sender == hostId_ && hostId_ != 0) return;
  int kills = 0, deaths = 0;
  if (const player_record_c* record = findRecord(_owner)) {
    kills = record->kills;
    deaths = record->deaths;
  } else if (!host_) {
    return;
  }
  if (kills != _kills || deaths != _deaths) refusedInPart(_type, _sender);
  _kills = kills;
  _deaths = deaths;
}

void multiplayer_session_c::applyKill(const kill_s& _kill, double _arrived)
{
  // Only what this machine can vouch for is taken from a kill: the victim (the sender's own unit,
  // checked) died, and the killer named, when he has a record here, scores one kill if the game
  // counts it. Sides, and the kills and deaths the message carries, are never taken: a peer could
  // otherwise rewrite anyone's score or turn any player, this machine's own included, to the other
  // side. A projectile's kill carries no records and only destroys its ghost.
  game_object_c* victim = level_.findObject(_kill.victim);
  if (!victim) return;
  player_record_c* victimRecord = isFighter(victim) ? findRecord(victim->getOwnerID()) : nullptr;
  bool quietly = false;
  if (victimRecord) {
    // The host keeps when and where each player's fighter died: his next one waits for the
    // respawn delay, and the last rounds of this one may still hit near there.
    if (host_) {
      // When the report came, not when a stalled frame read it: the next fighter's check reads the
      // arrival of its announcement too. The report came no later than the transport read it: a
      // network thread held up stamps what it finds as spread over the time it was away, a guess
      // that may be earlier than the report came, and would shorten the next fighter's wait.
      deaths_[victim->getOwnerID()] = death_s{_arrived, victim->getPosition(), victim->getUID()};
      rememberDeath(_arrived);
      rules_.forgetFighter(victim->getUID());
    }
    quietly = !takeDeathEffect();
    const bool teams = gameType_ == TEAM_GAME;
    const int deaths = std::min(victimRecord->deaths + 1, MAX_SCORE);
    bool taken = (!teams || _kill.victimSide == victimRecord->side) && _kill.victimKills == victimRecord->kills &&
                 _kill.victimDeaths == deaths;
    updatePlayer(victim, victimRecord->side ? 1 : -1, victimRecord->kills, deaths);
    game_object_c* killer = _kill.killer ? level_.findObject(_kill.killer) : nullptr;
    if (player_record_c* killerRecord = killer ? findRecord(killer->getOwnerID()) : nullptr) {
      const int kills = countsAsKill(*killerRecord, *victimRecord) ? std::min(killerRecord->kills + 1, MAX_SCORE)
                                                                   : killerRecord->kills;
      taken = taken && (!teams || _kill.killerSide == killerRecord->side) && _kill.killerKills == kills &&
              _kill.killerDeaths == killerRecord->deaths;
      if (kills != killerRecord->kills) {
        killerRecord->kills = kills;
        updateScoreboard();
      }
    }
    if (!taken) refusedInPart(KILL, _kill.sender);
  }
  victim->onMessage(201, quietly ? DESTROYED_QUIETLY : 0.0f, nullptr);
}

bool multiplayer_session_c::takeDeathEffect()
{
  // Counted on this machine, whoever the fighters were: a player who leaves and joins again as a
  // new player finds his last explosions still counted. An explosion lives in the level's time: when
  // frames are slow it burns for more of the real time.
  const double t = levelTime_;
  while (!deathEffects_.empty() && t - deathEffects_.front() >= DEATH_EFFECT_TIME) deathEffects_.pop_front();
  // Each player's fighter dies at most once in the respawn delay (less its slack): a session of
  // more players than DEATH_EFFECTS has that many explosions of each alive, and all of them show.
  const size_t each = size_t(std::ceil(DEATH_EFFECT_TIME / (RESPAWN_DELAY - RESPAWN_SLACK)));
  if (deathEffects_.size() >= std::max(DEATH_EFFECTS, players_.size() * each)) return false;
  deathEffects_.push_back(t);
  return true;
}

int multiplayer_session_c::reportKill(game_object_c* _victim, game_object_c* _killer)
{
  // A fighter's death, or the end of a projectile, whose ghosts on the other machines end with it.
  if (!_victim || !isAnnounceable(_victim->getType())) return 0;
  player_record_c* victim = nullptr;
  player_record_c* killer = nullptr;
  if (_victim->getType() == OBJ_PLAYER_FIGHTER) {
    victim = findRecord(_victim->getOwnerID());
    if (victim) updatePlayer(_victim, victim->side ? 1 : -1, victim->kills, victim->deaths + 1);
    killer = _killer ? findRecord(_killer->getOwnerID()) : nullptr;
    if (victim && killer && countsAsKill(*killer, *victim)) {
      killer->kills = std::min(killer->kills + 1, MAX_SCORE);
      updateScoreboard();
    }
  }
  kill_s kill;
  kill.sender = ownId();
  kill.victim = _victim->getUID();
  writeKillSide(victim, kill.victimSide, kill.victimKills, kill.victimDeaths);
  kill.killer = _killer ? _killer->getUID() : 0;
  writeKillSide(killer, kill.killerSide, kill.killerKills, kill.killerDeaths);
  net_message_c body;
  write(body, kill);
  send(KILL, body, true);
  return 0;
}

void multiplayer_session_c::switchSide(game_object_c* _fighter)
{
  if (gameType_ != TEAM_GAME || !_fighter || _fighter->getType() != OBJ_PLAYER_FIGHTER) return;
  player_record_c* record = findRecord(_fighter->getOwnerID());
  if (!record) return;
  updatePlayer(_fighter, record->side ? -1 : 1, record->kills, record->deaths);
  side_s side;
  side.sender = ownId();
  side.uid = _fighter->getUID();
  side.side = record->side;
  side.kills = record->kills;
  side.deaths = record->deaths;
  net_message_c body;
  write(body, side);
  send(SIDE, body, true);
}

void multiplayer_session_c::updateScoreboard()
{
  for (int s = 0; s < 2; ++s) sideCount_[s] = aliveCount_[s] = sideKills_[s] = sideDeaths_[s] = 0;
  for (const std::unique_ptr<player_record_c>& record : players_) {
    const int s = record->side ? 0 : 1;
    ++sideCount_[s];
    if (record->alive) ++aliveCount_[s];
    sideKills_[s] += record->kills;
    sideDeaths_[s] += record->deaths;
  }
  std::stable_sort(players_.begin(), players_.end(),
                   [](const std::unique_ptr<player_record_c>& _a, const std::unique_ptr<player_record_c>& _b) {
                     if (_a->kills != _b->kills) return _a->kills > _b->kills;
                     return _a->deaths < _b->deaths;
                   });
  localIndex_ = -1;
  for (size_t i = 0; i < players_.size(); ++i)
    if (players_[i]->id == ownId()) localIndex_ = int(i);

  if ((limitType_ == TIME_LIMIT || players_.empty()) && startTime_ != 0.0f) {
    // A host's limit may be any integer: the seconds shown stay within an int.
    const double remaining =
        std::clamp(double(limit_) * 60.0 - (now() - double(startTime_)), 0.0, double(std::numeric_limits<int>::max()));
    const int seconds = int(remaining);
    texts_[0] = format("%s %d:%02d", level_.localString(STR_TIME_LEFT), seconds / 60, seconds % 60);
  } else {
    int best = 0;
    if (gameType_ == TEAM_GAME)
      best = std::max(sideKills_[0], sideKills_[1]);
    else if (!players_.empty())
      best = players_.front()->kills;
    const long long missing = static_cast<long long>(limit_) - best;
    texts_[0] = format("%s %d", level_.localString(STR_KILLS_LEFT),
                       int(std::clamp<long long>(missing, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
  }

  const player_record_c* local = localIndex_ >= 0 ? players_[size_t(localIndex_)].get() : nullptr;
  const size_t rows = (gameOver_ || (local && !local->alive)) ? 10 : 3;
  texts_[1].clear();
  texts_[2].clear();
  texts_[3].clear();
  auto row = [&](size_t _index) {
    const player_record_c& record = *players_[_index];
    texts_[1] += std::to_string(_index + 1) + ". " + record.name + "\n";
    texts_[2] += std::to_string(record.kills) + "\n";
    texts_[3] += std::to_string(record.deaths) + "\n";
  };
  for (size_t i = 0; i < rows && i < players_.size(); ++i) row(i);
  if (localIndex_ >= 0 && size_t(localIndex_) >= rows) row(size_t(localIndex_));

  reportScores();

  if (gameType_ == TEAM_GAME) {
    const int own = localSide_ ? 0 : 1;
    texts_[1] += level_.localString(STR_OTHER_SIDE) + "\n" + level_.localString(STR_OWN_SIDE) + "\n";
    texts_[2] += std::to_string(sideKills_[1 - own]) + "\n" + std::to_string(sideKills_[own]) + "\n";
    texts_[3] += std::to_string(sideDeaths_[1 - own]) + "\n" + std::to_string(sideDeaths_[own]) + "\n";
  }
}

void multiplayer_session_c::reportScores(bool _held)
{
  std::string scores;
  for (size_t i = 0; i < players_.size(); ++i) {
    const player_record_c& record = *players_[i];
    scores += (i ? "; " : "") + std::to_string(i + 1) + ". \"" + record.name + "\" " + std::to_string(record.kills) +
              " " + std::to_string(record.deaths);
  }
  if (scores == reportedScores_) return;
  // A few changes a period are told as they come (a kill makes two: the victim's death and the
  // killer's kill); past them the board is told once more at the period's end, as it stands then:
  // the held board is the summary, and the next period's first line.
  const double t = netClock().seconds();
  bool tell = false;
  scoreLines_.summarise(t, DROP_SUMMARY_PERIOD, [&](int, size_t) { tell = true; }, _held);
  if (!tell && !scoreLines_.tell(SCOREBOARD_LINE, t, DROP_SUMMARY_PERIOD)) return;
  reportedScores_ = scores;
  level_.matchEvent("Scoreboard: " + (scores.empty() ? std::string("no players") : scores));
}

void multiplayer_session_c::startClock()
{
  if (!host_) return;
  startTime_ = float(now());
  lastScoreboard_ = now() - 1.0;
}

void multiplayer_session_c::endMatch(const match_over_s& _end)
{
  net_message_c body;
  write(body, _end);
  sendToAll(MATCH_OVER, body);
  gameOver_ = true;
}

bool multiplayer_session_c::update(double _time)
{
  if (closed_) {
    gameOver_ = true;
    return true;
  }
  // A frame without its own step (a client waiting for the level) advances the network time by
  // the real time since the last frame, not by the application's whole clock.
  const double clock = netClock().seconds();
  double step = _time;
  if (step == 0.0) step = lastFrame_ < 0.0 ? 0.0 : std::max(0.0, clock - lastFrame_);
  lastFrame_ = clock;
  levelTime_ += step;
  if (host_) {
    // The places of the units as this frame begins go into the host's record, and each player's
    // link delay as the transport measures it now judges the blasts the frame reads.
    rules_.recordFrame(clock);
    for (const net_player_c* player : net_.group(0))
      if (player->id != net_.getOwnId()) rules_.setLinkDelay(int16_t(player->id), net_.roundTrip(player->id));
  }
  // A held fighter comes before what its player sends after it.
  if (host_) releaseHeldFighters();
  net_.update(float(step));
  if (!host_ && !joined_ && !gameOver_ && clock - joinStarted_ >= JOIN_WAIT) {
    giveUpJoin(("no answer within " + std::to_string(int(JOIN_WAIT)) + " s").c_str());
    return true;
  }

  if (now() - lastScoreboard_ > SCOREBOARD_PERIOD) {
    if (host_) {
      time_s time;
      time.sender = ownId();
      time.startTime = startTime_;
      time.networkTime = float(now());
      net_message_c body;
      write(body, time);
      sendToAll(TIME, body);
    }
    lastScoreboard_ = now();
    updateScoreboard();
  }
  summariseDrops(false);
  if (scoreLines_.pending(SCOREBOARD_LINE) > 0) reportScores(false);
  if (host_) answerHeldJoins();
  if (!host_ || gameOver_) return gameOver_;

  match_over_s end;
  end.sender = ownId();
  if (limitType_ == KILL_LIMIT) {
    if (gameType_ == TEAM_GAME && sideKills_[0] >= limit_) {
      end.reason = END_SIDE;
      end.side = 0;
      endMatch(end);
    } else if (gameType_ == TEAM_GAME && sideKills_[1] >= limit_) {
      end.reason = END_SIDE;
      end.side = 1;
      endMatch(end);
    } else if (!players_.empty() && players_.front()->kills >= limit_) {
      end.reason = END_PLAYER;
      end.player = players_.front()->id;
      endMatch(end);
    }
  } else if (limitType_ == TIME_LIMIT && startTime_ != 0.0f &&
             double(limit_) * 60.0 - (now() - double(startTime_)) < 0.0) {
    end.reason = END_TIME;
    endMatch(end);
  }
  return gameOver_;
}
