// The sound set of a unit: envelope layers, the barrel-spin model with its five gun sounds, the
// positional gun loop through the effects manager, muting, and saving.

#include "tests/app/object/app_fixture.h"

#include <sstream>

#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "game/objects/object_sound_set.h"
#include "tests/app/clock/fake_counter.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/game/objects/fakes.h"

namespace {

// Records the sound calls; startSound hands out uid 77.
class recording_sound_effects_c : public level_effects_c {
public:
  // The visual calls do nothing, and startVisual hands out 0, so only the sound calls below leave
  // a trace for the tests.
  int startVisual(const vfx_def_c&, game_object_c*) override { return 0; }
  void playVisual(int, const mat4x3_c&, const vec3_c*, game_object_c*) override {}
  void stopVisual(int, bool) override {}
  int startSound(const sfx_def_c& _def, int _uid, float _volume) override
  {
    started.push_back(_def);
    log.push_back("start " + std::to_string(_uid) + " " + std::to_string(_volume));
    return 77;
  }
  // Volumes go into a list of their own and not into the log, so log.back() still shows the last
  // start, stop or remove however many updates have run since. Calls for a uid other than 77 are
  // dropped.
  void playSound(int _uid, const mat4x3_c*, float _volume) override
  {
    if (_uid == 77) volumes.push_back(_volume);
  }
  void stopSound(int _uid) override { log.push_back("stop " + std::to_string(_uid)); }
  void removeSound(int _uid) override { log.push_back("remove " + std::to_string(_uid)); }
  std::vector<sfx_def_c> started;
  std::vector<std::string> log;
  std::vector<float> volumes;
};

class sound_level_c : public recording_level_c {
public:
  // The sound set gets its time step from here, so a test decides exactly how far the barrels turn
  // and the fades run in one update.
  double getFrameStep() const override { return step; }
  level_effects_c* getEffects() const override { return effects; }
  double step = 0.0;
  level_effects_c* effects = nullptr;
};

// The numbers are picked for easy sums: the maximum spin 2 is reached in four updates of 0.05 s,
// and the fade times 0.2 and 0.4 are whole multiples of that step. The last line empties
// boost_layers when shadow_object is set, which lets a test see from the layer count which way the
// script was run.
const char* const UNIT_SCRIPT =
    "engine_layers = { 'engine', 'silent' }\n"
    "engine = { snd = 'loop.wav', i0 = 0, g0 = 0.2, i1 = 1, g1 = 1, p0 = 1, p1 = 2, snd_cut_dist = 100 }\n"
    "silent = { gain = 1 }\n"
    "boost_layers = { 'boost' }\n"
    "boost = { snd = 'loop.wav', i0 = 0, g0 = 0.2, i1 = 0.0001, g1 = 1, i2 = 1, g2 = 0.5 }\n"
    "machine_gun_sounds = { snd1 = 'loop.wav', snd2 = 'loop.wav', snd3 = 'shot.wav', snd4 = 'shot.wav',"
    " snd5 = 'loop.wav', snd2_fadeout_time = 0.2, snd5_fadeout_time = 0.4, snd3_gain_trigger = 0.8,"
    " barrels_rotation_max_speed = 2 }\n"
    "machine_gun_sounds_3d = { snd = 'gun3d.wav', snd_fadeout_time = 0.2 }\n"
    "if shadow_object then boost_layers = {} end\n";

}  // namespace

// Each test gets a running app, three sound files, a level with a camera and an owner. makeSet
// then builds the set from the script, and step moves time on and updates it. Without makeSet the
// set pointer stays null, and step, gain and playing would dereference it.
class object_sound_set_test : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    // The fake counter goes in before start() and is taken out only after the app has been torn
    // down, so the running app never sees the counter change.
    setSoundCounter(&counter);
    start();
    // Half volume is why most expected gains below carry a factor of 0.5: an envelope gain of 0.6
    // is heard as 0.3. The positional loop's volumes are checked without this factor.
    app->getSettings().sound.soundVolume = 0.5f;
    using namespace sound_fixtures;
    const bytes_t wav = monoWav(sine(440.0, 22050, 22050, 0.25), 22050);
    // The files must exist before any makeSet call, since reading the script creates the sources.
    // All three names hold the same wave, as the tests look at source state and not at the
    // samples.
    for (const char* name : {"loop.wav", "shot.wav", "gun3d.wav"}) writeFile(name, std::string(wav.begin(), wav.end()));
    writeFile("unit.lua", UNIT_SCRIPT);
    level.effects = &effects;
    level.hasCamera = true;
    manager = std::make_unique<object_manager_c>(&level);
    // The fixture keeps only a plain pointer and never deletes the owner itself; the owner is
    // built against the manager, which TearDown resets.
    owner = new test_object_c(20, OBJ_VEHICLE, "unit", nullptr, nullptr, 0, manager.get());
  }
  void TearDown() override
  {
    // The set goes first because it points at the owner, and the owner in turn depends on the
    // manager.
    set.reset();
    manager.reset();
    app_fixture_c::TearDown();
    setSoundCounter(nullptr);
  }
  // A set read from the unit script (with _edit appended to it).
  void makeSet(const std::string& _edit = "")
  {
    // The text is handed to load directly, and _edit comes after the unit script, so its
    // assignments win: "engine.snd_cut_dist = 0" replaces the 100 set earlier, and assigning a
    // whole table drops the old table's other keys.
    script_c script;
    script.load("unit.lua", nullptr, (std::string(UNIT_SCRIPT) + _edit).c_str());
    script.call(nullptr, 0);
    set = std::make_unique<object_sound_set_c>();
    set->readScript(owner, script, 0);
  }
  // Game time moves on before the update, so the update sees the time at the end of the step. The
  // result is update's own: true while firing at full spin, false during spin-up and after the
  // release.
  bool step(bool _firing, float _engine = 0.0f, float _boost = 0.0f, double _dt = 0.05)
  {
    level.gameTime += _dt;
    level.step = _dt;
    return set->update(_firing, _engine, _boost);
  }
  // The index counts from 0 while the script counts from 1: index 0 is snd1, and index 4 is snd5.
  // Both helpers need a live source, so they can't be used after release() or releaseAllSources().
  float gain(int _index) const { return set->getGunSource(_index)->getGain(); }
  bool playing(int _index) const { return set->getGunSource(_index)->isPlaying(); }

  fake_counter_c counter;
  sound_level_c level;
  recording_sound_effects_c effects;
  std::unique_ptr<object_manager_c> manager;
  test_object_c* owner = nullptr;
  std::unique_ptr<object_sound_set_c> set;
};

TEST_F(object_sound_set_test, TheEnvelopeInterpolatesBetweenItsPoints)
{
  makeSet();
  ASSERT_EQ(set->getEngineLayers().size(), 1u);  // the layer without a file is dropped
  const sound_layer_c& engine = *set->getEngineLayers()[0];
  // Below the first point the first point holds. At 0.5 the gain is 0.2 + 0.5 * 0.8 = 0.6 and the
  // pitch 1.5. From input 1 on the pitch is 1 and not p1's 2, because an input at or past the last
  // scripted point no longer uses that point's values.
  struct case_s {
    float input, gain, pitch;
  } cases[] = {{-1.0f, 0.2f, 1.0f}, {0.0f, 0.2f, 1.0f}, {0.5f, 0.6f, 1.5f}, {1.0f, 1.0f, 1.0f}, {2.0f, 1.0f, 1.0f}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.input);
    float gain = 0, pitch = 0;
    engine.evaluate(c.input, gain, pitch);
    EXPECT_NEAR(gain, c.gain, 1e-6f);
    EXPECT_NEAR(pitch, c.pitch, 1e-6f);
  }
  EXPECT_EQ(engine.getCutDistance(), 100.0f);

  // Points 0.0001 apart hold the lower point up to the next one.
  const sound_layer_c& boost = *set->getBoostLayers()[0];
  // An inverse span of 0 makes the blend factor 0 for every input between the two points, so
  // 0.00005 gives g0 = 0.2 and not the 0.6 halfway between them.
  EXPECT_EQ(boost.getInverseSpan(0), 0.0f);
  EXPECT_EQ(boost.getCutDistance(), 500.0f);
  float gain = 0, pitch = 0;
  boost.evaluate(0.00005f, gain, pitch);
  EXPECT_EQ(gain, 0.2f);
  boost.evaluate(0.5f, gain, pitch);
  // This is the second span, from gain 1 at 0.0001 down to 0.5 at 1; at input 0.5 it comes to
  // about 0.750025.
  EXPECT_NEAR(gain, 1.0f - 0.5f * (0.5f - 0.0001f) / (1.0f - 0.0001f), 1e-5f);

  // A list passes over entries that are no names.
  makeSet("engine_layers = { 5, 'engine', {}, 'engine' }\n");
  // The same name twice gives two layers: duplicates are not merged.
  EXPECT_EQ(set->getEngineLayers().size(), 2u);
}

TEST_F(object_sound_set_test, ALayerPlaysAtItsEnvelopeGainOnlyWithinItsCutDistance)
{
  makeSet();
  sound_layer_c& engine = *set->getEngineLayers()[0];
  ASSERT_NE(engine.getSource(), nullptr);
  EXPECT_EQ(engine.getSource()->getRoom(), app->getEnvironment());
  // Reading the script creates the source but doesn't start it; the first update within range
  // does.
  EXPECT_FALSE(engine.getSource()->isPlaying());

  // The owner stands at the origin, so the camera's z is its distance. The comparison is strict:
  // 99 is inside the cut distance of 100, while exactly 100 is already outside and stops a layer
  // that was playing.
  level.camera = vec3_c(0, 0, 99);
  step(false, 0.5f);
  EXPECT_TRUE(engine.getSource()->isPlaying());
  EXPECT_NEAR(engine.getSource()->getGain(), 0.6f * 0.5f, 1e-6f);
  EXPECT_NEAR(engine.getSource()->getPitch(), 1.5f, 1e-6f);
  step(false, 2.0f);
  EXPECT_NEAR(engine.getSource()->getGain(), 0.5f, 1e-6f);

  level.camera = vec3_c(0, 0, 100);
  step(false, 0.5f);
  EXPECT_FALSE(engine.getSource()->isPlaying());
  // Without a camera nothing is in range.
  level.camera = vec3_c(0, 0, 0);
  level.hasCamera = false;
  step(false, 0.5f);
  EXPECT_FALSE(engine.getSource()->isPlaying());
}

// Every boost layer follows the boost input, the engine layers the engine input. With the engine
// at 2 and the boost at 0.5: "boost" gives 1 - 0.5 (0.5 - 0.0001) / (1 - 0.0001), "rise" 0.5, each
// times the sound volume 0.5 (at 2, past every point, both would give point 15's gain 1).
TEST_F(object_sound_set_test, BoostLayersHearTheBoostInput)
{
  makeSet("boost_layers = { 'boost', 'rise' }\n"
          "rise = { snd = 'loop.wav', i0 = 0, g0 = 0, i1 = 1, g1 = 1 }\n");
  ASSERT_EQ(set->getBoostLayers().size(), 2u);
  // At 99 the engine layer is just inside its cut distance of 100; the two boost layers give no
  // distance of their own and reach further.
  level.camera = vec3_c(0, 0, 99);
  step(false, 2.0f, 0.5f);
  const float boost = 1.0f - 0.5f * (0.5f - 0.0001f) / (1.0f - 0.0001f);
  EXPECT_NEAR(set->getBoostLayers()[0]->getSource()->getGain(), boost * 0.5f, 1e-5f);
  EXPECT_NEAR(set->getBoostLayers()[1]->getSource()->getGain(), 0.5f * 0.5f, 1e-5f);
  EXPECT_NEAR(set->getEngineLayers()[0]->getSource()->getGain(), 1.0f * 0.5f, 1e-5f);
}

TEST_F(object_sound_set_test, ALayerStartsAtPointZeroAndFollowsItsOwnerWithItsShift)
{
  makeSet("engine.shift = { 0, 2, 10 }\n");
  sound_layer_c& engine = *set->getEngineLayers()[0];
  sound_source_c* source = engine.getSource();
  ASSERT_NE(source, nullptr);
  // No update has run yet: the source is set up from point 0 while the script is read, with g0 =
  // 0.2 and p0 = 1, and stands at the shift because the owner is still at the origin.
  EXPECT_FLOAT_EQ(source->getGain(), 0.2f * 0.5f);
  EXPECT_FLOAT_EQ(source->getPitch(), 1.0f);
  EXPECT_FLOAT_EQ(source->getReferenceDistance(), 50.0f);
  EXPECT_TRUE(source->getPosition() == vec3_c(0, 2, 10));

  // Turned a quarter to the right and moved: the shift turns with the owner.
  mat4x3_c placement(0, 0, -1, 0, 1, 0, 1, 0, 0, 100, 0, 0);
  owner->setTransformation(placement);
  owner->setLinearVelocity(vec3_c(3, 0, 0));
  // The camera moves along with the owner. Seen from the origin the owner would be 100 away, which
  // is already out of range.
  level.camera = vec3_c(100, 0, 0);
  step(false, 0.5f);
  const vec3_c expected = vec3_c(0, 2, 10) * placement;
  EXPECT_NEAR(source->getPosition().x, expected.x, 1e-4f);
  EXPECT_NEAR(source->getPosition().y, expected.y, 1e-4f);
  EXPECT_NEAR(source->getPosition().z, expected.z, 1e-4f);
  EXPECT_NEAR(expected.x, 110.0f, 1e-4f);
  EXPECT_TRUE(source->getVelocity() == vec3_c(3, 0, 0));
  EXPECT_TRUE(source->getOrientation() == placement.getRotationPart());
}

TEST_F(object_sound_set_test, ALayerWithCutDistanceZeroIsNeverHeard)
{
  // With the strict comparison no distance is below 0, so even a camera right at the owner doesn't
  // start the layer.
  makeSet("engine.snd_cut_dist = 0\n engine_layers = { 'engine' }\n");
  step(false, 0.5f);
  EXPECT_FALSE(set->getEngineLayers()[0]->getSource()->isPlaying());
}

// Without its own key a layer is cut at ten times its own reference distance, and mixes at 0.5.
TEST_F(object_sound_set_test, ALayersCutDistanceAndMixLevelDefaults)
{
  struct layer_case_s {
    const char* edit;
    float cutDistance, reference, priority;
  };
  // Setting a key to nil removes it, which brings the default back: 10 * 30 = 300 with a nominal
  // of 30, and 10 * 50 = 500 with the default reference of 50. In the last row the script's own
  // 100 stays, whatever the nominal is.
  const layer_case_s cases[] = {
      {"engine.snd_cut_dist = nil engine.nominal = 30\n", 300.0f, 30.0f, 0.5f},
      {"engine.snd_cut_dist = nil\n", 500.0f, 50.0f, 0.5f},
      {"engine.nominal = 30 engine.priority = 0.25\n", 100.0f, 30.0f, 0.25f},
  };
  for (const layer_case_s& c : cases) {
    SCOPED_TRACE(c.edit);
    makeSet(c.edit);
    const sound_layer_c& engine = *set->getEngineLayers()[0];
    EXPECT_EQ(engine.getCutDistance(), c.cutDistance);
    ASSERT_NE(engine.getSource(), nullptr);
    EXPECT_EQ(engine.getSource()->getReferenceDistance(), c.reference);
    EXPECT_EQ(engine.getSource()->getPriority(), c.priority);
  }
}

// A spin ratio exactly at the trigger plays snd3: maximum 2, steps of 0.1 s, one step down = 0.875.
TEST_F(object_sound_set_test, Snd3PlaysWithTheSpinExactlyAtItsTrigger)
{
  makeSet("machine_gun_sounds.snd3_gain_trigger = 0.875\n");
  // Spin-up runs at 10 per second, so two steps of 0.1 s reach 2. The release loses 2.5 per
  // second: 2 - 0.25 = 1.75, and 1.75 / 2 = 0.875 equals the trigger, which therefore has to be
  // compared with "at least".
  step(true, 0.0f, 0.0f, 0.1);
  step(true, 0.0f, 0.0f, 0.1);
  ASSERT_TRUE(set->isAtFullSpeed());
  EXPECT_FALSE(playing(2));
  step(false, 0.0f, 0.0f, 0.1);
  ASSERT_EQ(set->getBarrelSpeed(), 1.75f);
  EXPECT_TRUE(playing(2));
}

TEST_F(object_sound_set_test, TheBarrelsSpinUpAndDown)
{
  makeSet();
  EXPECT_TRUE(set->hasGunSounds());
  // snd1, snd2 and snd5 loop from the start at gain 0; snd3 and snd4 wait at full volume.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const bool looping = i == 0 || i == 1 || i == 4;
    EXPECT_EQ(set->getGunSource(i)->isLooping(), looping);
    EXPECT_EQ(playing(i), looping);
    EXPECT_FLOAT_EQ(gain(i), looping ? 0.0f : 0.5f);
    EXPECT_EQ(set->getGunSource(i)->getRoom(), app->getEnvironment());
  }
  EXPECT_FALSE(step(true));
  EXPECT_FLOAT_EQ(set->getBarrelSpeed(), 0.5f);  // 10 per second
  // The gain of snd1 is the spin ratio times the sound volume: 0.5 / 2 = 0.25, then halved.
  EXPECT_FLOAT_EQ(gain(0), 0.25f * 0.5f);
  // These two steps bring the spin to 1.0 and 1.5; the fourth step reaches 2, and only then does
  // update report full speed.
  for (int i = 1; i < 3; ++i) EXPECT_FALSE(step(true)) << i;
  EXPECT_TRUE(step(true));  // 0.2 s
  EXPECT_FLOAT_EQ(gain(0), 0.5f);
  EXPECT_FLOAT_EQ(gain(1), 0.5f);
  EXPECT_FLOAT_EQ(gain(4), 0.5f);
  EXPECT_TRUE(step(true));
  EXPECT_TRUE(step(true));  // 0.3 s

  // Fifteen steps of 0.05 s take 15 * 0.125 = 1.875 off the spin and leave 0.125, so the barrels
  // are still turning. Update returns false from the first released step, however fast they still
  // are.
  for (int i = 0; i < 15; ++i) {
    EXPECT_FALSE(step(false));
    EXPECT_GT(set->getBarrelSpeed(), 0.0f) << i;
    if (i == 1) {
      // 0.1 s after the release: snd2 halfway down its 0.2 s, snd5 a quarter down its 0.4 s.
      EXPECT_FLOAT_EQ(set->getBarrelSpeed(), 1.75f);
      EXPECT_NEAR(gain(1), 0.5f * 0.5f, 1e-6f);
      EXPECT_NEAR(gain(4), 0.75f * 0.5f, 1e-6f);
    }
  }
  EXPECT_FLOAT_EQ(gain(1), 0.0f);                 // snd2 faded over 0.2 s
  EXPECT_FLOAT_EQ(gain(4), 0.0f);                 // snd5 over 0.4 s
  EXPECT_FLOAT_EQ(gain(0), 0.125f / 2.0f * 0.5f); // snd1 follows the spin
  step(false);                                    // 0.8 s
  EXPECT_EQ(set->getBarrelSpeed(), 0.0f);
  EXPECT_EQ(gain(0), 0.0f);
}

TEST_F(object_sound_set_test, Snd4StartsEachSpinUpAndSnd3StopsAFullSpin)
{
  makeSet();
  step(true);
  EXPECT_TRUE(playing(3));
  // The source is stopped by hand so that a second start would show; otherwise the one-shot could
  // simply still be playing from the first.
  set->getGunSource(3)->stop();
  step(true);
  EXPECT_FALSE(playing(3));
  // Stopping below full speed: no snd3.
  step(false);
  EXPECT_FALSE(playing(2));
  // One step up and one more gave 1.0, and the release left 0.875. Seven steps of 0.125 bring that
  // to 0, and the remaining ones show that it stays there.
  for (int i = 0; i < 10; ++i) step(false);
  ASSERT_EQ(set->getBarrelSpeed(), 0.0f);

  // A new spin-up from rest, to full speed, then released.
  step(true);
  EXPECT_TRUE(playing(3));
  for (int i = 0; i < 4; ++i) step(true);
  ASSERT_TRUE(set->isAtFullSpeed());
  EXPECT_FALSE(playing(2));
  // One released step leaves 1.875, a ratio of 0.9375. That is above the trigger of 0.8 and
  // follows a full spin, so both conditions for snd3 hold.
  step(false);
  EXPECT_TRUE(playing(2));
  // Firing again while the barrels still turn is no spin-up from rest: no snd4.
  set->getGunSource(3)->stop();
  step(true);
  EXPECT_FALSE(playing(3));
}

TEST_F(object_sound_set_test, Snd3WaitsWhileTheSpinIsBelowItsTrigger)
{
  makeSet("machine_gun_sounds.snd3_gain_trigger = 0.99\n");
  for (int i = 0; i < 5; ++i) step(true);
  ASSERT_TRUE(set->isAtFullSpeed());
  // The ratio after this step is 0.9375, under the trigger of 0.99, so the full spin alone isn't
  // enough.
  step(false);
  EXPECT_FALSE(playing(2));
}

TEST_F(object_sound_set_test, Snd3NeedsAFullSpinEvenAboveItsTrigger)
{
  makeSet("machine_gun_sounds.snd3_gain_trigger = 0.6\n");
  // Three steps reach 1.5 and the release leaves 1.375. The ratio 0.6875 is above the trigger, so
  // only the missing full spin keeps snd3 quiet.
  for (int i = 0; i < 3; ++i) step(true);
  ASSERT_FALSE(set->isAtFullSpeed());
  step(false);  // spin ratio 0.6875
  EXPECT_FALSE(playing(2));
}

TEST_F(object_sound_set_test, WithoutAMaximumSpeedTheBarrelsAreAtFullSpeedAtOnce)
{
  makeSet("machine_gun_sounds.barrels_rotation_max_speed = 0\n");
  EXPECT_TRUE(step(true));
  // With a maximum of 0 the spin ratio counts as 1 while firing, so snd1 is at full volume with no
  // division by the maximum.
  EXPECT_FLOAT_EQ(gain(0), 0.5f);
  EXPECT_TRUE(playing(3));
  set->getGunSource(3)->stop();
  EXPECT_TRUE(step(true));
  EXPECT_FALSE(playing(3));  // one start per spin-up
  // Released, they are at rest at once: the spin ratio 0 stays below snd3's trigger.
  EXPECT_FALSE(step(false));
  EXPECT_EQ(gain(0), 0.0f);
  EXPECT_FALSE(playing(2));
}

TEST_F(object_sound_set_test, ThePositionalLoopIsSilentUntilAShotAndFadesAfterTheLast)
{
  // The owner is placed before the set is read, because the loop is started during the read and
  // its definition takes the owner's position at that moment.
  owner->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7));
  makeSet();
  ASSERT_EQ(effects.started.size(), 1u);
  EXPECT_EQ(effects.log.front(), "start 0 0.000000");
  EXPECT_TRUE(effects.started[0].position == vec3_c(5, 6, 7));
  EXPECT_TRUE(effects.started[0].loop);
  EXPECT_FALSE(effects.started[0].auto_delete);
  EXPECT_EQ(effects.started[0].sound_file, "gun3d.wav");
  EXPECT_EQ(set->getGunEffectUid(), 77);

  step(false);
  step(true);  // game time 0.1: not later than 0.1
  step(true);
  step(false);
  step(false);
  step(false);
  // Each update passes on exactly one volume. The shot counts at game time 0.15, and every
  // released step of 0.05 s then takes 0.05 / 0.2 = 0.25 off.
  ASSERT_EQ(effects.volumes.size(), 6u);
  EXPECT_EQ(effects.volumes[0], 0.0f);
  EXPECT_EQ(effects.volumes[1], 0.0f);
  EXPECT_EQ(effects.volumes[2], 1.0f);
  EXPECT_NEAR(effects.volumes[3], 0.75f, 1e-5f);
  EXPECT_NEAR(effects.volumes[4], 0.5f, 1e-5f);
  EXPECT_NEAR(effects.volumes[5], 0.25f, 1e-5f);
}

TEST_F(object_sound_set_test, ThePositionalLoopFadesOverAFifthOfASecondWhenTheScriptGivesNoTime)
{
  makeSet("machine_gun_sounds_3d = { snd = 'gun3d.wav' }\n");
  // One long step moves game time to 0.15, past the 0.1 before which a shot isn't heard, so the
  // next step's shot counts.
  step(false, 0.0f, 0.0f, 0.15);
  step(true);
  step(false);
  ASSERT_EQ(effects.volumes.size(), 3u);
  EXPECT_EQ(effects.volumes[1], 1.0f);
  EXPECT_NEAR(effects.volumes[2], 0.75f, 1e-5f);
}

// Without a positive fade-out time (0, or a negative one) the loop is heard in the update of a shot
// and silent from the next: 0 / 0 would make its volume NaN, and a negative time would keep it at
// 1 for good.
TEST_F(object_sound_set_test, WithoutAPositiveFadeOutTimeThePositionalLoopIsHeardOnlyInTheUpdateOfAShot)
{
  for (const char* time : {"0", "-1"}) {
    makeSet(std::string("machine_gun_sounds_3d = { snd = 'gun3d.wav', snd_fadeout_time = ") + time + " }\n");
    // The recorder outlives the set, so without this the second round would also count the volumes
    // of the first.
    effects.volumes.clear();
    step(false, 0.0f, 0.0f, 0.15);
    step(true);
    step(false);
    step(false);
    ASSERT_EQ(effects.volumes.size(), 4u) << time;
    EXPECT_EQ(effects.volumes[1], 1.0f) << time;
    EXPECT_EQ(effects.volumes[2], 0.0f) << time;
    EXPECT_EQ(effects.volumes[3], 0.0f) << time;
  }
}

TEST_F(object_sound_set_test, MutingSilencesAndTheNextUpdateRestores)
{
  makeSet();
  level.camera = vec3_c(0, 0, 50);
  // Four steps bring the barrels to full spin, so every gun source has a gain above 0 that muting
  // must take away.
  for (int i = 0; i < 4; ++i) step(true, 0.5f);
  ASSERT_TRUE(set->getEngineLayers()[0]->getSource()->isPlaying());
  set->mute(true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gain(i), 0.0f) << i;
  EXPECT_FALSE(set->getEngineLayers()[0]->getSource()->isPlaying());
  EXPECT_EQ(effects.log.back(), "stop 77");

  set->mute(false);
  // Unmuting gives the two one-shots their volume back at once, as no update sets it. The loops
  // and the layers depend on the spin, the input and the distance, so they wait for the next
  // update.
  EXPECT_FLOAT_EQ(gain(2), 0.5f);
  EXPECT_FLOAT_EQ(gain(3), 0.5f);
  step(true, 0.5f);
  EXPECT_FLOAT_EQ(gain(0), 0.5f);
  EXPECT_FLOAT_EQ(gain(1), 0.5f);
  EXPECT_FLOAT_EQ(gain(4), 0.5f);
  EXPECT_TRUE(set->getEngineLayers()[0]->getSource()->isPlaying());
  EXPECT_EQ(effects.volumes.back(), 1.0f);
}

TEST_F(object_sound_set_test, ASecondReadOnlyResetsTheGunGains)
{
  makeSet();
  for (int i = 0; i < 4; ++i) step(true);
  script_c script;
  script.load("unit.lua");
  script.call(nullptr, 0);
  set->readScript(owner, script, 5);
  EXPECT_EQ(gain(0), 0.0f);
  EXPECT_FLOAT_EQ(gain(2), 0.5f);
  // The loop started by the first read is kept. Starting another would leave two loops running
  // with only one uid to stop them by.
  EXPECT_EQ(set->getGunEffectUid(), 77);
  EXPECT_EQ(effects.started.size(), 1u);
}

TEST_F(object_sound_set_test, ReleaseKeepsNothingAndRemovesTheLoop)
{
  makeSet();
  set->release();
  EXPECT_EQ(effects.log.back(), "remove 77");
  EXPECT_EQ(set->getOwner(), nullptr);
  EXPECT_TRUE(set->getEngineLayers().empty());
  EXPECT_EQ(set->getGunSource(0), nullptr);
  EXPECT_FALSE(set->hasGunSounds());
  EXPECT_EQ(set->getGunEffectUid(), 0);
  // The script had set 2; 500 is the value a set has before any script is read, so release puts
  // defaults back as well as dropping sources.
  EXPECT_EQ(set->getMaxBarrelSpeed(), 500.0f);
  EXPECT_TRUE(set->getScriptName().empty());
  EXPECT_TRUE(set->getGunDefinition().sound_file.empty());
}

TEST_F(object_sound_set_test, SavesAndLoadsThroughTheScriptFile)
{
  makeSet();
  std::ostringstream game, network;
  set->save(game, 0);
  set->save(network, game_object_c::NETWORK_FLAGS);
  // The record is the quoted script name, the owner's type (8 for this vehicle) and the uid of the
  // loop. The network form leaves the uid out, as a peer can't use a loop started here.
  EXPECT_EQ(game.str(), "\"unit.lua\" 8 77 ");
  EXPECT_EQ(network.str(), "\"unit.lua\" 8 ");

  object_sound_set_c loaded;
  std::istringstream in(game.str());
  loaded.load(owner, in, 0);
  EXPECT_EQ(loaded.getOwner(), owner);
  EXPECT_EQ(loaded.getGunEffectUid(), 77);
  EXPECT_EQ(loaded.getBoostLayers().size(), 1u);
  EXPECT_EQ(effects.started.size(), 1u);  // the saved loop is not started again

  // The player's fighter reads its script with "player" set.
  writeFile("fighter.lua", std::string(UNIT_SCRIPT) + "if player then engine_layers = {} end\n");
  // The owner is the same vehicle in both rounds, so the player flag has to come from the type in
  // the record: only type 4 empties the engine layers.
  for (const uint32_t type : {8u, 4u}) {
    SCOPED_TRACE(type);
    object_sound_set_c fighter;
    std::istringstream fighterIn("\"fighter.lua\" " + std::to_string(type) + " 77 ");
    fighter.load(owner, fighterIn, 0);
    EXPECT_EQ(fighter.getEngineLayers().empty(), type == 4u);
  }

  // A network copy runs the script as a shadow object and starts a loop of its own.
  object_sound_set_c shadow;
  std::istringstream networkIn(network.str());
  shadow.load(owner, networkIn, game_object_c::NETWORK_FLAGS);
  EXPECT_TRUE(shadow.getBoostLayers().empty());
  // One start is from makeSet and one from the shadow set; the sets loaded in between took uid 77
  // from their records and started nothing.
  EXPECT_EQ(effects.started.size(), 2u);
}

TEST_F(object_sound_set_test, ARefusedMissingOrBrokenSavedScriptGivesASilentSet)
{
  writeFile("broken.lua", "engine_layers = {\n");
  // This script fills engine_layers before it raises its error, so the check for empty layers
  // shows that nothing from a half-run script is used.
  writeFile("failing.lua", "engine_layers = { 'engine' }\nerror('no')\n");
  for (const char* record : {"\"../unit.lua\" 8 77 ", "\"/etc/unit.lua\" 8 77 ", "\"gone.lua\" 8 77 ",
                             "\"broken.lua\" 8 77 ", "\"failing.lua\" 8 77 "}) {
    SCOPED_TRACE(record);
    object_sound_set_c loaded;
    std::istringstream in(record);
    loaded.load(owner, in, 0);
    EXPECT_EQ(loaded.getOwner(), owner);
    // The name is kept even when the script can't be used, whereas the uid 77 in the record is
    // given up for 0.
    EXPECT_FALSE(loaded.getScriptName().empty());
    EXPECT_TRUE(loaded.getEngineLayers().empty());
    EXPECT_FALSE(loaded.hasGunSounds());
    EXPECT_EQ(loaded.getGunEffectUid(), 0);
    EXPECT_FALSE(loaded.update(true, 1.0f, 1.0f));
  }
  EXPECT_TRUE(effects.started.empty());
}

TEST_F(object_sound_set_test, WithoutASoundSystemOnlyTheSpinRuns)
{
  platform.soundMissing = true;
  // SetUp has already started the app with sound, so it must be started again for the missing
  // sound system to take effect.
  start();
  makeSet();
  EXPECT_TRUE(set->getEngineLayers().empty());
  EXPECT_FALSE(set->hasGunSounds());
  EXPECT_TRUE(effects.started.empty());
  for (int i = 0; i < 3; ++i) step(true);
  // The fourth step still reports full speed: the spin is worked out from the time step alone and
  // needs no source.
  EXPECT_TRUE(step(true));
}

TEST_F(object_sound_set_test, EveryLiveSetLetsItsSourcesGoAndMakesThemAgain)
{
  makeSet();
  object_sound_set_c other;
  // A set counts as live from its construction, so the one that has read no script is listed too.
  EXPECT_EQ(object_sound_set_c::getLiveSets().size(), 2u);
  object_sound_set_c::releaseAllSources();
  EXPECT_EQ(set->getGunSource(0), nullptr);
  EXPECT_EQ(set->getEngineLayers()[0]->getSource(), nullptr);
  level.camera = vec3_c(0, 0, 50);
  // Releasing drops only the sources and keeps the layers and definitions, which is what lets a
  // plain update build the sources again.
  step(true, 0.5f);
  ASSERT_NE(set->getGunSource(0), nullptr);
  EXPECT_EQ(set->getGunSource(0)->getRoom(), app->getEnvironment());
  ASSERT_NE(set->getEngineLayers()[0]->getSource(), nullptr);
  EXPECT_TRUE(set->getEngineLayers()[0]->getSource()->isPlaying());
}
