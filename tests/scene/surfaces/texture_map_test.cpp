// Texture maps: sampling fields, the sequence's frame choice, resources through the renderer,
// ownership and the stream bodies.

#include <memory>

#include "render/image/texture_image.h"
#include "scene/material.h"
#include "scene/texture_map.h"
#include "tests/scene/surfaces/surface_fixture.h"

namespace {

class texture_map_test : public surface_fixture_c {};

TEST_F(texture_map_test, SamplingFieldsAndTransformation) {
  map_c map;
  EXPECT_FALSE(map.isAttached());
  EXPECT_EQ(map.getTextureCoordinateSet(), 0);
  EXPECT_TRUE(map.isWrapping());
  EXPECT_TRUE(map.isLinearFiltering());
  EXPECT_TRUE(map.isMipmapping());
  EXPECT_EQ(map.getBlendMode(), 0);
  EXPECT_EQ(map.getTexture(0.0f), nullptr);
  EXPECT_EQ(map.getSource(0.0f).getName(), "");

  map.setTextureCoordinateSet(7);
  EXPECT_EQ(map.getTextureCoordinateSet(), 7);
  map.setTextureCoordinateSet(8);
  EXPECT_EQ(map.getTextureCoordinateSet(), 0);
  map.setTextureCoordinateSet(7);
  map.setTextureCoordinateSet(9);
  EXPECT_EQ(map.getTextureCoordinateSet(), 0);
  map.setTextureCoordinateSet(-1);
  EXPECT_EQ(map.getTextureCoordinateSet(), 0);

  mat4x3_c m;
  m.setIdentity();
  map.setTransformation(&m);
  EXPECT_EQ(map.getTransformation(), nullptr);
  m.setTranslation(vec3_c(0.5f, 0, 0));
  map.setTransformation(&m);
  ASSERT_NE(map.getTransformation(), nullptr);
  EXPECT_EQ(map.getTransformation()->x, 0.5f);
  map.setTransformation(nullptr);
  EXPECT_EQ(map.getTransformation(), nullptr);
}

TEST_F(texture_map_test, SequenceFrameAtTime) {
  sequent_map_c map(std::vector<texture_source_c>(4, texture_source_c("f.png")));
  map.setFrameRate(10.0f);
  map.setLooping(true);
  map.setPingPong(true);
  const float pingPong[][2] = {{0.0f, 0}, {0.35f, 3}, {0.45f, 3}, {0.75f, 0}, {0.85f, 0}, {0.25f, 2}};
  for (const auto& c : pingPong) EXPECT_EQ(map.getFrameIndex(c[0]), int(c[1])) << c[0];

  map.setPingPong(false);
  EXPECT_EQ(map.getFrameIndex(0.45f), 0);
  EXPECT_EQ(map.getFrameIndex(0.75f), 3);
  map.setLooping(false);
  EXPECT_EQ(map.getFrameIndex(12.0f), 3);
  EXPECT_EQ(map.getFrameIndex(-1.0f), 0);
  map.setFirstFrame(2);
  EXPECT_EQ(map.getFrameIndex(0.25f), 0);
  EXPECT_EQ(map.getFrameIndex(0.45f), 2);
  EXPECT_EQ(map.getFrameIndex(1e30f), 3);
  EXPECT_EQ(map.getFrameIndex(-1e30f), 0);
}

// The frame number is rate times time multiplied in float: 10 × 0.7f is exactly 7 in float and
// 6.99999988 in double; on a 1/60 s grid at 30 frames a second a fifth of the frames differ.
TEST_F(texture_map_test, SequenceFrameIsTheFloatProduct) {
  sequent_map_c map(std::vector<texture_source_c>(64, texture_source_c("f.png")));
  const struct {
    float rate;
    float time;
    int frame;
  } cases[] = {{10.0f, 0.7f, 7}, {30.0f, float(34 / 60.0), 17}, {30.0f, float(42 / 60.0), 21},
               {30.0f, float(50 / 60.0), 25}, {30.0f, float(33 / 60.0), 16}};
  for (const auto& c : cases) {
    map.setFrameRate(c.rate);
    EXPECT_EQ(map.getFrameIndex(c.time), c.frame) << c.rate << " x " << c.time;
  }

  // The source and the texture at a time name the same frame: ten frames at 10 a second, 0.7f.
  std::vector<texture_source_c> frames;
  // Each frame holds its pixels: a missing file would give every frame the one shared placeholder.
  for (int i = 0; i < 10; ++i) {
    frames.push_back(texture_source_c("f" + std::to_string(i) + ".png"));
    frames.back().setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));
  }
  sequent_map_c named(frames);
  named.setFrameRate(10.0f);
  EXPECT_EQ(named.getSource(0.7f).getName(), "f7.png");
  texture_res_c* texture = named.getTexture(0.7f);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getSource().getName(), "f7.png");
  named.freeResources();
}

TEST_F(texture_map_test, SequenceFrameAtPositionCountsWholeFrames) {
  // By position the frame is the number itself: no time in between to round it down.
  sequent_map_c map(std::vector<texture_source_c>(10, texture_source_c("f.png")));
  map.setFrameRate(10.0f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(map.getFrameIndexAt(i), i) << i;
  // By time, 10 × 0.7f is multiplied in float, where it is exactly 7.
  EXPECT_EQ(map.getFrameIndex(7.0f / 10.0f), 7);
  // First frame, clamping and looping as for a time.
  const struct {
    int first;
    bool loop, pingPong;
    double position;
    int frame;
  } rows[] = {{2, false, false, 5.0, 3}, {2, false, false, 1.0, 0}, {0, false, false, 14.0, 9},
              {0, true, false, 14.0, 4}, {0, true, true, 14.0, 5},  {0, false, false, -3.0, 0}};
  for (const auto& r : rows) {
    map.setFirstFrame(r.first);
    map.setLooping(r.loop);
    map.setPingPong(r.pingPong);
    EXPECT_EQ(map.getFrameIndexAt(r.position), r.frame) << r.position;
  }
  EXPECT_EQ(sequent_map_c().getFrameIndexAt(3.0), -1);
}

TEST_F(texture_map_test, SequenceWithoutFramesHasNoTexture) {
  sequent_map_c map;
  map.setFrameRate(25.0f);
  map.setLooping(true);
  map.setPingPong(true);
  EXPECT_EQ(map.getFrameIndex(3.0f), -1);
  EXPECT_EQ(&map.getSource(3.0f), &map_c::getEmptySource());
  EXPECT_EQ(map.getTexture(3.0f), nullptr);
}

TEST_F(texture_map_test, SequenceTexturesComeFromTheCache) {
  sequent_map_c map({texture_source_c("a.png"), texture_source_c("b.png"), texture_source_c("A.PNG")});
  map.setFrameRate(1.0f);
  texture_res_c* a = map.getTexture(0.0f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(map.getTexture(2.0f), a);
  map.getTexture(1.0f);
  // Two names in the cache; the files are missing, so both share the one placeholder texture.
  EXPECT_EQ(renderer.getTextureCache().size(), 2u);
  EXPECT_EQ(renderer.count("newTexture"), 1);
  map.freeResources();
}

TEST_F(texture_map_test, StillMapsShareCachedTexturesUnlessDynamic) {
  still_map_c first(texture_source_c("sky.png"));
  still_map_c second(texture_source_c("SKY.png"));
  ASSERT_NE(first.getTexture(), nullptr);
  EXPECT_EQ(first.getTexture(), second.getTexture());
  EXPECT_EQ(renderer.count("newTexture"), 1);

  still_map_c dynamic(texture_source_c("sky.png"), true);
  EXPECT_NE(dynamic.getTexture(), first.getTexture());
  EXPECT_EQ(renderer.getTextureCache().size(), 1u);

  // A clone shares the texture; a dynamic clone gets its own image and no texture yet.
  std::unique_ptr<still_map_c> copy(first.clone());
  EXPECT_EQ(copy->getTexture(), first.getTexture());
  EXPECT_EQ(renderer.count("newTexture"), 2);

  // A texture of another renderer is replaced by one of the current renderer.
  texture_res_c* old = first.getTexture();
  {
    recording_renderer_c other;
    other.becomeCurrent();
    texture_res_c* fresh = first.getTexture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getRenderer(), &other);
    EXPECT_NE(fresh, old);
    first.freeResources();
    other.flushAll();
  }
  renderer.becomeCurrent();
  first.freeResources();
  second.freeResources();
  dynamic.freeResources();
  copy->freeResources();

  renderer_c::makeCurrent(nullptr);
  still_map_c orphan(texture_source_c("x.png"));
  EXPECT_EQ(orphan.getTexture(), nullptr);
}

// Reading a still map replaces its source: the texture uploaded for the old one is dropped and
// the next getTexture takes the new source's.
TEST_F(texture_map_test, ReadingAStillMapDropsTheTextureOfItsOldSource) {
  still_map_c water(texture_source_c("water.png"));
  writeFile("water.bin", &water);
  // The sky holds its pixels: the missing water file shows the placeholder, another texture.
  texture_source_c skySource("sky.png");
  skySource.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));
  still_map_c map(skySource);
  texture_res_c* sky = map.getTexture();
  ASSERT_NE(sky, nullptr);
  {
    ifs_file_c in(path("water.bin"), fs());
    uint32_t classId = 0;
    int32_t version = -1;
    in >> classId >> version;
    ASSERT_EQ(classId, fourCC("STIL"));
    map.read(in, version);
  }
  EXPECT_EQ(map.getSource().getName(), "water.png");
  texture_res_c* now = map.getTexture();
  EXPECT_NE(now, sky);
  EXPECT_EQ(now, water.getTexture());
  map.freeResources();
  water.freeResources();
}

TEST_F(texture_map_test, DynamicCloneCopiesTheImage) {
  texture_source_c source("dyn");
  source.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));
  still_map_c map(source, true);
  std::unique_ptr<still_map_c> copy(map.clone());
  EXPECT_TRUE(copy->isDynamic());
  ASSERT_TRUE(copy->getSource().getImage());
  EXPECT_NE(copy->getSource().getImage(), source.getImage());
  EXPECT_EQ(copy->getSource().getImage()->getWidth(), 4);
}

TEST_F(texture_map_test, PendingRefreshRepeatsUntilItSucceeds) {
  still_map_c map(texture_source_c("r.png"), true);
  auto* texture = static_cast<fake_texture_c*>(map.getTexture());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->refreshes, 0);
  map.requestRefresh();
  texture->refreshResult = false;
  map.getTexture();
  EXPECT_TRUE(map.isRefreshPending());
  texture->refreshResult = true;
  map.getTexture();
  EXPECT_FALSE(map.isRefreshPending());
  map.getTexture();
  EXPECT_EQ(texture->refreshes, 2);
  map.freeResources();
}

TEST_F(texture_map_test, RenderTargetsAndTheirDepthSurface) {
  render_target_c plain(256, 128, FORMAT_A8R8G8B8, 0, -3);
  EXPECT_EQ(plain.getStencilBits(), 0);
  auto* color = static_cast<fake_texture_c*>(plain.getTexture());
  ASSERT_NE(color, nullptr);
  EXPECT_TRUE(color->renderTarget);
  EXPECT_EQ(color->source.getImage()->getWidth(), 256);
  EXPECT_EQ(color->depthBits, 0);
  EXPECT_EQ(plain.getDepthSurface(), nullptr);

  render_target_c deep(64, 64, FORMAT_X8R8G8B8, 24, 8);
  auto* depth = static_cast<fake_texture_c*>(deep.getDepthSurface());
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->depthBits, 24);
  EXPECT_EQ(depth->stencilBits, 8);
  EXPECT_TRUE(renderer.getTextureCache().empty());
  // The colour texture is made without depth or stencil bits, whatever the depth surface has.
  auto* deepColor = static_cast<fake_texture_c*>(deep.getTexture());
  ASSERT_NE(deepColor, nullptr);
  EXPECT_EQ(deepColor->depthBits, 0);
  EXPECT_EQ(deepColor->stencilBits, 0);


  std::unique_ptr<render_target_c> copy(deep.clone());
  EXPECT_EQ(copy->getDepthBits(), 24);
  EXPECT_NE(copy->getSource().getImage(), deep.getSource().getImage());
  EXPECT_EQ(renderer.count("newTexture"), 3);

  // Negative depth bits count as 0; stencil bits alone still get a depth surface.
  render_target_c stencilOnly(32, 32, FORMAT_X8R8G8B8, -5, 8);
  EXPECT_EQ(stencilOnly.getDepthBits(), 0);
  auto* stencil = static_cast<fake_texture_c*>(stencilOnly.getDepthSurface());
  ASSERT_NE(stencil, nullptr);
  EXPECT_EQ(stencil->depthBits, 0);
  EXPECT_EQ(stencil->stencilBits, 8);
  stencilOnly.freeResources();
  plain.freeResources();
  deep.freeResources();
}

// Sequences and render targets drop what another renderer made, the depth surface included.
TEST_F(texture_map_test, TexturesOfAnotherRendererAreReplaced) {
  sequent_map_c sequence({texture_source_c("a.png"), texture_source_c("b.png")});
  sequence.setFrameRate(1.0f);
  render_target_c target(16, 16, FORMAT_X8R8G8B8, 24, 0);
  ASSERT_NE(sequence.getTexture(1.0f), nullptr);
  ASSERT_NE(target.getDepthSurface(), nullptr);
  {
    recording_renderer_c other;
    other.becomeCurrent();
    texture_res_c* frame = sequence.getTexture(1.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getRenderer(), &other);
    texture_res_c* depth = target.getDepthSurface();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->getRenderer(), &other);
    texture_res_c* color = target.getTexture(0.0f);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getRenderer(), &other);
    sequence.freeResources();
    target.freeResources();
    other.flushAll();
  }
  renderer.becomeCurrent();
}

TEST_F(texture_map_test, CloneOfAnAttachedMapIsFree) {
  material_c first, second;
  map_c* map = first.setColorMap(0, "a.png");
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isAttached());
  map_c* copy = map->clone();
  EXPECT_FALSE(copy->isAttached());
  EXPECT_EQ(second.setColorMap(0, copy), copy);
  EXPECT_EQ(second.setColorMap(1, map), nullptr);
  EXPECT_EQ(first.getColorMap(0), map);
}

// A copy keeps every sampling field: coordinate set, transformation and its enabled flag, wrap,
// filtering, mip-mapping and blend mode, for each kind of map.
TEST_F(texture_map_test, CopiesKeepEverySamplingField) {
  mat4x3_c m;
  m.setScale(vec3_c(2, 1, 1));
  still_map_c still(texture_source_c("s.png"));
  sequent_map_c sequence({texture_source_c("f.png")});
  map_c* maps[] = {&still, &sequence};
  for (map_c* map : maps) {
    map->setTextureCoordinateSet(4);
    map->setTransformation(&m);
    map->setWrapping(false);
    map->setLinearFiltering(false);
    map->setMipmapping(false);
    map->setBlendMode(3);
    std::unique_ptr<map_c> copy(map->clone());
    EXPECT_EQ(copy->getTextureCoordinateSet(), 4);
    ASSERT_NE(copy->getTransformation(), nullptr);
    EXPECT_EQ(*copy->getTransformation(), m);
    EXPECT_FALSE(copy->isWrapping());
    EXPECT_FALSE(copy->isLinearFiltering());
    EXPECT_FALSE(copy->isMipmapping());
    EXPECT_EQ(copy->getBlendMode(), 3);
  }
}

TEST_F(texture_map_test, DeletingAnAttachedMapIsLogged) {
  stream_capture_c log(std::clog);
  auto* map = new still_map_c(texture_source_c("x.png"));
  map->setAttached(true);
  EXPECT_NO_THROW(delete map);
  EXPECT_EQ(log.str(), "map_c::~map_c()\n");
}

TEST_F(texture_map_test, StreamBodiesRoundTrip) {
  still_map_c still(texture_source_c("textures/grass.png"), true);
  still.setTextureCoordinateSet(3);
  mat4x3_c m;
  m.setScale(vec3_c(2, 3, 1));
  still.setTransformation(&m);
  still.setWrapping(false);
  still.setLinearFiltering(false);
  still.setMipmapping(false);
  still.setBlendMode(3);
  still.requestRefresh();
  std::unique_ptr<still_map_c> back(roundTrip<still_map_c>("still.bin", &still));
  EXPECT_EQ(back->getSource().getName(), "textures/grass.png");
  EXPECT_TRUE(back->isDynamic());
  EXPECT_TRUE(back->isRefreshPending());
  EXPECT_EQ(back->getTextureCoordinateSet(), 3);
  ASSERT_NE(back->getTransformation(), nullptr);
  EXPECT_EQ(*back->getTransformation(), m);
  EXPECT_FALSE(back->isWrapping());
  EXPECT_FALSE(back->isLinearFiltering());
  EXPECT_FALSE(back->isMipmapping());
  EXPECT_EQ(back->getBlendMode(), 3);
  EXPECT_FALSE(back->isAttached());

  sequent_map_c sequence({texture_source_c("f0.png"), texture_source_c("f1.png")});
  sequence.setFirstFrame(5);
  sequence.setFrameRate(12.5f);
  sequence.setLooping(true);
  sequence.setFrameBlending(false);
  std::unique_ptr<sequent_map_c> seq(roundTrip<sequent_map_c>("sequence.bin", &sequence));
  ASSERT_EQ(seq->getFrames().size(), 2u);
  EXPECT_EQ(seq->getFrames()[1].getName(), "f1.png");
  EXPECT_EQ(seq->getFirstFrame(), 5);
  EXPECT_EQ(seq->getFrameRate(), 12.5f);
  EXPECT_TRUE(seq->isLooping());
  EXPECT_FALSE(seq->isPingPong());
  EXPECT_FALSE(seq->isFrameBlending());

  // The map body: attached, set, twelve floats, four flags and the blend mode's low byte.
  const std::vector<uint8_t> bytes = writeFile("plain.bin", &still);
  const size_t body = 12;  // class id, version, still-map version
  EXPECT_EQ(bytes[body], 0);
  EXPECT_EQ(bytes[body + 4], 3);
  EXPECT_EQ(findFloats(bytes, {2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}), body + 8);
  EXPECT_EQ(bytes[body + 56], 1);
  EXPECT_EQ(bytes[body + 57], 0);
  EXPECT_EQ(bytes[body + 60], 3);
}

// Byte layouts written from the format, not from a round trip: the still map's four flags and a
// whole sequence map. Between them, the two patterns of the four sampling flags (0, 0, 1, 1 and
// 1, 0, 0, 1) and of the sequence's three (0, 1, 0 and 1, 1, 0) set every pair of flags apart, so
// no two of them can trade places unseen.
TEST_F(texture_map_test, StreamBodiesByteForByte) {
  still_map_c still(texture_source_c("s"), false);
  still.setWrapping(false);
  still.setLinearFiltering(true);
  still.setMipmapping(true);
  // A null transformation is the identity, disabled, whatever matrix was set before.
  mat4x3_c scaled;
  scaled.setScale(vec3_c(2, 3, 4));
  still.setTransformation(&scaled);
  still.setTransformation(nullptr);
  const std::vector<uint8_t> stillBytes = writeFile("flags.bin", &still);
  const size_t body = 12;
  EXPECT_EQ(findFloats(stillBytes, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), body + 8);
  EXPECT_EQ(stillBytes[body + 56], 0);  // transformation enabled
  EXPECT_EQ(stillBytes[body + 57], 0);  // wrap
  EXPECT_EQ(stillBytes[body + 58], 1);  // linear filtering
  EXPECT_EQ(stillBytes[body + 59], 1);  // mip-mapping

  sequent_map_c sequence({texture_source_c("a")});
  sequence.setTextureCoordinateSet(5);
  mat4x3_c m;
  m.setScale(vec3_c(2, 3, 4));
  sequence.setTransformation(&m);
  sequence.setWrapping(false);
  sequence.setLinearFiltering(false);
  sequence.setMipmapping(true);
  sequence.setBlendMode(2);
  sequence.setFirstFrame(7);
  sequence.setFrameRate(12.5f);
  sequence.setLooping(false);
  sequence.setPingPong(true);
  sequence.setFrameBlending(false);

  std::vector<uint8_t> expected = {'S', 'Q', 'N', 'T'};
  put32(expected, 0);  // reference version
  put32(expected, 0);  // the sequence's own version
  expected.push_back(0);  // attached
  expected.insert(expected.end(), 3, 0);  // padding to the int32
  put32(expected, 5);
  const float rows[12] = {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  for (float f : rows) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(expected, v);
  }
  for (uint8_t b : {1, 0, 0, 1, 2}) expected.push_back(b);  // enabled, wrap, linear, mip, blend
  expected.insert(expected.end(), 3, 0);
  put32(expected, 1);  // frame count
  put32(expected, 1);  // name length
  expected.push_back('a');
  expected.push_back(0);
  expected.insert(expected.end(), 2, 0);
  put32(expected, 7);  // first frame
  const float rate = 12.5f;
  int32_t r;
  std::memcpy(&r, &rate, 4);
  put32(expected, r);
  for (uint8_t b : {0, 1, 0}) expected.push_back(b);  // loop, ping-pong, frame blending
  EXPECT_EQ(writeFile("sequence_bytes.bin", &sequence), expected);

  sequence.setLooping(true);
  expected.end()[-3] = 1;
  EXPECT_EQ(writeFile("sequence_bytes.bin", &sequence), expected);
}

}  // namespace
