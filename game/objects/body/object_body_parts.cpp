// The moving and painted half of the object body: movable units, wheels and flaps, emitters and
// named parts following the level clock, rotors, the dynamic-lights effect, the light direction
// and damage marks in the vertex colours with their history.

#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/math/quat.h"
#include "foundation/script/script.h"
#include "game/objects/body/object_body.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/scene_tree.h"
#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/shader.h"

namespace {

constexpr float FULL_TURN = 6.2831854820251465f;
// The vertex colour's alpha byte, the fourth in memory.
constexpr uint32_t ALPHA_BYTE = 0xff000000u;

// Sets one pose time on the whole list; in the runs below 0 is the start pose and 1 the end pose.
void setNodesTime(std::vector<entity_c*>& _nodes, float _t)
{
  for (entity_c* node : _nodes) node->setTime(_t);
}

// Visits the children before the node itself, so a node that is both a group and a geometry is
// handed over after its contents. The callback is passed on as an lvalue and not forwarded,
// because one object is called again and again down the tree. A null tree visits nothing.
template <class F>
void forEachGeometry(entity_c* _node, F&& _f)
{
  if (!_node) return;
  if (aggregate_c* group = _node->asAggregate()) {
    for (int i = 0; i < group->countObjects(); ++i) forEachGeometry(group->getObject(i), _f);
  }
  if (geom_object_c* geometry = dynamic_cast<geom_object_c*>(_node)) _f(*geometry);
}

}  // namespace

// --- Keys and binding.

void object_body_c::readPartKeys(script_c& _script)
{
  // The old units go together with their bound nodes, so bindParts has to run again before
  // setMovUnitParameter can turn anything.
  movUnits_.clear();
  for (int i = 0;; ++i) {
    const char* unitName = _script.getArrayString("mov_units", i, nullptr);
    if (!unitName) break;
    const char* nullName = _script.getTableString(unitName, "null", nullptr);
    // An entry without a "null" key is passed over and the reading goes on, while a missing array
    // entry ends it.
    if (!nullName) continue;
    auto unit = std::make_unique<mov_unit_c>();
    unit->nullName = nullName;
    unit->paramName = _script.getTableInt(unitName, "param_name", 0);
    unit->behavior = _script.getTableInt(unitName, "behavior", mov_unit_c::INTERPOLATE);
    unit->minRot = _script.getTableHpb(unitName, "min_rot", hpb_c(0, 0, 0));
    unit->maxRot = _script.getTableHpb(unitName, "max_rot", hpb_c(0, 0, 0));
    unit->rotSpeed = _script.getTableFloat(unitName, "rot_speed", 0.0f);
    movUnits_.push_back(std::move(unit));
  }
  wheelsTime_ = _script.getFloat("wheels_time", DEFAULT_WHEELS_TIME);
  warkocz_ = _script.getString("warkocz", "");
  damageShader_ = _script.getString("damage_shader", DEFAULT_DAMAGE_SHADER);
  damageRadius_ = _script.getFloat("damage_radius", SCRIPT_DAMAGE_RADIUS);
}

void object_body_c::bindParts()
{
  for (auto& unit : movUnits_) {
    // A bound unit is skipped: its node may have been turned since, and reading it again would
    // take the turned pose for the rest pose. After unbindParts the node is null, so the next call
    // finds it and reads the rest rotation anew.
    if (unit->node) continue;
    unit->node = dynamic_cast<null_object_c*>(findEntityByPath(model_, unit->nullName, fourCC("NULL")));
    if (unit->node) unit->initial = unit->node->getRotation();
  }
  emitters_.clear();
  if (aggregate_c* group = model_ ? model_->asAggregate() : nullptr) {
    // Emitters are sought among the direct children of the model's root, so animate does not drive
    // one nested deeper.
    for (int i = 0; i < group->countObjects(); ++i) {
      if (emitter_c* emitter = dynamic_cast<emitter_c*>(group->getObject(i))) emitters_.push_back(emitter);
    }
  }
  findEntitiesByName(wheels_, model_, WHEEL_PREFIX, true);
  findEntitiesByName(flaps_, model_, FLAP_PREFIX, true);
  // With no parts to run, a state left from an earlier binding falls back to the start.
  if (wheels_.empty()) wheelsState_ = PARTS_AT_START;
  if (flaps_.empty()) flapsState_ = PARTS_AT_START;
  namedParts_.clear();
  if (!warkocz_.empty()) findEntitiesByName(namedParts_, model_, warkocz_, true);
}

// Drops the pointers into the model without deleting the nodes. The units keep their script
// values, so bindParts can attach them again; the run states and start times stay as they are.
void object_body_c::unbindParts()
{
  emitters_.clear();
  wheels_.clear();
  flaps_.clear();
  namedParts_.clear();
  for (auto& unit : movUnits_) unit->node = nullptr;
}

// --- Movable units.

void object_body_c::setMovUnitParameter(int _key, float _value)
{
  for (auto& unit : movUnits_) {
    if (!unit->node || unit->paramName != _key) continue;
    hpb_c angles;
    if (unit->behavior == mov_unit_c::INTERPOLATE) {
      // A straight line between the two limits, without clamping: from 0.2 to 1.0 a value of 0.5
      // gives 0.6, and a value of 2 overshoots to 1.8.
      angles = hpb_c(unit->minRot.h + (unit->maxRot.h - unit->minRot.h) * _value,
                     unit->minRot.p + (unit->maxRot.p - unit->minRot.p) * _value,
                     unit->minRot.b + (unit->maxRot.b - unit->minRot.b) * _value);
    } else if (unit->behavior == mov_unit_c::SPIN) {
      // A spinning unit takes its angle from the clock and ignores _value, so it moves as often as
      // this method is called. The product is wrapped in double before it is narrowed, since a
      // float would lose fine steps once the level has run long: time 10 at speed 1 gives about
      // 3.717.
      angles = hpb_c(static_cast<float>(std::fmod(levelTime() * unit->rotSpeed, static_cast<double>(FULL_TURN))), 0, 0);
    } else {
      // No rule turns a unit of another behaviour: its node stays as it is.
      continue;
    }
    // The pose is rebuilt from the rest rotation each time, so repeated calls do not add up.
    // Swapping the factors would turn the node about other axes.
    mat3x3_c turn, initial;
    turn.setRotation(angles);
    initial.setRotation(unit->initial);
    unit->node->setQuaternion(quat_c(turn * initial));
  }
}

// --- Wheels and flaps.

void object_body_c::playForward(std::vector<entity_c*>& _nodes, int& _state, double& _start, bool _instant)
{
  if (_nodes.empty()) {
    _state = PARTS_AT_START;
    return;
  }
  // An instant call also cuts short a run in progress, because updateRun leaves the nodes alone in
  // either resting state.
  if (_instant) {
    setNodesTime(_nodes, 1.0f);
    _state = PARTS_AT_END;
    return;
  }
  const double now = levelTime();
  // A call while already running forward or resting at the end matches neither branch, so repeated
  // calls do not restart the run.
  if (_state == PARTS_AT_START) {
    _start = now;
    _state = PARTS_RUNNING_FORWARD;
  } else if (_state == PARTS_RUNNING_BACK) {
    // Turning round where the run stands: the remaining way back becomes the way forward done.
    _start = 2.0 * now - wheelsTime_ - _start;
    _state = PARTS_RUNNING_FORWARD;
  }
}

void object_body_c::playBackward(std::vector<entity_c*>& _nodes, int& _state, double& _start, bool _instant)
{
  if (_nodes.empty()) {
    _state = PARTS_AT_START;
    return;
  }
  if (_instant) {
    setNodesTime(_nodes, 0.0f);
    _state = PARTS_AT_START;
    return;
  }
  const double now = levelTime();
  if (_state == PARTS_AT_END) {
    _start = now;
    setNodesTime(_nodes, 1.0f);
    _state = PARTS_RUNNING_BACK;
  } else if (_state == PARTS_RUNNING_FORWARD) {
    // Mirrors the elapsed part so the pose does not jump. With a duration of 4, a start of 10 and
    // now 11, the forward run stands at 0.25; the new start is 22 - 4 - 10 = 8, and the way back
    // gives 1 - 3/4 = 0.25 as well.
    _start = 2.0 * now - wheelsTime_ - _start;
    _state = PARTS_RUNNING_BACK;
  }
}

// Derives the pose from the start time rather than adding up steps, so the frame rate does not
// change the length of a run. The resting states fall through both branches.
void object_body_c::updateRun(std::vector<entity_c*>& _nodes, int& _state, double& _start)
{
  const double now = levelTime();
  if (_state == PARTS_RUNNING_FORWARD) {
    const float p = static_cast<float>((now - _start) / wheelsTime_);
    // The tolerance below zero absorbs rounding at the very start. A clock set back before the
    // start, or a duration of 0 whose division gives infinity or NaN, fails the test and ends the
    // run at once.
    if (p >= -FLT_EPSILON && p <= 1.0f) {
      setNodesTime(_nodes, p);
    } else {
      _start = -1.0;
      _state = PARTS_AT_END;
      setNodesTime(_nodes, 1.0f);
    }
  } else if (_state == PARTS_RUNNING_BACK) {
    const float p = 1.0f - static_cast<float>((now - _start) / wheelsTime_);
    if (p >= -FLT_EPSILON && p <= 1.0f) {
      setNodesTime(_nodes, p);
    } else {
      _start = -1.0;
      _state = PARTS_AT_START;
    }
  }
}

void object_body_c::playWheelsForward(bool _instant) { playForward(wheels_, wheelsState_, wheelsStart_, _instant); }
void object_body_c::playWheelsBackward(bool _instant) { playBackward(wheels_, wheelsState_, wheelsStart_, _instant); }
void object_body_c::playFlapsForward(bool _instant) { playForward(flaps_, flapsState_, flapsStart_, _instant); }
void object_body_c::playFlapsBackward(bool _instant) { playBackward(flaps_, flapsState_, flapsStart_, _instant); }
// Poses the nodes without touching the run state, so a run in progress overwrites this at its next
// update.
void object_body_c::setWheelsTime(float _t) { setNodesTime(wheels_, _t); }
void object_body_c::setFlapsTime(float _t) { setNodesTime(flaps_, _t); }

// Wheels and flaps have their own state and start time but share wheelsTime_ as the duration.
void object_body_c::updateWheelsAndFlaps()
{
  updateRun(wheels_, wheelsState_, wheelsStart_);
  updateRun(flaps_, flapsState_, flapsStart_);
}

// --- Per frame.

void object_body_c::animate()
{
  const double now = levelTime();
  // A model animated as a whole gets the time since its own start, and the return keeps the
  // separate clocks below from posing the same nodes again.
  if (model_ && animateMe_) {
    model_->setTime(static_cast<float>(now - modelStartTime_));
    return;
  }
  for (emitter_c* emitter : emitters_) emitter->setTime(static_cast<float>(now));
  // Without a level the rotors get a step of 0.
  rotors_.update(static_cast<float>(now), level_ ? static_cast<float>(level_->getFrameStep()) : 0.0f);
  updateWheelsAndFlaps();
  for (entity_c* part : namedParts_) part->setTime(static_cast<float>(now));
}

// The start moment comes from the same clock that animate passes to the rotors, so the two can be
// compared.
void object_body_c::startRotors(bool _full)
{
  // A spin-up begun while the rotors already run at full speed leaves them there.
  rotors_.start(_full, static_cast<float>(levelTime()));
}

// --- Surfaces.

void object_body_c::showInvisibleParts(bool _hidden)
{
  // True hides the parts and false shows them. Direct children of the root are looked at, not
  // deeper ones.
  aggregate_c* group = model_ ? model_->asAggregate() : nullptr;
  if (!group) return;
  for (int i = 0; i < group->countObjects(); ++i) {
    null_object_c* node = dynamic_cast<null_object_c*>(group->getObject(i));
    if (node && matchNamePrefix(INVISIBLE_PREFIX, node->getName(), false)) node->setFlags(null_object_c::VISIBLE, !_hidden);
  }
}

void object_body_c::setupLights() { setupReflectorLights(model_); }

void object_body_c::setupReflectorLights(entity_c* _tree)
{
  forEachGeometry(_tree, [](geom_object_c& _geometry) {
    for (int i = 0; i < _geometry.countSurfaces(); ++i) {
      surface_c* surface = _geometry.getSurface(static_cast<unsigned>(i));
      if (!surface) continue;
      surface->setAdditivity(false);
      shader_c* shader = surface->getShader();
      // A surface whose shader source has "glass" in its name keeps its shader, yet still loses
      // additivity and gets lighting.
      if (shader && shader->getSource().getName().find("glass") == std::string::npos) {
        shader_c* lights = surface->setShader(DYNAMIC_LIGHTS_SHADER);
        if (lights) lights->setParameter("reflectorTexture", REFLECTOR_TEXTURE);
      }
      surface->enableLighting(true);
    }
  });
}

void object_body_c::setLightVector(const vec3_c& _direction)
{
  // The shaders get the way towards the light, the reverse of its travel: light falling along (0,
  // -1, 0) is passed as (0, 1, 0).
  const vec3_c toLight(-_direction.x, -_direction.y, -_direction.z);
  forEachGeometry(model_, [&](geom_object_c& _geometry) {
    for (int i = 0; i < _geometry.countSurfaces(); ++i) {
      surface_c* surface = _geometry.getSurface(static_cast<unsigned>(i));
      if (surface && surface->getShader()) surface->getShader()->setParameter("lightVec", toLight, 1.0f);
    }
  });
}

// --- Damage marks.

bool object_body_c::takeMarkTurn(int _period)
{
  // A call turned away here does not advance the counter.
  const int quality = level_ ? level_->getLodQuality() : level_services_c::DEFAULT_LOD_QUALITY;
  if (quality < MIN_MARK_QUALITY || !model_) return false;
  // The counter may come from a saved or a peer's record, up to INT_MAX: past it the count starts
  // again at 0.
  const int turn = damageMarkCounter_;
  damageMarkCounter_ = turn < std::numeric_limits<int>::max() ? turn + 1 : 0;
  // With a period of 3, turns 0, 3 and 6 paint and the others do not. The period must not be 0, as
  // it is a divisor.
  return turn % _period == 0;
}

void object_body_c::addDamageMark(const vec3_c& _point)
{
  if (!takeMarkTurn(damageMarkPeriod_)) return;
  // The world point is brought into model space, so a mark kept in the history still fits after
  // the body has moved.
  mat4x3_c toModel = model_->getWorldTransformation();
  toModel.invert();
  const vec3_c local = _point * toModel;
  // A point that reached no markable vertex is not remembered.
  if (paintDamage(model_, local)) history_.add(local);
}

bool object_body_c::paintDamage(entity_c* _node, const vec3_c& _point)
{
  if (!_node) return false;
  bool painted = false;
  if (aggregate_c* group = _node->asAggregate()) {
    // The recursive call stands before the ||, so it runs even after an earlier child was painted;
    // the other way round the remaining children would be skipped.
    for (int i = 0; i < group->countObjects(); ++i) painted = paintDamage(group->getObject(i), _point) || painted;
  }
  geom_object_c* geometry = dynamic_cast<geom_object_c*>(_node);
  if (!geometry) return painted;

  aa_box_c bounds;
  for (int m = 0; m < geometry->countModels(); ++m) {
    if (model_c* part = geometry->getModel(static_cast<unsigned>(m))) bounds.merge(bounds, part->computeBoundingBox());
  }
  if (!bounds.isValid()) return painted;
  // A cheap test against the box widened by the radius spares the vertex loops: with a box ending
  // at x = 2 and a radius of 0.5, a point at 2.6 is refused and one at 2.4 goes on.
  const float r = damageRadius_;
  if (_point.x < bounds.min.x - r || _point.x > bounds.max.x + r || _point.y < bounds.min.y - r ||
      _point.y > bounds.max.y + r || _point.z < bounds.min.z - r || _point.z > bounds.max.z + r) {
    return painted;
  }
  const float radius2 = r * r;
  for (int m = 0; m < geometry->countModels(); ++m) {
    model_c* part = geometry->getModel(static_cast<unsigned>(m));
    if (!part) continue;
    const auto& shared = part->getGeometrySource().getMeshes();
    // Which meshes take marks and hold a vertex in reach, before anything is copied.
    std::vector<size_t> hits;
    for (size_t i = 0; i < shared.size(); ++i) {
      const q7e::mesh_c* mesh = shared[i].get();
      surface_c* surface = part->getSurface(static_cast<int>(i));
      shader_c* shader = surface ? surface->getShader() : nullptr;
      // Colours are written by vertex index further down, so a mesh with fewer colours than
      // positions has to be refused here.
      if (!mesh || mesh->colors.size() < mesh->positions.size() || !shader) continue;
      // Compares the start of the name, so shaders with a longer name after the same prefix take
      // marks too.
      if (shader->getSource().getName().compare(0, damageShader_.size(), damageShader_) != 0) continue;
      for (const vec3_c& position : mesh->positions) {
        const vec3_c d = position - _point;
        if (d.x * d.x + d.y * d.y + d.z * d.z < radius2) {
          hits.push_back(i);
          break;
        }
      }
    }
    if (hits.empty()) continue;
    // A mesh shared with another body is copied once, so only this body shows the mark.
    auto& meshes = part->modifyMeshes().getMeshes();
    // The indices were gathered from the shared list, so this relies on the modifiable list having
    // the same order.
    for (size_t i : hits) {
      q7e::mesh_c& mesh = *meshes[i];
      for (size_t v = 0; v < mesh.positions.size(); ++v) {
        const vec3_c d = mesh.positions[v] - _point;
        // Fills the alpha byte and leaves the other three alone: 0x20804020 becomes 0xff804020.
        // Overlapping marks therefore do not build up.
        if (d.x * d.x + d.y * d.y + d.z * d.z < radius2) mesh.colors[v] |= ALPHA_BYTE;
      }
    }
    painted = true;
  }
  return painted;
}

void object_body_c::restoreDamageMarks()
{
  // A period of 1 lets every turn through, though the quality check still applies and the counter
  // moves on by one per point. Painting goes past addDamageMark, so the history does not grow
  // while it is being walked.
  for (const vec3_c& point : history_.getPoints()) {
    if (takeMarkTurn(1)) paintDamage(model_, point);
  }
}
