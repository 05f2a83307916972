// The level's hud script and the plane's: what each key builds, the frame kinds' places, shared
// text drawers, reloading, damage tables, the texture swap rule with the colour sets, and the
// monitor's share of the level's secondary target.

#include "tests/ui/hud/hud_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "render/scene_drawing/screen_text.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "tests/foundation/stream_capture.h"
#include "ui/hud/monitor_map.h"

namespace {

// Adds nothing to the fixture. Each test writes its scripts, scenes and models to files, loads
// them through the display and compares the getters. After a change of state the pointers taken
// from the old display are stale, so tests that go on ask the level or the fixture again.
class hud_script_test : public hud_fixture_c {};

// Gives "<null>" for a missing node, so a failed lookup shows up as a failed comparison with a
// readable message and not as a read through a null pointer.
std::string nameOf(null_object_c* _node) { return _node ? _node->getName() : std::string("<null>"); }

// Looks through the scene's own object list without descending into children, compares names with
// their letter case and returns the first match, or null when there is none.
null_object_c* findTopLevelNamed(scene_c* _scene, const std::string& _name)
{
  // The scene pointer is tested as part of the loop condition, so a null scene runs no pass and
  // falls through to the null result.
  for (int i = 0; _scene && i < _scene->countObjects(); ++i)
    if (_scene->getObject(i)->getName() == _name) return _scene->getObject(i);
  return nullptr;
}

std::string textureOf(surface_c* _surface)
{
  map_c* map = _surface ? _surface->getColorMap(0) : nullptr;
  return map ? map->getSource(0.0f).getName() : std::string("<none>");
}

TEST_F(hud_script_test, TheLevelMakesTheDisplayAtActivationAndDeletesItWhenLeft)
{
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(level->getHud(), hud);
  // A fresh display numbers its messages from 5; the first message of the reload test gets id 5
  // for the same reason.
  EXPECT_EQ(hud->getNextMessageId(), 5);
  EXPECT_FLOAT_EQ(hud->getMapRange(), 7000.0f);
  // Leaving the level deletes the display, so `hud` must not be followed from here on; the level
  // object is still there and is asked instead.
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getHud(), nullptr);
}

TEST_F(hud_script_test, UnitsReachTheActivatedLevelsDisplayAndInputThroughTheLevelServices)
{
  ASSERT_NE(hud, nullptr);
  level_services_c& services = *level;
  // The service hands the display out under its unit_hud_c type. The cast brings `hud` to that
  // same type, so that the two pointers can be compared.
  EXPECT_EQ(services.getUnitHud(), static_cast<unit_hud_c*>(hud));
  EXPECT_EQ(services.getInputActions(), &app->getActions());
  core->changeState("menu", nullptr);
  EXPECT_EQ(services.getUnitHud(), nullptr);
}

TEST_F(hud_script_test, WithoutAFramesSceneOnlyFontsPanelsHeadsAndSwapsAreMade)
{
  writeScene("head.scn");
  // The sight's file exists on purpose: the count of 0 gunsights below then comes from the missing
  // frames scene and not from a missing model.
  writeModel("sight.vo", "sight");
  writeHud("heads = {'face'}\nface = {'head.scn'}\n"
           "replace_textures = {'pair'}\npair = {'green.png', 'amber.png'}\n"
           "celowniki = {'sight.vo'}\nmap = {'map', 'paper'}\nmonitor = {'tv', 'screen'}\n"
           "horiz = {'h1', 's1', 'h2', 's2'}\n");
  hud->load("hud.lua");
  EXPECT_EQ(hud->countFonts(), 1);
  EXPECT_EQ(hud->getTextStyles().size(), 1u);
  ASSERT_EQ(hud->getPanels().size(), 1u);
  EXPECT_FLOAT_EQ(hud->getPanels()[0].position.x, 0.1f);
  EXPECT_FLOAT_EQ(hud->getPanels()[0].extent.x, 0.9f);
  ASSERT_EQ(hud->countHeads(), 1);
  // A head is drawn without depth test, unlike the plane's model, which keeps it.
  EXPECT_FALSE(hud->getHead(0)->isDepthTestEnabled());
  ASSERT_EQ(hud->getTextureSwaps().size(), 1u);
  EXPECT_EQ(hud->getTextureSwaps()[0].second, "amber.png");

  // Sights, frame models, map, monitor and horizon all hang on the frames scene. The script names
  // most of them, yet without `frames_scene` each stays null or at a count of 0, and no error is
  // raised.
  EXPECT_EQ(hud->getFramesScene(), nullptr);
  EXPECT_EQ(hud->countGunsights(), 0);
  EXPECT_EQ(hud->countFrameModels(), 0);
  EXPECT_EQ(hud->getMapNode(), nullptr);
  EXPECT_EQ(hud->getMonitorNode(), nullptr);
  EXPECT_EQ(hud->getHorizonNode(0), nullptr);
}

TEST_F(hud_script_test, TheStyleRecordTakesEveryElementAndTheAlternateColourDefaultsToTheColour)
{
  // The elements come by place: face, size, bold, italic, scaled, colour, opacity, shadow colour,
  // shadow opacity, shadow offset, background, alternate colour. Style a gives all twelve, b stops
  // after its colour and c after its face.
  writeFile("hud.lua", "fonts = {'a', 'b', 'c'}\n"
                       "a = {'DejaVu Sans', 14, true, false, true, {255, 0, 0}, 0.8, {0, 0, 255}, 0.4, 0.1, '', "
                       "{0, 0.5, 0}}\n"
                       "b = {'DejaVu Sans', 12, false, false, false, {0, 255, 0}}\n"
                       "c = {'DejaVu Sans'}\n");
  hud->load("hud.lua");
  ASSERT_EQ(hud->getTextStyles().size(), 3u);
  const hud_text_style_c& a = hud->getTextStyles()[0];
  // A colour component written as 255 reads back as 1.0, while the 0.5 of the alternate colour
  // stays 0.5.
  EXPECT_FLOAT_EQ(a.color.r, 1.0f);
  EXPECT_FLOAT_EQ(a.alternateColor.g, 0.5f);
  EXPECT_FLOAT_EQ(a.opacity, 0.8f);
  EXPECT_FLOAT_EQ(a.shadowColor.b, 1.0f);
  EXPECT_FLOAT_EQ(a.shadowOpacity, 0.4f);
  EXPECT_FLOAT_EQ(a.shadowOffset, 0.1f);
  // Face, size, bold, italic and scaled belong to the shared text drawer, which the style refers
  // to by its number; colours, opacities and the shadow stay in the style record.
  const font_source_c& font = hud->getFont(a.font)->getFont();
  EXPECT_EQ(font.family, "DejaVu Sans");
  EXPECT_EQ(font.size, 14.0f);
  EXPECT_TRUE(font.bold);
  EXPECT_FALSE(font.italic);
  EXPECT_TRUE(font.scaled);
  const hud_text_style_c& b = hud->getTextStyles()[1];
  // Style b names no alternate colour, so it takes its own green. Its opacity falls back to 0 and
  // not to 1, so a script that wants visible text has to give it.
  EXPECT_FLOAT_EQ(b.alternateColor.g, 1.0f);
  EXPECT_FLOAT_EQ(b.opacity, 0.0f);
  EXPECT_FALSE(hud->getFont(b.font)->getFont().scaled);
  // Every element left out takes its default: size 0, black, opacity 0.
  const hud_text_style_c& c = hud->getTextStyles()[2];
  EXPECT_EQ(hud->getFont(c.font)->getFont().size, 0.0f);
  EXPECT_FLOAT_EQ(c.color.g, 0.0f);
  EXPECT_FLOAT_EQ(c.opacity, 0.0f);
  EXPECT_FLOAT_EQ(c.shadowOffset, 0.0f);
}

TEST_F(hud_script_test, FontsDifferingOnlyInBackgroundGetTwoDrawersTheSameBackgroundSharesOne)
{
  writeFile("hud.lua", "fonts = {'a', 'b', 'c', 'd', 'e'}\n"
                       "a = {'DejaVu Sans', 12, false, false, false, {1, 1, 1}, 1, {0, 0, 0}, 0, 0, 'back.png'}\n"
                       "b = {'DejaVu Sans', 12, false, false, false, {1, 0, 0}, 0.5, {0, 0, 0}, 0, 0, 'BACK.png'}\n"
                       "c = {'DejaVu Sans', 12, false, false, false, {1, 1, 1}, 1, {0, 0, 0}, 0, 0, 'other.png'}\n"
                       "d = {'dejavu sans', 12, false, false, false, {1, 1, 1}, 1, {0, 0, 0}, 0, 0, ''}\n"
                       "e = {'DEJAVU SANS', 12, false, false, false, {1, 1, 1}, 1, {0, 0, 0}, 0, 0, 'back.png'}\n");
  hud->load("hud.lua");
  const std::vector<hud_text_style_c>& styles = hud->getTextStyles();
  ASSERT_EQ(styles.size(), 5u);
  // Five styles make three drawers: a, b and e share one, c has its own for another background and
  // d its own for having none. The colour and opacity of b differ from those of a and do not split
  // them, as they are no part of the drawer.
  EXPECT_EQ(hud->countFonts(), 3);
  EXPECT_EQ(styles[0].font, styles[1].font);
  EXPECT_EQ(styles[0].font, styles[4].font);  // the face in other letters
  EXPECT_NE(styles[0].font, styles[2].font);
  EXPECT_NE(styles[2].font, styles[3].font);
  ASSERT_NE(hud->getFont(styles[0].font)->getBackground(), nullptr);
  // The shared drawer keeps the spelling of the style that made it: "back.png" from a, although b
  // wrote "BACK.png".
  EXPECT_EQ(hud->getFont(styles[0].font)->getBackground()->getSource().getName(), "back.png");
  EXPECT_EQ(hud->getFont(styles[3].font)->getBackground(), nullptr);
}

// Kind 1 lacks a file and is ignored; kind 2 keeps its places; `frame_area` (kind 5) with five
// files takes its map markers from files 1 and 3.
TEST_F(hud_script_test, FrameKindsKeepTheirPlacesAndTheAreaBorrowsItsMarkers)
{
  writeScene("frames.scn");
  for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6", "m7"}) writeModel(std::string(name) + ".vo", name);
  // A kind needs seven files: three frame models, then four extras. The enemy air kind has six and
  // is dropped whole, with none of its models kept; the area is the exception that gets by with
  // five.
  writeHud("frames_scene = 'frames.scn'\n"
           "frame_air_enemy = {'m1.vo', 'm2.vo', 'm3.vo', 'm4.vo', 'm5.vo', 'm6.vo'}\n"
           "frame_ground_enemy = {'m1.vo', 'm2.vo', 'm3.vo', 'm4.vo', 'm5.vo', 'm6.vo', 'm7.vo'}\n"
           "frame_area = {'m1.vo', 'm2.vo', 'm3.vo', 'm4.vo', 'm5.vo'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getFramesScene(), nullptr);
  // Kind k starts at model 3 * (k - 1) and at extra 4 * (k - 1). The lists reach up to the highest
  // kind that was filled, here 5, which gives 5 * 3 = 15 models and 5 * 4 = 20 extras, with null
  // in the places of the kinds left out.
  ASSERT_EQ(hud->countFrameModels(), 15);
  ASSERT_EQ(hud->countFrameExtras(), 20);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hud->getFrameModel(i), nullptr) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hud->getFrameExtra(i), nullptr) << i;
  EXPECT_EQ(nameOf(hud->getFrameModel(3)), "m1");
  EXPECT_EQ(nameOf(hud->getFrameModel(5)), "m3");
  EXPECT_EQ(nameOf(hud->getFrameExtra(4)), "m4");
  EXPECT_EQ(nameOf(hud->getFrameExtra(7)), "m7");
  // Models 6 to 11 are the places of kinds 3 and 4, which the script does not name. They have to
  // exist as null, or the area's models would slide down from place 12.
  for (int i = 6; i < 12; ++i) EXPECT_EQ(hud->getFrameModel(i), nullptr) << i;
  EXPECT_EQ(nameOf(hud->getFrameModel(12)), "m1");
  // The area's extras start at 4 * 4 = 16. Places 16 and 17 come from its files 4 and 5, and the
  // two marker places 18 and 19 have no file of their own.
  EXPECT_EQ(nameOf(hud->getFrameExtra(16)), "m4");
  EXPECT_EQ(nameOf(hud->getFrameExtra(17)), "m5");
  EXPECT_EQ(nameOf(hud->getFrameExtra(18)), "m1");
  EXPECT_EQ(nameOf(hud->getFrameExtra(19)), "m3");
  // Frames 0.25; arrows 0.3, markers 0.2.
  EXPECT_FLOAT_EQ(hud->getFrameModel(3)->getScale().x, 0.25f);
  // Within a kind's four extras the first two are the arrows and the last two the map markers, so
  // extras 4 and 5 have one scale and 6 and 7 the other.
  EXPECT_FLOAT_EQ(hud->getFrameExtra(4)->getScale().x, 0.3f);
  EXPECT_FLOAT_EQ(hud->getFrameExtra(5)->getScale().x, 0.3f);
  EXPECT_FLOAT_EQ(hud->getFrameExtra(6)->getScale().x, 0.2f);
  EXPECT_FLOAT_EQ(hud->getFrameExtra(7)->getScale().x, 0.2f);
}

// A scene named by a hud script that cannot be found costs only that part of the display: the load
// goes on, and the log names the file once.
TEST_F(hud_script_test, AMissingSceneGivesOneLogLineNamingItAndTheRestLoads)
{
  writeModel("sight.vo", "sight");
  writeHud("frames_scene = 'no_frames.scn'\ncelowniki = {'sight.vo'}\n");
  writeFile("plane_hud.lua", "hud = 'no_model.scn'\n");
  // Takes what is written to std::clog while it lives, so the number and the wording of the log
  // lines can be checked.
  stream_capture_c log(std::clog);
  ASSERT_NO_THROW(hud->load("hud.lua"));
  EXPECT_EQ(hud->getFramesScene(), nullptr);
  EXPECT_EQ(hud->countGunsights(), 0);
  EXPECT_EQ(hud->getTextStyles().size(), 1u);
  // A scene that cannot be found is logged and passed over, while a plane script without the `hud`
  // key throws; the two cases must stay apart.
  ASSERT_NO_THROW(hud->loadCockpit("plane_hud.lua"));
  EXPECT_EQ(hud->getHudScene(), nullptr);
  const std::string lines = log.str();
  // One line for each of the two missing scenes. The sight that is skipped because there is no
  // frames scene adds no line of its own.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), '\n')) << lines;
  EXPECT_EQ(0u, lines.find("hud: scene no_frames.scn not loaded: ")) << lines;
  EXPECT_NE(std::string::npos, lines.find("\nhud: scene no_model.scn not loaded: ")) << lines;
}

// Messages name heads by place: a head whose scene is missing, names no file or does not load
// keeps its place empty, so the heads after it are still the ones the script meant.
TEST_F(hud_script_test, AHeadThatDoesNotLoadKeepsItsPlace)
{
  writeScene("b.scn");
  writeScene("e.scn");
  writeFile("d.scn", "not a scene");
  // Three ways to fail: a names a file that does not exist, c names none and d names one that is
  // not a scene. The good heads b and e lie between and after them, so a list that closed its gaps
  // would put them at 0 and 1 and not at 1 and 4.
  writeHud("heads = {'a', 'b', 'c', 'd', 'e'}\na = {'no_a.scn'}\nb = {'b.scn'}\nc = {}\nd = {'d.scn'}\n"
           "e = {'e.scn'}\n");
  stream_capture_c log(std::clog);
  ASSERT_NO_THROW(hud->load("hud.lua"));
  ASSERT_EQ(hud->countHeads(), 5);
  for (int place : {0, 2, 3}) EXPECT_EQ(hud->getHead(place), nullptr) << place;
  for (int place : {1, 4}) {
    ASSERT_NE(hud->getHead(place), nullptr) << place;
    EXPECT_FALSE(hud->getHead(place)->isDepthTestEnabled()) << place;
  }

  // Head 2 is b's scene and runs on game time; head 1 has no scene and shows none. (Messages
  // appear from the tenth tick.)
  tickTo(10);
  // The last argument is the head's number counted from 1, so 2 means place 1 of the list, which
  // is b. The 5.0 is the message's wait limit and the 2.0 its duration.
  say("b speaks", 5.0, 0, nullptr, 2.0f, 2);
  at(3.0);
  EXPECT_EQ(hud->getHeadIndex(), 1);
  // The head's scene runs on game time itself: at game time 3 it stands at 3, whenever its message
  // appeared.
  EXPECT_FLOAT_EQ(hud->getHead(1)->getTime(), 3.0f);
  hud->clearCurrentMessages();
  say("nobody speaks", 5.0, 0, nullptr, 2.0f, 1);
  // Head number 1 is place 0, the empty one. The index still names that place, so whoever draws
  // the head has to cope with a null scene.
  at(4.0);
  EXPECT_EQ(hud->getHeadIndex(), 0);
  // The message's text is still drawn although its head has no scene. The head of b stays at time
  // 3 after this draw at 4.5, which shows that only the current message's head is run.
  EXPECT_FALSE(drawnAt(4.5).empty());
  EXPECT_FLOAT_EQ(hud->getHead(1)->getTime(), 3.0f);
  EXPECT_FLOAT_EQ(hud->getHead(4)->getTime(), 0.0f);
}

TEST_F(hud_script_test, TheFramesSceneGivesCameraMapMonitorHorizonAndSights)
{
  writeModel("sight.vo", "sight");
  std::vector<null_object_c*> objects = {surfaced("map", "paper"), surfaced("tv", "screen", "static.png"),
                                         surfaced("h1", "s1", "green.png"), surfaced("h2", "s2")};
  geom_object_c* map = static_cast<geom_object_c*>(objects[0]);
  map->addSurface(new surface_c("paper2"));
  writeScene("frames.scn", objects);
  // The script asks for 'MAP' and the node is called "map": nodes are matched without regard to
  // letter case. The second sight names a file that does not exist.
  writeHud("frames_scene = 'frames.scn'\nmap = {'MAP', 'paper', 'paper2'}\nmonitor = {'tv', 'screen'}\n"
           "horiz = {'h1', 's1', 'h2', 's2'}\ncelowniki = {'sight.vo', 'missing.vo', 'sight.vo'}\n");
  hud->load("hud.lua");
  scene_c* frames = hud->getFramesScene();
  ASSERT_NE(frames, nullptr);
  EXPECT_FALSE(frames->isDepthTestEnabled());
  camera_c* camera = frames->getCamera(0);
  ASSERT_NE(camera, nullptr);
  // The field of view is kept in radians: 60 degrees times 0.017453292 is about 1.0472.
  EXPECT_NEAR(camera->getFOV().y, 60.0f * 0.017453292f, 1e-5f);

  ASSERT_EQ(nameOf(hud->getMapNode()), "map");
  // The map's place and scale are set by the load and not taken from the file, in which the node
  // was given neither.
  EXPECT_TRUE(hud->getMapNode()->getTranslation() == vec3_c(-3.35f, 2.35f, 5.22f));
  EXPECT_FLOAT_EQ(hud->getMapNode()->getScale().y, 1.2f);
  ASSERT_NE(hud->getMapSurface(), nullptr);
  EXPECT_EQ(hud->getMapSurface()->getName(), "paper");
  ASSERT_NE(hud->getMapSurface2(), nullptr);
  EXPECT_EQ(hud->getMapSurface2()->getName(), "paper2");

  ASSERT_EQ(nameOf(hud->getMonitorNode()), "tv");
  // The monitor starts hidden, unlike the map, and has to be shown by whoever turns it on.
  EXPECT_FALSE(hud->getMonitorNode()->isVisible());
  EXPECT_TRUE(hud->getMonitorNode()->getScale() == vec3_c(2.0f, 1.5f, 1.0f));
  ASSERT_NE(hud->getMonitorSurface(), nullptr);

  EXPECT_EQ(nameOf(hud->getHorizonNode(0)), "h1");
  EXPECT_EQ(nameOf(hud->getHorizonNode(1)), "h2");
  ASSERT_NE(hud->getHorizonSurface(1), nullptr);
  EXPECT_EQ(hud->getHorizonSurface(1)->getName(), "s2");

  // The missing file keeps a null place, so the third sight is still number 2. The same file named
  // twice fills two places.
  ASSERT_EQ(hud->countGunsights(), 3);
  EXPECT_EQ(hud->getGunsight(1), nullptr);
  EXPECT_FLOAT_EQ(hud->getGunsight(2)->getScale().z, 0.25f);
}

TEST_F(hud_script_test, LoadingTwiceLeavesOneSetAndRestartsTheMessageIds)
{
  writeScene("frames.scn");
  for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) writeModel(std::string(name) + ".vo", name);
  writeHud("frames_scene = 'frames.scn'\nframe_area = {'m1.vo', 'm2.vo', 'm3.vo', 'm4.vo', 'm5.vo'}\n"
           "celowniki = {'m1.vo'}\n");
  hud->load("hud.lua");
  EXPECT_EQ(say("first"), 5);
  // The reload drops the first set before it builds the second. Without that the counts below
  // would double, for example 30 frame models in place of 15, and the old message would still be
  // waiting.
  hud->load("hud.lua");
  EXPECT_EQ(hud->countFonts(), 1);
  EXPECT_EQ(hud->getTextStyles().size(), 1u);
  EXPECT_EQ(hud->getPanels().size(), 1u);
  EXPECT_EQ(hud->countFrameModels(), 15);
  EXPECT_EQ(hud->countGunsights(), 1);
  EXPECT_TRUE(hud->getMessages().empty());
  // The id counter starts again with the reload, so an id is unique only between two loads; an id
  // kept from before may now name another message.
  EXPECT_EQ(say("again"), 5);
  // An empty name leaves the display empty.
  hud->load("");
  EXPECT_EQ(hud->countFonts(), 0);
  EXPECT_EQ(hud->getFramesScene(), nullptr);
  // The emptied display takes no message: 0 stands for a refusal, as real ids start at 5.
  EXPECT_EQ(say("nothing"), 0);
}

TEST_F(hud_script_test, APlaneHudScriptWithoutAModelFailsAfterClearing)
{
  writeScene("plane.scn", {new null_object_c("gun")});
  writeFile("plane_hud.lua", "hud = 'plane.scn'\n");
  // The script gives a speed limit but no model, so the check below can tell whether anything was
  // read from it before the error.
  writeFile("no_model.lua", "speed_max = 3\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getHudScene(), nullptr);
  // Caught by hand and not with a throw macro, so that the exact text, which names the script, can
  // be compared.
  try {
    hud->loadCockpit("no_model.lua");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No 'hud' in hud script: no_model.lua");
  }
  // The old model is cleared before the new script is checked, so after the error there is none.
  // The limit is back at its cleared value 1 and not at the 3 of the failed script. A script that
  // does load but leaves the key out gives 0.
  EXPECT_EQ(hud->getHudScene(), nullptr);
  EXPECT_FLOAT_EQ(hud->getSpeedMax(), 1.0f);
}

TEST_F(hud_script_test, ThePlaneHudScriptFindsItsNodesAndSkipsDamageRowsOutsideTheTable)
{
  std::vector<null_object_c*> nodes;
  for (const char* name : {"gun", "gun_on", "gun_alt", "wing", "tail", "WING", "needle", "dial"})
    nodes.push_back(new null_object_c(name));
  writeScene("plane.scn", nodes);
  writeFile("plane_hud.lua", "hud = 'plane.scn'\nweapons = {'w1'}\nw1 = {'gun', 'gun_on', 'gun_alt'}\n"
                             "energy = {[0] = {'wing', 'tail'}, [13] = {'tail'}, [14] = {'wing'}, [-1] = {'wing'},"
                             " x = {'wing'}}\n"
                             "speed = 'needle'\nspeed_max = 800\ncompass_freedom = {0, 1}\nheat = 'nothing'\n"
                             "energy_null_name = 'dial'\n");
  hud->loadCockpit("plane_hud.lua");
  scene_c* scene = hud->getHudScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(hud->getHudRoot(), nullptr);
  // The load adds a root node to the scene and hangs every other object and the camera on it, so
  // that moving the root moves the whole model together with its eye. The root is itself in the
  // object list, hence the exception.
  for (int i = 0; i < scene->countObjects(); ++i)
    if (scene->getObject(i) != hud->getHudRoot()) EXPECT_EQ(scene->getObject(i)->getParent(), hud->getHudRoot());
  EXPECT_EQ(scene->getCamera(0)->getParent(), hud->getHudRoot());

  ASSERT_EQ(hud->getWeaponNodes().size(), 1u);
  EXPECT_EQ(nameOf(static_cast<null_object_c*>(hud->getWeaponNodes()[0].idle)), "gun");
  // Of a weapon's nodes the idle one is left as it was and the selected one is hidden until it is
  // needed.
  EXPECT_FALSE(static_cast<null_object_c*>(hud->getWeaponNodes()[0].selected)->isVisible());

  // Row 0: both wings (any letter case) and the tail; row 13: the tail; 14, -1 and "x" ignored.
  EXPECT_EQ(hud->getDamageNodes(0).size(), 3u);
  // The table has rows 0 to 13. Row 13 is the last valid one and is tested next to 14 and -1, the
  // first values outside on either side.
  EXPECT_EQ(hud->getDamageNodes(13).size(), 1u);
  for (int row = 1; row < 13; ++row) EXPECT_TRUE(hud->getDamageNodes(row).empty()) << row;

  EXPECT_EQ(nameOf(static_cast<null_object_c*>(hud->getSpeedNode())), "needle");
  EXPECT_FLOAT_EQ(hud->getSpeedMax(), 800.0f);
  // The script gives two of the three numbers, {0, 1}. The missing third one reads as 1, so that
  // axis stays free.
  EXPECT_TRUE(hud->getCompassFreedom() == vec3_c(0, 1, 1));
  EXPECT_EQ(hud->getCompassNode(), nullptr);
  EXPECT_EQ(hud->getNullName(0), "dial");

  // The damage rows hold pointers into the model's scene, so they have to be emptied together with
  // it.
  hud->clearCockpit();
  EXPECT_EQ(hud->getHudScene(), nullptr);
  EXPECT_TRUE(hud->getDamageNodes(0).empty());
  EXPECT_EQ(hud->getNullName(0), "");
}

// The gauge groups the cockpit takes from the heads-up model go back to it when the cockpit goes,
// so the model's gauge pointers never name a deleted node.
TEST_F(hud_script_test, TheCockpitPlacesTheGaugeGroupsAndGivesThemBack)
{
  writeScene("plane.scn", {new null_object_c("speedo"), new null_object_c("needle")});
  writeFile("plane_hud.lua", "hud = 'plane.scn'\nspeed = 'needle'\nspeed_null_name = 'speedo'\n");
  // The cockpit has a node with the same name as the model's gauge group. It marks the place: the
  // group is matched by `speed_null_name` and put where this node stands.
  null_object_c* place = new null_object_c("speedo");
  place->setTranslation(vec3_c(1, 2, 3));
  writeScene("cockpit.scn", {place, new null_object_c("wing")});
  writeFile("cockpit.lua", "cocpit_destro = {[2] = {'wing'}}\n");
  hud->loadCockpit("plane_hud.lua");
  scene_c* model = hud->getHudScene();
  // Taken before the cockpit is loaded, while the group is still the first object of the model's
  // scene; the same pointer is then followed through both scenes.
  null_object_c* speedo = model->getObject(0);

  const float placement[5] = {0, 0, 0, 1, 1};
  hud->loadCockpitScene("cockpit.scn", 1.0f, placement, "cockpit.lua");
  scene_c* cockpit = hud->getCockpitScene();
  ASSERT_NE(cockpit, nullptr);
  // The group itself moves and is not copied: the cockpit's scene now holds it, its parent is the
  // cockpit's root and it has taken the marker's position.
  EXPECT_TRUE(cockpit->holdsMember(speedo));
  EXPECT_EQ(speedo->getParent(), hud->getCockpitRoot());
  EXPECT_TRUE(speedo->getLocalPosition() == vec3_c(1, 2, 3));
  EXPECT_EQ(hud->getCockpitDamageNodes(2).size(), 1u);
  EXPECT_FLOAT_EQ(hud->getCockpitFov(), 1.0f);
  EXPECT_FLOAT_EQ(cockpit->getCamera(0)->getFOV().y, 1.0f);

  // The group has to go back to the model before the cockpit's scene is deleted, or it would be
  // deleted with it. Afterwards it hangs on the model's root again.
  hud->releaseCockpitScene();
  EXPECT_EQ(hud->getCockpitScene(), nullptr);
  EXPECT_TRUE(hud->getCockpitDamageNodes(2).empty());
  EXPECT_TRUE(model->holdsMember(speedo));
  EXPECT_EQ(speedo->getParent(), hud->getHudRoot());
  ASSERT_NE(hud->getSpeedNode(), nullptr);
  EXPECT_EQ(hud->getSpeedNode()->getName(), "needle");

  // Loaded again and then the model cleared first: nothing is left dangling either way.
  hud->loadCockpitScene("cockpit.scn", 1.0f, placement, "");
  // The other order: the model goes while the cockpit still has its group. The group goes with the
  // model, otherwise the count below would be 4.
  hud->clearCockpit();
  EXPECT_EQ(hud->getCockpitScene()->countObjects(), 3);  // root, place, wing
}

TEST_F(hud_script_test, ToggleColorSwapsTexturesAndANewDisplayStartsInTheAlternateSet)
{
  writeScene("frames.scn", {surfaced("h1", "s1", "green.png"), surfaced("h2", "s2", "AMBER.png"),
                            surfaced("plate", "p", "green.png")});
  // amber.png is the alternate of the first pair and the normal texture of the second. In the
  // normal set the first pair turns it into green.png; if the second were asked as well, the
  // result would depend on the order of the steps.
  writeHud("frames_scene = 'frames.scn'\nhoriz = {'h1', 's1', 'h2', 's2'}\n"
           "replace_textures = {'pair', 'later'}\npair = {'green.png', 'amber.png'}\nlater = {'amber.png', 'red.png'}\n");
  // The flag is global and outlives a display, so it is set before the load and not left to what
  // an earlier test did.
  hudColorAlternate = false;
  hud->load("hud.lua");
  // Normal set: the horizon's amber becomes green; the first pair decides.
  EXPECT_EQ(textureOf(hud->getHorizonSurface(0)), "green.png");
  EXPECT_EQ(textureOf(hud->getHorizonSurface(1)), "green.png");

  // One toggle makes one step: green becomes amber by the first pair and does not go on to red by
  // the second.
  hud->toggleColor();
  EXPECT_TRUE(hud->isColorAlternate());
  EXPECT_TRUE(hudColorAlternate);
  // Object 2 is the plate, which no key of the script names, so the toggle reaches the textures of
  // the whole frames scene and not just the horizon's.
  geom_object_c* plate = static_cast<geom_object_c*>(hud->getFramesScene()->getObject(2));
  EXPECT_EQ(textureOf(plate->getSurface(0)), "amber.png");
  EXPECT_EQ(textureOf(hud->getHorizonSurface(0)), "amber.png");

  // The next level's display starts alternate, and its hud script's horizon shows the alternate set.
  core->changeState("menu", nullptr);
  core->changeState("level", const_cast<char*>("m.lua"));
  ASSERT_NE(hud, nullptr);
  EXPECT_TRUE(hud->isColorAlternate());
  hud->load("hud.lua");
  // The file still says green.png; the load itself puts the horizon into the set that the flag
  // asks for.
  EXPECT_EQ(textureOf(hud->getHorizonSurface(0)), "amber.png");
  EXPECT_EQ(textureOf(hud->getHorizonSurface(1)), "AMBER.png");  // already the alternate: left alone
  // Puts the global flag back to the normal set, so that the alternate one does not leak into
  // later tests.
  hud->toggleColor();
  EXPECT_FALSE(hudColorAlternate);
}

// The monitor shares the level's secondary target: loading the hud script twice deletes the first
// frames scene and its monitor while the level keeps rendering into the same target.
TEST_F(hud_script_test, ReloadingTheMonitorLeavesTheLevelsSecondaryTargetAlive)
{
  core->changeState("menu", nullptr);
  // The setting is changed between leaving the level and entering it again, so the next activation
  // finds it and makes the secondary target.
  app->getSettings().render.secondaryCam = true;
  core->changeState("level", const_cast<char*>("m.lua"));
  render_target_c* target = level->getSecondaryTarget();
  ASSERT_NE(target, nullptr);
  writeScene("frames.scn", {surfaced("tv", "screen", "static.png")});
  writeHud("frames_scene = 'frames.scn'\nmonitor = {'tv', 'screen'}\n");
  hud->load("hud.lua");
  // The surface's colour map is a monitor_map_c, which passes on the target's picture and holds no
  // texture file of its own. The source compared below is the very same object, not an equal one.
  auto* shown = dynamic_cast<monitor_map_c*>(hud->getMonitorSurface()->getColorMap(0));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->getTarget(), target);
  EXPECT_EQ(&shown->getSource(0.0f), &target->getSource(0.0f));
  // From here `shown` points to a deleted map, so the surface is asked for its map again further
  // down. Two reloads give a wrongly dropped share a second chance to show.
  hud->load("hud.lua");
  hud->load("hud.lua");
  EXPECT_EQ(level->getSecondaryTarget(), target);
  level->setSecondaryActive(true);
  // These ticks render into the target after two monitors that used it are gone. Had one of them
  // taken the target along, this is where the level would use it.
  for (int i = 0; i < 3; ++i) level->tick(now += 0.05);
  auto* monitor = dynamic_cast<monitor_map_c*>(hud->getMonitorSurface()->getColorMap(0));
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->getTarget(), target);
  EXPECT_NE(monitor->getTexture(0.0f), nullptr);
  EXPECT_EQ(monitor->getTexture(0.0f), target->getTexture(0.0f));
  // Cleared frames and then the level going: the last share goes with the level.
  hud->load(nullptr);
  core->changeState("menu", nullptr);
}

// Each of the seven keys fills the places of its own kind: three frame models and four extras.
TEST_F(hud_script_test, EachFrameKeyFillsThePlacesOfItsKind)
{
  writeScene("frames.scn");
  writeModel("x.vo", "x");
  const char* keys[] = {"frame_air_enemy", "frame_ground_enemy", "frame_objective_ground", "frame_friend",
                        "frame_area",      "frame_objective_air", "frame_air_friend"};
  // Only the first model and the first extra of each kind have names of their own; the five other
  // files are x.vo, since the first of each group is enough to show where the group begins.
  std::string script = "frames_scene = 'frames.scn'\n";
  for (int kind = 1; kind <= 7; ++kind) {
    const std::string model = "k" + std::to_string(kind), extra = model + "e";
    writeModel(model + ".vo", model.c_str());
    writeModel(extra + ".vo", extra.c_str());
    script += std::string(keys[kind - 1]) + " = {'" + model + ".vo', 'x.vo', 'x.vo', '" + extra +
              ".vo', 'x.vo', 'x.vo', 'x.vo'}\n";
  }
  writeHud(script);
  hud->load("hud.lua");
  ASSERT_EQ(hud->countFrameModels(), 21);
  ASSERT_EQ(hud->countFrameExtras(), 28);
  for (int kind = 1; kind <= 7; ++kind) {
    // For kind 4 this is model 3 * 3 = 9, "k4", and extra 4 * 3 = 12, "k4e". The `keys` array has
    // to stay in the order of the kinds for this to hold.
    EXPECT_EQ(nameOf(hud->getFrameModel(3 * (kind - 1))), "k" + std::to_string(kind)) << keys[kind - 1];
    EXPECT_EQ(nameOf(hud->getFrameExtra(4 * (kind - 1))), "k" + std::to_string(kind) + "e") << keys[kind - 1];
  }
}

// The frames scene's camera is moved to the origin with clip planes 1 and 100; among equally named
// surfaces the map takes the last and the horizon the first, and the horizon's swap rule stops at
// that first match; the monitor takes its place and its shader.
TEST_F(hud_script_test, TheFramesScenesCameraMatchingSurfacesAndMonitorShader)
{
  hudColorAlternate = false;
  scene_c scene("scene");
  camera_c* eye = new camera_c("eye");
  // The camera is given a place and a turn, so that the zeros checked below can only come from the
  // load.
  eye->setTranslation(vec3_c(1, 2, 3));
  eye->setRotation(hpb_c(0.5f, 0.25f, 0.125f));
  scene.addCamera(eye);
  // Each name is on two surfaces with different textures, so the texture found tells which of the
  // two was chosen: "two.png" and "four.png" are the last ones.
  geom_object_c* map = surfaced("map", "paper", "one.png");
  map->addSurface(new surface_c("paper"))->setColorMap(0, "two.png");
  map->addSurface(new surface_c("paper2"))->setColorMap(0, "three.png");
  map->addSurface(new surface_c("paper2"))->setColorMap(0, "four.png");
  geom_object_c* horizon = surfaced("h1", "s1", "amber.png");
  horizon->addSurface(new surface_c("s1"))->setColorMap(0, "amber.png");
  horizon->addSurface(new surface_c("late"))->setColorMap(0, "amber.png");
  for (null_object_c* object : std::vector<null_object_c*>{map, horizon, surfaced("h2", "s2"), surfaced("tv", "screen")})
    scene.addObject(object);
  ofs_file_c out("frames.scn");
  writeObject(out, &scene);
  // Closed before the load, so that everything written is in the file when the display reads it.
  out.close();
  writeHud("frames_scene = 'frames.scn'\nmap = {'map', 'paper', 'paper2'}\nhoriz = {'h1', 's1', 'h2', 's2'}\n"
           "monitor = {'tv', 'screen', 'fx/monitor.fx'}\n"
           "replace_textures = {'pair'}\npair = {'green.png', 'amber.png'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getFramesScene(), nullptr);

  camera_c* camera = hud->getFramesScene()->getCamera(0);
  EXPECT_TRUE(camera->getTranslation() == vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(camera->getRotation().h, 0.0f);
  EXPECT_FLOAT_EQ(camera->getRotation().p, 0.0f);
  EXPECT_FLOAT_EQ(camera->getRotation().b, 0.0f);
  EXPECT_FLOAT_EQ(camera->getNearClipPlane(), 1.0f);
  EXPECT_FLOAT_EQ(camera->getFarClipPlane(), 100.0f);
  EXPECT_NEAR(camera->getFOV().x, 60.0f * 0.017453292f, 1e-5f);

  EXPECT_EQ(textureOf(hud->getMapSurface()), "two.png");
  EXPECT_EQ(textureOf(hud->getMapSurface2()), "four.png");
  // setMap: a named texture becomes the map's; no name keeps it; the range is taken every time.
  struct map_s {
    const char* name;
    float range;
    const char* texture;
  };
  // The rows build on each other: the second and third expect the texture that the first one set.
  // A range of 0 is stored like the others and has no special meaning here.
  for (const map_s& row : {map_s{"island.png", 6000.0f, "island.png"}, map_s{"", 3000.0f, "island.png"},
                           map_s{nullptr, 2500.0f, "island.png"}, map_s{"coast.png", 0.0f, "coast.png"}}) {
    SCOPED_TRACE(row.range);
    hud->setMap(row.name, row.range);
    EXPECT_EQ(textureOf(hud->getMapSurface()), row.texture);
    EXPECT_EQ(hud->getMapRange(), row.range);
  }

  auto* h1 = static_cast<geom_object_c*>(hud->getHorizonNode(0));
  ASSERT_NE(h1, nullptr);
  // The horizon stops at the first "s1", the opposite of the map's choice, so only that surface
  // has its amber turned into green.
  EXPECT_EQ(hud->getHorizonSurface(0), h1->getSurface(0));
  EXPECT_EQ(textureOf(h1->getSurface(0)), "green.png");
  EXPECT_EQ(textureOf(h1->getSurface(1)), "amber.png");  // after the match: not examined
  EXPECT_EQ(textureOf(h1->getSurface(2)), "amber.png");

  ASSERT_NE(hud->getMonitorNode(), nullptr);
  EXPECT_TRUE(hud->getMonitorNode()->getTranslation() == vec3_c(2.95f, 2.2f, 5.22f));
  ASSERT_NE(hud->getMonitorSurface(), nullptr);
  ASSERT_NE(hud->getMonitorSurface()->getShader(), nullptr);
  EXPECT_EQ(hud->getMonitorSurface()->getShader()->getSource().getName(), "fx/monitor.fx");
}

// A hud script that names one node for both the map and the monitor: reloading and leaving delete
// it once.
TEST_F(hud_script_test, OneNodeForMapAndMonitorIsDeletedOnce)
{
  writeScene("frames.scn", {surfaced("tv", "screen")});
  writeHud("frames_scene = 'frames.scn'\nmap = {'tv', 'screen'}\nmonitor = {'tv', 'screen'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getMapNode(), nullptr);
  // Both pointers name the same node, so a clean-up that deleted by each pointer in turn would
  // delete it twice.
  EXPECT_EQ(hud->getMapNode(), hud->getMonitorNode());
  hud->load("hud.lua");
  EXPECT_EQ(nameOf(hud->getMonitorNode()), "tv");
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getHud(), nullptr);
}

// Every gauge key of the plane's hud script names its own node; the seven null names keep their
// order; the weapon row takes the last top-level match and hides its other two nodes; a missing
// `speed_max` reads as 0; the model is drawn with depth test and the level's ambient light.
TEST_F(hud_script_test, ThePlaneHudScriptsGaugeKeysWeaponsAndNullNames)
{
  const char* names[] = {"ammo_t", "ammo_u", "alt_c", "alt_f", "comp",    "heat_n",  "heat_l",
                         "speed_n", "boost", "boost_l", "gun",  "GUN",    "gun_on", "gun_alt"};
  std::vector<null_object_c*> nodes;
  // Geometry objects stay visible through the file.
  for (const char* name : names) nodes.push_back(surfaced(name, "s"));
  writeScene("plane.scn", nodes);
  writeFile("plane_hud.lua",
            "hud = 'plane.scn'\n"
            "ammo_x_ = 'ammo_t'\nammo__x = 'ammo_u'\naltitude_gruba = 'alt_c'\naltitude_chuda = 'alt_f'\n"
            "compass = 'comp'\nheat = 'heat_n'\nheat_lock = 'heat_l'\nspeed = 'speed_n'\n"
            "booster = 'boost'\nbooster_lock = 'boost_l'\n"
            "weapons = {'w'}\nw = {'gun', 'gun_on', 'gun_alt'}\n"
            "energy_null_name = 'n1'\nweapon_null_name = 'n2'\nheat_null_name = 'n3'\nspeed_null_name = 'n4'\n"
            "horiz_null_name = 'n5'\nalt_null_name = 'n6'\nbooster_null_name = 'n7'\n");
  // Set before the load, which is when the model's scene takes these values over from the level.
  level->getScene()->setAmbientColor(color_c(0.25f, 0.5f, 0.75f));
  level->getScene()->setAmbientIntensity(0.5f);
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getHudScene(), nullptr);
  EXPECT_TRUE(hud->getHudScene()->isDepthTestEnabled());
  EXPECT_FLOAT_EQ(hud->getHudScene()->getAmbientColor().b, 0.75f);
  EXPECT_FLOAT_EQ(hud->getHudScene()->getAmbientIntensity(), 0.5f);

  // The ten names differ from each other, so two keys mixed up in the script reader show up as a
  // wrong name in the row concerned.
  const struct {
    entity_c* node;
    const char* name;
  } gauges[] = {{hud->getAmmoTensNode(), "ammo_t"},     {hud->getAmmoUnitsNode(), "ammo_u"},
                {hud->getAltitudeCoarseNode(), "alt_c"}, {hud->getAltitudeFineNode(), "alt_f"},
                {hud->getCompassNode(), "comp"},         {hud->getHeatNode(), "heat_n"},
                {hud->getHeatLockNode(), "heat_l"},      {hud->getSpeedNode(), "speed_n"},
                {hud->getBoosterNode(), "boost"},        {hud->getBoosterLockNode(), "boost_l"}};
  for (const auto& gauge : gauges) {
    ASSERT_NE(gauge.node, nullptr) << gauge.name;
    EXPECT_EQ(gauge.node->getName(), gauge.name);
  }
  // The order of the seven names is energy, weapon, heat, speed, horizon, altitude, booster,
  // numbered from 0; code that asks for a name by number relies on it.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(hud->getNullName(i), "n" + std::to_string(i + 1));
  EXPECT_FLOAT_EQ(hud->getSpeedMax(), 0.0f);

  ASSERT_EQ(hud->getWeaponNodes().size(), 1u);
  const hud_weapon_nodes_c& weapon = hud->getWeaponNodes()[0];
  // "gun" and "GUN" both match, and the later one wins. The horizon's surfaces are chosen the
  // other way round, by the first match.
  EXPECT_EQ(nameOf(static_cast<null_object_c*>(weapon.idle)), "GUN");
  EXPECT_TRUE(static_cast<null_object_c*>(weapon.idle)->isVisible());
  EXPECT_FALSE(static_cast<null_object_c*>(weapon.selected)->isVisible());
  EXPECT_FALSE(static_cast<null_object_c*>(weapon.alternate)->isVisible());
}

// The cockpit camera keeps its place with clip planes 0.1 and 1000 and the given field of view,
// which is kept even without a scene; the next hud script load puts it back to 65 degrees.
TEST_F(hud_script_test, TheCockpitCameraAndTheFieldOfView)
{
  scene_c scene("cockpit");
  camera_c* eye = new camera_c("eye");
  eye->setTranslation(vec3_c(0.5f, 1.0f, -2.0f));
  scene.addCamera(eye);
  ofs_file_c out("cockpit.scn");
  writeObject(out, &scene);
  out.close();
  const float placement[5] = {0, 0, 0, 1, 1};
  hud->loadCockpitScene("cockpit.scn", 1.25f, placement, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  camera_c* camera = hud->getCockpitScene()->getCamera(0);
  // Unlike the frames scene's camera, this one is not moved to the origin: its place in the file
  // is the eye's place, and the display keeps it for others to ask.
  EXPECT_TRUE(hud->getCockpitEye() == vec3_c(0.5f, 1.0f, -2.0f));
  EXPECT_TRUE(camera->getTranslation() == vec3_c(0.5f, 1.0f, -2.0f));
  EXPECT_FLOAT_EQ(camera->getNearClipPlane(), 0.1f);
  EXPECT_FLOAT_EQ(camera->getFarClipPlane(), 1000.0f);
  EXPECT_FLOAT_EQ(camera->getFOV().x, 1.25f);

  // A null scene name still releases the cockpit loaded before and still takes the field of view.
  hud->loadCockpitScene(nullptr, 0.75f, placement, "");
  EXPECT_EQ(hud->getCockpitScene(), nullptr);
  EXPECT_FLOAT_EQ(hud->getCockpitFov(), 0.75f);
  writeHud();
  hud->load("hud.lua");
  // 65 degrees in radians, about 1.1345.
  EXPECT_FLOAT_EQ(hud->getCockpitFov(), 65.0f * 0.017453292f);
}

// The plane's model and the cockpit take clones of the level scene's lights and environment map in
// place of their own lights; toggleColor swaps the cockpit's textures too.
TEST_F(hud_script_test, TheModelAndTheCockpitTakeTheLevelsLightsAndSwapTheirTextures)
{
  level->getScene()->addLight(new light_c("sun"));
  ASSERT_TRUE(level->getScene()->setEnvironmentMap("sky.png"));
  for (const char* file : {"plane.scn", "cockpit.scn"}) {
    scene_c scene("scene");
    scene.addCamera(new camera_c("eye"));
    // Both files carry a light of their own. A count of 1 with the name "sun" below shows that it
    // was replaced and not joined.
    scene.addLight(new light_c("lamp"));
    scene.addObject(surfaced("panel", "s", "green.png"));
    ofs_file_c out(file);
    writeObject(out, &scene);
    out.close();
  }
  writeFile("plane_hud.lua", "hud = 'plane.scn'\n");
  hudColorAlternate = false;
  writeHud("replace_textures = {'pair'}\npair = {'green.png', 'amber.png'}\n");
  hud->load("hud.lua");
  hud->loadCockpit("plane_hud.lua");
  const float placement[5] = {0, 0, 0, 1, 1};
  hud->loadCockpitScene("cockpit.scn", 1.0f, placement, "");
  for (scene_c* scene : {hud->getHudScene(), hud->getCockpitScene()}) {
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->countLights(), 1);
    EXPECT_EQ(scene->getLight(0)->getName(), "sun");
    // A clone and not the level's own light, so each scene can be deleted without touching the
    // light of another.
    EXPECT_NE(scene->getLight(0), level->getScene()->getLight(0));
    ASSERT_NE(scene->getEnvironmentMap(), nullptr);
    EXPECT_NE(scene->getEnvironmentMap(), level->getScene()->getEnvironmentMap());
    EXPECT_EQ(scene->getEnvironmentMap()->getSource(0.0f).getName(), "sky.png");
  }
  hud->toggleColor();
  auto* panel = static_cast<geom_object_c*>(findTopLevelNamed(hud->getCockpitScene(), "panel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(textureOf(panel->getSurface(0)), "amber.png");
  // Toggles back, which leaves the global flag at the normal set for the tests that follow.
  hud->toggleColor();
}

// The monitor is hidden with everything below it.
TEST_F(hud_script_test, TheMonitorIsHiddenWithItsChildren)
{
  scene_c scene("scene");
  scene.addCamera(new camera_c("eye"));
  geom_object_c* tv = surfaced("tv", "screen");
  geom_object_c* glass = surfaced("glass", "pane");
  scene.addObject(tv);
  scene.addObject(glass);
  // The glass is a member of the scene and also a child of the monitor. Hiding only the monitor's
  // own node would leave it visible, so the load has to go down through the children.
  glass->setParent(tv);
  ofs_file_c out("frames.scn");
  writeObject(out, &scene);
  out.close();
  writeHud("frames_scene = 'frames.scn'\nmonitor = {'tv', 'screen'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getMonitorNode(), nullptr);
  ASSERT_EQ(hud->getMonitorNode()->countChildren(), 1);
  auto* child = dynamic_cast<null_object_c*>(hud->getMonitorNode()->getChild(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->getName(), "glass");
  EXPECT_FALSE(hud->getMonitorNode()->isVisible());
  EXPECT_FALSE(child->isVisible());
}

// A weapon row that leaves its third name out has no alternate node.
TEST_F(hud_script_test, AWeaponRowWithoutItsThirdNameHasNoAlternateNode)
{
  writeScene("plane.scn", {surfaced("gun", "s"), surfaced("gun_on", "s")});
  writeFile("plane_hud.lua", "hud = 'plane.scn'\nweapons = {'w'}\nw = {'gun', 'gun_on'}\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getHudRoot(), nullptr);
  // The short row still counts as a weapon, so the weapons after it would keep their places; code
  // that uses the alternate node has to check it for null.
  ASSERT_EQ(hud->getWeaponNodes().size(), 1u);
  EXPECT_EQ(nameOf(static_cast<null_object_c*>(hud->getWeaponNodes()[0].selected)), "gun_on");
  EXPECT_EQ(hud->getWeaponNodes()[0].alternate, nullptr);
}

}  // namespace
