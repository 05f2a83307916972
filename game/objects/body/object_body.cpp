/*
 * Builds the model, shadow, rigid body and collision shapes of one game object and swaps them as
 * it goes between intact, destroyed and nothing. readScript stores the script's definition, then
 * setModelState picks a kind and build makes the model, the body, the collider and the part
 * colliders in that order, because later steps use what earlier ones left. What is made for a kind
 * is kept in owning pointers such as intactModel_ and destroyedBody_; model_, body_, collider_ and
 * activeParts_ point at the ones in use. save writes a record, load runs the script again and lays
 * the record over it, and release deletes and resets.
 */
#include "game/objects/body/object_body.h"

#include <boost/filesystem/exception.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/script/script_save.h"
#include "foundation/text/string.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "game/objects/util/scene_tree.h"
#include "scene/aggregate.h"
#include "scene/box.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"

namespace {

const mat4x3_c IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);

// Works on the size of the value, so small negatives become a plain 0 too; a value exactly at
// CLEAN_EPSILON is kept.
float cleanComponent(float _v) { return std::fabs(_v) < object_body_c::CLEAN_EPSILON ? 0.0f : _v; }

// The size record of a box: its largest extent, then the x, y and z extents.
void sizeOfBox(const aa_box_c& _box, float* _size)
{
  // Extents of 2, 1 and 5 give the record 5, 2, 1, 5. makeCollider takes a sphere's radius from
  // slot 0, and build hands the four values to the owner.
  const vec3_c extent = _box.getExtent();
  _size[0] = std::max(extent.x, std::max(extent.y, extent.z));
  _size[1] = extent.x;
  _size[2] = extent.y;
  _size[3] = extent.z;
}

void zeroSize(float* _size) { std::fill(_size, _size + 4, 0.0f); }

// The first model part of a geometry object and its first mesh, or null.
model_c* firstModelPart(geom_object_c* _geometry) { return _geometry ? _geometry->getModel(0) : nullptr; }

// Null at the first missing link: no geometry object, no model part, or a part without meshes. The
// mesh still belongs to the geometry object, so it must be used before that object is deleted.
const q7e::mesh_c* firstMesh(geom_object_c* _geometry)
{
  model_c* part = firstModelPart(_geometry);
  if (!part) return nullptr;
  const auto& meshes = part->getGeometrySource().getMeshes();
  return meshes.empty() ? nullptr : meshes.front().get();
}

// Without an owner the message is formatted with an empty name, so an error can be reported before
// an owner is known.
std::string ownerMessage(const char* _format, const game_object_c* _owner)
{
  return formatString(_format, _owner ? _owner->getNameA() : "");
}

}  // namespace

// Cleans each component by itself: one tiny component becomes 0 while the other two keep their
// values.
vec3_c cleanVec3(float _x, float _y, float _z)
{
  return vec3_c(cleanComponent(_x), cleanComponent(_y), cleanComponent(_z));
}

object_body_c::object_body_c() { transformCache_.setIdentity(); }

object_body_c::~object_body_c()
{
  try {
    // An exception that left a destructor would end the program, so it stops here.
    release();
  } catch (...) {
    // Nothing a destructor could do about it: the parts are deleted as far as release got.
  }
}

// Deleting null does nothing, and the pointer is nulled afterwards, so a second release finds
// nothing to delete twice.
template <class T>
void object_body_c::deleteOwned(T*& _pointer)
{
  delete _pointer;
  _pointer = nullptr;
}

level_services_c* object_body_c::level() const { return level_; }

double object_body_c::levelTime() const { return level_ ? level_->getGameTime() : 0.0; }

// An owner with UID 42 gives "#42". The main collider and the part colliders of one object share
// this name.
std::string object_body_c::colliderName() const
{
  return owner_ ? "#" + std::to_string(owner_->getUID()) : std::string();
}

// --- Script.

void object_body_c::readScript(game_object_c* _owner, script_c& _script, int _state, float _time)
{
  // The script's keys are read once, while no owner is set; later calls change the state and the
  // light. release clears owner_, so the next call reads the keys afresh.
  if (!owner_) {
    owner_ = _owner;
    object_manager_c* manager = owner_ ? owner_->getManager() : nullptr;
    // Without a manager level_ stays null. Models can still be loaded then, but no body or
    // collider is made, since those need the level's physics world.
    level_ = manager ? manager->getLevel() : nullptr;
    readKeys(_script);
  }
  setModelState(_state, _time);
  vec3_c light;
  if (level_ && level_->getLightDirection(light)) setLightVector(light);
}

// Reads the whole definition into fields first and checks it at the end, so build can later make
// any state without the script. A missing model or category, or a model_coll without a material,
// throws before anything is built.
void object_body_c::readKeys(script_c& _script)
{
  scriptFile_ = _script.getString("script_file", "");
  category_ = owner_ ? owner_->getCategory() : 0;
  material_ = _script.getInt("material", 0);
  // Falls back to the normal material, so setSlowMaterial changes nothing for a script that names
  // no slow one.
  slowMaterial_ = _script.getInt("slow_material", material_);
  animateMe_ = _script.getBool("animate_me", false);
  modelFile_ = _script.getString(MODEL_KEY, "");
  replaceFrom_ = _script.getString("model_replace_texture_from", "");
  replaceTo_ = _script.getString("model_replace_texture_to", "");
  shadowFile_ = _script.getString("shadow", "");
  modelColl_ = _script.getString("model_coll", "");
  detailedColl_ = _script.getString("detailed_model_coll", "");
  expandZ_ = _script.getFloat("model_coll_expand_z", 0.0f);
  expandXY_ = _script.getFloat("model_coll_expand_xy", 1.0f);
  destrFile_ = _script.getString("destr", "");
  destrColl_ = _script.getString("destr_coll", "");
  // Kept at 1 or more because the period is used as a divisor: a scripted 0 or a negative number
  // becomes 1.
  damageMarkPeriod_ = std::min(std::max(_script.getInt("damages_skip_count", SCRIPT_DAMAGE_PERIOD), 1), MAX_DAMAGE_PERIOD);

  boomVisual_.name = "boom";
  boomVisual_.read(_script, "boom");
  boomSound_.name = "boom";
  boomSound_.read(_script, "boom");

  const std::string shape = _script.getTableString("dynamics", "shape", "");
  // A missing or unknown shape name becomes SHAPE_NONE, for which buildBody makes no body,
  // whatever the mass.
  shape_ = equalsNoCase(shape, "box") ? SHAPE_BOX : equalsNoCase(shape, "sphere") ? SHAPE_SPHERE : SHAPE_NONE;
  // The body's mass and extent must be finite: the physics cannot move a body without a finite
  // mass distribution. Otherwise: reported, and the default is kept.
  auto finite = [&](const char* _field, float _default) {
    return _script.getTableFloatWithin("dynamics", _field, _default, -FLT_MAX, FLT_MAX);
  };
  auto finiteSize = [&](const char* _field) {
    return _script.getTableVec3Within("dynamics", _field, vec3_c(1, 1, 1), -FLT_MAX, FLT_MAX);
  };
  mass_ = finite("mass", 1.0f);
  size_ = finiteSize("size");
  radius_ = finite("radius", 1.0f);
  const std::string dshape = _script.getTableString("dynamics", "dshape", "");
  // "inherit" is kept as its own value: build then asks for the intact body in the destroyed
  // state, and dmass, dsize and dradius go unused.
  dshape_ = equalsNoCase(dshape, "inherit") ? DSHAPE_INHERIT
            : equalsNoCase(dshape, "box")   ? DSHAPE_BOX
            : equalsNoCase(dshape, "sphere") ? DSHAPE_SPHERE
                                             : DSHAPE_NONE;
  dmass_ = finite("dmass", 1.0f);
  dsize_ = finiteSize("dsize");
  dradius_ = finite("dradius", 1.0f);

  waterActive_ = _script.getBool("water_active", false);
  if (owner_) {
    owner_->setCollisionValues(_script.getFloat("collision_immunity", 1.0f),
                               _script.getFloat("collision_minimal_speed", 2.0f));
    const int nameId = _script.getInt("name", 0);
    // The script's name is a fallback: a mission name the owner already has is kept, and an id of
    // 0 means none was given.
    if (nameId != 0 && owner_->getMissionName().empty()) owner_->setMissionName(nameId);
    // The null default tells a missing key from an empty string, so the owner's name is left alone
    // when the script has no code_name.
    const char* codeName = _script.getString("code_name", nullptr);
    if (codeName) owner_->setName(codeName);
  }

  readPartKeys(_script);
  history_.readConfig(_script);
  rotors_.readScript(_script);

  if (modelFile_.empty()) {
    // A "model" of another type is named with its script file and the type it should have.
    const std::string mistyped = _script.describeMistyped(MODEL_KEY, "string");
    throw std::runtime_error(ownerMessage(NO_MODEL_ERROR, owner_) + (mistyped.empty() ? "" : " (" + mistyped + ")"));
  }
  if (category_ == 0) throw std::runtime_error(ownerMessage(NO_CATEGORY_ERROR, owner_));
  if (material_ == 0 && !modelColl_.empty()) throw std::runtime_error(ownerMessage(NO_MATERIAL_ERROR, owner_));

  // An empty definition has nothing to make ready.
  level_effects_c* effects = level_ ? level_->getEffects() : nullptr;
  // Preparing the boom here means takeCached can draw on it when the object blows up. It is
  // skipped when the effects already hold this definition, and a precache count of 0 or less falls
  // back to DEFAULT_BOOM_PRECACHE.
  if (effects && !boomVisual_.effect_file.empty() && !effects->hasCached(boomVisual_)) {
    effects->precache(boomVisual_, boomVisual_.precache_count > 0 ? boomVisual_.precache_count : DEFAULT_BOOM_PRECACHE);
  }
}

// --- Model states.

void object_body_c::setModelState(int _state, float _time)
{
  // Asking for the current state does nothing, so readScript can call this each time without a
  // rebuild. An unknown state number falls to the default case and leaves the object as it is.
  if (_state == modelState_) return;
  switch (_state) {
    case STATE_NONE:
      modelState_ = STATE_NONE;
      build(KIND_NONE, _time);
      break;
    case STATE_INTACT:
      modelState_ = STATE_INTACT;
      build(KIND_INTACT, _time);
      break;
    case STATE_BLOWING_UP: {
      modelState_ = STATE_BLOWING_UP;
      // Taken before build swaps the parts: the boom and its sound belong where the intact object
      // stood.
      const mat4x3_c transform = getWorldTransform();
      level_effects_c* effects = level_ ? level_->getEffects() : nullptr;
      if (effects && !boomVisual_.effect_file.empty()) {
        boomVisual_.transformation = transform;
        // A boom without an instance gets uid 0: nothing plays.
        const int uid = effects->takeCached(boomVisual_, 0);
        if (uid != 0) {
          vec3_c velocity(0, 0, 0);
          if (body_) velocity = body_->getLinearVelocity();
          // The velocity is read from the body still in use, before the rebuild. Without a body a
          // null pointer is passed instead of a zero velocity.
          effects->playVisual(uid, transform, body_ ? &velocity : nullptr, nullptr);
        }
      }
      if (effects && !boomSound_.sound_file.empty()) {
        boomSound_.orientation = transform.getRotationPart();
        boomSound_.position = transform.getTranslation();
        effects->startSound(boomSound_, 0, 1.0f);
      }
      // Blowing up is a passing step: within the same call the state moves on to destroyed and the
      // wreck is built.
      modelState_ = STATE_DESTROYED;
      // The two definitions are kept for the object's life, so the placement written for this one
      // boom is taken out again.
      boomVisual_.transformation = IDENTITY;
      boomSound_.orientation.setIdentity();
      boomSound_.position.set(0, 0, 0);
      build(KIND_DESTROYED, _time);
      break;
    }
    case STATE_DESTROYED:
      modelState_ = STATE_DESTROYED;
      build(KIND_DESTROYED, _time);
      break;
    default:
      break;
  }
}

void object_body_c::explode()
{
  // After the first call the state is already destroyed, so a second explosion of the same object
  // does nothing.
  if (modelState_ == STATE_INTACT) setModelState(STATE_BLOWING_UP, 0.0f);
}

void object_body_c::showWreck()
{
  if (modelState_ != STATE_BLOWING_UP) return;
  modelState_ = STATE_DESTROYED;
  build(KIND_DESTROYED, 0.0f);
}

void object_body_c::hideModel()
{
  // Everything in use is switched off but not deleted, so a later state can take the kept model,
  // body and collider up again.
  if (modelState_ == STATE_NONE) return;
  modelState_ = STATE_NONE;
  build(KIND_NONE, 0.0f);
}

// --- Build.

void object_body_c::build(int _kind, float _time)
{
  // 1. What survives the rebuild.
  const mat4x3_c transform = getWorldTransform();
  // These are copies on purpose. Both velocity getters return a reference to the same
  // vectorCache_, so with references the angular call would overwrite the linear value. They must
  // also be read before step 3 can drop the body they come from.
  const vec3_c linear = getLinearVelocity();
  const vec3_c angular = getAngularVelocity();
  float size[4] = {0, 0, 0, 0};
  if (owner_) {
    // Starts from the owner's present record, so a collider that survives the rebuild keeps its
    // size. Steps 3 and 4 zero or replace the values when they drop or take up a collider, and
    // step 8 writes the result back.
    size[0] = owner_->getExtent();
    size[1] = owner_->getModelSize().x;
    size[2] = owner_->getModelSize().y;
    size[3] = owner_->getModelSize().z;
  }

  // 2. Model and shadow.
  buildModel(_kind, _time);

  // 3. Body: a destroyed state with "inherit" keeps the intact body.
  buildBody(_kind == KIND_DESTROYED && dshape_ == DSHAPE_INHERIT ? KIND_INTACT : _kind, size);

  // 4. Collider, with the same rule.
  buildCollider(_kind == KIND_DESTROYED && equalsNoCase(destrColl_, "inherit") ? KIND_INTACT : _kind, size);

  // 5. A collider without body carries the mass itself.
  if (collider_ && !body_ && mass_ != 1.0f) collider_->setMass(mass_);

  // 6. Part colliders. Colliders copied back after a rebuild stay as steps 3 and 4 left them.
  if (activeParts_.empty()) {
    // The part colliders are made once. parts_ owns them from then on, and activeParts_ is a
    // second list of those in use.
    if (parts_.empty() && !detailedColl_.empty()) {
      if (!detailedModel_) detailedModel_ = null_object_c::load(detailedColl_);
      if (detailedModel_) createPartColliders(detailedModel_);
    }
    activeParts_ = parts_;
  }

  // 7. Without part colliders the main collider stands for the parts too.
  if (activeParts_.empty() && collider_ && category_ != NO_PART_BIT_CATEGORY) {
    // Must follow step 4, because buildCollider gives a newly taken collider its own category
    // alone. The part bit is added to that category, and the two collision masks are joined in the
    // same way.
    collider_->setCategoryBits(category_ | PART_CATEGORY);
    collider_->setCollideBits(collisionMaskForCategory(category_) | collisionMaskForCategory(PART_CATEGORY));
  }

  // 8. The owner's size record.
  if (owner_) owner_->setModelSize(vec3_c(size[1], size[2], size[3]), size[0]);

  // 9. Back where it was, moving as it was.
  setTransformation(transform);
  // The model may have changed in step 2 and the body in step 3, so position and motion are put
  // back last, on whatever is now in use.
  if (body_) {
    body_->setLinearVelocity(cleanVec3(linear));
    body_->setAngularVelocity(cleanVec3(angular));
    body_->enable(true);
  }
}

void object_body_c::buildModel(int _kind, float _time)
{
  // A change of kind takes the old model off. Whatever carries it, the body first and otherwise
  // the collider, must let go before detachModel hides it and forgets it.
  if (_kind != modelKind_ && model_) {
    modelKind_ = KIND_NONE;
    if (body_) {
      body_->attachEntity(nullptr, false);
    } else if (collider_) {
      collider_->attachEntity(nullptr, false);
    }
    detachModel();
  }
  // A model still set here is of the wanted kind, so its start time, trails, rotors and shadow
  // stay as they are.
  if (model_) return;

  if (_kind == KIND_INTACT) {
    if (!intactModel_) {
      intactModel_ = loadModel(modelFile_);
      replaceTexture(intactModel_, replaceFrom_.c_str(), replaceTo_.c_str());
    }
    model_ = intactModel_;
  } else if (_kind == KIND_DESTROYED && !destrFile_.empty()) {
    // Without a "destr" file the destroyed state has no model: model_ stays null and modelKind_
    // stays KIND_NONE.
    if (!destroyedModel_) destroyedModel_ = loadModel(destrFile_);
    model_ = destroyedModel_;
  }

  if (model_) {
    model_->setVisibility(true);
    modelKind_ = _kind;
    // A time of 0 stands for now. A loaded record with 12.5 keeps 12.5, while explode passes 0 and
    // gets the level's time.
    modelStartTime_ = _time != 0.0f ? _time : static_cast<float>(levelTime());
    // These are still the body and collider from before steps 3 and 4. If a later step replaces
    // them, it hangs the model on the new one itself.
    if (body_) {
      body_->attachEntity(model_, false);
    } else if (collider_) {
      collider_->attachEntity(model_, false);
    }
    if (waterActive_ && level_) level_->addWaterActiveModel(model_);
    std::vector<entity_c*> trailNodes;
    findEntitiesByName(trailNodes, model_, TRAIL_PREFIX, true);
    if (level_) {
      // The handles are kept because detachModel needs them to end the trails.
      for (entity_c* node : trailNodes) trails_.push_back(level_->createTrails(node));
    }
    rotors_.bindNodes(model_);
    bindParts();
  }

  if (_kind == KIND_INTACT && !shadowFile_.empty()) buildShadow();
}

void object_body_c::buildShadow()
{
  if (!shadowGeometry_) {
    // The loaded object serves only as the source of the shadow volume and is deleted when this
    // block ends, also when the type check throws.
    std::unique_ptr<null_object_c> loaded(null_object_c::load(shadowFile_));
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(loaded.get());
    if (!geometry) throw std::runtime_error(BAD_SHADOW_ERROR + shadowFile_);
    if (model_c* part = firstModelPart(geometry)) {
      std::unique_ptr<model_c> volume(model_c::createShadowVolume(shadowFile_.c_str(), part));
      // Ownership goes from the volume to the new shadow object and then to shadowGeometry_, which
      // release deletes. If no volume comes back, shadowGeometry_ stays null and the object has no
      // shadow.
      if (volume) {
        auto shadow = std::make_unique<geom_object_c>(shadowFile_.c_str());
        shadow->addModel(volume.release());
        shadow->setFlags(null_object_c::SHADOW_CASTING | null_object_c::DISTANCE_DISSOLVE, true);
        shadow->setDissolveDistance(SHADOW_DISSOLVE_DISTANCE, SHADOW_DISSOLVE_DISTANCE);
        shadowGeometry_ = shadow.release();
        addToScene(shadowGeometry_);
        shadowGeometry_->setParent(model_);
      }
    }
  }
  if (!shadowGeometry_) return;
  shadow_ = shadowGeometry_;
  // detachModel switched these flags off on a kept shadow, so they are set again each time the
  // intact model returns.
  shadow_->setFlags(null_object_c::VISIBLE | null_object_c::SHADOW_CASTING, true);
}

void object_body_c::buildBody(int _kind, float* _size)
{
  // A destroyed state that inherits the body arrives here as KIND_INTACT, so the intact body stays
  // in use untouched.
  if (_kind == bodyKind_ && body_) return;
  if (body_) {
    // The collider and the parts were created on this body, so they go out of use with it and the
    // size record is zeroed. The body itself stays in intactBody_ or destroyedBody_ for later.
    if (collider_) collider_->enable(false);
    collider_ = nullptr;
    colliderKind_ = KIND_NONE;
    disableActiveParts();
    zeroSize(_size);
    // A forgotten body no longer carries the model that step 2 may have hung on it.
    body_->attachEntity(nullptr, false);
    body_->enable(false);
    body_ = nullptr;
    bodyKind_ = KIND_NONE;
  }
  if (_kind == KIND_NONE) return;

  // A reference to the owning pointer of this kind, so the assignment further down also stores the
  // new body for reuse and for release.
  rigid_body_c*& kept = _kind == KIND_INTACT ? intactBody_ : destroyedBody_;
  if (kept) {
    body_ = kept;
    bodyKind_ = _kind;
    if (model_) body_->attachEntity(model_, false);
    body_->enable(true);
    return;
  }

  const bool intact = _kind == KIND_INTACT;
  const float mass = intact ? mass_ : dmass_;
  const bool box = intact ? shape_ == SHAPE_BOX : dshape_ == DSHAPE_BOX;
  const bool sphere = intact ? shape_ == SHAPE_SPHERE : dshape_ == DSHAPE_SPHERE;
  // The test is a negated "greater than": a mass equal to MIN_BODY_MASS is refused too. The object
  // then goes without a body, and build may give the mass to its collider.
  if (!(mass > MIN_BODY_MASS) || !(box || sphere)) return;
  world_c* world = level_ ? level_->getPhysicsWorld() : nullptr;
  if (!world) return;

  // The inertia comes from the script's size or radius, not from the model's bounds, so the model
  // can change without altering how the body turns.
  const mat3x3_c inertia = box ? aa_box_c(intact ? size_ : dsize_).computeInertia(mass)
                               : computeSphereInertia(sphere_c(vec3_c(0, 0, 0), intact ? radius_ : dradius_), mass);
  kept = new rigid_body_c("", world);
  body_ = kept;
  bodyKind_ = _kind;
  body_->setInertia(inertia);
  body_->setCentreOfMass(vec3_c(0, 0, 0));
  // Both states weigh `mass`: the destroyed mass shapes only the inertia, as stored games expect.
  body_->setMass(mass_);
  if (model_) body_->attachEntity(model_, false);
  body_->enable(true);
  // Units move by their own controllers; the world's gravity does not pull at them.
  body_->setGravityMode(false);
}

void object_body_c::buildCollider(int _kind, float* _size)
{
  // With destr_coll "inherit" the destroyed state asks for KIND_INTACT, and a collider still in
  // use is kept. If buildBody has just dropped it, colliderKind_ is KIND_NONE and the kept intact
  // collider is taken up again below.
  if (_kind != colliderKind_) {
    if (collider_) {
      colliderKind_ = KIND_NONE;
      collider_->enable(false);
      collider_ = nullptr;
      zeroSize(_size);
    }
    disableActiveParts();
  }
  if (collider_) return;

  shape_c* made = nullptr;
  if (_kind == KIND_INTACT) {
    if (intactCollider_) {
      made = intactCollider_;
      // The size was stored when the collider was made. It is copied back because the record may
      // have been zeroed on the way here, and the shape is not measured again.
      std::copy(intactSize_, intactSize_ + 4, _size);
    } else {
      made = intactCollider_ = makeCollider(modelColl_, true, BAD_MODEL_COLL_ERROR, _size);
      if (made) std::copy(_size, _size + 4, intactSize_);
    }
  } else if (_kind == KIND_DESTROYED) {
    if (destroyedCollider_) {
      made = destroyedCollider_;
      std::copy(destroyedSize_, destroyedSize_ + 4, _size);
    } else {
      made = destroyedCollider_ = makeCollider(destrColl_, false, BAD_DESTR_COLL_ERROR, _size);
      if (made) std::copy(_size, _size + 4, destroyedSize_);
    }
  }
  if (!made) return;

  collider_ = made;
  colliderKind_ = _kind;
  collider_->enable(true);
  collider_->setCategoryBits(category_);
  collider_->material = static_cast<unsigned>(material_);
  collider_->setCollideBits(collisionMaskForCategory(category_));
  // With a body the model hangs on the body, so the collider carries it only when there is none.
  if (model_ && !body_) collider_->attachEntity(model_, false);
}

// Makes a new shape that the caller must keep and delete. The spec is "box" or "sphere", measured
// on the current model, or else the name of a file whose first mesh becomes the shape. An empty
// spec or a missing physics world gives null, which means no collider; a file without a usable
// mesh throws.
shape_c* object_body_c::makeCollider(const std::string& _spec, bool _expand, const char* _badModelError, float* _size)
{
  if (_spec.empty()) return nullptr;
  world_c* world = level_ ? level_->getPhysicsWorld() : nullptr;
  if (!world) return nullptr;
  const std::string name = colliderName();

  const bool box = equalsNoCase(_spec, "box");
  if (box || equalsNoCase(_spec, "sphere")) {
    aa_box_c bounds;
    computeModelBounds(bounds, model_, false);
    // The bounds come from model_, which is why build makes the model first. Without valid bounds
    // there is no box or sphere.
    if (!bounds.isValid()) return nullptr;
    if (box && _expand) {
      if (expandZ_ > 0.0f) {
        // A fast unit's box reaches one sub-step ahead, so it cannot pass through a thin wall.
        const float reach = static_cast<float>(level_->getSubStepLength()) * expandZ_ * EXPAND_Z_MARGIN;
        const float depth = bounds.max.z - bounds.min.z;
        // For z from -2 to 2 the depth is 4. A reach of 10 sets max.z to 10 - 2 = 8, so the box is
        // 10 long and its back stays at -2. A reach no longer than the depth changes nothing.
        if (reach > depth) bounds.max.z = reach - depth / 2;
      }
      if (expandXY_ != 1.0f) {
        const float width = bounds.max.x - bounds.min.x;
        // For x from -2 to 2 and a factor of 1.5 the width goes from 4 to 6, so grow is 1 and x
        // becomes -3 to 3. The height gets the same 1 on both sides instead of being scaled by its
        // own size.
        const float grow = (width * expandXY_ - width) / 2;
        bounds.min.x -= grow;
        bounds.min.y -= grow;
        bounds.max.x += grow;
        bounds.max.y += grow;
      }
    }
    // Measured after the box was expanded, so the owner's size record matches the shape that
    // collides.
    sizeOfBox(bounds, _size);
    if (box) return new shape_c(name.c_str(), bounds, world, body_);
    // Half the largest extent is the radius: extents of 2, 1 and 4 give a radius of 2 around the
    // centre of the bounds.
    return new shape_c(name.c_str(), bounds.getCenter(), _size[0] / 2, world, body_);
  }

  std::unique_ptr<null_object_c> loaded(null_object_c::load(_spec));
  geom_object_c* geometry = dynamic_cast<geom_object_c*>(loaded.get());
  const q7e::mesh_c* mesh = firstMesh(geometry);
  if (!mesh) throw std::runtime_error(_badModelError + _spec);
  // The record describes the shape: the one mesh it is made of, not the model part's other meshes.
  sizeOfBox(mesh->computeBoundingBox(), _size);
  return new shape_c(name.c_str(), *mesh, false, false, world, body_);
}

void object_body_c::createPartColliders(entity_c* _tree)
{
  if (!_tree) return;
  // Groups are walked down to their leaves. A leaf with a mesh gives one part collider, made from
  // its first mesh; other leaves are passed over.
  if (aggregate_c* group = _tree->asAggregate()) {
    for (int i = 0; i < group->countObjects(); ++i) createPartColliders(group->getObject(i));
    return;
  }
  const q7e::mesh_c* mesh = firstMesh(dynamic_cast<geom_object_c*>(_tree));
  world_c* world = level_ ? level_->getPhysicsWorld() : nullptr;
  if (!mesh || !world) return;
  shape_c* part = new shape_c(colliderName().c_str(), *mesh, false, true, world, body_);
  // parts_ owns the new shape. build copies the list to activeParts_ once the whole tree is done.
  parts_.push_back(part);
  part->enable(true);
  part->setCategoryBits(PART_CATEGORY);
  part->material = static_cast<unsigned>(material_);
  part->setCollideBits(collisionMaskForCategory(PART_CATEGORY));
}

// Switches the parts off and empties the list of those in use; the shapes stay in parts_. The
// empty list is what makes build's step 6 fill it again.
void object_body_c::disableActiveParts()
{
  for (shape_c* part : activeParts_) part->enable(false);
  activeParts_.clear();
}

// Undoes what buildModel tied to the model, then hides it. The order matters: model_ must still be
// set for the water removal and level_ for the trails. The model is not deleted, since
// intactModel_ or destroyedModel_ still owns it.
void object_body_c::detachModel()
{
  unbindParts();
  rotors_.unbind();
  if (shadow_) {
    shadow_->setFlags(null_object_c::VISIBLE | null_object_c::SHADOW_CASTING, false);
    shadow_ = nullptr;
  }
  if (model_ && waterActive_ && level_) level_->removeWaterActiveModel(model_);
  if (level_) {
    for (int handle : trails_) level_->removeTrails(handle);
  }
  trails_.clear();
  if (model_) model_->setVisibility(false);
  model_ = nullptr;
  modelStartTime_ = 0.0f;
}

null_object_c* object_body_c::loadModel(const std::string& _file)
{
  null_object_c* model = null_object_c::load(_file);
  addToScene(model);
  return model;
}

void object_body_c::addToScene(null_object_c* _node)
{
  aggregate_c* scene = level_ ? level_->getObjectScene() : nullptr;
  // A node that already has an owner node is left where it is, so nothing is added to the scene
  // twice.
  if (scene && _node && !_node->getOwnerNode()) scene->addObject(_node);
}

// --- Placement.

const mat4x3_c& object_body_c::getWorldTransform()
{
  // The model comes first, then the body, the collider and the owner, so there is an answer in
  // every state. The returned reference is to transformCache_, which the next call overwrites;
  // copy it to keep it.
  if (model_) {
    transformCache_ = model_->getWorldTransformation();
  } else if (body_) {
    transformCache_ = body_->getTransformation();
  } else if (collider_) {
    transformCache_ = collider_->getTransformation();
  } else if (owner_) {
    transformCache_ = owner_->getTransformation();
  } else {
    transformCache_ = IDENTITY;
  }
  return transformCache_;
}

const vec3_c& object_body_c::getLinearVelocity()
{
  // The owner's velocity stands in while there is no body, which is how a first build passes the
  // owner's motion on to a new body. getAngularVelocity shares vectorCache_, so this reference
  // holds only until either one is called.
  vectorCache_ = body_ ? body_->getLinearVelocity() : owner_ ? owner_->getLinearVelocity() : vec3_c(0, 0, 0);
  return vectorCache_;
}

const vec3_c& object_body_c::getAngularVelocity()
{
  vectorCache_ = body_ ? body_->getAngularVelocity() : owner_ ? owner_->getAngularVelocity() : vec3_c(0, 0, 0);
  return vectorCache_;
}

void object_body_c::setTransformation(const mat4x3_c& _m)
{
  // One mover is enough: the body, or else the collider, carries the attached model. Without a
  // body nothing carries the part colliders, so they are moved one by one.
  if (body_) {
    body_->setTransformation(_m);
  } else if (collider_) {
    collider_->setTransformation(_m);
    setPartCollidersTransformation(_m);
  } else if (model_) {
    model_->setWorldTransformation(_m, true, true);
  }
}

void object_body_c::setPartCollidersTransformation(const mat4x3_c& _m)
{
  for (shape_c* part : activeParts_) part->setTransformation(_m);
}

void object_body_c::setPhysicsVelocities(const vec3_c& _linear, const vec3_c& _angular)
{
  // Without a body the call does nothing; the velocities are not stored for a body made later.
  if (!body_) return;
  body_->setLinearVelocity(cleanVec3(_linear));
  body_->setAngularVelocity(cleanVec3(_angular));
  body_->enable(true);
}

void object_body_c::setSlowMaterial(bool _slow)
{
  // Lasts until buildCollider takes up a collider again, which sets the normal material. The part
  // colliders keep theirs.
  if (collider_) collider_->material = static_cast<unsigned>(_slow ? slowMaterial_ : material_);
}

void object_body_c::setVisible(bool _visible)
{
  if (model_) model_->setVisibility(_visible);
}

// --- Life.

void object_body_c::release()
{
  owner_ = nullptr;
  // Must come before level_ is cleared, since the trails and the water model are taken from the
  // level through it.
  detachModel();
  level_ = nullptr;
  movUnits_.clear();
  wheelsTime_ = DEFAULT_WHEELS_TIME;
  warkocz_.clear();
  damageShader_.clear();

  // The shadow hangs under the intact model, so it is deleted before that model.
  deleteOwned(shadowGeometry_);
  deleteOwned(intactModel_);
  deleteOwned(intactCollider_);
  // Holds the same pointers as parts_, so it is emptied before the shapes are deleted. Colliders
  // and parts go before the bodies they were made on.
  activeParts_.clear();
  for (shape_c* part : parts_) delete part;
  parts_.clear();
  deleteOwned(intactBody_);
  deleteOwned(destroyedModel_);
  deleteOwned(destroyedCollider_);
  deleteOwned(destroyedBody_);
  deleteOwned(detailedModel_);
  // body_ and collider_ pointed at objects deleted above, so they are cleared without a delete.
  body_ = nullptr;
  collider_ = nullptr;
  zeroSize(intactSize_);
  zeroSize(destroyedSize_);
  modelState_ = STATE_NONE;
  modelKind_ = bodyKind_ = colliderKind_ = KIND_NONE;
  transformCache_ = IDENTITY;
  vectorCache_.set(0, 0, 0);

  scriptFile_.clear();
  modelFile_.clear();
  replaceFrom_.clear();
  replaceTo_.clear();
  shadowFile_.clear();
  modelColl_.clear();
  destrFile_.clear();
  destrColl_.clear();
  detailedColl_.clear();
  category_ = 0;
  material_ = 0;
  slowMaterial_ = 0;
  animateMe_ = false;
  expandZ_ = 0.0f;
  expandXY_ = 1.0f;
  shape_ = SHAPE_NONE;
  dshape_ = DSHAPE_NONE;
  mass_ = dmass_ = 1.0f;
  radius_ = dradius_ = 1.0f;
  size_.set(1, 1, 1);
  dsize_.set(1, 1, 1);
  waterActive_ = false;
  damageRadius_ = 0.0f;
  boomVisual_ = vfx_def_c();
  boomSound_ = sfx_def_c();
  rotors_.release();
  wheelsState_ = flapsState_ = 0;
  wheelsStart_ = flapsStart_ = -1.0;
  history_.clear();
  damageMarkCounter_ = 0;
  damageMarkPeriod_ = DEFAULT_DAMAGE_PERIOD;
}

// --- Saved games.

void object_body_c::save(std::ostream& _out, int _flags)
{
  // The order of the fields is the format: load reads them back in this sequence, with the rotors
  // and the history last.
  writeQuotedString(_out, scriptFile_) << ' ';
  writeQuotedString(_out, modelFile_) << ' ';
  _out << modelState_ << ' ';
  writeFloat(_out, modelStartTime_) << ' ';
  // The type id is a signed int in the record: a remote copy's bit 31 makes it negative.
  _out << static_cast<int32_t>(owner_ ? owner_->getType() : 0u) << ' ';
  // A moving gear or flap is saved as where it was going.
  const auto settled = [](int _state) { return _state == 2 ? 0 : _state == 3 ? 1 : _state; };
  // States 2 and 3 are written as 0 and 1, and 0 and 1 as they are, so load can set the parts
  // straight to an end position.
  _out << settled(wheelsState_) << ' ' << settled(flapsState_) << ' ';
  _out << damageMarkCounter_ << ' ' << damageMarkPeriod_ << ' ';
  rotors_.save(_out, _flags);
  history_.save(_out);
}

void object_body_c::loadSavedScript(script_c& _script, const std::string& _scriptFile, std::string _modelName)
{
  std::string text;
  try {
    // The saved name is outside input: a name that leaves the data root is a missing file.
    auto file = openDataFile<ibuf_file_c>(_scriptFile);
    // Reached only when the file has opened. Of the errors, only a filesystem error leads to the
    // fallback script; other exceptions go on to the caller.
    text.assign(reinterpret_cast<const char*>(file->data()), static_cast<size_t>(file->size()));
  } catch (const boost::filesystem::filesystem_error&) {
    // The building the model stands for; the name stays a plain Lua string whatever it holds.
    std::replace(_modelName.begin(), _modelName.end(), '\\', '/');
    // A model name such as a\b becomes a/b before it is quoted into the fallback text.
    text = formatString(FALLBACK_SCRIPT, quoteLuaString(_modelName.data(), _modelName.size()).c_str());
  }
  // Both texts are loaded under the saved script's name. The script is not run here, because load
  // has globals to set first.
  _script.load(_scriptFile.c_str(), nullptr, text.c_str());
}

void object_body_c::load(game_object_c* _owner, std::istream& _in, int _flags,
                         const std::function<void(script_c&)>& _readMore)
{
  std::string scriptFile, modelFile;
  int state = 0, wheels = 0, flaps = 0, counter = 0, period = 0;
  float startTime = 0.0f;
  int32_t type = 0;
  readQuotedString(_in, scriptFile);
  readQuotedString(_in, modelFile);
  _in >> state >> startTime >> type >> wheels >> flaps >> counter >> period;
  // A short or malformed record is refused here, before a script is opened or anything is built.
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  // A save game's record naming a file outside the data root stands for a building; a peer's
  // record (a network transfer) fails whole, so nothing it names is opened.
  if ((_flags & game_object_c::NETWORK_FLAGS) &&
      (!isDataRelativePath(scriptFile) || (!modelFile.empty() && !isDataRelativePath(modelFile))))
    throw std::runtime_error(PEER_PATH_ERROR);

  script_c script;
  loadSavedScript(script, scriptFile, modelFile);
  // The globals go in before the call below runs the script, so that its code can see them.
  if (static_cast<uint32_t>(type) == OBJ_PLAYER_FIGHTER) script.setBool(PLAYER_GLOBAL, true);
  if (_flags & 1) script.setBool(SHADOW_OBJECT_GLOBAL, true);
  script.call(nullptr, 0);

  // Reads the definition and builds the saved state in one go. The saved values that follow must
  // come after it, or the script's own would replace them.
  readScript(_owner, script, state, startTime);
  if (_readMore) _readMore(script);
  damageMarkCounter_ = counter;
  // The period divides the mark counter: a damaged record cannot take it outside 1..1000.
  damageMarkPeriod_ = std::min(std::max(period, 1), MAX_DAMAGE_PERIOD);
  if (body_ && owner_) {
    // The build took the owner's velocities already; they are set again now that _readMore has
    // run.
    body_->setLinearVelocity(cleanVec3(owner_->getLinearVelocity()));
    body_->setAngularVelocity(cleanVec3(owner_->getAngularVelocity()));
    body_->enable(true);
  }

  rotors_.load(_in, _flags);
  // The record may name other nodes than the script did.
  rotors_.bindNodes(model_);
  // A saved run was written as its target: the parts jump there.
  for (auto run : {std::make_pair(&wheels_, std::make_pair(&wheelsState_, wheels)),
                   std::make_pair(&flaps_, std::make_pair(&flapsState_, flaps))}) {
    std::vector<entity_c*>& nodes = *run.first;
    int& current = *run.second.first;
    // A saved end position counts only if the model has such nodes. Other values, and objects
    // without the nodes, end up at the start.
    if (run.second.second == PARTS_AT_END && !nodes.empty()) {
      for (entity_c* node : nodes) node->setTime(1.0f);
      current = PARTS_AT_END;
    } else {
      for (entity_c* node : nodes) node->setTime(0.0f);
      current = PARTS_AT_START;
    }
  }
  // The parts were just put at rest, so both start times go back to the -1 that release also sets.
  wheelsStart_ = flapsStart_ = -1.0;
  history_.load(_in);
  // The marks come back where they were; the history keeps exactly the points read.
  restoreDamageMarks();
}
