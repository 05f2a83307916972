/*
 * Runs the level's visual and sound effects from creation to removal. A definition is copied into
 * an instance under a uid, playing it stamps the game time, and each update moves it, fades it or
 * ends it. Visuals sit in visuals_ while they have a uid and in pool_ while they wait precached;
 * sounds sit in sounds_, and playing_ holds the one-shots that keep their file from starting
 * again. Creating comes before playing, and a play may itself remove the instance, so a uid has to
 * be looked up again afterwards. While forScript_ is set, new instances count against the script's
 * own limits.
 */
#include "game/mission/fx/fx_manager.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <set>

#include "app/sound/sound_source.h"
#include "foundation/fs/data_file.h"
#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/objects/core/game_object.h"
#include "game/objects/game_sound.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

namespace {

constexpr float PI = 3.14159265358979f;
// Two heights whose product is below this lie on both sides of the water plane.
constexpr float CROSSING_EPSILON = -1.1920929e-7f;
// Controllers on these channels move an entity (position, rotation, scale, target): a part
// driven by one is no debris.
constexpr int FIRST_ENTITY_CHANNEL = channel_position_x;
constexpr int LAST_ENTITY_CHANNEL = channel_target_z;

// The range test relies on the movement channels being numbered in one unbroken run between the
// two bounds; a channel inserted there would count as movement too.
bool isDrivenEntity(const entity_c& _entity)
{
  for (int i = 0; i < _entity.countControllers(); ++i) {
    const int channel = _entity.getController(i)->getChannel();
    if (channel >= FIRST_ENTITY_CHANNEL && channel <= LAST_ENTITY_CHANNEL) return true;
  }
  return false;
}

// Looks only at the first mesh of model 0, so later meshes do not count.
bool hasGeometry(const geom_object_c& _piece)
{
  const model_c* model = _piece.getModel(0);
  if (!model) return false;
  const auto& meshes = model->getGeometrySource().getMeshes();
  return !meshes.empty() && meshes.front() && !meshes.front()->positions.empty();
}

mat4x3_c identityAt(const vec3_c& _position)
{
  return mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, _position.x, _position.y, _position.z);
}

void placeEntity(null_object_c& _entity, const mat4x3_c& _transformation)
{
  _entity.setWorldTransformation(_transformation, false, false);
}

}  // namespace

// The instance is a copy of the definition, so clearing the definition lists leaves the settings
// of a running effect alone.
vfx_instance_c::vfx_instance_c(const vfx_def_c& _def) : vfx_def_c(_def) {}

namespace {

// The particles in the emitters of every effect instance of the machine.
std::atomic<uint64_t> liveParticles{0};

// The emitters under _entity, itself included: its children and, in a group, the group's objects
// (a node may be both, and is taken once).
void findEmitters(entity_c& _entity, std::set<emitter_c*>& _emitters, std::set<entity_c*>& _seen)
{
  // Marking the node before descending also ends the recursion where the links lead back to a node
  // already reached.
  if (!_seen.insert(&_entity).second) return;
  if (emitter_c* emitter = dynamic_cast<emitter_c*>(&_entity)) _emitters.insert(emitter);
  for (int i = 0; i < _entity.countChildren(); ++i)
    if (entity_c* child = _entity.getChild(i)) findEmitters(*child, _emitters, _seen);
  if (const aggregate_c* group = dynamic_cast<const aggregate_c*>(&_entity))
    for (int i = 0; i < group->countObjects(); ++i)
      if (null_object_c* object = group->getObject(i)) findEmitters(*object, _emitters, _seen);
}

std::set<emitter_c*> findEmitters(entity_c& _entity)
{
  std::set<emitter_c*> emitters;
  std::set<entity_c*> seen;
  findEmitters(_entity, emitters, seen);
  return emitters;
}

}  // namespace

// Gives back what buildVisual reserved. The total therefore falls when an instance is destroyed,
// not when it is stopped or put into the pool.
vfx_instance_c::~vfx_instance_c() { liveParticles.fetch_sub(particles); }

// Counts reservations, not particles in view: pooled and waiting instances are included, as are
// those of any other manager in the process.
uint64_t fx_manager_c::countLiveParticles() { return liveParticles.load(); }

sfx_instance_c::sfx_instance_c(const sfx_def_c& _def) : sfx_def_c(_def) {}

sfx_instance_c::~sfx_instance_c() = default;

fx_manager_c::fx_manager_c(std::unique_ptr<fx_level_c> _level) : level_(std::move(_level)) {}

// Has to run while level_ still exists, because unloading visuals goes through it to clear the
// water-reflection set and deletes bodies that belong to its world.
fx_manager_c::~fx_manager_c() { clear(); }

// --- Range and uids.

bool fx_manager_c::isInRange(const vec3_c& _point, float _cut)
{
  if (_cut == 0.0f) return true;
  camera_c* camera = level_->getViewCamera();
  if (!camera) return false;
  const vec3_c offset = _point - camera->getWorldTransformation().getTranslation();
  // Compares squares to save a root. With a cut distance of 50, a point 49 away passes (2500 >
  // 2401) and one exactly 50 away does not.
  return _cut * _cut > offset.getSquareMagnitude();
}

bool fx_manager_c::isInView(const vec3_c& _point)
{
  camera_c* camera = level_->getViewCamera();
  if (!camera) return false;
  const vec4_c projected = vec4_c(_point.x, _point.y, _point.z, 1.0f) * camera->getViewProjectionMatrix();
  // Only w is tested. In a usual perspective projection that is the depth ahead of the camera, so
  // a point off to the side of the screen still passes.
  return projected.w > 1.0f;
}

// Grants a requested uid or answers 0 if it is taken; a request of 0 draws from the counter.
// Callers test a requested uid beforehand, since a 0 from here would become the key of their new
// instance.
int fx_manager_c::chooseUid(int _uid)
{
  if (_uid != 0) return isUidUsed(_uid) ? 0 : _uid;
  // A uid restored from a save may lie ahead of the counter: never hand it out twice.
  const auto advance = [this] { nextUid_ = nextUid_ == std::numeric_limits<int>::max() ? FIRST_UID : nextUid_ + 1; };
  while (isUidUsed(nextUid_)) advance();
  const int uid = nextUid_;
  advance();
  return uid;
}

// --- Visual effects.

bool fx_manager_c::hasRoomForVisual(const std::string& _file)
{
  // The script's instances are never pooled, so the game's own are the rest of both.
  const bool room = forScript_ ? scriptVisuals_ < MAX_SCRIPT_VISUALS
                               : visuals_.size() + pool_.size() - scriptVisuals_ < MAX_VISUALS;
  // For the game's own count, 10 in the map, 4 pooled and 3 of the script's give 10 + 4 - 3 = 11,
  // so pooled instances use up room as well.
  if (room) return true;
  (forScript_ ? scriptVisualsRefused_ : visualsRefused_).say([&] {
    return std::string(forScript_ ? formatString(TOO_MANY_SCRIPT_VISUALS_TEXT, toldText(_file).c_str(), MAX_SCRIPT_VISUALS)
                                  : formatString(TOO_MANY_VISUALS_TEXT, toldText(_file).c_str(), MAX_VISUALS));
  });
  return false;
}

// Belongs to every removal of a single instance from visuals_; without it the script's limit would
// fill up with effects that are gone.
void fx_manager_c::forgetVisual(const vfx_instance_c& _instance)
{
  if (_instance.by_script && scriptVisuals_ > 0) --scriptVisuals_;
}

// The result has no uid and is in neither visuals_ nor pool_; createVisual and precache decide
// where it goes.
std::unique_ptr<vfx_instance_c> fx_manager_c::buildVisual(const vfx_def_c& _def)
{
  auto instance = std::make_unique<vfx_instance_c>(_def);
  // -1 stands for not started and no stop requested. updateVisuals and stopVisual compare
  // stop_time with exactly this value.
  instance->start_time = instance->stop_time = -1.0;
  // Effect names come from scripts and saves: one outside the data root is a missing file.
  requireDataPath(_def.effect_file);
  instance->entity.reset(null_object_c::load(_def.effect_file));
  // The emitters' particles are made when they are first drawn: an effect that would pass the
  // machine's bound has none made.
  const std::set<emitter_c*> emitters = findEmitters(*instance->entity);
  uint64_t particles = 0;
  for (const emitter_c* emitter : emitters) particles += emitter->countParticles();
  uint64_t live = liveParticles.load();
  bool fits = false;
  // Check and reservation form one atomic step, so two threads cannot both claim the same
  // remaining room. When the exchange fails, live holds the current total and the test is
  // repeated.
  do {
    // The first test keeps the subtraction from wrapping below zero, and subtracting avoids an
    // overflowing sum. With a bound of 1000 and 300 particles, live may be at most 700.
    fits = particles <= MAX_LIVE_PARTICLES && live <= MAX_LIVE_PARTICLES - particles;
  } while (fits && !liveParticles.compare_exchange_weak(live, live + particles));
  if (!fits) {
    // The effect is still built and can play with its other parts. Nothing was added to the shared
    // total on this path.
    for (emitter_c* emitter : emitters) emitter->setParticleCount(0);
    particlesRefused_.say([&] {
      return formatString(TOO_MANY_PARTICLES_TEXT, toldText(_def.effect_file).c_str(), (unsigned long long)particles,
                          (unsigned long long)live, (unsigned long long)MAX_LIVE_PARTICLES);
    });
  } else {
    instance->particles = particles;
  }
  placeEntity(*instance->entity, instance->transformation);
  if (instance->distance_dissolve) {
    instance->entity->setFlags(null_object_c::DISTANCE_DISSOLVE, true);
    instance->entity->setDissolveDistance(instance->min_dissolve, instance->max_dissolve);
  }
  return instance;
}

// Returns 0 when refused. The range, uid and limit tests come before buildVisual because that
// loads the effect file and reserves particles. The new instance waits until playVisual or
// attachVisual starts it.
int fx_manager_c::createVisual(const vfx_def_c& _def, bool _force, int _uid)
{
  if (_def.effect_file.empty()) return 0;
  // A cut distance of 0 skips the view test as well as the range test, so such an effect can be
  // created behind the camera.
  if (!_force && _def.cut_dist != 0.0f) {
    const vec3_c& position = _def.transformation.getTranslation();
    if (!isInRange(position, _def.cut_dist) || !isInView(position)) return 0;
  }
  if (_uid != 0 && isUidUsed(_uid)) return 0;
  if (!hasRoomForVisual(_def.effect_file)) return 0;
  std::unique_ptr<vfx_instance_c> instance = buildVisual(_def);
  const int uid = chooseUid(_uid);
  // Counted only after buildVisual has returned, so a load that throws leaves scriptVisuals_ as it
  // was.
  if (forScript_) {
    instance->by_script = true;
    ++scriptVisuals_;
  }
  visuals_[uid] = std::move(instance);
  return uid;
}

vfx_instance_c* fx_manager_c::findVisual(int _uid) const
{
  const auto found = visuals_.find(_uid);
  return found == visuals_.end() ? nullptr : found->second.get();
}

// Places an effect and starts it if it is waiting. Null arguments keep the values the instance
// already has.
void fx_manager_c::playVisual(int _uid, const mat4x3_c* _transform, const vec3_c* _velocity, const vec3_c* _aux,
                              const vec3_c* _carrierVelocity)
{
  vfx_instance_c* instance = findVisual(_uid);
  if (!instance) return;
  null_object_c& entity = *instance->entity;
  // This happens even when the effect is running and no new placement is given. A caller that
  // wants it to stay on a parent must call attachVisual afterwards.
  if (entity.getParent()) entity.setParent(nullptr);
  if (_transform) {
    instance->transformation = *_transform;
    placeEntity(entity, instance->transformation);
  }
  if (_velocity) instance->velocity = *_velocity;
  if (_aux) instance->aux_vector = *_aux;
  // A running effect has only been moved and given new vectors: its clock goes on and no second
  // lot of debris is thrown.
  if (instance->isStarted()) return;

  const vec3_c& position = instance->transformation.getTranslation();
  // Tested again although createVisual did so, because the effect may have been moved since or its
  // creation forced past the test.
  if (instance->cut_dist != 0.0f && (!isInRange(position, instance->cut_dist) || !isInView(position))) {
    // Ends the instance's time under this uid, so neither instance nor entity may be used after
    // this call.
    if (instance->unload_on_finish) removeVisual(_uid);
    return;
  }
  instance->start_time = level_->getGameTime();
  if (aggregate_c* scene = level_->getScene()) scene->addObject(&entity);
  placeEntity(entity, instance->transformation);
  if (instance->water_active) level_->setWaterReflected(&entity, true);
  throwDebris(*instance, _carrierVelocity);
}

int fx_manager_c::startVisual(const vfx_def_c& _def, int _uid)
{
  const int uid = createVisual(_def, false, _uid);
  if (uid != 0) playVisual(uid, nullptr, nullptr, nullptr, nullptr);
  return uid;
}

// Turns loose pieces of the effect's group into rigid bodies with box colliders and pushes them
// apart. An effect that is no group, or a level without a physics world, throws none.
void fx_manager_c::throwDebris(vfx_instance_c& _instance, const vec3_c* _carrierVelocity)
{
  world_c* world = level_->getWorld();
  aggregate_c* group = _instance.entity->asAggregate();
  if (!world || !group) return;
  for (int i = 0; i < group->countObjects(); ++i) {
    geom_object_c* piece = dynamic_cast<geom_object_c*>(group->getObject(i));
    // A piece under a parent or moved by controllers already gets its motion from there, so it is
    // given no body.
    if (!piece || piece->getParent() || !hasGeometry(*piece) || isDrivenEntity(*piece)) continue;
    aa_box_c box;
    level_->computeModelBounds(box, piece);
    // Tested before the body is made, so a skipped piece leaves nothing behind to delete.
    if (!box.isValid()) continue;

    auto* body = new rigid_body_c(piece->getName().c_str(), world);
    // Every piece gets the same inertia, from a cube 2 units on a side, and the same mass of 1.
    // Its real size enters only through the collider and the impulse.
    body->setInertia(aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)).computeInertia(1.0f));
    body->setCentreOfMass(vec3_c(0, 0, 0));
    body->setMass(1.0f);
    body->attachEntity(piece, true);
    body->enable(true);
    body->setGravityMode(true);
    // The pieces take over a share of the carrier's speed: with velocity_to_body at 0.5, a carrier
    // moving at 100 gives them 50.
    if (_carrierVelocity) body->setLinearVelocity(*_carrierVelocity * _instance.velocity_to_body);

    auto* shape = new shape_c(piece->getName().c_str(), box, world, body);
    shape->enable(true);
    shape->setCategoryBits(DEBRIS_CATEGORY);
    shape->material = unsigned(_instance.material);
    shape->setCollideBits(level_->getCollideBits(DEBRIS_CATEGORY));

    // Bodies and positions are matched by index in updateVisuals, so the lists must grow and be
    // cleared together. The instance owns these raw pointers until unloadVisual deletes them.
    _instance.debris_bodies.push_back(body);
    _instance.debris_shapes.push_back(shape);
    _instance.debris_positions.push_back(body->getTransformation().getTranslation());

    // Thrown upwards or sideways, harder for bigger pieces, with a little spin.
    const vec3_c size = box.getMaximum() - box.getMinimum();
    // The lower bound keeps a flat piece moving: sides of 4, 2 and 0 would otherwise give an
    // impulse of zero.
    const float smallest = std::max(std::min(std::min(size.x, size.y), size.z), MIN_DEBRIS_SIZE);
    mersenne_twister_c& random = globalRandom();
    const float pitch = random.uniform(PI, 2.0f * PI);
    const float heading = random.uniform(0.0f, 2.0f * PI);
    const float k = random.uniform(1.0f, 2.0f);
    // With k at 1.5, an impulse of 10 and a smallest side of 2, the direction is scaled by 30.
    body->addImpulse(vec3_c(hpb_c(heading, pitch, 0.0f)) * (k * _instance.impulse * smallest));
    const float r1 = random.uniform(-0.5f, 0.5f);
    const float r2 = random.uniform(-0.5f, 1.0f);
    const float r3 = random.uniform(-0.5f, 1.0f);
    body->addAngularImpulse(vec3_c(r3, r2, r1) * _instance.twist);
  }
}

void fx_manager_c::attachVisual(int _uid, entity_c* _parent)
{
  // The effect joins the group that holds the parent. A null parent, or one outside any group,
  // leaves the effect untouched.
  aggregate_c* container = _parent ? _parent->getOwner() : nullptr;
  vfx_instance_c* instance = container ? findVisual(_uid) : nullptr;
  if (!instance) return;
  null_object_c& entity = *instance->entity;
  if (aggregate_c* owner = entity.getOwner())
    owner->removeObject(&entity);
  else
    entity.setParent(nullptr);
  // Replaces the placement the effect was created with; the range and view tests below are made at
  // the parent's position.
  instance->transformation = _parent->getWorldTransformation();
  if (instance->isStarted()) {
    // A running effect stays in the scene, now under its parent.
    container->addObject(&entity);
    entity.setParent(_parent);
    return;
  }
  // Attaching also starts a waiting effect, but throws no debris. One that fails the tests and is
  // not unloaded stays waiting, detached, at the parent's placement.
  const vec3_c& position = instance->transformation.getTranslation();
  if (instance->cut_dist == 0.0f || (isInRange(position, instance->cut_dist) && isInView(position))) {
    container->addObject(&entity);
    entity.setParent(_parent);
    instance->start_time = level_->getGameTime();
    if (instance->water_active) level_->setWaterReflected(&entity, true);
  } else if (instance->unload_on_finish) {
    removeVisual(_uid);
  }
}

// With _finish a running effect fades out and updateVisuals ends it later; otherwise, or when it
// has not started, it ends at once.
void fx_manager_c::stopVisual(int _uid, bool _finish)
{
  vfx_instance_c* instance = findVisual(_uid);
  if (!instance) return;
  if (_finish && instance->isStarted()) {
    // Only the first request sets the time, so repeated calls do not begin the fade again.
    if (instance->stop_time == -1.0) instance->stop_time = level_->getGameTime();
    return;
  }
  if (instance->unload_on_finish) {
    removeVisual(_uid);
    return;
  }
  // An effect that is not unloaded on finish keeps its uid and can be played again.
  unloadVisual(*instance);
  instance->start_time = instance->stop_time = -1.0;
}

// Reaches the entity and the direct members of its group; objects nested deeper are not visited.
void fx_manager_c::setDissolve(vfx_instance_c& _instance, float _dissolve)
{
  null_object_c& entity = *_instance.entity;
  entity.setDissolve(_dissolve);
  if (aggregate_c* group = entity.asAggregate())
    for (int i = 0; i < group->countObjects(); ++i) group->getObject(i)->setDissolve(_dissolve);
}

// Takes the effect out of the level but keeps the instance and its entity. It may run on one that
// never started: the debris lists are empty then, and leaving the water set does nothing.
void fx_manager_c::unloadVisual(vfx_instance_c& _instance)
{
  // Shapes go before bodies, as each shape was made on one of them.
  for (shape_c* shape : _instance.debris_shapes) delete shape;
  for (rigid_body_c* body : _instance.debris_bodies) delete body;
  _instance.debris_shapes.clear();
  _instance.debris_bodies.clear();
  _instance.debris_positions.clear();
  null_object_c& entity = *_instance.entity;
  if (_instance.water_active) level_->setWaterReflected(&entity, false);
  if (aggregate_c* owner = entity.getOwner())
    owner->removeObject(&entity);
  else
    entity.setParent(nullptr);
  // A fade may have left the entity partly dissolved; it has to be whole again for its next start.
  setDissolve(_instance, 0.0f);
}

// The particles stay reserved while the instance waits in the pool.
void fx_manager_c::returnToPool(std::unique_ptr<vfx_instance_c> _instance)
{
  unloadVisual(*_instance);
  _instance->start_time = _instance->stop_time = -1.0;
  pool_.push_back(std::move(_instance));
}

// Unloading has to come before the instance is freed at the end of this call, because its
// destructor does not delete the debris.
void fx_manager_c::destroyVisual(std::unique_ptr<vfx_instance_c> _instance) { unloadVisual(*_instance); }

void fx_manager_c::removeVisual(int _uid)
{
  const auto found = visuals_.find(_uid);
  if (found == visuals_.end()) return;
  // Moved out first so that it outlives the erase; the uid is already free when the unloading
  // runs.
  std::unique_ptr<vfx_instance_c> instance = std::move(found->second);
  visuals_.erase(found);
  forgetVisual(*instance);
  if (instance->precached)
    returnToPool(std::move(instance));
  else
    destroyVisual(std::move(instance));
}

// True means that at least one instance was made. Asked for 5 with room for 3, it pools 3 and
// returns true.
bool fx_manager_c::precache(const vfx_def_c& _def, int _count)
{
  if (_def.effect_file.empty() || _count <= 0) return false;
  for (int i = 0; i < _count; ++i) {
    if (!hasRoomForVisual(_def.effect_file)) return i > 0;
    std::unique_ptr<vfx_instance_c> instance = buildVisual(_def);
    instance->precached = true;
    // The textures and meshes too: loading (and compressing) them at the effect's first sight
    // would stall that frame of the flight.
    instance->entity->uploadResources();
    pool_.push_back(std::move(instance));
  }
  return true;
}

bool fx_manager_c::hasCached(const vfx_def_c& _def) const
{
  for (const auto& instance : pool_)
    if (*instance == _def) return true;
  return false;
}

int fx_manager_c::takeCached(const vfx_def_c& _def, int _uid)
{
  // Tested before the pool is touched, so a refused uid costs no cached instance.
  if (_uid != 0 && isUidUsed(_uid)) return 0;
  const auto find = [&] {
    for (auto it = pool_.begin(); it != pool_.end(); ++it)
      if (**it == _def) return it;
    return pool_.end();
  };
  auto found = find();
  if (found == pool_.end()) {
    if (!precache(_def, 1)) return 0;
    // precache reports only success, so the instance it added has to be searched for.
    found = find();
    if (found == pool_.end()) return 0;
  }
  const int uid = chooseUid(_uid);
  // The precached mark stays set, which is how removeVisual knows to bring the instance back to
  // the pool.
  visuals_[uid] = std::move(*found);
  pool_.erase(found);
  return uid;
}

// Ignores case and, unlike takeCached, builds nothing when no pooled instance matches: the answer
// is then 0.
int fx_manager_c::takeCachedByName(const std::string& _name)
{
  for (auto it = pool_.begin(); it != pool_.end(); ++it) {
    if (!equalsNoCase((*it)->name, _name)) continue;
    const int uid = chooseUid(0);
    visuals_[uid] = std::move(*it);
    pool_.erase(it);
    return uid;
  }
  return 0;
}

void fx_manager_c::splash(const vfx_instance_c& _instance, const vec3_c& _point)
{
  vfx_def_c def;
  def.effect_file = _instance.water_splash;
  def.time = SPLASH_TIME;
  def.cut_dist = _instance.cut_dist;
  def.transformation = identityAt(_point);
  // A script effect's splashes are the script's too.
  const bool caller = forScript_;
  forScript_ = _instance.by_script;
  int uid = 0;
  // The caller's flag is restored when creation throws too; otherwise later effects would be
  // counted against the wrong limit.
  try {
    uid = createVisual(def, false, 0);
  } catch (...) {
    forScript_ = caller;
    throw;
  }
  forScript_ = caller;
  if (uid != 0) playVisual(uid, nullptr, nullptr, nullptr, nullptr);
}

void fx_manager_c::updateVisuals()
{
  const double now = level_->getGameTime();
  const double step = level_->getFrameStep();
  for (auto it = visuals_.begin(); it != visuals_.end();) {
    vfx_instance_c& instance = *it->second;
    if (!instance.isStarted()) {
      ++it;
      continue;
    }
    null_object_c& entity = *instance.entity;
    const double elapsed = now - instance.start_time;
    entity.setTime(float(elapsed));
    const double fade = instance.stop_time != -1.0 ? now - instance.stop_time : 0.0;
    // An effect under a parent moves with it and does not drift. A free one with a velocity of 10
    // moves 0.2 in a step of 0.02.
    if (!entity.getParent() && instance.velocity.getSquareMagnitude() > DRIFT_THRESHOLD) {
      instance.transformation.getTranslation() += instance.velocity * float(step);
      placeEntity(entity, instance.transformation);
    }

    // A time of 0 or less runs until stopped, and a fade replaces the time limit. With a time of 2
    // and a start at 10, the effect ends at 12; stopped at 11.5, it ends FADE_TIME after 11.5
    // instead.
    const bool finished = fade >= FADE_TIME || (instance.time > 0.0f && fade == 0.0 && elapsed >= instance.time);
    if (finished) {
      if (instance.unload_on_finish) {
        // The same steps as removeVisual, done here because the loop needs the iterator that erase
        // returns.
        std::unique_ptr<vfx_instance_c> done = std::move(it->second);
        it = visuals_.erase(it);
        forgetVisual(*done);
        if (done->precached)
          returnToPool(std::move(done));
        else
          destroyVisual(std::move(done));
      } else {
        unloadVisual(instance);
        instance.start_time = instance.stop_time = -1.0;
        ++it;
      }
      continue;
    }
    // The game time since the stop is itself the dissolve value: 0.25 after the stop, the dissolve
    // is 0.25.
    if (fade > 0.0) setDissolve(instance, float(fade));

    if (!instance.water_splash.empty()) {
      // New splashes enter the map after this one; they never remove it.
      for (size_t i = 0; i < instance.debris_bodies.size(); ++i) {
        // Here now is a position and hides the game time of the same name outside this loop.
        const vec3_c now = instance.debris_bodies[i]->getTransformation().getTranslation();
        const vec3_c before = instance.debris_positions[i];
        if (before.y * now.y < CROSSING_EPSILON) {
          // The water plane is y = 0. Falling from 3 to -1 gives 3 / (3 + 1) = 0.75, so the splash
          // lies three quarters of the way along the step. The test above keeps the divisor from
          // being zero. Rising out of the water splashes too.
          vec3_c crossing = before + (now - before) * (before.y / (before.y - now.y));
          // Removes what rounding may have left of the height.
          crossing.y = 0.0f;
          splash(instance, crossing);
        }
        instance.debris_positions[i] = now;
      }
    }
    ++it;
  }
}

// --- Sound effects.

sfx_instance_c* fx_manager_c::findSound(int _uid) const
{
  const auto found = sounds_.find(_uid);
  return found == sounds_.end() ? nullptr : found->second.get();
}

// Makes the source on first need and again after releaseSounds. It may return null, which callers
// have to check.
sound_source_c* fx_manager_c::ensureSource(sfx_instance_c& _instance)
{
  if (_instance.source) return _instance.source.get();
  _instance.source = makeGameSoundSource(_instance.sound_file, _instance.ambient, _instance.stream);
  sound_source_c* source = _instance.source.get();
  if (!source) return nullptr;
  source->setLooping(_instance.loop);
  // The three factors multiply: a gain of 0.5, a volume of 0.8 and a game volume of 0.5 give 0.2.
  source->setGain(_instance.gain * _instance.volume * getGameSoundVolume());
  source->setPitch(_instance.pitch);
  source->setReferenceDistance(_instance.nominal);
  source->setPriority(_instance.priority);
  source->setPosition(_instance.position);
  source->setOrientation(_instance.orientation);
  // A source made anew for a sound already started must be handed over here, since playSound does
  // so only at the start.
  if (_instance.isStarted()) handToSoundSystem(*source);
  return source;
}

int fx_manager_c::createSound(const sfx_def_c& _def, bool _force, int _uid)
{
  if (_def.sound_file.empty() || !hasGameSoundSystem()) return 0;
  // Forcing helps only with creation: playSound tests the name map and the range again. Loops skip
  // both tests here.
  if (!_force && !_def.loop) {
    if (playing_.count(_def.sound_file)) return 0;
    if (!isInRange(_def.position, _def.snd_cut_dist)) return 0;
  }
  if (_uid != 0 && isUidUsed(_uid)) return 0;
  if (forScript_ && scriptSounds_ >= MAX_SCRIPT_SOUNDS) {
    scriptSoundsRefused_.say([&] {
      return std::string(formatString(TOO_MANY_SCRIPT_SOUNDS_TEXT, toldText(_def.sound_file).c_str(), MAX_SCRIPT_SOUNDS));
    });
    return 0;
  }
  auto instance = std::make_unique<sfx_instance_c>(_def);
  instance->start_time = -1.0;
  // A null source is no failure at this point; the sound still gets its uid, and playSound tries
  // again.
  ensureSource(*instance);
  const int uid = chooseUid(_uid);
  if (forScript_) {
    instance->by_script = true;
    ++scriptSounds_;
  }
  sounds_[uid] = std::move(instance);
  return uid;
}

void fx_manager_c::leaveNameMap(sfx_instance_c& _instance, int _uid)
{
  if (!_instance.in_name_map) return;
  _instance.in_name_map = false;
  const auto found = playing_.find(_instance.sound_file);
  // Comparing the uid keeps one sound from removing an entry that belongs to another.
  if (found != playing_.end() && found->second == _uid) playing_.erase(found);
}

void fx_manager_c::deleteSound(int _uid)
{
  const auto found = sounds_.find(_uid);
  if (found == sounds_.end()) return;
  // An entry left in playing_ would go on blocking one-shots of this file until clear(), as its
  // owner would no longer exist.
  leaveNameMap(*found->second, _uid);
  if (found->second->by_script && scriptSounds_ > 0) --scriptSounds_;
  sounds_.erase(found);
}

// Keeps the instance and its source, so the sound can be played again under the same uid.
void fx_manager_c::endSound(sfx_instance_c& _instance)
{
  if (_instance.source) {
    _instance.source->stop();
    takeBackFromSoundSystem(*_instance.source);
  }
  _instance.start_time = -1.0;
}

void fx_manager_c::playSound(int _uid, const mat4x3_c* _placement, float _volume)
{
  sfx_instance_c* instance = findSound(_uid);
  if (!instance) return;
  // Kept in the instance so that ensureSource can give a later source the same volume.
  instance->volume = _volume;
  if (_placement) {
    instance->orientation = mat3x3_c(*_placement);
    instance->position = _placement->getTranslation();
  }
  sound_source_c* source = ensureSource(*instance);
  if (source) {
    if (_placement) {
      source->setPosition(instance->position);
      source->setOrientation(instance->orientation);
    }
    source->setGain(instance->gain * _volume * getGameSoundVolume());
  }
  // For a running sound the call ends here, with only its volume and placement changed.
  if (instance->isStarted()) return;

  const bool blocked = !instance->loop && playing_.count(instance->sound_file) != 0;
  if (!blocked) {
    const bool inRange = isInRange(instance->position, instance->snd_cut_dist);
    // A loop counts as started even out of range, but silently; updateSounds plays it once the
    // camera comes near.
    if (instance->loop || inRange) {
      instance->start_time = level_->getGameTime();
      if (source) {
        handToSoundSystem(*source);
        if (inRange) source->play();
      }
      if (!instance->loop) {
        playing_[instance->sound_file] = _uid;
        instance->in_name_map = true;
      }
      return;
    }
  }
  // Reached when the sound was blocked or too far away. Without auto_delete it stays, waiting for
  // another play.
  if (instance->auto_delete) deleteSound(_uid);
}

int fx_manager_c::startSound(const sfx_def_c& _def, int _uid, float _volume)
{
  const int uid = createSound(_def, false, _uid);
  if (uid != 0) playSound(uid, nullptr, _volume);
  return uid;
}

void fx_manager_c::stopSound(int _uid)
{
  sfx_instance_c* instance = findSound(_uid);
  if (!instance) return;
  // Done for a kept sound too, so the same file can start again at once.
  leaveNameMap(*instance, _uid);
  if (instance->auto_delete)
    deleteSound(_uid);
  else if (instance->isStarted())
    endSound(*instance);
}

void fx_manager_c::removeSound(int _uid) { deleteSound(_uid); }

// 0 is an unknown uid, 1 a waiting sound and 2 a started one. A loop silenced by distance still
// gives 2.
int fx_manager_c::getSoundState(int _uid) const
{
  const sfx_instance_c* instance = findSound(_uid);
  if (!instance) return 0;
  return instance->isStarted() ? 2 : 1;
}

void fx_manager_c::updateSounds()
{
  const double now = level_->getGameTime();
  for (auto it = sounds_.begin(); it != sounds_.end();) {
    const int uid = it->first;
    sfx_instance_c& instance = *it->second;
    if (!instance.isStarted()) {
      ++it;
      continue;
    }
    // The sound plays on, but from now on another one-shot of the same file may overlap it.
    if (instance.in_name_map && now - instance.start_time > ONE_SHOT_GAP) leaveNameMap(instance, uid);
    const bool inRange = isInRange(instance.position, instance.snd_cut_dist);
    if (instance.loop) {
      // A loop whose source the level let go gets a new one in the environment of now.
      if (sound_source_c* source = ensureSource(instance)) {
        const bool playing = source->isPlaying();
        if (inRange && !playing)
          source->play();
        else if (!inRange && playing)
          source->stop();
      }
      ++it;
      continue;
    }
    // A one-shot that leaves the range is ended for good, whereas a loop is only silenced.
    if (!inRange || !instance.source || !instance.source->isPlaying()) {
      leaveNameMap(instance, uid);
      if (instance.auto_delete) {
        // Repeats the bookkeeping of deleteSound, because erasing must hand the loop its next
        // iterator.
        if (instance.by_script && scriptSounds_ > 0) --scriptSounds_;
        it = sounds_.erase(it);
        continue;
      }
      endSound(instance);
    }
    ++it;
  }
}

// The instances stay started. At the next updateSounds a loop gets a new source, while a one-shot,
// having none, ends.
void fx_manager_c::releaseSounds()
{
  // Deleting a source takes it out of its room first.
  for (auto& entry : sounds_) entry.second->source.reset();
}

// --- The whole manager.

void fx_manager_c::update()
{
  updateVisuals();
  updateSounds();
}

// Pooled instances are dropped, but running ones are not touched; a precached one among them still
// enters the pool when it is removed.
void fx_manager_c::clearDefinitions()
{
  visualDefs_.clear();
  soundDefs_.clear();
  for (auto& instance : pool_) unloadVisual(*instance);
  pool_.clear();
}

void fx_manager_c::clear()
{
  // Dropping the instances alone would leave their debris in the world and their entities in the
  // water set.
  for (auto& entry : visuals_) unloadVisual(*entry.second);
  visuals_.clear();
  sounds_.clear();
  playing_.clear();
  clearDefinitions();
  // Uids start over, so one kept from before this call may later name a different effect.
  nextUid_ = FIRST_UID;
  visualsRefused_.reset();
  // Set directly, since this path does not go through forgetVisual or deleteSound.
  scriptVisuals_ = 0;
  scriptSounds_ = 0;
  scriptVisualsRefused_.reset();
  scriptSoundsRefused_.reset();
  particlesRefused_.reset();
}

void fx_manager_c::loadDefinitions(script_c& _script, const char* _visualList, const char* _soundList)
{
  // Both kinds are cleared even if one list is null, so a null list leaves that kind empty.
  clearDefinitions();
  if (_visualList) {
    for (const std::string& name : _script.getArrayStrings(_visualList)) {
      vfx_def_c def;
      def.name = name;
      def.read(_script, name.c_str());
      visualDefs_.push_back(def);
      // The definition is kept even when the limit lets precache make fewer instances or none.
      if (def.precache_count > 0) precache(def, def.precache_count);
    }
  }
  if (_soundList) {
    for (const std::string& name : _script.getArrayStrings(_soundList)) {
      sfx_def_c def;
      def.name = name;
      def.read(_script, name.c_str());
      soundDefs_.push_back(def);
    }
  }
}

// --- level_effects_c.

int fx_manager_c::startVisual(const vfx_def_c& _def, game_object_c* _parent)
{
  entity_c* parent = _parent ? _parent->getEntity() : nullptr;
  if (!parent) return startVisual(_def, 0);
  const int uid = createVisual(_def, false, 0);
  if (uid == 0) return 0;
  attachVisual(uid, parent);
  // Looked up again because attachVisual may have removed the effect. If it is still waiting, for
  // instance because the parent is in no group, it is tried at its own placement.
  vfx_instance_c* instance = findVisual(uid);
  if (instance && !instance->isStarted()) playVisual(uid, nullptr, nullptr, nullptr, nullptr);
  return findVisual(uid) ? uid : 0;
}

int fx_manager_c::startScriptVisual(const vfx_def_c& _def)
{
  // The flag covers only this call, and is lowered when it throws as well, so that the game's own
  // effects do not count as the script's.
  forScript_ = true;
  int uid = 0;
  try {
    uid = startVisual(_def, 0);
  } catch (...) {
    forScript_ = false;
    throw;
  }
  forScript_ = false;
  return uid;
}

int fx_manager_c::startScriptSound(const sfx_def_c& _def)
{
  forScript_ = true;
  int uid = 0;
  try {
    uid = startSound(_def, 0, 1.0f);
  } catch (...) {
    forScript_ = false;
    throw;
  }
  forScript_ = false;
  return uid;
}

void fx_manager_c::playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c* _parent)
{
  // Playing comes first because it detaches the entity and throws the debris. If it removed the
  // effect, attachVisual finds nothing and returns.
  playVisual(_uid, &_transform, _velocity, nullptr, nullptr);
  if (entity_c* parent = _parent ? _parent->getEntity() : nullptr) attachVisual(_uid, parent);
}
