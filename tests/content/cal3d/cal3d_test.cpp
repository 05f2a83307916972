// The character files and the model configuration that puts them into a skinned object.

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <algorithm>
#include <cmath>

#include "content/cal3d/cal3d_files.h"
#include "content/import/parent_depth.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/path.h"
#include "foundation/math/matrix.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/rig_animation.h"
#include "scene/rig_track.h"
#include "scene/rigged_object.h"
#include "scene/texture_map.h"
#include "tests/content/cal3d/cal3d_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {

// Placed before each configuration text by loadModel. Its lines start with "#", so the line parser
// skips them as comments while the format check still finds its header.
const char* const CONFIG_HEADER = "#\n# cal3d model configuration file\n#\n";

// Runs the loaders over files held in memory. Tests store a file under a key with backslashes and
// may open it with forward slashes: "models/hero.cfg" finds the key "models\hero.cfg".
class Cal3dTest : public ::testing::Test {
protected:
  std::unique_ptr<ifs_file_c> open(const std::string& _path) { return std::unique_ptr<ifs_file_c>(new ifs_file_c(_path, &fs)); }

  // Loads the configuration text as "models/hero.cfg" into the object.
  void loadModel(const std::string& _config, rigged_object_c& _object) {
    // Replaces the configuration of an earlier call, so one test can load several. Names inside it
    // are resolved from the "models" folder, which is why tests put the named files under that
    // prefix.
    fs.files["models\\hero.cfg"] = CONFIG_HEADER + _config;
    std::unique_ptr<ifs_file_c> file = open("models/hero.cfg");
    loadCal3dModel(*file, &_object);
  }

  // Declared before the guard that takes its address, so it is built first and destroyed last. The
  // guard serves code that opens files by name alone, without being handed a file system.
  memory_fs_c fs;
  current_fs_guard_c current{&fs};
};

// The values follow the file's order: translation, rotation as x, y, z, w, then the bone-space
// translation and rotation, then the parent id. With the loaders' scale of 0.01 a child bone ends
// up at (x / 100, 0.2, 0.3) with a bone-space move of 1 along x.
cal3d_bone_s bone(const char* _name, int32_t _parent, float _x = 0.0f) {
  return {_name, {_x, 20, 30}, {0, 0, 0, 1}, {100, 0, 0}, {0, 0, 0, 1}, _parent};
}

// Here the real part comes first, while the files store it last: the file's {0, 0, 0, 1} is
// checked as (1, 0, 0, 0).
void expectQuat(const quat_c& _q, float _a, float _b, float _c, float _d) {
  EXPECT_NEAR(_q.a, _a, 1e-6f);
  EXPECT_NEAR(_q.b, _b, 1e-6f);
  EXPECT_NEAR(_q.c, _c, 1e-6f);
  EXPECT_NEAR(_q.d, _d, 1e-6f);
}

void expectMatrix(const mat4x3_c& _m, const mat4x3_c& _expected) {
  for (int i = 0; i < mat4x3_c::ELEMENTS; ++i) EXPECT_NEAR(_m.data()[i], _expected.data()[i], 1e-5f) << i;
}

TEST_F(Cal3dTest, RecognisesBothHeaderForms) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"#\n# cal3d model configuration file\n#\nscale=1\n", true},
      {"#\r\n# cal3d model configuration file\r\n#", true},
      {"#\n# cal3d model configuration file\n", false},  // too short for either header
      {"#\n# CAL3D model configuration file\n#", false},
      {"", false},
  };
  for (const auto& c : cases) {
    fs.files["a.cfg"] = c.text;
    // The temporary file handle lives until the end of the full expression, so it stays open for
    // the whole check.
    EXPECT_EQ(isCal3dModelConfig(*open("a.cfg")), c.expected) << c.text;
  }
}

TEST_F(Cal3dTest, ConfigurationLinesFollowTheirRules) {
  const struct {
    const char* lines;
    float scale;
  } cases[] = {
      {"scale=2\n", 2.0f},
      {"scale=2.75\n", 2.75f},            // a decimal number
      {"scale =2\n", 1.0f},                 // the key ends in a blank
      {"  \t scale=3 \t\n", 3.0f},          // blanks around the line are stripped
      {"SCALE=4\nscale=5\n", 5.0f},         // keys ignore case; the last line wins
      {"  # scale=6\n\nscale 7\n", 1.0f},   // indented comment, empty line, no "="
      {"scale=8=9\n", 8.0f},               // the key ends at the first "=", the value is "8=9"
  };
  for (const auto& c : cases) {
    // A fresh object per case starts at scale 1, which is what a line that is not understood
    // leaves behind. The scales used are exact in binary, so they can be compared without a
    // tolerance.
    rigged_object_c object;
    loadModel(c.lines, object);
    EXPECT_EQ(object.getScale().x, c.scale) << c.lines;
    EXPECT_EQ(object.getScale().z, c.scale) << c.lines;
    // The object takes its name from the configuration file, without folder and extension.
    EXPECT_EQ(object.getName(), "hero");
  }
}

TEST_F(Cal3dTest, PathPlacesEveryFileAndASecondLoadKeepsOnlyTheAnimations) {
  // The path line is relative to the configuration's own folder, so "path=parts" with "body.csf"
  // leads to "models\parts\body.csf".
  fs.files["models\\parts\\body.csf"] = cal3dSkeleton({bone("root", -1), bone("arm", 0)});
  fs.files["models\\parts\\walk.caf"] = cal3dAnimation(1.0f, {{0, {{0.0f, {0, 0, 0}, {0, 0, 0, 1}}}}});
  fs.files["models\\parts\\skin.crf"] = cal3dMaterial({{0}}, 1.0f, {});
  fs.files["models\\parts\\body.cmf"] = cal3dMesh({cal3dTriangle(0, 1)});
  const std::string config =
      "path=parts\nskeleton=body.csf\nanimation=walk.caf\nmaterial=skin.crf\nmesh=body.cmf\n";

  rigged_object_c object;
  loadModel(config, object);
  EXPECT_EQ(object.countBones(), 2);
  EXPECT_EQ(object.countAnimations(), 1);
  EXPECT_EQ(object.countSurfaces(), 1);
  ASSERT_EQ(object.countModels(), 1);
  EXPECT_EQ(object.getModel(0)->getName(), "hero");
  EXPECT_EQ(object.getModel(0)->getGeometrySource().getName(), "models\\hero.cfg");
  // Compared by address: the model refers to the surface the object holds, not to a second one
  // with equal values.
  EXPECT_EQ(object.getModel(0)->getSurface(0), object.getSurface(0));

  // Loading into an object that is already filled appends the animation, giving two, while the
  // counts of bones, surfaces and models stay at the first load's values.
  loadModel(config, object);
  EXPECT_EQ(object.countBones(), 2);
  EXPECT_EQ(object.countAnimations(), 2);
  EXPECT_EQ(object.countSurfaces(), 1);
  EXPECT_EQ(object.countModels(), 1);
}

TEST_F(Cal3dTest, MissingOrRefusedFileThrowsAndKeepsWhatWasBuilt) {
  fs.files["models\\body.csf"] = cal3dSkeleton({bone("root", -1)});
  // The first name is simply absent. The second climbs two levels from "models", which is one
  // above the data root, and is turned down with the same exception type.
  for (const char* name : {"gone.caf", "../../outside.caf"}) {
    rigged_object_c object;
    stream_capture_c log(std::clog);
    EXPECT_THROW(loadModel(std::string("skeleton=body.csf\nanimation=") + name + "\n", object),
                 boost::filesystem::filesystem_error);
    // The skeleton is read before the animation, so its bone is already in the object when the
    // exception passes through. The model would come later and is never added. Callers must expect
    // a partly filled object after a throw.
    EXPECT_EQ(object.countBones(), 1) << name;
    EXPECT_EQ(object.countModels(), 0) << name;
  }
}

// The loader returns the number of bones and fills a list of pairs, the parent id from the file
// and a bone on the heap. Parents stay plain numbers at this stage; linking the bones happens when
// a whole configuration is loaded.
TEST_F(Cal3dTest, SkeletonTurnsOnlyTheRootAndStoresInverseRestTransformations) {
  fs.files["s.csf"] = cal3dSkeleton({bone("root", -1), bone("upper", 0), bone("lower", 1)});
  cal3d_bone_list_t bones;
  ASSERT_EQ(loadCal3dSkeleton(*open("s.csf"), bones), 3);
  ASSERT_EQ(bones.size(), 3u);
  EXPECT_EQ(bones[0].first, -1);
  EXPECT_EQ(bones[2].first, 1);
  EXPECT_EQ(bones[1].second->getName(), "upper");

  // Scaled by 0.01; the root's y and z swapped and its rotation turned a quarter about x.
  const vec3_c& root = bones[0].second->getTranslation();
  // The file holds (0, 20, 30): scaled this is (0, 0.2, 0.3), and the swap gives (0, 0.3, 0.2).
  // The child below keeps its order.
  EXPECT_FLOAT_EQ(root.y, 0.3f);
  EXPECT_FLOAT_EQ(root.z, 0.2f);
  // A quarter turn about x has the cosine and the sine of 45 degrees as its first two parts, both
  // 0.7071.
  expectQuat(bones[0].second->getQuaternion(), 0.70710677f, 0.70710677f, 0, 0);
  const vec3_c& child = bones[1].second->getTranslation();
  EXPECT_FLOAT_EQ(child.y, 0.2f);
  EXPECT_FLOAT_EQ(child.z, 0.3f);
  expectQuat(bones[1].second->getQuaternion(), 1, 0, 0, 0);

  // The bone-space rotation is the identity, so the expected matrix is only a move by 100 * 0.01 =
  // 1 along x.
  mat4x3_c expected;
  expected.setTranslation(vec3_c(1.0f, 0.0f, 0.0f));
  expectMatrix(bones[2].second->getInverseRestTransformation(), expected);
  // The list holds raw pointers and does not free the bones, so the test must.
  for (auto& b : bones) delete b.second;
}

TEST_F(Cal3dTest, SkeletonParentsFormAChainAndCyclesOrDeepChainsEndAtTheTop) {
  // Five bones have the valid ids 0 to 4. Parent 7 lies well outside and parent 5 is the first
  // invalid id, which an off-by-one check would let through.
  fs.files["models\\chain.csf"] = cal3dSkeleton({bone("a", -1), bone("b", 0), bone("c", 1), bone("d", 7), bone("e", 5)});
  rigged_object_c chain;
  loadModel("skeleton=chain.csf\n", chain);
  ASSERT_EQ(chain.countBones(), 5);
  EXPECT_EQ(chain.getBone(0)->getParent(), nullptr);
  EXPECT_EQ(chain.getBone(1)->getParent(), chain.getBone(0));
  EXPECT_EQ(chain.getBone(2)->getParent(), chain.getBone(1));
  EXPECT_EQ(chain.getBone(3)->getParent(), nullptr);  // parent id out of range
  EXPECT_EQ(chain.getBone(4)->getParent(), nullptr);  // parent id equal to the bone count

  // Each bone names the other as its parent. The first link is made, the second would close the
  // loop and is dropped, so bone 1 becomes the top and walks up the parents come to an end.
  fs.files["models\\cycle.csf"] = cal3dSkeleton({bone("a", 1), bone("b", 0)});
  rigged_object_c cycle;
  loadModel("skeleton=cycle.csf\n", cycle);
  EXPECT_EQ(cycle.getBone(0)->getParent(), cycle.getBone(1));
  EXPECT_EQ(cycle.getBone(1)->getParent(), nullptr);

  std::vector<cal3d_bone_s> deep;
  // Bone 0 gets parent -1 and each later bone hangs below the one before, so without a limit the
  // depth of a bone would equal its index.
  for (int b = 0; b < 5000; ++b) deep.push_back(bone("n", b - 1));
  fs.files["models\\deep.csf"] = cal3dSkeleton(deep);
  rigged_object_c object;
  stream_capture_c errors(std::cerr);
  loadModel("skeleton=deep.csf\n", object);
  ASSERT_EQ(object.countBones(), 5000);
  // Bone 0 has depth 0, so the bone whose index equals the limit is the deepest one allowed. The
  // next would be one too deep and starts a new chain as a top without a parent.
  EXPECT_EQ(object.getBone(MAX_IMPORTED_PARENT_DEPTH)->getParent(), object.getBone(MAX_IMPORTED_PARENT_DEPTH - 1));
  EXPECT_EQ(object.getBone(MAX_IMPORTED_PARENT_DEPTH + 1)->getParent(), nullptr);
  EXPECT_NE(errors.str().find("[models/deep.csf] Parent chain too deep"), std::string::npos);
  // Walks up from each bone, since checking the cut alone would not show that the chains started
  // after it keep to the limit too.
  for (int b = 0; b < object.countBones(); ++b) {
    int depth = 0;
    for (entity_c* p = object.getBone(b)->getParent(); p; p = p->getParent()) ++depth;
    ASSERT_LE(depth, MAX_IMPORTED_PARENT_DEPTH);
  }
}

TEST_F(Cal3dTest, AnimationTracksAreSortedAndDenseAndBoneZeroIsTurned) {
  // The file lists bone 2 before bone 0 and has a negative duration. The loaded list is indexed by
  // bone id, with an empty track for bone 1, and the length becomes 0.
  fs.files["anims\\run.caf"] = cal3dAnimation(-1.0f, {{2, {{0.5f, {100, 0, 0}, {0, 0, 0, 1}}}},
                                                    {0, {{0.0f, {0, 100, 200}, {0, 0, 0, 1}}}}});
  std::vector<rig_animation_c*> animations;
  rig_animation_c* animation = loadCal3dAnimation(*open("anims/run.caf"), animations);
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(animations.size(), 1u);
  EXPECT_EQ(animation->getName(), "run");
  EXPECT_EQ(animation->getLength(), 0.0f);
  ASSERT_EQ(animation->countTracks(), 3);
  ASSERT_EQ(animation->getTrack(0)->countKeys(), 1);
  EXPECT_EQ(animation->getTrack(1)->countKeys(), 0);
  ASSERT_EQ(animation->getTrack(2)->countKeys(), 1);

  const rig_key_c& root = animation->getTrack(0)->getKey(0);
  // The key (0, 100, 200) scales to (0, 1, 2) and has y and z swapped, as the root bone of a
  // skeleton does. The skeleton and the animation must apply the same change, or playing would tip
  // the figure over.
  EXPECT_FLOAT_EQ(root.translation.y, 2.0f);
  EXPECT_FLOAT_EQ(root.translation.z, 1.0f);
  expectQuat(root.rotation, 0.70710677f, 0.70710677f, 0, 0);
  const rig_key_c& other = animation->getTrack(2)->getKey(0);
  EXPECT_FLOAT_EQ(other.translation.x, 1.0f);
  EXPECT_FLOAT_EQ(other.time, 0.5f);
  expectQuat(other.rotation, 1, 0, 0, 0);
  // The vector filled by the loader holds plain pointers, so the returned animation still has to
  // be deleted here, once.
  delete animation;
}

TEST_F(Cal3dTest, TrackIdsUpTo255AreKeptDenseAndLargerOnesRefused) {
  // One track with one key for the bone id; the list is dense up to it.
  const struct {
    // Unsigned as in the file: 4000000000 does not fit an int and would turn negative if it were
    // converted before the range check. The cases on both sides of the limit are 255, which needs
    // 256 tracks, and 256, which is refused.
    uint32_t bone;
    int tracks;  // -1: the file is refused
  } cases[] = {{0, 1}, {5, 6}, {255, 256}, {256, -1}, {4000000000u, -1}};
  for (const auto& c : cases) {
    fs.files["a.caf"] = cal3dAnimation(1.0f, {{c.bone, {{0.0f, {100, 0, 0}, {0, 0, 0, 1}}}}});
    std::vector<rig_animation_c*> animations;
    stream_capture_c errors(std::cerr);
    std::unique_ptr<rig_animation_c> animation(loadCal3dAnimation(*open("a.caf"), animations));
    if (c.tracks < 0) {
      EXPECT_EQ(animation, nullptr) << c.bone;
      // A refused file must leave no null or half-read entry in the list.
      EXPECT_TRUE(animations.empty()) << c.bone;
      EXPECT_EQ(errors.str(), "[a.caf] " + std::string(CAL3D_BONE_ID_TOO_LARGE) + "\n") << c.bone;
      continue;
    }
    ASSERT_NE(animation, nullptr) << c.bone;
    ASSERT_EQ(animation->countTracks(), c.tracks) << c.bone;
    EXPECT_EQ(animation->getTrack(int(c.bone))->countKeys(), 1) << c.bone;
    // The track just before is a filler without keys. Bone 0 has none before it, hence the
    // condition.
    if (c.bone > 0) EXPECT_EQ(animation->getTrack(int(c.bone) - 1)->countKeys(), 0) << c.bone;
    EXPECT_EQ(errors.str(), "") << c.bone;
  }
}

TEST_F(Cal3dTest, ATrackBeyondTheSkeletonKeepsItsAnimation) {
  // Three bones; the animation moves bone 1 and names bone 5, which the skeleton lacks.
  fs.files["models\\body.csf"] = cal3dSkeleton({bone("root", -1), bone("arm", 0), bone("hand", 1)});
  // Track 5 makes the list six long although the skeleton has three bones. The loader reports
  // nothing, so whoever plays the animation has to bound the track index by the bone count.
  fs.files["models\\wave.caf"] =
      cal3dAnimation(1.0f, {{5, {{0.0f, {0, 0, 0}, {0, 0, 0, 1}}}}, {1, {{0.0f, {300, 0, 0}, {0, 0, 0, 1}}}}});
  rigged_object_c object;
  stream_capture_c errors(std::cerr);
  loadModel("skeleton=body.csf\nanimation=wave.caf\n", object);
  EXPECT_EQ(errors.str(), "");
  ASSERT_EQ(object.countAnimations(), 1);
  rig_animation_c* wave = object.getAnimation(0);
  ASSERT_EQ(wave->countTracks(), 6);
  EXPECT_EQ(wave->getTrack(1)->countKeys(), 1);
  EXPECT_EQ(wave->getTrack(5)->countKeys(), 1);
  // Playing it moves the bones it has and ignores the track without a bone (the sanitizers watch).
  wave->setWeight(1.0f);
  object.setTime(0.5f);
  // The track has a single key at time 0, which still holds at 0.5: 300 * 0.01 = 3.
  EXPECT_FLOAT_EQ(object.getBone(1)->getTranslation().x, 3.0f);
}

TEST_F(Cal3dTest, VertexKeepsItsFourHeaviestInfluences) {
  cal3d_submesh_s s = cal3dTriangle(0, 0);
  // Five influences for four places: bone 1 with the smallest weight, 0.1, drops out. The three
  // weights of 0.2 tie.
  s.vertices[0].influences = {{1, 0.1f}, {2, 0.4f}, {7, 0.2f}, {3, 0.2f}, {5, 0.2f}};
  s.vertices[1].influences = {};
  fs.files["m.cmf"] = cal3dMesh({s});

  cal3d_mesh_list_t meshes;
  std::set<uint32_t> used;
  int uvSets = 0, influences = 0;
  ASSERT_EQ(loadCal3dMesh(*open("m.cmf"), meshes, used, uvSets, influences), 1);
  EXPECT_EQ(influences, 4);
  EXPECT_EQ(uvSets, 1);
  // Ids are collected from the influences that were kept, so the dropped bone 1 is missing. Bone 0
  // comes from the untouched corner of the triangle.
  EXPECT_EQ(used, (std::set<uint32_t>{0, 2, 3, 5, 7}));
  const skin_weight_c& skin = meshes[0].second->weights[0];
  // Four ids are packed into one value, the heaviest in the lowest byte. The tied ones come out as
  // 7, 5, 3 and not in the file's order 7, 3, 5. These are still ids of the file; slots replace
  // them when the model is built.
  EXPECT_EQ(uint32_t(skin.bones), 2u | 7u << 8 | 5u << 16 | 3u << 24);
  EXPECT_FLOAT_EQ(skin.w[0], 0.4f);
  EXPECT_FLOAT_EQ(skin.w[3], 0.2f);
  // A vertex without influences is accepted and gets zero ids and zero weights.
  const skin_weight_c& none = meshes[0].second->weights[1];
  EXPECT_EQ(none.bones, 0);
  EXPECT_EQ(none.w[0], 0.0f);
  EXPECT_FLOAT_EQ(meshes[0].second->positions[2].y, 0.01f);
}

TEST_F(Cal3dTest, SubmeshesMergePerMaterialAndBoneIdsBecomeSlots) {
  fs.files["models\\skin0.crf"] = cal3dMaterial({{0}}, 1.0f, {});
  fs.files["models\\skin1.crf"] = cal3dMaterial({{0}}, 1.0f, {});
  // The arguments are material id, bone id and x offset. Material 1 comes first and third, so
  // merging has to gather it across the submesh between them and still put material 0 into the
  // first mesh.
  fs.files["models\\body.cmf"] = cal3dMesh({cal3dTriangle(1, 9, 10.0f), cal3dTriangle(0, 3, 0.0f), cal3dTriangle(1, 3, 20.0f)});
  std::vector<cal3d_bone_s> skeleton;
  for (int b = 0; b < 10; ++b) skeleton.push_back(bone("b", b - 1));
  fs.files["models\\body.csf"] = cal3dSkeleton(skeleton);

  rigged_object_c object;
  loadModel("skeleton=body.csf\nmaterial=skin0.crf\nmaterial=skin1.crf\nmesh=body.cmf\n", object);
  ASSERT_EQ(object.countModels(), 1);
  const model_c& model = *object.getModel(0);
  const auto& meshes = model.getGeometrySource().getMeshes();
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(model.getSurface(0), object.getSurface(0));
  EXPECT_EQ(model.getSurface(1), object.getSurface(1));
  EXPECT_EQ(meshes[0]->positions.size(), 3u);
  ASSERT_EQ(meshes[1]->positions.size(), 6u);
  // The id-1 submeshes in file order: x 10.. first, then 20..
  EXPECT_FLOAT_EQ(meshes[1]->positions[0].x, 0.1f);
  EXPECT_FLOAT_EQ(meshes[1]->positions[3].x, 0.2f);
  EXPECT_TRUE(meshes[1]->hasValidIndices());

  // Bone 3 is slot 1, bone 9 slot 2; the unused index bytes (0) are slot 0.
  EXPECT_EQ(meshes[0]->weights[0].bones, 1);
  // Corner 0 belongs to the submesh on bone 9 and corner 3 to the one on bone 3.
  EXPECT_EQ(meshes[1]->weights[0].bones, 2);
  EXPECT_EQ(meshes[1]->weights[3].bones, 1);
  // The model's bone list is the way back from slot to bone, so a vertex slot and this list must
  // be numbered by the same rule.
  EXPECT_EQ(model.getBone(1), object.getBone(3));
  EXPECT_EQ(model.getBone(2), object.getBone(9));
  // Each vertex has one influence, so the shared vertex format carries a single weight.
  EXPECT_EQ(model.getGeometrySource().getFormat().weights, 1);
  for (const auto& mesh : meshes) EXPECT_TRUE(mesh->matchesFormat(model.getGeometrySource().getFormat()));
}

TEST_F(Cal3dTest, MaterialLineWithoutSurfaceShiftsLaterIds) {
  fs.files["models\\bad.crf"] = "not a material";
  fs.files["models\\good.crf"] = cal3dMaterial({{0}}, 1.0f, {});
  fs.files["models\\body.cmf"] = cal3dMesh({cal3dTriangle(0, 0), cal3dTriangle(1, 0, 5.0f)});
  rigged_object_c object;
  stream_capture_c errors(std::cerr);
  // Material ids count the surfaces that were loaded, not the material lines. The bad file adds
  // none, so id 0 now means "good", and id 1 finds nothing and leaves its mesh with a null
  // surface.
  loadModel("material=bad.crf\nmaterial=good.crf\nmesh=body.cmf\n", object);
  ASSERT_EQ(object.countSurfaces(), 1);
  EXPECT_EQ(object.getModel(0)->getSurface(0), object.getSurface(0));
  EXPECT_EQ(object.getModel(0)->getSurface(1), nullptr);
}

TEST_F(Cal3dTest, CrfMaterialUsesItsColoursAndMapsAndShininessFifty) {
  // The rows are ambient, diffuse and specular, each with red, green, blue and a fourth byte that
  // does not affect these checks. Bytes are divided by 255, so 51 becomes 0.2.
  const uint8_t colors[3][4] = {{255, 0, 0, 9}, {0, 255, 0, 9}, {0, 0, 51, 9}};
  fs.files["models\\skin.crf"] =
      cal3dMaterial(colors, 7.0f, {"face.tga", "eyes.tga", "c.tga", "d.tga", "fifth.tga"});
  std::vector<surface_c*> surfaces;
  std::unique_ptr<surface_c> surface(loadCal3dMaterial(*open("models/skin.crf"), surfaces));
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->getName(), "skin");
  EXPECT_TRUE(surface->isSmoothingEnabled());
  // The shininess stored in a binary material, 7 here, is not used; the XML form does use its own.
  EXPECT_EQ(surface->getShininess(), 50.0f);
  EXPECT_EQ(surface->getAmbience().r, 1.0f);
  EXPECT_EQ(surface->getDiffusion().g, 1.0f);
  EXPECT_FLOAT_EQ(surface->getSpecularity().b, 0.2f);
  // Five map names are in the file and a surface takes four.
  EXPECT_EQ(surface->countColorMaps(), 4);
  const still_map_c* first = dynamic_cast<const still_map_c*>(surface->getColorMap(0));
  ASSERT_NE(first, nullptr);
  // Map names are joined to the folder of the material file.
  EXPECT_EQ(first->getSource().getName(), "models\\face.tga");
}

TEST_F(Cal3dTest, XmlMaterialTakesChildrenByPosition) {
  fs.files["models\\ok.xrf"] =
      "<MATERIAL VERSION=\"1000\" ALPHATHRESHOLD=\"3\"><AMBIENT>255 0 0 255</AMBIENT><DIFFUSE>0 51 0 255</DIFFUSE>"
      "<SPECULAR>0 0 255 0</SPECULAR><SHININESS>-4</SHININESS><MAP>skin.tga</MAP><MAP>spec.tga</MAP></MATERIAL>";
  fs.files["models\\shifted.xrf"] =
      "<material VERSION=\"1200\"><DIFFUSE>255 255 255 255</DIFFUSE><SPECULAR>255 255 255 255</SPECULAR>"
      "<AMBIENT>255 255 255 255</AMBIENT></material>";
  std::vector<surface_c*> surfaces;

  std::unique_ptr<surface_c> ok(loadCal3dXmlMaterial(*open("models/ok.xrf"), surfaces));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->getName(), "ok");
  // The threshold 3 is limited to 1, and the shininess -4 below is raised to 0.
  EXPECT_EQ(ok->getAlphaThreshold(), 1.0f);
  EXPECT_EQ(ok->getAmbience().r, 1.0f);
  EXPECT_FLOAT_EQ(ok->getDiffusion().g, 0.2f);
  EXPECT_EQ(ok->getSpecularity().b, 1.0f);
  EXPECT_EQ(ok->getShininess(), 0.0f);
  EXPECT_EQ(ok->countColorMaps(), 2);

  // The root may be written in lower case. Its colours are all there but one place off, so each
  // position holds another element than the one expected and that colour stays black. The file
  // still loads and adds its surface.
  std::unique_ptr<surface_c> shifted(loadCal3dXmlMaterial(*open("models/shifted.xrf"), surfaces));
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->getAmbience().r, 0.0f);
  EXPECT_EQ(shifted->getDiffusion().r, 0.0f);
  EXPECT_EQ(shifted->getSpecularity().r, 0.0f);
  EXPECT_EQ(surfaces.size(), 2u);
}

TEST_F(Cal3dTest, XmlMaterialOfOldVersionOrOtherRootIsRefused) {
  // Nested far beyond what the parser's recursion could follow.
  std::string deep = "<MATERIAL VERSION=\"1000\">";
  // The elements are never closed. The nesting has to be noticed before the recursive parser sees
  // the text, or the stack would run out.
  for (int level = 0; level < 100000; ++level) deep += "<a>";
  const std::string texts[] = {
      "<MATERIAL VERSION=\"999\"></MATERIAL>",
      "<MATERIAL></MATERIAL>",
      "<SKIN VERSION=\"1000\"></SKIN>",
      "<MATERIAL VERSION=\"1000\">",
      deep,
  };
  for (const std::string& text : texts) {
    fs.files["m.xrf"] = text;
    std::vector<surface_c*> surfaces;
    stream_capture_c errors(std::cerr);
    // Only the start of the text goes into a failure message, as the last one is about 300,000
    // characters long.
    EXPECT_EQ(loadCal3dMaterial(*open("m.xrf"), surfaces), nullptr) << text.substr(0, 40);
    EXPECT_TRUE(surfaces.empty());
    EXPECT_EQ(errors.str(), std::string(makeFsError("m.xrf", bad_format).what()) + "\n");
  }
}

TEST_F(Cal3dTest, WrongMagicOrOldVersionWritesTheBadFormatLineAndAddsNothing) {
  const std::string skeleton = cal3dSkeleton({bone("a", -1)});
  const std::string animation = cal3dAnimation(1.0f, {{0, {}}});
  const std::string mesh = cal3dMesh({cal3dTriangle(0, 0)});
  const std::string material = cal3dMaterial({{0}}, 1.0f, {});
  auto withVersion = [](std::string _file, uint32_t _version) {
    // The version is written over bytes 4 to 7, lowest byte first, right after the four-byte
    // magic.
    for (int i = 0; i < 4; ++i) _file[size_t(4 + i)] = char((_version >> (8 * i)) & 0xFF);
    return _file;
  };
  std::vector<std::string> files;
  for (const std::string& good : {skeleton, animation, mesh, material}) {
    // 698 is one below the oldest version that is accepted, so this is the nearest value that must
    // fail.
    files.push_back(withVersion(good, 698));
    files.push_back(good);
    files.back()[0] = 'Q';  // wrong magic
  }
  for (const std::string& file : files) {
    fs.files["f"] = file;
    stream_capture_c errors(std::cerr);
    cal3d_bone_list_t bones;
    std::vector<rig_animation_c*> animations;
    cal3d_mesh_list_t meshes;
    std::set<uint32_t> used;
    int uvSets = 0, influences = 0;
    std::vector<surface_c*> surfaces;
    // Bytes 1 and 2 are intact in both spoilt forms, so they tell which loader to call: "QSF"
    // gives "CSF" again. Calling just the matching loader keeps the captured output to one line.
    const std::string kind = "C" + file.substr(1, 2);  // the magic before it was spoilt
    if (kind == "CSF") EXPECT_EQ(loadCal3dSkeleton(*open("f"), bones), 0);
    if (kind == "CAF") EXPECT_EQ(loadCal3dAnimation(*open("f"), animations), nullptr);
    if (kind == "CMF") EXPECT_EQ(loadCal3dMesh(*open("f"), meshes, used, uvSets, influences), 0);
    if (kind == "CRF") EXPECT_EQ(loadCal3dMaterial(*open("f"), surfaces), nullptr);
    EXPECT_TRUE(bones.empty() && animations.empty() && meshes.empty() && used.empty() && surfaces.empty());
    EXPECT_EQ(errors.str(), std::string(makeFsError("f", bad_format).what()) + "\n") << kind;
  }
}

TEST_F(Cal3dTest, MeshFilesWithImpossibleSizesOrIndicesAreRefused) {
  cal3d_submesh_s outside = cal3dTriangle(0, 0);
  // Three vertices have the indices 0 to 2.
  outside.indices[2] = 3;  // equal to the vertex count
  cal3d_submesh_s wideBone = cal3dTriangle(0, 300);
  std::string huge = cal3dMesh({cal3dTriangle(0, 0)});
  // Byte 16 is where the count starts: magic, version, number of submeshes and material id take
  // four bytes each before it.
  huge[16] = '\xff';  // vertex count 0xff0000ff: far beyond the file
  huge[19] = '\xff';
  std::string truncated = cal3dMesh({cal3dTriangle(0, 0)});
  truncated.resize(truncated.size() - 2);  // the last face index cut short

  const struct {
    std::string file;
    // Null stands for the general bad-format line; the bone id that is too large has a message of
    // its own.
    const char* message;
  } cases[] = {
      {cal3dMesh({outside}), nullptr},
      {huge, nullptr},
      {truncated, nullptr},
      {cal3dMesh({wideBone}), CAL3D_BONE_ID_TOO_LARGE},
  };
  for (const auto& c : cases) {
    fs.files["f.cmf"] = c.file;
    cal3d_mesh_list_t meshes;
    std::set<uint32_t> used;
    int uvSets = 0, influences = 0;
    stream_capture_c errors(std::cerr);
    EXPECT_EQ(loadCal3dMesh(*open("f.cmf"), meshes, used, uvSets, influences), 0);
    EXPECT_TRUE(meshes.empty());
    // The set is shared by the mesh files of a configuration, so ids from a refused file would
    // take up slots for nothing.
    EXPECT_TRUE(used.empty());
    const std::string expected = c.message ? std::string("[f.cmf] ") + c.message + "\n"
                                           : std::string(makeFsError("f.cmf", bad_format).what()) + "\n";
    EXPECT_EQ(errors.str(), expected);
  }
}

TEST_F(Cal3dTest, CountsBeyondTheFileAreRefusedBeforeAllocating) {
  cal3d_writer_c bones;
  bones.header("CSF").u32(0xFFFFFFFFu);
  cal3d_writer_c keys;
  // A length of 1 second, one track for bone 0, then a key count of 2147483647 with no key behind
  // it. The other files do the same with the number of bones, the length of a bone name and the
  // number of maps. A loader has to compare such a count with the bytes left before it reserves
  // memory.
  keys.header("CAF").f32(1.0f).u32(1).u32(0).u32(0x7FFFFFFFu);
  cal3d_writer_c name;
  name.header("CSF").u32(1).u32(0xFFFFFF00u);
  cal3d_writer_c maps;
  maps.header("CRF").u32(0).u32(0).u32(0).f32(0).u32(0x40000000u);
  for (const std::string& file : {bones.bytes, keys.bytes, name.bytes, maps.bytes}) {
    fs.files["f"] = file;
    stream_capture_c errors(std::cerr);
    cal3d_bone_list_t read;
    std::vector<rig_animation_c*> animations;
    std::vector<surface_c*> surfaces;
    // Each file goes to all three loaders: its own stops at the count, the other two stop at the
    // magic.
    EXPECT_EQ(loadCal3dSkeleton(*open("f"), read), 0);
    EXPECT_EQ(loadCal3dAnimation(*open("f"), animations), nullptr);
    EXPECT_EQ(loadCal3dMaterial(*open("f"), surfaces), nullptr);
    EXPECT_TRUE(read.empty() && animations.empty() && surfaces.empty());
  }
}

// Multiplying in the other order would give the same first three parts but +0.5 for the last, so
// the sign of d is what tells the order.
TEST_F(Cal3dTest, RotationsAreReorderedAndTheRootTurnIsMultipliedOnTheRight) {
  // A quarter turn about y as the file writes it (x, y, z, w), and a turn about x for the others.
  const float q = 0.70710677f;
  cal3d_bone_s root = bone("root", -1);
  root.rotation[0] = 0.0f;
  root.rotation[1] = q;
  root.rotation[3] = q;
  cal3d_bone_s child = bone("child", 0);
  child.rotation[0] = 0.6f;
  child.rotation[3] = 0.8f;
  // Only a parent id of -1 marks a root: another negative id is no parent and no turn.
  const cal3d_bone_s stray = bone("stray", -2);
  fs.files["s.csf"] = cal3dSkeleton({root, child, stray});
  fs.files["a.caf"] = cal3dAnimation(1.0f, {{0, {{0.0f, {0, 0, 0}, {0, q, 0, q}}}}, {1, {{0.0f, {0, 0, 0}, {0.6f, 0, 0, 0.8f}}}}});

  cal3d_bone_list_t bones;
  ASSERT_EQ(loadCal3dSkeleton(*open("s.csf"), bones), 3);
  // (q, 0, q, 0) x (q, q, 0, 0): the file's rotation first, then the turn.
  expectQuat(bones[0].second->getQuaternion(), 0.5f, 0.5f, 0.5f, -0.5f);
  // The child's rotation is only reordered: x = 0.6 and w = 0.8 become (0.8, 0.6, 0, 0).
  expectQuat(bones[1].second->getQuaternion(), 0.8f, 0.6f, 0.0f, 0.0f);
  expectQuat(bones[2].second->getQuaternion(), 1.0f, 0.0f, 0.0f, 0.0f);
  // The stray bone's y is still 20 * 0.01, so the swap of the axes was left out together with the
  // turn.
  EXPECT_FLOAT_EQ(bones[2].second->getTranslation().y, 0.2f);
  for (auto& b : bones) delete b.second;

  std::vector<rig_animation_c*> animations;
  std::unique_ptr<rig_animation_c> animation(loadCal3dAnimation(*open("a.caf"), animations));
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->countTracks(), 2);
  // An animation file has no parent ids, so the track of bone 0 is the one treated as the root's,
  // with the same product as in the skeleton. Track 1 is only reordered.
  expectQuat(animation->getTrack(0)->getKey(0).rotation, 0.5f, 0.5f, 0.5f, -0.5f);
  expectQuat(animation->getTrack(1)->getKey(0).rotation, 0.8f, 0.6f, 0.0f, 0.0f);
}

TEST_F(Cal3dTest, InverseRestTransformationRotatesBeforeItMoves) {
  const float q = 0.70710677f;
  // The root's bone-space translation keeps its axes; only its translation is swapped.
  cal3d_bone_s root = {"root", {0, 0, 0}, {0, 0, 0, 1}, {100, 200, 300}, {0, 0, 0, 1}, -1};
  // A quarter turn about z, then a move along x.
  cal3d_bone_s turned = {"turned", {0, 0, 0}, {0, 0, 0, 1}, {100, 0, 0}, {0, 0, q, q}, 0};
  fs.files["s.csf"] = cal3dSkeleton({root, turned});
  cal3d_bone_list_t bones;
  ASSERT_EQ(loadCal3dSkeleton(*open("s.csf"), bones), 2);

  const mat4x3_c& rootRest = bones[0].second->getInverseRestTransformation();
  // The file's (100, 200, 300) becomes (1, 2, 3): scaled, but with y and z in place.
  EXPECT_NEAR(rootRest.x, 1.0f, 1e-6f);
  EXPECT_NEAR(rootRest.y, 2.0f, 1e-6f);
  EXPECT_NEAR(rootRest.z, 3.0f, 1e-6f);

  // The origin goes through the rotation unchanged and then moves one unit along x; a point on
  // the x axis is turned first, so it leaves the x axis.
  const mat4x3_c& rest = bones[1].second->getInverseRestTransformation();
  const vec3_c origin = vec3_c(0, 0, 0) * rest;
  EXPECT_NEAR(origin.x, 1.0f, 1e-6f);
  EXPECT_NEAR(origin.y, 0.0f, 1e-6f);
  // Rotating first takes (1, 0, 0) to (0, 1, 0) or (0, -1, 0), and the move then makes x = 1.
  // Moving first would give (2, 0, 0), which the turn takes to x = 0. The direction of the turn is
  // left open, hence the absolute value.
  const vec3_c unit = vec3_c(1, 0, 0) * rest;
  EXPECT_NEAR(unit.x, 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(unit.y), 1.0f, 1e-6f);
  for (auto& b : bones) delete b.second;
}

TEST_F(Cal3dTest, MeshRecordsWithSpringsLevelsAndManySetsReadInPlace) {
  cal3d_submesh_s s = cal3dTriangle(0, 4);
  // The loader must read past the two extra sets, and past the level and spring records as well,
  // to find where the next submesh begins. A wrong record size would show up in the second
  // submesh.
  s.sets = 10;  // two more than a mesh keeps
  s.lods = 3;
  s.springs = 2;
  for (size_t v = 0; v < s.vertices.size(); ++v) {
    s.vertices[v].u = 0.25f * float(v);
    s.vertices[v].v = 0.5f + float(v);
    s.vertices[v].normal[0] = 0.5f;
    s.vertices[v].normal[1] = -2.0f;
    s.vertices[v].normal[2] = float(v);
  }
  s.indices = {2, 0, 1};
  fs.files["m.cmf"] = cal3dMesh({s, cal3dTriangle(1, 6, 7.0f)});

  cal3d_mesh_list_t meshes;
  std::set<uint32_t> used;
  int uvSets = 0, influences = 0;
  ASSERT_EQ(loadCal3dMesh(*open("m.cmf"), meshes, used, uvSets, influences), 2);
  // The number reported is what a mesh keeps, 8, and not the 10 in the file.
  EXPECT_EQ(uvSets, 8);
  EXPECT_EQ(used, (std::set<uint32_t>{4, 6}));
  const q7e::mesh_c& first = *meshes[0].second;
  // The corners keep the order of the file, so the winding of the triangle is unchanged.
  EXPECT_EQ(first.indices, (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_FLOAT_EQ(first.normals[2].x, 0.5f);  // normals are not scaled
  EXPECT_FLOAT_EQ(first.normals[2].y, -2.0f);
  EXPECT_FLOAT_EQ(first.normals[2].z, 2.0f);
  ASSERT_EQ(first.uvs[7].size(), 3u);
  EXPECT_FLOAT_EQ(first.uvs[0][1].x, 0.25f);
  EXPECT_FLOAT_EQ(first.uvs[0][1].y, 1.5f);
  // The writer adds the number of the set to u, which tells the sets apart: vertex 2 has u = 0.25
  // * 2 = 0.5, and set 7 makes it 7.5. The v value is the same in each set.
  EXPECT_FLOAT_EQ(first.uvs[7][2].x, 7.5f);  // set 7 of vertex 2
  EXPECT_FLOAT_EQ(first.uvs[7][2].y, 2.5f);
  // The second submesh starts right after the first one's springs.
  EXPECT_EQ(meshes[1].first, 1u);
  EXPECT_FLOAT_EQ(meshes[1].second->positions[0].x, 0.07f);
  EXPECT_EQ(meshes[1].second->indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(Cal3dTest, CrfColoursKeepTheirChannels) {
  // The nine colour bytes all differ, so a swap of channels or of whole colours cannot go
  // unnoticed.
  const uint8_t colors[3][4] = {{51, 102, 153, 1}, {204, 255, 0, 2}, {3, 6, 9, 4}};
  fs.files["skin.crf"] = cal3dMaterial(colors, 7.0f, {});
  std::vector<surface_c*> surfaces;
  std::unique_ptr<surface_c> surface(loadCal3dMaterial(*open("skin.crf"), surfaces));
  ASSERT_TRUE(surface);
  const color_c got[3] = {surface->getAmbience(), surface->getDiffusion(), surface->getSpecularity()};
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(got[c].r, colors[c][0] / 255.0f) << c;
    EXPECT_FLOAT_EQ(got[c].g, colors[c][1] / 255.0f) << c;
    EXPECT_FLOAT_EQ(got[c].b, colors[c][2] / 255.0f) << c;
  }
}

TEST_F(Cal3dTest, XmlMaterialSmoothsAndTakesItsShininessAndMapsBesideTheFile) {
  fs.files["models\\look.xrf"] =
      "<MATERIAL VERSION=\"1000\"><AMBIENT><!--255 255 255 255-->255 255 255 255</AMBIENT>"
      "<DIFFUSE>0 0 0 0</DIFFUSE><SPECULAR>0 0 0 0</SPECULAR><SHININESS>7.5</SHININESS>"
      "<MAP>a.tga</MAP><MAP>b.tga</MAP><MAP>c.tga</MAP><MAP>d.tga</MAP><MAP>e.tga</MAP></MATERIAL>";
  std::vector<surface_c*> surfaces;
  std::unique_ptr<surface_c> surface(loadCal3dXmlMaterial(*open("models/look.xrf"), surfaces));
  ASSERT_TRUE(surface);
  EXPECT_TRUE(surface->isSmoothingEnabled());
  EXPECT_FLOAT_EQ(surface->getShininess(), 7.5f);
  // A colour is read from the element's first child when that is text. A comment there hides the
  // white that follows, and the colour stays black.
  EXPECT_EQ(surface->getAmbience().r, 0.0f);  // its first child is a comment
  EXPECT_EQ(surface->countColorMaps(), 4);
  const still_map_c* last = dynamic_cast<const still_map_c*>(surface->getColorMap(3));
  ASSERT_NE(last, nullptr);
  // The fourth map is the last one taken; "e.tga" is left out.
  EXPECT_EQ(last->getSource().getName(), "models\\d.tga");
}

TEST_F(Cal3dTest, LastPathAndSkeletonLinesWin) {
  fs.files["models\\parts\\body.csf"] = cal3dSkeleton({bone("root", -1), bone("arm", 0), bone("hand", 1)});
  fs.files["models\\parts\\old.csf"] = cal3dSkeleton({bone("root", -1)});
  rigged_object_c object;
  // Nothing exists under "elsewhere", so opening files while reading the lines would throw at the
  // second one. The path and the skeleton are settled after the last line, and the path then
  // applies to names written above it too.
  loadModel("path=elsewhere\nskeleton=old.csf\npath=parts\nskeleton=body.csf\n", object);
  EXPECT_EQ(object.countBones(), 3);
  // The key is read without regard to case, as every key.
  rigged_object_c upper;
  loadModel("PATH=parts\nskeleton=old.csf\n", upper);
  EXPECT_EQ(upper.countBones(), 1);
}

// A submesh of _count vertices, vertex b bound to bone _first + b alone, every vertex in a triangle.
cal3d_submesh_s boneRow(uint32_t _first, uint32_t _count) {
  cal3d_submesh_s s;
  s.material = 0;
  for (uint32_t b = 0; b < _count; ++b) {
    // The x of each vertex is its number, so no two are equal and welding cannot join them. The
    // number can later be read back from the position.
    s.vertices.push_back({{float(b), float(b % 7), 0}, {{_first + b, 1.0f}}});
    // Indices wrap at the end of the row: with 255 vertices the last triangle is 254, 0, 1.
    s.indices.insert(s.indices.end(), {b, (b + 1) % _count, (b + 2) % _count});
  }
  return s;
}

TEST_F(Cal3dTest, MeshesUsingMoreThan255BonesAreRefused) {
  // Slot 0 is "no bone", so 255 used ids fill the one-byte slots; a 256th would be stored as 0.
  fs.files["models\\most.cmf"] = cal3dMesh({boneRow(1, 255)});
  fs.files["models\\all.cmf"] = cal3dMesh({boneRow(0, 256)});
  fs.files["models\\low.cmf"] = cal3dMesh({boneRow(0, 200)});
  // The range overlaps the first file's ids 0 to 199, so the limit is broken only by the union of
  // both files and not by either one alone.
  fs.files["models\\high.cmf"] = cal3dMesh({boneRow(100, 156)});  // ids 100 to 255: 256 with low's
  const std::string refused = std::string(CAL3D_TOO_MANY_BONES) + "\n";
  const struct {
    const char* config;
    const char* errors;  // the refused mesh file
    size_t vertices;     // of the one merged mesh, 0 for no mesh
  } cases[] = {
      {"mesh=most.cmf\n", "", 255},
      {"mesh=all.cmf\n", "[models/all.cmf] ", 0},
      {"mesh=low.cmf\nmesh=high.cmf\n", "[models/high.cmf] ", 200},
      // Ids that an earlier mesh already uses take no new slot: 200 ids in all (the copies weld).
      {"mesh=low.cmf\nmesh=low.cmf\n", "", 200},
  };
  for (const auto& c : cases) {
    rigged_object_c object;
    stream_capture_c errors(std::cerr);
    loadModel(c.config, object);
    EXPECT_EQ(errors.str(), *c.errors ? c.errors + refused : "") << c.config;
    // The model is added even when its only mesh file was refused; it then has no meshes.
    ASSERT_EQ(object.countModels(), 1) << c.config;
    const auto& meshes = object.getModel(0)->getGeometrySource().getMeshes();
    // A refused file is left out whole: after "low" and "high" the mesh still has the 200 vertices
    // of "low", with none of those from "high" whose bones would have fitted.
    ASSERT_EQ(meshes.size(), c.vertices ? 1u : 0u) << c.config;
    if (!c.vertices) continue;
    const q7e::mesh_c& mesh = *meshes[0];
    ASSERT_EQ(mesh.positions.size(), c.vertices) << c.config;
    // Vertex b (at x = b / 100) is bone first + b: ids in ascending order take slots 1, 2, 3 ...
    const uint32_t first = c.vertices == 255 ? 1 : 0;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      // Building strips may reorder the vertices, so the number comes from the position and not
      // from the index. Rounding is needed because the scale of 0.01 is not exact.
      const uint32_t b = uint32_t(std::lround(mesh.positions[v].x * 100.0f));
      // The mask picks the first influence, the one bone the vertex was given.
      EXPECT_EQ(uint32_t(mesh.weights[v].bones) & 0xFFu, b + 1) << c.config << " bone " << first + b;
    }
  }
}

// A memory file system that lists every name it is asked to open.
class recording_fs_c : public memory_fs_c {
public:
  int open(const char* _path, int _mode) override {
    // Noted before the call goes on, so names that do not exist are listed as well.
    opened.push_back(_path ? _path : "");
    return memory_fs_c::open(_path, _mode);
  }
  std::vector<std::string> opened;
};

TEST(Cal3dDataRootTest, MapNamesLeavingTheDataRootAreRefusedAndNeverOpened) {
  recording_fs_c fs;
  current_fs_guard_c current(&fs);
  // What a refused name would reach stands in the file system under the joined name.
  fs.files["models\\..\\..\\outside.bmp"] = "BM";
  fs.files["models\\..\\..\\..\\etc\\passwd"] = "root";
  // Seen from "models", the first name ends above the data root and is refused. The second climbs
  // one level, which is the root itself, and is allowed.
  fs.files["models\\skin.crf"] = cal3dMaterial({{0}}, 1.0f, {"../../outside.bmp", "../inside.bmp", "face.bmp"});
  fs.files["models\\look.xrf"] =
      "<MATERIAL VERSION=\"1000\"><AMBIENT>0 0 0 0</AMBIENT><DIFFUSE>0 0 0 0</DIFFUSE><SPECULAR>0 0 0 0</SPECULAR>"
      "<SHININESS>1</SHININESS><MAP>../../../etc/passwd</MAP><MAP>eye.bmp</MAP></MATERIAL>";
  fs.files["models\\hero.cfg"] = std::string(CONFIG_HEADER) + "material=skin.crf\nmaterial=look.xrf\n";
  rigged_object_c object;
  {
    stream_capture_c log(std::clog);
    // Opened by name alone, so it reaches the recording file system through the guard.
    ifs_file_c file("models/hero.cfg");
    loadCal3dModel(file, &object);
    // One line per refused name; the other maps keep their slots.
    EXPECT_EQ(log.str(), std::string(dataPathRefusedText) + "models\\..\\..\\outside.bmp\n" + dataPathRefusedText +
                             "models\\..\\..\\..\\etc\\passwd\n");
  }
  ASSERT_EQ(object.countSurfaces(), 2);
  const struct {
    int surface, slot;
    const char* name;  // null: no map
  } maps[] = {{0, 0, nullptr}, {0, 1, "models\\..\\inside.bmp"}, {0, 2, "models\\face.bmp"},
              {1, 0, nullptr}, {1, 1, "models\\eye.bmp"}};
  for (const auto& m : maps) {
    const auto* map = dynamic_cast<const still_map_c*>(object.getSurface(m.surface)->getColorMap(m.slot));
    if (!m.name) {
      // A refused map leaves an empty slot instead of moving the later ones down, so slot numbers
      // still match the order in the file.
      EXPECT_EQ(map, nullptr) << m.surface << " " << m.slot;
      continue;
    }
    ASSERT_NE(map, nullptr) << m.name;
    EXPECT_EQ(map->getSource().getName(), m.name);
    // Loading works on a copy because the map gives out its source as const. It is the load that
    // opens the image, so without it the list checked below would hold no image names.
    texture_source_c texture = map->getSource();
    stream_capture_c missing(std::cerr);  // the images are missing: placeholders
    texture.load();
  }
  // Shows that image names do reach the recorder; otherwise the loop after it could pass without
  // having seen one.
  EXPECT_NE(std::find(fs.opened.begin(), fs.opened.end(), "models\\face.bmp"), fs.opened.end());
  for (const std::string& name : fs.opened) EXPECT_TRUE(isDataRelativePath(name)) << name;
}

TEST_F(Cal3dTest, ManySubmeshesOfOneMaterialMergeInFileOrder) {
  // Enough submeshes that an unstable sort would reorder equal material ids.
  std::vector<cal3d_submesh_s> submeshes;
  // Materials 0, 1, 2 take turns, and the x offset of 10 * n records the place in the file.
  // Material 0 gets the fourteen submeshes 0, 3 up to 39, the others thirteen each.
  for (int n = 0; n < 40; ++n) submeshes.push_back(cal3dTriangle(uint32_t(n % 3), 0, float(n) * 10.0f));
  fs.files["models\\body.cmf"] = cal3dMesh(submeshes);
  rigged_object_c object;
  loadModel("mesh=body.cmf\n", object);
  ASSERT_EQ(object.countModels(), 1);
  const auto& meshes = object.getModel(0)->getGeometrySource().getMeshes();
  ASSERT_EQ(meshes.size(), 3u);
  for (uint32_t material = 0; material < 3; ++material) {
    // No two corners are equal, so welding leaves the appended triangles as they are.
    const q7e::mesh_c& mesh = *meshes[material];
    std::vector<float> starts;
    for (size_t corner = 0; corner < mesh.positions.size(); corner += 3) starts.push_back(mesh.positions[corner].x);
    std::vector<float> expected;
    for (int n = 0; n < 40; ++n)
      if (uint32_t(n % 3) == material) expected.push_back(float(n) * 0.1f);
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(starts.size(), expected.size()) << material;
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], expected[i], 1e-4f) << material << " " << i;
  }
}

TEST_F(Cal3dTest, EveryKeptIndexByteBecomesASlotAndMeshesAreWeldedIntoStrips) {
  std::vector<cal3d_bone_s> skeleton;
  for (int b = 0; b < 10; ++b) skeleton.push_back(bone("b", b - 1));
  fs.files["models\\body.csf"] = cal3dSkeleton(skeleton);
  // A row of four quads as eight triangles with their own corners: corners at one place are
  // equal in every attribute, so welding leaves ten vertices and the list becomes one strip.
  cal3d_submesh_s quad;
  quad.material = 0;
  for (int x = 0; x < 4; ++x) {
    const float fx = float(x);
    // Two triangles that share the diagonal from (x, 0) to (x + 1, 1).
    const float corners[6][2] = {{fx, 0}, {fx + 1, 0}, {fx + 1, 1}, {fx, 0}, {fx + 1, 1}, {fx, 1}};
    for (const auto& c : corners) {
      quad.indices.push_back(uint32_t(quad.vertices.size()));
      // The lighter influence is listed first, so the weights must be sorted before the bytes are
      // filled.
      quad.vertices.push_back({{c[0], c[1], 0}, {{3, 0.4f}, {9, 0.6f}}});
    }
  }
  fs.files["models\\body.cmf"] = cal3dMesh({quad});

  rigged_object_c object;
  loadModel("skeleton=body.csf\nmesh=body.cmf\n", object);
  ASSERT_EQ(object.countModels(), 1);
  const auto& meshes = object.getModel(0)->getGeometrySource().getMeshes();
  ASSERT_EQ(meshes.size(), 1u);
  const q7e::mesh_c& mesh = *meshes[0];
  // Twenty-four corners fall on five columns of two points. A single strip over eight triangles
  // needs 8 + 2 = 10 indices, well below the 24 of the list.
  EXPECT_EQ(mesh.positions.size(), 10u);
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_LT(mesh.indices.size(), 24u);
  // Bone 9 (heavier, first) is slot 2 and bone 3 slot 1, in both bytes that were kept.
  for (const skin_weight_c& skin : mesh.weights) EXPECT_EQ(skin.bones, 2 | 1 << 8);
  EXPECT_EQ(object.getModel(0)->getGeometrySource().getFormat().weights, 2);
}

TEST_F(Cal3dTest, Version699IsTheFirstAccepted) {
  auto withVersion = [](std::string _file, uint32_t _version) {
    for (int i = 0; i < 4; ++i) _file[size_t(4 + i)] = char((_version >> (8 * i)) & 0xFF);
    return _file;
  };
  fs.files["s.csf"] = withVersion(cal3dSkeleton({bone("a", -1)}), 699);
  // One track for bone 0 with no keys at all is a valid animation.
  fs.files["a.caf"] = withVersion(cal3dAnimation(1.0f, {{0, {}}}), 699);
  fs.files["m.cmf"] = withVersion(cal3dMesh({cal3dTriangle(0, 0)}), 699);
  fs.files["r.crf"] = withVersion(cal3dMaterial({{0}}, 1.0f, {}), 699);
  stream_capture_c errors(std::cerr);
  cal3d_bone_list_t bones;
  EXPECT_EQ(loadCal3dSkeleton(*open("s.csf"), bones), 1);
  for (auto& b : bones) delete b.second;
  std::vector<rig_animation_c*> animations;
  std::unique_ptr<rig_animation_c> animation(loadCal3dAnimation(*open("a.caf"), animations));
  EXPECT_TRUE(animation);
  cal3d_mesh_list_t meshes;
  std::set<uint32_t> used;
  int uvSets = 0, influences = 0;
  EXPECT_EQ(loadCal3dMesh(*open("m.cmf"), meshes, used, uvSets, influences), 1);
  std::vector<surface_c*> surfaces;
  std::unique_ptr<surface_c> surface(loadCal3dMaterial(*open("r.crf"), surfaces));
  EXPECT_TRUE(surface);
  EXPECT_EQ(errors.str(), "");
}

TEST_F(Cal3dTest, MergedSubmeshesKeepTheirOwnTextureCoordinates) {
  // Two submeshes of one material, the first with one set and the second with two.
  cal3d_submesh_s one = cal3dTriangle(0, 0, 0.0f);
  cal3d_submesh_s two = cal3dTriangle(0, 0, 10.0f);
  two.sets = 2;
  // The writer adds the set's number to u, so the second set of this submesh holds 1.5.
  for (cal3d_vertex_s& v : two.vertices) v.u = 0.5f;
  fs.files["models\\body.cmf"] = cal3dMesh({one, two});
  rigged_object_c object;
  loadModel("mesh=body.cmf\n", object);
  ASSERT_EQ(object.countModels(), 1);
  const auto& meshes = object.getModel(0)->getGeometrySource().getMeshes();
  ASSERT_EQ(meshes.size(), 1u);
  const q7e::mesh_c& mesh = *meshes[0];
  ASSERT_EQ(mesh.positions.size(), 6u);
  ASSERT_EQ(mesh.uvs[1].size(), 6u);
  for (size_t v = 0; v < 6; ++v) {
    // Vertices are told apart by position, as their order after welding is not relied on. The
    // second triangle starts at 10 * 0.01 = 0.1, and the small margin absorbs rounding.
    const bool second = mesh.positions[v].x >= 0.1f - 1e-6f;
    // The set the first submesh lacks is zero there; the second keeps what its file holds.
    EXPECT_FLOAT_EQ(mesh.uvs[0][v].x, second ? 0.5f : 0.0f) << v;
    EXPECT_FLOAT_EQ(mesh.uvs[1][v].x, second ? 1.5f : 0.0f) << v;
  }
}

TEST_F(Cal3dTest, FilesLoadInLineOrderAndMaterialIdsNameTheSurfaces) {
  fs.files["models\\red.crf"] = cal3dMaterial({{255}}, 1.0f, {});
  // Loaded as surface 1 but named by no submesh, so the model must skip it.
  fs.files["models\\green.crf"] = cal3dMaterial({{0, 255}}, 1.0f, {});
  fs.files["models\\blue.crf"] = cal3dMaterial({{0, 0, 255}}, 1.0f, {});
  fs.files["models\\walk.caf"] = cal3dAnimation(1.0f, {});
  fs.files["models\\run.caf"] = cal3dAnimation(2.0f, {});
  // Material ids 2 and 0 in the first file, 0 again in the second: no mesh uses green.
  fs.files["models\\a.cmf"] = cal3dMesh({cal3dTriangle(2, 0, 50.0f), cal3dTriangle(0, 0, 0.0f)});
  fs.files["models\\b.cmf"] = cal3dMesh({cal3dTriangle(0, 0, 10.0f)});
  rigged_object_c object;
  loadModel("material=red.crf\nmaterial=green.crf\nmaterial=blue.crf\nanimation=walk.caf\nanimation=run.caf\n"
            "mesh=a.cmf\nmesh=b.cmf\n",
            object);

  ASSERT_EQ(object.countAnimations(), 2);
  EXPECT_EQ(object.getAnimation(0)->getName(), "walk");
  EXPECT_EQ(object.getAnimation(1)->getName(), "run");
  ASSERT_EQ(object.countSurfaces(), 3);
  EXPECT_EQ(object.getSurface(0)->getName(), "red");
  EXPECT_EQ(object.getSurface(2)->getName(), "blue");

  ASSERT_EQ(object.countModels(), 1);
  const model_c& model = *object.getModel(0);
  const auto& meshes = model.getGeometrySource().getMeshes();
  ASSERT_EQ(meshes.size(), 2u);
  // Mesh 0 is material 0 (red), mesh 1 material 2 (blue).
  ASSERT_NE(model.getSurface(0), nullptr);
  // The model's surface numbers follow its meshes and close the gap: the object's surfaces are
  // red, green, blue, the model's are red, blue. An index into one list is not valid for the
  // other.
  EXPECT_EQ(model.getSurface(0)->getName(), "red");
  ASSERT_NE(model.getSurface(1), nullptr);
  EXPECT_EQ(model.getSurface(1)->getName(), "blue");
  // The material-0 submeshes in the order of the mesh lines.
  ASSERT_EQ(meshes[0]->positions.size(), 6u);
  EXPECT_FLOAT_EQ(meshes[0]->positions[0].x, 0.0f);
  // The triangle of the second file, at 10 * 0.01, comes after the one of the first.
  EXPECT_FLOAT_EQ(meshes[0]->positions[3].x, 0.1f);
  EXPECT_FLOAT_EQ(meshes[1]->positions[0].x, 0.5f);
}

}  // namespace

namespace {

// A mesh file of one triangle at _x, padded with bytes the reader never reaches to _bytes.
std::string paddedTriangleMesh(float _x, size_t _bytes) {
  std::string file = cal3dMesh({cal3dTriangle(0, 0, _x)});
  // Trailing bytes count towards the size of the file but do not make the loader refuse it. The
  // size asked for must not be smaller than the mesh itself, or resize would cut it short.
  file.resize(_bytes, '\0');
  return file;
}

}  // namespace

// The files one configuration names hold at most 64 MiB together, however many names it has or
// however often it names one file (each name is read anew): seventeen meshes of 4 MiB load sixteen
// (64 MiB to the byte), the seventeenth is refused with a line naming the configuration and it, and
// a configuration naming one mesh twenty times reads it sixteen times.
TEST_F(Cal3dTest, TheFilesAConfigurationNamesHoldAtMost64MiBTogether) {
  ASSERT_EQ(uint64_t(64) << 20, CAL3D_MAX_NAMED_BYTES);
  // Sixteen files of this size reach the limit exactly, which is still allowed; the seventeenth
  // would exceed it.
  const size_t fileBytes = size_t(4) << 20;
  std::string config;
  for (int n = 0; n < 17; ++n) {
    // Each mesh has its own x offset, so the merged positions show which files were read.
    fs.files["models\\m" + std::to_string(n) + ".cmf"] = paddedTriangleMesh(float(n) * 10.0f, fileBytes);
    config += "mesh=m" + std::to_string(n) + ".cmf\n";
  }
  {
    rigged_object_c object;
    stream_capture_c errors(std::cerr);
    loadModel(config, object);
    EXPECT_EQ(errors.str(), "[models/hero.cfg] the files it names would hold more than 67108864 bytes together; "
                            "not read: models/m16.cmf\n");
    ASSERT_EQ(object.countModels(), 1);
    const auto& meshes = object.getModel(0)->getGeometrySource().getMeshes();
    ASSERT_EQ(meshes.size(), 1u);
    // Sixteen triangles of three corners. The meshes read before the refusal are kept, and the
    // load goes on to build the model from them.
    ASSERT_EQ(meshes[0]->positions.size(), 48u);
    for (int n = 0; n < 16; ++n) EXPECT_NEAR(meshes[0]->positions[size_t(n) * 3].x, float(n) * 0.1f, 1e-4f) << n;
  }
  {
    std::string same;
    // Sixteen of the twenty mentions fill the limit, and the other four are refused. Reading one
    // name again counts its bytes again.
    for (int n = 0; n < 20; ++n) same += "mesh=m0.cmf\n";
    rigged_object_c object;
    stream_capture_c errors(std::cerr);
    loadModel(same, object);
    // Each name past the bound is refused; the same line is told once.
    const std::string expected = "[models/hero.cfg] the files it names would hold more than 67108864 bytes together; "
                                 "not read: models/m0.cmf\n";
    EXPECT_EQ(errors.str(), expected);
  }
}
