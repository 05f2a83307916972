/*
 * Draws trails behind moving entities as crossed triangle strips whose vertices are laid in world
 * space. The manager owns the trails by id and updates them each frame; a trail takes its
 * parameters from its parent's name and has ribbons only while the camera is, or was lately, near.
 * The ribbons add a sample each time the parent has moved far enough and rewrite their meshes
 * then, while the shader gets the time and the moving end at every update. Removing a trail only
 * detaches it: its ribbons live on for up to a lifetime, and then the manager erases it.
 */
#include "game/mission/sky/managed_trails.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <boost/shared_ptr.hpp>

#include "foundation/text/string.h"
#include "render/geometry_source.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/shader.h"

const char* const TRAIL_WITHOUT_PARENT_ERROR = "Attempt to create 'managed_trail_c' without parent";
const char* const BAD_TRAIL_PARAMETERS_ERROR = "Bad trail parameters in object: %s (%s)";

namespace {

// At least the smallest value; NaN becomes the smallest value too.
float atLeast(float _value, float _least) { return _value >= _least ? _value : _least; }

}  // namespace

// --- Ribbons.

trail_ribbons_c::trail_ribbons_c(entity_c& _parent, int _samples, float _width, float _lifetime, float _distance,
                                 const std::string& _texture, const std::string& _shader)
    : samples_(std::max(_samples, 1)), width_(atLeast(_width, MIN_VALUE)), lifetime_(atLeast(_lifetime, MIN_VALUE)),
      distance_(atLeast(_distance, MIN_VALUE))
{
  const std::string modelName = formatString(MODEL_NAME, samples_).c_str();
  // Half the size of the bounding box: the full run of samples plus half the width, so 10 samples
  // 2 apart and 1 wide give 20.5.
  const float h = float(samples_) * distance_ + width_ * 0.5f;
  aggregate_c* container = _parent.getOwner();
  for (std::unique_ptr<geom_object_c>& object : objects_) {
    object.reset(new geom_object_c(OBJECT_NAME));
    geometry_source_c source(modelName);
    source.setFormat(vertex_format_c(1, 0, 1, 0, 1));
    // The mesh starts empty; writeMeshes() fills it.
    source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP)));
    std::unique_ptr<model_c> model(new model_c(modelName.c_str(), source, true, false));
    model_c* heldModel = object->addModel(model.get());
    model.release();
    std::unique_ptr<surface_c> surface(new surface_c(OBJECT_NAME));
    surface->setColorMap(0, _texture.c_str());
    surface->setShader(_shader.c_str());
    surface_c* heldSurface = object->addSurface(surface.get());
    surface.release();
    heldModel->setSurface(0, heldSurface);
    if (container) container->addObject(object.get());
    object->setParent(&_parent);
    // Set last: the vertices are world positions, so bounds computed from them would be wrong.
    object->setBoundingBox(aa_box_c(vec3_c(-h, -h, -h), vec3_c(h, h, h)));
  }
  // One slot more than samples_, because head_ can reach samples_ and the moving sample sits in
  // that slot.
  sampleList_.resize(size_t(samples_) + 1);
  for (auto& ribbon : edges_)
    for (vec3_c& point : ribbon) point = vec3_c(0, 0, 0);
}

trail_ribbons_c::~trail_ribbons_c() = default;

void trail_ribbons_c::update(float _time)
{
  const float dt = _time - lastUpdate_;
  lastUpdate_ = _time;
  if (dt >= 0.0f) {
    currentTime_ += dt;
  } else {
    // Time went back, as after loading: the trail starts anew.
    currentTime_ = _time;
    lastSampleTime_ = RESET_TIME;
    takePosition_ = true;
  }
  // The order matters: the cross-section measures the way moved from the last sample's position,
  // which addSample() may then replace, and the parameters send the edges just computed.
  computeCrossSection();
  addSample();
  setParameters();
}

void trail_ribbons_c::computeCrossSection()
{
  geom_object_c& first = *objects_[0];
  const vec3_c position = first.getWorldPosition();
  const vec3_c moved = position - lastSamplePosition_;
  // A parent that has hardly moved since the last sample gives no usable direction, so the former
  // edges are kept.
  if (std::fabs(moved.x) < MIN_VALUE && std::fabs(moved.y) < MIN_VALUE && std::fabs(moved.z) < MIN_VALUE) return;
  // The last sample in the ribbon's own frame lies behind it: the negation is the way it moves.
  const vec3_c direction = -(lastSamplePosition_ * first.getInverseWorldTransformation());
  const float heading = std::atan2(direction.x, direction.z);
  const float pitch = std::atan2(-direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z));
  const float half = width_ * 0.5f;
  const float ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
  // Ribbon 0 lies across the heading, ribbon 1 across the pitch.
  const vec3_c local[RIBBONS][2] = {{vec3_c(half * ch, 0, -half * sh), vec3_c(-half * ch, 0, half * sh)},
                                    {vec3_c(0, half * cp, half * sp), vec3_c(0, -half * cp, -half * sp)}};
  for (int ribbon = 0; ribbon < RIBBONS; ++ribbon) {
    const mat4x3_c& world = objects_[ribbon]->getWorldTransformation();
    // Edges are stored in world space, so samples already laid stay in place when the parent moves
    // on.
    for (int side = 0; side < 2; ++side) edges_[ribbon][side] = local[ribbon][side] * world;
  }
}

void trail_ribbons_c::dropLeading(int _count)
{
  if (_count <= 0) return;
  // head_ falls by the same number as the samples shift, so it still names the moving sample: from
  // 10, dropping 3 leaves 7.
  std::move(sampleList_.begin() + _count, sampleList_.end(), sampleList_.begin());
  head_ -= _count;
}

// head_ is the index of the moving sample, or -1 when there is no strip; the slots below it hold
// settled samples, oldest first.
void trail_ribbons_c::addSample()
{
  const vec3_c position = objects_[0]->getWorldPosition();
  if (takePosition_) {
    lastSamplePosition_ = position;
    takePosition_ = false;
  }
  // If even the newest sample has outlived the lifetime, all older ones have too, so the strip is
  // emptied.
  if (currentTime_ - lastSampleTime_ >= lifetime_) head_ = -1;
  // Too short a move adds no sample. An existing strip needs no rewrite, but with none left the
  // meshes are written once more to empty them.
  if ((position - lastSamplePosition_).getSquareMagnitude() < distance_ * distance_) {
    if (head_ < 0) writeMeshes();
    return;
  }
  lastSamplePosition_ = position;

  if (head_ >= samples_) {
    // Full: drop the settled samples that have expired, or else the oldest one.
    int expired = 0;
    // The moving sample ends this loop, so it is never dropped and head_ cannot fall below 0.
    // Dropping at least one makes room for the sample added below.
    while (expired <= samples_ && expired <= head_ && !sampleList_[size_t(expired)].moving &&
           currentTime_ - sampleList_[size_t(expired)].birth >= lifetime_)
      ++expired;
    dropLeading(expired > 0 ? expired : 1);
  }
  auto place = [&](sample_s& _sample) {
    for (int ribbon = 0; ribbon < RIBBONS; ++ribbon)
      for (int side = 0; side < 2; ++side) _sample.edges[ribbon][side] = edges_[ribbon][side];
  };
  if (head_ >= 0) {
    // The sample that was moving is fixed at the present edges but keeps the birth time it got
    // when it was added. A new moving sample then starts from the same place.
    sample_s& settled = sampleList_[size_t(head_)];
    place(settled);
    settled.moving = false;
    ++head_;
  } else {
    // A new strip starts with two samples in one place, one settled and one moving, since a strip
    // needs two cross-sections to span a surface.
    sample_s& first = sampleList_[0];
    place(first);
    first.birth = currentTime_;
    first.moving = false;
    first.z = 0.0f;
    first.along = 0.0f;
    head_ = 1;
  }
  sample_s& moving = sampleList_[size_t(head_)];
  place(moving);
  moving.birth = currentTime_;
  moving.moving = true;
  moving.z = 1.0f;
  moving.along = float(head_ & 1);
  lastSampleTime_ = currentTime_;
  writeMeshes();
}

void trail_ribbons_c::writeMeshes()
{
  // Each sample gives two vertices: a head_ of 3 makes 8, and a head_ of -1 makes 0, which empties
  // the mesh.
  const size_t vertices = size_t(2 * head_ + 2);
  for (int ribbon = 0; ribbon < RIBBONS; ++ribbon) {
    model_c* model = objects_[ribbon]->getModel(0);
    q7e::mesh_c& mesh = *model->modifyMeshes().getMeshes().at(0);
    mesh.positions.resize(vertices);
    mesh.normals.resize(vertices);
    mesh.uvs[0].resize(vertices);
    for (size_t k = 0; 2 * k + 1 < vertices; ++k) {
      const sample_s& sample = sampleList_[k];
      for (size_t side = 0; side < 2; ++side) {
        const size_t v = 2 * k + side;
        mesh.positions[v] = sample.edges[ribbon][side];
        // The normal carries data, not a direction: birth time, then 0 for a settled vertex or 1
        // or 2 for the side of a moving one, then z. The shader must read it in this layout.
        mesh.normals[v] = vec3_c(sample.birth, sample.moving ? float(side + 1) : 0.0f, sample.z);
        mesh.uvs[0][v] = vec2_c(float(side), sample.along);
      }
    }
  }
}

void trail_ribbons_c::setParameters()
{
  for (int ribbon = 0; ribbon < RIBBONS; ++ribbon) {
    surface_c* surface = objects_[ribbon]->getSurface(0);
    shader_c* shader = surface ? surface->getShader() : nullptr;
    if (!shader) continue;
    // Sent at every update, since time passes and the end moves even when no vertex is rewritten.
    // The division relies on the constructor having raised lifetime_ to at least MIN_VALUE.
    shader->setParameter("cur_time", currentTime_);
    shader->setParameter("lifetime", lifetime_);
    shader->setParameter("inv_lifetime", 1.0f / lifetime_);
    const vec4_c last[2] = {vec4_c(edges_[ribbon][0].x, edges_[ribbon][0].y, edges_[ribbon][0].z, 1.0f),
                            vec4_c(edges_[ribbon][1].x, edges_[ribbon][1].y, edges_[ribbon][1].z, 1.0f)};
    shader->setParameter("last_position", last, 2);
  }
}

void trail_ribbons_c::detach()
{
  for (std::unique_ptr<geom_object_c>& object : objects_) {
    // The world transformation and its scale flags are read before the parent link is cut, then
    // set as the local ones, so the ribbon does not jump.
    const mat4x3_c world = object->getWorldTransformation();
    const bool unitScale = object->isWorldIdentityScale(), uniformScale = object->isWorldUniformScale();
    aggregate_c* container = object->getOwner();
    // The ribbon moves to the outermost aggregate, so it no longer depends on the one that held
    // the parent. If it was in none, it is added to none.
    aggregate_c* top = container;
    while (top && top->getOwner()) top = top->getOwner();
    if (container) container->removeObject(object.get());
    object->setParent(nullptr);
    object->setLocalTransformation(world, unitScale, uniformScale);
    if (top) top->addObject(object.get());
  }
}

// --- One trail.

managed_trail_c::managed_trail_c(entity_c* _parent) : parent_(_parent)
{
  // The parent must already be in an aggregate, because the ribbons are added to that same one.
  if (!parent_ || !parent_->getOwner()) throw std::runtime_error(TRAIL_WITHOUT_PARENT_ERROR);
  const std::string& name = parent_->getName();
  const std::string params = paramsOf(name);
  if (!parseParams(params))
    throw std::runtime_error(formatString(BAD_TRAIL_PARAMETERS_ERROR, name.c_str(), params.c_str()).c_str());
}

managed_trail_c::~managed_trail_c() = default;

// Drops the first character and everything from the last ']' on: "[Trail 8 1 2 3 a b]x" becomes
// "Trail 8 1 2 3 a b". Without a bracket the rest is kept whole.
std::string managed_trail_c::paramsOf(const std::string& _name)
{
  if (_name.empty()) return std::string();
  std::string text = _name.substr(1);
  const size_t close = text.rfind(']');
  if (close != std::string::npos) text.resize(close);
  return text;
}

bool managed_trail_c::parseParams(const std::string& _text)
{
  int samples = 0;
  float width = 0.0f, lifetime = 0.0f, distance = 0.0f;
  char texture[MAX_NAME + 1] = {}, shader[MAX_NAME + 1] = {};
  int afterTexture = 0, afterShader = 0;
  const char* text = _text.c_str();
  // All six values must be read; the %n positions do not count towards the result. The width of
  // 260 must not exceed MAX_NAME, which sizes the buffers. Members are set only after every check,
  // so a failed parse changes nothing.
  if (std::sscanf(text, "Trail %d %f %f %f %260s%n %260s%n", &samples, &width, &lifetime, &distance, texture,
                  &afterTexture, shader, &afterShader) != 6)
    return false;
  // A name longer than the field would run on into the next value: refused.
  auto cut = [&](int _end) { return text[_end] != '\0' && !std::isspace(static_cast<unsigned char>(text[_end])); };
  if (cut(afterTexture) || cut(afterShader) || samples > MAX_SAMPLES) return false;
  samples_ = samples;
  width_ = width;
  lifetime_ = lifetime;
  distance_ = distance;
  texture_ = texture;
  shader_ = shader;
  // Names write '#' where a path has '/': "sky#smoke" becomes "sky/smoke".
  std::replace(texture_.begin(), texture_.end(), '#', '/');
  std::replace(shader_.begin(), shader_.end(), '#', '/');
  return true;
}

// Returns false once the trail has neither parent nor ribbons, which tells the manager to erase
// it.
bool managed_trail_c::update(float _time, const vec3_c& _camera)
{
  // Only a trail with a parent renews this time, so after detach() the ribbons run out once
  // lifetime_ has passed.
  if (parent_ && (parent_->getWorldPosition() - _camera).getSquareMagnitude() < NEAR_DISTANCE_SQUARED) lastNear_ = _time;
  if (lifetime_ < _time - lastNear_) {
    ribbons_.reset();
  } else if (!ribbons_ && parent_) {
    // Fewer samples, each farther apart: the trail keeps its length. A count of 0 keeps none (the
    // ribbons raise the distance to the least value); a negative count is its own reduction.
    const int samples = std::min(samples_, samples_ / 4 + 5);
    const float stretch = samples != 0 ? float(samples_) / float(samples) : 0.0f;
    ribbons_.reset(new trail_ribbons_c(*parent_, samples, width_, lifetime_, distance_ * stretch, texture_, shader_));
  }
  if (ribbons_) ribbons_->update(_time);
  return parent_ || ribbons_;
}

void managed_trail_c::detach()
{
  if (ribbons_) ribbons_->detach();
  // Without a parent update() makes no new ribbons, so only those already there live on.
  parent_ = nullptr;
}

// --- The manager.

trail_manager_c::trail_manager_c() = default;

trail_manager_c::~trail_manager_c() { clear(); }

int trail_manager_c::addTrail(entity_c* _null)
{
  // The trail is built before an id is taken, so when its constructor throws, the counter and the
  // map are unchanged.
  std::unique_ptr<managed_trail_c> trail(new managed_trail_c(_null));
  const int id = nextId_++;
  trails_[id] = std::move(trail);
  return id;
}

// An unknown id is ignored. A known one keeps its entry until an update finds its ribbons gone.
void trail_manager_c::removeTrail(int _id)
{
  auto found = trails_.find(_id);
  if (found != trails_.end()) found->second->detach();
}

void trail_manager_c::update(float _time, const vec3_c& _camera)
{
  // erase() returns the next entry, so trails can be dropped during the walk.
  for (auto it = trails_.begin(); it != trails_.end();) {
    if (it->second->update(_time, _camera))
      ++it;
    else
      it = trails_.erase(it);
  }
}

// Drops trails and ribbons at once, without the slow end that removeTrail() allows.
void trail_manager_c::clear() { trails_.clear(); }
