// The host's rules for a peer's blasts, judged by its record of where the units were. Red's fighter
// (a top speed of 230) fires a missile of 350 a second whose blast deals 80 within 30 and which
// lives 6 s. The host's fighter circles at 150 a second on a circle of 300 (half a radian a
// second), its place recorded every 1/16 s, as the host's frames do. A blast goes off at the
// moment of its arrival less Red's round trip (at most 1 s back), and the unit it names counts
// when its surface was within 30 of the blast's point at some moment of the window 0.49 s either
// side of that moment, and a round trip more before it (a blast resent after a loss), never after
// the arrival, never before the record's second. Its later blasts count on the units it could
// catch then, wherever they are now. A projectile past its weapon's life (and 0.78 s and a round
// trip more) blasts nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/net/net_clock.h"
#include "game/mission/multiplayer/peer_rules.h"
#include "game/objects/net/game_messages.h"
#include "tests/game/mission/multiplayer/session_level_fake.h"

namespace peer_rules_blast_cases {

const int16_t HOST = 1, BLUE = 5, RED = 7;
const uint32_t HOST_FIGHTER = 1000, BLUE_FIGHTER = 2000, RED_FIGHTER = 3000;
// The host's frames: every 1/16 s, each one a place of the record.
const double FRAME = 1.0 / 16.0;
const vec3_c CENTRE(0, 500, 0);
const double RADIUS = 300.0, TURN = 0.5;  // 150 a second

// Where the host's circling fighter is at _t.
vec3_c circling(double _t)
{
  return CENTRE + vec3_c(float(RADIUS * std::cos(TURN * _t)), 0, float(RADIUS * std::sin(TURN * _t)));
}

class peer_rules_blast_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    setNetClock(&clock);
    // To 100 s exactly (the clock starts a microsecond on): the frames' times are sixteenths of a
    // second, which a double holds exactly, and a second before one of them is another.
    clock.advance(99.9999995);
    ASSERT_EQ(100.0, now());
    level.loadout = fighter_loadout_s{230.0f, 10.0f, {{OBJ_MISSILE, 350.0f, 80.0f, 30.0f}}};
    level.loadout.launches[0].life = 6.0f;
    level.hitDamage = 120.0f;
    level.projectiles = 20;
    host = level.add(HOST_FIGHTER, OBJ_PLAYER_FIGHTER, HOST);
    blue = level.add(BLUE_FIGHTER, OBJ_SHADOW_FIGHTER, BLUE);
    red = level.add(RED_FIGHTER, OBJ_SHADOW_FIGHTER, RED);
    fighters = {{HOST, host}, {BLUE, blue}, {RED, red}};
    rules = std::make_unique<peer_rules_c>(level, [this](int16_t _player) -> game_object_c* {
      auto found = fighters.find(_player);
      return found == fighters.end() ? nullptr : found->second;
    });
    rules->unitAnnounced(*blue, {}, now());
    rules->unitAnnounced(*red, {}, now());
  }
  void TearDown() override { setNetClock(nullptr); }

  double now() const { return clock.seconds(); }
  // _seconds of the host's frames, _move placing the units before each.
  void fly(double _seconds, const std::function<void()>& _move)
  {
    for (double flown = 0.0; flown < _seconds - 1e-9; flown += FRAME) {
      clock.advance(FRAME);
      _move();
      rules->recordFrame(now());
    }
  }
  // The host's fighter circles for _seconds.
  void circle(double _seconds)
  {
    fly(_seconds, [&] { host->setPosition(circling(now())); });
  }
  // Red's unit state of its projectile _round at _at, as the host bounds it: where the state puts it.
  vec3_c stateOf(const test_unit_c& _round, const vec3_c& _at)
  {
    game_message::unit_state_s state;
    state.sender = RED;
    state.uid = _round.getUID();
    state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _at.x, _at.y, _at.z);
    state.energy = 100.0f;
    net_message_c body;
    write(body, state);
    rules->boundMove(body);
    const char* bad = nullptr;
    return game_message::readBody(body, state, bad) ? state.transform.getTranslation() : _at;
  }
  // Red's fighter carries the shipped torpedoes too: 150 within 15, a life of 40 s, a run of 30 on
  // the water and a fall adding 104.31 to its speed.
  void carryTorpedoes()
  {
    fighter_loadout_s::launch_s torpedoes{OBJ_TORPEDO, 30.0f, 150.0f, 15.0f};
    torpedoes.life = 40.0f;
    torpedoes.fall = 104.30525f;
    level.loadout.launches.push_back(torpedoes);
    level.hitDamage = 200.0f;
    rules->unitAnnounced(*red, {}, now());
  }
  // Over a link of no delay, Blue's fighter standing at (1000, 500, 0) and Red's 100 from it half a
  // second of frames, then a missile of Red's announced at Blue's fighter.
  const test_unit_c* missileAtBlue()
  {
    rules->setLinkDelay(RED, 0.0);
    blue->setPosition(vec3_c(1000, 500, 0));
    red->setPosition(vec3_c(1000, 500, 100));
    fly(0.5, [] {});
    return missile(blue->getPosition());
  }
  // A missile of Red's announced now at _at.
  test_unit_c* missile(const vec3_c& _at) { return projectile(OBJ_MISSILE, _at); }
  // A projectile of Red's of _type announced now at _at.
  test_unit_c* projectile(uint32_t _type, const vec3_c& _at)
  {
    test_unit_c* made = level.add(nextMissile++, _type | OBJ_GHOST_BIT, RED);
    made->setPosition(_at);
    rules->unitAnnounced(*made, {}, now());
    return made;
  }
  // Red's blast of _missile on _victim, going off at _point, that came at _at (now when negative),
  // asking for far more than any blast deals: what it deals; why it was refused in why.
  float blast(const test_unit_c& _missile, test_unit_c& _victim, const vec3_c& _point, double _at = -1.0)
  {
    game_message::hit_s hit;
    hit.owner = _victim.getOwnerID();
    hit.uid = _victim.getUID();
    hit.damage = 1000.0f;
    hit.shooter = _missile.getUID();
    hit.point = _point;
    const double at = _at < 0.0 ? now() : _at;
    why = rules->hitBounds(hit, _victim, RED, at, 0.0, nullptr);
    if (why) return 0.0f;
    const int16_t sender = RED;
    rules->takeHit(hit, _victim, &sender, at);
    return hit.damage;
  }
  std::string reason() const { return why ? why : "taken"; }

  manual_net_clock_c clock;
  test_level_c level;
  test_unit_c *host = nullptr, *blue = nullptr, *red = nullptr;
  std::map<int16_t, game_object_c*> fighters;
  std::unique_ptr<peer_rules_c> rules;
  uint32_t nextMissile = 3001;
  const char* why = nullptr;
};

// Each row: the host's fighter has circled for 2 s; Red's missile is where the blast says it went
// off (its last state), and the blast names the host's fighter where it was _stale seconds before
// the blast came, on a link of Red's whose round trip is _delay; the host reads it _read seconds
// after it came. The fighter's place _stale before is 600 sin(s / 4) from its place s later: the
// window's nearest moment decides.
TEST_F(peer_rules_blast_test, TheUnitABlastNamesCountsWhereItWasWhenTheBlastWentOff)
{
  struct case_s {
    const char* name;
    double stale, delay, read;
    float dealt;
    const char* why;
  } const cases[] = {
      {"seen as it came", 0.0, 0.0, 0.0, 80.0f, nullptr},
      // The window reaches 0.49 s back: the fighter 0.01 s on, 1.5 from the point.
      {"seen 0.5 s late on a link of no delay", 0.5, 0.0, 0.0, 80.0f, nullptr},
      // 0.19 s on, 28.49; 0.22 s on, 32.98.
      {"seen 0.68 s late, at the edge of the window and the blast", 0.68, 0.0, 0.0, 80.0f, nullptr},
      {"seen 0.71 s late, before the window", 0.71, 0.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      // Its round trip of 0.3 s moves the moment 0.3 s back; a blast lost on the way is sent again
      // a round trip or more later (the transport's resend), and the window begins a round trip
      // before that: 1.09 s before the blast came. A blast of the fighter as a state 0.29 s old
      // showed it, resent 0.45 s later, comes 1.04 s after the fighter was there. Seen 1.2 s late,
      // 0.11 s before the window, 16.5 from it; 1.35 s late, 0.26 s before it, 38.97.
      {"seen 0.95 s late on a link of 0.3 s", 0.95, 0.3, 0.0, 80.0f, nullptr},
      {"resent after a loss on a link of 0.3 s", 1.04, 0.3, 0.0, 80.0f, nullptr},
      {"seen 1.2 s late on a link of 0.3 s", 1.2, 0.3, 0.0, 80.0f, nullptr},
      {"seen 1.35 s late on a link of 0.3 s", 1.35, 0.3, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      // The window reaches as far after the moment: a round trip measured before the link got
      // faster is too long.
      {"seen as it came on a link of 0.3 s", 0.0, 0.3, 0.0, 80.0f, nullptr},
      {"rewound 3 s", 3.0, 0.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      // A round trip of 5 s counts as 1 s, and the record holds no more than the last second: the
      // window is 1 s to 0.51 s back. 0.15 s on, 22.49: what an honest link of a second lands. 2 s
      // back the fighter was 148.4 from its place 1 s back: a longer delay gains nothing.
      {"seen 1.15 s late on a link that claims 5 s", 1.15, 5.0, 0.0, 80.0f, nullptr},
      {"seen 2 s late on a link that claims 2 s", 2.0, 2.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      {"rewound 3 s on a link that claims 5 s", 3.0, 5.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      // After the window: where the fighter is 0.3 s after the blast came (45 on); where it was as
      // the blast came on a link of 1 s (76.3 from its place 0.51 s before); where it was 0.3 s
      // after it came, read later.
      {"where it will be 0.3 s later", -0.3, 0.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      {"where it was as the blast came on a link of 1 s", 0.0, 1.0, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
      // Read 0.5 s after it came, the record holds where the fighter flew since: the window ends
      // at the arrival all the same.
      {"read 0.5 s after it came, where it was 0.3 s after it came", -0.3, 0.0, 0.5, 0.0f, peer_rules_c::NOT_REACHED},
      // Read a second after it came, its window ends where the record begins; a frame later, it is
      // older than the record.
      {"read 1 s after it came", 0.0, 0.0, 1.0, 80.0f, nullptr},
      {"read 1 1/16 s after it came", 0.0, 0.0, 1.0 + FRAME, 0.0f, peer_rules_c::TOO_OLD},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    circle(2.0 + c.read);
    const double came = now() - c.read;
    rules->setLinkDelay(RED, c.delay);
    const vec3_c point = circling(came - c.stale);
    // Red's fighter flies beside the point; its missile is there.
    red->setPosition(point + vec3_c(0, 100, 0));
    const test_unit_c* round = missile(point);
    host->setEnergy(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *host, point, came)) << reason();
    EXPECT_STREQ(c.why, why);
    level.units[round->getUID()]->kill();
  }
}

// Red's missile, announced at 0 and living 6 s, goes off by Blue's standing fighter: 6.77 s after its
// announcement it lands, 6.79 s after (its life, a state interval of 0.29 and the window of 0.49
// past) it is refused, however near; on a link of 0.3 s (a resend of its blast), 0.3 s later; on
// one that claims 5 s, which counts as 1 s, a second later. A missile that went off is judged by
// its explosion alone.
TEST_F(peer_rules_blast_test, AProjectilePastItsLifeBlastsNothing)
{
  const struct {
    double after, delay;
    float dealt;
    const char* why;
  } cases[] = {{6.77, 0.0, 80.0f, nullptr},
               {6.79, 0.0, 0.0f, peer_rules_c::PAST_LIFE},
               {25.0, 0.0, 0.0f, peer_rules_c::PAST_LIFE},
               // Its blast resent after a loss on a link of 0.3 s comes a round trip later.
               {7.07, 0.3, 80.0f, nullptr},
               {7.09, 0.3, 0.0f, peer_rules_c::PAST_LIFE},
               // A link that claims 5 s counts as one of 1 s.
               {7.77, 5.0, 80.0f, nullptr},
               {7.79, 5.0, 0.0f, peer_rules_c::PAST_LIFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    rules->setLinkDelay(RED, c.delay);
    blue->setPosition(vec3_c(1000, 500, 0));
    red->setPosition(vec3_c(1000, 500, 100));
    fly(0.5, [] {});
    const test_unit_c* round = missile(blue->getPosition());
    const double announced = now();
    fly(std::floor(c.after / FRAME) * FRAME, [] {});
    clock.advance(announced + c.after - now());
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *blue, blue->getPosition())) << reason();
    EXPECT_STREQ(c.why, why);
    level.units[round->getUID()]->kill();
  }
}

// Red's game is busy: it steps its level 0.2 s a frame at most, and draws 2 frames a second, so its
// missile of a 6 s life lives 15 s of the clock, its states coming every 0.5 s. Its life counts only
// while Red shows it alive: its last state, a state interval (0.29) on, then the 0.78 of the rule
// above. States until 15 s: its blast lands at 15.2 and 16.06 s, refused at 16.08. States for 1 s
// only, or none (kept silent), leave it its 6 s: refused at 15.2 and at 12. States never stop
// lengthening it past 4 lives (24 s): states until 30 s, refused at 30.2; until 24 s, lands at
// 24.77, refused at 24.79 (24 + 0.78).
TEST_F(peer_rules_blast_test, AProjectileLivesLongerOnlyWhileItsStatesKeepComing)
{
  const struct {
    double states, after;
    float dealt;
    const char* why;
  } cases[] = {{15.0, 15.2, 80.0f, nullptr},
               {15.0, 16.06, 80.0f, nullptr},
               {15.0, 16.08, 0.0f, peer_rules_c::PAST_LIFE},
               {1.0, 15.2, 0.0f, peer_rules_c::PAST_LIFE},
               {-1.0, 12.0, 0.0f, peer_rules_c::PAST_LIFE},
               {30.0, 30.2, 0.0f, peer_rules_c::PAST_LIFE},
               {24.0, 24.77, 80.0f, nullptr},
               {24.0, 24.79, 0.0f, peer_rules_c::PAST_LIFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "states for " << c.states << " s, blast at " << c.after << " s");
    const test_unit_c* round = missileAtBlue();
    const double announced = now();
    // Red's states of its missile where it is, every 0.5 s from its announcement until c.states.
    double nextState = 0.0;
    auto stateDue = [&] {
      const double since = now() - announced;
      if (since < nextState - 1e-9 || nextState > c.states + 1e-9) return;
      nextState += 0.5;
      stateOf(*round, round->getPosition());
    };
    stateDue();
    fly(std::floor(c.after / FRAME) * FRAME, stateDue);
    clock.advance(announced + c.after - now());
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *blue, blue->getPosition())) << reason();
    EXPECT_STREQ(c.why, why);
    level.units[round->getUID()]->kill();
  }
}

// A state lengthens a projectile's flight only when it comes within 1.3 s of its life's end or of
// the state before (a game drawing 1.25 frames a second sends one a frame, 0.8 s apart, and a
// link's jitter may hold one half a second more): Red's missile (a life of 6 s) kept silent, then
// one state where it is, then its blast 0.1 s after. A state at 7.2 s keeps it flying until 7.49
// (a state interval after it): its blast lands; one at 7.4, 12, 20 or 23.5 s revives nothing, and
// its blast, more than 0.78 s past its life, refuses. States every 1.2 s keep it flying: its blast at
// 20.1 s lands.
TEST_F(peer_rules_blast_test, AStateAfterALongSilenceRevivesNoProjectile)
{
  const struct case_s {
    double every;  // seconds between Red's states from its announcement (0: none before the last)
    double last;   // Red's last state
    float dealt;
    const char* why;
  } cases[] = {{0.0, 7.2, 80.0f, nullptr},
               {0.0, 7.4, 0.0f, peer_rules_c::PAST_LIFE},
               {0.0, 12.0, 0.0f, peer_rules_c::PAST_LIFE},
               {0.0, 20.0, 0.0f, peer_rules_c::PAST_LIFE},
               {0.0, 23.5, 0.0f, peer_rules_c::PAST_LIFE},
               {1.2, 20.0, 80.0f, nullptr}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(testing::Message() << "a state every " << c.every << " s, the last at " << c.last << " s");
    const test_unit_c* round = missileAtBlue();
    const double announced = now();
    const auto state = [&] { stateOf(*round, round->getPosition()); };
    // The host's frames until the last state, Red's states every c.every among them.
    double nextState = c.every;
    fly(std::floor(c.last / FRAME) * FRAME, [&] {
      if (c.every <= 0.0 || now() - announced < nextState - 1e-9) return;
      nextState += c.every;
      state();
    });
    clock.advance(announced + c.last - now());
    state();
    clock.advance(0.1);
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *blue, blue->getPosition())) << reason();
    EXPECT_STREQ(c.why, why);
    level.units[round->getUID()]->kill();
  }
}

// An explosion's later blasts count on the units it could catch when it went off, wherever they are
// now and however fast they flew: Blue's fighter 25 from it then, 1.5 s on 370 away, takes its 80;
// one 35 from it then, now at its point, takes nothing. A fighter 20 across is caught 39 from it (its
// surface 29 away) and not 41. On a link of 1 s, it is where the units were a second before the
// first blast came that counts, not where they are when it comes. The host's fighter circling
// 1,500 from an explosion on Blue's fighter takes nothing of a blast 9.6 s on; two missiles that
// went off on the host's fighter deal Blue's fighter, never nearer than 329, nothing.
TEST_F(peer_rules_blast_test, ALaterBlastCountsOnlyOnAUnitItCouldCatchWhenItWentOff)
{
  const vec3_c at(0, 500, 0);
  struct case_s {
    const char* name;
    float blueThen, blueNow;  // Blue's fighter from the explosion, along z
    float extent;
    double later;
    float dealt;
  } const cases[] = {
      {"25 from it then, 370 now", 25.0f, 370.0f, 0.0f, 1.5, 80.0f},
      {"35 from it then, at its point now", 35.0f, 0.0f, 0.0f, 1.5, 0.0f},
      {"20 across, 39 from it", 39.0f, 39.0f, 20.0f, 0.0, 80.0f},
      {"20 across, 41 from it", 41.0f, 41.0f, 20.0f, 0.0, 0.0f},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    host->setPosition(at);
    blue->setExtent(c.extent);
    fly(1.0, [&] { blue->setPosition(at + vec3_c(0, 0, c.blueThen)); });
    const test_unit_c* round = missile(at);
    EXPECT_FLOAT_EQ(80.0f, blast(*round, *host, at)) << reason();
    const double went = now();
    fly(c.later, [&] {
      const float f = float((now() - went) / c.later);
      blue->setPosition(at + vec3_c(0, 0, c.blueThen + (c.blueNow - c.blueThen) * f));
    });
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *blue, at)) << reason();
    EXPECT_STREQ(c.dealt > 0.0f ? nullptr : peer_rules_c::NOT_REACHED, why);
    level.units[round->getUID()]->kill();
  }
  blue->setExtent(0.0f);

  // On Red's link of 1 s the explosion went off a second before its first blast came, and the
  // window ends 0.51 s before it came: Blue's fighter 20 from it until 0.5 s before, flown away at
  // 300 a second since, 170 from it now, was caught; one 200 from it until then, come to its point
  // since, was not.
  rules->setLinkDelay(RED, 1.0);
  const struct {
    const char* name;
    float then, now;
    float dealt;
  } moved[] = {{"20 from it then, 170 now", 20.0f, 170.0f, 80.0f},
               {"200 from it then, at its point now", 200.0f, 0.0f, 0.0f}};
  for (const auto& c : moved) {
    SCOPED_TRACE(c.name);
    host->setPosition(at);
    const double start = now();
    fly(1.0, [&] {
      const double age = now() - start;
      const float f = age <= 0.5 ? 0.0f : float((age - 0.5) / 0.5);
      blue->setPosition(at + vec3_c(0, 0, c.then + (c.now - c.then) * f));
    });
    const test_unit_c* round = missile(at);
    EXPECT_FLOAT_EQ(80.0f, blast(*round, *host, at)) << reason();
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *blue, at)) << reason();
    EXPECT_STREQ(c.dealt > 0.0f ? nullptr : peer_rules_c::NOT_REACHED, why);
    level.units[round->getUID()]->kill();
  }
  rules->setLinkDelay(RED, 0.0);

  // Blue's fighter stands; the host's circles 1,500 from it.
  const vec3_c blueAt = CENTRE + vec3_c(1800, 0, 0);
  blue->setPosition(blueAt);
  circle(1.0);
  const test_unit_c* round = missile(blueAt);
  EXPECT_FLOAT_EQ(80.0f, blast(*round, *blue, blueAt)) << reason();
  circle(9.6);
  EXPECT_FLOAT_EQ(0.0f, blast(*round, *host, host->getPosition())) << reason();
  EXPECT_STREQ(peer_rules_c::NOT_REACHED, why);
  level.units[round->getUID()]->kill();

  // Two missiles on the host's fighter; Blue's fighter 329 from them.
  host->setPosition(at);
  blue->setPosition(at + vec3_c(329, 0, 0));
  fly(1.0, [] {});
  const test_unit_c* first = missile(at);
  const test_unit_c* second = missile(at);
  EXPECT_FLOAT_EQ(80.0f, blast(*first, *host, at));
  EXPECT_FLOAT_EQ(80.0f, blast(*second, *host, at));
  fly(0.5, [] {});
  EXPECT_FLOAT_EQ(0.0f, blast(*first, *blue, at));
  EXPECT_FLOAT_EQ(0.0f, blast(*second, *blue, at));
  EXPECT_FLOAT_EQ(0.0f, blast(*first, *blue, blue->getPosition()));
}

// Red's fighter drops torpedoes too (150 within 15, a life of 40 s, a run of 30 on the water), which
// go off only in the water: a blast's point at or below the water line, or above it by no more
// than the torpedo's size of 5 (a hull it strikes may lift it). One beside the host's fighter in the
// air blasts nothing, however near; one on the water, or broken up as it entered it, lands on the
// fighter low over it.
TEST_F(peer_rules_blast_test, ATorpedoGoesOffOnlyInTheWater)
{
  carryTorpedoes();
  struct case_s {
    const char* name;
    float point, victim;  // the heights of the blast's point and of the host's fighter
    float dealt;
    const char* why;
  } const cases[] = {
      {"in the air beside the host's fighter", 500.0f, 500.0f, 0.0f, peer_rules_c::OUT_OF_WATER},
      {"on the water by the fighter 10 above it", 0.0f, 10.0f, 150.0f, nullptr},
      {"broken up as it entered the water", -6.0f, 5.0f, 150.0f, nullptr},
      {"lifted by its size", 5.0f, 5.0f, 150.0f, nullptr},
      {"lifted past its size", 5.01f, 5.0f, 0.0f, peer_rules_c::OUT_OF_WATER},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    const vec3_c point(300, c.point, 0);
    fly(1.0, [&] { host->setPosition(vec3_c(300, c.victim, 0)); });
    red->setPosition(point + vec3_c(0, 100, 0));
    test_unit_c* round = projectile(OBJ_TORPEDO, point);
    round->setExtent(5.0f);
    host->setEnergy(100.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.dealt, blast(*round, *host, point)) << reason();
    EXPECT_STREQ(c.why, why);
    round->kill();
  }
}

// A torpedo runs on the water at its run speed (30, and a quarter: 37.5 a second) wherever its
// blast counts, within its size (5) above the water line, and for good once a state put it in the
// water, where a real torpedo stays: the shipped figures (a fall adding 104.31 to 230, 417.88 a
// second with the margin) would carry it where its states say, 1,050 in 3.125 s. Red's torpedo,
// announced with nothing to move yet, its states every two of the host's frames (0.125 s) asking
// 42 further on (336 a second): skimming 1 above the water from the water line or from 1 above
// it, or on the water for five states and then 6 above it, it moves 37.5 x 3.125 = 117.1875 in 25
// states (its path; a few hundredths less along x), and its blast on the host's fighter 1,000 away
// deals nothing.
TEST_F(peer_rules_blast_test, ATorpedoOnTheWaterOrSkimmingItRunsAtItsRunSpeed)
{
  carryTorpedoes();
  host->setPosition(vec3_c(1000, 5, 0));
  red->setPosition(vec3_c(0, 100, 0));
  fly(1.0, [] {});
  const struct case_s {
    const char* name;
    float start;     // its height when announced
    float skimming;  // the height its states give it
    int onTheWater;  // states at the water line first
  } cases[] = {{"announced on the water, 1 above it", 0.0f, 1.0f, 0},
               {"announced 1 above the water and kept there", 1.0f, 1.0f, 0},
               {"on the water for five states, then 6 above it", 0.0f, 6.0f, 5}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    test_unit_c* round = projectile(OBJ_TORPEDO, vec3_c(0, c.start, 0));
    round->setExtent(5.0f);
    for (int tenth = 1; tenth <= 25; ++tenth) {
      fly(0.1, [] {});
      const vec3_c to(42.0f * float(tenth), tenth <= c.onTheWater ? 0.0f : c.skimming, 0.0f);
      round->setPosition(stateOf(*round, to));
      rules->unitMoved(*round, now());
    }
    EXPECT_LE(round->getPosition().x, 117.1875f + 0.01f);
    EXPECT_GE(round->getPosition().x, 116.9f);
    EXPECT_FLOAT_EQ(0.0f, blast(*round, *host, round->getPosition()));
    round->kill();
  }
}

// An explosion catches each unit once, also where more units than it keeps were near it: 65 units of
// the host's stand at its point, the host's fighter 29 from it. Its first blast names the host's
// fighter; it could catch the 64 nearest of the others then, each of which takes its 80 once, the
// last of them too; the 65th, nothing.
TEST_F(peer_rules_blast_test, AnExplosionCatchesEachUnitOnceWhereMoreThanItKeepsWereNear)
{
  const vec3_c at(0, 500, 0);
  std::vector<test_unit_c*> crowd;
  for (uint32_t i = 0; i < peer_rules_c::UNITS_A_BLAST + 1; ++i) {
    crowd.push_back(level.add(5000 + i, OBJ_BOAT, HOST));
    crowd.back()->setPosition(at);
  }
  fly(1.0, [&] { host->setPosition(at + vec3_c(29, 0, 0)); });
  const test_unit_c* round = missile(at);
  EXPECT_FLOAT_EQ(80.0f, blast(*round, *host, at)) << reason();
  for (size_t i = 0; i < peer_rules_c::UNITS_A_BLAST; ++i)
    EXPECT_FLOAT_EQ(80.0f, blast(*round, *crowd[i], at)) << i << " " << reason();
  for (size_t i = peer_rules_c::UNITS_A_BLAST - 2; i < crowd.size(); ++i) {
    EXPECT_FLOAT_EQ(0.0f, blast(*round, *crowd[i], at)) << i;
    EXPECT_STREQ(i < peer_rules_c::UNITS_A_BLAST ? peer_rules_c::SPENT : peer_rules_c::NOT_REACHED, why) << i;
  }
  EXPECT_FLOAT_EQ(0.0f, blast(*round, *host, at));
  EXPECT_STREQ(peer_rules_c::SPENT, why);
}

}  // namespace peer_rules_blast_cases
