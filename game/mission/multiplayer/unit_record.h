#pragma once
// The host's short record of where the units of a network game were: for every unit a blast may
// name (a fighter, any unit of the level) and every projectile, the places this machine knew over
// the last second, with their times (net clock seconds). A peer's blast is judged by where the
// units were when it went off on the peer's machine, not where they are when it comes.
//
// A unit's places come from this machine's frames (each frame's place of each unit) and from its
// owner's states (each state's place at its arrival). Between two places the unit is taken to fly
// straight from one to the other; after the last one it stands where that left it. The record is
// bounded per machine: at most UNITS units of PLACES places each.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "foundation/math/vector.h"

class unit_record_c {
public:
  // How far back the record reaches: the places of the last second, and the last one before it
  // (where each unit stood when that second began).
  static constexpr double SPAN = 1.0;
  // Places of a unit closer together in time than this are kept as one, the latest of them: the
  // record holds a place every STEP at most, whatever the frame rate or a peer's pace of states.
  // A unit at 230 a second flies 11.5 between two places kept; a straight line between them
  // misses a turn of the tightest fighter's by a few centimetres.
  static constexpr double STEP = 0.05;
  // The places one unit keeps: one a STEP over SPAN, the one before them, the latest, and one
  // spare (a frame's place at the boundary).
  static constexpr size_t PLACES = 24;
  // The units recorded at once: a level holds at most 512 units alive, and each player's fighter
  // and projectiles come on top (their announcements are bounded by their weapons). A unit past it
  // is not recorded; it is judged where it is now.
  static constexpr size_t UNITS = 2048;
  // What one unit's record takes at most (its places, and its entry's links and key): the record
  // of a machine takes at most UNITS x BYTES_A_UNIT, 1.3 MB.
  static constexpr size_t BYTES_A_UNIT = 640;

  // A frame of this machine at _now: what the frame notes (note) is its units' places then; a
  // unit not noted in a frame is gone, and its record with it.
  void beginFrame(double _now);
  void endFrame();
  // _uid was at _place at _at. A place older than the unit's latest one is a state that came
  // before what this machine showed since (it was read a frame late): it replaces those places.
  void note(uint32_t _uid, double _at, const vec3_c& _place);
  // The unit is gone (killed, left): its record too.
  void forget(uint32_t _uid) { tracks_.erase(_uid); }
  void clear();

  // Whether the record holds the unit _uid, and how many of its places.
  bool holds(uint32_t _uid) const { return tracks_.count(_uid) != 0; }
  size_t placesHeld(uint32_t _uid) const
  {
    auto found = tracks_.find(_uid);
    return found == tracks_.end() ? 0 : found->second.count;
  }
  // Where _uid was at _at, as the record holds it; false when it holds none of the unit. Before
  // its first place, the unit is where that was.
  bool placeAt(uint32_t _uid, double _at, vec3_c& _place) const;
  // How near _uid came to _point over [_from, _to], as the record holds its path: infinite when
  // the record holds no place of the unit by _to (it was not there yet); -1 when it holds none of
  // the unit at all.
  double nearest(uint32_t _uid, double _from, double _to, const vec3_c& _point) const;
  // When the record begins: the oldest frame it holds (the frame before its second began).
  // Nothing older than this can be judged from it. Minus infinity before the first frame.
  double start() const;
  // The units recorded now, and each one's uid in turn.
  size_t size() const { return tracks_.size(); }
  template <class Do>
  void forEach(Do _do) const
  {
    for (const auto& track : tracks_) _do(track.first);
  }

private:
  struct place_s {
    double at;
    vec3_c place;
  };
  // A unit's places, oldest first: all but the latest at least STEP apart.
  struct track_s {
    std::array<place_s, PLACES> places;
    size_t count = 0;
    uint64_t frame = 0;  // the last frame that noted it
    // _standing: a unit standing still keeps two places (where it began to stand and the latest).
    void add(double _at, const vec3_c& _place, bool _standing = true);
    // Lets go of places older than the last one before _at - SPAN.
    void trim(double _now);
  };
  static_assert(sizeof(track_s) + 32 <= BYTES_A_UNIT, "a unit's record takes more than its bound says");
  std::unordered_map<uint32_t, track_s> tracks_;
  // The frames' times, kept as a unit's places are: the record's start.
  track_s frames_;
  uint64_t frame_ = 0;
  bool inFrame_ = false;
};
