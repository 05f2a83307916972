#include "game/ai/vehicle_convoy.h"

#include <algorithm>
#include <cstdint>

#include "game/ai/vehicle.h"
#include "game/objects/core/object_manager.h"

bool convoyOrder(const vehicle_c* _a, const vehicle_c* _b) { return _a->getProgress() > _b->getProgress(); }

vehicle_convoy_c::~vehicle_convoy_c()
{
  for (vehicle_c* member : members_)
    if (member->getConvoy() == this) member->setConvoy(nullptr);
}

void vehicle_convoy_c::insert(vehicle_c* _vehicle)
{
  if (!_vehicle || std::find(members_.begin(), members_.end(), _vehicle) != members_.end()) return;
  // The progress as the members compare it: rounded to float.
  const float progress = static_cast<float>(_vehicle->getProgress());
  auto at = std::find_if(members_.begin(), members_.end(),
                         [progress](const vehicle_c* _member) { return !(_member->getProgress() > progress); });
  members_.insert(at, _vehicle);
  _vehicle->setConvoy(this);
  reindex();
}

void vehicle_convoy_c::merge(vehicle_convoy_c& _other)
{
  if (&_other == this) return;
  for (vehicle_c* member : _other.members_) {
    members_.push_back(member);
    member->setConvoy(this);
  }
  _other.members_.clear();
  std::stable_sort(members_.begin(), members_.end(), convoyOrder);
  reindex();
}

bool vehicle_convoy_c::remove(vehicle_c* _vehicle)
{
  auto found = std::find(members_.begin(), members_.end(), _vehicle);
  if (found == members_.end()) return false;
  members_.erase(found);
  reindex();
  return true;
}

void vehicle_convoy_c::reindex()
{
  for (size_t k = 0; k < members_.size(); ++k) members_[k]->setConvoyIndex(static_cast<int>(k));
}

vehicle_c* vehicle_convoy_c::getAhead(int _index) const
{
  // A convoy of one has nobody to keep a distance to: its member drives as if alone.
  if (members_.size() < 2 || _index < 0 || _index >= static_cast<int>(members_.size())) return nullptr;
  return _index == 0 ? members_.back() : members_[static_cast<size_t>(_index) - 1];
}

void vehicle_convoy_c::save(std::ostream& _out, int /*_flags*/) const
{
  _out << members_.size() << ' ';
  for (const vehicle_c* member : members_) _out << (member->isKilled() ? 0u : member->getUID()) << ' ';
}

std::unique_ptr<vehicle_convoy_c> vehicle_convoy_c::loadRecord(std::istream& _in, const object_manager_c& _objects)
{
  auto convoy = std::make_unique<vehicle_convoy_c>();
  int64_t count = 0;
  if (!(_in >> count)) return convoy;
  bool skipped = false;
  for (int64_t k = 0; k < count; ++k) {
    uint32_t uid = 0;
    if (!(_in >> uid)) {
      // A record cut short ends the list here; the rest of the stream is read as usual.
      _in.clear();
      skipped = true;
      break;
    }
    game_object_c* object = _objects.getObject(uid);
    auto* vehicle = object && !object->isKilled() ? dynamic_cast<vehicle_c*>(object) : nullptr;
    if (!vehicle) {
      skipped = true;
      continue;
    }
    if (std::find(convoy->members_.begin(), convoy->members_.end(), vehicle) != convoy->members_.end()) continue;
    // A vehicle that another convoy of the stream took already moves to this one.
    if (vehicle_convoy_c* before = vehicle->getConvoy()) before->remove(vehicle);
    convoy->members_.push_back(vehicle);
    vehicle->setConvoy(convoy.get());
  }
  if (skipped) convoy->reindex();
  return convoy;
}
