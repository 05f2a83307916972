#pragma once
// What the host lets a peer claim of its units, beside the session's own rules: the damage its hits
// deal and the kills they vouch for, what it launches and from where, and how far its units' states
// move them. The session asks; this keeps the budgets and memories behind the answers, each bounded
// per machine.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/net/net_clock.h"
#include "game/ai/ordnance.h"
#include "foundation/math/vector.h"
#include "game/mission/multiplayer/unit_record.h"
#include "game/objects/net/game_messages.h"

class game_object_c;
class session_level_c;

// What a fighter carries, as its plane gives it.
struct fighter_loadout_s {
  // The most speed it flies at, diving or boosting.
  float topSpeed = 0.0f;
  // The damage one round of its gun deals; 0 when it has none.
  float roundDamage = 0.0f;
  // What its launchers fire, by object type (a missile, a bomb, a torpedo, as the projectile's
  // script names its class): the most speed, the most damage of a blast and the widest blast of
  // its weapons of that type, and their projectiles' scripts (a projectile's body and life are its
  // script's); the launches of that type a second and the projectiles of it alive at once, counted
  // as launchesPerSecond and projectilesAlive below are over the launchers that fire it.
  // The speed is what a projectile adds to its launcher's where it goes off: a missile's engine, a
  // bomb's fall, a torpedo's run on the water (only there does a torpedo go off).
  struct launch_s {
    uint32_t type = 0;
    float speed = 0.0f;
    float damage = 0.0f;
    float range = 0.0f;
    std::vector<std::string> scripts = {};
    float launchesPerSecond = 0.0f;
    int alive = 0;
    // The longest life of its weapons' projectiles (their time to live); 0: one of them has none.
    float life = 0.0f;
    // A torpedo's flight: above the water line it falls like a bomb, and its fall adds this to its
    // launcher's speed; at or below the water line it runs by itself at its run speed (speed
    // above), whatever its launcher flew. Negative for the other types, which fly at speed on top
    // of their launcher's wherever they are.
    float fall = -1.0f;
  };
  std::vector<launch_s> launches;
  // The most damage its weapons deal in a second with one gun barrel: its gun's rounds and one
  // launch a load time of each kind of its launchers; of that, what its launchers' blasts deal.
  float damagePerSecond = 0.0f;
  float launchDamagePerSecond = 0.0f;
  // The rounds one barrel of its gun fires a second (a volley a gun period), and its barrels: the
  // nodes of its model whose names hold "gun", one (the fighter itself) when it has none.
  float roundsPerSecond = 0.0f;
  int barrels = 1;
  // The most damage its weapons deal in a second, every barrel firing.
  float allDamagePerSecond() const
  {
    return damagePerSecond + roundDamage * roundsPerSecond * float(std::max(0, barrels - 1));
  }
  // What its guns deal: in a second, every barrel firing; in one volley, a round from each barrel.
  float gunDamagePerSecond() const { return std::max(0.0f, allDamagePerSecond() - std::max(0.0f, launchDamagePerSecond)); }
  float volleyDamage() const { return std::max(0.0f, roundDamage) * float(std::max(1, barrels)); }
  // How far from what it strikes a hit of its weapons comes: its rounds' range, its blasts' radius.
  float reach = 0.0f;
  // What its launchers fire: a launch a load time of each kind of them, the fastest loading of a
  // kind counting; and the projectiles it can have alive at once, of each kind the most one
  // launcher has in the air (a launch every load time for a projectile's life, no more than its
  // rounds), twice over for its earlier life's still flying. None of either without launchers.
  float launchesPerSecond = 0.0f;
  int projectilesAlive = 0;
  const launch_s* launchOf(uint32_t _type) const
  {
    for (const launch_s& launch : launches)
      if (launch.type == _type) return &launch;
    return nullptr;
  }
};

class peer_rules_c {
public:
  // How long after a hit on a player's fighter the hitter is credited with its death: when the
  // damage his hits let through on it within that time, drawn from his budget, covers what was
  // left of its energy as this machine counts it (the lowest its owner reported, less the damage
  // let through since). A hit that deals nothing vouches for nothing.
  static constexpr double HIT_MEMORY = 30.0;
  // The kills one player is credited with come at the pace of a real fight: KILLS_BURST at once
  // (one pass through a crowd), then one every KILL_PERIOD seconds. A kill past them counts as the
  // victim's death without a killer.
  static constexpr double KILLS_BURST = 3.0;
  static constexpr double KILL_PERIOD = 3.0;
  // A hit request that is no blast (see below: a blast is judged by where the units were when it
  // went off) counts when the sender's live fighter is within his fighter's hit reach of the unit
  // hit, plus what the two flew while the positions the host knows of them were getting
  // POSITION_AGE seconds old (the unit states of a few frames and their trip): the sender's fighter
  // at its limit, the unit hit at its speed; or the sender's fighter died there within LATE_HIT
  // seconds (its last rounds still flying).
  static constexpr double POSITION_AGE = 0.25;
  // The margin of the known positions of a peer's units that its unit states and launches allow.
  static constexpr float HIT_REACH_MARGIN = 300.0f;
  static constexpr double LATE_HIT = 3.0;
  // What a player's hit request deals comes from what his fighter fires. One that names a live
  // projectile of his as its shooter is that projectile's blast: at most the blast of its kind of
  // his fighter's launchers (see below: once a unit, from one explosion a projectile). Any other
  // (his fighter's rounds, which name the fighter; a collision or the last rounds of a fighter
  // gone, which name none) deals at most a volley of his fighter's guns, a round from each barrel,
  // and draws on a budget filled at what his guns deal a second, holding at most DAMAGE_BURST
  // seconds of it (hits that the network bunched up) and one volley more.
  static constexpr double DAMAGE_BURST = 0.5;
  // A peer's unit states move its unit no faster than it flies: its own speed limit, SPEED_MARGIN
  // times its top speed (a fighter's from its plane; a projectile's its weapon's on top of its
  // launcher's; a torpedo's, where a state puts it at or below WATER_LINE or within its size above
  // it, where its blast counts, and ever after a state put it at or below WATER_LINE, where a real
  // torpedo runs for good, its run speed alone), the physics' own steps and falls allowed for. A
  // new unit starts with no distance to move; it gains its limit a second, up to MOVE_BURST seconds
  // of it and the margin of the known positions (states that come late in a bunch); a projectile
  // gains it only for its life (see LIFE_STRETCH: its weapon's life from its announcement, longer
  // while its states keep coming, no more than ordnance::STATE_GAP apart; its flight ends there:
  // its ghost waiting for its kill moves no further than what was left). A
  // state that says more moves the unit that far towards where it says, here and on every machine
  // it is relayed to, and its velocity is cut to that speed.
  static constexpr float SPEED_MARGIN = 1.25f;
  static constexpr double MOVE_BURST = 1.0;
  // The sea level: a bomb goes off at or below it, a torpedo below it is in the water and runs on
  // it.
  static constexpr float WATER_LINE = 0.0f;
  // A player's projectile is one his fighter's loadout fires, and starts on his live fighter as
  // this machine knows it: within what the fighter flies in LAUNCH_FLIGHT seconds at its limit (the
  // announcement's trip, the fighter's last states still under way) and the margin of the known
  // positions. His fighter may start anywhere, and is of a plane this machine knows.
  static constexpr double LAUNCH_FLIGHT = 1.0;
  // A blast, a hit request that names a live projectile of its sender, tells where the projectile
  // went off (the hit's point, the centre of its blast). A projectile explodes once: its first
  // blast is its explosion. It went off where its projectile may have flown unseen from where this
  // machine knew it when the blast came (its states come over the sender's link with the blast): at
  // its limit, for the time from the arrival of its last state (or its announcement) to the arrival
  // of the blast, no longer than a STATE_INTERVAL and POSITION_AGE (what an honest link leaves
  // between them: the projectile goes off before its next state is due; a projectile kept silent
  // gains no reach), and POSITION_AGE more for the trip and the frames of both.
  // The units it catches are judged by where they were when it went off on the sender's machine, as
  // this machine's record of the units' places holds them (unit_record_c): the explosion's moment
  // is the blast's arrival less the sender's round trip (its link's delay as the transport measures
  // it; the sender saw this machine's units that much late), at most MOST_REWIND back; each unit it
  // catches, the first and every later one, counts only when its surface (half its extent) was
  // within the weapon's range of the explosion's place at some moment of the window LINK_ALLOWANCE
  // either side of that moment, and no later than the blast's arrival; and it takes at most one
  // blast of its kind, once. A blast lost on the way is sent again by the transport a round trip or
  // more after it first left, and went off that much before its moment: the window reaches back one
  // round trip more (one resend; a blast lost twice over on a slow link may come too late). The
  // units the explosion could catch are found when its first blast comes: a later blast counts
  // only on one of them, however far the units have flown since.
  // The record holds the last second (unit_record_c::SPAN): the window is judged as far as it holds it,
  // and a blast whose window ends before it refuses (TOO_OLD). A sender that answers its link's
  // pings late to seem far away gains at most MOST_REWIND: the places of the last second.
  // A projectile lives its weapon's life in its sender's level time, which a busy machine steps
  // slower than the clock (a frame steps the level at most a set time): its life counts only while
  // its sender shows it alive. It lives until its weapon's life after its announcement, or a
  // STATE_INTERVAL after the arrival of its last state (the next one was due then) when that is
  // later, but never past LIFE_STRETCH times its life after its announcement; a projectile kept
  // silent has its weapon's life alone, and a state more than ordnance::STATE_GAP after its life or
  // the state before lengthens it no more (ordnance::stateCame). A first blast that comes later than that, a STATE_INTERVAL
  // (its end comes with a state of its frame), LINK_ALLOWANCE (its announcement or its state came
  // sooner over the link than the blast) and a round trip (the blast's resend) more, refuses
  // (PAST_LIFE); its ghost is kept on for its owner's kill message all the same.
  // LIFE_STRETCH: a sender drawing as few as 1.25 frames a second at the level's 0.2 s step.
  // A torpedo goes off in the water alone: a blast of one whose point is above the water line by
  // more than the torpedo's size (a hull it strikes may lift it) refuses (OUT_OF_WATER).
  // The sender sends each unit's blast as its own reliable message and the projectile's kill after
  // them, on one ordered channel; a lost one is resent, so the rest of the units may come seconds
  // after the first. The explosion stays open for them until its projectile is killed or gone here
  // (its kill came), or EXPLOSION_OPEN seconds after the first blast. Past that, a blast naming the
  // projectile, and a second blast on a unit it caught, is late: the projectile is spent.
  // What the explosions deal is bounded by what was launched (at the launchers' pace, with a burst
  // of what they can have alive): each projectile explodes once, and the explosion of a live
  // projectile is remembered while it lives.
  // A projectile's owner sends its state every 0.09 s of its level's time, checked once a physics
  // sub-step, which is no longer than the most a frame advances the level's time.
  static const double STATE_INTERVAL;
  static constexpr double LIFE_STRETCH = ordnance::LIFE_STRETCH;
  // How far back the explosion's moment may lie: the record's second.
  static constexpr double MOST_REWIND = unit_record_c::SPAN;
  // The window either side of the explosion's moment: what the round trip does not measure. The
  // sender's machine shows a unit of another at its last state, which may be a STATE_INTERVAL old
  // when it leaves its owner (a state every 0.09 s, checked once a sub-step of at most 0.2 s), and
  // its blast goes out at the end of the frame in which its projectile went off (a frame steps at
  // most 0.2 s): 0.49 s. A round trip measured before the link got slower or faster is as far off
  // either way. A fighter at 230 a second flies 113 in it: an honest blast on it seen 0.5 s late
  // lands on a link of no delay at all, and the link's delay covers a later one.
  static const double LINK_ALLOWANCE;
  // EXPLOSION_OPEN is the silence after which the transport gives a connection up (its reliable
  // messages are resent until then): an honest blast comes within it of its explosion's first.
  static constexpr double EXPLOSION_OPEN = 10.0;
  // Why a blast of a spent projectile changes nothing: the session takes it as a late message.
  static const char SPENT[];
  // Why a blast is refused: it went off far from its projectile; the unit it names was not within
  // its reach when it went off; its window is older than the record; its projectile outlived its
  // weapon's life; a torpedo's went off out of the water.
  static const char FAR_FROM_PROJECTILE[];
  static const char NOT_REACHED[];
  static const char TOO_OLD[];
  static const char PAST_LIFE[];
  static const char OUT_OF_WATER[];
  // The explosions remembered for one player (by projectile; no more than his fighter's projectiles
  // alive: when they are all of live projectiles, a further projectile's blast deals nothing) and
  // the units one could catch (the nearest of them when there are more): more than the live
  // projectiles of any fighter and the units in one blast of an honest session.
  static constexpr size_t EXPLOSIONS_KEPT = 1024;
  static constexpr size_t UNITS_A_BLAST = 64;
  // A player's projectiles come at most at the pace his fighter's launchers fire them, with a
  // burst of what his weapons can have alive: each one's end shows its explosion here.
  // Hits remembered for that per hitter, one per unit hit (the hitter's oldest go first): a flood
  // of one player's hit requests never pushes out what another player hit.
  static constexpr size_t HITS_PER_HITTER = 64;

  // _fighterOf: a player's live fighter as the session's record holds it (null when none).
  peer_rules_c(session_level_c& _level, std::function<game_object_c*(int16_t)> _fighterOf);

  // When the transport received the message (net clock seconds); now when it carries no stamp.
  static double arrival(const net_message_c& _message);

  // Null when the hit request of _sender may count: its shooter is its own live unit; a blast went
  // off near its projectile and reached the unit hit when it went off (blastBounds); anything else
  // comes from its live fighter near enough to the unit hit, or from the place where its fighter
  // died at _diedAt when _diedWhere is given; else why not. _at: when the request came.
  const char* hitBounds(const game_message::hit_s& _hit, const game_object_c& _victim, int16_t _sender, double _at,
                        double _diedAt, const vec3_c* _diedWhere);
  // A hit request taken: its damage cut to what one hit of the level's weapons and of _sender's
  // of its kind deals and, for his guns, to what is left of their budget (none for this machine's
  // own), remembered for the kill it may lead to, and counted off the victim's energy. A blast
  // names his fighter (none when it is gone) from here on, as his rounds do. A blast deals each
  // unit its projectile's explosion catches at most one blast, once. _at: when the request came.
  void takeHit(game_message::hit_s& _hit, game_object_c& _victim, const int16_t* _sender, double _at);
  // Whether _killer scores the death of the fighter _victim that its owner reports: his hits took
  // its energy, and the kill comes within his pace (it is drawn from it).
  bool creditKill(uint32_t _victim, int16_t _killer);
  // Whether a hit of _hitter's that this machine let through took the energy of the fighter
  // _victim: within HIT_MEMORY, its damage covering what was left of it.
  bool sawHit(uint32_t _victim, int16_t _hitter);
  // A hit of _damage let through (infinite: this machine's own hit, which it judged itself).
  void rememberHit(uint32_t _victim, int16_t _hitter, float _damage);
  // The energy its owner reported of a unit: counted for a fighter that was hit.
  void energyReported(const game_object_c& _unit);
  // A fighter that went down: its count of energy is let go of.
  void forgetFighter(uint32_t _uid) { energy_.erase(_uid); }

  // Whether the fighter of a received "ala" image is of a plane this machine knows.
  bool planeKnown(const std::vector<uint8_t>& _image);
  // A peer's unit made from its announcement _image, which came at _at: a fighter's loadout is
  // kept, and the unit starts with no distance to move.
  void unitAnnounced(game_object_c& _unit, const std::vector<uint8_t>& _image, double _at);
  // The loadout of _player's fighter: as its announcement gave it, else from its image here; null
  // when he has none this machine knows.
  const fighter_loadout_s* loadoutFor(int16_t _player);
  // Whether a projectile starting at _start is within reach of _owner's live fighter.
  bool launchedNearFighter(int16_t _owner, const vec3_c& _start);
  // The projectiles of the type _type _sender may still announce now, of which _take are taken:
  // the pace of his fighter's launchers of that type, and of all of them, each with a burst of what
  // they can have alive; none without a loadout or such launchers.
  double launchesLeft(int16_t _sender, uint32_t _type, double _take = 0.0);
  // A client's unit state as far as its unit may have flown since the last one.
  void boundMove(net_message_c& _payload);

  // A player who left: what was kept of him.
  void forget(int16_t _player);

  // A frame of this machine at _now (net clock seconds): the places of the level's units go into
  // the record.
  void recordFrame(double _now);
  // A peer's unit state put _unit where it is now; the state came at _at.
  void unitMoved(const game_object_c& _unit, double _at);
  // The round trip of _player's link as the transport measures it now (seconds), for the moments
  // of his blasts.
  void setLinkDelay(int16_t _player, double _seconds);

  // A budget (of a player, a unit, an address): what is left, and when it was last filled. The
  // session's own paces (join answers) draw on the same kind.
  struct budget_s {
    double left;
    double at;
  };
  // What is left of _key's budget filled at _rate up to _most; _take of it is taken. _at: the
  // time it is drawn at (net clock seconds); now when negative.
  template <class Key>
  static double drawBudget(std::map<Key, budget_s>& _budgets, Key _key, double _rate, double _most, double _take,
                           double _at = -1.0)
  {
    const double t = _at >= 0.0 ? _at : netClock().seconds();
    auto found = _budgets.find(_key);
    if (found == _budgets.end()) found = _budgets.emplace(_key, budget_s{_most, t}).first;
    budget_s& budget = found->second;
    budget.left = std::min(_most, budget.left + std::max(0.0, t - budget.at) * _rate);
    budget.at = t;
    const double left = budget.left;
    budget.left -= std::min(left, std::max(0.0, _take));
    return left;
  }

private:
  // A projectile's explosion: its owner, when its first blast came, the most damage it deals a unit
  // (its kind's blast), the units it could catch when it went off and the units it caught.
  struct explosion_s {
    int16_t owner;
    double at;
    float damage;
    std::vector<uint32_t> reached;
    std::vector<uint32_t> caught;
  };
  // The moments a blast's window spans, as the record holds them.
  struct window_s {
    double from, to;
  };
  // The window of a blast of _sender's that came at _at; false when it ends before the record.
  bool windowOf(int16_t _sender, double _at, window_s& _window) const;
  // The round trip of _sender's link (seconds), no more than MOST_REWIND; 0 when unknown.
  double linkDelay(int16_t _sender) const;
  // How near _unit came to _point over _window, as the record holds it (where it is now when the
  // record holds none of it); and whether its surface was within _range of _point then.
  double nearestThen(const game_object_c& _unit, const vec3_c& _point, const window_s& _window) const;
  static bool withinBlast(const game_object_c& _unit, double _nearest, float _range);
  // The units that a blast of _range at _point could catch over _window, the nearest first, at most
  // UNITS_A_BLAST: every unit of the record but _sender's, alive here.
  std::vector<uint32_t> reachedBy(const vec3_c& _point, float _range, const window_s& _window, int16_t _sender) const;
  // The launch of _sender's fighter whose blast _hit is: its shooter is a live projectile of his
  // that the loadout fires. Null for any other hit.
  const fighter_loadout_s::launch_s* blastOf(const game_message::hit_s& _hit, int16_t _sender);
  // Null when the first blast _hit of _blast, come at _at, may count on _victim: it went off
  // within what its projectile may have flown unseen, and reaches _victim from there; else why not.
  const char* blastBounds(const game_message::hit_s& _hit, const fighter_loadout_s::launch_s& _blast,
                          const game_object_c& _victim, int16_t _sender, double _at);
  // Null when a further blast _hit of _explosion, come at _at, may count on _victim: the explosion
  // is open, has not caught it, and could catch it when it went off; else why not (SPENT: late).
  const char* explosionBounds(const explosion_s& _explosion, const game_message::hit_s& _hit,
                              const game_object_c& _victim, double _at) const;
  // How far from _projectile as this machine knows it the projectile of _blast may have flown
  // unseen when a blast of it comes at _at.
  double flownUnseen(const game_object_c& _projectile, const fighter_loadout_s::launch_s& _blast, int16_t _sender,
                     double _at);
  // Whether _sender may have one more explosion remembered: his share holds fewer, once the
  // explosions of his projectiles gone are let go of.
  bool explosionRoom(int16_t _sender);
  // The explosion of _sender's projectile _projectile whose first blast came at _at, with its blast
  // of _damage and _range at _point (made when there is none).
  explosion_s& explosionOf(const game_object_c& _projectile, int16_t _sender, double _at, float _damage,
                           const vec3_c& _point, float _range);
  // The damage _sender's hit requests that are no blast may still deal now, of which _take is
  // taken.
  double damageLeft(int16_t _sender, double _take = 0.0);
  // The most damage one hit of _player's of the kind of _blast deals: that blast, or a volley of
  // his guns, of his last fighter's loadout, no more than the level's weapons deal.
  float hitCap(int16_t _player, const fighter_loadout_s::launch_s* _blast);
  // What is left of a peer fighter's energy as this machine counts it.
  float energyLeft(const game_object_c& _fighter) const;
  // The count of a peer fighter hit (made when there is room).
  struct counted_s {
    float energy = 0.0f;
    // What is left of each of its damage areas, once a hit was counted on them.
    std::vector<float> areas;
  };
  counted_s* counted(const game_object_c& _fighter);
  // A hit let through on the fighter _victim, counted as its own damage model counts it: the area
  // nearest to where it struck loses the damage, and the fighter the share of its areas' energy
  // that took, or all of its energy when the area is destroyed. The damage the fighter takes.
  float countHit(game_object_c& _victim, const game_message::hit_s& _hit);
  // _loadout's barrels: those of the model of _fighter as this machine made it.
  static void countBarrels(game_object_c& _fighter, fighter_loadout_s& _loadout);
  // A new unit of a peer announced at _at, with no distance to move yet and the speed limit of its
  // kind.
  void startMoves(const game_object_c& _unit, double _at);

  session_level_c& level_;
  std::function<game_object_c*(int16_t)> fighterOf_;
  struct seen_hit_s {
    uint32_t victim;
    double time;
    float damage;  // let through on the victim within HIT_MEMORY of the latest hit
  };
  // By hitter, oldest first.
  std::map<int16_t, std::deque<seen_hit_s>> hits_;
  // The energy left of peer fighters hit and of their damage areas (by uid), as this machine
  // counts it.
  std::map<uint32_t, counted_s> energy_;
  std::map<int16_t, budget_s> damage_;
  // The launches each player may still announce, by player and projectile type (0: of any type).
  std::map<std::pair<int16_t, uint32_t>, budget_s> launches_;
  // The kills each player may still be credited with (by player).
  std::map<int16_t, budget_s> kills_;
  // The distance each peer unit's states may still move it, and its speed limit and the end of its
  // flight: a projectile's states move it only as far as it flies while it lives (aliveUntil; by
  // uid).
  std::map<uint32_t, budget_s> moves_;
  // The speed limit at or below the water line is water's (a torpedo's run), above it speed's.
  // It was announced at made and its weapon lives life (net clock; infinite for a fighter); its
  // last state came at shown (negative infinity: none yet; ordnance::stateCame). A state put it at
  // or below the water line when wet.
  struct flight_s {
    float speed;
    double made;
    float water;
    double life;
    double shown;
    bool wet;
  };
  // When a unit's flight ends (ordnance::aliveUntil): its weapon's life, or a STATE_INTERVAL past
  // its last state, no later than LIFE_STRETCH lives.
  static double aliveUntil(const flight_s& _flight);
  std::map<uint32_t, flight_s> speeds_;
  // The explosion of each projectile whose blast came (by uid).
  std::map<uint32_t, explosion_s> explosions_;
  static constexpr size_t MOVES_KEPT = 1024;
  // The loadout of each player's last fighter (by player).
  std::map<int16_t, fighter_loadout_s> loadouts_;
  // Where the units were over the last second.
  unit_record_c record_;
  // The round trip of each player's link (by player).
  std::map<int16_t, double> delays_;
};
