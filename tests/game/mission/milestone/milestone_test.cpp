// The first playable loop on the shipped data: the level runs "levels/initialize.lua", a hangar
// made from "units/demo_hangar.lua" stands before the view-0 camera, a unit of the other side
// shoots it with its machine gun until it dies, and then the wreck stands where the hangar stood,
// its boom effect runs, the level's death handler runs once and the explosion is heard.
// Drawn through the Direct3D renderer on a hidden window; heard through OpenAL-soft's wave writer.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "app/sound/openal_api.h"
#include "app/sound/sound_system.h"
#include "foundation/script/script.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/fx/state_game_fx_level.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/object_collisions.h"
#include "game/objects/units/building.h"
#include "game/objects/weapons/weapon_library.h"
#include "game/objects/weapons/weapon_system.h"
#include "platform/window/window.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/object/device_platform.h"
#include "tests/game/mission/fakes.h"
#include "tests/app/sound/wave_output.h"

namespace {

constexpr int W = 64, H = 48;

using wave_output::OUTPUT_RATE;

wave_output::environment_c* const output =
    static_cast<wave_output::environment_c*>(::testing::AddGlobalTestEnvironment(new wave_output::environment_c("")));
const std::string& waveFile() { return output->waveFile(); }

// The recorded mix, interleaved 16-bit stereo, as the loudness of its left channel over time.
std::vector<int16_t> readMix() { return wave_output::readSamples(waveFile()); }

// Root mean square of the left channel over [_from, _to) seconds, as a fraction of full scale.
double loudness(const std::vector<int16_t>& _mix, double _from, double _to)
{
  const size_t frames = _mix.size() / 2;
  const size_t first = std::min(frames, size_t(std::max(0.0, _from) * OUTPUT_RATE));
  const size_t last = std::min(frames, size_t(std::max(0.0, _to) * OUTPUT_RATE));
  if (last <= first) return 0.0;
  double sum = 0.0;
  for (size_t f = first; f < last; ++f) {
    const double v = _mix[2 * f] / 32768.0;
    sum += v * v;
  }
  return std::sqrt(sum / double(last - first));
}

// The device platform with the real OpenAL sound system (its wave writer, above).
class sounding_platform_c : public device_platform_c {
public:
  using device_platform_c::device_platform_c;
  std::unique_ptr<sound_system_c> createSoundSystem(const openal_params_c& _params) override
  {
    openal_params_c params = _params;
    params.library = openal_primary_library;
    return app_platform_c::createSoundSystem(params);
  }
};

// A unit of the other side that owns a machine gun.
class gunner_c : public game_object_c {
public:
  gunner_c(uint32_t _uid, script_c& _script, object_manager_c* _manager)
      : game_object_c(_uid, OBJ_VEHICLE, "gunner", &_script, nullptr, 0, _manager)
  {
  }
  ~gunner_c() override { weapons.clear(); }
  weapon_system_c weapons;
};

class milestone_test : public app_fixture_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("milestone test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override
  {
    app_fixture_c::SetUp();
    // The shipped data the level reads, beside the fixture's own settings files.
    for (const char* folder : {"levels", "units", "models", "effects", "sounds"})
      std::filesystem::copy(std::filesystem::path(VO_GAME_DATA_DIR) / folder, dir / "work" / folder,
                            std::filesystem::copy_options::recursive);
    writeFile("m.lua", "deaths = 0\nfunction onObjectDeath_hangar(uid, shooter) deaths = deaths + 1 end\n");
    registerObjectTypes();
  }

  std::vector<uint32_t> backBuffer()
  {
    d3d_renderer_c& renderer = *devicePlatform.device;
    return screen_test::readTargetPixels(*renderer.getDevice(), renderer.getBackBuffer(), W, H);
  }
  uint32_t centre() { return backBuffer()[(H / 2) * W + W / 2]; }

  static inline std::unique_ptr<window_c> window_;
  sounding_platform_c devicePlatform{*window_};
};

int red(uint32_t _argb) { return int((_argb >> 16) & 0xFF); }
int green(uint32_t _argb) { return int((_argb >> 8) & 0xFF); }

TEST_F(milestone_test, AHangarFromItsScriptIsShotDownShowsItsWreckRunsItsHandlerAndIsHeardExploding)
{
  call_log_t log;
  app_core_services_c services{log, devicePlatform};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  double killedAt = -1.0;  // seconds of the mix recorded when the hangar died
  {
    application_c core(services, false);
    ASSERT_NE(devicePlatform.device, nullptr);
    test_state_c menu("menu", log);
    level_bridges_s bridges;
    bridges.makeEffects = [] {
      return std::make_unique<fx_manager_c>(std::make_unique<state_game_fx_level_c>(*state_game_c::instance));
    };
    recording_camera_c* cameras[2] = {nullptr, nullptr};
    installRecordingCameras(bridges, log, cameras);
    state_game_c level(std::move(bridges));
    core.changeState("level", const_cast<char*>("m.lua"));
    ASSERT_NE(cameras[0], nullptr);

    // The play area runs "levels/initialize.lua" and hands its tables to the level's services.
    level.gameArea(vec3_c(-2000, -500, -2000), vec3_c(2000, 1500, 2000));
    const bullet_type_c* bullet = level.getBulletManager()->getType(1);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(600.0f, bullet->speed);
    ASSERT_NE(level.getWeaponLibrary()->getMachineGun(1), nullptr);
    EXPECT_EQ(1, level.getWeaponLibrary()->getMachineGun(1)->bullet);
    EXPECT_NE(level.getCollisions()->getEffects(3, 2), nullptr);
    auto* fx = dynamic_cast<fx_manager_c*>(level.getEffects());
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(3u, fx->getVisualDefinitions().size());
    EXPECT_EQ("effects/explosion.ent", fx->getVisualDefinitions()[0].effect_file);

    // The sun that a level's ambient scene gives, shining the way the camera looks.
    light_c* sun = level.getScene()->addLight(new light_c("sun"));
    sun->setType(light_c::TYPE_DISTANT);
    sun->enableLightFlags(light_c::DIFFUSE);
    sun->setColor(color_c(1, 1, 1));
    sun->setIntensity(1.0f);

    // The hangar 60 before the camera, which looks along +z from the origin.
    object_manager_c& objects = *level.getObjects();
    const vec3_c at(0, 0, 60);
    auto* hangar = dynamic_cast<building_c*>(
        objects.spawnObject("hangar", "units/demo_hangar.lua", nullptr, &at, nullptr, nullptr, 1));
    ASSERT_NE(hangar, nullptr);
    EXPECT_EQ(1, hangar->getIFF());
    ASSERT_NE(hangar->getEntity(), nullptr);

    script_c gunnerScript;
    gunnerScript.load("gunner.lua", nullptr, "energy = 50 category = 8 machine_gun = 1\n");
    gunnerScript.call(nullptr, 0);
    const uint32_t uid = objects.getNextUid();
    objects.setNextUid(uid + 1);
    auto* gunner = new gunner_c(uid, gunnerScript, &objects);
    gunner->setIFF(-1);
    gunner->setPosition(vec3_c(0, -2, 5));
    gunner->weapons.readScript(gunner, gunnerScript);
    ASSERT_TRUE(gunner->weapons.hasMachineGun());

    // Ticks follow the real clock, so the sound heard matches the game time.
    double now = 10.0;
    const auto tick = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      level.tick(now += 0.02);
    };
    // The level fades in over its first quarter second of game time.
    while (level.getGameTime() < 0.5) tick();
    const uint32_t standing = centre();
    EXPECT_GT(green(standing), red(standing) + 40) << std::hex << standing;

    for (int i = 0; i < 500 && hangar->isAlive(); ++i) {
      gunner->weapons.fireMachineGuns(at, nullptr, nullptr, 0, nullptr);
      tick();
    }
    ASSERT_FALSE(hangar->isAlive()) << "energy " << hangar->getEnergy();
    killedAt = double(wave_output::recordedFrames(waveFile())) / OUTPUT_RATE;

    // The wreck replaces the hangar and the boom plays.
    EXPECT_EQ(3, hangar->getBody().getModelState());
    ASSERT_NE(hangar->getEntity(), nullptr);
    EXPECT_EQ("demo_hangar_wreck", hangar->getEntity()->getName());
    bool boom = false;
    for (const auto& visual : fx->getVisuals())
      boom = boom || visual.second->effect_file == "effects/explosion.ent";
    EXPECT_TRUE(boom);
    bool boomSound = false;
    for (const auto& sound : fx->getSounds()) boomSound = boomSound || sound.second->sound_file == "sounds/explosion.wav";
    EXPECT_TRUE(boomSound);

    for (int i = 0; i < 60; ++i) tick();
    EXPECT_EQ(1, level.getScript()->getInt("deaths", 0));
    const uint32_t wrecked = centre();
    EXPECT_GT(red(wrecked), green(wrecked) + 40) << std::hex << wrecked;

    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);

  // The application and its sound system are gone: the mix is complete.
  const std::vector<int16_t> mix = readMix();
  ASSERT_GT(killedAt, 0.0);
  const double seconds = double(mix.size() / 2) / OUTPUT_RATE;
  ASSERT_GT(seconds, killedAt + 0.8) << "too little recorded";
  const double before = loudness(mix, 0.0, killedAt - 0.3);
  const double after = loudness(mix, killedAt, killedAt + 0.8);
  EXPECT_LT(before, 0.01);
  EXPECT_GT(after, 0.02);
  EXPECT_GT(after, 5.0 * before);
}

}  // namespace
