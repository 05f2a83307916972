// Level services of units: lookup and creation, script bullets, the multiplayer hooks and the
// formations (numbered from 1 for scripts).

#include <cstring>
#include <iostream>

#include "app/net/game_net_manager.h"
#include "app/net/net_message.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/once_line.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "game/objects/level_bullets.h"

// The level's told lines (game/mission/once_line.h).
told_lines_c& levelRefusalLines()
{
  static told_lines_c lines("level refusals", std::clog, [] {
    told_lines_c::rules_s rules;
    // Each line is said once a level by its own holder.
    rules.once = false;
    return rules;
  }());
  return lines;
}

told_lines_c& levelLogLines()
{
  static told_lines_c lines("level", std::clog);
  return lines;
}

told_lines_c& levelErrorLines()
{
  static told_lines_c lines("level errors", std::cerr);
  return lines;
}

void once_line_c::tell(const std::string& _line) { levelRefusalLines().tell(_line); }

game_object_c* state_game_c::getGameObject(uint32_t _uid) const { return objects_ ? objects_->getObject(_uid) : nullptr; }

bool state_game_c::hasRoomForUnit(const char* _route)
{
  if (!objects_ || objects_->getObjects().size() < MAX_LEVEL_OBJECTS) return true;
  // One line a level, whichever route is refused first.
  tellOnce(UNIT_REFUSED, "",
           [&] {
             return std::string(
                 formatString(TOO_MANY_OBJECTS, _route ? _route : "", objects_->getObjects().size(), MAX_LEVEL_OBJECTS));
           });
  return false;
}

void state_game_c::tellOnce(refusal_e _reason, const char* _call, const std::function<std::string()>& _make)
{
  if (!refusalsTold_.emplace(_reason, _call ? _call : "").second) return;
  const std::string file = levelScript_ ? levelScript_->getFileName() : std::string();
  levelRefusalLines().tell((file.empty() ? std::string("level") : toldText(file)) + ": " + _make());
}

bool state_game_c::takesValues(const char* _call, std::initializer_list<script_value_c> _values)
{
  if (scriptValuesFit(_values)) return true;
  tellOnce(VALUE_NOT_TAKEN, _call, [&] { return std::string(formatString(BAD_SCRIPT_VALUE, _call, MAX_SCRIPT_VALUE)); });
  return false;
}

void state_game_c::tellRefused(const char* _call, const std::string& _why)
{
  tellOnce(REFUSED_CALL, _call, [&] { return std::string(_call ? _call : "") + ": " + _why; });
}

game_object_c* state_game_c::createObject(const char* _name, const char* _scriptFile, const vec3_c* _position,
                                          const mat3x3_c* _orientation, const hpb_c* _rotation, int _iff,
                                          float _energy, const vec3_c* _linear, const vec3_c* _angular)
{
  if (!objects_) return nullptr;
  if (!takesValues("createObject", {_position, _orientation, _rotation, _linear, _angular})) return nullptr;
  const size_t nameLength = _name ? std::strlen(_name) : 0;
  if (nameLength > game_object_c::MAX_UNIT_TEXT) {
    tellRefused("createObject",
                std::string(formatString(game_object_c::UNIT_TEXT_TOO_LONG, "name", nameLength,
                                         game_object_c::MAX_UNIT_TEXT)) +
                    "; no unit is made");
    return nullptr;
  }
  // A unit keeps its script file's name (and pools under it): a name past the bound would let one
  // script make every unit hold megabytes.
  const size_t scriptLength = _scriptFile ? std::strlen(_scriptFile) : 0;
  if (scriptLength > game_object_c::MAX_UNIT_TEXT) {
    // Told apart from createObject's other refusals (its own reason, keyed under its own name).
    tellOnce(REFUSED_CALL, "createObject script file", [&] {
      return std::string("createObject: ") +
             formatString(game_object_c::UNIT_TEXT_TOO_LONG, "script file", scriptLength, game_object_c::MAX_UNIT_TEXT) +
             "; no unit is made";
    });
    return nullptr;
  }
  if (!hasRoomForUnit("createObject")) return nullptr;
  return objects_->spawnObject(_name, _scriptFile, nullptr, _position, _orientation, _rotation, _iff, _energy, _linear,
                               _angular);
}

void state_game_c::createBullet(int _type, const vec3_c& _position, const mat3x3_c* _orientation,
                                const hpb_c* _rotation, game_object_c* _shooter)
{
  if (!takesValues("createBullet", {_position, _orientation, _rotation})) return;
  mat4x3_c transform;
  if (_orientation)
    transform = mat4x3_c(*_orientation);
  else if (_rotation)
    transform.setRotation(*_rotation);
  else
    transform.setIdentity();
  transform.getTranslation() = _position;
  if (!bullets_) return;
  if (bullets_->getLiveCount() >= MAX_SCRIPT_BULLETS) {
    tellRefused("createBullet", std::string(formatString(TOO_MANY_BULLETS, bullets_->getLiveCount())));
    return;
  }
  bullets_->fire(_type, transform, _shooter);
}

int state_game_c::sendMultiplayerObject(game_object_c* _object)
{
  return session_ ? session_->announceObject(_object) : 0;
}

void state_game_c::noteMultiplayerHit(game_object_c* _victim)
{
  if (session_) session_->noteHit(_victim);
}

void state_game_c::switchMultiplayerSide(game_object_c* _fighter)
{
  if (session_) session_->switchSide(_fighter);
}

namespace {

// The transport of a running session that can send now; null otherwise.
GameNetManager* openTransport(level_session_c* _session)
{
  GameNetManager* net = _session ? _session->getNetManager() : nullptr;
  return net && net->isOpen() ? net : nullptr;
}

}  // namespace

void state_game_c::sendFlightState(game_object_c* _plane, int _state)
{
  GameNetManager* net = openTransport(session_.get());
  // Only a fighter this machine owns reports its state. One still being made (its constructor sets
  // its first state) has no owner yet: the session announces it with that state right after, and
  // the others would drop a state of a unit they do not know yet.
  if (!net || !_plane || _plane->getOwnerID() != int16_t(net->getOwnId())) return;
  game_message::unit_value_s state;
  state.sender = int16_t(net->getOwnId());
  state.uid = _plane->getUID();
  state.value = _state;
  net_message_c message;
  game_message::writeValue(message, state);
  net->send(FLIGHT_STATE_MESSAGE, message, true, false, false);
}

void state_game_c::sendUnitState(game_object_c* _unit)
{
  GameNetManager* net = openTransport(session_.get());
  if (!net || !_unit) return;
  game_message::unit_state_s state;
  state.sender = int16_t(net->getOwnId());
  state.uid = _unit->getUID();
  state.transform = _unit->getTransformation();
  state.linear = _unit->getLinearVelocity();
  state.angular = _unit->getAngularVelocity();
  state.energy = _unit->getEnergy();
  net_message_c message;
  game_message::write(message, state);
  net->send(UNIT_STATE_MESSAGE, message, true, false, false);
}

void state_game_c::sendFiring(game_object_c* _plane, bool _firing)
{
  GameNetManager* net = openTransport(session_.get());
  if (!net || !_plane) return;
  // The trigger as a flag: a byte of its own, 0x80 while the guns fire.
  game_message::unit_value_s firing;
  firing.sender = int16_t(net->getOwnId());
  firing.uid = _plane->getUID();
  firing.value = _firing ? 1 : -1;
  net_message_c message;
  game_message::writeFiring(message, firing);
  net->send(FIRING_MESSAGE, message, true, false, false);
}

int state_game_c::onMultiplayerKill(game_object_c* _victim, game_object_c* _killer)
{
  if (!session_) return 0;
  const int result = session_->reportKill(_victim, _killer);
  if (_victim && _victim->getType() == OBJ_PLAYER_FIGHTER) respawnTime_ = clock_.gameTime + RESPAWN_DELAY;
  return result;
}

int state_game_c::createFormation()
{
  if (!objects_) return 0;
  if (objects_->getFormationCount() >= MAX_LEVEL_FORMATIONS) {
    tellOnce(FORMATION_REFUSED, "createFormation",
             [&] { return std::string(formatString(TOO_MANY_FORMATIONS, MAX_LEVEL_FORMATIONS)); });
    return 0;
  }
  if (!objects_->createFormation(true)) return 0;
  return objects_->getFormationCount();
}

formation_c* state_game_c::numberedFormation(int _number) const
{
  return objects_ && _number >= 1 ? objects_->getFormation(_number - 1) : nullptr;
}

bool state_game_c::deleteFormation(int _number)
{
  formation_c* formation = numberedFormation(_number);
  if (!formation) return false;
  objects_->removeFormation(formation);
  return true;
}

void state_game_c::addToFormation(game_object_c* _object, int _number)
{
  // A script may pass nil for the unit: no member to add.
  if (!_object) return;
  if (formation_c* formation = numberedFormation(_number)) formation->addMember(_object);
}

void state_game_c::updateFormation(int _number)
{
  if (formation_c* formation = numberedFormation(_number)) formation->update();
}

void state_game_c::formationFollowPath(int _number, const char* _pathName)
{
  if (!acceptPathName(this, "formationFollowPath", _pathName)) return;
  if (formation_c* formation = numberedFormation(_number)) formation->followPath(_pathName);
}
