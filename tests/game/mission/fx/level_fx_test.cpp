// The effects manager inside the level state: the level ticks it, objects reach it through the
// level services, and a change of the sound settings while sounds live is clean.

#include "tests/game/mission/fx/fx_fixture.h"

#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "foundation/script/script.h"
#include "game/mission/fx/state_game_fx_level.h"
#include "game/mission/services/service_bridges.h"
#include "game/objects/collision_masks.h"
#include "game/objects/util/scene_tree.h"
#include "scene/box.h"
#include "scene/scene.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/object_sound_set.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"

namespace {

// A unit that carries a sound set, as every unit class does.
class sounding_unit_c : public game_object_c {
public:
  sounding_unit_c(uint32_t _uid, object_manager_c* _manager)
      : game_object_c(_uid, OBJ_VEHICLE, "unit", nullptr, nullptr, 0, _manager)
  {
  }
  object_sound_set_c sounds;
};

// A game camera that only holds a camera entity.
class plain_view_c : public level_camera_c {
public:
  plain_view_c() : camera(std::make_unique<camera_c>("view")) {}
  camera_c* getCamera() override { return camera.get(); }
  std::unique_ptr<camera_c> camera;
};

}  // namespace

// Runs a level inside an application core of its own, made of fakes, while `app` from the base
// fixture stays the one whose sound settings a test changes.
class level_fx_test : public fx_fixture_c {
protected:
  void SetUp() override
  {
    fx_fixture_c::SetUp();
    // The base fixture's own manager goes first, so the tests work with the one the level makes
    // through `makeEffects`.
    fx.reset();
    writeFile("m.lua", "x = 1\n");
    window_shell_c::setCurrent(&shell);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    level_bridges_s bridges;
    // The level does not exist yet at this point, so the lambda reads `state_game_c::instance`
    // only when it is called, not when it is stored.
    bridges.makeEffects = [] {
      return std::make_unique<fx_manager_c>(std::make_unique<state_game_fx_level_c>(*state_game_c::instance));
    };
    bridges.services.makeCamera = [](int) { return std::make_unique<plain_view_c>(); };
    level = std::make_unique<state_game_c>(std::move(bridges));
    core->changeState("level", const_cast<char*>("m.lua"));
  }
  // Left to the members' destructors, the level and core would go only after the shell pointer is
  // cleared and the base is torn down. The explicit resets put them before both.
  void TearDown() override
  {
    level.reset();
    menu.reset();
    core.reset();
    window_shell_c::setCurrent(nullptr);
    fx_fixture_c::TearDown();
  }
  // The cast holds because `makeEffects` above returns an `fx_manager_c`. Call it only while the
  // level is active: after leaving, `getEffects()` is null.
  fx_manager_c& effects() { return *static_cast<fx_manager_c*>(level->getEffects()); }
  // Ticks first and then advances, so `tickFor(0.2)` from 10.0 ticks at about 10.0, 10.05, 10.10
  // and 10.15. `now` is kept between calls, so game time goes on from where the last call stopped.
  void tickFor(double _seconds)
  {
    for (double end = now + _seconds; now < end; now += 0.05) level->tick(now);
  }

  // Declared before the services and the shell, which are both constructed from it; members are
  // built in declaration order.
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<state_game_c> level;
  double now = 10.0;
};

TEST_F(level_fx_test, TheAdapterAnswersFromTheLevel)
{
  // A second adapter on the same level, apart from the one the level's manager owns, so its
  // answers can be compared with the level directly.
  state_game_fx_level_c adapter(*level);
  ASSERT_NE(level->getViewCamera(0), nullptr);
  EXPECT_EQ(adapter.getViewCamera(), level->getViewCamera(0));
  EXPECT_EQ(adapter.getScene(), level->getScene());
  EXPECT_NE(adapter.getScene(), nullptr);
  EXPECT_EQ(adapter.getWorld(), level->getPhysicsWorld());
  EXPECT_EQ(adapter.getCollideBits(0x800), collisionMaskForCategory(0x800));
  EXPECT_EQ(adapter.getCollideBits(0x80), collisionMaskForCategory(0x80));

  // Bounds come from the game utilities: a piece's geometry without the piece's own placement.
  std::unique_ptr<null_object_c> piece(new null_object_c("piece"));
  aa_box_c fromAdapter, fromUtilities;
  adapter.computeModelBounds(fromAdapter, piece.get());
  computeModelBounds(fromUtilities, piece.get(), false);
  EXPECT_EQ(fromAdapter.isValid(), fromUtilities.isValid());
  // No result is expected for a null piece; the call only has to return.
  adapter.computeModelBounds(fromAdapter, nullptr);
}

TEST_F(level_fx_test, TheLevelTicksItsEffectsManager)
{
  ASSERT_NE(level->getEffects(), nullptr);
  vfx_def_c def = visual();
  def.cut_dist = 0.0f;  // this level has no camera yet
  const int uid = level->getEffects()->startVisual(def, nullptr);
  ASSERT_NE(uid, 0);
  EXPECT_EQ(effects().findVisual(uid)->start_time, level->getGameTime());
  // The visual must outlive the first second and be gone after three in total, so its life ends
  // somewhere between these two checks.
  tickFor(1.0);
  EXPECT_NE(effects().findVisual(uid), nullptr);
  tickFor(2.0);
  EXPECT_EQ(effects().findVisual(uid), nullptr);
  // Leaving the level empties it.
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getEffects(), nullptr);
}

TEST_F(level_fx_test, ASoundChangeWhileSoundsLiveIsCleanAndLoopsComeBack)
{
  writeFile("unit.lua",
            "engine_layers = { 'engine' }\n"
            "engine = { snd = 'loop.wav', snd_cut_dist = 100000 }\n"
            "machine_gun_sounds = { snd1 = 'loop.wav', snd2 = 'loop.wav', snd3 = 'shot.wav',"
            " snd4 = 'shot.wav', snd5 = 'loop.wav', barrels_rotation_max_speed = 2 }\n"
            "machine_gun_sounds_3d = { snd = 'loop.wav', snd_cut_dist = 0 }\n");
  script_c script;
  script.load("unit.lua");
  // The tables become globals only when the loaded chunk runs, so this has to come before
  // `readScript`.
  script.call(nullptr, 0);
  // The test holds a plain pointer and does not delete the unit; the last check relies on it going
  // away when the level is left.
  auto* unit = new sounding_unit_c(500, level->getObjects());
  unit->sounds.readScript(unit, script, 0);
  const int gunLoop = unit->sounds.getGunEffectUid();
  ASSERT_NE(gunLoop, 0);

  sfx_def_c loop = sound("loop.wav", true);
  loop.snd_cut_dist = 0.0f;
  sfx_def_c shot = sound("shot.wav", false);
  shot.snd_cut_dist = 0.0f;
  // The loop's uid is kept because the same entry is looked up again after the change. The
  // one-shot only has to start.
  const int loopUid = effects().startSound(loop, 0, 1.0f);
  ASSERT_NE(effects().startSound(shot, 0, 1.0f), 0);
  tickFor(0.2);
  unit->sounds.update(true, 0.5f, 0.0f);

  app->changeVideoAndSound(nullptr, 0);
  environment_c* fresh = app->getEnvironment();
  ASSERT_NE(fresh, nullptr);
  // The entry is still found under its old uid and only its source is gone, which is what lets the
  // loop come back later.
  EXPECT_EQ(effects().findSound(loopUid)->source, nullptr);
  EXPECT_EQ(unit->sounds.getGunSource(0), nullptr);

  // The sources return in the level's ticks and the unit's own update, so both run before the
  // checks below.
  tickFor(0.2);
  unit->sounds.update(true, 0.5f, 0.0f);
  ASSERT_NE(effects().findSound(loopUid)->source, nullptr);
  EXPECT_EQ(effects().findSound(loopUid)->source->getRoom(), fresh);
  EXPECT_TRUE(effects().findSound(loopUid)->source->isPlaying());
  ASSERT_NE(effects().findSound(gunLoop)->source, nullptr);
  EXPECT_EQ(effects().findSound(gunLoop)->source->getRoom(), fresh);
  ASSERT_NE(unit->sounds.getGunSource(0), nullptr);
  EXPECT_EQ(unit->sounds.getGunSource(0)->getRoom(), fresh);
  // A sound started after the change gets its source in the new environment at once, with no tick
  // in between.
  const int later = effects().startSound(loop, 0, 1.0f);
  EXPECT_EQ(effects().findSound(later)->source->getRoom(), fresh);

  // The unit goes with the level, and its loop with it.
  core->changeState("menu", nullptr);
  EXPECT_TRUE(object_sound_set_c::getLiveSets().empty());
}
