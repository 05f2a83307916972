#include "game/objects/damage/damage_history.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/objects/core/game_object.h"

void damage_history_c::readConfig(script_c& _script)
{
  clear();
  max_ = std::min(_script.getInt("damage_history_max", DEFAULT_MAX), MOST_POINTS);
  threshold_ = _script.getInt("damage_history_threshold", DEFAULT_THRESHOLD);
  skip_ = _script.getInt("damage_history_skip", DEFAULT_SKIP);
}

void damage_history_c::add(const vec3_c& _point)
{
  const int count = static_cast<int>(points_.size());
  if (count >= max_) return;
  if (count < threshold_) {
    points_.push_back(_point);
    return;
  }
  ++counter_;
  if (counter_ < skip_) return;
  points_.push_back(_point);
  counter_ = 0;
}

void damage_history_c::clear()
{
  points_.clear();
  max_ = threshold_ = skip_ = counter_ = 0;
}

void damage_history_c::save(std::ostream& _out) const
{
  _out << max_ << ' ' << threshold_ << ' ' << skip_ << ' ' << counter_ << ' ' << points_.size() << ' ';
  for (const vec3_c& point : points_) writeVec3(_out, point) << ' ';
}

void damage_history_c::load(std::istream& _in)
{
  long count = 0;
  _in >> max_ >> threshold_ >> skip_ >> counter_ >> count;
  if (!_in || count < 0) throw std::runtime_error(game_object_c::badRecordError);
  // The counter counts offers up to the skip and is incremented before it is compared: one of a
  // record outside 0 to skip - 1 (0 for a skip below 2) is held there, never at INT_MAX.
  counter_ = std::clamp(counter_, 0, skip_ > 1 ? skip_ - 1 : 0);
  // The count comes from the file: points are read one by one, never reserved up front.
  std::vector<vec3_c> points;
  for (long n = 0; n < count; ++n) {
    vec3_c point;
    if (!(_in >> point)) throw std::runtime_error(game_object_c::badRecordError);
    points.push_back(point);
  }
  points_.swap(points);
}
