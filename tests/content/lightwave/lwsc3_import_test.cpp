// The scene importer's object layers and the assembly of its records into a scene hierarchy.

#include <gtest/gtest.h>

#include <cmath>

#include "content/import/parent_depth.h"
#include "content/lightwave/lwsc3_import.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwsc3_import_cases {

using namespace q7e::import_lwsc3;
// Checks how the importer loads object layers and how assemble() turns its flat records into a
// linked scene. Tests fill the importer's lists through loadObjectLayerItem or the fixture's
// helpers, set parents, pivots, weight maps and keys on the records, and then call assemble()
// once. Parents are named by identifiers that hold list positions, so the order in which records
// are added matters. Results are read back through the records, because assembly may put another
// entity into a record or clear it. Log and error captures are set up before the calls whose text
// they check.
typedef lwo2_writer_c W;

const float PI = 3.14159265f;

// One layer with a triangle of surface "A" and the weight maps named.
std::string objectFile(const std::vector<std::string>& _weightMaps) {
  // The layer is numbered 0 in the file, while the tests ask for it as layer 1.
  std::string chunks = W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Body").end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  chunks += W().chunk("TAGS").s0("A").end().str();
  // Gives polygon 0 the tag 0, which is the surface "A" from the "TAGS" chunk.
  chunks += W().chunk("PTAG").id4("SURF").vx(0).u2(0).end().str();
  // The maps are written in the order given, and the skinning tests depend on that order for their
  // bone slots. Each map holds just point 0, with weight 1.
  for (const std::string& map : _weightMaps)
    chunks += W().chunk("VMAP").id4("WGHT").u2(1).s0(map).vx(0).f4(1.0f).end().str();
  return W::form(chunks);
}

class Lwsc3ImportTest : public ::testing::Test {
protected:
  // A null object item named _name at _position, recorded like "AddNullObject".
  boost::shared_ptr<object_info_c> addNull(import_lwsc3_c& _importer, const char* _name,
                                           const vec3_c& _position = vec3_c(0, 0, 0)) {
    boost::shared_ptr<object_info_c> record(new object_info_c());
    record->entity = new null_object_c(_name);
    record->entity->setTranslation(_position);
    // The position in objects is the index that objectId() refers to; items is the list across all
    // kinds. A record missing from objects could not be named as a parent.
    _importer.objects.push_back(record);
    _importer.items.push_back(record);
    return record;
  }

  // The bone goes into its object's own list only, not into the importer's items. Its position
  // there is the bone index for boneId(). The parent is left for the test to set.
  boost::shared_ptr<bone_info_c> addBone(object_info_c& _object, const char* _name) {
    boost::shared_ptr<bone_info_c> record(new bone_info_c());
    record->entity = new bone_c(_name);
    _object.bones.push_back(record);
    return record;
  }

  memory_fs_c fs;
  // Declared after fs, so it is destroyed before the file system it points to.
  current_fs_guard_c current{&fs};
  scene_c scene;
};

// The top four bits hold the kind, 1 for objects, and the rest the index: objectId(2) is
// 0x10000002.
uint32_t objectId(uint32_t _index) { return 0x10000000u | _index; }
// The object comes first as an argument but sits in the low 16 bits, with the bone above it:
// boneId(1, 2) is 0x40020001. The shift binds tighter than the "or", so no parentheses are needed.
uint32_t boneId(uint32_t _object, uint32_t _bone) { return 0x40000000u | _bone << 16 | _object; }

// Puts the values at times 0, 1, 2 and so on; time++ passes the old time on before raising it. The
// envelope is returned so that a test can see its keys and owner after the assembly.
envelope_c* addEnvelope(entity_c& _entity, int _channel, std::initializer_list<float> _values) {
  envelope_c* envelope = new envelope_c("(envelope)");
  float time = 0.0f;
  for (float value : _values) envelope->insertKey(envelope_key_c(value, time++, envelope_key_c::linear));
  envelope->setChannel(_channel);
  _entity.addController(envelope);
  return envelope;
}

// Gives 0 for an entity at the top. The loop ends only at a null parent, so it relies on the
// assembly leaving no cycle behind.
int depthOf(entity_c* _entity) {
  int depth = 0;
  for (entity_c* p = _entity->getParent(); p; p = p->getParent()) ++depth;
  return depth;
}

TEST_F(Lwsc3ImportTest, ObjectLayersDifferingOnlyInCaseLoadOnceAsTwoClones) {
  // The key is written with a backslash although the scene's path has a slash, so the path has to
  // be converted before the file can be found.
  fs.files["scenes\\ship.lwo"] = objectFile({"Left", "Right"});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  stream_capture_c log(std::clog);
  const auto first = importer.loadObjectLayerItem(1, "Objects/ship.lwo");
  const auto second = importer.loadObjectLayerItem(1, "objects/SHIP.LWO");
  // The two names differ in case only and ask for the same layer, so the second item comes from
  // the stored layer without opening the file again.
  EXPECT_EQ(fs.opens, 1);
  ASSERT_EQ(importer.objectLayers.size(), 1u);
  EXPECT_NE(first->entity, second->entity);
  // The stored object itself is never handed to these items. Each gets its own copy, so that
  // moving, linking or skinning one leaves the other and the stored one alone.
  EXPECT_NE(first->entity, importer.objectLayers[0].object.get());
  EXPECT_NE(dynamic_cast<geom_object_c*>(second->entity), nullptr);
  // An item served from the stored layer must still receive the weight map names, in file order,
  // since bones are matched against them later.
  EXPECT_EQ(second->weightMaps, (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(importer.objects.size(), 2u);
  EXPECT_EQ(importer.items.size(), 2u);

  importer.loadObjectLayerItem(2, "Objects/ship.lwo");  // another layer is another entry
  EXPECT_EQ(fs.opens, 2);
  ASSERT_EQ(importer.objectLayers.size(), 2u);
  // Layers are asked for from 1 and stored from 0, so the request for layer 2 is kept as 1.
  EXPECT_EQ(importer.objectLayers[1].layer, 1);
}

TEST_F(Lwsc3ImportTest, ObjectFileIsLookedForBesideTheSceneAndAMissingOneIsANullObject) {
  fs.files["scenes\\ship.lwo"] = objectFile({});
  // This file exists but is no object file; it has to end as a null object just like a missing
  // one.
  fs.files["scenes\\notes.lwo"] = "plain text";
  import_lwsc3_c importer("scenes/level.lws", &scene);
  stream_capture_c log(std::clog);
  // The folders are dropped, whichever separator they use, and "ship.lwo" is looked up in the
  // folder of the scene.
  const auto deep = importer.loadObjectLayerItem(1, "c:\\work/models\\ship.lwo");
  EXPECT_NE(dynamic_cast<geom_object_c*>(deep->entity), nullptr);

  const auto missing = importer.loadObjectLayerItem(1, "models/old/gone.v2.lwo");
  EXPECT_EQ(dynamic_cast<geom_object_c*>(missing->entity), nullptr);
  // Only the last extension is cut: "gone.v2.lwo" gives "gone.v2".
  EXPECT_EQ(missing->entity->getName(), "gone.v2");
  EXPECT_NE(log.str().find("scenes/gone.v2.lwo"), std::string::npos) << log.str();

  const auto other = importer.loadObjectLayerItem(1, "notes.lwo");
  EXPECT_EQ(dynamic_cast<geom_object_c*>(other->entity), nullptr);
  EXPECT_EQ(other->entity->getName(), "notes");

  // A name that climbs out of the data root counts as missing.
  const auto outside = importer.loadObjectLayerItem(1, "..");
  EXPECT_EQ(dynamic_cast<geom_object_c*>(outside->entity), nullptr);
}

TEST_F(Lwsc3ImportTest, ChildMovesToItsParentsPivotWithItsPositionKeys) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto parent = addNull(importer, "Crane");
  parent->pivotPosition = vec3_c(0, 1, 0);
  const auto child = addNull(importer, "Hook", vec3_c(2, 5, 0));
  child->parent = objectId(0);
  // The first key (2) differs from the item's own position (5) on purpose. Both are lowered by the
  // parent's pivot of 1: the position becomes 4 and the keys 1 and 2. The x keys keep their
  // values, since the pivot has no x part.
  envelope_c* y = addEnvelope(*child->entity, channel_position_y, {2.0f, 3.0f});
  envelope_c* x = addEnvelope(*child->entity, channel_position_x, {7.0f, 8.0f});
  importer.assemble();

  EXPECT_EQ(child->entity->getParent(), parent->entity);
  EXPECT_FLOAT_EQ(child->entity->getTranslation().y, 4.0f);
  EXPECT_FLOAT_EQ(child->entity->getTranslation().x, 2.0f);
  EXPECT_FLOAT_EQ(y->getKey(0).value, 1.0f);
  EXPECT_FLOAT_EQ(y->getKey(1).value, 2.0f);
  EXPECT_FLOAT_EQ(x->getKey(0).value, 7.0f);
  // Without a pivot rotation no extra node is made, so there are just the two items.
  EXPECT_EQ(scene.countObjects(), 2);
}

TEST_F(Lwsc3ImportTest, PivotRotationMakesAParentNodeAtTheItemsPosition) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto base = addNull(importer, "Base");
  const auto turret = addNull(importer, "Turret", vec3_c(1, 2, 3));
  turret->parent = objectId(0);
  turret->pivotRotation = hpb_c(PI / 2, 0, 0);
  envelope_c* x = addEnvelope(*turret->entity, channel_position_x, {1.0f, 4.0f});
  envelope_c* heading = addEnvelope(*turret->entity, channel_heading, {0.0f, 1.0f});
  importer.assemble();

  entity_c* node = turret->entity->getParent();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getName(), "Turret (pivot)");
  EXPECT_EQ(node->getParent(), base->entity);
  EXPECT_FLOAT_EQ(node->getRotation().h, PI / 2);
  EXPECT_FLOAT_EQ(node->getTranslation().z, 3.0f);
  // Position keys move to the pivot node along with the position, while rotation keys stay on the
  // item. Left on the item, the position keys would move it inside the node's turned space.
  EXPECT_EQ(x->getOwner(), node);
  EXPECT_EQ(heading->getOwner(), turret->entity);
  // The node holds the position now, so the item's own must be exactly 0 or the offset would count
  // twice.
  const vec3_c& at = turret->entity->getTranslation();
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_EQ(at.z, 0.0f);
  // Base, Turret and the pivot node.
  EXPECT_EQ(scene.countObjects(), 3);
}

TEST_F(Lwsc3ImportTest, CamerasAndLightsEnterInFileOrderWithTheirCones) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  for (const char* name : {"Main", "Chase"}) {
    boost::shared_ptr<camera_info_c> camera(new camera_info_c());
    camera->entity = new camera_c(name);
    importer.cameras.push_back(camera);
    importer.items.push_back(camera);
  }
  for (const char* name : {"Sun", "Lamp"}) {
    boost::shared_ptr<light_info_c> light(new light_info_c());
    light->entity = new light_c(name);
    light->coneAngle = 30.0f * PI / 180.0f;
    // The edge angle is measured inwards from the cone angle: the outer cone is 30 degrees and the
    // inner one 30 - 5 = 25.
    light->edgeAngle = 5.0f * PI / 180.0f;
    importer.lights.push_back(light);
    importer.items.push_back(light);
  }
  importer.assemble();

  ASSERT_EQ(scene.countCameras(), 2);
  EXPECT_EQ(scene.getCamera(0)->getName(), "Main");
  EXPECT_EQ(scene.getCamera(1)->getName(), "Chase");
  ASSERT_EQ(scene.countLights(), 2);
  EXPECT_EQ(scene.getLight(0)->getName(), "Sun");
  float inner = 0, outer = 0;
  scene.getLight(1)->getConeAngles(inner, outer);
  EXPECT_NEAR(outer, 30.0f * PI / 180.0f, 1e-6f);
  EXPECT_NEAR(inner, 25.0f * PI / 180.0f, 1e-6f);
}

TEST_F(Lwsc3ImportTest, ObjectWithBonesBecomesSkinnedWithSlotsByWeightMap) {
  fs.files["scenes\\body.lwo"] = objectFile({"Left", "Right", "Tail"});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto mapped = importer.loadObjectLayerItem(1, "body.lwo");
  // The bones are added in the opposite order to the weight maps and with other case, so that
  // slots taken from bone order or from an exact name match would show up as wrong.
  const auto right = addBone(*mapped, "RightArm");
  right->weightMap = "right";
  const auto left = addBone(*mapped, "LeftArm");
  left->weightMap = "LEFT";

  const auto bare = importer.loadObjectLayerItem(1, "body.lwo");
  // With its names cleared the item acts like an object without weight maps. It still becomes a
  // rigged object with both bones, but its models refer to none of them.
  bare->weightMaps.clear();
  addBone(*bare, "A");
  addBone(*bare, "B");
  importer.assemble();

  // The record's entity is read again here, since the assembly has replaced the plain object with
  // a rigged one.
  rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(mapped->entity);
  ASSERT_NE(rigged, nullptr);
  EXPECT_EQ(rigged->countBones(), 2);
  ASSERT_GE(rigged->countModels(), 1);
  for (int m = 0; m < rigged->countModels(); ++m) {
    const model_c& part = *rigged->getModel(unsigned(m));
    // Slots start at 1 and follow the file's weight maps: "Left" is 1, "Right" is 2 and "Tail" is
    // 3.
    EXPECT_EQ(part.getBone(1), left->entity);
    EXPECT_EQ(part.getBone(2), right->entity);
    EXPECT_EQ(part.getBone(3), nullptr);  // no bone carries "Tail"
  }

  rigged_object_c* plain = dynamic_cast<rigged_object_c*>(bare->entity);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->countBones(), 2);
  for (int m = 0; m < plain->countModels(); ++m) EXPECT_EQ(plain->getModel(unsigned(m))->getMaxBoneIndex(), -1);
  // The rigged object takes the scene position of the item it came from.
  EXPECT_EQ(scene.getObject(0), rigged);
}

TEST_F(Lwsc3ImportTest, BoneChainGetsInvertedRestProducts) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto upper = addBone(*object, "Upper");
  upper->restPosition = vec3_c(0, 1, 0);
  upper->restDirection = hpb_c(PI / 2, 0, 0);
  // A bone may name its own object as its parent; it then starts a chain.
  upper->parent = objectId(0);
  const auto lower = addBone(*object, "Lower");
  lower->restPosition = vec3_c(0, 0, 2);
  lower->restDirection = hpb_c(0, PI / 4, 0);
  lower->parent = boneId(0, 0);
  importer.assemble();

  EXPECT_EQ(lower->entity->getParent(), upper->entity);
  // Builds one bone's rest transformation. The left factor applies first, so the bone is turned
  // and then moved to its rest position.
  auto rest = [](const bone_info_c& _bone) {
    mat4x3_c r, t;
    r.setIdentity();
    r.setRotation(_bone.restDirection);
    t.setTranslation(_bone.restPosition);
    return r * t;
  };
  mat4x3_c expected;
  // The child's factor stands on the left: a point goes from Lower's space into Upper's and then
  // into the object's. The bone stores the inverse of that whole product.
  expected.setInverse(rest(*lower) * rest(*upper));
  const mat4x3_c& inverse = static_cast<bone_c*>(lower->entity)->getInverseRestTransformation();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(inverse.data()[i], expected.data()[i], 1e-5f) << i;
  mat4x3_c upperExpected;
  upperExpected.setInverse(rest(*upper));
  const mat4x3_c& upperInverse = static_cast<bone_c*>(upper->entity)->getInverseRestTransformation();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(upperInverse.data()[i], upperExpected.data()[i], 1e-5f);
}

TEST_F(Lwsc3ImportTest, BonePivotRotationMakesAPivotBone) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto upper = addBone(*object, "Upper");
  const auto lower = addBone(*object, "Lower");
  lower->parent = boneId(0, 0);
  lower->pivotRotation = hpb_c(0, 0, PI / 2);
  lower->entity->setTranslation(vec3_c(0, 3, 0));
  importer.assemble();

  rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(object->entity);
  ASSERT_NE(rigged, nullptr);
  // The pivot bone is added behind the imported ones, so Upper and Lower keep indices 0 and 1 and
  // the new bone is at 2.
  ASSERT_EQ(rigged->countBones(), 3);
  bone_c* pivot = rigged->getBone(2);
  EXPECT_EQ(pivot->getName(), "Lower (pivot)");
  EXPECT_EQ(lower->entity->getParent(), pivot);
  EXPECT_EQ(pivot->getParent(), upper->entity);
  EXPECT_FLOAT_EQ(pivot->getTranslation().y, 3.0f);
  // The offset of 3 has moved to the pivot bone and must not remain here as well.
  EXPECT_EQ(lower->entity->getTranslation().y, 0.0f);
}

TEST_F(Lwsc3ImportTest, UnknownParentsAndCyclesLeaveItemsAtTheTop) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto lost = addNull(importer, "Lost");
  lost->parent = objectId(9);
  const auto a = addNull(importer, "A");
  const auto b = addNull(importer, "B");
  // A is object 1 and names object 2, B, which names A in return. A's link is made first; B's
  // would close the loop, so it is left out and B stays at the top.
  a->parent = objectId(2);
  b->parent = objectId(1);
  const auto light = addNull(importer, "C");
  light->parent = 0x20000000u;  // no light 0
  stream_capture_c errors(std::cerr);
  importer.assemble();

  // Both items are lost; the line is told once.
  EXPECT_EQ(errors.str(), "[scenes\\level.lws] Could not find item\n");
  EXPECT_EQ(lost->entity->getParent(), nullptr);
  EXPECT_EQ(a->entity->getParent(), b->entity);
  EXPECT_EQ(b->entity->getParent(), nullptr);
}

TEST_F(Lwsc3ImportTest, BonesOfANullObjectAreDroppedAndTheirChildrenStayAtTheTop) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto holder = addNull(importer, "Holder");
  const auto bone = addBone(*holder, "Loose");
  const auto child = addNull(importer, "Child");
  child->parent = boneId(0, 0);
  importer.assemble();
  // A null object has nothing to skin, so the entity of its bone is cleared in the record. The
  // child's identifier still leads to that record, and the child has to cope with finding no
  // entity there.
  EXPECT_EQ(bone->entity, nullptr);
  EXPECT_EQ(child->entity->getParent(), nullptr);
  EXPECT_EQ(scene.countObjects(), 2);
}

TEST_F(Lwsc3ImportTest, FindItemDecodesTheIdentifiers) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  // Takes object index 0, so the loaded body is object 1 and its bones are addressed as boneId(1,
  // ...).
  addNull(importer, "N");
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  addBone(*object, "X");
  const auto bone = addBone(*object, "Y");
  // The record has no entity; the search gives back records and does not need one.
  boost::shared_ptr<light_info_c> light(new light_info_c());
  importer.lights.push_back(light);

  EXPECT_EQ(importer.findItem(objectId(1)), object.get());
  EXPECT_EQ(importer.findItem(boneId(1, 1)), bone.get());
  EXPECT_EQ(importer.findItem(0x20000000u), light.get());
  // Indices beyond the object list and the bone list, also where only their high bits are set.
  const uint32_t missing[] = {0,           objectId(2), boneId(1, 2), boneId(0, 0), 0x30000000u,
                              0x50000001u, 0x11000000u, boneId(1, 0x101), boneId(0x101, 1)};
  // The large indices catch a mask that is too narrow. 0x11000000 cut to 24 bits would be object
  // 0, and boneId(1, 0x101) cut to 8 bits would be bone 1, both of which exist. boneId(0, 0) fails
  // because the null object has no bones.
  for (uint32_t id : missing) EXPECT_EQ(importer.findItem(id), nullptr) << std::hex << id;
}

TEST_F(Lwsc3ImportTest, DeepParentChainsAreCut) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const int count = 5000;
  // Each item names the next one as its parent, so the chain grows from its far end.
  for (int i = 0; i < count; ++i) {
    const auto item = addNull(importer, "n");
    // The last item has no parent and is the top of the chain, so without a cut item 0 would lie
    // 4,999 levels deep. If links are made in list order, each parent is still unattached when its
    // child joins it, so a depth counted at that moment would not show the full length.
    if (i + 1 < count) item->parent = objectId(uint32_t(i + 1));
  }
  stream_capture_c errors(std::cerr);
  importer.assemble();
  // Looks at every item, since a cut near the top must also leave the lower parts within the
  // limit.
  for (const auto& item : importer.items) ASSERT_LE(depthOf(item->entity), MAX_IMPORTED_PARENT_DEPTH);
  EXPECT_NE(errors.str().find(PARENT_CHAIN_TOO_DEEP), std::string::npos);
}

TEST_F(Lwsc3ImportTest, CuttingADeepChainKeepsItemsOnTheirPivotNodes) {
  import_lwsc3_c importer("scenes/level.lws", &scene);
  // 600 items, each under its own pivot node: a chain of 1,200 levels.
  const int count = 600;
  for (int i = 0; i < count; ++i) {
    const auto item = addNull(importer, "n");
    // Any rotation that is not treated as zero will do; it only has to give every item a pivot
    // node.
    item->pivotRotation = hpb_c(0.5f, 0, 0);
    if (i + 1 < count) item->parent = objectId(uint32_t(i + 1));
  }
  stream_capture_c errors(std::cerr);
  importer.assemble();
  for (const auto& item : importer.items) {
    // A cut may separate a pivot node from the parent above it, but not an item from its node,
    // because the node holds the item's position and pivot rotation.
    entity_c* node = item->entity->getParent();
    // item is a reference into the list, so the difference of the addresses is its index, shown
    // when the check fails.
    ASSERT_NE(node, nullptr) << (&item - &importer.items[0]);
    ASSERT_EQ(node->getName(), "n (pivot)");
    ASSERT_LE(depthOf(item->entity), MAX_IMPORTED_PARENT_DEPTH);
  }
  EXPECT_NE(errors.str().find(PARENT_CHAIN_TOO_DEEP), std::string::npos);
}

TEST_F(Lwsc3ImportTest, CuttingADeepBoneChainKeepsBonesOnTheirPivotBones) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const int count = 600;
  for (int i = 0; i < count; ++i) {
    const auto bone = addBone(*object, "b");
    bone->pivotRotation = hpb_c(0, 0, 0.5f);
    // Each bone names the next one in the same object, so with the pivot bones the uncut chain has
    // 1,200 levels.
    if (i + 1 < count) bone->parent = boneId(0, uint32_t(i + 1));
  }
  stream_capture_c errors(std::cerr);
  importer.assemble();
  ASSERT_NE(dynamic_cast<rigged_object_c*>(object->entity), nullptr);
  for (const auto& bone : object->bones) {
    // A cut bone must stay a bone of the rigged object at the top of a shorter chain; it is not
    // dropped like the bones of a null object.
    ASSERT_NE(bone->entity, nullptr) << (&bone - &object->bones[0]);
    entity_c* node = bone->entity->getParent();
    ASSERT_NE(node, nullptr) << (&bone - &object->bones[0]);
    ASSERT_EQ(node->getName(), "b (pivot)");
    ASSERT_LE(depthOf(bone->entity), MAX_IMPORTED_PARENT_DEPTH);
  }
}

// The rest transformation of a bone as the assembly builds it: rest direction, pivot rotation,
// then the move to the rest position.
mat4x3_c restOf(const bone_info_c& _bone) {
  mat4x3_c direction, pivot, move;
  direction.setIdentity();
  direction.setRotation(_bone.restDirection);
  pivot.setIdentity();
  pivot.setRotation(_bone.pivotRotation);
  move.setTranslation(_bone.restPosition);
  // Without a pivot rotation the middle factor is the identity, and only direction and move
  // remain.
  return direction * pivot * move;
}

// Compares element by element with a tolerance of 1e-5, because the assembly may round differently
// from the product formed here. The cast is unchecked: pass only the entity of a bone.
void expectInverseOf(const entity_c* _bone, const mat4x3_c& _product) {
  mat4x3_c expected;
  expected.setInverse(_product);
  const mat4x3_c& inverse = static_cast<const bone_c*>(_bone)->getInverseRestTransformation();
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(inverse.data()[i], expected.data()[i], 1e-5f) << i;
}

TEST_F(Lwsc3ImportTest, RestTransformationsTakeThePivotRotationAndTheWholeChain) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto hip = addBone(*object, "Hip");
  hip->restPosition = vec3_c(0, 1, 0);
  hip->restDirection = hpb_c(PI / 2, 0, 0);
  hip->pivotRotation = hpb_c(0, PI / 2, 0);  // applies after the rest direction
  hip->parent = objectId(0);
  const auto knee = addBone(*object, "Knee");
  knee->restPosition = vec3_c(0, 0, 2);
  knee->restDirection = hpb_c(0, PI / 4, 0);
  knee->parent = boneId(0, 0);
  const auto ankle = addBone(*object, "Ankle");
  ankle->restPosition = vec3_c(3, 0, 0);
  ankle->restDirection = hpb_c(0, 0, PI / 3);
  // Bone 1 is Knee, so the chain runs from Ankle over Knee to Hip.
  ankle->parent = boneId(0, 1);
  importer.assemble();

  // The hip's own pivot rotation turns the rotation order around: direction first.
  mat4x3_c swapped, direction, pivot, move;
  direction.setIdentity();
  direction.setRotation(hip->restDirection);
  pivot.setIdentity();
  pivot.setRotation(hip->pivotRotation);
  move.setTranslation(hip->restPosition);
  swapped = pivot * direction * move;
  expectInverseOf(hip->entity, restOf(*hip));
  const mat4x3_c& hipInverse = static_cast<bone_c*>(hip->entity)->getInverseRestTransformation();
  mat4x3_c wrong;
  wrong.setInverse(swapped);
  // Shows that the two rotation orders really give different matrices for these angles. If they
  // nearly agreed, the check above would pass for either order and prove nothing.
  float difference = 0.0f;
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) difference += std::fabs(hipInverse.data()[i] - wrong.data()[i]);
  EXPECT_GT(difference, 0.1f);

  expectInverseOf(knee->entity, restOf(*knee) * restOf(*hip));
  // All three factors are needed; stopping at the direct parent would leave out Hip's turn and its
  // offset.
  expectInverseOf(ankle->entity, restOf(*ankle) * restOf(*knee) * restOf(*hip));
}

TEST_F(Lwsc3ImportTest, BoneMovesToItsParentBonesPivot) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto upper = addBone(*object, "Upper");
  upper->pivotPosition = vec3_c(0, 1, 0);
  const auto lower = addBone(*object, "Lower");
  lower->parent = boneId(0, 0);
  lower->entity->setTranslation(vec3_c(0, 3, 0));
  // Bones follow the same rule as objects: the parent's pivot of 1 is taken from the position, 3
  // to 2, and from each key, 3 to 2 and 5 to 4.
  envelope_c* y = addEnvelope(*lower->entity, channel_position_y, {3.0f, 5.0f});
  importer.assemble();

  EXPECT_EQ(lower->entity->getParent(), upper->entity);
  EXPECT_FLOAT_EQ(lower->entity->getTranslation().y, 2.0f);
  EXPECT_FLOAT_EQ(y->getKey(0).value, 2.0f);
  EXPECT_FLOAT_EQ(y->getKey(1).value, 4.0f);
}

TEST_F(Lwsc3ImportTest, FirstBoneOfAWeightMapTakesItsSlot) {
  fs.files["scenes\\body.lwo"] = objectFile({"Arm"});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto first = addBone(*object, "First");
  first->weightMap = "arm";
  const auto second = addBone(*object, "Second");
  // Both bones match the file's only weight map when case is ignored. The slot goes to the one
  // earlier in the bone list, and this later one must not overwrite it.
  second->weightMap = "Arm";
  importer.assemble();
  rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(object->entity);
  ASSERT_NE(rigged, nullptr);
  ASSERT_GE(rigged->countModels(), 1);
  for (int m = 0; m < rigged->countModels(); ++m) EXPECT_EQ(rigged->getModel(unsigned(m))->getBone(1), first->entity);
}

TEST_F(Lwsc3ImportTest, TinyPivotsStillCountAndSmallerOnesDoNot) {
  const float tiny = 1e-5f;     // far below any visible size, but not below 2^-23
  const float nothing = 1e-8f;  // below 2^-23
  // Exactly the limit, which still counts as a pivot: only values closer to 0 are ignored.
  const float edge = std::ldexp(1.0f, -23);
  const struct {
    float pivotPosition;  // of the parent, along z
    float pivotRotation;  // of the child, pitch
    float z;              // the child's position after the assembly
    int objects;
  } cases[] = {
      {tiny, 0.0f, 1.0f - tiny, 2},
      {nothing, 0.0f, 1.0f, 2},
      {0.0f, tiny, 0.0f, 3},  // the pivot node takes the position
      {0.0f, nothing, 1.0f, 2},
      {edge, 0.0f, 1.0f - edge, 2},
      {0.0f, edge, 0.0f, 3},
  };
  for (const auto& c : cases) {
    // A new scene for each row, so that the object count starts from 0.
    scene_c local;
    import_lwsc3_c importer("scenes/level.lws", &local);
    const auto parent = addNull(importer, "Parent");
    parent->pivotPosition = vec3_c(0, 0, c.pivotPosition);
    const auto child = addNull(importer, "Child", vec3_c(0, 0, 1));
    child->parent = objectId(0);
    child->pivotRotation = hpb_c(0, c.pivotRotation, 0);
    importer.assemble();
    // Compared exactly, as a tolerance would hide the tiny shifts. Floats just below 1 lie 2^-24
    // apart, so 1 - 2^-23 can be held without rounding and differs from 1.
    EXPECT_EQ(child->entity->getTranslation().z, c.z) << c.pivotPosition << " " << c.pivotRotation;
    EXPECT_EQ(local.countObjects(), c.objects) << c.pivotPosition << " " << c.pivotRotation;
  }
}

TEST_F(Lwsc3ImportTest, APivotCountsInEveryComponentAndSign) {
  // A pivot is zero only when all three components lie closer to 0 than 2^-23: one component of
  // 2^-23, on any axis and of either sign, moves the child (position) or makes a node (rotation).
  const float edge = std::ldexp(1.0f, -23);
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      float values[3] = {0, 0, 0};
      values[axis] = sign * edge;
      const std::string what = std::to_string(axis) + (sign > 0 ? " +" : " -");
      scene_c local;
      import_lwsc3_c importer("scenes/level.lws", &local);
      const auto parent = addNull(importer, "Parent");
      parent->pivotPosition = vec3_c(values[0], values[1], values[2]);
      const auto child = addNull(importer, "Child", vec3_c(1, 1, 1));
      child->parent = objectId(0);
      // The same three values serve as the parent's pivot position and as the child's pivot
      // rotation, so one pass checks both rules for this axis and sign.
      child->pivotRotation = hpb_c(values[0], values[1], values[2]);
      importer.assemble();
      // The child sits at its pivot node's origin; the node took the child's moved position.
      EXPECT_EQ(local.countObjects(), 3) << what;
      entity_c* node = child->entity->getParent();
      ASSERT_NE(node, nullptr) << what;
      EXPECT_EQ(node->getName(), "Child (pivot)") << what;
      // The move by the parent's pivot comes before the position is handed to the node. For the
      // negative sign the node ends at 1 + 2^-23, the next float above 1.
      EXPECT_EQ(node->getTranslation().data()[axis], 1.0f - values[axis]) << what;
    }
}

TEST_F(Lwsc3ImportTest, AnObjectWithoutBonesStaysUnskinned) {
  fs.files["scenes\\body.lwo"] = objectFile({"Arm"});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  const auto plain = importer.loadObjectLayerItem(1, "body.lwo");
  // A second item from the same stored layer: giving it bones must not turn the first one into a
  // rigged object.
  const auto boned = importer.loadObjectLayerItem(1, "body.lwo");
  addBone(*boned, "Arm")->weightMap = "Arm";
  importer.assemble();
  ASSERT_EQ(scene.countObjects(), 2);
  EXPECT_EQ(dynamic_cast<rigged_object_c*>(scene.getObject(0)), nullptr);
  EXPECT_NE(dynamic_cast<geom_object_c*>(scene.getObject(0)), nullptr);
  EXPECT_NE(dynamic_cast<rigged_object_c*>(scene.getObject(1)), nullptr);
}

TEST_F(Lwsc3ImportTest, OnlyParentsThatCannotBeFoundAreReportedAlsoForBones) {
  fs.files["scenes\\body.lwo"] = objectFile({});
  import_lwsc3_c importer("scenes/level.lws", &scene);
  addNull(importer, "Free");  // no parent: nothing to report
  const auto object = importer.loadObjectLayerItem(1, "body.lwo");
  const auto top = addBone(*object, "Top");
  const auto lost = addBone(*object, "Lost");
  // Object 1 is the loaded body, since "Free" is object 0. It has just two bones, so bone 7 is not
  // found.
  lost->parent = boneId(1, 7);
  stream_capture_c errors(std::cerr);
  importer.assemble();
  // One line, for Lost alone: neither "Free" nor Top names a parent, and an item without one is
  // not an error.
  EXPECT_EQ(errors.str(), "[scenes\\level.lws] Could not find item\n");
  EXPECT_EQ(lost->entity->getParent(), nullptr);
  EXPECT_EQ(top->entity->getParent(), nullptr);
}

}  // namespace lwsc3_import_cases
}  // namespace
