#include "game/mission/multiplayer/unit_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Where a unit flying straight from _a at _ta to _b at _tb was at _t.
vec3_c between(const vec3_c& _a, double _ta, const vec3_c& _b, double _tb, double _t)
{
  if (!(_tb > _ta)) return _b;
  const float f = float(std::clamp((_t - _ta) / (_tb - _ta), 0.0, 1.0));
  return _a + (_b - _a) * f;
}

// How near the straight path from _a to _b comes to _point.
double nearestOnPath(const vec3_c& _a, const vec3_c& _b, const vec3_c& _point)
{
  const vec3_c path = _b - _a;
  const double length2 = double(path.x) * path.x + double(path.y) * path.y + double(path.z) * path.z;
  double f = 0.0;
  if (length2 > 0.0) {
    const vec3_c from = _point - _a;
    f = std::clamp((double(from.x) * path.x + double(from.y) * path.y + double(from.z) * path.z) / length2, 0.0, 1.0);
  }
  const vec3_c closest = _a + path * float(f);
  return double((_point - closest).getMagnitude());
}

}  // namespace

void unit_record_c::track_s::add(double _at, const vec3_c& _place, bool _standing)
{
  // A place older than the latest (a state read a frame after this machine showed the unit where
  // it was before it): what was shown after the state came is replaced by it.
  while (count > 0 && places[count - 1].at > _at) --count;
  if (count > 0 && places[count - 1].at == _at) {
    places[count - 1].place = _place;
    return;
  }
  // A unit standing still keeps two places, where it began to stand and the latest; a moving one's
  // latest place slides on until it is STEP after the one before it, then it stays.
  auto same = [&](const vec3_c& _a) { return _a.x == _place.x && _a.y == _place.y && _a.z == _place.z; };
  if (_standing && count >= 2 && same(places[count - 1].place) && same(places[count - 2].place)) {
    places[count - 1].at = _at;
    return;
  }
  if (count >= 2 && places[count - 1].at - places[count - 2].at < STEP) {
    places[count - 1] = place_s{_at, _place};
    return;
  }
  if (count == PLACES) {
    std::move(places.begin() + 1, places.end(), places.begin());
    --count;
  }
  places[count++] = place_s{_at, _place};
}

void unit_record_c::track_s::trim(double _now)
{
  // The last place at or before the record's second began stays: where the unit was then.
  size_t drop = 0;
  while (drop + 1 < count && places[drop + 1].at <= _now - SPAN) ++drop;
  if (drop == 0) return;
  std::move(places.begin() + drop, places.begin() + count, places.begin());
  count -= drop;
}

void unit_record_c::beginFrame(double _now)
{
  ++frame_;
  inFrame_ = true;
  // Every frame is a moment of the record: the frames are kept as a moving unit's places are.
  frames_.add(_now, vec3_c(0, 0, 0), false);
  frames_.trim(_now);
}

void unit_record_c::endFrame()
{
  if (!inFrame_) return;
  inFrame_ = false;
  for (auto it = tracks_.begin(); it != tracks_.end();) it = it->second.frame != frame_ ? tracks_.erase(it) : std::next(it);
}

void unit_record_c::note(uint32_t _uid, double _at, const vec3_c& _place)
{
  if (!std::isfinite(_at) || !std::isfinite(_place.x) || !std::isfinite(_place.y) || !std::isfinite(_place.z)) return;
  auto found = tracks_.find(_uid);
  if (found == tracks_.end()) {
    if (tracks_.size() >= UNITS) return;
    found = tracks_.emplace(_uid, track_s()).first;
  }
  track_s& track = found->second;
  if (inFrame_) track.frame = frame_;
  track.add(_at, _place);
  track.trim(std::max(_at, track.places[track.count - 1].at));
}

void unit_record_c::clear()
{
  tracks_.clear();
  frames_ = track_s();
  inFrame_ = false;
}

bool unit_record_c::placeAt(uint32_t _uid, double _at, vec3_c& _place) const
{
  auto found = tracks_.find(_uid);
  if (found == tracks_.end() || found->second.count == 0) return false;
  const track_s& track = found->second;
  size_t i = 0;
  while (i + 1 < track.count && track.places[i + 1].at <= _at) ++i;
  if (i + 1 >= track.count || _at <= track.places[i].at) {
    _place = track.places[i].place;
    return true;
  }
  _place = between(track.places[i].place, track.places[i].at, track.places[i + 1].place, track.places[i + 1].at, _at);
  return true;
}

double unit_record_c::nearest(uint32_t _uid, double _from, double _to, const vec3_c& _point) const
{
  auto found = tracks_.find(_uid);
  if (found == tracks_.end() || found->second.count == 0) return -1.0;
  const track_s& track = found->second;
  double best = std::numeric_limits<double>::infinity();
  // Before its first place the record knows nothing of the unit; after its last it stands there.
  const double from = std::max(_from, track.places[0].at);
  if (!(from <= _to)) return best;
  for (size_t i = 0; i < track.count; ++i) {
    const place_s& a = track.places[i];
    const bool last = i + 1 == track.count;
    const double end = last ? std::numeric_limits<double>::infinity() : track.places[i + 1].at;
    // The part of the path from this place to the next within the window.
    const double t0 = std::max(from, a.at), t1 = std::min(_to, end);
    if (t0 > t1) continue;
    if (last) {
      best = std::min(best, double((_point - a.place).getMagnitude()));
      break;
    }
    const place_s& b = track.places[i + 1];
    best = std::min(best, nearestOnPath(between(a.place, a.at, b.place, b.at, t0), between(a.place, a.at, b.place, b.at, t1),
                                        _point));
  }
  return best;
}

double unit_record_c::start() const
{
  return frames_.count > 0 ? frames_.places[0].at : -std::numeric_limits<double>::infinity();
}
