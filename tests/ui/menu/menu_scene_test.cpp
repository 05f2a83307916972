// The menu's background scene and its animations, the plane preview and the plane placed in the
// background, the plane choosers, level texts, spoken briefings, the squadron board and the credit
// boxes, over a real pilot-profile manager and scene files written to a scratch folder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/object/app_strings.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"
#include "foundation/text/told_line.h"
#include "game/mission/profile/players.h"
#include "game/objects/util/scene_tree.h"
#include "scene/emitter.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "tests/app/object/app_fixture.h"
#include "tests/platform/system/environment_guard.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/menu/menu_app_fixture.h"
#include "ui/gui/button.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget.h"

using namespace menu_test;

namespace {
namespace menu_scene {

// Each entry is a section name, a numeric id and the text. Code finds texts by id, so the ids here
// must agree with those used below: 801 and 802 are level names, 851 and 852 briefings, 700 and
// 701 the text of planes/a. Rank n is read at 911 + n and wingman n at 929 + n. The bar in the
// first briefing comes out as a line break in the text box.
const char* const STRINGS =
    "[NAME1,801]First Strike\n[NAME2,802]Second Wave\n[BRIEF1,851]Fly north|Come back\n[BRIEF2,852]Stay\n"
    "[PLANE,700]Hawk\n[DESC,701]A fast fighter\n"
    "[ALIVE,628]Alive\n[DEAD,629]Missing\n[R0,911]Private\n[R1,912]Sergeant\n[R2,913]Major\n"
    "[P1,930]Wingman One\n[P2,931]Wingman Two\n[P3,932]Wingman Three\n"
    "[P4,933]W4\n[P5,934]W5\n[P6,935]W6\n[P7,936]W7\n[P8,937]W8\n[P9,938]W9\n[P10,939]W10\n[P11,940]W11\n"
    "[P12,941]W12\n[P13,942]W13\n[P14,943]W14\n[P15,944]W15\n[P16,945]W16\n"
    "[START,18]Start mission\n[CHOOSE,76]Choose plane\n";

// Builds one widget element for a page. All widgets get the same rectangle, since these tests look
// widgets up by name and not by place. The extra markup goes in after the rectangle, and nothing
// is escaped, so names and extras must already be valid XML.
std::string widget(const char* _type, const std::string& _name, const std::string& _extra = "") {
  return std::string("<widget type='") + _type + "'><name>" + _name + "</name>" + rect(0, 0, 300, 20) + _extra +
         "</widget>";
}

// The tables refer to each other by name: level_descriptions lists group tables, and a group's
// fields name further tables. Group 'bare' leaves out names, briefings and planes, which gives the
// tests their error cases. Only planes/a has an entry in plane_params: its preview script is
// planes/a_view and it turns at 0.5, while the other planes fall back to their own name and to
// jet_rot_speed, 0.25.
const char* const MENU_LUA =
    "menu_file = 'menu/main.xml'\n"
    "level_descriptions = { 'camp', 'bare' }\n"
    "camp = { name = 'campaign1', levels = 'camp_levels', names = 'camp_names', briefings = 'camp_briefs',\n"
    "         gfxs = 'camp_gfxs', planes = 'camp_planes', special_back_anim = 'camp_anims' }\n"
    "camp_levels = { 'levels/one.lua', 'levels/two.lua' }\n"
    "camp_names = { 801, 802 }\n"
    "camp_briefs = { 851, 852 }\n"
    "camp_gfxs = { 'menu/one.png', 'menu/two.png' }\n"
    "camp_planes = { 'four' }\n"
    "camp_anims = { '', '' }\n"
    "four = { 'planes/a', 'planes/b', 'planes/c', 'planes/d' }\n"
    "bare = { name = 'bare', levels = 'bare_levels', gfxs = 'camp_gfxs' }\n"
    "bare_levels = { 'levels/bare.lua' }\n"
    "plane_params = { 'pa' }\n"
    "pa = { file = 'planes/a', name = 700, desc = 701, rot_speed = 0.5, object = 'planes/a_view' }\n"
    "jet_rot_speed = 0.25\n";

// Animations are listed as pairs of name and mode, and each name points to a table of start and
// end times. Here 0 to 2 and then 10 back to 8 last two seconds each, four in all. 'Idle' repeats
// a name in other letters, 'empty' has no table, and the mode 0 of 'late' ends the list before
// 'never', whose table exists but must not be read.
const char* const BACKGROUND_LUA =
    "background_animations_file = 'menu/back.scn'\n"
    "background_animations_times = { 'idle', 2, 'swing', 3, 'Idle', 1, 'once', 1, 'empty', 2, 'late', 0,\n"
    "                                'never', 2 }\n"
    "idle = { 0, 2, 10, 8 }\n"
    "swing = { 0, 2, 10, 8 }\n"
    "once = { 0, 2, 10, 8 }\n"
    "never = { 1, 2 }\n"
    "background_animations_objects = { 'flag', 'tree' }\n";

// Adds a real pilot-profile manager to the menu fixture, along with helpers that write menu files,
// move the clock and inspect the background scene. A test writes its scenes and preview scripts
// first and then calls loaded(), because loading the menu already reads them.
class menu_scene_test : public menu_app_fixture_c {
protected:
  menu_scene_test() : menu_app_fixture_c(STRINGS) {}
  void SetUp() override {
    menu_app_fixture_c::SetUp();
    // The manager must exist before the next lines ask it for the selected plane. That plane's
    // preview has to be on disk before any test loads a menu with a background, as loading places
    // the plane in the scene and a missing preview script throws.
    players.reset(new players_c());
    players->initialize();
    // The profile's first plane is shown in the background.
    writePlanePreview(players->getSelectedPlane().c_str(), "planes/first.nob");
  }
  void TearDown() override {
    // The core goes first, while the profile manager still exists, and the base fixture cleans up
    // last.
    core.reset();
    players.reset();
    menu_app_fixture_c::TearDown();
  }

  // The menu with the given extra lines of menu.lua and pages, loaded and started on its first page.
  game_menu_c& loaded(const std::string& _lua, const std::string& _pages) {
    // The extra lines come after the common ones, so an assignment to a global already set there
    // replaces it. Tests use this to swap camp_anims or level_descriptions without repeating the
    // rest.
    write("menu/menu.lua", std::string(MENU_LUA) + _lua);
    write("menu/main.xml", "<menu>" + _pages + "</menu>");
    game_menu_c& menu = startedMenu();
    // Drops whatever was reported while loading, so that a later takeErrors() returns only the
    // lines caused by the test's own calls.
    takeErrors();
    return menu;
  }
  static std::string page(const char* _name, const std::string& _widgets = "") {
    return std::string("<page><name>") + _name + "</name>" + _widgets + "</page>";
  }
  // The background scene: the camera "eye", the anchor "select_plane", two flags and a tree.
  void writeBackground(const std::string& _name) {
    // With the Lua prefixes 'flag' and 'tree', the two flags and the tree are picked as animated
    // objects, while "house" matches neither. A count of three therefore shows that the choice is
    // made by prefix and does not take in everything.
    writeScene(_name, {new null_object_c("select_plane"), new null_object_c("flag_1"), new null_object_c("flag_2"),
                       new null_object_c("tree"), new null_object_c("house")});
  }
  // The cast is unchecked: the class name passed as text must fit T, or the pointer is used as the
  // wrong type. A widget that is not found stays null through the cast, so callers see that as a
  // null result.
  template <class T>
  static T* find(game_menu_c& _menu, const char* _class, const char* _name) {
    return static_cast<T*>(_menu.findWidget(_menu.menuApp.get(), _class, _name));
  }
  // Moves the test clock and lets the core take it over. This does not draw the menu, so animation
  // clocks stay where they are until the test calls draw() itself.
  void tickSeconds(double _seconds) {
    advanceSeconds(_seconds);
    core->tick();
  }
  // The children of the anchor named the marker.
  static int markedPlanes(entity_c* _anchor) {
    // Looks at direct children only. One marked child means that a new plane replaced the old one;
    // two would mean that the earlier copy was left behind.
    int count = 0;
    for (int i = 0; i < _anchor->countChildren(); ++i)
      if (_anchor->getChild(i)->getName() == game_menu_c::PLANE_MARKER) ++count;
    return count;
  }

  environment_guard_c guard;
  std::unique_ptr<players_c> players;
};

// --- Background animations.

TEST(menu_background_animation, SegmentsPlayInTurnAndTheModeDecidesWhatFollowsTheEnd) {
  struct case_s {
    int mode;
    float t;
    float scene;
  };
  // With a length of 4, t = 3 is one second into the second segment, so 10 - 1 = 9. Mode 2 loops:
  // 5 wraps to 1 and 11 to 3, yet exactly 4 still gives the end value 8. Mode 3 runs back and
  // forth: 5 mirrors to 8 - 5 = 3, giving 9, and 7.5 mirrors to 0.5, while 8.5 is already half a
  // second into the next forward run. Mode 1, and the unlisted mode 7, hold the last value.
  const case_s cases[] = {
      {2, 1, 1},   {2, 3, 9},   {2, 5, 1},   {2, 4, 8},  {3, 5, 9},   {3, 7.5f, 0.5f},
      {3, 8.5f, 0.5f}, {1, 4, 8}, {1, 100, 8}, {7, 4.5f, 8}, {1, 0, 0}, {1, 2.5f, 9.5f},
      {2, 9, 1},   {2, 11, 9},  // a loop past twice its length
  };
  game_menu_c::background_animation_s animation;
  animation.segments = {{0, 2}, {10, 8}};
  // The duration is kept beside the segments and has to equal the sum of their lengths, counted
  // without sign: 2 for 0 to 2 and 2 for 10 to 8. It is filled in by hand here because no menu is
  // loaded.
  animation.duration = 4;
  for (const case_s& c : cases) {
    animation.mode = c.mode;
    EXPECT_NEAR(c.scene, game_menu_c::animationSceneTime(animation, c.t), 1e-5) << c.mode << " " << c.t;
  }
  // An animation without segments has no length to wrap by, so even in loop mode the result must
  // be 0, both at the start and later.
  game_menu_c::background_animation_s empty;
  empty.mode = 2;
  EXPECT_EQ(0, game_menu_c::animationSceneTime(empty, 0));
  EXPECT_EQ(0, game_menu_c::animationSceneTime(empty, 5));
}

TEST_F(menu_scene_test, TheAnimationsOfMenuLuaKeepTheFirstOfANameAndEndAtModeZero) {
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  EXPECT_EQ("menu/back.scn", menu.backgroundAnimationsFile);
  // The Lua text names no anchor, so the built-in default name is used once a background file is
  // given.
  EXPECT_EQ(game_menu_c::DEFAULT_SELECT_PLANE, menu.selectPlaneEntity);
  ASSERT_EQ(4u, menu.backgroundAnimations.size());  // idle, swing, once, empty: "Idle" repeats, "late" ends
  EXPECT_TRUE(menu.backgroundAnimations["empty"].segments.empty());
  // Looking up "IDLE" finds the entry written as 'idle', so the map ignores letter case. The mode
  // is 2, from the first entry; had the later 'Idle' won, it would be 1.
  EXPECT_EQ(2, menu.backgroundAnimations["IDLE"].mode);
  EXPECT_EQ(3, menu.backgroundAnimations["swing"].mode);
  EXPECT_FLOAT_EQ(4, menu.backgroundAnimations["once"].duration);
  EXPECT_EQ(2u, menu.backgroundAnimations["idle"].segments.size());
  // count() is used because the index operator would add the missing entry and so spoil the check.
  EXPECT_EQ(0u, menu.backgroundAnimations.count("never"));
  ASSERT_EQ(2u, menu.backgroundObjectNames.size());
  EXPECT_EQ("tree", menu.backgroundObjectNames[1]);
}

TEST_F(menu_scene_test, ASegmentArrayEndsAtItsFirstIncompletePair) {
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded("background_animations_file = 'menu/back.scn'\n"
                             "background_animations_times = { 'odd', 2, 'stop', 1 }\n"
                             "odd = { 0, 2, 5 }\nstop = { 1, 3, -1, 4, 6, 7 }\n",
                             page("Main"));
  // In { 0, 2, 5 } the 5 has no partner and is dropped, which leaves one segment of length 2.
  ASSERT_EQ(1u, menu.backgroundAnimations["odd"].segments.size());
  EXPECT_FLOAT_EQ(2, menu.backgroundAnimations["odd"].duration);
  // A -1 in either place of a pair ends the list.
  ASSERT_EQ(1u, menu.backgroundAnimations["stop"].segments.size());
  // Only 1 to 3 counts, a length of 2. Had reading gone on after the -1, the pair 6 and 7 would
  // have added another second.
  EXPECT_FLOAT_EQ(2, menu.backgroundAnimations["stop"].duration);
}

TEST_F(menu_scene_test, WithoutABackgroundFileNoOtherKeyIsRead) {
  game_menu_c& menu = loaded("background_animations_times = { 'idle', 2 }\nidle = { 0, 1 }\n"
                             "background_animations_objects = { 'flag' }\n",
                             page("Main"));
  EXPECT_TRUE(menu.backgroundAnimations.empty());
  EXPECT_TRUE(menu.backgroundObjectNames.empty());
  // The anchor name stays empty too. The default name is filled in only along with a background
  // file.
  EXPECT_TRUE(menu.selectPlaneEntity.empty());
  EXPECT_FALSE(menu.backgroundScene);
}

// A switch passes through three clock states. playBackAnim sets CLOCK_SWITCHED, the next draw
// turns that into CLOCK_ARMED, and the draw after it stores the real start time. Until then, a
// further switch is refused unless it is forced.
TEST_F(menu_scene_test, ASecondSwitchInOneFrameNeedsForceAndNothingSwitchesInGame) {
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  menu.playBackAnim("idle", false);
  menu.playBackAnim("swing", false);
  EXPECT_EQ(&menu.backgroundAnimations["idle"], menu.currentAnimation);
  // Force replaces an animation that has not been drawn yet, and the clock goes back to the first
  // state for the new one.
  menu.playBackAnim("swing", true);
  EXPECT_EQ(&menu.backgroundAnimations["swing"], menu.currentAnimation);
  EXPECT_EQ(game_menu_c::CLOCK_SWITCHED, menu.animationStart);
  // Armed by a frame but not yet running, it still ignores a switch without force.
  menu.draw();
  ASSERT_EQ(game_menu_c::CLOCK_ARMED, menu.animationStart);
  menu.playBackAnim("idle", false);
  EXPECT_EQ(&menu.backgroundAnimations["swing"], menu.currentAnimation);
  EXPECT_EQ(game_menu_c::CLOCK_ARMED, menu.animationStart);
  // Once it ran, a switch without force is taken; an unknown name or the current one changes nothing.
  menu.draw();
  menu.playBackAnim("unknown", false);
  menu.playBackAnim("swing", false);
  EXPECT_EQ(&menu.backgroundAnimations["swing"], menu.currentAnimation);
  // A running clock holds its start time. Had naming the current animation again been taken as a
  // switch, the clock would read CLOCK_SWITCHED and the camera would jump back to the start.
  EXPECT_NE(game_menu_c::CLOCK_SWITCHED, menu.animationStart);
  menu.playBackAnim("idle", false);
  EXPECT_EQ(&menu.backgroundAnimations["idle"], menu.currentAnimation);

  // In game even a forced switch is ignored, so the current animation stays as it was.
  menu.inGame = true;
  menu.playBackAnim("once", true);
  EXPECT_EQ(&menu.backgroundAnimations["idle"], menu.currentAnimation);
}

// Two clocks run side by side: one for the camera, restarted by playBackAnim, and one for the
// animated objects, restarted only by a new scene. Both need two draws to get going, which is why
// the draws below cannot be merged or left out.
TEST_F(menu_scene_test, TheCameraFollowsTheAnimationClockAndTheObjectsTheirOwn) {
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  ASSERT_TRUE(menu.backgroundScene);
  // The objects are found by the start of their names.
  ASSERT_EQ(3u, menu.backgroundObjects.size());
  camera_c* camera = menu.backgroundScene->getCamera(0);
  menu.draw();  // objects clock armed
  tickSeconds(1);
  menu.draw();  // objects clock starts now
  EXPECT_FLOAT_EQ(0, menu.backgroundObjects[0]->getTime());
  menu.playBackAnim("idle", true);
  tickSeconds(1);
  menu.draw();  // switched -> armed: time 0
  EXPECT_FLOAT_EQ(0, camera->getTime());
  EXPECT_NEAR(1, menu.backgroundObjects[0]->getTime(), 1e-3);
  menu.draw();  // armed -> running from now
  EXPECT_FLOAT_EQ(0, camera->getTime());
  tickSeconds(3);
  menu.draw();
  // Three seconds into 'idle' is one second into its segment from 10 to 8, so the camera stands at
  // 9. The objects take plain elapsed time without segments: the one second before and these three
  // make 4.
  EXPECT_NEAR(9, camera->getTime(), 1e-3);
  EXPECT_NEAR(4, menu.backgroundObjects[2]->getTime(), 1e-3);

  // A newly chosen scene restarts the objects' clock; nothing is drawn in game.
  writeBackground("menu/other.scn");
  menu.backgroundAnimationsFile = "menu/other.scn";
  menu.chooseBackgroundScene();
  EXPECT_EQ(game_menu_c::CLOCK_SWITCHED, menu.objectsStart);
  EXPECT_EQ("menu/other.scn", menu.loadedBackground);
  // The clock staying at CLOCK_SWITCHED shows that the background was not stepped, because any
  // draw of it would have armed the clock.
  menu.inGame = true;
  menu.draw();
  EXPECT_EQ(game_menu_c::CLOCK_SWITCHED, menu.objectsStart);
}

TEST_F(menu_scene_test, TheBackgroundIsLoadedOnceOutOfGameAndDrawnThroughTheFullViewport) {
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  ASSERT_TRUE(menu.backgroundScene);
  ASSERT_TRUE(platform.lastRenderer);
  renderer_c& renderer = *platform.lastRenderer;
  float full[5], now[5];
  // The expected five values are read back from the renderer and not written out as numbers. The
  // viewport is then set to something else, so they can match again only if drawBackground()
  // restores them.
  app->setFullViewport();
  renderer.getViewport(full[0], full[1], full[2], full[3], full[4]);
  renderer.setViewport(0.1f, 0.2f, 0.3f, 0.4f, 2.0f);
  const int renders = platform.lastRenderer->count("renderLayers");
  // Two draws take the objects' clock from switched through armed to a real start time, so the
  // check further down compares a running clock.
  menu.drawBackground();
  menu.drawBackground();
  // The background is rendered, through the full viewport whatever was set before.
  EXPECT_GT(platform.lastRenderer->count("renderLayers"), renders);
  renderer.getViewport(now[0], now[1], now[2], now[3], now[4]);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(full[i], now[i]) << i;

  // The same name again keeps the scene and the objects' clock.
  const scene_c* scene = menu.backgroundScene.get();
  const double objectsStart = menu.objectsStart;
  ASSERT_NE(game_menu_c::CLOCK_SWITCHED, objectsStart);
  menu.chooseBackgroundScene();
  EXPECT_EQ(scene, menu.backgroundScene.get());
  EXPECT_EQ(objectsStart, menu.objectsStart);

  // In game another name releases the scene and loads none.
  writeBackground("menu/other.scn");
  menu.backgroundAnimationsFile = "menu/other.scn";
  menu.inGame = true;
  menu.chooseBackgroundScene();
  EXPECT_FALSE(menu.backgroundScene);
  EXPECT_EQ("", menu.loadedBackground);

  // Resetting forgets the animations and the current one.
  menu.inGame = false;
  menu.playBackAnim("idle", true);
  ASSERT_TRUE(menu.currentAnimation);
  // The current animation points into the animation map, so the two must be cleared together, or
  // the pointer would refer to a removed entry.
  menu.resetBackground();
  EXPECT_EQ(nullptr, menu.currentAnimation);
  EXPECT_TRUE(menu.backgroundAnimations.empty());
  EXPECT_EQ(game_menu_c::CLOCK_SWITCHED, menu.animationStart);
}

TEST_F(menu_scene_test, NetworkPagesShowTheDefaultBackgroundOverTheMissionsSpecialOne) {
  writeBackground("menu/back.scn");
  writeBackground("menu/special.scn");
  // The later camp_anims replaces the common one: the first mission gets its own scene, while the
  // empty text for the second stands for no special scene.
  game_menu_c& menu =
      loaded(std::string(BACKGROUND_LUA) + "camp_anims = { 'menu/special.scn', '' }\n", page("Main") + page("Server"));
  EXPECT_EQ("menu/special.scn", menu.loadedBackground);
  menu.goToPage("Server");
  // A page change reaches the background through the menu's per-frame update. Passing 0 lets no
  // time go by, so only the choice of scene is exercised.
  menu.update(0);
  EXPECT_EQ("menu/back.scn", menu.loadedBackground);
  menu.goToPage("Main");
  menu.update(0);
  EXPECT_EQ("menu/special.scn", menu.loadedBackground);
  menu.unloadMenu();
  EXPECT_FALSE(menu.backgroundScene);
  EXPECT_TRUE(menu.loadedBackground.empty());
}

TEST_F(menu_scene_test, WithoutTheCampaignGroupEachFrameShowsTheDefaultBackgroundSilently) {
  writeBackground("menu/back.scn");
  // Replacing level_descriptions leaves only 'bare' listed, so the group called campaign1 cannot
  // be found. The search for a special animation has to fall back to the default scene without a
  // menu error line, and repeated updates must stay quiet as well.
  game_menu_c& menu = loaded(std::string(BACKGROUND_LUA) + "level_descriptions = { 'bare' }\n", page("Main"));
  for (int frame = 0; frame < 3; ++frame) menu.update(0);
  EXPECT_EQ("menu/back.scn", menu.loadedBackground);
  EXPECT_EQ("", takeErrors());
}

TEST_F(menu_scene_test, AFileHoldingNoSceneGivesNoBackgroundAndAMissingOneFails) {
  // A file with a single null object loads correctly, but its root is not a scene.
  null_object_c lonely("lonely");
  lonely.save("menu/lonely.scn");
  game_menu_c& menu = loaded("background_animations_file = 'menu/lonely.scn'\n", page("Main"));
  EXPECT_FALSE(menu.backgroundScene);
  // The name is recorded although no scene came of it, so loadedBackground alone does not tell
  // whether there is a scene to draw. The draw that follows has to cope with none.
  EXPECT_EQ("menu/lonely.scn", menu.loadedBackground);
  menu.draw();
  menu.backgroundAnimationsFile = "menu/missing.scn";
  EXPECT_ANY_THROW(menu.chooseBackgroundScene());
  // A path leading out of the data folder throws just as a missing file does.
  menu.backgroundAnimationsFile = "../outside.scn";
  EXPECT_ANY_THROW(menu.chooseBackgroundScene());
}

// --- The plane preview and the plane in the background.

TEST_F(menu_scene_test, ThePreviewTurnsWithTheApplicationTimeAndHidesFastRotors) {
  // The script carries the name planes/a_view because the entry for planes/a in plane_params
  // points there. Its placement_y ends up as the model's height and its placement_a as the pitch.
  writePlanePreview("planes/a_view", "planes/a.nob", "placement_y = 2\nplacement_a = 0.3\n");
  game_menu_c& menu = loaded("", page("Main"));
  players->selectPlane("planes/a");
  game_menu_c::plane_preview_s* preview = menu.getPlanePreview("planes/a");
  ASSERT_TRUE(preview && preview->model && preview->camera);
  EXPECT_FLOAT_EQ(2, preview->model->getTranslation().y);
  EXPECT_FLOAT_EQ(0.3f, preview->model->getRotation().p);
  aggregate_c* model = preview->model->asAggregate();
  ASSERT_TRUE(model);
  ASSERT_EQ(3, model->countObjects());
  EXPECT_TRUE(model->getObject(0)->isVisible());
  EXPECT_FALSE(model->getObject(1)->isVisible());  // "fastrotor" at the start
  EXPECT_FALSE(model->getObject(2)->isVisible());  // and in the middle
  // The camera stands back along -z looking at the model.
  EXPECT_LT(preview->camera->getTranslation().z, 0);

  // Advances by the difference, so the menu time is exactly 2 no matter how much passed during
  // loading.
  tickSeconds(2 - menuTime());
  ASSERT_NEAR(2, menuTime(), 1e-6);
  menu.drawPlanePreview();
  // The heading is time multiplied by speed, 2 * 0.5 = 1. Drawing also sets the pitch to 0, so the
  // 0.3 from the script holds only until the first draw.
  EXPECT_NEAR(1, preview->model->getRotation().h, 1e-5);
  EXPECT_EQ(0, preview->model->getRotation().p);
  // Asking for the preview and drawing it share one cached entry; unloading the menu empties the
  // cache.
  EXPECT_EQ(1u, menu.planePreviews.size());
  menu.unloadMenu();
  EXPECT_TRUE(menu.planePreviews.empty());
}

TEST_F(menu_scene_test, APlaneWithoutParametersUsesItsNameAsFileAndTheDefaultSpeed) {
  writePlanePreview("planes/b", "planes/b.nob");
  game_menu_c& menu = loaded("", page("Main", widget("label", "name") + widget("picture_box", "planeview") +
                                                  widget("text_box", "desc", FONT)));
  players->selectPlane("planes/b");
  menu.planeBig_Refresh("planeview", "desc", "name", "planes/b");
  EXPECT_TRUE(menu.planeViewActive);
  EXPECT_EQ(1u, menu.planePreviews.count("planes/b"));
  EXPECT_EQ(u"", find<label_c>(menu, "label_c", "name")->getText());
  // The description's and the name's line are one line, told once.
  EXPECT_EQ("menu error: no description for plane planes/b\n", takeErrors());
  // At time 4 the default speed gives 4 * 0.25 = 1. With the 0.5 of planes/a the heading would be
  // 2.
  tickSeconds(4 - menuTime());
  menu.drawPlanePreview();
  EXPECT_NEAR(1, menu.planePreviews["planes/b"].model->getRotation().h, 1e-5);

  menu.showPlaneName("name", "planes/a");
  EXPECT_EQ(u"Hawk", find<label_c>(menu, "label_c", "name")->getText());
  EXPECT_EQ("", takeErrors());
  // The plane without parameters empties the name shown before; its line was told.
  menu.showPlaneName("name", "planes/b");
  EXPECT_EQ(u"", find<label_c>(menu, "label_c", "name")->getText());
  EXPECT_EQ("", takeErrors());

  // Without the picture box the preview is not loaded, but the plane view is on all the same.
  menu.planeViewActive = false;
  // No script was written for planes/a_view, so any attempt to load this preview would throw. The
  // call returning normally and the empty cache both show that it was not tried.
  menu.planeSmall_Refresh("nothere", "desc", "name", "planes/a");
  EXPECT_TRUE(menu.planeViewActive);
  EXPECT_EQ(0u, menu.planePreviews.count("planes/a"));
}

TEST_F(menu_scene_test, AMissingPreviewScriptOrModelFailsAndIsTriedAgain) {
  game_menu_c& menu = loaded("", page("Main"));
  // First the script is missing, then it exists but its model does not. Neither failure may leave
  // an entry in the cache, because a half-filled one would be found by the next call and keep it
  // from trying again.
  EXPECT_ANY_THROW(menu.getPlanePreview("planes/c"));
  EXPECT_TRUE(menu.planePreviews.empty());
  write("planes/c.lua", "model = 'planes/none.nob'\n");
  EXPECT_ANY_THROW(menu.getPlanePreview("planes/c"));
  EXPECT_TRUE(menu.planePreviews.empty());
  // An empty plane name is not an error: the result is null and nothing is thrown.
  EXPECT_EQ(nullptr, menu.getPlanePreview(""));
  // A name that climbs out of the data folder is refused, even where it leads back to a preview
  // that loads; so is a model named that way.
  writePlanePreview("planes/d", "planes/d.nob");
  const std::string around = "../" + std::filesystem::current_path().filename().string() + "/planes/d";
  EXPECT_ANY_THROW(menu.getPlanePreview(around.c_str()));
  write("planes/e.lua", "model = '" + around + ".nob'\n");
  EXPECT_ANY_THROW(menu.getPlanePreview("planes/e"));
  EXPECT_TRUE(menu.planePreviews.empty());
  // The same plane by its plain name does load, which proves that the refusals above came from the
  // form of the path and not from a broken preview.
  EXPECT_TRUE(menu.getPlanePreview("planes/d"));
}

TEST_F(menu_scene_test, EachPlaneShownInTheBackgroundReplacesTheMarkedOneUnderTheHiddenAnchor) {
  writeBackground("menu/back.scn");
  writePlanePreview("planes/a_view", "planes/a.nob");
  writePlanePreview("planes/b", "planes/b.nob");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  ASSERT_TRUE(menu.backgroundScene);
  entity_c* anchor = findEntityByPath(menu.backgroundScene.get(), "select_plane");
  ASSERT_TRUE(anchor);
  // The profile's plane was placed with the scene.
  EXPECT_EQ(1, markedPlanes(anchor));
  // The scene's object count serves as a baseline. Planes are hung under the anchor as children,
  // so showing and replacing them must leave the count as it is.
  const int objects = menu.backgroundScene->countObjects();
  menu.showPlaneInBackground("planes/a");
  menu.showPlaneInBackground("planes/b");
  EXPECT_EQ(1, markedPlanes(anchor));
  EXPECT_EQ(objects, menu.backgroundScene->countObjects());
  EXPECT_FALSE(static_cast<null_object_c*>(anchor)->isVisible());
  // The copy is the second plane's.
  EXPECT_EQ(menu.planePreviews["planes/b"].model->getClassName(), std::string(anchor->getChild(0)->getClassName()));

  // Nothing without a plane name, an anchor or in game.
  menu.selectPlaneEntity = "nowhere";
  menu.showPlaneInBackground("planes/a");
  menu.selectPlaneEntity = "select_plane";
  menu.showPlaneInBackground("");
  menu.inGame = true;
  menu.showPlaneInBackground("planes/a");
  EXPECT_EQ(objects, menu.backgroundScene->countObjects());
}

TEST_F(menu_scene_test, APlaneInTheBackgroundHidesAVisibleAnchorAndKeepsThePreviewsPlacement) {
  // The preview script names no placement: the model stands at height 1, pitched -0.15.
  writePlanePreview("planes/a_view", "planes/a.nob");
  // A drawn anchor (a plain null is never drawn).
  const color_c grey(0.5f, 0.5f, 0.5f);
  writeScene("menu/back.scn", {geom_object_c::createBox("select_plane", vec3_c(1, 1, 1), &grey)});
  // The plane is chosen before loading because loading the scene already places the selected plane
  // under the anchor and hides the anchor.
  players->selectPlane("planes/a");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  ASSERT_TRUE(menu.backgroundScene);
  game_menu_c::plane_preview_s* preview = menu.getPlanePreview("planes/a");
  ASSERT_TRUE(preview && preview->model);
  EXPECT_FLOAT_EQ(1, preview->model->getTranslation().y);
  EXPECT_FLOAT_EQ(-0.15f, preview->model->getRotation().p);
  entity_c* placed = findEntityByPath(menu.backgroundScene.get(), "select_plane");
  ASSERT_TRUE(placed);
  EXPECT_FALSE(static_cast<null_object_c*>(placed)->isVisible());
  // Shown again, it is hidden by the next plane placed under it.
  static_cast<null_object_c*>(placed)->setVisibility(true);
  ASSERT_TRUE(static_cast<null_object_c*>(placed)->isVisible());
  menu.showPlaneInBackground("planes/a");
  EXPECT_FALSE(static_cast<null_object_c*>(placed)->isVisible());
  ASSERT_EQ(1, markedPlanes(placed));
  // A child can be any kind of entity, so the cast is checked before its placement is read.
  const null_object_c* copy = dynamic_cast<null_object_c*>(placed->getChild(0));
  ASSERT_TRUE(copy);
  // The copy keeps the height and pitch of the preview model, now relative to the anchor it hangs
  // from.
  EXPECT_FLOAT_EQ(1, copy->getTranslation().y);
  EXPECT_FLOAT_EQ(-0.15f, copy->getRotation().p);
}

TEST_F(menu_scene_test, ThePreviewsEmittersRunOnTheApplicationTimeWhileItsPartsStandStill) {
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c model("plane");
    model.addObject(geom_object_c::createBox("body", vec3_c(1, 1, 1), &grey));
    model.addObject(new emitter_c("exhaust"));
    std::filesystem::create_directories("planes");
    // The model is built in memory only to be saved. The block ends its life before the menu loads
    // its own copy from the file.
    model.save("planes/smoking.nob");
    write("planes/a_view.lua", "model = 'planes/smoking.nob'\n");
  }
  game_menu_c& menu = loaded("", page("Main"));
  players->selectPlane("planes/a");
  tickSeconds(2 - menuTime());
  ASSERT_TRUE(platform.lastRenderer);
  const int renders = platform.lastRenderer->count("renderLayers");
  const int fills = platform.lastRenderer->count("fillBuffers");
  // The depth and stencil are cleared once and the preview is rendered over the page.
  menu.drawPlanePreview();
  EXPECT_GT(platform.lastRenderer->count("renderLayers"), renders);
  EXPECT_EQ(fills + 1, platform.lastRenderer->count("fillBuffers"));
  aggregate_c* model = menu.getPlanePreview("planes/a")->model->asAggregate();
  ASSERT_TRUE(model);
  ASSERT_EQ(2, model->countObjects());
  // Time is handed to the emitter alone: it stands at the menu time of 2, while the body's clock
  // is still 0, so animated parts of the model would not move in the preview.
  EXPECT_FLOAT_EQ(0, model->getObject(0)->getTime());
  EXPECT_NEAR(2, model->getObject(1)->getTime(), 1e-4);
}

// --- Decals.

// The texture the model's paint shows now, as the decal catalogue finds it.
std::string paint(app_c& _app, const entity_c* _model) {
  std::string name;
  _app.findDecalCategory(_model, name);
  return name;
}

TEST_F(menu_scene_test, DecalsFollowTheProfileWithinTheModelsCategoryAndStepInTheBackgroundToo) {
  write("config.lua", "decals = { 'cat_nose', 'cat_tail' }\ncat_nose = { 'nose', 'nose_a', 'nose_b' }\n"
                      "cat_tail = { 'tail', 'tail_a' }\n");
  // The application was built before this test wrote config.lua, so it is built again to take in
  // the decal lists. The separate reset() matters: with the second call alone, the new application
  // would be constructed while the old one still existed.
  app.reset();
  app.reset(new app_c(platform, nullptr, "Test Maker\\Test Game", false));
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c model("plane");
    geom_object_c* body = geom_object_c::createBox("body", vec3_c(1, 1, 1), &grey);
    // The paint saved in the file is the middle one of cat_nose, so there is a step in both
    // directions.
    body->getSurface(0)->setColorMap(0, "nose_a");
    model.addObject(body);
    std::filesystem::create_directories("planes");
    model.save("planes/painted.nob");
    write("planes/a_view.lua", "model = 'planes/painted.nob'\n");
  }
  writeBackground("menu/back.scn");
  players->selectPlane("planes/a");
  // tail_a belongs to the other list, so the profile starts with a decal that this model cannot
  // wear.
  players->selectDecal("tail_a");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  game_menu_c::plane_preview_s* preview = menu.getPlanePreview("planes/a");
  // A decal of another category leaves the paint.
  EXPECT_EQ(0, preview->decalCategory);
  EXPECT_EQ("nose_a", preview->currentDecal);
  EXPECT_EQ("nose_a", paint(*app, preview->model));
  // The same decal in other letters is no change.
  players->selectDecal("NOSE_A");
  menu.getPlanePreview("planes/a");
  EXPECT_EQ("nose_a", preview->currentDecal);
  // One of the model's category is painted on.
  players->selectDecal("NOSE_B");
  menu.getPlanePreview("planes/a");
  EXPECT_EQ("NOSE_B", preview->currentDecal);
  EXPECT_EQ("NOSE_B", paint(*app, preview->model));
  // nose_b is the last of its list, so there is no next one, and a step forward leaves the paint
  // as it is. The test for the end works although the profile spells the name in capitals.
  EXPECT_FALSE(menu.plane_isNextDecal());
  EXPECT_TRUE(menu.plane_isPrevDecal());
  menu.plane_NextDecal();
  EXPECT_EQ("NOSE_B", preview->currentDecal);

  // A step back paints the preview, writes the profile and repaints the marked plane.
  entity_c* anchor = findEntityByPath(menu.backgroundScene.get(), "select_plane");
  ASSERT_EQ(1, markedPlanes(anchor));
  menu.plane_PrevDecal();
  EXPECT_EQ("nose_a", preview->currentDecal);
  EXPECT_EQ("nose_a", paint(*app, preview->model));
  EXPECT_EQ("nose_a", players->getProfile()->getSelectedDecal());
  EXPECT_EQ("nose_a", paint(*app, anchor->getChild(0)));
  EXPECT_TRUE(menu.plane_isNextDecal());
  // The first step goes from nose_a to nose, the first of the list; the second has nowhere to go
  // and changes nothing.
  menu.plane_PrevDecal();
  menu.plane_PrevDecal();
  EXPECT_EQ("nose", preview->currentDecal);
  EXPECT_FALSE(menu.plane_isPrevDecal());
  // The marked plane of the background took every step (its file's paint is nose_a).
  EXPECT_EQ("nose", paint(*app, anchor->getChild(0)));
}

// A widget that runs a call when its page set is drawn.
class draw_probe_c : public widget_c {
public:
  // The probe is reached through the page it is given, which draws it along with its other
  // widgets. Its call captures locals of the test by reference, so the page must not be drawn
  // after the test function has returned.
  draw_probe_c(gui_page_c* _page, std::function<void()> _call)
      : widget_c("probe", _page, nullptr), call_(std::move(_call)) {}
  void draw() override { call_(); }

private:
  std::function<void()> call_;
};

TEST_F(menu_scene_test, WithADialogOpenTheBackgroundThePageThePreviewAndTheDialogAreDrawnInTurn) {
  writeBackground("menu/back.scn");
  writePlanePreview("planes/a_view", "planes/a.nob");
  write("menu/dialogs.xml", "<menu><page><name>Ask</name></page></menu>");
  players->selectPlane("planes/a");
  game_menu_c& menu = loaded(std::string(BACKGROUND_LUA) + "dialogs_file = 'menu/dialogs.xml'\n", page("Main"));
  menu.showDialog("Ask");
  // The preview is drawn only while the plane view is on. Time has to pass as well: at time 0 the
  // heading would still be 0 and a drawn preview could not be told from an undrawn one.
  menu.planeViewActive = true;
  tickSeconds(3);
  // What each page set sees when it is drawn: whether the background's objects clock was stepped
  // and whether the preview was turned this frame.
  std::vector<std::string> seen;
  // Reads the drawing order from its side effects: drawing the background moves the objects' clock
  // out of CLOCK_SWITCHED, and drawing the preview gives the model a heading. The cache entry for
  // planes/a exists already because loading the scene placed that plane; otherwise the index
  // operator would add one without a model.
  const auto state = [&](const char* _who) {
    const bool background = menu.objectsStart != game_menu_c::CLOCK_SWITCHED;
    const bool turned = menu.planePreviews["planes/a"].model->getRotation().h != 0;
    seen.push_back(std::string(_who) + (background ? " after background" : "") + (turned ? " after preview" : ""));
  };
  new draw_probe_c(menu.menuApp->getCurrentPage(), [&] { state("page"); });
  new draw_probe_c(menu.dialogApp->getCurrentPage(), [&] { state("dialog"); });
  menu.draw();
  // The page sees the background but no turned preview, while the dialog sees both. That fixes the
  // order as background, page, preview, dialog, and two entries mean that each page set was drawn
  // once.
  EXPECT_EQ((std::vector<std::string>{"page after background", "dialog after background after preview"}), seen);
}

// --- Plane choosers.

TEST_F(menu_scene_test, ChoosersSkipDisabledPlanesReachTheLastAndWriteTheProfile) {
  for (const char* plane : {"planes/a_view", "planes/b", "planes/c", "planes/d"})
    writePlanePreview(plane, "planes/model.nob");
  writeBackground("menu/back.scn");
  game_menu_c& menu = loaded(BACKGROUND_LUA, page("Main"));
  entity_c* anchor = findEntityByPath(menu.backgroundScene.get(), "select_plane");
  // Plane 1 of mission 0 is planes/b, as both numbers count from 0 although Lua lists start at 1.
  players->disablePlaneInMission(0, 1);
  players->selectPlane("planes/c");
  menu.plane_Next("campaign1");
  EXPECT_EQ("planes/d", players->getSelectedPlane());
  EXPECT_EQ(1, markedPlanes(anchor));
  EXPECT_EQ(1u, menu.planePreviews.count("planes/d"));
  // Refresh keeps an enabled choice, and Next on the last plane stays there without wrapping round
  // to the first.
  menu.plane_Refresh("campaign1");
  EXPECT_EQ("planes/d", players->getSelectedPlane());
  menu.plane_Next("campaign1");
  EXPECT_EQ("planes/d", players->getSelectedPlane());
  // Back from d: the nearest enabled plane, c; then past the disabled b to a.
  menu.plane_Prev("campaign1");
  EXPECT_EQ("planes/c", players->getSelectedPlane());
  menu.plane_Prev("campaign1");
  EXPECT_EQ("planes/a", players->getSelectedPlane());
  menu.plane_Prev("campaign1");
  EXPECT_EQ("planes/a", players->getSelectedPlane());
  // Written to the profile file.
  players_c reread;
  reread.initialize();
  EXPECT_EQ("planes/a", reread.getSelectedPlane());
}

TEST_F(menu_scene_test, WithoutAnEnabledPlaneTheChoosersChangeNothing) {
  writePlanePreview("planes/c", "planes/c.nob");
  game_menu_c& menu = loaded("", page("Main"));
  for (int i = 0; i < 4; ++i) players->disablePlaneInMission(0, i);
  // A disabled plane can still be selected directly; only the choosers look at the disabled flags.
  // The search must end when it finds no enabled plane and leave this choice alone.
  players->selectPlane("planes/c");
  for (int step = 0; step < 3; ++step) {
    if (step == 0) menu.plane_Prev("campaign1");
    if (step == 1) menu.plane_Next("campaign1");
    if (step == 2) menu.plane_Refresh("campaign1");
    EXPECT_EQ("planes/c", players->getSelectedPlane()) << step;
  }
  // 'bare' exists but has no planes, and 'unknown' is no group at all. Both leave the selection as
  // it was.
  menu.plane_Next("bare");
  menu.plane_Next("unknown");
  EXPECT_EQ("planes/c", players->getSelectedPlane());
  EXPECT_FALSE(menu.plane_isNextDecal());
}

// --- Level texts.

// On the briefing page the planes button starts the mission at once when the campaign's current
// mission has a special background animation, and leads to the plane choice otherwise.
TEST_F(menu_scene_test, TheBriefingPagesPlanesButtonFollowsTheMissionsSpecialAnimation) {
  game_menu_c& menu = loaded("camp_anims = { '', 'intro' }\n", page("Briefing", widget("button", "planes")));
  // The background choice is replaced by an empty call, because 'intro' has no scene file here and
  // loading it would throw.
  menu.getBridges().chooseBackground = [](game_menu_c&) {};
  int mission = 0;
  // The call reads the local variable by reference, so setting mission in the loop below changes
  // what the menu sees at its next update.
  menu.getBridges().currentMission = [&] { return mission; };
  button_c* button = find<button_c>(menu, "button_c", "planes");
  ASSERT_NE(nullptr, button);
  // Mission 0 has an empty special animation and mission 1 has 'intro'. The click script is
  // compared to the letter, line breaks included, so any edit to the script the menu sets must be
  // repeated here.
  const struct {
    int mission;
    const char16_t* text;
    const char* script;
  } rows[] = {
      {0, u"Choose plane",
       "game_menu_c:instance():playBackAnim('bat_briefing_to_planes')\nPage.Jump( 'WyborSamolotu' )"},
      {1, u"Start mission",
       "local players = players_c:instance()\nlocal campaign = players:getCampaign2()\n"
       "game_menu_c:instance():startLevel( campaign, true )"},
  };
  for (const auto& row : rows) {
    mission = row.mission;
    menu.update(0);
    EXPECT_EQ(wstring_c(row.text), button->getText()) << row.mission;
    EXPECT_EQ(row.script, button->getScript(widget_c::EVENT_CLICK)) << row.mission;
  }
}

TEST_F(menu_scene_test, LevelNamesAndBriefingsOrTheirMenuErrorLines) {
  game_menu_c& menu = loaded("", page("Main", widget("label", "title") + widget("text_box", "brief", FONT) +
                                                  widget("picture_box", "pic")));
  label_c* title = find<label_c>(menu, "label_c", "title");
  text_box_c* brief = find<text_box_c>(menu, "text_box_c", "brief");
  menu.showLevelName("campaign1", 1, "title");
  EXPECT_EQ(u"Second Wave", title->getText());
  menu.showLevelBriefing("campaign1", 0, "brief");
  EXPECT_EQ(u"Fly north\nCome back", brief->getText());
  // Showing a briefing also speaks it, and what is remembered is the string id 851, not the level
  // number 0.
  EXPECT_EQ(std::vector<int>{851}, menu.playedBriefings);
  EXPECT_EQ("", takeErrors());

  struct case_s {
    const char* group;
    int index;
    bool briefing;
    const char* line;
  };
  // Each way of failing has its own line: an unknown group, a group without the list, and an index
  // outside it. There are two levels, so 2 is the first index past the end, and -1 must be caught
  // as well before it is used as an index.
  const case_s cases[] = {
      {"nothing", 0, false, "menu error: no description for level group 'nothing'\n"},
      {"bare", 0, false, "menu error: no names for level group 'bare'\n"},
      {"campaign1", 2, false, "menu error: no name for level 2 from group 'campaign1'\n"},
      {"campaign1", -1, false, "menu error: no name for level -1 from group 'campaign1'\n"},
      {"nothing", 0, true, "menu error: no description for level group 'nothing'\n"},
      {"bare", 0, true, "menu error: no briefings for level group 'bare'\n"},
      {"campaign1", 2, true, "menu error: no briefing for level 2 from group 'campaign1'\n"},
  };
  for (const case_s& c : cases) {
    // Each line is told once while the game runs: each row as in a game of its own.
    told_lines_c::forgetAll();
    if (c.briefing)
      menu.showLevelBriefing(c.group, c.index, "brief");
    else
      menu.showLevelName(c.group, c.index, "title");
    EXPECT_EQ(c.line, takeErrors()) << c.group << " " << c.index;
  }
  // The widgets keep their texts and nothing more was spoken.
  EXPECT_EQ(u"Second Wave", title->getText());
  EXPECT_EQ(u"Fly north\nCome back", brief->getText());
  EXPECT_EQ(std::vector<int>{851}, menu.playedBriefings);
}

TEST_F(menu_scene_test, LevelRefreshShowsOnlyTheWidgetsNamed) {
  game_menu_c& menu = loaded("", page("Main", widget("label", "title") + widget("text_box", "brief", FONT) +
                                                  widget("picture_box", "pic")));
  // The arguments after the level are the picture, the briefing and the name, and a null one is
  // passed over. 'bare' has pictures but no briefings, so the picture is set although the briefing
  // then fails.
  menu.levelRefresh("bare", 0, "pic", "brief", nullptr);
  EXPECT_NE(std::string::npos, find<picture_box_c>(menu, "picture_box_c", "pic")->getFilename().find("one.png"));
  EXPECT_NE(std::string::npos, takeErrors().find("menu error: no briefings for level group 'bare'\n"));
  menu.levelRefresh("campaign1", 1, nullptr, nullptr, "title");
  EXPECT_EQ(u"Second Wave", find<label_c>(menu, "label_c", "title")->getText());
  // Showing only the name speaks nothing, and the failed briefing before it was not remembered
  // either.
  EXPECT_TRUE(menu.playedBriefings.empty());
  menu.levelRefresh("campaign1", 1, nullptr, "brief", nullptr);
  EXPECT_EQ(u"Stay", find<text_box_c>(menu, "text_box_c", "brief")->getText());
  // All three: the picture, then the briefing, then the name (each line told once a game: this
  // as a game of its own).
  takeErrors();
  told_lines_c::forgetAll();
  menu.levelRefresh("bare", 0, "pic", "brief", "title");
  EXPECT_EQ("menu error: no briefings for level group 'bare'\nmenu error: no names for level group 'bare'\n",
            takeErrors());
}

// --- Briefing speech.

TEST_F(menu_scene_test, EachBriefingIsSpokenOnceAndAnotherReplacesIt) {
  game_menu_c& menu = loaded("", page("Main"));
  const sound_system_c* sounds = sound_system_c::getCurrent();
  ASSERT_TRUE(sounds);
  // Other sources may already exist, so the later checks count relative to this number.
  const size_t before = sounds->getSources().size();
  std::ostringstream log;
  std::streambuf* previous = std::clog.rdbuf(log.rdbuf());
  menu.playBriefing(3);
  // The old buffer is put back before any check runs. A failing ASSERT leaves the function at
  // once, and std::clog would then keep pointing at a destroyed local stream.
  std::clog.rdbuf(previous);
  // A missing file is a silent source, one log line, and counts as spoken.
  const std::string logged = log.str();
  EXPECT_EQ(1, std::count(logged.begin(), logged.end(), '\n')) << logged;
  EXPECT_NE(std::string::npos, logged.find("spicze"));
  sound_source_c* first = menu.briefingSpeech.get();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isTwoDimensional());
  EXPECT_TRUE(first->isStreamed());
  EXPECT_FLOAT_EQ(app->getSpeechVolume(), first->getGain());
  menu.playBriefing(3);
  // The same source object and an unchanged count show that the repeat was passed over and not
  // started again.
  EXPECT_EQ(first, menu.briefingSpeech.get());
  EXPECT_EQ(before + 1, sounds->getSources().size());
  // Another briefing: the first speech is let go (its source leaves the sound system) before the
  // second is spoken.
  menu.playBriefing(4);
  EXPECT_EQ((std::vector<int>{3, 4}), menu.playedBriefings);
  ASSERT_TRUE(menu.briefingSpeech);
  EXPECT_EQ(before + 1, sounds->getSources().size());
  // Stopping ends the speech but does not forget it, so briefing 4 stays silent on the next call.
  // Only resetBriefings() makes it speakable again.
  menu.stopBriefing();
  EXPECT_FALSE(menu.briefingSpeech);
  menu.playBriefing(4);
  EXPECT_FALSE(menu.briefingSpeech);
  menu.resetBriefings();

  // A script naming ever new briefings: the menu remembers 1024 spoken, and past them a new one is
  // not spoken, told in one line; one remembered is still passed over, and after resetBriefings
  // the new one is spoken.
  told_lines_c::forgetAll();
  // Fills the list directly with 1 to 1024, which includes the 7 asked for below. The list was
  // emptied just before, so it is now exactly full.
  for (int id = 1; id <= 1024; ++id) menu.playedBriefings.push_back(id);
  std::ostringstream full;
  previous = std::clog.rdbuf(full.rdbuf());
  // Three of these calls are refused for lack of room, yet only the first writes a line, even
  // though 5001 is a different briefing. Briefing 7 is already in the list, so it is passed over
  // before the limit matters.
  menu.playBriefing(5000);
  menu.playBriefing(5000);
  menu.playBriefing(5001);
  menu.playBriefing(7);
  std::clog.rdbuf(previous);
  EXPECT_FALSE(menu.briefingSpeech);
  EXPECT_EQ(1024u, menu.playedBriefings.size());
  EXPECT_EQ("playBriefing: the menu already remembers 1024 briefings spoken, the most it keeps; briefing 5000 is not "
            "spoken\n",
            full.str());
  menu.resetBriefings();
  menu.playBriefing(5000);
  EXPECT_TRUE(menu.briefingSpeech);
  EXPECT_EQ(std::vector<int>{5000}, menu.playedBriefings);
  menu.stopBriefing();
  menu.resetBriefings();
  menu.playBriefing(4);
  EXPECT_TRUE(menu.briefingSpeech);
  menu.unloadMenu();
  EXPECT_FALSE(menu.briefingSpeech);
}

// --- The squadron board.

std::string boardRow(int _row, bool _withDead = true) {
  std::string widgets;
  for (const char* format : {"shdw_board_%d", "shdw_board_name_%d", "shdw_board_rank_%d", "shdw_board_kills_%d",
                             "shdw_board_dead_%d"}) {
    // The comparison goes through std::string because comparing the two character pointers would
    // compare addresses and not the text.
    if (!_withDead && std::string(format) == "shdw_board_dead_%d") continue;
    char name[40];
    std::snprintf(name, sizeof(name), format, _row);
    widgets += widget("label", name, "<text>frame</text>");
  }
  return widgets;
}

TEST_F(menu_scene_test, TheBoardListsPilotsByKillsWithRankStatusAndColour) {
  std::string rows;
  // Row 5 lacks its status label. The board passes over such an incomplete row and so does not
  // hide it either.
  for (int r = 1; r <= 20; ++r) rows += boardRow(r, r != 5);
  game_menu_c& menu = loaded("", page("Main", rows));
  players->setPilotName(wstring_c(u"Ace"));
  players->setPilotsNumber(3);
  // Pilot 0 is the player with 5 kills, and pilots 1 and 2 have 7 each. They sort to rows 1 and 2
  // in their own order, with the player in row 3. Pilot 2 also gets rank 2, which is string 911 +
  // 2, "Major", and status 1, shown as "Missing".
  const int kills[] = {5, 7, 7};
  for (int i = 0; i < 3; ++i) players->setKillCounter(i, 0, kills[i]);
  players->setRank(2, 2);
  players->setStatus(2, 1);
  menu.refreshKillboard();
  const auto label = [&](const char* _format, int _row) {
    char name[40];
    std::snprintf(name, sizeof(name), _format, _row);
    return find<label_c>(menu, "label_c", name);
  };
  EXPECT_EQ(u"Wingman One", label("shdw_board_name_%d", 1)->getText());
  EXPECT_EQ(u"Wingman Two", label("shdw_board_name_%d", 2)->getText());
  EXPECT_EQ(u"Ace", label("shdw_board_name_%d", 3)->getText());
  EXPECT_EQ(u"7", label("shdw_board_kills_%d", 1)->getText());
  EXPECT_EQ(u"5", label("shdw_board_kills_%d", 3)->getText());
  EXPECT_EQ(u"Major", label("shdw_board_rank_%d", 2)->getText());
  EXPECT_EQ(u"Missing", label("shdw_board_dead_%d", 2)->getText());
  EXPECT_EQ(u"Alive", label("shdw_board_dead_%d", 1)->getText());
  EXPECT_EQ(u"frame", label("shdw_board_%d", 1)->getText());
  // The missing pilot's row is greyed to 0.35, while the row of a living one keeps its full colour
  // value of 1.
  const color_c grey = label("shdw_board_%d", 2)->getStateColor(0);
  EXPECT_FLOAT_EQ(0.35f, grey.r);
  EXPECT_FLOAT_EQ(0.35f, grey.b);
  EXPECT_FLOAT_EQ(1, label("shdw_board_name_%d", 1)->getStateColor(0).g);
  // Rows 1 to 3 hold pilots and the empty rows from 4 on are hidden. Row 5 is the exception
  // because the board did not touch it.
  for (int r = 1; r <= 20; ++r)
    EXPECT_EQ(r <= 3 || r == 5, label("shdw_board_%d", r)->isSelfVisible()) << r;
}

TEST_F(menu_scene_test, AFullSquadronWithEqualKillsKeepsItsOrder) {
  std::string rows;
  for (int r = 1; r <= 20; ++r) rows += boardRow(r);
  game_menu_c& menu = loaded("", page("Main", rows));
  players->setPilotName(wstring_c(u"Ace"));
  // Seventeen pilots are the player and the sixteen wingmen who have a name string. With equal
  // kills for all, the result depends on ties alone, so the sort has to keep equal pilots in
  // order, which std::sort does not promise.
  players->setPilotsNumber(17);
  for (int i = 0; i < 17; ++i) players->setKillCounter(i, 0, 3);
  menu.refreshKillboard();
  const auto label = [&](const char* _format, int _row) {
    char name[40];
    std::snprintf(name, sizeof(name), _format, _row);
    return find<label_c>(menu, "label_c", name);
  };
  const char* const names[] = {"Ace", "Wingman One", "Wingman Two", "Wingman Three"};
  // Row r must show pilot r - 1. Row 1 is the player, rows 2 to 4 are the wingmen with long names,
  // and from row 5 on the name is "W" and the pilot number, so row 17 shows W16.
  for (int r = 1; r <= 17; ++r) {
    char expected[16];
    std::snprintf(expected, sizeof(expected), "W%d", r - 1);
    EXPECT_EQ(wstring_c(r <= 4 ? names[r - 1] : expected), label("shdw_board_name_%d", r)->getText()) << r;
  }
  EXPECT_FALSE(label("shdw_board_%d", 18)->isSelfVisible());
}

TEST_F(menu_scene_test, ABoardIdWithoutAStringFailsWithoutOverflow) {
  game_menu_c& menu = loaded("", page("Main", boardRow(1)));
  players->setPilotsNumber(1);
  // Rank 5 leads to string 916, which the table does not have. For INT32_MAX, adding 911 would
  // overflow a signed int, which is undefined behaviour, so the rank has to be checked before the
  // addition. Both must end in the same error.
  for (int rank : {5, INT32_MAX}) {
    players->setRank(0, rank);
    try {
      menu.refreshKillboard();
      ADD_FAILURE() << rank;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(app_strings_c::wrongIdError, e.what());
    }
  }
}

// --- Credits.

TEST_F(menu_scene_test, CreditsAreTheNonEmptyTextBoxesNamedCredit) {
  game_menu_c& menu = loaded("", page("Main", widget("text_box", "credits_1", std::string(FONT) + "<text>a</text>") +
                                                  widget("text_box", "Credit", FONT) +
                                                  widget("label", "Credit2", "<text>b</text>") +
                                                  widget("text_box", "Cred", std::string(FONT) + "<text>c</text>") +
                                                  // Five of the six letters are not enough.
                                                  widget("text_box", "Credi", std::string(FONT) + "<text>e</text>") +
                                                  widget("text_box", "Credix", std::string(FONT) + "<text>f</text>")) +
                                 page("More", widget("text_box", "CREDITX", std::string(FONT) + "<text>d</text>")));
  // Only credits_1 and CREDITX pass: the name must begin with "credit" in any letter case, the
  // widget must be a text box and it must hold text. "Credit" is empty, "Credit2" is a label,
  // "Cred" and "Credi" are too short, and "Credix" differs in the sixth letter. Boxes are gathered
  // from all pages in page order, not just from the current one.
  ASSERT_EQ(2u, menu.credits.size());
  EXPECT_EQ("credits_1", menu.credits[0]->getName());
  EXPECT_EQ("CREDITX", menu.credits[1]->getName());
}

}  // namespace menu_scene
}  // namespace
