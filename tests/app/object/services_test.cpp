// The services the application object builds from its settings.

#include <cmath>

#include "app/object/letterbox.h"
#include "app/object/level_settings.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "tests/app/object/app_fixture.h"

namespace {

// The tests start the application on fakes and check what it hands to the renderer, sound system,
// level state and profiler, and what is left after shutdown or a failed start. Settings go into
// the registry before start(), because start-up reads them; later changes go through the setters
// or the settings structure. This class logs the hooks called on a level, in order, and its active
// flag decides whether the application should call them at all.
class recording_level_c : public level_settings_c {
public:
  bool active = true;
  std::vector<std::string> calls;
  bool isLevelActive() const override { return active; }
  void setupPostEffects() override { calls.push_back("setupPostEffects"); }
  void applyViewDistance() override { calls.push_back("applyViewDistance"); }
  void applyDynamicLightSettings() override { calls.push_back("applyDynamicLightSettings"); }
  void rebuildClouds() override { calls.push_back("rebuildClouds"); }
  void applyWaterSettings() override { calls.push_back("applyWaterSettings"); }
  void applyMusicVolume() override { calls.push_back("applyMusicVolume"); }
};

}  // namespace

// The box is given in fractions of the window: 1920x1080 keeps all rows and 1080 * 4 / 3 = 1440
// columns, so x is 240 / 1920 = 0.125 and the width 1440 / 1920 = 0.75.
TEST(letterbox_test, FourThreePictureInAnyWindow) {
  struct case_s {
    int width, height;
    float x, y, w, h;
  } cases[] = {
      {1280, 1024, 0.0f, 0.03125f, 1.0f, 0.9375f},  // taller: 960 rows from 32
      {1920, 1080, 0.125f, 0.0f, 0.75f, 1.0f},      // wider: 1440 columns from 240
      {1024, 768, 0.0f, 0.0f, 1.0f, 1.0f},
      {800, 600, 0.0f, 0.0f, 1.0f, 1.0f},
      {0, 0, 0.0f, 0.0f, 1.0f, 1.0f},  // no area: the whole window, no division by zero
      {640, 0, 0.0f, 0.0f, 1.0f, 1.0f},
      // Taller, rows not whole: 962.25 rows; (1024 - 962.25) / 2 = 30.875 starts at row 31 and
      // 31 + 962.25 = 993.25 ends at row 993 (the nearest integers): 962 rows.
      {1283, 1024, 0.0f, 31.0f / 1024.0f, 1.0f, 962.0f / 1024.0f},
      // Wider, columns not whole: 1334.67 columns; (1600 - 1334.67) / 2 = 132.67 starts at column
      // 133 and 133 + 1334.67 = 1467.67 ends at column 1468: 1335 columns.
      {1600, 1001, 133.0f / 1600.0f, 0.0f, 1335.0f / 1600.0f, 1.0f},
  };
  for (const case_s& c : cases) {
    const letterbox_s box = computeLetterbox(c.width, c.height);
    EXPECT_FLOAT_EQ(c.x, box.x) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(c.y, box.y) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(c.w, box.width) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(c.h, box.height) << c.width << "x" << c.height;
  }
}

using services_test = app_fixture_c;

TEST_F(services_test, RendererGetsTheLetterboxViewportAndGamma) {
  // Set before start(), since the fake renderer takes its window size from here when it is
  // windowed.
  platform.desktop = display_mode_s{1280, 1024, 32, 60};
  app_c& a = start();
  int x, y, w, h;
  float aspect;
  a.getRendererObject()->getViewportPixels(x, y, w, h, aspect);
  EXPECT_EQ(0, x);
  EXPECT_EQ(32, y);
  EXPECT_EQ(1280, w);
  EXPECT_EQ(960, h);
  // Gamma is mapped as 1.5 * setting + 0.5: the starting 0.333333 gives about 1, and 0.2 gives
  // 0.8, while getGamma returns the unmapped setting.
  EXPECT_FLOAT_EQ(1.5f * 0.333333f + 0.5f, a.getRendererObject()->getGamma());
  a.setGamma(0.2f);
  EXPECT_FLOAT_EQ(0.8f, a.getRendererObject()->getGamma());
  EXPECT_FLOAT_EQ(0.2f, a.getGamma());
  EXPECT_EQ(1280, a.getDesktopWidth());
}

TEST_F(services_test, RendererParametersFollowTheSettings) {
  putDword("render", "vertical_sync", 1);
  putDword("render", "antialiasing", 3);
  putDword("render", "width", 1024);
  putDword("render", "height", 768);
  putDword("render", "bpp", 16);
  putDword("render", "debug_ps", 1);
  putDword(nullptr, "version", 80);
  start();
  ASSERT_EQ(1u, platform.renderers.size());
  const renderer_params_s& p = platform.renderers[0];
  EXPECT_EQ(1u | 2u | 128u, p.flags);
  // The antialiasing setting is not passed through as it is: 3 arrives as type 2.
  EXPECT_EQ(2, p.multisampleType);
  EXPECT_FALSE(p.windowed);
  EXPECT_EQ(1024, p.mode.width);
  EXPECT_EQ(768, p.mode.height);
  EXPECT_EQ(16, p.mode.bpp);
  EXPECT_TRUE(p.debugPs);
  EXPECT_FALSE(p.debugVs);

  // Changes to the settings reach the renderer only when it is made again. That adds an entry to
  // platform.renderers, which may move its elements, so p must not be used after createRenderer.
  app->getSettings().render.onlyWin = true;
  app->getSettings().render.stencilBuffer = false;
  app->getSettings().render.verticalSync = false;
  app->setAntialiasing(0);
  app->createRenderer();
  const renderer_params_s& q = platform.renderers.back();
  EXPECT_TRUE(q.windowed);
  EXPECT_EQ(0u, q.flags);
  // A windowed renderer is asked for no mode of its own, so width and depth stay 0 although the
  // settings held 1024 and 16.
  EXPECT_EQ(0, q.mode.width);
  EXPECT_EQ(0, q.mode.bpp);
}

TEST_F(services_test, BlackFrameClearsTheWholeWindowThenRestoresTheLetterbox) {
  app_c& a = start();
  // Calls logged up to here are dropped, so that the lists hold only what blackFrame does.
  platform.lastRenderer->calls.clear();
  platform.lastRenderer->clearedBuffers.clear();
  a.blackFrame();
  EXPECT_EQ((std::vector<std::string>{"clearBuffers", "swapBuffers"}), platform.lastRenderer->calls);
  // Only the colour buffer, to black; the depth value handed over is 0.
  EXPECT_EQ(std::vector<std::string>{"100"}, platform.lastRenderer->clearedBuffers);
  EXPECT_EQ(0.0f, platform.lastRenderer->clearedColor.r);
  EXPECT_EQ(0.0f, platform.lastRenderer->clearedColor.g);
  EXPECT_EQ(0.0f, platform.lastRenderer->clearedColor.b);
  EXPECT_EQ(0.0f, platform.lastRenderer->clearedDepth);
  float x, y, w, h, aspect;
  // The call log shows no viewport change, so the restored letterbox is read back from the
  // renderer: 1920x1080 gives 0.125 and 0.75.
  a.getRendererObject()->getViewport(x, y, w, h, aspect);
  EXPECT_FLOAT_EQ(0.125f, x);
  EXPECT_FLOAT_EQ(0.75f, w);
}

TEST_F(services_test, ViewDistanceConversions) {
  app_c& a = start();
  a.setViewDistance(0.5f);
  // The range starts at 4500 and spans 4500: 4500 + 0.5 * 4500 = 6750.
  EXPECT_FLOAT_EQ(6750.0f, a.getSettings().render.cameraFcp);
  EXPECT_NEAR(0.5f, a.getViewDistance(), 1e-5);
  // Reading inverts the mapping and clamps: 7000 gives 2500 / 4500 = 0.5556, 10000 would give 1.22
  // and becomes 1, and 3000 would be negative and becomes 0.
  const std::pair<float, float> reads[] = {{10000.0f, 1.0f}, {4500.0f, 0.0f}, {3000.0f, 0.0f}, {7000.0f, 0.5555555f}};
  for (const auto& r : reads) {
    a.getSettings().render.cameraFcp = r.first;
    EXPECT_NEAR(r.second, a.getViewDistance(), 1e-5) << r.first;
  }
}

TEST_F(services_test, LevelStateHearsOfChangesOnlyWhileActive) {
  app_c& a = start();
  recording_level_c level;
  a.setLevelState(&level);
  a.setViewDistance(0.2f);
  a.setTreesFactor(0.5f);
  a.setMusicVolume(0.1f);
  a.setSoundVolume(0.2f);
  a.setSpeechVolume(0.4f);
  // The three volume setters, for music, sound and speech, all end in applyMusicVolume.
  EXPECT_EQ((std::vector<std::string>{"applyViewDistance", "applyDynamicLightSettings", "applyMusicVolume",
                                      "applyMusicVolume", "applyMusicVolume"}),
            level.calls);
  level.calls.clear();
  // A reset of this kind runs each of the six hooks once, in this order.
  a.resetSettings(true, false, false);
  EXPECT_EQ((std::vector<std::string>{"setupPostEffects", "applyViewDistance", "applyDynamicLightSettings",
                                      "rebuildClouds", "applyWaterSettings", "applyMusicVolume"}),
            level.calls);
  level.calls.clear();
  level.active = false;
  a.setViewDistance(0.2f);
  a.setSpeechVolume(0.3f);
  a.resetSettings(true, false, false);
  EXPECT_TRUE(level.calls.empty());
  // The reset changes the settings whether or not a level listens: the 0.5 set above is back at
  // 0.75.
  EXPECT_FLOAT_EQ(0.75f, a.getTreesFactor());
  // The level is a local that dies before TearDown destroys the application, so the pointer has to
  // be taken back first.
  a.setLevelState(nullptr);
}

TEST_F(services_test, SoundSystemWithEnvironmentAndListener) {
  app_c& a = start();
  ASSERT_EQ(1u, platform.soundSystems.size());
  const openal_params_c& p = platform.soundSystems[0];
  EXPECT_EQ(64u, p.maxVoices);
  EXPECT_EQ(0u, p.reservedVoices);
  EXPECT_EQ(44100, p.frequency);
  EXPECT_EQ(20, p.refresh);
  // Without system_dll the second library is tried first.
  EXPECT_EQ(openal_fallback_library, p.library);
  EXPECT_EQ(openal_primary_library, p.fallbackLibrary);
  ASSERT_NE(nullptr, a.getEnvironment());
  ASSERT_NE(nullptr, a.getListener());
  EXPECT_NEAR(0.1f, a.getEnvironment()->getCutoffGain(), 1e-6);
  EXPECT_TRUE(a.getEnvironment()->isActive());
  EXPECT_EQ(a.getListener(), a.getSoundSystem()->getListener());
  EXPECT_NE(nullptr, a.getSound());

  mat3x3_c orientation;
  // The third vector is the velocity, after position and orientation.
  a.setListener(vec3_c(1, 2, 3), orientation, vec3_c(4, 5, 6));
  EXPECT_EQ(2.0f, a.getListener()->getPosition().y);
  EXPECT_EQ(6.0f, a.getListener()->getVelocity().z);

  // A null mode gives no new video mode, and 1 turns systemDll on, which puts the primary library
  // first. The count of one live system below shows that the old one was destroyed.
  a.changeVideoAndSound(nullptr, 1);
  EXPECT_TRUE(a.getSettings().sound.systemDll);
  EXPECT_EQ(openal_primary_library, platform.soundSystems.back().library);
  EXPECT_EQ(1, quiet_sound_system_c::alive);
}

TEST_F(services_test, WithoutSoundNothingIsMadeAndTheListenerCallDoesNothing) {
  // Sound can be absent in three ways: switched off by the setting, a factory that throws, and a
  // factory that returns null. All three must leave the application running with the same null
  // services.
  for (int way = 0; way < 3; ++way) {
    const bool switchedOff = way == 0;
    SCOPED_TRACE(switchedOff ? "no_ss" : way == 1 ? "OpenAL fails" : "no sound system");
    putDword(nullptr, "version", 80);
    putDword(nullptr, "no_ss", switchedOff ? 1 : 0);
    platform.soundFails = way == 1;
    platform.soundMissing = way == 2;
    app_c& a = start();
    EXPECT_EQ(nullptr, a.getSoundSystem());
    EXPECT_EQ(nullptr, a.getEnvironment());
    EXPECT_EQ(nullptr, a.getListener());
    EXPECT_EQ(nullptr, a.getSound());
    // Both calls must accept that there is no listener and no sound system.
    a.setListener(vec3_c(1, 2, 3), mat3x3_c(), vec3_c(4, 5, 6));
    a.flushResources();
    EXPECT_EQ(0, quiet_sound_system_c::alive);
  }
}

TEST_F(services_test, ShutdownAndRestartAroundAMovie) {
  app_c& a = start();
  a.shutdownServices();
  EXPECT_EQ(nullptr, a.getRenderer());
  EXPECT_EQ(nullptr, a.getRendererObject());
  EXPECT_EQ(nullptr, a.getSoundSystem());
  EXPECT_EQ(0, quiet_sound_system_c::alive);
  // With the renderer gone, these three calls must return without touching it.
  a.blackFrame();
  a.setFullViewport();
  a.syncRenderer();
  a.restartServices(false);
  EXPECT_NE(nullptr, a.getRenderer());
  EXPECT_NE(nullptr, a.getSoundSystem());
  EXPECT_EQ(2u, platform.renderers.size());
  EXPECT_EQ(2u, platform.soundSystems.size());
  // The desktop is recorded by the first renderer only.
  platform.desktop = display_mode_s{640, 480, 32, 60};
  display_mode_s mode{1024, 768, 16, 0};
  // A mode makes a new renderer, while -1 leaves the sound alone, so the count of sound systems
  // stays at 2.
  a.changeVideoAndSound(&mode, -1);
  EXPECT_EQ(1920, a.getDesktopWidth());
  EXPECT_EQ(1024, platform.renderers.back().mode.width);
  EXPECT_EQ(16, a.getSettings().render.bpp);
  EXPECT_EQ(2u, platform.soundSystems.size());
}

TEST_F(services_test, FailedRendererLeavesNothingBehind) {
  platform.rendererFails = true;
  // The fake records the parameters and then throws, and the exception must pass through start()
  // unchanged in type.
  EXPECT_THROW(start(), std::runtime_error);
  EXPECT_EQ(nullptr, app_c::getInstance());
  EXPECT_EQ(0, quiet_sound_system_c::alive);
  // The settings read so far were not written back.
  uint32_t v = 0;
  EXPECT_FALSE(getDword(nullptr, "version", v));
}

TEST_F(services_test, InstancePointerAndProfilerReport) {
  for (bool cheats : {false, true}) {
    SCOPED_TRACE(cheats);
    // The relative name resolves in the fixture's working folder. A report left from an earlier
    // pass would hide a missing one.
    std::filesystem::remove("profiler.txt");
    putDword(nullptr, "version", 80);
    putDword("debug", "cheats_unlocked", cheats ? 1 : 0);
    app_c& a = start();
    EXPECT_EQ(&a, app_c::getInstance());
    EXPECT_NE(nullptr, a.getProfiler());
    // The report is written on destruction, so the file is checked only after this.
    app.reset();
    EXPECT_EQ(nullptr, app_c::getInstance());
    EXPECT_EQ(cheats, std::filesystem::exists("profiler.txt"));
  }
}

TEST_F(services_test, FailedStartWritesNoProfilerReport) {
  // Cheats are unlocked, so a normal shutdown writes the report; the start-up fails after the
  // profiler was made (a duplicate string id), and its profiler goes without a report.
  putDword(nullptr, "version", 80);
  putDword("debug", "cheats_unlocked", 1);
  // Both lines use id 5, which makes reading the strings fail.
  writeFile("strings.txt", "[a,5]one\n[b,5]two\n");
  std::filesystem::remove("profiler.txt");
  EXPECT_THROW(start(), std::runtime_error);
  EXPECT_EQ(nullptr, app_c::getInstance());
  EXPECT_FALSE(std::filesystem::exists("profiler.txt"));
}

TEST_F(services_test, PhysicsRateIsBoundedWhateverTheSettingHolds) {
  app_c& a = start();
  // The steps are the whole lengths that fit, plus one: at rate 25 a length is 0.04 s, so 0.1 s
  // holds two and gives 3, and 0.08 s holds exactly two and also gives 3. Zero, negative and NaN
  // times give none, and a stored rate below 1 counts as 1.
  struct case_s {
    int stored;
    int rate;
    double elapsed;
    int steps;
  } cases[] = {
      {25, 25, 0.1, 3},      {25, 25, 0.08, 3},     {25, 25, 0.04, 2},  // a whole length takes one more
      {25, 25, 0.001, 1},    {0, 1, 0.5, 1},        {-7, 1, 0.5, 1},       {0, 1, 1.0, 2},
      {100, 100, 0.1, 11},   {2000000000, app_c::maxPhysicsRate, 0.1, app_c::maxPhysicsSubSteps},
      {2000000000, app_c::maxPhysicsRate, 0.05, 11},
      {25, 25, 3600.0, app_c::maxPhysicsSubSteps},  // a long stall
      {25, 25, 0.0, 0},      {25, 25, -1.0, 0},     {25, 25, std::nan(""), 0},
  };
  for (const case_s& c : cases) {
    // Written straight into the settings, so the bounds must be applied when the value is read.
    a.getSettings().general.physicsPf = c.stored;
    EXPECT_EQ(c.rate, a.getPhysicsRate()) << c.stored;
    EXPECT_EQ(c.steps, a.getPhysicsSubSteps(c.elapsed)) << c.stored << " " << c.elapsed;
    EXPECT_LE(a.getPhysicsSubSteps(c.elapsed), app_c::maxPhysicsSubSteps);
  }
}

TEST(app_platform_test, DesktopModeComesFromTheDisplay) {
  // The base platform's desktop: the first display's mode, or zero without a display.
  class renderer_less_platform_c : public app_platform_c {
  public:
    std::unique_ptr<renderer_c> createRenderer(const renderer_params_s&) override { return nullptr; }
  } platform;
  const display_mode_s mode = platform.getDesktopMode();
  // The test has to pass with and without a display, so it only asks that both sizes are zero or
  // neither is.
  EXPECT_EQ(mode.width == 0, mode.height == 0);
  EXPECT_GE(mode.width, 0);
}

TEST_F(services_test, MusicOutlivingItsSoundSystemIsHarmless) {
  // A short silent mono 16-bit WAV file.
  std::string wav = "RIFF";
  // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order.
  auto put32 = [&wav](uint32_t _v) { for (int i = 0; i < 4; ++i) wav += char((_v >> (8 * i)) & 0xFF); };
  auto put16 = [&wav](uint16_t _v) { wav += char(_v & 0xFF); wav += char(_v >> 8); };
  const uint32_t samples = 800;
  // The size counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
  // header, and 1600 bytes of samples.
  put32(36 + samples * 2);
  wav += "WAVEfmt ";
  // PCM, one channel, 8000 samples a second at 2 bytes each, hence 16000 bytes a second and blocks
  // of 2.
  put32(16); put16(1); put16(1); put32(8000); put32(16000); put16(2); put16(16);
  wav += "data";
  put32(samples * 2);
  wav += std::string(samples * 2, '\0');
  writeFile("music.wav", wav);
  app_c& a = start();
  ASSERT_NE(nullptr, a.getSound());
  std::unique_ptr<music_stream_c> music = a.getSound()->createMusic("music.wav");
  ASSERT_NE(nullptr, music);
  // A stream adds one source to the environment and takes it out again when destroyed.
  EXPECT_EQ(1u, a.getEnvironment()->getSources().size());
  music.reset();
  EXPECT_TRUE(a.getEnvironment()->getSources().empty());

  music = a.getSound()->createMusic("music.wav");
  // The stream is kept alive across this, so it now outlasts the environment that it registered
  // with.
  a.changeVideoAndSound(nullptr, 0);  // the environment and its sources are made anew
  EXPECT_TRUE(a.getEnvironment()->getSources().empty());
  // Setting the gain, playing and destroying the stream must not reach into the old environment,
  // nor add a source to the new one.
  music->setGain(0.5f);
  music->play();
  music.reset();
  a.shutdownServices();
}

TEST_F(services_test, PlatformWithoutARendererStopsStartUp) {
  class null_renderer_platform_c : public fake_platform_c {
  public:
    std::unique_ptr<renderer_c> createRenderer(const renderer_params_s&) override { return nullptr; }
  } nothing;
  try {
    // Built directly, because start() would use the fixture's own platform. A null renderer does
    // not throw by itself, so the constructor has to turn it into noRendererError.
    app_c broken(nothing, nullptr, path, false);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(app_c::noRendererError, e.what());
  }
  EXPECT_EQ(0, quiet_sound_system_c::alive);
}
