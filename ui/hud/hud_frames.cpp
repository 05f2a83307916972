// The target frames of the heads-up display, its gunsights and lock sights, the candidate and the
// lock, the heads-up map and the artificial horizon. World points are placed on the frames scene
// by view 0's camera: projected, divided by w, then spread over the scene's plane at depth 5.2.

#include <cmath>
#include <limits>

#include "foundation/math/euler.h"
#include "foundation/math/scalar.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/util/scene_tree.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/texture_map.h"
#include "ui/hud/hud.h"

namespace {

// The frames scene spreads projected x and y over these factors.
constexpr float SPREAD_X = 4.0f, SPREAD_Y = 3.0f;
// A unit's frame shows only beyond this view depth.
constexpr float UNIT_MIN_DEPTH = 0.99f;
// Labels: the view depth they need, and their offset from the frame's centre.
constexpr float LABEL_MIN_DEPTH = 10.0f;
// Viewport fractions subtracted from the frame's centre, so a point projected to the exact middle
// of the view gets its label at (0.485, 0.46).
constexpr float LABEL_SHIFT_X = 0.015f, LABEL_SHIFT_Y = 0.04f;
// The map: the largest offset drawn (world units) and world units to map units.
constexpr float MAP_REACH = 2500.0f;
// At MAP_REACH this gives 2500 * 0.0004 = 1 map unit, before mapScale_ is applied.
constexpr float MAP_FACTOR = 0.0004f;
// World units the map texture shows from side to side. It is twice MAP_REACH, so the texture and
// the markers cover the same stretch of world; change the two together.
constexpr float MAP_TEXTURE_SPAN = 5000.0f;
// How far (frames-scene units) the reference point may be from a frame under the gunsight.
constexpr float SIGHT_CATCH = 0.2f;
// The player marker: the variant-3 map marker of the friend kind.
constexpr size_t PLAYER_MARKER = 15;
// Bits of the sight flags.
constexpr int SIGHT_FLAG_ALTERNATE = 1, SIGHT_FLAG_HIDDEN = 2, SIGHT_FLAG_TRACK = 4;

// The category of flying units: their frames are the air kinds.
bool isAirUnit(const game_object_c& _unit)
{
  // The category is compared as a whole value, not as a set of bits, so a combination of these
  // numbers would not count as flying.
  const uint32_t category = _unit.getCategory();
  return category == 16 || category == 1024 || category == 4096;
}

// Normal and candidate frames share one arrow and one marker and only the lock has its own, so
// passing under the gunsight does not rebuild them.
int variantClass(int _variant) { return _variant == hud_c::VARIANT_LOCKED ? 2 : 1; }

}  // namespace

// The map keeps ownership. The pointer holds until that frame is erased, so look it up again by id
// rather than storing it.
hud_frame_c* hud_c::findFrame(int _id) const
{
  const auto found = frames_.find(_id);
  return found == frames_.end() ? nullptr : found->second.get();
}

// An index outside the list gives null, which cloneIntoFrames passes on. A short or empty model
// list therefore leaves frames without that part instead of failing.
null_object_c* hud_c::prototype(const std::vector<std::unique_ptr<null_object_c>>& _list, int _index)
{
  return _index >= 0 && _index < int(_list.size()) ? _list[_index].get() : nullptr;
}

// The scene gets a plain pointer while the caller owns the clone, and destroying the clone removes
// it from the scene. The result is null without a prototype or a frames scene, so callers test
// each part before using it.
std::unique_ptr<null_object_c> hud_c::cloneIntoFrames(const null_object_c* _prototype)
{
  if (!_prototype || !framesScene_) return nullptr;
  std::unique_ptr<null_object_c> made(_prototype->clone());
  swapTextures(made.get());
  framesScene_->addObject(made.get());
  return made;
}

// The returned z is the undivided w, which callers use as view depth; it is negative for a point
// behind the camera. Without a camera the result is all zeros.
vec3_c hud_c::project(const vec3_c& _point)
{
  camera_c* camera = level_.getViewCamera(0);
  if (!camera) return vec3_c(0, 0, 0);
  const vec4_c r = vec4_c(_point.x, _point.y, _point.z, 1.0f) * camera->getViewProjectionMatrix();
  // A point in the camera's own plane (w 0) keeps its undivided direction.
  if (r.w == 1.0f || r.w == 0.0f) return vec3_c(r.x, r.y, r.w);
  return vec3_c(r.x / r.w, r.y / r.w, r.w);
}

// Takes frames-scene coordinates, already spread, and finds where the ray from the centre through
// the point meets the visible rectangle. The two diagonals of the rectangle split the plane into
// four sectors, one per edge.
hud_edge_s hud_c::edgeArrow(float _x, float _y, bool _behind)
{
  hud_edge_s edge;
  if (_x == 0.0f && _y == 0.0f) {
    // Straight ahead or straight behind: no direction to follow, so the arrow sits at the bottom
    // edge's centre pointing down (in front it is never beyond an edge).
    edge.point = vec2_c(0.0f, -HALF_HEIGHT);
    edge.roll = PI_F;
    edge.beyond = _behind;
    return edge;
  }
  const float slope = HALF_HEIGHT / HALF_WIDTH;
  // Top sector: y is above both diagonals and therefore positive, so the division is sound. In the
  // right and left sectors x cannot be 0, and in the bottom one y cannot be, because the origin
  // was handled above.
  if (_y >= -slope * _x && _y > slope * _x) {
    edge.point = vec2_c(HALF_HEIGHT * _x / _y, HALF_HEIGHT);
    edge.beyond = _y > HALF_HEIGHT;
  } else if (_y >= -slope * _x) {
    edge.point = vec2_c(HALF_WIDTH, HALF_WIDTH * _y / _x);
    edge.beyond = _x > HALF_WIDTH;
  } else if (_y < slope * _x) {
    edge.point = vec2_c(-HALF_HEIGHT * _x / _y, -HALF_HEIGHT);
    edge.beyond = _y < -HALF_HEIGHT;
  } else {
    edge.point = vec2_c(-HALF_WIDTH, -HALF_WIDTH * _y / _x);
    edge.beyond = _x < -HALF_WIDTH;
  }
  // Dividing by a negative w mirrors the projected point through the centre, so both the edge
  // point and the roll are turned round again. A point behind is beyond the edge even if its
  // projection falls inside the rectangle.
  if (_behind) {
    edge.point = vec2_c(-edge.point.x, -edge.point.y);
    edge.roll = std::atan2(_x, -_y);
    edge.beyond = true;
  } else {
    // Roll 0 points up and positive roll turns left: a point straight to the right gives atan2(-x,
    // 0), which is minus a quarter turn.
    edge.roll = std::atan2(-_x, _y);
  }
  return edge;
}

// Stores the inputs for updateSights and decides which frames exist. Frames that carry over are
// not moved here; updateSights places them, so it has to run afterwards.
void hud_c::update(const std::vector<game_object_c*>& _units, int _sightMode, int _sightFlags, bool _lockTrigger,
                   const vec3_c& _aimPoint, const vec3_c& _sightPoint, const vec3_c& _trackPoint,
                   game_object_c* _target, int _lockSight, game_object_c* _weaponTarget)
{
  lockTrigger_ = _lockTrigger;
  sightMode_ = _sightMode;
  sightFlags_ = _sightFlags;
  aimPoint_ = _aimPoint;
  sightPoint_ = _sightPoint;
  trackPoint_ = _trackPoint;
  firstTarget_ = _target;
  secondTarget_ = _weaponTarget;
  // The weapon's target takes precedence over the plain one. While either is set, updateCandidate
  // follows it and ignores what lies under the gunsight.
  designatedTarget_ = _weaponTarget ? _weaponTarget : _target;
  if (_lockSight != 0 && _weaponTarget) {
    lockSight_ = _lockSight;
    lockTargetPosition_ = _weaponTarget->getPosition();
  } else {
    lockSight_ = 0;
  }

  // Cloned once, on the first update at which both the scene and the prototype are there; later
  // updates only place and scale it.
  if (!playerMarker_ && framesScene_ && frameExtras_.size() > PLAYER_MARKER && frameExtras_[PLAYER_MARKER])
    playerMarker_ = cloneIntoFrames(frameExtras_[PLAYER_MARKER].get());
  if (playerMarker_) {
    playerMarker_->setTranslation(mapCentre_);
    playerMarker_->setScale(markerScale_);
  }

  // Frames of units still reported carry over; new units get an automatic frame.
  std::swap(frames_, framesSpare_);
  for (game_object_c* unit : _units) {
    // A dead unit's frame is not carried over here. If it was marked or locked, the last loop
    // still puts it back, and updateSights erases it.
    if (!unit || unit->isDead()) continue;
    const int id = int(unit->getUID());
    const auto spare = framesSpare_.find(id);
    if (spare != framesSpare_.end()) {
      frames_[id] = std::move(spare->second);
      // The moved-from entry must go, because the loop over the leftovers dereferences every
      // pointer it finds.
      framesSpare_.erase(spare);
      continue;
    }
    if (frames_.count(id)) continue;  // reported twice
    auto frame = std::make_unique<hud_frame_c>();
    frame->object = unit;
    hud_frame_c& made = *frame;
    frames_[id] = std::move(frame);
    // Only flying units are divided by IFF, negative being the enemy; every other reported unit
    // gets the ground kind.
    const int kind = !isAirUnit(*unit) ? KIND_GROUND_ENEMY : unit->getIFF() < 0 ? KIND_AIR_ENEMY : KIND_AIR_FRIEND;
    updateFrame(made, kind, VARIANT_NORMAL);
  }
  // Unreported automatic frames go unless locked; marked frames stay.
  for (auto& entry : framesSpare_) {
    const hud_frame_c& frame = *entry.second;
    const bool automatic =
        frame.kind == KIND_AIR_ENEMY || frame.kind == KIND_GROUND_ENEMY || frame.kind == KIND_AIR_FRIEND;
    // Being the candidate does not save an automatic frame. updateCandidate notices the missing id
    // and clears it.
    if (automatic && frame.variant != VARIANT_LOCKED) continue;
    frames_[entry.first] = std::move(entry.second);
  }
  framesSpare_.clear();
}

// Rebuilds the parts whose kind or variant changed, then places all of them from view 0. A new
// frame has kind 0 and variant 0, so its first call builds everything. Nothing happens for a dead
// unit.
void hud_c::updateFrame(hud_frame_c& _frame, int _kind, int _variant)
{
  if (_frame.object && _frame.object->isDead()) return;

  if (_kind != _frame.kind || _variant != _frame.variant) {
    // The energy node lives inside the model, so its pointer is cleared together with it and
    // looked up again in the new clone.
    _frame.model.reset();
    _frame.energyNode = nullptr;
    _frame.model = cloneIntoFrames(prototype(frameModels_, MODELS_PER_KIND * (_kind - 1) + (_variant - 1)));
    if (_frame.model && _frame.model->asAggregate()) _frame.energyNode = findEntityByPath(_frame.model.get(), "energy");
  }
  if (_kind != _frame.kind || variantClass(_variant) != variantClass(_frame.variant)) {
    _frame.arrow.reset();
    _frame.marker.reset();
    // Within a kind the extras are ordered as two arrows, then two markers, the normal one first
    // in each pair. A locked frame (c = 2) uses base + 1 and base + 3.
    const int base = EXTRAS_PER_KIND * (_kind - 1), c = variantClass(_variant);
    _frame.arrow = cloneIntoFrames(prototype(frameExtras_, base + c - 1));
    _frame.marker = cloneIntoFrames(prototype(frameExtras_, base + c + 1));
  }
  // Stored only now, since both comparisons above need the old kind and variant.
  _frame.variant = _variant;
  _frame.kind = _kind;

  camera_c* camera = level_.getViewCamera(0);
  if (!camera) {
    // Nothing to place against: the frame waits hidden for a view.
    for (null_object_c* part : {_frame.model.get(), _frame.arrow.get(), _frame.marker.get()})
      if (part) part->setVisibility(false);
    _frame.showLabel = false;
    return;
  }
  const vec3_c point = _frame.object ? _frame.object->getPosition() : _frame.position;
  const float minDepth = _frame.object ? UNIT_MIN_DEPTH : _frame.radius;
  const vec3_c eye = camera->getWorldPosition();
  _frame.distance = (point - eye).getMagnitude();
  const vec3_c projected = project(point);
  const float x = projected.x, y = projected.y, w = projected.z;

  // Only a plain ground enemy is hidden by distance. Once it is the candidate or locked, its
  // frame, arrow and marker show at any range.
  const bool limited = _kind == KIND_GROUND_ENEMY && _variant == VARIANT_NORMAL;
  const bool inRange = !limited || _frame.distance < GROUND_RANGE;

  _frame.showLabel = w > LABEL_MIN_DEPTH && _variant > VARIANT_NORMAL;
  // Projected coordinates run from -1 to 1 with y upwards, while viewport fractions run from 0 to
  // 1 with y downwards, hence the flipped sign.
  _frame.labelPosition = vec2_c((x + 1.0f) * 0.5f - LABEL_SHIFT_X, 0.5f - y * 0.5f - LABEL_SHIFT_Y);

  const float X = SPREAD_X * x, Y = SPREAD_Y * y;
  if (_frame.model) {
    _frame.model->setTime(float(now()));
    // The depth test also hides the model of a unit behind the camera, where w is negative.
    _frame.model->setVisibility(w > minDepth && inRange);
    _frame.model->setTranslation(vec3_c(X, Y, FRAMES_DEPTH));
    if (_frame.object && _frame.energyNode) _frame.energyNode->setScale(vec3_c(_frame.object->getNormalizedEnergy(), 1, 1));
  }

  if (_frame.arrow) {
    const hud_edge_s edge = edgeArrow(X, Y, w < 0.0f);
    _frame.arrow->setTranslation(vec3_c(edge.point.x, edge.point.y, FRAMES_DEPTH));
    _frame.arrow->setRotation(hpb_c(0, 0, edge.roll));
    // Uses the distance, not the view depth, so that the arrow can still lead to a point behind
    // the camera.
    _frame.arrow->setVisibility(edge.beyond && _frame.distance > minDepth && inRange);
  }

  if (_frame.marker) {
    if (!inRange) {
      _frame.marker->setVisibility(false);
      return;
    }
    // Heading-up: the offset turns by minus the camera's heading.
    vec3_c offset = point - eye;
    mat3x3_c turn;
    turn.setRotation(hpb_c(-hpb_c(camera->getWorldOrientation()).h, 0, 0));
    offset = offset * turn;
    // Scaling by the larger axis holds the marker within a square and keeps its direction. An
    // offset of x 5000, z 1000 is halved to 2500 and 500, which puts the marker 1 and 0.2 map
    // units from the centre at mapScale_ 1.
    const float largest = std::max(std::fabs(offset.x), std::fabs(offset.z));
    if (largest > MAP_REACH) offset = offset * (MAP_REACH / largest);
    _frame.marker->setTranslation(vec3_c(mapCentre_.x + offset.x * MAP_FACTOR * mapScale_,
                                         mapCentre_.y + offset.z * MAP_FACTOR * mapScale_, mapCentre_.z));
    _frame.marker->setScale(markerScale_);
    _frame.marker->setVisibility(true);
  }
}

void hud_c::placeSight(null_object_c& _sight, const vec3_c& _place)
{
  _sight.setTranslation(_place);
  // This is called on every update, so the sight is added only while it has no owner.
  if (framesScene_ && !_sight.getOwner()) framesScene_->addObject(&_sight);
}

// Works on what the last update() stored. The frames are placed first because updateCandidate
// compares the positions of their models with the reference point.
void hud_c::updateSights()
{
  for (auto it = frames_.begin(); it != frames_.end();) {
    hud_frame_c& frame = *it->second;
    if (frame.object && frame.object->isDead()) {
      it = frames_.erase(it);
      continue;
    }
    updateFrame(frame, frame.kind, frame.variant);
    ++it;
  }

  const auto onFrames = [this](const vec3_c& _point) {
    const vec3_c projected = project(_point);
    return vec3_c(SPREAD_X * projected.x, SPREAD_Y * projected.y, FRAMES_DEPTH);
  };
  const vec3_c a = onFrames(aimPoint_), b = onFrames(sightPoint_), c = onFrames(trackPoint_);

  if (framesScene_ && gunsights_.size() >= 4 && gunsights_[0] && gunsights_[1] && gunsights_[2] && gunsights_[3]) {
    // Read before the sight is moved; the debug text shows how far the track point has shifted
    // since the previous call.
    const vec3_c previous = gunsights_[2]->getTranslation();
    placeSight(*gunsights_[0], a);
    placeSight(*gunsights_[1], sightMode_ != 0 ? b : a);
    placeSight(*gunsights_[2], c);
    placeSight(*gunsights_[3], c);
    level_.addDebugText(0.9f, 0.9f, formatString("%.3f", (previous - c).getMagnitude()).c_str());
    const bool hidden = (sightFlags_ & SIGHT_FLAG_HIDDEN) != 0;
    const bool track = (sightFlags_ & SIGHT_FLAG_TRACK) != 0, alternate = (sightFlags_ & SIGHT_FLAG_ALTERNATE) != 0;
    gunsights_[0]->setVisibility(!hidden && sightMode_ == 2);
    gunsights_[1]->setVisibility(!hidden);
    gunsights_[2]->setVisibility(!hidden && track && !alternate);
    gunsights_[3]->setVisibility(!hidden && track && alternate);
  }
  for (size_t i = 4; i < gunsights_.size() && gunsights_[i]; ++i) {
    // Lock sights start at index 4, so lockSight_ 3 shows the first of them. The value 0 gives
    // index 1, which this loop never reaches, and so hides them all.
    const bool shown = int(i) == lockSight_ + 1;
    if (shown) placeSight(*gunsights_[i], onFrames(lockTargetPosition_));
    gunsights_[i]->setVisibility(shown);
  }

  // Mode 1 catches frames at the sight point, the other modes at the aim point, including mode 2,
  // where both sights are shown.
  updateCandidate(sightMode_ == 1 ? b : a);

  if (camera_c* camera = level_.getViewCamera(0)) {
    updateMapTexture(*camera);
    updateHorizon(*camera);
  }
}

// Moves frames between normal, candidate and locked. A candidate is kept until it is dropped or
// locked, so a second frame under the gunsight cannot take its place. Either change lets the
// search at the end pick a new one in the same call.
void hud_c::updateCandidate(const vec3_c& _reference)
{
  const auto underSight = [&](const hud_frame_c& _frame) {
    const vec3_c& at = _frame.model->getTranslation();
    return std::fabs(at.x - _reference.x) < SIGHT_CATCH && std::fabs(at.y - _reference.y) < SIGHT_CATCH;
  };

  // Frames can be erased elsewhere without touching these ids, so both are checked against the map
  // before use. Id 0 means none.
  if (lockedId_) {
    const hud_frame_c* locked = findFrame(lockedId_);
    if (!locked || !locked->model) {
      lockedId_ = 0;
      lockedObject_ = nullptr;
    }
  }
  if (candidateId_) {
    hud_frame_c* candidate = findFrame(candidateId_);
    if (!candidate || !candidate->model) {
      candidateId_ = 0;
    } else {
      const vec3_c& at = candidate->model->getTranslation();
      const bool dropped = designatedTarget_ ? designatedTarget_ != candidate->object
                                             : std::fabs(_reference.x - at.x) > SIGHT_CATCH ||
                                                   std::fabs(_reference.y - at.y) > SIGHT_CATCH;
      if (dropped) {
        candidateId_ = 0;
        // This replaces the model that `at` refers into, so `at` must not be read after this call.
        updateFrame(*candidate, candidate->kind, VARIANT_NORMAL);
      } else if (lockTrigger_ && candidate->object && candidate->object->getIFF() < 0) {
        // There is one lock at a time: the previous frame returns to normal before the new one
        // takes over. Areas have no unit and so can become candidates but never be locked.
        if (hud_frame_c* previous = lockedId_ ? findFrame(lockedId_) : nullptr)
          updateFrame(*previous, previous->kind, VARIANT_NORMAL);
        lockedId_ = candidateId_;
        candidateId_ = 0;
        lockedObject_ = candidate->object;
        updateFrame(*candidate, candidate->kind, VARIANT_LOCKED);
      }
    }
  }
  if (candidateId_) return;
  for (auto& entry : frames_) {
    hud_frame_c& frame = *entry.second;
    if ((lockedId_ && entry.first == lockedId_) || !frame.model) continue;
    // A designated target is matched by its unit wherever it stands on the screen; the gunsight
    // box counts only without one.
    const bool chosen = designatedTarget_ ? frame.object == designatedTarget_ : underSight(frame);
    if (!chosen) continue;
    candidateId_ = entry.first;
    updateFrame(frame, frame.kind, VARIANT_CANDIDATE);
    break;
  }
}

void hud_c::updateMapTexture(camera_c& _camera)
{
  // A range of 0 (or less) from a script would make the texture transform infinite: the map then
  // keeps its last placement.
  if (!mapNode_ || !mapSurface_ || !(mapRange_ > 0.0f)) return;
  const vec3_c eye = _camera.getWorldPosition();
  const float heading = hpb_c(_camera.getWorldOrientation()).h;
  const float zoom = MAP_TEXTURE_SPAN / mapRange_;
  mat4x3_c transform, step;
  // The order matters: the texture's centre moves to the origin, is turned and zoomed there, then
  // moves to the camera's place on the map. With a range of 20000 and the eye at x 5000, z 2000,
  // the zoom is 0.25 and the centre lands at (0.75, 0.4).
  transform.setTranslation(vec3_c(-0.5f, -0.5f, 0.0f));
  step.setRotation(hpb_c(0, 0, heading));
  transform *= step;
  step.setScale(vec3_c(zoom, zoom, 1.0f));
  transform *= step;
  step.setTranslation(vec3_c(0.5f + eye.x / mapRange_, 0.5f - eye.z / mapRange_, 0.0f));
  transform *= step;
  if (map_c* map = mapSurface_->getColorMap(0)) {
    map->setTransformation(&transform);
    map->setLinearFiltering(false);
  }
  if (mapSurface2_)
    if (map_c* map = mapSurface2_->getColorMap(0)) map->setTransformation(&transform);
}

void hud_c::updateHorizon(camera_c& _camera)
{
  if (!horizonNodes_[0] || !horizonNodes_[1] || !horizonSurfaces_[0] || !horizonSurfaces_[1]) return;
  const hpb_c angles(_camera.getWorldOrientation());
  // Turned against the camera's bank, so that the horizon stays level while the view rolls.
  horizonNodes_[1]->setRotation(hpb_c(0, 0, -angles.b));
  mat4x3_c shift;
  if (map_c* map = horizonSurfaces_[1]->getColorMap(0)) {
    // Pitch slides the second texture by half its height for a quarter turn; heading slides the
    // first by its full width for a whole turn.
    shift.setTranslation(vec3_c(0.0f, angles.p / PI_F, 0.0f));
    map->setTransformation(&shift);
    map->setLinearFiltering(false);
  }
  if (map_c* map = horizonSurfaces_[0]->getColorMap(0)) {
    shift.setTranslation(vec3_c(angles.h / (2.0f * PI_F), 0.0f, 0.0f));
    map->setTransformation(&shift);
  }
}

// Returns the id to hand to markOff, or 0 if nothing was marked. A unit that already has a frame
// keeps it and only changes kind.
int hud_c::markObjective(game_object_c* _unit)
{
  if (!framesScene_ || !_unit || _unit->isDead()) return 0;
  const int id = int(_unit->getUID());
  hud_frame_c* frame = findFrame(id);
  if (!frame) {
    auto made = std::make_unique<hud_frame_c>();
    made->object = _unit;
    frame = made.get();
    frames_[id] = std::move(made);
  }
  // These kinds are not automatic ones, so update() keeps the frame even when the unit is no
  // longer reported. An existing candidate or lock variant is kept.
  const int kind = _unit->getIFF() >= 0 ? KIND_FRIEND : isAirUnit(*_unit) ? KIND_OBJECTIVE_AIR : KIND_OBJECTIVE_GROUND;
  updateFrame(*frame, kind, frame->variant ? frame->variant : VARIANT_NORMAL);
  return id;
}

size_t hud_c::countAreaMarks() const
{
  // Areas have the negative ids, so they come first in the map: at most MAX_AREA_MARKS steps.
  size_t count = 0;
  for (auto it = frames_.begin(); it != frames_.end() && it->first < 0; ++it) ++count;
  return count;
}

std::string hud_c::scriptName() const
{
  const script_c* script = level_.getScript();
  return script && !script->getFileName().empty() ? toldText(script->getFileName()) : std::string("level");
}

int hud_c::markArea(const vec3_c& _centre, float _radius)
{
  if (!framesScene_) return 0;
  if (countAreaMarks() >= MAX_AREA_MARKS) {
    areasRefused_.say([&] { return std::string(formatString(TOO_MANY_AREAS, scriptName().c_str(), MAX_AREA_MARKS)); });
    return 0;
  }
  // Ids count down from -1; after the most negative one they start again at -1, past the ids held.
  int id = nextAreaId_ > std::numeric_limits<int>::min() ? nextAreaId_ - 1 : -1;
  while (frames_.count(id)) id = id > std::numeric_limits<int>::min() ? id - 1 : -1;
  // Holds the last id given out. Counting on from it, rather than taking the first free id, keeps
  // a released id from soon naming a different area.
  nextAreaId_ = id;
  auto made = std::make_unique<hud_frame_c>();
  made->position = _centre;
  made->radius = _radius;
  hud_frame_c& frame = *made;
  // Moving the pointer into the map does not move the frame itself, so the reference stays valid
  // for the call below.
  frames_[id] = std::move(made);
  updateFrame(frame, KIND_AREA, VARIANT_NORMAL);
  return id;
}

// An unknown id does nothing. A lock or candidate on the erased frame is cleared by the next
// updateCandidate, and a unit still reported gets a new automatic frame from update().
void hud_c::markOff(int _id) { frames_.erase(_id); }

void hud_c::forgetObject(game_object_c* _object)
{
  // Area frames have a null object, so without this test a null argument would erase all of them
  // in the loop below.
  if (!_object) return;
  if (firstTarget_ == _object) firstTarget_ = nullptr;
  if (secondTarget_ == _object) secondTarget_ = nullptr;
  if (designatedTarget_ == _object) designatedTarget_ = nullptr;
  if (lockedObject_ == _object) lockedObject_ = nullptr;
  // A frame of the unit goes with it (the unit may be freed before the next frame's look at it).
  for (auto* frames : {&frames_, &framesSpare_})
    for (auto it = frames->begin(); it != frames->end();)
      it = it->second && it->second->object == _object ? frames->erase(it) : std::next(it);
}

void hud_c::showHorizon(bool _first, bool _second)
{
  if (horizonNodes_[0]) horizonNodes_[0]->setVisibility(_first);
  if (horizonNodes_[1]) horizonNodes_[1]->setVisibility(_second);
}
