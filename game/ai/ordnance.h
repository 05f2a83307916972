#pragma once
// The steps that missiles, free-fall bombs and torpedoes share: the blast that damages everything
// around the explosion point and tells the level script of each object, and the free-fall step of
// an unguided round that applies drag and gravity itself and turns its nose into its path.

#include <istream>
#include <stdexcept>

#include "foundation/math/vector.h"
#include "game/objects/core/game_object.h"

class rigid_body_c;

namespace ordnance {

// Objects this far beyond the range still get the level's callback.
constexpr float BLAST_REACH = 100.0f;
// The share of the damage an object of the shooter's side takes.
constexpr float SAME_SIDE_SHARE = 0.25f;
// Smaller damage is not dealt.
constexpr float MIN_BLAST_DAMAGE = 0.00001f;
// A blast or a fragile body needs more power (or range) than this.
constexpr float MIN_POWER = 0.001f;
// The level-script function told of each object in the blast; %s is the round's name.
constexpr const char* HIT_CALLBACK = "onMissileHit_%s";
// In a network game a round sends its state to the other players at most this often (game
// seconds): there its ghost follows it.
constexpr double NETWORK_PERIOD = 0.09;
// A peer's projectile lives its weapon's life in its owner's level time, which a busy machine steps
// slower than the clock: on another machine it lives its weapon's life from its announcement, or
// until its next state was due after its last one came when that is later, never past LIFE_STRETCH
// times its life from its announcement (an owner drawing as few as 1.25 frames a second at the
// level's 0.2 s step). One silent from its announcement has its weapon's life alone, and so has one
// silent for longer than STATE_GAP: such a game sends a state a frame, 0.8 s apart, and a link's
// jitter may hold one half a second more; a state that comes later shows no flight going on (the
// owner may have kept it silent to revive it beside a unit) and does not lengthen it.
constexpr double LIFE_STRETCH = 4.0;
constexpr double STATE_GAP = 1.3;
// When such a projectile's flight ends, announced at _madeAt with a weapon's life of _life; its
// last state came at _lastState (negative infinity: none yet) and the next was due _interval after
// it. The times are one clock's.
double aliveUntil(double _madeAt, double _life, double _lastState, double _interval);
// The last state of such a projectile once a state came at _at: _at while it lives or within
// STATE_GAP of its life's end or of the last state before, else _lastState.
double stateCame(double _madeAt, double _life, double _lastState, double _at);

enum own_side_e {
  // Every object of the shooter's side takes a quarter of the damage (missiles).
  OWN_SIDE_SHARE,
  // Objects of the dropping unit's side are left out unless at the very centre, where they take
  // a quarter (bombs, torpedoes).
  OWN_SIDE_SPARED,
};

// The blast of _round at its position with its power (ram damage) and radius (blast radius): every
// object within radius + BLAST_REACH other than the round itself and not immune to collision
// damage takes (1 - distance / radius) x power, distance being measured to its surface; the
// level's callback is called before each hit, and the round's parent is the shooter.
void blast(game_object_c& _round, own_side_e _ownSide);

// The round whose blast is hitting _victim on this machine at this moment; null when none is. A
// ghost that hands the hit on to its owner's machine names the round, so that the host can tell
// a blast from its launcher's rounds.
game_object_c* blastingRoundOn(const game_object_c& _victim);

// In a network game, the round's state to the other players when NETWORK_PERIOD has passed since
// _lastSent (then _now).
void sendStateWhenDue(game_object_c& _round, double& _lastSent, double _now);

// True when the round's power or radius asks for a blast.
bool hasBlast(const game_object_c& _round);

// One free-fall step of _dt seconds: v := v - drag x v x dt + gravity x dt on the body's velocity
// (forces cleared), then a torque that turns the nose toward the new velocity. The wanted spin
// w = f x n + u x (n x r) is clamped per world axis to _limits (x pitch, y yaw, z roll) and the
// torque is (w - the body's spin) times its inertia.
void fallStep(rigid_body_c& _body, const vec3_c& _gravity, float _drag, const vec3_c& _limits, float _dt);

// Reads one value of a saved record; a record that cannot give it is a damaged one.
template <class T>
void readValue(std::istream& _in, T& _value)
{
  if (!(_in >> _value)) throw std::runtime_error(game_object_c::badRecordError);
}

}  // namespace ordnance
