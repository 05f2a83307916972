#pragma once
// The body every unit embeds: what its object script makes of it for the simulation and the
// renderer. An intact and a destroyed model (with the blow-up effect and sound between them), a
// shadow-volume model, the collision shape of each state (a box, a sphere or a triangle mesh), mesh
// colliders for the parts of a detailed model, a rigid body in the level's physics world, and the
// body's share of a saved game. The game object owns its body; the body never owns its object.
//
// Everything the body makes belongs to it and is deleted by release, so a level deletes its
// objects before its object scene and its physics world.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/objects/damage/damage_history.h"
#include "game/objects/effect_defs.h"
#include "game/objects/rotor_set.h"

class emitter_c;
class entity_c;
class game_object_c;
class geom_object_c;
class level_services_c;
class null_object_c;
class rigid_body_c;
class script_c;
class shape_c;

// A node of the model turned by a control value (behaviour 0: between two angle sets) or spun
// about its heading axis (behaviour 1), read from one global table of the object script.
struct mov_unit_c {
  enum behavior_e { INTERPOLATE = 0, SPIN = 1 };
  std::string nullName;
  null_object_c* node = nullptr;
  hpb_c initial{0, 0, 0};
  int paramName = 0;
  int behavior = INTERPOLATE;
  hpb_c minRot{0, 0, 0};
  hpb_c maxRot{0, 0, 0};
  // Radians per second.
  float rotSpeed = 0.0f;
};

// (x, y, z) with every component whose magnitude is below 0.0001 set to 0.
vec3_c cleanVec3(float _x, float _y, float _z);
inline vec3_c cleanVec3(const vec3_c& _v) { return cleanVec3(_v.x, _v.y, _v.z); }

class object_body_c {
public:
  // Model states; STATE_BLOWING_UP is left within the call that enters it.
  enum model_state_e { STATE_NONE = 0, STATE_INTACT = 1, STATE_BLOWING_UP = 2, STATE_DESTROYED = 3 };
  // What the model, the body and the collider are built for.
  enum kind_e { KIND_NONE = 0, KIND_INTACT = 1, KIND_DESTROYED = 2 };
  enum shape_e { SHAPE_NONE = 0, SHAPE_BOX = 1, SHAPE_SPHERE = 2 };
  enum dshape_e { DSHAPE_NONE = 0, DSHAPE_INHERIT = 1, DSHAPE_BOX = 2, DSHAPE_SPHERE = 3 };

  // The category bit of part colliders; a collider without parts takes it as well unless its
  // category is NO_PART_BIT_CATEGORY.
  static constexpr uint32_t PART_CATEGORY = 0x8000;
  static constexpr uint32_t NO_PART_BIT_CATEGORY = 0x80;
  // Bodies are made only above this mass.
  static constexpr float MIN_BODY_MASS = 0.01f;
  // The box of model_coll_expand_z reaches this share past the distance of one sub-step.
  static constexpr float EXPAND_Z_MARGIN = 1.1f;
  // Blow-up instances made ready when the definition asks for none.
  static constexpr int DEFAULT_BOOM_PRECACHE = 3;
  static constexpr float SHADOW_DISSOLVE_DISTANCE = 200.0f;
  // Velocity components below this are saved and set as 0.
  static constexpr float CLEAN_EPSILON = 0.0001f;
  static constexpr int DEFAULT_DAMAGE_PERIOD = 10;
  static constexpr int SCRIPT_DAMAGE_PERIOD = 2;
  static constexpr int MAX_DAMAGE_PERIOD = 1000;
  // Nodes of a model whose names begin with this get managed trails.
  static constexpr const char* TRAIL_PREFIX = "[Trail";

  static constexpr const char* MODEL_KEY = "model";
  // Followed, for a "model" of another type, by " (<script file>: \"model\" should be a string,
  // not a <type>)".
  static constexpr const char* NO_MODEL_ERROR = "No 'model' in object: %s";
  static constexpr const char* NO_CATEGORY_ERROR = "No 'category' in object: %s";
  static constexpr const char* NO_MATERIAL_ERROR = "No 'material' in object: %s";
  static constexpr const char* BAD_SHADOW_ERROR = "Bad shadow model ";
  static constexpr const char* BAD_MODEL_COLL_ERROR = "Bad model_coll model ";
  static constexpr const char* BAD_DESTR_COLL_ERROR = "Bad destr_coll model ";
  // A peer's record (save flags 1) whose script or model name leaves the data root.
  static constexpr const char* PEER_PATH_ERROR = "Object record names a file outside the data root";
  // The script a saved body is rebuilt from when its own script is gone; %s is the model name as
  // a Lua string literal.
  static constexpr const char* FALLBACK_SCRIPT =
      "type = \"building_c\"; category = 2; model = %s; max_camera_distance = 700";
  static constexpr const char* PLAYER_GLOBAL = "player";
  static constexpr const char* SHADOW_OBJECT_GLOBAL = "shadow_object";

  object_body_c();
  // release.
  ~object_body_c();
  object_body_c(const object_body_c&) = delete;
  object_body_c& operator=(const object_body_c&) = delete;

  // The first time (while the body has no owner) reads the object-script keys and checks them,
  // throwing std::runtime_error with the owner's name for a missing model, category or material;
  // then shows the model state _state from _time.
  void readScript(game_object_c* _owner, script_c& _script, int _state, float _time);

  // 0 none, 1 intact, 2 blow up (effect and sound, then 3), 3 destroyed; the same state does nothing.
  void setModelState(int _state, float _time);
  // Blows up an intact body; anything else does nothing.
  void explode();
  // Only while blowing up: the destroyed state without effect.
  void showWreck();
  // No model, body or collider.
  void hideModel();

  // The model's world matrix, else the body's, else the collider's, else the owner's, else the
  // identity.
  const mat4x3_c& getWorldTransform();
  const mat4x3_c& getTransformation() { return getWorldTransform(); }
  vec3_c getPosition() { return getWorldTransform().getTranslation(); }
  // The physics body's, else the owner's stored velocity, else zero.
  const vec3_c& getLinearVelocity();
  const vec3_c& getAngularVelocity();
  // Places the body, else the collider and the part colliders, else the model.
  void setTransformation(const mat4x3_c& _m);
  void setPartCollidersTransformation(const mat4x3_c& _m);
  // With a body: both velocities (cleaned), and the body enabled.
  void setPhysicsVelocities(const vec3_c& _linear, const vec3_c& _angular);
  // The collider's surface: slow_material, or material.
  void setSlowMaterial(bool _slow);
  void setVisible(bool _visible);

  // Deletes everything the body made and puts every key back to its construction value.
  void release();
  // script_file, model, model state, start time, owner type, wheels, flaps, damage-mark counter
  // and period, the rotor record and the damage history; each value followed by a space.
  void save(std::ostream& _out, int _flags);
  // Reads that record, rebuilds the body from its script (or from the model name when the script
  // cannot be opened) and restores the state. Throws std::runtime_error (the object record error)
  // for a record the stream cannot give. _readMore, when given, reads further keys of the script
  // the body was rebuilt from, once the body has read its own.
  void load(game_object_c* _owner, std::istream& _in, int _flags,
            const std::function<void(script_c&)>& _readMore = nullptr);

  // Compiles, without running it, the script a saved body is rebuilt from: the file _scriptFile
  // when it opens as a data file, else the building script of the model name (backslashes turned
  // to "/"). Either way the chunk carries _scriptFile as its "script_file".
  static void loadSavedScript(script_c& _script, const std::string& _scriptFile, std::string _modelName);

  // A mesh collider on the current body for every geometry object of _tree with a first model
  // part, in category PART_CATEGORY.
  void createPartColliders(entity_c* _tree);

  // --- Part animation and surface effects.
  // Wheel and flap states.
  enum part_state_e { PARTS_AT_START = 0, PARTS_AT_END = 1, PARTS_RUNNING_BACK = 2, PARTS_RUNNING_FORWARD = 3 };
  static constexpr float DEFAULT_WHEELS_TIME = 3.0f;
  static constexpr const char* DEFAULT_DAMAGE_SHADER = "fx/chrome_damage";
  static constexpr float SCRIPT_DAMAGE_RADIUS = 1.0f;
  static constexpr const char* WHEEL_PREFIX = "wheel";
  static constexpr const char* FLAP_PREFIX = "flap";
  static constexpr const char* INVISIBLE_PREFIX = "invisible";
  static constexpr const char* DYNAMIC_LIGHTS_SHADER = "fx/dynamic_lights.fx";
  static constexpr const char* REFLECTOR_TEXTURE = "fx/reflectors.dds";
  // Damage marks are painted from this detail setting up.
  static constexpr int MIN_MARK_QUALITY = 2;

  // Drives the movable units bound to _key with the control value _value.
  void setMovUnitParameter(int _key, float _value);
  void playWheelsForward(bool _instant);
  void playWheelsBackward(bool _instant);
  void playFlapsForward(bool _instant);
  void playFlapsBackward(bool _instant);
  // Sets the animation time (0 start, 1 end) of every wheel or flap node.
  void setWheelsTime(float _t);
  void setFlapsTime(float _t);
  void updateWheelsAndFlaps();
  // The per-frame animation of the model's parts.
  void animate();
  // Full speed at once, or the spin-up from now.
  void startRotors(bool _full);
  // The "invisible" members of the model's group are hidden (or shown).
  void showInvisibleParts(bool _hidden);
  // The dynamic-lights effect on the model's surfaces.
  void setupLights();
  static void setupReflectorLights(entity_c* _tree);
  // Every shader of the model gets "lightVec", the negated direction.
  void setLightVector(const vec3_c& _direction);
  // A hit at the world point _point leaves a mark (at detail 2 and up, every period-th call) and,
  // when it painted, its model-space point goes into the damage history.
  void addDamageMark(const vec3_c& _point);
  // Sets the alpha byte of the vertex colours within the damage radius of _point (model space)
  // on the damage-shader surfaces of _node's geometry; whether any vertex was painted.
  bool paintDamage(entity_c* _node, const vec3_c& _point);

  const std::vector<std::unique_ptr<mov_unit_c>>& getMovUnits() const { return movUnits_; }
  const std::vector<emitter_c*>& getEmitters() const { return emitters_; }
  const std::vector<entity_c*>& getWheelNodes() const { return wheels_; }
  const std::vector<entity_c*>& getFlapNodes() const { return flaps_; }
  const std::vector<entity_c*>& getNamedParts() const { return namedParts_; }
  float getWheelsTime() const { return wheelsTime_; }
  const std::string& getWarkocz() const { return warkocz_; }
  const std::string& getDamageShader() const { return damageShader_; }

  // --- State.
  game_object_c* getOwner() const { return owner_; }
  null_object_c* getModel() const { return model_; }
  geom_object_c* getShadow() const { return shadow_; }
  float getModelStartTime() const { return modelStartTime_; }
  rigid_body_c* getBody() const { return body_; }
  shape_c* getCollider() const { return collider_; }
  int getModelState() const { return modelState_; }
  int getModelKind() const { return modelKind_; }
  int getBodyKind() const { return bodyKind_; }
  int getColliderKind() const { return colliderKind_; }
  const std::vector<int>& getTrails() const { return trails_; }
  const std::vector<shape_c*>& getActivePartColliders() const { return activeParts_; }
  const std::vector<shape_c*>& getPartColliders() const { return parts_; }
  const float* getIntactColliderSize() const { return intactSize_; }
  const float* getDestroyedColliderSize() const { return destroyedSize_; }

  // --- Keys.
  const std::string& getScriptFile() const { return scriptFile_; }
  uint32_t getCategory() const { return category_; }
  int getMaterial() const { return material_; }
  int getSlowMaterial() const { return slowMaterial_; }
  bool getAnimateMe() const { return animateMe_; }
  const std::string& getModelFile() const { return modelFile_; }
  const std::string& getReplaceTextureFrom() const { return replaceFrom_; }
  const std::string& getReplaceTextureTo() const { return replaceTo_; }
  const std::string& getShadowFile() const { return shadowFile_; }
  const std::string& getModelColl() const { return modelColl_; }
  const std::string& getDetailedModelColl() const { return detailedColl_; }
  float getExpandZ() const { return expandZ_; }
  float getExpandXY() const { return expandXY_; }
  const std::string& getDestrFile() const { return destrFile_; }
  const std::string& getDestrColl() const { return destrColl_; }
  const vfx_def_c& getBoomVisual() const { return boomVisual_; }
  const sfx_def_c& getBoomSound() const { return boomSound_; }
  int getShape() const { return shape_; }
  float getMass() const { return mass_; }
  const vec3_c& getSize() const { return size_; }
  float getRadius() const { return radius_; }
  int getDShape() const { return dshape_; }
  float getDMass() const { return dmass_; }
  const vec3_c& getDSize() const { return dsize_; }
  float getDRadius() const { return dradius_; }
  bool isWaterActive() const { return waterActive_; }
  float getDamageRadius() const { return damageRadius_; }
  int getWheelsState() const { return wheelsState_; }
  int getFlapsState() const { return flapsState_; }
  int getDamageMarkCounter() const { return damageMarkCounter_; }
  int getDamageMarkPeriod() const { return damageMarkPeriod_; }
  damage_history_c& getDamageHistory() { return history_; }
  rotor_set_c& getRotorSet() { return rotors_; }

private:
  void readKeys(script_c& _script);
  void build(int _kind, float _time);
  // Step 2 of the build: the model and its shadow.
  void buildModel(int _kind, float _time);
  void buildShadow();
  // Step 3: the rigid body of kind _kind (after the inherit rule).
  void buildBody(int _kind, float* _size);
  // Step 4: the collider.
  void buildCollider(int _kind, float* _size);
  // A new collider of _spec ("box", "sphere" or a model file); null for an empty spec or a tree
  // without valid bounds. Fills the size record.
  shape_c* makeCollider(const std::string& _spec, bool _expand, const char* _badModelError, float* _size);
  void detachModel();
  // Binds the movable units, emitters, wheels, flaps and named parts to the shown model, and
  // forgets them again.
  void bindParts();
  void unbindParts();
  void readPartKeys(script_c& _script);
  // The forward and backward runs shared by the wheels and the flaps.
  void playForward(std::vector<entity_c*>& _nodes, int& _state, double& _start, bool _instant);
  void playBackward(std::vector<entity_c*>& _nodes, int& _state, double& _start, bool _instant);
  void updateRun(std::vector<entity_c*>& _nodes, int& _state, double& _start);
  // Steps 1 and 2 of a mark: whether this call may paint (the counter advances either way).
  bool takeMarkTurn(int _period);
  void restoreDamageMarks();
  void disableActiveParts();
  // The name every collider of the body carries: "#" and the owner's uid.
  std::string colliderName() const;
  level_services_c* level() const;
  double levelTime() const;
  // The model file loaded and added to the object scene; throws what the loader throws.
  null_object_c* loadModel(const std::string& _file);
  void addToScene(null_object_c* _node);
  template <class T>
  static void deleteOwned(T*& _pointer);

  game_object_c* owner_ = nullptr;
  level_services_c* level_ = nullptr;
  null_object_c* model_ = nullptr;
  geom_object_c* shadow_ = nullptr;
  float modelStartTime_ = 0.0f;
  rigid_body_c* body_ = nullptr;
  shape_c* collider_ = nullptr;
  std::vector<int> trails_;
  int modelState_ = STATE_NONE;
  int modelKind_ = KIND_NONE;
  int bodyKind_ = KIND_NONE;
  int colliderKind_ = KIND_NONE;
  mat4x3_c transformCache_;
  vec3_c vectorCache_{0, 0, 0};

  std::string scriptFile_;
  uint32_t category_ = 0;
  int material_ = 0;
  int slowMaterial_ = 0;
  bool animateMe_ = false;
  std::string modelFile_;
  null_object_c* intactModel_ = nullptr;
  std::string replaceFrom_;
  std::string replaceTo_;
  std::string shadowFile_;
  geom_object_c* shadowGeometry_ = nullptr;
  std::string modelColl_;
  rigid_body_c* intactBody_ = nullptr;
  shape_c* intactCollider_ = nullptr;
  float intactSize_[4] = {0, 0, 0, 0};
  float expandZ_ = 0.0f;
  float expandXY_ = 1.0f;
  std::string destrFile_;
  null_object_c* destroyedModel_ = nullptr;
  std::string destrColl_;
  rigid_body_c* destroyedBody_ = nullptr;
  shape_c* destroyedCollider_ = nullptr;
  float destroyedSize_[4] = {0, 0, 0, 0};
  vfx_def_c boomVisual_;
  sfx_def_c boomSound_;
  int shape_ = SHAPE_NONE;
  float mass_ = 1.0f;
  vec3_c size_{1, 1, 1};
  float radius_ = 1.0f;
  int dshape_ = DSHAPE_NONE;
  float dmass_ = 1.0f;
  vec3_c dsize_{1, 1, 1};
  float dradius_ = 1.0f;
  bool waterActive_ = false;

  // Part animation and damage marks keep these here.
  rotor_set_c rotors_;
  int wheelsState_ = 0;
  int flapsState_ = 0;
  double wheelsStart_ = -1.0;
  double flapsStart_ = -1.0;
  float damageRadius_ = 0.0f;
  damage_history_c history_{damage_history_c::DEFAULT_MAX, damage_history_c::DEFAULT_THRESHOLD,
                            damage_history_c::DEFAULT_SKIP};
  int damageMarkCounter_ = 0;
  int damageMarkPeriod_ = DEFAULT_DAMAGE_PERIOD;
  std::vector<std::unique_ptr<mov_unit_c>> movUnits_;
  std::vector<emitter_c*> emitters_;
  std::vector<entity_c*> wheels_;
  std::vector<entity_c*> flaps_;
  std::vector<entity_c*> namedParts_;
  float wheelsTime_ = DEFAULT_WHEELS_TIME;
  std::string warkocz_;
  std::string damageShader_;

  std::string detailedColl_;
  null_object_c* detailedModel_ = nullptr;
  std::vector<shape_c*> activeParts_;
  std::vector<shape_c*> parts_;
};
