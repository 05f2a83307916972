/*
 * Writes flares and emitters to object-stream files, loads them back and compares the state, and
 * also checks the claims that give a streamed object one holder. Round trips show that values and
 * ownership survive; where a round trip cannot tell, the raw bytes are compared or patched before
 * loading. The file tests go through the fixture's writeFile and path, while the claims test needs
 * no file.
 */
#include <gtest/gtest.h>

#include <memory>

#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/model.h"
#include "scene/sprite.h"
#include "scene/stream_claims.h"
#include "scene/texture_map.h"
#include "tests/scene/stream_fixture.h"

namespace {

// The fixture builds each scratch folder from the suite and test name, so these tests may reuse
// file names without meeting.
class DrawableStreams : public stream_files_c {};

TEST_F(DrawableStreams, FlareWithSecondaryRoundTrip)
{
  flare_c flare("sun");
  flare.setIntensity(2.5f);
  flare.setNominalDistance(4);
  flare.setAlphaThreshold(0.25f);
  flare.setColorMap(new map_c);
  flare_c* ring = new flare_c("ring");
  ring->setSecondaryOffset(-0.5f);
  flare.addSecondary(ring);
  writeFile("flare.bin", &flare);

  std::unique_ptr<flare_c> back(loadObjectFile<flare_c>(path("flare.bin"), fs()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getName(), "sun");
  EXPECT_EQ(back->getIntensity(), 2.5f);
  EXPECT_EQ(back->getNominalDistance(), 4.0f);
  EXPECT_EQ(back->getAlphaThreshold(), 0.25f);
  EXPECT_EQ(back->getRenderFlags(), flare.getRenderFlags());
  ASSERT_NE(back->getColorMap(), nullptr);
  EXPECT_TRUE(back->getColorMap()->isAttached());
  ASSERT_EQ(back->countSecondaries(), 1);
  // The cast matters: a group of secondaries also accepts objects that are not flares, so the ring
  // has to come back with its own type.
  const flare_c* backRing = dynamic_cast<const flare_c*>(back->getSecondary(0));
  ASSERT_NE(backRing, nullptr);
  EXPECT_EQ(backRing->getSecondaryOffset(), -0.5f);
  // The group read back is the flare's alone, as the one it was written from.
  EXPECT_EQ(backRing->getOwner()->getKeeper(), back.get());
  EXPECT_EQ(backRing->getOwner()->addObject(back.get()), nullptr);
}

// The flare's own fields close its body: intensity, nominal distance, the secondaries reference
// (-1 for none), the secondary offset.
TEST_F(DrawableStreams, FlareBodyEndsWithIntensityDistanceSecondariesAndOffset)
{
  flare_c flare("sun");
  flare.setIntensity(0.25f);
  flare.setNominalDistance(40.0f);
  flare.setSecondaryOffset(-3.0f);
  const std::vector<uint8_t> bytes = writeFile("flare_tail.bin", &flare);
  // Guards the step back of 16 bytes below: four fields of 4 bytes each.
  ASSERT_GE(bytes.size(), 16u);
  std::vector<uint8_t> tail;
  // The float's bits are copied, not converted, and put32 stores them low byte first: 0.25f is
  // 0x3E800000 and becomes 00 00 80 3E.
  for (float f : {0.25f, 40.0f}) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(tail, v);
  }
  put32(tail, -1);
  const float offset = -3.0f;
  int32_t v;
  std::memcpy(&v, &offset, 4);
  put32(tail, v);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 16));
}

TEST_F(DrawableStreams, EmitterKeepsItsSavedBoundsAndParameters)
{
  emitter_c emitter("smoke");
  emitter.setParticleCount(8);
  emitter.setLifetime(1, 3);
  emitter.setVelocity(2, 4);
  emitter.setAngle(0.5f, 1);
  emitter.setGravity(vec3_c(0, 1, 0));
  emitter.setCoordinateSystem(EMITTER_LOCAL);
  emitter.setTime(5);
  // Taken before the file is written, so the loaded emitter is held to the bounds its source had
  // at time 5.
  const aa_box_c bounds = emitter.getBoundingBox();
  emitter.getParticleModel();
  writeFile("emitter.bin", &emitter);

  std::unique_ptr<emitter_c> back(loadObjectFile<emitter_c>(path("emitter.bin"), fs()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->countParticles(), 8u);
  EXPECT_EQ(back->getSettings().lifetime[1], 3.0f);
  EXPECT_EQ(back->getSettings().angle[0], 0.5f);
  EXPECT_EQ(back->getGravity(), vec3_c(0, 1, 0));
  EXPECT_EQ(back->getCoordinateSystem(), uint32_t(EMITTER_LOCAL));
  EXPECT_EQ(back->getTime(), 5.0f);
  EXPECT_EQ(back->getBoundingBox().max, bounds.max);
  ASSERT_NE(back->getParticleModel(), nullptr);
  // Four vertices for each particle: 8 * 4 = 32.
  EXPECT_EQ(back->getParticleModel()->countVertices(), 32);

  // A clone's last time is its source's emitter time, not the source's own last time: a file whose
  // last time says 3 beside the emitter time 5 still gives a clone whose last time is 5.
  std::vector<uint8_t> bytes = readBytes(path("emitter.bin"));
  const emitter_settings_c& saved = emitter.getSettings();
  // The emitter time and the last time are both 5 and lie side by side. Searching for the two
  // floats after them as well makes a chance match elsewhere in the file less likely.
  const size_t times = findFloats(bytes, {5.0f, 5.0f, saved.eruptionPeriod, saved.lastEmission});
  ASSERT_NE(times, std::string::npos);
  const float three = 3.0f;
  // Skips the emitter time, 4 bytes, and overwrites only the last time.
  std::memcpy(&bytes[times + 4], &three, 4);
  writeBytes(path("lagging.bin"), bytes);
  std::unique_ptr<emitter_c> lagging(loadObjectFile<emitter_c>(path("lagging.bin"), fs()));
  ASSERT_TRUE(lagging);
  // Proves that the patch hit the last time; without it the check on the clone could pass on an
  // unchanged file.
  ASSERT_EQ(lagging->getSettings().lastTime, 3.0f);
  std::unique_ptr<emitter_c> copy(lagging->clone());
  EXPECT_EQ(copy->getSettings().lastTime, 5.0f);
  EXPECT_EQ(copy->getTime(), 5.0f);
}

}  // namespace

namespace {

TEST(StreamClaims, OneHolderPerObject)
{
  // Claims go by address, so a local int is enough here.
  int model = 0;
  EXPECT_TRUE(claimStreamObject(nullptr));
  EXPECT_TRUE(claimStreamObject(&model));
  EXPECT_FALSE(claimStreamObject(&model));  // a second holder is refused
  EXPECT_TRUE(releaseStreamObject(&model));
  EXPECT_FALSE(releaseStreamObject(&model));
  EXPECT_TRUE(claimStreamObject(&model));
  // Leaves the address unclaimed at the end, as a later local variable may occupy the same place
  // on the stack.
  EXPECT_TRUE(releaseStreamObject(&model));
}

}  // namespace
