// The jet brain's decision: the contacts it knows, the upkeep of its commands, and the scored
// choice among enemies, commands and defaults that becomes its current state.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/math/random.h"
#include "game/ai/ai_records.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/tracker_plane.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"

using ai_records::uidOf;

namespace {

// Smaller than this on every axis, two points are the same.
constexpr float SAME_POINT = 1.1920929e-07f;
// A GOTO is done once the jet is within this share of its squared radius.
constexpr float GOTO_REACHED_SHARE = 0.9f;

bool isAirUnit(const game_object_c& _object) { return (_object.getCategory() & jet_ai_c::AIR_CATEGORIES) != 0; }

bool samePoint(const vec3_c& _a, const vec3_c& _b)
{
  return std::fabs(_a.x - _b.x) < SAME_POINT && std::fabs(_a.y - _b.y) < SAME_POINT &&
         std::fabs(_a.z - _b.z) < SAME_POINT;
}

// floor(_score × (_distance / _radius)), the ratio in single precision; nothing for a radius of 0.
uint32_t distanceScore(uint32_t _score, float _distance, float _radius)
{
  if (_radius == 0.0f) return 0;
  const float ratio = _distance / _radius;
  return jet_ai_c::wrapScore(std::floor(static_cast<double>(_score) * static_cast<double>(ratio)));
}

}  // namespace

game_object_c* jet_ai_c::listed(uint32_t _uid) const
{
  const object_manager_c* manager = objects();
  // By uid: a command may outlive the unit it names (killed, then freed from the pool).
  return _uid && manager ? manager->findRegistered(_uid) : nullptr;
}

void jet_ai_c::syncContactIndex() const
{
  const jet_contact_c* front = contacts.empty() ? nullptr : contacts.front().get();
  if (indexedContacts_ == contacts.size() && indexedFront_ == front) return;
  contactIndex_.clear();
  for (const auto& contact : contacts) contactIndex_.emplace(contact->object, contact.get());
  indexedContacts_ = contacts.size();
  indexedFront_ = front;
}

jet_contact_c* jet_ai_c::findContact(uint32_t _uid) const
{
  syncContactIndex();
  auto found = contactIndex_.find(_uid);
  if (found != contactIndex_.end() && found->second->object != _uid) {
    // A contact was given another object from outside: index the list afresh.
    dropContactIndex();
    syncContactIndex();
    found = contactIndex_.find(_uid);
  }
  return found == contactIndex_.end() ? nullptr : found->second;
}

void jet_ai_c::addContact(game_object_c* _object, double _time)
{
  syncContactIndex();
  contacts.push_back(std::make_unique<jet_contact_c>(_object, _time));
  jet_contact_c* added = contacts.back().get();
  contactIndex_.emplace(added->object, added);
  indexedContacts_ = contacts.size();
  indexedFront_ = contacts.front().get();
}

bool jet_ai_c::isDecisionDue() const
{
  if (orders_changed) return true;
  if (state->kind == 0) return true;
  // A target that was killed no longer resolves by its uid: it counts as dead too.
  if (const uint32_t target = state->getTargetUid()) {
    const game_object_c* object = lookUp(target);
    if (!object || object->isDead()) return true;
  }
  return now() - last_decision_time >= decision_making_interval;
}

void jet_ai_c::pruneCommands()
{
  if (!owner) return;
  const vec3_c position = owner->getPosition();
  for (size_t n = 0; n < commands.size();) {
    jet_command_c& command = *commands[n];
    bool done = false;
    switch (command.kind) {
      case AI_GOTO: {
        const float r = command.radius1;
        done = r * r * GOTO_REACHED_SHARE >= (command.point - position).getSquareMagnitude();
        break;
      }
      case AI_GUARD:
      case AI_ATTACK:
      case AI_ATTACKGROUND: {
        const game_object_c* target = listed(command.target);
        done = !target || target->isDead();
        break;
      }
      case AI_FOLLOW_PATH: {
        // A path command waits with its path unbuilt until the brain takes it up.
        if (!path.empty() || state->kind != AI_FOLLOW_PATH) break;
        level_services_c* services = level();
        if (path_closed && services) {
          // A closed path is flown again from the start.
          buildPathWaypoints(services->getWalkPath(command.pathName.c_str()));
          break;
        }
        if (tracker) tracker->collision_avoidance = true;
        dodge_enabled = true;
        path.clear();
        done = true;
        break;
      }
      default: break;
    }
    if (done)
      commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(n));
    else
      ++n;
  }
}

void jet_ai_c::scanContacts()
{
  if (!owner) return;
  const double t = now();
  // Scratch lists shared by every brain of the simulation's thread: warm, they allocate nothing.
  static thread_local std::vector<game_object_c*> seen, fresh;
  seen.clear();
  const object_manager_c* manager = objects();
  // A jet that leads itself, or has no commander, looks around with its radar; every other jet,
  // and one without a commander as well, refreshes the contacts it knows (made by hits and by its
  // commander), so what a short radar misses is still remembered.
  const jet_plane_c* leader = owner->getAICommander();
  if (leader != owner)
    for (const auto& contact : contacts)
      if (game_object_c* object = lookUp(contact->object)) seen.push_back(object);
  if ((!leader || leader == owner) && manager) {
    // The living objects of the target categories within radar range, from the objects near the
    // jet (a slightly larger square, so that rounding in the test below never leaves one out).
    const vec3_c position = owner->getPosition();
    const float range2 = radar_range * radar_range;
    const size_t first = seen.size();
    manager->findRegisteredNear(seen, position, std::fabs(radar_range) * 1.001f + 1.0f);
    size_t kept = first;
    for (size_t n = first; n < seen.size(); ++n) {
      game_object_c* object = seen[n];
      if (object->isAlive() && (object->getCategory() & target_category_mask) &&
          (object->getPosition() - position).getSquareMagnitude() <= range2)
        seen[kept++] = object;
    }
    seen.resize(kept);
  }
  const auto refresh = [&](game_object_c* _object) {
    if (jet_contact_c* contact = findContact(_object->getUID()))
      contact->last_seen = t;
    else
      addContact(_object, t);
  };
  // Known objects are refreshed; new ones become contacts in uid order (only the radar's objects
  // can be new).
  fresh.clear();
  for (game_object_c* object : seen) {
    if (object == owner || object->isDead()) continue;
    const uint32_t category = object->getCategory();
    if ((category == CARRIED_CATEGORY_A || category == CARRIED_CATEGORY_B || category == CARRIED_CATEGORY_C) &&
        object->getNotCollidingObject())
      continue;
    if (jet_contact_c* contact = findContact(object->getUID()))
      contact->last_seen = t;
    else
      fresh.push_back(object);
  }
  std::sort(fresh.begin(), fresh.end(),
            [](const game_object_c* _a, const game_object_c* _b) { return _a->getUID() < _b->getUID(); });
  for (game_object_c* object : fresh) refresh(object);
  jet_plane_c* commander = owner->getAICommander();
  if (commander && commander != owner) refresh(commander);

  // The expired contacts leave the list, the others keep their order.
  syncContactIndex();
  size_t kept = 0;
  for (size_t n = 0; n < contacts.size(); ++n) {
    const jet_contact_c& contact = *contacts[n];
    const game_object_c* object = lookUp(contact.object);
    bool expired = !object;
    if (object) {
      const uint32_t category = object->getCategory();
      if (category & DYNAMIC_CONTACT_CATEGORIES)
        expired = t > contact.last_seen + dynamic_expiration;
      else if (category & STATIC_CONTACT_CATEGORIES)
        expired = t > contact.last_seen + static_expiration;
    }
    if (!expired) {
      if (kept != n) contacts[kept] = std::move(contacts[n]);
      ++kept;
    } else {
      auto indexed = contactIndex_.find(contact.object);
      if (indexed != contactIndex_.end() && indexed->second == &contact) contactIndex_.erase(indexed);
      contacts[n].reset();
    }
  }
  if (kept != contacts.size()) {
    contacts.resize(kept);
    // A uid of two contacts (only a list filled from outside has them) may have lost its first.
    dropContactIndex();
    if (contactIndex_.size() == kept) {
      indexedContacts_ = kept;
      indexedFront_ = contacts.empty() ? nullptr : contacts.front().get();
    }
  }
}

void jet_ai_c::noteAttacker(game_object_c* _shooter)
{
  if (!_shooter) return;
  const double t = now();
  if (jet_contact_c* contact = findContact(_shooter->getUID())) {
    contact->attacked_me = true;
    contact->last_seen = t;
  } else {
    addContact(_shooter, t);
  }
}

void jet_ai_c::scoreCandidate(jet_command_c& _candidate) const
{
  uint32_t& score = _candidate.priority;
  const vec3_c position = owner->getPosition();
  game_object_c* target = listed(_candidate.target);
  switch (_candidate.kind) {
    case AI_GOTO: score += goto_score; break;
    case AI_PATROL:
      score += distanceScore(patrol_score, (_candidate.point - position).getMagnitude(), _candidate.radius1);
      break;
    case AI_GUARD:
      if (target)
        score += distanceScore(guard_score, (target->getPosition() - position).getMagnitude(), _candidate.radius1);
      break;
    case AI_ATTACK:
    case AI_ATTACKGROUND: {
      score += attack_score;
      if (!target) break;
      game_object_c* const other = listed(_candidate.other);
      if (other) {
        if (other == owner) {
          if (target->getCategory() & DYNAMIC_ATTACKER_CATEGORIES) {
            score += dynamic_attacks_me_score;
          } else {
            // Below half its energy a static attacker counts less, down to a negative term.
            const float share = target->getEnergy() / target->getMaxEnergy();
            score += wrapScore(static_cast<double>(static_attacks_me_score_range) *
                               (static_cast<double>(share) - 0.5) * 2.0);
          }
        } else if (game_object_c::sideRelation(other->getIFF(), owner->getIFF()) > 0) {
          score += attacks_friendly_score;
        }
      }
      if (state->kind == AI_GUARD) {
        if (const game_object_c* guarded = state->getTarget()) {
          const float e2 = (target->getPosition() - guarded->getPosition()).getSquareMagnitude();
          if (e2 < state->speed * state->speed) score += guard_radius_1_score;
          if (e2 < state->value * state->value) score += guard_radius_2_score;
          if (other == guarded) score += attacks_guarded_score;
        }
      }
      const float c = dot(owner->getOrientation().getRow(2), normalizedVec3(target->getPosition() - position));
      if (c >= owner->getFireCone())
        score += wrapScore(static_cast<double>(priority_score) * static_cast<double>(c));
      break;
    }
    case AI_FOLLOW_PATH: score += follow_path_score; break;
    default: break;
  }
  if (_candidate.kind == static_cast<unsigned>(state->kind)) {
    switch (_candidate.kind) {
      case AI_GOTO:
      case AI_PATROL:
        if (samePoint(_candidate.point, state->point)) score += persistency_score;
        break;
      case AI_GUARD:
      case AI_ATTACK:
      case AI_ATTACKGROUND:
        if (target && target == state->getTarget()) score += persistency_score;
        break;
      default: break;
    }
  }
  score += static_cast<uint32_t>(_candidate.param) * priority_score;
  if (target && std::strcmp(target->getNameA(), "player") == 0 &&
      static_cast<double>(random01()) > player_score_frequency)
    score += player_score;
}

void jet_ai_c::decide(jet_command_c& _out)
{
  if (!owner) return;
  std::vector<jet_command_c>& candidates = candidates_;
  candidates.clear();
  // Every known enemy.
  for (const auto& contact : contacts) {
    game_object_c* object = lookUp(contact->object);
    if (!object || game_object_c::sideRelation(object->getIFF(), owner->getIFF()) >= 0) continue;
    jet_command_c& candidate = candidates.emplace_back();
    candidate.kind = isAirUnit(*object) ? AI_ATTACK : AI_ATTACKGROUND;
    candidate.target = object->getUID();
    candidate.point = object->getPosition();
    candidate.other = uidOf(lookUp(contact->target));
    if (contact->attacked_me) {
      candidate.priority += priority_score;
      contact->attacked_me = false;
    }
  }
  // The commands: one on a known enemy takes over its candidate.
  for (const auto& command : commands) {
    game_object_c* target = listed(command->target);
    jet_command_c* merged = nullptr;
    for (jet_command_c& candidate : candidates)
      if (target && candidate.target == target->getUID()) {
        merged = &candidate;
        break;
      }
    if (merged) {
      merged->kind = command->kind;
      merged->radius1 = command->radius1;
      merged->radius2 = command->radius2;
      merged->param = command->param;
    } else {
      candidates.push_back(*command);
      candidates.back().target = uidOf(target);
      candidates.back().other = uidOf(listed(command->other));
    }
  }
  if (commands.empty()) {
    if (game_object_c* leader = owner->getPlayerLeader())
      candidates.emplace_back(AI_GUARD, leader, WINGMAN_GUARD_RADIUS_1, WINGMAN_GUARD_RADIUS_2, 0u);
  }
  if (candidates.empty()) candidates.emplace_back(AI_PATROL, owner->getPosition(), DEFAULT_PATROL_RADIUS, 0u);

  for (jet_command_c& candidate : candidates) scoreCandidate(candidate);

  uint32_t best = 0;
  std::vector<size_t>& tied = tied_;
  tied.clear();
  for (size_t n = 0; n < candidates.size(); ++n) {
    const uint32_t score = candidates[n].priority;
    if (tied.empty() || score > best) {
      best = score;
      tied.assign(1, n);
    } else if (score == best) {
      tied.push_back(n);
    }
  }
  const size_t chosen =
      tied.size() > 1 ? tied[static_cast<size_t>(randomInt(0, static_cast<int32_t>(tied.size()) - 1))] : tied[0];
  _out = candidates[chosen];
}

void jet_ai_c::switchState(const jet_command_c& _record)
{
  state->kind = static_cast<int>(_record.kind);
  state->owner = owner;
  const vec3_c position = owner ? owner->getPosition() : vec3_c(0, 0, 0);
  switch (_record.kind) {
    case AI_ATTACK:
    case AI_ATTACKGROUND: state->setTarget(listed(_record.target)); break;
    case AI_GUARD: {
      game_object_c* const target = listed(_record.target);
      state->setTarget(target);
      if (target) state->point = target->getPosition();
      state->speed = _record.radius1;
      state->value = _record.radius2;
      break;
    }
    case AI_PATROL:
      state->setTarget(nullptr);
      state->point = _record.point;
      state->speed = _record.radius1;
      break;
    case AI_GOTO:
      state->setTarget(nullptr);
      state->point = _record.point;
      state->direction = normalizedVec3(_record.point - position);
      break;
    case AI_FOLLOW_PATH: {
      state->setTarget(nullptr);
      state->point = position;
      if (owner) {
        state->direction = owner->getOrientation().getRow(2);
        state->speed = owner->getLinearSpeed();
      }
      state->value = _record.radius1;
      if (level_services_c* services = level()) {
        buildPathWaypoints(services->getWalkPath(_record.pathName.c_str()));
        if (tracker) tracker->collision_avoidance = false;
        dodge_enabled = false;
      }
      break;
    }
    default: break;
  }
  last_decision_time = now();
  orders_changed = false;
  state_switched = true;
}
