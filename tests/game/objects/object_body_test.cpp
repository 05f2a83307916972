// The object body: script keys and their checks, the model states with the blow-up, the build of
// models, bodies and colliders in a real physics world, release, and the saved record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/fs/path.h"
#include "foundation/math/color.h"
#include "game/objects/body/object_body.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/object_manager.h"
#include "render/geometry_source.h"
#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/objects/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/scratch_home.h"

namespace {

const char* const TANK_MODEL = "models/tank.vo";      // a box 2 wide, 2 high, 4 deep
const char* const WRECK_MODEL = "models/wreck.vo";    // a box 2 x 1 x 2
const char* const GROUP_MODEL = "models/group.vo";    // a group: no geometry object
const char* const BOOM_SCRIPT =
    "boom = {q7e = 'fx/boom.vo', snd = 'snd/boom.wav'}\n";

// A level with a real physics world and object scene, the model files in memory, and a manager.
class object_body_fixture : public ::testing::Test {
protected:
  memory_fs_c fs;
  vfs_c* previousFs = nullptr;
  world_c world{"world", -3, 8};
  aggregate_c scene{"objects"};
  recording_fx_c fx;
  recording_level_c level;
  std::unique_ptr<object_manager_c> manager;
  std::vector<std::unique_ptr<test_object_c>> owners;
  std::vector<std::unique_ptr<object_body_c>> bodies;

  void SetUp() override
  {
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    const color_c grey(0.5f, 0.5f, 0.5f);
    saveModel(geom_object_c::createBox("hull", vec3_c(2, 2, 4), &grey), TANK_MODEL);
    saveModel(geom_object_c::createBox("wreck", vec3_c(2, 1, 2), &grey), WRECK_MODEL);
    saveModel(new aggregate_c("group"), GROUP_MODEL);
    world.enable(true);
    world.setGravity(vec3_c(0, -9.81f, 0));
    level.world = &world;
    level.scene = &scene;
    level.effects = &fx;
    level.subStep = 0.04;
    manager = std::make_unique<object_manager_c>(&level);
  }

  void TearDown() override
  {
    // Bodies and objects go before the scene and the world that hold their parts.
    bodies.clear();
    owners.clear();
    manager.reset();
    vfs_c::setCurrent(previousFs);
  }

  void saveModel(null_object_c* _node, const char* _path)
  {
    std::unique_ptr<null_object_c> node(_node);
    node->save(_path, &fs);
  }

  std::unique_ptr<script_c> runScript(const std::string& _text)
  {
    auto script = std::make_unique<script_c>();
    script->load("objects/tank.lua", nullptr, _text.c_str());
    script->call(nullptr, 0);
    return script;
  }

  test_object_c& makeOwner(script_c& _script, const char* _name = "tank", uint32_t _type = OBJ_VEHICLE)
  {
    const uint32_t uid = manager->getNextUid();
    manager->setNextUid(uid + 1);
    owners.push_back(std::make_unique<test_object_c>(uid, _type, _name, &_script, nullptr, 0, manager.get()));
    return *owners.back();
  }

  // A body read from _text in state _state; its owner is the last of owners.
  object_body_c& makeBody(const std::string& _text, int _state = object_body_c::STATE_INTACT)
  {
    auto script = runScript(_text);
    test_object_c& owner = makeOwner(*script);
    bodies.push_back(std::make_unique<object_body_c>());
    bodies.back()->readScript(&owner, *script, _state, 0.0f);
    return *bodies.back();
  }

  // The message readScript throws for _text, or "" when it does not throw.
  std::string readError(const std::string& _text)
  {
    try {
      makeBody(_text);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

const std::string TANK =
    "category = 8 model = 'models/tank.vo' destr = 'models/wreck.vo' material = 3 model_coll = 'box'\n"
    "destr_coll = 'box' dynamics = {shape = 'box', mass = 100, size = {2, 2, 4}, dshape = 'box', dmass = 50}\n";

TEST_F(object_body_fixture, StateTable) {
  object_body_c& body = makeBody(TANK + BOOM_SCRIPT);
  EXPECT_EQ((std::vector<std::string>{"precache fx/boom.vo 3"}), fx.log);
  EXPECT_EQ("boom", body.getBoomVisual().name);
  EXPECT_EQ("boom", body.getBoomSound().name);
  fx.log.clear();
  EXPECT_EQ(object_body_c::STATE_INTACT, body.getModelState());
  ASSERT_NE(nullptr, body.getModel());
  EXPECT_EQ("hull", body.getModel()->getName());
  EXPECT_TRUE(body.getModel()->isVisible());
  EXPECT_TRUE(scene.holdsMember(body.getModel()));

  mat4x3_c place;
  place.setTranslation(vec3_c(5, 6, 7));
  body.setTransformation(place);
  body.setPhysicsVelocities(vec3_c(1, 0, 0), vec3_c(0, 0, 0));
  null_object_c* intact = body.getModel();
  rigid_body_c* intactBody = body.getBody();
  shape_c* intactCollider = body.getCollider();
  // Components too small to count are not handed on to the wreck's body.
  intactBody->setLinearVelocity(vec3_c(1, 0.00005f, 0));
  intactBody->setAngularVelocity(vec3_c(0.00005f, 0.5f, 0));

  // Showing the wreck or exploding outside their states does nothing.
  body.showWreck();
  EXPECT_EQ(object_body_c::STATE_INTACT, body.getModelState());
  body.setModelState(object_body_c::STATE_INTACT, 0.0f);
  EXPECT_EQ(intact, body.getModel());

  // The blow-up starts effect and sound where the body is and ends destroyed.
  level.gameTime = 12.5;
  body.explode();
  EXPECT_EQ((std::vector<std::string>{"take fx/boom.vo 5 6 7", "play 100 5 6 7 velocity 1 5e-05 0",
                                      "sound snd/boom.wav 5 6 7 1"}),
            fx.log);
  EXPECT_EQ(object_body_c::STATE_DESTROYED, body.getModelState());
  EXPECT_EQ(object_body_c::KIND_DESTROYED, body.getModelKind());
  EXPECT_EQ("wreck", body.getModel()->getName());
  EXPECT_FALSE(intact->isVisible());
  EXPECT_NE(intactBody, body.getBody());
  EXPECT_FALSE(intactBody->isEnabled());
  EXPECT_NE(intactCollider, body.getCollider());
  EXPECT_FALSE(intactCollider->isEnabled());
  EXPECT_TRUE(body.getCollider()->isEnabled());
  EXPECT_EQ(12.5f, body.getModelStartTime());
  // The placements of the definitions go back to the identity.
  EXPECT_EQ(0.0f, body.getBoomVisual().transformation.x);
  EXPECT_EQ(0.0f, body.getBoomSound().position.y);
  EXPECT_NEAR(7.0f, body.getPosition().z, 1e-5f);
  // The wreck's new body moves on as the intact one did, its velocities cleaned.
  EXPECT_EQ(vec3_c(1, 0, 0), body.getBody()->getLinearVelocity());
  EXPECT_EQ(vec3_c(0, 0.5f, 0), body.getBody()->getAngularVelocity());
  EXPECT_EQ(body.getModel(), body.getBody()->getEntity());

  fx.log.clear();
  body.explode();
  body.showWreck();
  body.setModelState(object_body_c::STATE_DESTROYED, 0.0f);
  EXPECT_TRUE(fx.log.empty());
  EXPECT_EQ(object_body_c::STATE_DESTROYED, body.getModelState());

  body.hideModel();
  EXPECT_EQ(object_body_c::STATE_NONE, body.getModelState());
  EXPECT_EQ(nullptr, body.getModel());
  EXPECT_EQ(nullptr, body.getBody());
  EXPECT_EQ(nullptr, body.getCollider());
  EXPECT_EQ(0.0f, owners.back()->getExtent());
  EXPECT_EQ(0.0f, body.getModelStartTime());
  // Without a body the owner's stored velocities stand in.
  owners.back()->setLinearVelocity(vec3_c(0, 0, 9));
  EXPECT_EQ(vec3_c(0, 0, 9), body.getLinearVelocity());
  body.hideModel();
  EXPECT_EQ(object_body_c::STATE_NONE, body.getModelState());

  // Back to intact: the kept model, body and collider come back.
  body.setModelState(object_body_c::STATE_INTACT, 3.0f);
  EXPECT_EQ(intact, body.getModel());
  EXPECT_EQ(intactBody, body.getBody());
  EXPECT_TRUE(intactBody->isEnabled());
  EXPECT_EQ(intact, intactBody->getEntity());
  body.setVisible(false);
  EXPECT_FALSE(intact->isVisible());
  body.setVisible(true);
  EXPECT_TRUE(intact->isVisible());
  EXPECT_EQ(3.0f, body.getModelStartTime());
  // The kept collider brings its size record back to the owner.
  EXPECT_FLOAT_EQ(4.0f, owners.back()->getExtent());
  EXPECT_FLOAT_EQ(4.0f, owners.back()->getModelSize().z);

  // State 3 straight from 1 makes no effect.
  fx.log.clear();
  body.setModelState(object_body_c::STATE_DESTROYED, 0.0f);
  EXPECT_TRUE(fx.log.empty());
  EXPECT_EQ("wreck", body.getModel()->getName());
}

TEST_F(object_body_fixture, BoomWithoutInstanceOrFilesPlaysNothing) {
  fx.cachedFiles = {"fx/boom.vo"};
  fx.noInstances = true;
  object_body_c& body = makeBody(TANK + "boom = {q7e = 'fx/boom.vo', precache_count = 5}\n");
  body.explode();
  // Already cached: no precache; uid 0: no play; no sound file: no sound.
  EXPECT_EQ((std::vector<std::string>{"take fx/boom.vo 0 0 0"}), fx.log);
  EXPECT_EQ(object_body_c::STATE_DESTROYED, body.getModelState());

  fx.log.clear();
  fx.cachedFiles.clear();
  makeBody(TANK + "boom = {q7e = 'fx/boom.vo', precache_count = 5}\n");
  object_body_c& plain = makeBody(TANK);
  EXPECT_EQ((std::vector<std::string>{"precache fx/boom.vo 5"}), fx.log);
  plain.explode();
  EXPECT_EQ(1u, fx.log.size());
}

TEST_F(object_body_fixture, InheritKeepsBodyColliderAndVelocities) {
  object_body_c& body = makeBody(
      "category = 8 model = 'models/tank.vo' destr = 'models/wreck.vo' material = 3 model_coll = 'box'\n"
      "destr_coll = 'INHERIT' dynamics = {shape = 'box', mass = 100, dshape = 'Inherit'}\n");
  body.setPhysicsVelocities(vec3_c(3, 0, -2), vec3_c(0, 0.5f, 0));
  rigid_body_c* rigid = body.getBody();
  shape_c* collider = body.getCollider();
  null_object_c* intact = body.getModel();
  body.explode();
  EXPECT_EQ(rigid, body.getBody());
  EXPECT_EQ(collider, body.getCollider());
  EXPECT_NE(intact, body.getModel());
  EXPECT_EQ(body.getModel(), rigid->getEntity());
  EXPECT_TRUE(rigid->isEnabled());
  EXPECT_TRUE(collider->isEnabled());
  EXPECT_EQ(object_body_c::KIND_INTACT, body.getBodyKind());
  EXPECT_EQ(object_body_c::KIND_INTACT, body.getColliderKind());
  EXPECT_EQ(vec3_c(3, 0, -2), rigid->getLinearVelocity());
  EXPECT_EQ(vec3_c(0, 0.5f, 0), rigid->getAngularVelocity());

  // An inherited body with a collider of its own: the intact collider is switched off.
  object_body_c& boxed = makeBody(
      "category = 8 model = 'models/tank.vo' destr = 'models/wreck.vo' material = 3 model_coll = 'box'\n"
      "destr_coll = 'box' dynamics = {shape = 'box', mass = 100, dshape = 'inherit'}\n");
  shape_c* intactCollider = boxed.getCollider();
  rigid = boxed.getBody();
  boxed.explode();
  EXPECT_EQ(rigid, boxed.getBody());
  EXPECT_NE(intactCollider, boxed.getCollider());
  EXPECT_FALSE(intactCollider->isEnabled());
  EXPECT_TRUE(boxed.getCollider()->isEnabled());
  EXPECT_EQ(object_body_c::KIND_DESTROYED, boxed.getColliderKind());
}

TEST_F(object_body_fixture, BoxExpansions) {
  // 200 x 0.04 x 1.1 = 8.8 reaches past the 4-deep model: max z = 8.8 - 2 = 6.8.
  object_body_c& fast = makeBody(TANK + "model_coll_expand_z = 200\n");
  const float* size = fast.getIntactColliderSize();
  EXPECT_FLOAT_EQ(8.8f, size[3]);
  EXPECT_FLOAT_EQ(2.0f, size[1]);
  EXPECT_FLOAT_EQ(8.8f, size[0]);
  // The owner's size record follows; the box's centre sits at z (6.8 - 2) / 2 on the body.
  EXPECT_FLOAT_EQ(8.8f, owners.back()->getModelSize().z);
  EXPECT_FLOAT_EQ(8.8f, owners.back()->getExtent());
  EXPECT_NEAR(2.4f, fast.getCollider()->getTransformation().z, 1e-5f);

  // A reach shorter than the model changes nothing.
  object_body_c& slow = makeBody(TANK + "model_coll_expand_z = 50\n");
  EXPECT_FLOAT_EQ(4.0f, slow.getIntactColliderSize()[3]);

  // expand_xy 2 on a 2-wide box: 1 more on each side in x and in y.
  object_body_c& wide = makeBody(TANK + "model_coll_expand_xy = 2\n");
  EXPECT_FLOAT_EQ(4.0f, wide.getIntactColliderSize()[1]);
  EXPECT_FLOAT_EQ(4.0f, wide.getIntactColliderSize()[2]);
  EXPECT_FLOAT_EQ(4.0f, wide.getIntactColliderSize()[3]);

  // The destroyed box is not expanded; the sphere takes the largest extent as diameter.
  wide.explode();
  EXPECT_FLOAT_EQ(2.0f, wide.getDestroyedColliderSize()[1]);
  EXPECT_FLOAT_EQ(1.0f, wide.getDestroyedColliderSize()[2]);
  object_body_c& ball = makeBody(TANK + "model_coll = 'Sphere' model_coll_expand_xy = 2\n");
  EXPECT_FLOAT_EQ(4.0f, ball.getIntactColliderSize()[0]);
  EXPECT_EQ(dSphereClass, dGeomGetClass(ball.getCollider()->getGeom()));
  EXPECT_NEAR(2.0f, dGeomSphereGetRadius(ball.getCollider()->getGeom()), 1e-5f);
}

TEST_F(object_body_fixture, MissingKeysAndBadModels) {
  const struct {
    std::string text;
    std::string error;
  } rows[] = {
      {"category = 8", "No 'model' in object: tank"},
      {"category = 8 code_name = 'T-34'", "No 'model' in object: T-34"},
      {"model = 'models/tank.vo'", "No 'category' in object: tank"},
      {"category = 8 model = 'models/tank.vo' model_coll = 'box'", "No 'material' in object: tank"},
      {"category = 8 model = 'models/tank.vo'", ""},
      // The checks run in order: model, category, material.
      {"model_coll = 'box'", "No 'model' in object: tank"},
      // A model of another type: the message names the script file and the type it should have.
      {"category = 8 model = 42", "No 'model' in object: tank (objects/tank.lua: \"model\" should be a string, not a number)"},
      {"category = 8 model = { 'models/tank.vo' }",
       "No 'model' in object: tank (objects/tank.lua: \"model\" should be a string, not a table)"},
      {"model = 'models/tank.vo' model_coll = 'box'", "No 'category' in object: tank"},
      {"category = 8 model = 'models/tank.vo' material = 1 shadow = 'models/group.vo'",
       "Bad shadow model models/group.vo"},
      {"category = 8 model = 'models/tank.vo' material = 1 model_coll = 'models/group.vo'",
       "Bad model_coll model models/group.vo"},
      {"category = 8 model = 'models/tank.vo' material = 1 destr_coll = 'models/group.vo'", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(row.error, readError(row.text)) << row.text;

  object_body_c& body =
      makeBody("category = 8 model = 'models/tank.vo' material = 1 destr_coll = 'models/group.vo'");
  try {
    body.explode();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Bad destr_coll model models/group.vo", e.what());
  }

  // Material 0 loads with an empty model_coll: a model without collider.
  object_body_c& bare = makeBody("category = 8 model = 'models/tank.vo'");
  EXPECT_NE(nullptr, bare.getModel());
  EXPECT_EQ(nullptr, bare.getCollider());
}

TEST_F(object_body_fixture, ScriptKeysReachTheOwner) {
  object_body_c& body = makeBody(
      TANK + "collision_immunity = 0.25 collision_minimal_speed = 7 code_name = 'leader' slow_material = 9\n"
             "damages_skip_count = 5000 water_active = true\n");
  test_object_c& owner = *owners.back();
  EXPECT_EQ(0.25f, owner.getCollisionImmunity());
  EXPECT_EQ(7.0f, owner.getCollisionMinimalSpeed());
  EXPECT_EQ("leader", owner.getName());
  EXPECT_EQ(1000, body.getDamageMarkPeriod());
  EXPECT_EQ(9, body.getSlowMaterial());
  EXPECT_EQ(8u, body.getCategory());
  EXPECT_EQ((std::vector<std::string>{"water hull"}), level.bodyLog);
  body.setSlowMaterial(true);
  EXPECT_EQ(9u, body.getCollider()->material);
  body.setSlowMaterial(false);
  EXPECT_EQ(3u, body.getCollider()->material);
  body.hideModel();
  EXPECT_EQ("unwater hull", level.bodyLog.back());

  object_body_c& plain = makeBody(TANK + "damages_skip_count = 0\n");
  EXPECT_EQ(1, plain.getDamageMarkPeriod());
  EXPECT_EQ(3, plain.getSlowMaterial());
}

// Every key and count of a body as one text.
std::string describe(object_body_c& _body)
{
  std::ostringstream out;
  out << _body.getScriptFile() << '|' << _body.getCategory() << '|' << _body.getMaterial() << '|'
      << _body.getSlowMaterial() << '|' << _body.getAnimateMe() << '|' << _body.getModelFile() << '|'
      << _body.getReplaceTextureFrom() << '|' << _body.getReplaceTextureTo() << '|' << _body.getShadowFile() << '|'
      << _body.getModelColl() << '|' << _body.getDetailedModelColl() << '|' << _body.getExpandZ() << '|'
      << _body.getExpandXY() << '|' << _body.getDestrFile() << '|' << _body.getDestrColl() << '|'
      << _body.getShape() << '|' << _body.getMass() << '|' << _body.getSize() << '|' << _body.getRadius() << '|'
      << _body.getDShape() << '|' << _body.getDMass() << '|' << _body.getDSize() << '|' << _body.getDRadius() << '|'
      << _body.isWaterActive() << '|' << _body.getDamageRadius() << '|' << _body.getWheelsState() << '|'
      << _body.getFlapsState() << '|' << _body.getDamageMarkCounter() << '|' << _body.getDamageMarkPeriod() << '|'
      << _body.getModelState() << '|' << _body.getModelKind() << _body.getBodyKind() << _body.getColliderKind()
      << '|' << (_body.getOwner() != nullptr) << (_body.getModel() != nullptr) << (_body.getBody() != nullptr)
      << (_body.getCollider() != nullptr) << '|' << _body.getPartColliders().size() << '|'
      << _body.getIntactColliderSize()[0] << _body.getDestroyedColliderSize()[0] << '|'
      << _body.getTransformation().x << '|' << _body.getLinearVelocity() << '|'
      << _body.getBoomVisual().effect_file << _body.getBoomSound().sound_file << '|'
      << _body.getDamageHistory().getMax() << ' ' << _body.getDamageHistory().getThreshold() << ' '
      << _body.getDamageHistory().getSkip() << ' ' << _body.getDamageHistory().getPoints().size();
  return out.str();
}

TEST_F(object_body_fixture, ReleaseRestoresTheConstructionValues) {
  object_body_c fresh;
  const std::string initial = describe(fresh);
  object_body_c& body = makeBody(
      TANK + BOOM_SCRIPT +
      "animate_me = true model_coll_expand_z = 1 model_coll_expand_xy = 1.5 water_active = true shadow = ''\n"
      "dynamics = {shape = 'sphere', mass = 3, radius = 2, dshape = 'sphere', dmass = 2, dradius = 4, "
      "size = {3, 3, 3}, dsize = {4, 4, 4}}\n");
  mat4x3_c place;
  place.setTranslation(vec3_c(4, 0, 0));
  body.setTransformation(place);
  body.getDamageHistory().add(vec3_c(1, 1, 1));
  body.explode();
  EXPECT_NE(initial, describe(body));
  body.release();
  // The damage history is cleared: its limits are 0, not the construction values.
  EXPECT_EQ(initial.substr(0, initial.rfind('|')), describe(body).substr(0, describe(body).rfind('|')));
  EXPECT_EQ("0 0 0 0", describe(body).substr(describe(body).rfind('|') + 1));
  EXPECT_FALSE(scene.holdsMember(nullptr));
  EXPECT_EQ(0, scene.countObjects());
  EXPECT_TRUE(world.getBodies().empty());

  // With the owner gone the script is read completely again.
  auto script = runScript(TANK);
  body.readScript(owners.back().get(), *script, object_body_c::STATE_INTACT, 0.0f);
  EXPECT_EQ("models/tank.vo", body.getModelFile());
  EXPECT_EQ(100, body.getDamageHistory().getMax());
  EXPECT_NE(nullptr, body.getBody());
  // While it has its owner another script only changes the state.
  auto other = runScript("category = 8 model = 'models/wreck.vo' material = 9 damage_history_max = 3");
  body.readScript(owners.back().get(), *other, object_body_c::STATE_NONE, 0.0f);
  EXPECT_EQ("models/tank.vo", body.getModelFile());
  EXPECT_EQ(3, body.getMaterial());
  EXPECT_EQ(100, body.getDamageHistory().getMax());
  EXPECT_EQ(object_body_c::STATE_NONE, body.getModelState());
}

TEST_F(object_body_fixture, SaveRecordRoundTrips) {
  fs.files[toNativePath("objects/tank.lua")] = TANK;
  object_body_c& body = makeBody(TANK);
  body.getDamageHistory().add(vec3_c(1, 2, 3));
  body.getDamageHistory().add(vec3_c(-0.5f, 0, 4));
  level.gameTime = 4.0;
  body.explode();
  std::ostringstream out;
  body.save(out, 0);
  EXPECT_EQ("\"objects/tank.lua\" \"models/tank.vo\" 3 4 8 0 0 0 2 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 100 10 10 0 2 1 2 3 -0.5 0 4 ", out.str());

  test_object_c& owner = *owners.back();
  object_body_c loaded;
  std::istringstream in(out.str());
  loaded.load(&owner, in, 0);
  EXPECT_EQ(object_body_c::STATE_DESTROYED, loaded.getModelState());
  EXPECT_EQ("models/wreck.vo", loaded.getDestrFile());
  ASSERT_NE(nullptr, loaded.getModel());
  EXPECT_EQ("wreck", loaded.getModel()->getName());
  EXPECT_EQ(4.0f, loaded.getModelStartTime());
  EXPECT_EQ(2u, loaded.getDamageHistory().getPoints().size());
  // Repainting the two loaded marks moved the mark counter on by two; the rest is unchanged.
  std::ostringstream again;
  loaded.save(again, 0);
  std::string expected = out.str();
  expected.replace(expected.find(" 8 0 0 0 2 "), 11, " 8 0 0 2 2 ");
  EXPECT_EQ(expected, again.str());
  EXPECT_EQ(2u, loaded.getDamageHistory().getPoints().size());

  for (const char* damaged : {"", "\"objects/tank.lua\" \"models/tank.vo\" 3", "\"a\" \"b\" 1 0 8 0 0 0 2 100 10 10 0 5 1 "}) {
    object_body_c broken;
    std::istringstream cut(damaged);
    EXPECT_THROW(broken.load(&owner, cut, 0), std::runtime_error) << damaged;
  }
}

TEST_F(object_body_fixture, FallbackScriptForMissingOrRefusedFiles) {
  const struct {
    std::string scriptFile;
    std::string modelName;
    std::string expectedModel;
  } rows[] = {
      {"objects/gone.lua", "models/tank.vo", "models/tank.vo"},
      {"../x.lua", "models\\tank.vo", "models/tank.vo"},
      {"/objects/tank.lua", "models/tank.vo", "models/tank.vo"},
      {"", "models/tank.vo", "models/tank.vo"},
      {"objects/gone.lua", "m\\\"]]\n; category = 99; model = \"x", "m/\"]]\n; category = 99; model = \"x"},
      {"objects/gone.lua", "a\"; category = 99; model = \"b", "a\"; category = 99; model = \"b"},
  };
  // Both refused files exist.
  for (const char* refused : {"/objects/tank.lua", "../x.lua"}) {
    fs.files[toNativePath(refused)] = "category = 99 model = 'models/tank.vo'";
    fs.files[refused] = fs.files[toNativePath(refused)];
  }
  for (const auto& row : rows) {
    script_c script;
    object_body_c::loadSavedScript(script, row.scriptFile, row.modelName);
    script.call(nullptr, 0);
    EXPECT_EQ(2, script.getInt("category", 0)) << row.scriptFile << ' ' << row.modelName;
    EXPECT_STREQ("building_c", script.getString("type", ""));
    EXPECT_EQ(700, script.getInt("max_camera_distance", 0));
    EXPECT_EQ(row.expectedModel, script.getString("model", "")) << row.modelName;
    EXPECT_EQ(row.scriptFile, script.getString("script_file", "?"));
  }

  // A whole load: the building stands on its model (category from the owner's record).
  std::ostringstream record;
  record << "\"objects/gone.lua\" \"models\\\\tank.vo\" 1 0 16 0 0 0 2 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 100 10 10 0 0 ";
  auto script = runScript("category = 2");
  test_object_c& owner = makeOwner(*script);
  object_body_c body;
  std::istringstream in(record.str());
  body.load(&owner, in, 0);
  EXPECT_EQ("models/tank.vo", body.getModelFile());
  EXPECT_EQ("objects/gone.lua", body.getScriptFile());
  EXPECT_EQ("hull", body.getModel()->getName());
}

TEST_F(object_body_fixture, ColliderInThePhysicsWorld) {
  object_body_c& body = makeBody(TANK);
  const test_object_c& owner = *owners.back();
  shape_c* collider = body.getCollider();
  ASSERT_NE(nullptr, collider);
  const std::string name = "#" + std::to_string(owner.getUID());
  EXPECT_EQ(name, collider->getName());
  // No part colliders: the part bit joins the category and its mask the collide bits.
  EXPECT_EQ(8u | object_body_c::PART_CATEGORY, collider->getCategoryBits());
  EXPECT_EQ(collisionMaskForCategory(8) | collisionMaskForCategory(0x8000), collider->getCollideBits());
  EXPECT_EQ(3u, collider->material);
  EXPECT_FALSE(body.getBody()->getShapeCount() == 0);

  mat4x3_c place;
  place.setTranslation(vec3_c(20, 10, -5));
  body.setTransformation(place);
  sensor_c* probe = new sensor_c("probe", vec3_c(20, 20, -5), vec3_c(0, -20, 0), &world, nullptr);
  probe->enable(true);
  probe->setCollideBits(collider->getCategoryBits());
  double time = 0.0;
  time += 0.02;
  world.step(time);
  EXPECT_EQ(collider, probe->getHitCollider());
  EXPECT_EQ(name, probe->getHitCollider()->getName());
  EXPECT_NEAR(11.0f, probe->getHitPosition().y, 1e-3f);

  // Gravity does not pull at the body.
  for (int n = 0; n < 50; ++n) {
    time += 0.02;
    world.step(time);
  }
  EXPECT_NEAR(10.0f, body.getBody()->getTransformation().y, 1e-4f);
  EXPECT_NEAR(10.0f, body.getPosition().y, 1e-4f);
  delete probe;

  // Category 0x80 keeps its own bits.
  object_body_c& bomb = makeBody("category = 128 model = 'models/tank.vo' material = 2 model_coll = 'box'\n");
  EXPECT_EQ(0x80u, bomb.getCollider()->getCategoryBits());
  EXPECT_EQ(collisionMaskForCategory(0x80), bomb.getCollider()->getCollideBits());
  // Without body the collider carries the model and the mass.
  EXPECT_EQ(nullptr, bomb.getBody());
  EXPECT_EQ(bomb.getModel(), bomb.getCollider()->getFollowedEntity());
}

TEST_F(object_body_fixture, PartCollidersFromTheDetailedModel) {
  aggregate_c* parts = new aggregate_c("parts");
  const color_c grey(0.5f, 0.5f, 0.5f);
  parts->addObject(geom_object_c::createBox("turret", vec3_c(1, 1, 1), &grey));
  parts->addObject(geom_object_c::createBox("hull", vec3_c(2, 1, 4), &grey));
  saveModel(parts, "models/parts.vo");
  object_body_c& body = makeBody(TANK + "detailed_model_coll = 'models/parts.vo'\n");
  ASSERT_EQ(2u, body.getPartColliders().size());
  EXPECT_EQ(body.getPartColliders(), body.getActivePartColliders());
  const std::string name = "#" + std::to_string(owners.back()->getUID());
  for (shape_c* part : body.getPartColliders()) {
    EXPECT_EQ(name, part->getName());
    EXPECT_EQ(object_body_c::PART_CATEGORY, part->getCategoryBits());
    EXPECT_EQ(collisionMaskForCategory(0x8000), part->getCollideBits());
    EXPECT_EQ(body.getBody(), part->getBody());
    EXPECT_TRUE(part->isEnabled());
  }
  for (shape_c* part : body.getPartColliders()) EXPECT_EQ(3u, part->material);
  // With part colliders the main collider keeps its own category.
  EXPECT_EQ(8u, body.getCollider()->getCategoryBits());

  // A rebuild disables them and copies them back as they were left: disabled.
  for (int state : {object_body_c::STATE_NONE, object_body_c::STATE_INTACT}) {
    body.setModelState(state, 0.0f);
    ASSERT_EQ(2u, body.getActivePartColliders().size());
    for (shape_c* part : body.getActivePartColliders()) EXPECT_FALSE(part->isEnabled()) << state;
  }
  EXPECT_EQ(2u, body.getPartColliders().size());
  body.release();
  EXPECT_TRUE(body.getPartColliders().empty());
  EXPECT_TRUE(body.getActivePartColliders().empty());

  // Without a rigid body the part colliders are placed with the collider.
  object_body_c& loose = makeBody("category = 8 model = 'models/tank.vo' material = 1 model_coll = 'box' "
                                  "detailed_model_coll = 'models/parts.vo'");
  ASSERT_EQ(nullptr, loose.getBody());
  ASSERT_EQ(2u, loose.getActivePartColliders().size());
  mat4x3_c place;
  place.setTranslation(vec3_c(-3, 2, 9));
  loose.setTransformation(place);
  EXPECT_EQ(vec3_c(-3, 2, 9), loose.getCollider()->getTransformation().getTranslation());
  for (shape_c* part : loose.getActivePartColliders()) {
    EXPECT_EQ(vec3_c(-3, 2, 9), part->getTransformation().getTranslation());
  }
}

// A trail null the level refuses ends the body's build with the level's error, and the trails
// made before it are given back when the body goes.
TEST_F(object_body_fixture, ARefusedTrailEndsTheBuildAndTheTrailsMadeAreGivenBack) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c* jet = new aggregate_c("jet");
  jet->addObject(geom_object_c::createBox("hull", vec3_c(2, 1, 6), &grey));
  jet->addObject(new null_object_c("[Trail left]"));
  jet->addObject(new null_object_c("[Trail bad]"));
  saveModel(jet, "models/jet.vo");
  level.refusedTrail = "[Trail bad]";
  EXPECT_THROW(makeBody("category = 8 model = 'models/jet.vo' destr = 'models/wreck.vo'\n"), std::runtime_error);
  EXPECT_EQ((std::vector<std::string>{"trails [Trail left] 1"}), level.bodyLog);
  bodies.clear();
  EXPECT_EQ((std::vector<std::string>{"trails [Trail left] 1", "untrails 1"}), level.bodyLog);
}

TEST_F(object_body_fixture, ShadowAndTrailsFollowTheIntactModel) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  saveModel(geom_object_c::createBox("shadow part", vec3_c(2, 2, 4), &grey), "models/tank_shadow.vo");
  aggregate_c* jet = new aggregate_c("jet");
  jet->addObject(geom_object_c::createBox("hull", vec3_c(2, 1, 6), &grey));
  jet->addObject(new null_object_c("[Trail left]"));
  jet->addObject(new null_object_c("[Trail right]"));
  saveModel(jet, "models/jet.vo");
  object_body_c& body = makeBody(
      "category = 8 model = 'models/jet.vo' destr = 'models/wreck.vo' shadow = 'models/tank_shadow.vo'\n");
  EXPECT_EQ((std::vector<std::string>{"trails [Trail left] 1", "trails [Trail right] 2"}), level.bodyLog);
  EXPECT_EQ((std::vector<int>{1, 2}), body.getTrails());

  geom_object_c* shadow = body.getShadow();
  ASSERT_NE(nullptr, shadow);
  EXPECT_EQ("models/tank_shadow.vo", shadow->getName());
  EXPECT_EQ(model_c::TYPE_SHADOW_VOLUME, shadow->getModel(0)->getType());
  const uint32_t flags = null_object_c::VISIBLE | null_object_c::SHADOW_CASTING | null_object_c::DISTANCE_DISSOLVE;
  EXPECT_EQ(flags, shadow->getRenderFlags() & flags);
  float nearDistance = 0, farDistance = 0;
  shadow->getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(200.0f, nearDistance);
  EXPECT_EQ(200.0f, farDistance);
  EXPECT_EQ(body.getModel(), shadow->getParent());
  EXPECT_TRUE(scene.holdsMember(shadow));

  // The wreck has neither shadow nor the jet's trails.
  level.bodyLog.clear();
  body.explode();
  EXPECT_EQ(nullptr, body.getShadow());
  EXPECT_EQ(0u, shadow->getRenderFlags() & (null_object_c::VISIBLE | null_object_c::SHADOW_CASTING));
  EXPECT_EQ((std::vector<std::string>{"untrails 1", "untrails 2"}), level.bodyLog);
  EXPECT_TRUE(body.getTrails().empty());

  body.setModelState(object_body_c::STATE_INTACT, 0.0f);
  EXPECT_EQ(shadow, body.getShadow());
  EXPECT_TRUE(shadow->isVisible());
  EXPECT_TRUE(shadow->isShadowCastingEnabled());
}

TEST_F(object_body_fixture, KeyDefaultsAndTheBodyMassLimit) {
  object_body_c& body = makeBody("category = 8 model = 'models/tank.vo'");
  const test_object_c& owner = *owners.back();
  EXPECT_EQ(0, body.getMaterial());
  EXPECT_EQ(0, body.getSlowMaterial());
  EXPECT_FALSE(body.getAnimateMe());
  EXPECT_EQ(0.0f, body.getExpandZ());
  EXPECT_EQ(1.0f, body.getExpandXY());
  EXPECT_EQ(object_body_c::SHAPE_NONE, body.getShape());
  EXPECT_EQ(object_body_c::DSHAPE_NONE, body.getDShape());
  EXPECT_EQ(1.0f, body.getMass());
  EXPECT_EQ(1.0f, body.getDMass());
  EXPECT_EQ(vec3_c(1, 1, 1), body.getSize());
  EXPECT_EQ(vec3_c(1, 1, 1), body.getDSize());
  EXPECT_EQ(1.0f, body.getRadius());
  EXPECT_EQ(1.0f, body.getDRadius());
  EXPECT_FALSE(body.isWaterActive());
  EXPECT_EQ(object_body_c::SCRIPT_DAMAGE_PERIOD, body.getDamageMarkPeriod());
  EXPECT_EQ(1.0f, owner.getCollisionImmunity());
  EXPECT_EQ(2.0f, owner.getCollisionMinimalSpeed());
  EXPECT_EQ(nullptr, body.getBody());

  // A body only above a mass of 0.01, and only for a box or a sphere.
  const struct {
    const char* dynamics;
    bool body;
  } rows[] = {
      {"{shape = 'box', mass = 0.02}", true},       {"{shape = 'box', mass = 0.01}", false},
      {"{shape = 'sphere', mass = 0.02}", true},    {"{shape = 'cylinder', mass = 5}", false},
      {"{shape = 'box', mass = -1}", false},        {"{shape = 'Box', mass = 0.02}", true},
      {"{shape = 'SPHERE', mass = 0.02}", true},
  };
  for (const auto& row : rows) {
    object_body_c& made = makeBody(std::string("category = 8 model = 'models/tank.vo' dynamics = ") + row.dynamics);
    EXPECT_EQ(row.body, made.getBody() != nullptr) << row.dynamics;
  }
}

// A mass or an extent that is not finite would give the physics a body it cannot move: it is
// reported with the object's file, the key and the value, and the default (mass and radius 1, size
// (1, 1, 1)) builds the body. Finite values, however large, are kept and say nothing.
TEST_F(object_body_fixture, DynamicsThatAreNotFiniteAreReportedAndTheDefaultBuildsTheBody) {
  const struct {
    const char* dynamics;
    const char* line;  // empty: nothing reported
  } rows[] = {
      {"mass = 1/0", "\"dynamics.mass\" should be a finite number, not inf; the default 1 is used"},
      {"size = {2, 0/0, 4}",
       "\"dynamics.size\" should be a table of finite numbers, not { 2, nan, 4 }; the default { 1, 1, 1 } is used"},
      {"radius = -1/0", "\"dynamics.radius\" should be a finite number, not -inf; the default 1 is used"},
      {"dmass = 0/0", "\"dynamics.dmass\" should be a finite number, not nan; the default 1 is used"},
      {"dsize = {1, 1, 1/0}",
       "\"dynamics.dsize\" should be a table of finite numbers, not { 1, 1, inf }; the default { 1, 1, 1 } is used"},
      {"dradius = 1/0", "\"dynamics.dradius\" should be a finite number, not inf; the default 1 is used"},
      {"mass = 1e30", ""},
  };
  for (size_t n = 0; n < std::size(rows); ++n) {
    SCOPED_TRACE(rows[n].dynamics);
    // A file of its own: each report comes once per file and key in the process.
    const std::string file = "objects/dynamics_" + std::to_string(n) + ".lua";
    script_c script;
    script.load(file.c_str(), nullptr,
                (std::string("category = 8 model = 'models/tank.vo' dynamics = {shape = 'box', ") + rows[n].dynamics +
                 "}\n")
                    .c_str());
    script.call(nullptr, 0);
    script.setReader("object \"tank\"");
    test_object_c& owner = makeOwner(script);
    bodies.push_back(std::make_unique<object_body_c>());
    error_capture_c errors;
    bodies.back()->readScript(&owner, script, object_body_c::STATE_INTACT, 0.0f);
    const object_body_c& made = *bodies.back();
    if (*rows[n].line) {
      EXPECT_EQ(file + ", object \"tank\": " + rows[n].line + "\n", errors.str());
      EXPECT_EQ(1.0f, made.getMass());
      EXPECT_EQ(1.0f, made.getDMass());
      EXPECT_EQ(1.0f, made.getRadius());
      EXPECT_EQ(1.0f, made.getDRadius());
      EXPECT_EQ(vec3_c(1, 1, 1), made.getSize());
      EXPECT_EQ(vec3_c(1, 1, 1), made.getDSize());
      // The unit box of mass 1: inertia (1 + 1) / 12 about each axis.
      ASSERT_NE(nullptr, made.getBody());
      EXPECT_FLOAT_EQ(1.0f / 6.0f, made.getBody()->getInertia().a);
      EXPECT_FLOAT_EQ(1.0f / 6.0f, made.getBody()->getInertia().k);
    } else {
      EXPECT_EQ("", errors.str());
      EXPECT_EQ(1e30f, made.getMass());
    }
  }
}

TEST_F(object_body_fixture, BodiesTakeTheirInertiaAndTheIntactMass) {
  object_body_c& body = makeBody(
      "category = 8 model = 'models/tank.vo' destr = 'models/wreck.vo'\n"
      "dynamics = {shape = 'box', mass = 100, size = {2, 3, 4}, radius = 7, dshape = 'sphere', dmass = 50, "
      "dradius = 3, dsize = {9, 9, 9}}\n");
  const mat3x3_c boxInertia = aa_box_c(vec3_c(2, 3, 4)).computeInertia(100);
  const mat3x3_c sphereInertia = computeSphereInertia(sphere_c(vec3_c(0, 0, 0), 3), 50);
  ASSERT_NE(boxInertia.a, boxInertia.k);
  ASSERT_NE(nullptr, body.getBody());
  EXPECT_EQ(100.0f, body.getBody()->getMass());
  EXPECT_FLOAT_EQ(boxInertia.a, body.getBody()->getInertia().a);
  EXPECT_FLOAT_EQ(boxInertia.f, body.getBody()->getInertia().f);
  EXPECT_FLOAT_EQ(boxInertia.k, body.getBody()->getInertia().k);
  EXPECT_EQ(vec3_c(0, 0, 0), body.getBody()->getCentreOfMass());

  // The wreck's body: the inertia of its own sphere and mass, the total mass of the intact state.
  body.explode();
  ASSERT_NE(nullptr, body.getBody());
  EXPECT_EQ(object_body_c::KIND_DESTROYED, body.getBodyKind());
  EXPECT_EQ(100.0f, body.getBody()->getMass());
  EXPECT_FLOAT_EQ(sphereInertia.a, body.getBody()->getInertia().a);
  EXPECT_FLOAT_EQ(sphereInertia.k, body.getBody()->getInertia().k);
}

TEST_F(object_body_fixture, ABodyStartsWhereItsOwnerStands) {
  auto script = runScript(TANK);
  test_object_c& owner = makeOwner(*script);
  mat4x3_c place;
  place.setTranslation(vec3_c(30, 4, -8));
  owner.setTransformation(place);
  object_body_c body;
  body.readScript(&owner, *script, object_body_c::STATE_INTACT, 0.0f);
  EXPECT_EQ(vec3_c(30, 4, -8), body.getPosition());
  EXPECT_EQ(vec3_c(30, 4, -8), body.getBody()->getTransformation().getTranslation());
  body.release();
}

TEST_F(object_body_fixture, ColliderShapesFollowTheirModels) {
  // A sphere sits at the centre of the model's bounds.
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c* shifted = new aggregate_c("shifted");
  geom_object_c* part = geom_object_c::createBox("part", vec3_c(2, 2, 2), &grey);
  mat4x3_c offset;
  offset.setTranslation(vec3_c(0, 0, 3));
  part->setLocalTransformation(offset, true, true);
  shifted->addObject(part);
  saveModel(shifted, "models/shifted.vo");
  object_body_c& ball = makeBody("category = 8 model = 'models/shifted.vo' material = 1 model_coll = 'sphere' "
                                 "dynamics = {shape = 'sphere', mass = 5}");
  ASSERT_NE(nullptr, ball.getBody());
  EXPECT_NEAR(3.0f, ball.getCollider()->getTransformation().z, 1e-5f);
  EXPECT_NEAR(1.0f, dGeomSphereGetRadius(ball.getCollider()->getGeom()), 1e-5f);

  // A mesh collider's size record is that of its one mesh, not of the other meshes of the part.
  geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(2, 2, 4), &grey);
  std::unique_ptr<geom_object_c> far(geom_object_c::createBox("far", vec3_c(10, 10, 10), &grey));
  hull->getModel(0)->modifyMeshes().addMesh(far->getModel(0)->getGeometrySource().getMeshes().front());
  ASSERT_EQ(2u, hull->getModel(0)->getGeometrySource().getMeshes().size());
  saveModel(hull, "models/two_meshes.vo");
  object_body_c& meshed =
      makeBody("category = 8 model = 'models/tank.vo' material = 1 model_coll = 'models/two_meshes.vo'");
  ASSERT_NE(nullptr, meshed.getCollider());
  EXPECT_EQ(dTriMeshClass, dGeomGetClass(meshed.getCollider()->getGeom()));
  EXPECT_FLOAT_EQ(4.0f, meshed.getIntactColliderSize()[0]);
  EXPECT_FLOAT_EQ(2.0f, meshed.getIntactColliderSize()[1]);
  EXPECT_FLOAT_EQ(4.0f, owners.back()->getExtent());
}

// Without a physics body, a collider weighs what the script's mass says when that is not 1; the
// collision response reads it. With a body the body carries the mass and the collider keeps its own.
TEST_F(object_body_fixture, ABodylessColliderTakesTheScriptMass) {
  const struct {
    const char* keys;
    bool body;
    double ownMass;  // the collider's own mass; -1: not checked
  } rows[] = {
      {"model_coll = 'box' dynamics = {mass = 5}", false, 5.0},
      {"model_coll = 'sphere' dynamics = {mass = 0.25}", false, 0.25},
      {"model_coll = 'box' dynamics = {shape = 'box', mass = 0.005}", false, 0.005},
      {"model_coll = 'box'", false, 0.0},
      {"model_coll = 'box' dynamics = {mass = 1}", false, 0.0},
      {"model_coll = 'box' dynamics = {shape = 'box', mass = 5}", true, -1},
  };
  for (const auto& row : rows) {
    object_body_c& made = makeBody(std::string("category = 8 model = 'models/tank.vo' material = 1 ") + row.keys);
    ASSERT_NE(nullptr, made.getCollider()) << row.keys;
    EXPECT_EQ(row.body, made.getBody() != nullptr) << row.keys;
    const dMass& own = made.getCollider()->getOwnMass();
    if (row.ownMass >= 0) EXPECT_NEAR(row.ownMass, own.mass, 1e-6) << row.keys;
    for (dReal i : own.I) EXPECT_TRUE(std::isfinite(i)) << row.keys;
  }
}

// "name" gives the owner the application's string of that id, but only while the owner has no
// display name of its own; 0 leaves the name alone.
TEST_F(object_body_fixture, TheNameKeyFillsOnlyAnEmptyDisplayName) {
  std::string store = std::string(testScratchDir()) + "/body_name_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(store.data()));
  setenv("VO_REGISTRY_DIR", store.c_str(), 1);
  fs.files["config.lua"] = "decals = {}\n";
  fs.files["strings.txt"] = "[a,7]Seven\n[b,8]Eight\n";
  vfs_c* files = vfs_c::getCurrent();
  {
    fake_platform_c platform;
    app_c app(platform, nullptr, "Test Maker\\Body Name", false);
    vfs_c::setCurrent(files);
    const struct {
      const char* keys;
      const char16_t* before;
      const char16_t* after;
    } rows[] = {
        {"name = 7", u"", u"Seven"},
        {"name = 8", u"", u"Eight"},
        {"name = 7", u"Given", u"Given"},
        {"name = 0", u"Given", u"Given"},
        {"", u"", u""},
    };
    for (const auto& row : rows) {
      auto script = runScript(std::string("category = 8 model = 'models/tank.vo' ") + row.keys);
      test_object_c& owner = makeOwner(*script);
      owner.setMissionNameText(wstring_c(row.before));
      bodies.push_back(std::make_unique<object_body_c>());
      bodies.back()->readScript(&owner, *script, object_body_c::STATE_INTACT, 0.0f);
      EXPECT_TRUE(owner.getMissionName() == wstring_c(row.after)) << row.keys;
    }
  }
  vfs_c::setCurrent(files);
  unsetenv("VO_REGISTRY_DIR");
}

TEST_F(object_body_fixture, IntactModelTakesTheReplacementTexture) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(2, 2, 4), &grey);
  ASSERT_NE(nullptr, hull->getSurface(0));
  hull->getSurface(0)->setColorMap(0, "camo.png");
  saveModel(hull, "models/camo.vo");
  object_body_c& body = makeBody(
      "category = 8 model = 'models/camo.vo' destr = 'models/camo.vo' "
      "model_replace_texture_from = 'camo.png' model_replace_texture_to = 'desert.png'");
  geom_object_c* model = dynamic_cast<geom_object_c*>(body.getModel());
  ASSERT_NE(nullptr, model);
  ASSERT_NE(nullptr, model->getSurface(0)->getColorMap(0));
  EXPECT_EQ("desert.png", model->getSurface(0)->getColorMap(0)->getSource(0).getName());
  // The destroyed model keeps its own textures.
  body.explode();
  model = dynamic_cast<geom_object_c*>(body.getModel());
  ASSERT_NE(nullptr, model);
  EXPECT_EQ("camo.png", model->getSurface(0)->getColorMap(0)->getSource(0).getName());
}

TEST_F(object_body_fixture, LoadSetsTheScriptGlobalsAndKeepsTheMarkCounter) {
  fs.files[toNativePath("objects/pilot.lua")] =
      "category = 8 model = 'models/tank.vo'\n"
      "if player then code_name = 'pilot' end\n"
      "if shadow_object then material = 5 end\n";
  const struct {
    uint32_t type;
    int flags;
    const char* name;
    int material;
  } rows[] = {
      {OBJ_PLAYER_FIGHTER, 0, "pilot", 0},
      {OBJ_VEHICLE, 1, "tank", 5},
      {OBJ_SHADOW_FIGHTER, 0, "tank", 0},  // a remote copy of a player is not the player
  };
  for (const auto& row : rows) {
    auto script = runScript("category = 8");
    test_object_c& owner = makeOwner(*script, "tank", row.type);
    std::ostringstream record;
    record << "\"objects/pilot.lua\" \"models/tank.vo\" 1 2 " << static_cast<int32_t>(row.type)
           << " 0 0 17 3 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 0 0 0 0 0 ";
    object_body_c body;
    std::istringstream in(record.str());
    body.load(&owner, in, row.flags);
    EXPECT_EQ(row.name, owner.getName()) << row.type;
    EXPECT_EQ(row.material, body.getMaterial()) << row.type;
    EXPECT_EQ(17, body.getDamageMarkCounter());
    EXPECT_EQ(3, body.getDamageMarkPeriod());
    // The type id is written as a signed int.
    std::ostringstream again;
    body.save(again, row.flags);
    EXPECT_EQ(record.str(), again.str());
  }

  // A damaged period still divides: it is held to 1..1000.
  for (const auto& period : {std::make_pair(0, 1), std::make_pair(-4, 1), std::make_pair(5000, 1000)}) {
    auto script = runScript("category = 8");
    test_object_c& owner = makeOwner(*script);
    std::istringstream in("\"objects/pilot.lua\" \"models/tank.vo\" 1 2 8 0 0 0 " + std::to_string(period.first) +
                          " 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 0 0 0 0 0 ");
    object_body_c body;
    body.load(&owner, in, 0);
    EXPECT_EQ(period.second, body.getDamageMarkPeriod()) << period.first;
  }
}

// The mark counter of a saved or a peer's record may be any int: a mark at INT_MAX takes that
// turn and the count starts again at 0, whose turn marks.
TEST_F(object_body_fixture, AMarkCounterReadAtTheEndOfTheIntRangeStartsAgainAt0) {
  fs.files[toNativePath("objects/tank.lua")] = TANK;
  level.lodQuality = 2;
  const struct {
    const char* counter;
    int after1, after2;
  } rows[] = {{"2147483647", 0, 1}, {"2147483646", INT_MAX, 0}, {"-2147483648", INT_MIN + 1, INT_MIN + 2}};
  for (const auto& row : rows) {
    auto script = runScript("category = 8");
    test_object_c& owner = makeOwner(*script);
    std::istringstream in(std::string("\"objects/tank.lua\" \"models/tank.vo\" 1 2 8 0 0 ") + row.counter +
                          " 3 0 0 0 -1 1.1 16 15 1.1 4 14 0.7 0 0 0 0 0 0 ");
    object_body_c body;
    body.load(&owner, in, 0);
    ASSERT_EQ(std::atoll(row.counter), body.getDamageMarkCounter()) << row.counter;
    body.addDamageMark(vec3_c(0, 0, 0));
    EXPECT_EQ(row.after1, body.getDamageMarkCounter()) << row.counter;
    body.addDamageMark(vec3_c(0, 0, 0));
    EXPECT_EQ(row.after2, body.getDamageMarkCounter()) << row.counter;
  }
}

TEST(clean_vec3_test, SmallComponentsBecomeZero) {
  EXPECT_EQ(vec3_c(0, 0.0001f, -2), cleanVec3(0.00009f, 0.0001f, -2));
  EXPECT_EQ(vec3_c(0, 0, 0), cleanVec3(vec3_c(-0.00005f, 0, 1e-20f)));
}

}  // namespace

TEST_F(object_body_fixture, DamageMarkPeriodAndDetail) {
  const struct {
    const char* skip;
    int period;
  } rows[] = {{"", 2}, {"damages_skip_count = 0\n", 1}, {"damages_skip_count = -5\n", 1}, {"damages_skip_count = 5000\n", 1000}};
  for (const auto& row : rows) EXPECT_EQ(row.period, makeBody(TANK + row.skip).getDamageMarkPeriod()) << row.skip;

  level.lodQuality = 1;
  object_body_c& low = makeBody(TANK);
  low.addDamageMark(vec3_c(0, 0, 0));
  EXPECT_EQ(0, low.getDamageMarkCounter());
  EXPECT_TRUE(low.getDamageHistory().getPoints().empty());

  // The first call of a body takes its turn; the period decides the later ones.
  level.lodQuality = 2;
  object_body_c& high = makeBody(TANK + "damages_skip_count = 3\n");
  for (int i = 0; i < 4; ++i) high.addDamageMark(vec3_c(0, 0, 0));
  EXPECT_EQ(4, high.getDamageMarkCounter());
}

TEST_F(object_body_fixture, WheelsWithoutNodesRestAtTheStart) {
  object_body_c& body = makeBody(TANK);
  EXPECT_TRUE(body.getWheelNodes().empty());
  body.playWheelsForward(false);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getWheelsState());
  body.playWheelsForward(true);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getWheelsState());
  body.playWheelsBackward(true);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getWheelsState());
  EXPECT_EQ(object_body_c::DEFAULT_WHEELS_TIME, body.getWheelsTime());
  EXPECT_EQ("fx/chrome_damage", body.getDamageShader());
  EXPECT_EQ(1.0f, body.getDamageRadius());
}

namespace {

// A box of _extent whose one mesh carries vertex colours with alpha 0 and whose surface has the
// shader _shader (none when empty); its model shares its meshes with copies.
geom_object_c* colouredBox(const char* _name, const vec3_c& _extent, const char* _shader)
{
  const color_c grey(0.5f, 0.5f, 0.5f);
  std::unique_ptr<geom_object_c> plain(geom_object_c::createBox("plain", _extent, &grey));
  const geometry_source_c& plainSource = plain->getModel(0)->getGeometrySource();
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(*plainSource.getMeshes().front()));
  mesh->colors.assign(mesh->positions.size(), 0x00808080u);
  geometry_source_c source(std::string(_name) + " mesh");
  vertex_format_c format = plainSource.getFormat();
  format.colors = 1;
  source.setFormat(format);
  source.addMesh(mesh);
  auto* object = new geom_object_c(_name);
  model_c* model = object->addModel(new model_c(_name, source, false, false));
  surface_c* surface = object->addSurface(new surface_c(_name));
  if (*_shader) surface->setShader(_shader);
  model->setSurface(0, surface);
  return object;
}

const q7e::mesh_c& firstMesh(entity_c* _node)
{
  return *dynamic_cast<geom_object_c*>(_node)->getModel(0)->getGeometrySource().getMeshes().front();
}

size_t verticesAt(const q7e::mesh_c& _mesh, const vec3_c& _point)
{
  return static_cast<size_t>(std::count(_mesh.positions.begin(), _mesh.positions.end(), _point));
}

// The vertices of the first mesh of _node whose alpha byte is 255, as "x y z" texts.
std::vector<std::string> markedVertices(entity_c* _node)
{
  std::vector<std::string> marked;
  const q7e::mesh_c& mesh = firstMesh(_node);
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    if ((mesh.colors[v] >> 24) == 0xff) {
      std::ostringstream text;
      text << mesh.positions[v].x << ' ' << mesh.positions[v].y << ' ' << mesh.positions[v].z;
      marked.push_back(text.str());
    } else {
      EXPECT_EQ(0x00808080u, mesh.colors[v]);
    }
  }
  return marked;
}

// A plane of null nodes and surfaces: two wheels, a flap, a gun, a tail, an emitter, and three
// coloured boxes: the skin takes marks, the canopy's shader differs in letter case, the glass
// has a glass shader.
const char* const PLANE_MODEL = "models/plane.vo";
const std::string PLANE =
    "category = 8 model = 'models/plane.vo' material = 3 model_coll = 'box' wheels_time = 4\n"
    "damage_radius = 1.5 damage_shader = 'fx/chrome_damage' warkocz = 'tail'\n";

}  // namespace

class object_body_parts_fixture : public object_body_fixture {
protected:
  void SetUp() override
  {
    object_body_fixture::SetUp();
    auto* plane = new aggregate_c("plane");
    for (const char* name : {"wheel_left", "Wheel_right", "flap_left", "gun", "tail_1"}) {
      plane->addObject(new null_object_c(name));
    }
    plane->addObject(new emitter_c("smoke"));
    plane->addObject(colouredBox("skin", vec3_c(2, 2, 4), "fx/chrome_damage_metal.fx"));
    plane->addObject(colouredBox("canopy", vec3_c(2, 2, 4), "FX/chrome_damage.fx"));
    plane->addObject(colouredBox("glass", vec3_c(2, 2, 4), "fx/cockpit_glass.fx"));
    plane->addObject(colouredBox("bare", vec3_c(2, 2, 4), ""));
    saveModel(plane, PLANE_MODEL);
    fs.files[toNativePath("objects/tank.lua")] = PLANE;
  }

  static entity_c* member(object_body_c& _body, const char* _name)
  {
    aggregate_c* group = _body.getModel()->asAggregate();
    for (int i = 0; i < group->countObjects(); ++i) {
      if (group->getObject(i)->getName() == _name) return group->getObject(i);
    }
    ADD_FAILURE() << "no member " << _name;
    return nullptr;
  }
};

TEST_F(object_body_parts_fixture, PartsAreBoundToTheModel) {
  object_body_c& body = makeBody(PLANE);
  ASSERT_EQ(2u, body.getWheelNodes().size());
  EXPECT_EQ(1u, body.getFlapNodes().size());
  ASSERT_EQ(1u, body.getEmitters().size());
  EXPECT_EQ("smoke", body.getEmitters()[0]->getName());
  ASSERT_EQ(1u, body.getNamedParts().size());
  EXPECT_EQ("tail_1", body.getNamedParts()[0]->getName());
}

TEST_F(object_body_parts_fixture, WheelsTurnRoundWithoutAJump) {
  object_body_c& body = makeBody(PLANE);
  const auto wheelTimes = [&] {
    std::vector<float> times;
    for (entity_c* node : body.getWheelNodes()) times.push_back(node->getTime());
    return times;
  };
  const auto at = [&](double _now) {
    level.gameTime = _now;
    body.updateWheelsAndFlaps();
  };
  using times = std::vector<float>;
  // Forward for a quarter of the 4 s, then back: from 0.25 down to 0 in another second.
  at(10);
  body.playWheelsForward(false);
  EXPECT_EQ(object_body_c::PARTS_RUNNING_FORWARD, body.getWheelsState());
  at(11);
  EXPECT_EQ((times{0.25f, 0.25f}), wheelTimes());
  body.playWheelsBackward(false);
  EXPECT_EQ(object_body_c::PARTS_RUNNING_BACK, body.getWheelsState());
  at(11);
  EXPECT_EQ((times{0.25f, 0.25f}), wheelTimes());
  at(11.5);
  EXPECT_EQ((times{0.125f, 0.125f}), wheelTimes());
  at(12);
  EXPECT_EQ((times{0.0f, 0.0f}), wheelTimes());
  at(12.1);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getWheelsState());
  EXPECT_EQ((times{0.0f, 0.0f}), wheelTimes());

  // Turning round again keeps the place too: forward from 0.75 on the way back.
  at(20);
  body.playWheelsForward(false);
  at(25);
  EXPECT_EQ(object_body_c::PARTS_AT_END, body.getWheelsState());
  EXPECT_EQ((times{1.0f, 1.0f}), wheelTimes());
  body.playWheelsBackward(false);
  at(26);
  EXPECT_EQ((times{0.75f, 0.75f}), wheelTimes());
  body.playWheelsForward(false);
  at(27);
  EXPECT_EQ((times{1.0f, 1.0f}), wheelTimes());
  at(27.1);
  EXPECT_EQ(object_body_c::PARTS_AT_END, body.getWheelsState());

  // Forward at the end does nothing: the state and the nodes stay.
  body.getWheelNodes()[0]->setTime(0.5f);
  body.playWheelsForward(false);
  at(30);
  EXPECT_EQ(object_body_c::PARTS_AT_END, body.getWheelsState());
  EXPECT_EQ((times{0.5f, 1.0f}), wheelTimes());
  // Backward from the end starts from the end position at once.
  body.playWheelsBackward(false);
  EXPECT_EQ(object_body_c::PARTS_RUNNING_BACK, body.getWheelsState());
  EXPECT_EQ((times{1.0f, 1.0f}), wheelTimes());

  // The flaps run on their own.
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getFlapsState());
  body.playFlapsForward(true);
  EXPECT_EQ(object_body_c::PARTS_AT_END, body.getFlapsState());
  EXPECT_EQ(1.0f, body.getFlapNodes()[0]->getTime());
  body.playFlapsBackward(true);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getFlapsState());
  EXPECT_EQ(0.0f, body.getFlapNodes()[0]->getTime());

  // A run back that ends between two updates leaves the nodes where the last update put them.
  body.playFlapsForward(true);
  at(40);
  body.playFlapsBackward(false);
  at(41);
  EXPECT_EQ(0.75f, body.getFlapNodes()[0]->getTime());
  at(50);
  EXPECT_EQ(object_body_c::PARTS_AT_START, body.getFlapsState());
  EXPECT_EQ(0.75f, body.getFlapNodes()[0]->getTime());
}

TEST_F(object_body_parts_fixture, RunningPartsAreSavedAsTheirTarget) {
  object_body_c& body = makeBody(PLANE);
  level.gameTime = 1;
  body.playWheelsForward(false);
  body.playFlapsForward(true);
  level.gameTime = 2;
  body.playFlapsBackward(false);
  body.updateWheelsAndFlaps();
  ASSERT_EQ(object_body_c::PARTS_RUNNING_FORWARD, body.getWheelsState());
  ASSERT_EQ(object_body_c::PARTS_RUNNING_BACK, body.getFlapsState());
  std::ostringstream out;
  body.save(out, 0);
  EXPECT_NE(std::string::npos, out.str().find(" 8 1 0 0 2 ")) << out.str();

  object_body_c loaded;
  std::istringstream in(out.str());
  loaded.load(owners.back().get(), in, 0);
  EXPECT_EQ(object_body_c::PARTS_AT_END, loaded.getWheelsState());
  EXPECT_EQ(object_body_c::PARTS_AT_START, loaded.getFlapsState());
  for (entity_c* wheel : loaded.getWheelNodes()) EXPECT_EQ(1.0f, wheel->getTime());
  EXPECT_EQ(0.0f, loaded.getFlapNodes()[0]->getTime());
  // Nothing runs on after the load.
  level.gameTime = 3;
  loaded.updateWheelsAndFlaps();
  EXPECT_EQ(object_body_c::PARTS_AT_END, loaded.getWheelsState());
  EXPECT_EQ(1.0f, loaded.getWheelNodes()[0]->getTime());
}

TEST_F(object_body_parts_fixture, DamageMarksOnlyOnTheDamageShaderAndOnlyOnThisBody) {
  object_body_c& body = makeBody(PLANE);
  mat4x3_c place;
  place.setTranslation(vec3_c(10, 0, 0));
  body.setTransformation(place);
  // A second body showing the same meshes.
  std::unique_ptr<geom_object_c> other(dynamic_cast<geom_object_c*>(member(body, "skin")->clone()));
  ASSERT_EQ(other->getModel(0)->getGeometrySource().getMeshes().front().get(), &firstMesh(member(body, "skin")));

  // The corner (1, 1, 2) of the hull: its vertices lie within 1.5, the next ones 2 away.
  const size_t corner = verticesAt(firstMesh(member(body, "skin")), vec3_c(1, 1, 2));
  ASSERT_LT(0u, corner);
  body.addDamageMark(vec3_c(11, 1, 2));
  EXPECT_EQ(std::vector<std::string>(corner, "1 1 2"), markedVertices(member(body, "skin")));
  EXPECT_TRUE(markedVertices(member(body, "canopy")).empty());
  EXPECT_TRUE(markedVertices(member(body, "glass")).empty());
  EXPECT_TRUE(markedVertices(member(body, "bare")).empty());
  EXPECT_TRUE(markedVertices(other.get()).empty());
  EXPECT_NE(other->getModel(0)->getGeometrySource().getMeshes().front().get(), &firstMesh(member(body, "skin")));
  ASSERT_EQ(1u, body.getDamageHistory().getPoints().size());
  EXPECT_EQ(vec3_c(1, 1, 2), body.getDamageHistory().getPoints()[0]);

  // The period's second call skips; a point out of reach paints nothing and is not kept.
  body.addDamageMark(vec3_c(9, -1, -2));
  body.addDamageMark(vec3_c(10, 40, 0));
  EXPECT_EQ(corner, markedVertices(member(body, "skin")).size());
  EXPECT_EQ(1u, body.getDamageHistory().getPoints().size());
  EXPECT_FALSE(body.paintDamage(body.getModel(), vec3_c(0, 2.6f, 0)));
  // A vertex exactly one radius away stays unmarked.
  EXPECT_FALSE(body.paintDamage(body.getModel(), vec3_c(1, 1, 0.5f)));
  EXPECT_TRUE(body.paintDamage(body.getModel(), vec3_c(-1, -1, -2.5f)));
  EXPECT_EQ(corner + verticesAt(firstMesh(member(body, "skin")), vec3_c(-1, -1, -2)),
            markedVertices(member(body, "skin")).size());
  EXPECT_EQ(1u, body.getDamageHistory().getPoints().size());
  // Half a unit from one corner and exactly one radius from the next: only the first is marked.
  const size_t before = markedVertices(member(body, "skin")).size();
  EXPECT_TRUE(body.paintDamage(body.getModel(), vec3_c(-1, 0.5f, 2)));
  EXPECT_EQ(before + verticesAt(firstMesh(member(body, "skin")), vec3_c(-1, 1, 2)),
            markedVertices(member(body, "skin")).size());
  // Outside the box (from -1, -1, -2 to 1, 1, 2) on any side but within the radius of a corner.
  const vec3_c nearTheBox[] = {{2, 1, 2}, {-2, -1, -2}, {1, 2, 2}, {-1, -2, -2}, {1, 1, 3}, {-1, -1, -3}};
  for (const vec3_c& point : nearTheBox)
    EXPECT_TRUE(body.paintDamage(body.getModel(), point)) << point.x << ' ' << point.y << ' ' << point.z;
}

// A run takes both ends of its range: forward up to p = 1 itself, down to p = -FLT_EPSILON both
// back and forward.
TEST_F(object_body_parts_fixture, ARunHoldsBothEndsOfItsRange) {
  object_body_c& body = makeBody(PLANE);  // wheels time 4
  level.gameTime = 10;
  body.playWheelsForward(false);
  level.gameTime = 14;
  body.updateWheelsAndFlaps();
  EXPECT_EQ(object_body_c::PARTS_RUNNING_FORWARD, body.getWheelsState());
  EXPECT_EQ(1.0f, body.getWheelNodes()[0]->getTime());

  body.playWheelsForward(true);
  level.gameTime = 100;
  body.playWheelsBackward(false);
  level.gameTime = 104 + std::ldexp(1.0, -21);  // p = 1 - (1 + 2^-23)
  body.updateWheelsAndFlaps();
  EXPECT_EQ(object_body_c::PARTS_RUNNING_BACK, body.getWheelsState());
  EXPECT_EQ(-FLT_EPSILON, body.getWheelNodes()[0]->getTime());

  // Turned round there, the run goes forward from where it stands: p = -FLT_EPSILON is inside.
  body.playWheelsForward(false);
  body.updateWheelsAndFlaps();
  EXPECT_EQ(object_body_c::PARTS_RUNNING_FORWARD, body.getWheelsState());
  EXPECT_EQ(-FLT_EPSILON, body.getWheelNodes()[0]->getTime());
}

// Without "wheels_time" a run lasts 3 seconds.
TEST_F(object_body_parts_fixture, WheelsRunThreeSecondsByDefault) {
  object_body_c& body = makeBody("category = 8 model = 'models/plane.vo' material = 3 model_coll = 'box'\n");
  level.gameTime = 10;
  body.playWheelsForward(false);
  level.gameTime = 11.5;
  body.updateWheelsAndFlaps();
  EXPECT_EQ(0.5f, body.getWheelNodes()[0]->getTime());
  level.gameTime = 13;
  body.updateWheelsAndFlaps();
  EXPECT_EQ(object_body_c::PARTS_RUNNING_FORWARD, body.getWheelsState());
  EXPECT_EQ(1.0f, body.getWheelNodes()[0]->getTime());
}

// The damage shader's name must begin the surface shader's name; holding it further in is not enough.
TEST_F(object_body_parts_fixture, DamageMarksNeedTheShaderNameToBeginWithTheDamageShader) {
  auto* hull = new aggregate_c("hull");
  hull->addObject(colouredBox("skin", vec3_c(2, 2, 4), "fx/chrome_damage.fx"));
  hull->addObject(colouredBox("inner", vec3_c(2, 2, 4), "x/fx/chrome_damage.fx"));
  saveModel(hull, "models/hull.vo");
  object_body_c& body = makeBody("category = 8 model = 'models/hull.vo' damage_radius = 1.5\n");
  EXPECT_TRUE(body.paintDamage(body.getModel(), vec3_c(1, 1, 2)));
  EXPECT_FALSE(markedVertices(member(body, "skin")).empty());
  EXPECT_TRUE(markedVertices(member(body, "inner")).empty());
}

TEST_F(object_body_parts_fixture, ALoadedHistoryRepaintsTheSameVertices) {
  object_body_c& body = makeBody(PLANE);
  body.addDamageMark(vec3_c(1, 1, 2));
  body.addDamageMark(vec3_c(0, 0, 0));
  body.addDamageMark(vec3_c(-1, -1, -2));
  // A point that paints nothing is kept as loaded all the same.
  body.getDamageHistory().add(vec3_c(0, 50, 0));
  ASSERT_EQ(3u, body.getDamageHistory().getPoints().size());
  const std::vector<std::string> marked = markedVertices(member(body, "skin"));
  ASSERT_EQ(verticesAt(firstMesh(member(body, "skin")), vec3_c(1, 1, 2)) +
                verticesAt(firstMesh(member(body, "skin")), vec3_c(-1, -1, -2)),
            marked.size());
  std::ostringstream out;
  body.save(out, 0);

  object_body_c loaded;
  std::istringstream in(out.str());
  loaded.load(owners.back().get(), in, 0);
  EXPECT_EQ(marked, markedVertices(member(loaded, "skin")));
  EXPECT_TRUE(markedVertices(member(loaded, "canopy")).empty());
  EXPECT_EQ(body.getDamageHistory().getPoints(), loaded.getDamageHistory().getPoints());
  // Three saved calls plus three repaints.
  EXPECT_EQ(6, loaded.getDamageMarkCounter());
}

TEST_F(object_body_parts_fixture, MovableUnits) {
  object_body_c& body = makeBody(
      PLANE +
      "spinner = {null = 'gun', param_name = 2, behavior = 1, rot_speed = 3.14159}\n"
      "lever = {null = 'tail_1', param_name = 5, min_rot = {0, 0, 0}, max_rot = {90, 0, 0}}\n"
      "lost = {null = 'nothing here'}\n"
      "mov_units = {'spinner', 'lever', 'lost'}\n");
  ASSERT_EQ(3u, body.getMovUnits().size());
  EXPECT_EQ(nullptr, body.getMovUnits()[2]->node);
  entity_c* gun = member(body, "gun");
  entity_c* tail = member(body, "tail_1");
  const auto direction = [](entity_c* _node) {
    const vec3_c d = _node->getLocalDirection();
    return vec3_c(std::round(d.x * 1000) / 1000 + 0.0f, std::round(d.y * 1000) / 1000 + 0.0f,
                  std::round(d.z * 1000) / 1000 + 0.0f);
  };
  // Half a revolution per second, whatever the control value.
  const struct {
    double now;
    float value;
    vec3_c facing;
  } rows[] = {
      {0.5, 0.0f, vec3_c(1, 0, 0)}, {0.5, 0.9f, vec3_c(1, 0, 0)}, {1.0, -3.0f, vec3_c(0, 0, -1)},
      {1.5, 0.3f, vec3_c(-1, 0, 0)}, {2.0, 1.0f, vec3_c(0, 0, 1)},
  };
  for (const auto& row : rows) {
    level.gameTime = row.now;
    body.setMovUnitParameter(2, row.value);
    EXPECT_EQ(row.facing, direction(gun)) << row.now << ' ' << row.value;
  }
  // Another key leaves the unit; the lever goes a third of its way for 1/3.
  level.gameTime = 0.5;
  body.setMovUnitParameter(5, 1.0f / 3.0f);
  EXPECT_EQ(vec3_c(0, 0, 1), direction(gun));
  EXPECT_EQ(vec3_c(0.5f, 0, 0.866f), direction(tail));
}

TEST_F(object_body_parts_fixture, ReflectorLightsAndTheLightVector) {
  object_body_c& body = makeBody(PLANE);
  for (const char* name : {"skin", "canopy", "glass", "bare"}) {
    dynamic_cast<geom_object_c*>(member(body, name))->getSurface(0)->setAdditivity(true);
    dynamic_cast<geom_object_c*>(member(body, name))->getSurface(0)->enableLighting(false);
  }
  body.setupLights();
  const struct {
    const char* name;
    const char* shader;
  } rows[] = {
      {"skin", "fx/dynamic_lights.fx"},
      {"canopy", "fx/dynamic_lights.fx"},
      {"glass", "fx/cockpit_glass.fx"},
      {"bare", nullptr},
  };
  for (const auto& row : rows) {
    surface_c* surface = dynamic_cast<geom_object_c*>(member(body, row.name))->getSurface(0);
    EXPECT_FALSE(surface->isAdditive()) << row.name;
    EXPECT_TRUE(surface->isLightingEnabled()) << row.name;
    if (!row.shader) {
      EXPECT_EQ(nullptr, surface->getShader());
      continue;
    }
    ASSERT_NE(nullptr, surface->getShader()) << row.name;
    EXPECT_EQ(row.shader, surface->getShader()->getSource().getName()) << row.name;
    const bool lights = std::string(row.shader) == "fx/dynamic_lights.fx";
    EXPECT_EQ(lights, surface->getShader()->findParameter("reflectorTexture") != nullptr) << row.name;
  }

  body.setLightVector(vec3_c(0, -1, 0));
  for (const char* name : {"skin", "glass"}) {
    const shader_parameter_c* light =
        dynamic_cast<geom_object_c*>(member(body, name))->getSurface(0)->getShader()->findParameter("lightVec");
    ASSERT_NE(nullptr, light) << name;
    const vec4_c toLight = boost::any_cast<vec4_c>(light->value);
    EXPECT_EQ(0.0f, toLight.x);
    EXPECT_EQ(1.0f, toLight.y);
    EXPECT_EQ(0.0f, toLight.z);
    EXPECT_EQ(1.0f, toLight.w);
  }
}

TEST_F(object_body_parts_fixture, EmittersAndNamedPartsFollowTheLevelTime) {
  object_body_c& body = makeBody(PLANE);
  level.gameTime = 7.5;
  body.animate();
  EXPECT_EQ(7.5f, body.getEmitters()[0]->animation_c::getTime());
  EXPECT_EQ(7.5f, body.getNamedParts()[0]->getTime());
  // The wheels are left to their own run.
  EXPECT_EQ(0.0f, body.getWheelNodes()[0]->getTime());

  // An animate_me model runs on its own clock from when it was shown; nothing else moves.
  level.gameTime = 2;
  object_body_c& whole = makeBody(PLANE + "animate_me = true\n");
  level.gameTime = 9;
  whole.animate();
  EXPECT_EQ(7.0f, whole.getModel()->getTime());
  EXPECT_NE(9.0f, whole.getEmitters()[0]->animation_c::getTime());
  EXPECT_NE(9.0f, whole.getNamedParts()[0]->getTime());
}

namespace {

const char* const PARTS_MODEL = "models/parts.vo";

// _d rounded to 1/1000, so that float noise does not decide a comparison.
vec3_c rounded(const vec3_c& _d)
{
  return vec3_c(std::round(_d.x * 1000) / 1000 + 0.0f, std::round(_d.y * 1000) / 1000 + 0.0f,
                std::round(_d.z * 1000) / 1000 + 0.0f);
}
vec3_c roundedRow2(const mat3x3_c& _m) { return rounded(_m.getRow(2)); }

}  // namespace

// Nodes that start turned, "invisible" members at two depths, and a rotor set started twice.
TEST_F(object_body_fixture, TurnedUnitsInvisiblePartsRotorsAndTheLevelLight) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  auto* model = new aggregate_c("parts");
  geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(2, 2, 4), &grey);
  hull->getSurface(0)->setShader("fx/plain.fx");
  model->addObject(hull);
  const hpb_c armStart(0.3f, 0.5f, 0.2f);
  auto* arm = new null_object_c("arm");
  arm->setRotation(armStart);
  model->addObject(arm);
  model->addObject(new null_object_c("odd"));
  for (const char* name : {"invisible_pod", "Invisible_tank", "visible_x"}) {
    model->addObject(geom_object_c::createBox(name, vec3_c(1, 1, 1), &grey));
  }
  auto* pod = new aggregate_c("pod");
  pod->addObject(geom_object_c::createBox("invisible_deep", vec3_c(1, 1, 1), &grey));
  model->addObject(pod);
  saveModel(model, PARTS_MODEL);

  level.hasLight = true;
  level.lightDirection = vec3_c(0.6f, -0.8f, 0);
  object_body_c& body = makeBody(
      "category = 8 model = 'models/parts.vo' material = 3 model_coll = 'box'\n"
      "arm_unit = {null = 'arm', param_name = 1, max_rot = {90, 0, 0}}\n"
      "odd_unit = {null = 'odd', param_name = 1, behavior = 2}\n"
      "nameless = {param_name = 1}\n"
      "never = {null = 'arm'}\n"
      "mov_units = {'arm_unit', 'odd_unit', 'nameless', 7, 'never'}\n");

  // A unit without "null" is left out; the list ends at its first element that is not a string.
  ASSERT_EQ(2u, body.getMovUnits().size());
  const auto member = [&](const char* _name) {
    aggregate_c* group = body.getModel()->asAggregate();
    for (int i = 0; i < group->countObjects(); ++i) {
      if (group->getObject(i)->getName() == _name) return group->getObject(i);
    }
    return static_cast<null_object_c*>(nullptr);
  };

  // The control rotation comes first, the node's own after it.
  entity_c* boundArm = member("arm");
  ASSERT_NE(nullptr, boundArm);
  body.setMovUnitParameter(1, 0.5f);
  mat3x3_c turn, start;
  turn.setRotation(hpb_c(3.14159265f / 4, 0, 0));
  start.setRotation(armStart);
  EXPECT_EQ(roundedRow2(turn * start), rounded(boundArm->getLocalDirection()));
  EXPECT_NE(roundedRow2(start * turn), roundedRow2(turn * start));

  // Another behaviour leaves its node as it is.
  entity_c* odd = member("odd");
  odd->setRotation(hpb_c(1.0f, 0, 0));
  const vec3_c oddBefore = odd->getLocalDirection();
  body.setMovUnitParameter(1, 0.25f);
  EXPECT_EQ(oddBefore, odd->getLocalDirection());

  // Only the direct members whose names begin with "invisible", in any letter case.
  body.showInvisibleParts(true);
  EXPECT_FALSE(member("invisible_pod")->isVisible());
  EXPECT_FALSE(member("Invisible_tank")->isVisible());
  EXPECT_TRUE(member("visible_x")->isVisible());
  EXPECT_TRUE(member("pod")->asAggregate()->getObject(0)->isVisible());
  body.showInvisibleParts(false);
  EXPECT_TRUE(member("invisible_pod")->isVisible());

  // The level's light reaches the shaders once the script is read.
  const shader_parameter_c* light =
      dynamic_cast<geom_object_c*>(member("hull"))->getSurface(0)->getShader()->findParameter("lightVec");
  ASSERT_NE(nullptr, light);
  const vec4_c toLight = boost::any_cast<vec4_c>(light->value);
  EXPECT_FLOAT_EQ(-0.6f, toLight.x);
  EXPECT_FLOAT_EQ(0.8f, toLight.y);
  EXPECT_EQ(1.0f, toLight.w);

  // A spin-up asked for while the rotors run at full speed keeps them there.
  level.gameTime = 4;
  body.startRotors(false);
  EXPECT_EQ(0.0f, body.getRotorSet().getSpin());
  EXPECT_EQ(4.0f, body.getRotorSet().getStartTime());
  body.startRotors(true);
  EXPECT_EQ(1.0f, body.getRotorSet().getSpin());
  level.gameTime = 6;
  body.startRotors(false);
  EXPECT_EQ(6.0f, body.getRotorSet().getStartTime());
  body.animate();
  EXPECT_EQ(1.0f, body.getRotorSet().getSpin());
}

// The body's rotors spin up from the level time of startRotors(false).
TEST_F(object_body_fixture, RotorsStartedWithoutFullSpeedSpinUpWithTheLevelClock) {
  object_body_c& body = makeBody(TANK);
  level.gameTime = 4;
  body.startRotors(false);
  EXPECT_EQ(0.0f, body.getRotorSet().getSpin());
  level.gameTime = 11;
  body.animate();
  EXPECT_NEAR(0.5f, body.getRotorSet().getSpin(), 1e-5f);
  level.gameTime = 30;
  body.animate();
  EXPECT_EQ(1.0f, body.getRotorSet().getSpin());
}
