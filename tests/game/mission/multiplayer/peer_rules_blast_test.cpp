// The host's rules for a peer's blasts, judged by its record of where the units were. Red's fighter
// (a top speed of 230) fires a missile of 350 a second whose blast deals 80 within 30 and which
// lives 6 s. The host's fighter circles at 150 a second on a circle of 300 (half a radian a
// second), its place recorded every 1/16 s, as the host's frames do. A blast goes off at the
// moment of its arrival less Red's round trip (at most 1 s back), and the unit it names counts
// when its surface was within 30 of the blast's point at some moment of the window 0.49 s either
// side of that moment (never after the arrival, never before the record's second). Its later
// blasts count on the units it could catch then, wherever they are now. A projectile past its
// weapon's life (and 0.78 s more) blasts nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/net/net_clock.h"
#include "game/mission/multiplayer/peer_rules.h"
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
  // A missile of Red's announced now at _at.
  test_unit_c* missile(const vec3_c& _at)
  {
    test_unit_c* made = level.add(nextMissile++, OBJ_MISSILE | OBJ_GHOST_BIT, RED);
    made->setPosition(_at);
    rules->unitAnnounced(*made, {}, now());
    return made;
  }
  // Red's blast of _missile on _victim, going off at _point, that came at _at (now when negative):
  // what it deals; why it was refused in why.
  float blast(const test_unit_c& _missile, test_unit_c& _victim, const vec3_c& _point, double _at = -1.0)
  {
    game_message::hit_s hit;
    hit.owner = _victim.getOwnerID();
    hit.uid = _victim.getUID();
    hit.damage = 80.0f;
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
      // Its round trip of 0.3 s moves the moment back: 0.16 s on, 23.99; 0.41 s on, 61.4.
      {"seen 0.95 s late on a link of 0.3 s", 0.95, 0.3, 0.0, 80.0f, nullptr},
      {"seen 1.2 s late on a link of 0.3 s", 1.2, 0.3, 0.0, 0.0f, peer_rules_c::NOT_REACHED},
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
// past) it is refused, however near. A missile that went off is judged by its explosion alone.
TEST_F(peer_rules_blast_test, AProjectilePastItsLifeBlastsNothing)
{
  const struct {
    double after;
    float dealt;
    const char* why;
  } cases[] = {{6.77, 80.0f, nullptr}, {6.79, 0.0f, peer_rules_c::PAST_LIFE}, {25.0, 0.0f, peer_rules_c::PAST_LIFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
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

// An explosion's later blasts count on the units it could catch when it went off, wherever they are
// now and however fast they flew: Blue's fighter 25 from it then, 1.5 s on 370 away, takes its 80;
// one 35 from it then, now at its point, takes nothing. A fighter 20 across is caught 39 from it (its
// surface 29 away) and not 41. The host's fighter circling 1,500 from an explosion on Blue's fighter
// takes nothing of a blast 9.6 s on; two missiles that went off on the host's fighter deal Blue's
// fighter, never nearer than 329, nothing.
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

}  // namespace peer_rules_blast_cases
