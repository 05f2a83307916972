/*
 * Runs a pass over layered nodes with drawers that write down each call as a string, then compares
 * the list of strings with the expected order. The fixture owns the nodes, files raw pointers to
 * them in a layer list, and run() passes that list on with the scene, whose lights decide whether
 * shadows are drawn. The record grows from run to run, so a test with several runs clears it in
 * between or expects the calls joined together. The request to end is static state of the watchdog
 * and outlives a run until it is cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/script/script_watchdog.h"
#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/render_frame.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "scene/sprite.h"

namespace {

// A node that claims any class id.
class kind_node_c : public null_object_c {
 public:
  // The tests leave the camera where it was constructed and set x and y to 0, so z alone decides
  // how nodes of one layer sort.
  kind_node_c(const char* _name, uint32_t _id, float _depth) : null_object_c(_name), id_(_id) {
    setTranslation(vec3_c(0, 0, _depth));
  }
  // The pass picks a drawer by this id, so one node type can stand for geometry, particles or
  // terrain. The recording drawers read nothing from a node but its name.
  uint32_t getClassId() const override { return id_; }

 private:
  uint32_t id_;
};

// Records every drawer call as "<drawer> <node> <layer or size>".
class recording_drawers_c : public frame_drawers_c {
 public:
  std::vector<std::string> calls;
  bool stencil = true;
  int debugCalls = 0;
  // The process is told to end once this many nodes are drawn (never when 0).
  size_t endAfter = 0;

  void drawGeometryObject(scene_c*, camera_c*, const vec4_c* _clip, null_object_c* _node, int _layer,
                          const render_options_c&) override {
    add("geometry", _node, _layer, _clip);
  }
  void drawSkinnedObject(scene_c*, camera_c*, const vec4_c* _clip, null_object_c* _node, int _layer,
                         const render_options_c&) override {
    add("skinned", _node, _layer, _clip);
  }
  // A sprite call has no layer argument, so the record holds 1 when the size is exactly 1 and -1
  // otherwise. "sprite spark 1" therefore checks the size, not a layer.
  void drawSprite(scene_c*, camera_c*, const vec4_c* _clip, null_object_c* _node, float _size,
                  const render_options_c&) override {
    add("sprite", _node, _size == 1.0f ? 1 : -1, _clip);
  }
  // No layer is passed here either: a particle node in layer 7 is still recorded with 0.
  int drawParticles(scene_c*, camera_c*, const vec4_c* _clip, null_object_c* _node,
                    const render_options_c&) override {
    add("particles", _node, 0, _clip);
    return 0;
  }
  void drawTerrain(scene_c*, camera_c*, const vec4_c* _clip, null_object_c* _node, const render_options_c&) override {
    add("terrain", _node, 0, _clip);
  }
  bool hasStencil() override { return stencil; }
  void drawShadowDarkening(const color_c&, float _intensity) override {
    // std::to_string(0.5f) gives "0.500000"; the first three characters leave "0.5".
    calls.push_back("darken " + std::to_string(_intensity).substr(0, 3));
  }
  void drawDebugOverlays(const std::vector<null_object_c*> (&)[RENDER_LAYER_COUNT], scene_c*,
                         const render_options_c&) override {
    // Counted apart from the calls, so overlays don't show up in the expected lists of drawn
    // nodes.
    ++debugCalls;
  }

 private:
  void add(const char* _what, null_object_c* _node, int _n, const vec4_c* _clip) {
    calls.push_back(std::string(_what) + " " + _node->getName() + " " + std::to_string(_n) + (_clip ? " clip" : ""));
    // The call is already stored when the sizes are compared, so endAfter = 1 raises the request
    // during the first node and 0 never matches. Darkening is recorded without passing through
    // here and so can't raise the request itself.
    if (calls.size() == endAfter) script_watchdog_c::noteEndRequest();
  }
};

class RenderFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    scene_.addCamera(camera_ = new camera_c("eye"));
    // With the depth test on, layers below the shadow layer are sorted front to back; the expected
    // orders rely on it.
    scene_.enableDepthTest(true);
  }
  // The array reference takes exactly four letters and the terminating null; an id of another
  // length does not compile. Each node is held by its own pointer, so the raw pointers in layers_
  // stay valid when the vector grows.
  null_object_c* node(const char* _name, const char (&_id)[5], float _depth = 10.0f) {
    nodes_.emplace_back(new kind_node_c(_name, fourCC(_id), _depth));
    return nodes_.back().get();
  }
  // Lights add up in the scene: a second call in the same test leaves the first light in place.
  light_c* light(uint32_t _flags, float _shadowIntensity) {
    light_c* l = scene_.addLight(new light_c("sun"));
    l->setType(light_c::TYPE_DISTANT);
    l->enableLightFlags(_flags);
    l->setColor(color_c(1, 1, 1));
    l->setIntensity(1.0f);
    l->setShadowIntensity(_shadowIntensity);
    return l;
  }
  // The default of 6 clip planes lets a given _clip reach the drawers; with 0 it is withheld from
  // them.
  void run(const render_options_c& _options = render_options_c(), const vec4_c* _clip = nullptr,
           unsigned _clipPlanes = 6) {
    frame_.renderLayers(setup_, drawers_, _clipPlanes, layers_, camera_, _clip, &scene_, _options);
  }

  scene_c scene_;
  camera_c* camera_ = nullptr;
  std::vector<std::unique_ptr<null_object_c>> nodes_;
  render_layers_c layers_;
  d3d_setup_c setup_;  // without a device: every state call does nothing
  recording_drawers_c drawers_;
  render_frame_c frame_;
};

// Nodes are appended out of order on purpose. Layer 3 comes out nearest first (pilot at 10, hull
// at 30), layer 7 farthest first (smoke at 20, glass at 5), and the node with the unknown id in
// layer 4 leaves no call at all.
TEST_F(RenderFrameTest, NodesGoToTheirDrawersInLayerOrder) {
  layers_.append(7, node("glass", "GEOM", 5));
  layers_.append(7, node("smoke", "EMIT", 20));
  layers_.append(3, node("hull", "GEOM", 30));
  layers_.append(3, node("pilot", "RIGG", 10));
  layers_.append(0, node("ground", "TERN"));
  layers_.append(9, node("spark", "SPRT"));
  layers_.append(4, node("mystery", "XXXX"));
  run();
  EXPECT_EQ(drawers_.calls, (std::vector<std::string>{"terrain ground 0", "skinned pilot 3", "geometry hull 3",
                                                      "particles smoke 0", "geometry glass 7", "sprite spark 1"}));
  EXPECT_EQ(drawers_.debugCalls, 0);
}

TEST_F(RenderFrameTest, OptionBitsChooseTheKinds) {
  std::unique_ptr<flare_c> flare(new flare_c("flare"));
  layers_.append(7, flare.get());
  layers_.append(7, node("spark", "SPRT"));
  layers_.append(3, node("hull", "GEOM"));
  render_options_c options;
  options.flags &= ~render_options_c::DRAW_SPRITES;
  run(options);
  // The flare still draws (at its current size for the camera); the sprite does not.
  ASSERT_EQ(drawers_.calls.size(), 2u);
  EXPECT_EQ(drawers_.calls[0], "geometry hull 3");
  // The flare's size depends on the camera, so only the start of the string is compared.
  EXPECT_EQ(drawers_.calls[1].substr(0, 12), "sprite flare");

  drawers_.calls.clear();
  options = render_options_c();
  // No rigged node is in the layers, so nothing is drawn, yet the bounding box bit alone still
  // brings one overlay call.
  options.flags = render_options_c::DRAW_RIGGED | render_options_c::DEBUG_BOUNDING_BOXES;
  run(options);
  EXPECT_TRUE(drawers_.calls.empty());
  EXPECT_EQ(drawers_.debugCalls, 1);

  // Terrain draws under its own bit only.
  layers_.append(0, node("ground", "TERN"));
  drawers_.calls.clear();
  options = render_options_c();
  options.flags &= ~render_options_c::DRAW_TERRAIN;
  run(options);
  // The other kinds still draw in this run; only the absence of the ground matters.
  for (const std::string& call : drawers_.calls) EXPECT_EQ(call.find("ground"), std::string::npos) << call;
  drawers_.calls.clear();
  options.flags = render_options_c::DRAW_TERRAIN;
  run(options);
  ASSERT_EQ(drawers_.calls.size(), 1u);
  EXPECT_EQ(drawers_.calls[0].substr(0, 14), "terrain ground");
}

// The three conditions are met one after another: a node in layer 5 with a light that casts no
// shadows draws nothing, a shadow light brings the volume and the darkening, and losing the
// stencil takes both away again.
TEST_F(RenderFrameTest, ShadowLayerNeedsNodesLightAndStencil) {
  layers_.append(5, node("box", "GEOM"));
  // No shadow light.
  light(light_c::DIFFUSE, 0.5f);
  run();
  EXPECT_TRUE(drawers_.calls.empty());

  light(light_c::DIFFUSE | light_c::SHADOWS, 0.5f);
  run();
  EXPECT_EQ(drawers_.calls, (std::vector<std::string>{"geometry box 5", "darken 0.5"}));

  drawers_.calls.clear();
  drawers_.stencil = false;
  run();
  EXPECT_TRUE(drawers_.calls.empty());
}

TEST_F(RenderFrameTest, ZeroShadowIntensityDrawsVolumesWithoutDarkening) {
  layers_.append(5, node("box", "GEOM"));
  light(light_c::DIFFUSE | light_c::SHADOWS, 0.0f);
  run();
  // An intensity of 0 drops the darkening call but not the volume before it.
  EXPECT_EQ(drawers_.calls, (std::vector<std::string>{"geometry box 5"}));
  // The pass's lights are gone when it ends.
  EXPECT_TRUE(frame_.getLights().directionalLights.empty());
  EXPECT_EQ(frame_.getLights().shadowLight, nullptr);
}

TEST_F(RenderFrameTest, ClipPlaneReachesDrawersOnlyWithUserClipPlanes) {
  layers_.append(3, node("hull", "GEOM"));
  const vec4_c plane(0, 1, 0, 2);
  run(render_options_c(), &plane, 6);
  run(render_options_c(), &plane, 0);
  // The record isn't cleared between the two runs, so it holds one call from each.
  EXPECT_EQ(drawers_.calls, (std::vector<std::string>{"geometry hull 3 clip", "geometry hull 3"}));
}

// Told to end in the middle of a frame, the pass draws no further node, of its layer or a later one,
// nor the shadow darkening; the next pass after the request is forgotten draws everything again.
TEST_F(RenderFrameTest, AnEndRequestStopsTheDrawingAtTheNextNode) {
  layers_.append(3, node("hull", "GEOM", 30));
  layers_.append(3, node("wing", "GEOM", 20));
  layers_.append(3, node("tail", "GEOM", 10));
  layers_.append(5, node("box", "GEOM"));
  layers_.append(7, node("glass", "GEOM"));
  light(light_c::DIFFUSE | light_c::SHADOWS, 0.5f);
  // The full order of an undisturbed pass. A stopped pass must give a prefix of it, which is why
  // depths 30, 20 and 10 are listed here from tail to hull.
  const std::vector<std::string> all = {"geometry tail 3", "geometry wing 3", "geometry hull 3",
                                        "geometry box 5",  "darken 0.5",      "geometry glass 7"};
  // 1 and 2 stop inside layer 3; 3 stops on its last node, so the pass must not go on to the
  // shadow layer.
  for (const size_t drawn : {1u, 2u, 3u}) {
    SCOPED_TRACE(drawn);
    drawers_.calls.clear();
    drawers_.endAfter = drawn;
    run();
    // Cleared before the check, since a request left standing would stop the next run, or a later
    // test, from drawing.
    script_watchdog_c::clearEndRequest();
    EXPECT_EQ(drawers_.calls, std::vector<std::string>(all.begin(), all.begin() + long(drawn)));
  }

  drawers_.calls.clear();
  drawers_.endAfter = 0;
  run();
  EXPECT_EQ(drawers_.calls, all);
}

}  // namespace
