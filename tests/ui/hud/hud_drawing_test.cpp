// The per-frame drawing of the heads-up display: the layers by the `no_hud` bits and the bars
// scene of cut-scenes, the readouts and unit labels, the compass and the cockpit camera's shake.

#include "tests/ui/hud/hud_fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "app/startup/startup_services.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "foundation/math/euler.h"
#include "foundation/math/noise.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/material.h"
#include "scene/shader.h"
#include "game/objects/util/scene_tree.h"
#include "scene/geom_object.h"

#include <boost/any.hpp>

namespace {

class hud_drawing_test : public hud_fixture_c {
protected:
  void TearDown() override
  {
    app_settings_s& settings = app_c::getInstance()->getSettings();
    settings.debug.noHud = 15;
    settings.debug.showProfilerStats = false;
    hud_fixture_c::TearDown();
    startup_config_c::get().reset();
  }
  // The start-up configuration read from _text.
  void configure(const std::string& _text)
  {
    script_c config;
    config.load("config.lua", nullptr, ("app_name = 'x' reg_key = 'y'\n" + _text).c_str());
    config.call(nullptr, 0);
    quiet_startup_services_c startup(services);
    startup_config_c::get().readFrom(config, startup);
  }
  // A hud script with _styles text styles (the last one in red) and a frames scene whose seven
  // frame kinds all use one box.
  void loadFramesHud(int _styles)
  {
    writeScene("frames.scn");
    writeModel("frame.vo", "frame");
    std::string fonts = "fonts = {";
    for (int i = 0; i < _styles; ++i) fonts += i + 1 < _styles ? "'plain', " : "'last'";
    std::string kinds;
    for (const char* key : hud_c::FRAME_KEYS)
      kinds += std::string(key) + " = {'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', "
                                  "'frame.vo'}\n";
    writeFile("hud.lua", fonts + "}\n"
                                 "plain = {'DejaVu Sans', 12, false, false, false, {255, 255, 255}, 1}\n"
                                 "last = {'DejaVu Sans', 12, false, false, false, {255, 0, 0}, 1}\n"
                                 "frames_scene = 'frames.scn'\n" +
                             kinds);
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);
    ASSERT_EQ(int(hud->getTextStyles().size()), _styles);
  }
  view_unit_c* unit(const vec3_c& _position, uint32_t _uid)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(_uid, 8, "u", &script, nullptr, 0, level->getObjects());
    made->setPosition(_position);
    made->setIFF(-1);
    made->setCategory(16);
    return made;
  }
  std::vector<scene_c*> scenesDrawn(bool _displayOn)
  {
    textPlatform.renderer->scenes.clear();
    hud->render(false, _displayOn);
    return textPlatform.renderer->scenes;
  }
  std::vector<text_renderer_c::text_s> textsDrawn(bool _displayOn = true)
  {
    textPlatform.renderer->texts.clear();
    hud->render(false, _displayOn);
    return textPlatform.renderer->texts;
  }
  static bool has(const std::vector<text_renderer_c::text_s>& _texts, const std::u16string& _text)
  {
    return std::any_of(_texts.begin(), _texts.end(), [&](const text_renderer_c::text_s& _t) { return _t.text == _text; });
  }
  // A heads-up model with a compass dial (and the compass freedom _freedom).
  void loadPlaneHud(const std::string& _freedom = "")
  {
    writeScene("plane.scn", {new null_object_c("dial")});
    writeFile("plane_hud.lua", "hud = 'plane.scn'\ncompass = 'dial'\n" + _freedom);
    hud->loadCockpit("plane_hud.lua");
    ASSERT_NE(hud->getCompassNode(), nullptr);
  }
  static void expectRotation(const mat3x3_c& _actual, const mat3x3_c& _expected)
  {
    for (int row = 0; row < 3; ++row) {
      const vec3_c a = _actual.getRow(row), e = _expected.getRow(row);
      EXPECT_NEAR(a.x, e.x, 1e-4f) << "row " << row;
      EXPECT_NEAR(a.y, e.y, 1e-4f) << "row " << row;
      EXPECT_NEAR(a.z, e.z, 1e-4f) << "row " << row;
    }
  }
  static mat3x3_c rotation(const hpb_c& _angles)
  {
    mat3x3_c made;
    made.setRotation(_angles);
    return made;
  }
};

TEST_F(hud_drawing_test, WithNoLayersOnlyTheBarsSceneIsDrawnWhileTheDisplayIsOff)
{
  writeScene("bars.scn");
  configure("cs_bars = 'bars.scn'\n");
  loadFramesHud(1);
  app_settings_s& settings = app_c::getInstance()->getSettings();

  settings.debug.noHud = 0;
  EXPECT_TRUE(scenesDrawn(true).empty());
  EXPECT_EQ(hud->getBarsScene(), nullptr);  // loaded on first use only
  const std::vector<scene_c*> off = scenesDrawn(false);
  ASSERT_NE(hud->getBarsScene(), nullptr);
  EXPECT_EQ(off, std::vector<scene_c*>{hud->getBarsScene()});
  scene_c* bars = hud->getBarsScene();
  scenesDrawn(false);
  EXPECT_EQ(hud->getBarsScene(), bars);  // kept between frames

  // All layers: the frames scene is drawn only while the display is on, after the bars.
  settings.debug.noHud = 15;
  EXPECT_EQ(scenesDrawn(true), std::vector<scene_c*>{hud->getFramesScene()});
  EXPECT_EQ(scenesDrawn(false), std::vector<scene_c*>{bars});
  settings.debug.noHud = 8;
  EXPECT_EQ(scenesDrawn(true), std::vector<scene_c*>{hud->getFramesScene()});
}

TEST_F(hud_drawing_test, WithoutABarsSceneNameNothingIsLoaded)
{
  loadFramesHud(1);
  app_c::getInstance()->getSettings().debug.noHud = 0;
  EXPECT_TRUE(scenesDrawn(false).empty());
  EXPECT_EQ(hud->getBarsScene(), nullptr);
}

TEST_F(hud_drawing_test, UnitLabelsNeedASixthTextStyle)
{
  for (int styles : {5, 6}) {
    SCOPED_TRACE(styles);
    loadFramesHud(styles);
    const int uid = 100 + styles;
    view_unit_c* target = unit(vec3_c(0, 0, 100), uid);
    target->setMissionName(70);
    ASSERT_EQ(target->getMissionName(), wstring_c(std::string("Kowalski")));
    const vec3_c aim(0, 0, 1000);
    hud->update({target}, 0, 0, false, aim, aim, aim, nullptr, 0, nullptr);
    hud->updateSights();  // under the sight: the candidate, whose name is shown
    const hud_frame_c& frame = *hud->findFrame(uid);
    ASSERT_EQ(frame.variant, hud_c::VARIANT_CANDIDATE);
    ASSERT_TRUE(frame.showLabel);
    EXPECT_NEAR(frame.labelPosition.x, 0.5f - 0.015f, 1e-5f);
    EXPECT_NEAR(frame.labelPosition.y, 0.5f - 0.04f, 1e-5f);

    const std::vector<text_renderer_c::text_s> texts = textsDrawn();
    if (styles == 5) {
      EXPECT_TRUE(texts.empty());
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, u"Kowalski");
      EXPECT_EQ(texts[0].x, int(std::lround(640 * 0.485f)));
      EXPECT_EQ(texts[0].y, int(std::lround(480 * 0.46f)));
      EXPECT_FLOAT_EQ(texts[0].color.r, 1.0f);  // the sixth style's red
      EXPECT_FLOAT_EQ(texts[0].color.g, 0.0f);
      hud->markOff(uid);
      EXPECT_TRUE(textsDrawn().empty());
    }
  }
}

TEST_F(hud_drawing_test, ReadoutsShowTheScaledFiguresOnlyWithProfilerStats)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]ft\n[w,613]Weapon\n[g,603]Rockets\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  configure("player_vel = 1.5 player_alt = 3.28\n");
  writeFile("hud.lua", "fonts = {'plain'}\nplain = {'DejaVu Sans', 12, false, false, false, {255, 255, 255}, 1}\n");
  hud->load("hud.lua");
  writeScene("plane.scn");
  writeFile("plane_hud.lua", "hud = 'plane.scn'\n");
  hud->loadCockpit("plane_hud.lua");
  hud_c::flight_data_s data;
  data.energy = 73;
  data.speed = 301;
  data.altitude = 1000;
  data.weaponKind = 3;
  data.ammo = 12;
  hud->setFlightData(data);
  // 301 x 1.5 = 451.5 and 1000 x 3.28 = 3280 (rounding down).
  const std::u16string flight = u"Energy 73\n451 km/h\n3280 ft", weapon = u"Weapon Rockets\nAmmo 12";
  EXPECT_EQ(hud->getFlightText(), wstring_c(flight));
  EXPECT_EQ(hud->getWeaponText(), wstring_c(weapon));

  app_settings_s& settings = app_c::getInstance()->getSettings();
  settings.debug.showProfilerStats = false;
  EXPECT_TRUE(textsDrawn().empty());
  settings.debug.showProfilerStats = true;
  const std::vector<text_renderer_c::text_s> texts = textsDrawn();
  ASSERT_EQ(texts.size(), 2u);
  // Without a cockpit: the lower left and the right side of the screen.
  EXPECT_EQ(texts[0].text, flight);
  EXPECT_EQ(texts[0].x, int(std::lround(640 * 0.1588f)));
  EXPECT_EQ(texts[0].y, int(std::lround(480 * 0.9386f)));
  EXPECT_EQ(texts[1].text, weapon);
  EXPECT_EQ(texts[1].x, int(std::lround(640 * 0.8246f)));
  EXPECT_EQ(texts[1].y, int(std::lround(480 * 0.765f)));
  // The readouts belong to the heads-up model's layer.
  settings.debug.noHud = 15 & ~2;
  EXPECT_TRUE(textsDrawn().empty());
}

// The start-up configuration's factors are a file's numbers: a product past the int range reads as
// a script's number past it does (the most negative int), and a weapon kind whose string id would
// pass the int range has no name.
TEST_F(hud_drawing_test, ReadoutsPastTheIntRangeTakeTheScriptRule)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]ft\n[w,613]Weapon\n[g,603]Rockets\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  const struct {
    const char* factors;
    hud_c::flight_data_s data;
    const char16_t *flight, *weapon;
  } cases[] = {
      {"player_vel = 1e10 player_alt = -1e10\n", {1, 301, 1000, 3, 2}, u"Energy 1\n-2147483648 km/h\n-2147483648 ft",
       u"Weapon Rockets\nAmmo 2"},
      {"player_vel = 0/0 player_alt = 1/0\n", {1, 1, 1, 3, 2}, u"Energy 1\n-2147483648 km/h\n-2147483648 ft",
       u"Weapon Rockets\nAmmo 2"},
      {"player_vel = 2 player_alt = 0.5\n", {INT_MAX, 1000000000, INT_MIN, INT_MAX, INT_MIN},
       u"Energy 2147483647\n2000000000 km/h\n-1073741824 ft", u"Weapon \nAmmo -2147483648"},
      {"player_vel = 1 player_alt = 1\n", {0, 0, 0, INT_MAX - 600, 0}, u"Energy 0\n0 km/h\n0 ft", u"Weapon \nAmmo 0"},
      {"player_vel = 1 player_alt = 1\n", {0, 0, 0, INT_MIN, 0}, u"Energy 0\n0 km/h\n0 ft", u"Weapon \nAmmo 0"},
  };
  for (const auto& c : cases) {
    configure(c.factors);
    hud->setFlightData(c.data);
    EXPECT_EQ(hud->getFlightText(), wstring_c(c.flight)) << c.factors;
    EXPECT_EQ(hud->getWeaponText(), wstring_c(c.weapon)) << c.factors;
  }
}

// The shipped configuration's factors read the demo's metres a second in km/h and its metres in m:
// 100 m/s x 3.6 = 360 km/h, 1500 m x 1 = 1500 m.
TEST_F(hud_drawing_test, TheShippedFactorsReadKilometresAnHourAndMetres)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,601]Guns\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  std::ifstream shipped(std::string(VO_TEST_SOURCE_DIR) + "/../../../data/config.lua", std::ios::binary);
  ASSERT_TRUE(shipped.good());
  std::stringstream text;
  text << shipped.rdbuf();
  configure(text.str());
  hud_c::flight_data_s data;
  data.energy = 100;
  data.speed = 100;
  data.altitude = 1500;
  data.weaponKind = 1;
  data.ammo = 500;
  hud->setFlightData(data);
  EXPECT_EQ(hud->getFlightText(), wstring_c(u"Energy 100\n360 km/h\n1500 m"));
}

// The readouts are made every frame: a line of "strings.txt" of millions of letters gives them
// no more than a message's 1024 characters of it.
TEST_F(hud_drawing_test, AReadoutTakesAStringAsFarAsAMessagesText)
{
  writeFile("strings.txt", "[e,615]" + std::string(3000000, 'E') + "\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,601]" +
                               std::string(2000, 'G') + "\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  configure("player_vel = 1 player_alt = 1\n");
  // Energy 7, speed 2, altitude 3, weapon kind 1, ammunition 5.
  hud->setFlightData({7, 2, 3, 1, 5});
  EXPECT_EQ(hud->getFlightText(), wstring_c(std::u16string(1024, u'E') + u" 7\n2 km/h\n3 m"));
  EXPECT_EQ(hud->getWeaponText(), wstring_c(u"Weapon " + std::u16string(1024, u'G') + u"\nAmmo 5"));
}

TEST_F(hud_drawing_test, TheCompassStaysFixedInTheWorldAlongTheFreeAxes)
{
  camera_c* camera = cameras[0]->getCamera();
  const hpb_c view(0.7f, 0.3f, -0.2f);
  camera->setRotation(view);
  loadPlaneHud();
  hud->draw();
  // The model turns with the view; with full freedom the compass turns back to the world's axes.
  expectRotation(hud->getHudRoot()->getWorldOrientation(), rotation(view));
  expectRotation(hud->getCompassNode()->getWorldOrientation(), rotation(hpb_c(0, 0, 0)));

  // Free in heading only: the compass undoes the heading and keeps the view's pitch and bank.
  loadPlaneHud("compass_freedom = {0, 1, 0}\n");
  hud->draw();
  mat3x3_c undo = rotation(hpb_c(view.h, 0, 0));
  undo.transpose();
  expectRotation(hud->getCompassNode()->getWorldOrientation(), undo * rotation(view));

  // Free in pitch (x) only, then in bank (z) only.
  for (const bool pitch : {true, false}) {
    SCOPED_TRACE(pitch ? "pitch" : "bank");
    loadPlaneHud(pitch ? "compass_freedom = {1, 0, 0}\n" : "compass_freedom = {0, 0, 1}\n");
    hud->draw();
    mat3x3_c back = rotation(pitch ? hpb_c(0, view.p, 0) : hpb_c(0, 0, view.b));
    back.transpose();
    expectRotation(hud->getCompassNode()->getWorldOrientation(), back * rotation(view));
  }
}

// The compass turns where it stands: an offset dial keeps its own place in the world. A heads-up
// model held inside another container is neither turned with the view nor drawn by itself.
TEST_F(hud_drawing_test, TheCompassKeepsItsPlaceAndAHeldModelNeitherTurnsNorDraws)
{
  const vec3_c offset(0.3f, -0.2f, 1.0f);
  null_object_c* dial = new null_object_c("dial");
  dial->setTranslation(offset);
  writeScene("plane.scn", {dial});
  writeFile("plane_hud.lua", "hud = 'plane.scn'\ncompass = 'dial'\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getCompassNode(), nullptr);
  ASSERT_EQ(hud->getCompassNode()->getParent(), hud->getHudRoot());
  const hpb_c view(0.7f, 0.3f, -0.2f);
  cameras[0]->getCamera()->setRotation(view);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    hud->draw();
    expectRotation(hud->getHudRoot()->getWorldOrientation(), rotation(view));
    const vec3_c place = offset * hud->getHudRoot()->getWorldTransformation();
    const vec3_c at = hud->getCompassNode()->getWorldPosition();
    EXPECT_NEAR(at.x, place.x, 1e-5f);
    EXPECT_NEAR(at.y, place.y, 1e-5f);
    EXPECT_NEAR(at.z, place.z, 1e-5f);
    expectRotation(hud->getCompassNode()->getWorldOrientation(), rotation(hpb_c(0, 0, 0)));
  }
  EXPECT_EQ(scenesDrawn(true), std::vector<scene_c*>{hud->getHudScene()});

  scene_c holder("holder");
  hud->getHudScene()->setOwner(&holder);
  const mat3x3_c held = hud->getHudRoot()->getWorldOrientation();
  cameras[0]->getCamera()->setRotation(hpb_c(-1.1f, 0.2f, 0.4f));
  hud->draw();
  expectRotation(hud->getHudRoot()->getWorldOrientation(), held);
  EXPECT_TRUE(scenesDrawn(true).empty());
  hud->getHudScene()->setOwner(nullptr);
}

TEST_F(hud_drawing_test, ThePulseShakesTheCockpitEyeByPerlinNoise)
{
  scene_c cockpit("cockpit");
  camera_c* eye = new camera_c("eye");
  eye->setTranslation(vec3_c(0.1f, 0.6f, -0.2f));
  cockpit.addCamera(eye);
  ofs_file_c out("cockpit.scn");
  writeObject(out, &cockpit);
  out.close();
  hud->loadCockpitScene("cockpit.scn", 1.1f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  camera_c* camera = hud->getCockpitScene()->getCamera(0);
  const hpb_c view(0.4f, 0.0f, 0.1f);
  cameras[0]->getCamera()->setRotation(view);

  struct row_s {
    double time;
    float duration, strength;
  };
  for (const row_s& row : {row_s{0.0, 0.0f, 0.0f}, row_s{12.37, -1.0f, 0.5f}, row_s{40.21, -1.0f, 2.0f}}) {
    SCOPED_TRACE(row.time);
    level->getClock().gameTime = row.time == 0.0 ? 3.0 : row.time - 1.0;
    if (row.strength > 0.0f) hud->startPulse(row.duration, row.strength);
    level->getClock().gameTime = row.time == 0.0 ? 3.0 : row.time;
    camera->setFOV(0.3f);  // whatever the camera had, each frame gives it the cockpit's
    hud->draw();
    const double t = level->getClock().gameTime;
    const float dx = row.strength * perlinNoise(float(std::fmod(34 * t + 500, 1000.0)), 2);
    const float dy = row.strength * perlinNoise(float(std::fmod(36 * t + 750, 1000.0)), 2);
    if (row.strength > 0.0f) EXPECT_TRUE(dx != 0.0f || dy != 0.0f);
    const mat4x3_c& local = camera->getLocalTransformation();
    EXPECT_NEAR(local.getTranslation().x, 0.1f + dx, 1e-5f);
    EXPECT_NEAR(local.getTranslation().y, 0.6f + dy, 1e-5f);
    EXPECT_NEAR(local.getTranslation().z, -0.2f, 1e-6f);
    // With no followed unit the cockpit turns with the view itself.
    expectRotation(local.getRotationPart(), rotation(view));
    EXPECT_NEAR(camera->getFOV().y, 1.1f, 1e-5f);
  }
}

TEST_F(hud_drawing_test, CockpitAndHeadsUpModelDrawOverClearedDepthAndTheReadoutsMoveIntoTheCockpit)
{
  writeFile("strings.txt", "[e,615]Energy\n");
  app_c::getInstance()->loadAppStrings();
  writeFile("hud.lua", "fonts = {'plain'}\nplain = {'DejaVu Sans', 12, false, false, false, {255, 255, 255}, 1}\n");
  hud->load("hud.lua");
  writeScene("plane.scn");
  writeFile("plane_hud.lua", "hud = 'plane.scn'\n");
  hud->loadCockpit("plane_hud.lua");
  writeScene("cockpit.scn");
  hud->loadCockpitScene("cockpit.scn", 1.1f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  ASSERT_NE(hud->getHudScene(), nullptr);
  hud_c::flight_data_s data;
  data.energy = 5;
  hud->setFlightData(data);
  app_settings_s& settings = app_c::getInstance()->getSettings();
  settings.debug.showProfilerStats = true;

  struct row_s {
    int layers;
    std::vector<scene_c*> scenes;
  };
  const row_s rows[] = {{15, {hud->getCockpitScene(), hud->getHudScene()}},
                        {1, {hud->getCockpitScene()}},
                        {2, {hud->getHudScene()}}};
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.layers);
    settings.debug.noHud = row.layers;
    textPlatform.renderer->fills.clear();
    EXPECT_EQ(scenesDrawn(true), row.scenes);
    // Only the depth buffer is cleared, once before each model.
    ASSERT_EQ(textPlatform.renderer->fills.size(), row.scenes.size());
    for (const text_renderer_c::fill_s& fill : textPlatform.renderer->fills) {
      EXPECT_FLOAT_EQ(fill.color.r + fill.color.g + fill.color.b, 0.0f);
      EXPECT_FLOAT_EQ(fill.alpha, 0.0f);
      EXPECT_FALSE(fill.color_);
      EXPECT_TRUE(fill.depth);
      EXPECT_FALSE(fill.stencil);
    }
  }
  // With a cockpit the readouts sit on its panel; the style's zero shadow offset is raised to
  // the smallest one the drawer takes.
  settings.debug.noHud = 15;
  const std::vector<text_renderer_c::text_s> texts = textsDrawn();
  EXPECT_FLOAT_EQ(hud->getFont(0)->shadowOffset, 1.1920929e-7f);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"Energy 5\n0 \n0 ");
  EXPECT_EQ(texts[0].x, int(std::lround(640 * 0.3307f)));
  EXPECT_EQ(texts[0].y, int(std::lround(480 * 0.6168f)));
  EXPECT_EQ(texts[1].x, int(std::lround(640 * 0.5842f)));
  EXPECT_EQ(texts[1].y, int(std::lround(480 * 0.6354f)));
}

TEST_F(hud_drawing_test, TheMonitorShowsOnlyWhileTheSecondaryViewIsDrawn)
{
  writeScene("frames.scn", {surfaced("tv", "screen", "static.png")});
  writeFile("hud.lua", "frames_scene = 'frames.scn'\nmonitor = {'tv', 'screen'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getMonitorNode(), nullptr);
  for (bool monitorOn : {true, false, true}) {
    hud->render(monitorOn, true);
    EXPECT_EQ(hud->getMonitorNode()->isVisible(), monitorOn);
  }
}

TEST_F(hud_drawing_test, TheCockpitTurnsByTheViewRelativeToTheFollowedUnit)
{
  writeScene("cockpit.scn");
  hud->loadCockpitScene("cockpit.scn", 1.1f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  view_unit_c* plane = unit(vec3_c(0, 0, 0), 77);
  mat4x3_c placed;
  placed.setRotation(hpb_c(0.5f, 0.2f, -0.1f));
  plane->setTransformation(placed);
  level->setFollowCamera(plane, false, true);
  ASSERT_EQ(level->getViewObject(0), plane);
  camera_c* view = cameras[0]->getCamera();
  camera_c* camera = hud->getCockpitScene()->getCamera(0);

  // The view turned further than the plane: the cockpit camera takes the difference.
  view->setRotation(hpb_c(0.9f, 0.1f, 0.3f));
  hud->draw();
  mat3x3_c undo = plane->getOrientation();
  undo.transpose();
  expectRotation(camera->getLocalTransformation().getRotationPart(), view->getWorldOrientation() * undo);

  // Looking along the plane: rounding noise is cleared, leaving exact axes.
  view->setRotation(hpb_c(0.5f, 0.2f, -0.1f));
  hud->draw();
  const mat3x3_c& r = camera->getLocalTransformation().getRotationPart();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      EXPECT_EQ((&r.getRow(row).x)[col], row == col ? 1.0f : 0.0f) << row << ", " << col;
}

}  // namespace

namespace {

// The cockpit's damage rows: each node of a row takes the time 1 - state, and a geometry node's
// first surface shader gets the same value as its "damage" parameter.
TEST_F(hud_drawing_test, CockpitDamageRowsSetTheirNodesAndTheShadersDamage)
{
  writeScene("cockpit.scn", {surfaced("wing", "skin"), new null_object_c("lamp"), surfaced("tail", "fin"),
                             new null_object_c("first")});
  writeFile("cockpit.lua", "cocpit_destro = {[0] = {'first'}, [3] = {'wing', 'lamp'}, [13] = {'tail'}}\n");
  hud->loadCockpitScene("cockpit.scn", 1.0f, nullptr, "cockpit.lua");
  scene_c* cockpit = hud->getCockpitScene();
  ASSERT_NE(cockpit, nullptr);
  ASSERT_EQ(hud->getCockpitDamageNodes(3).size(), 2u);
  ASSERT_EQ(hud->getCockpitDamageNodes(13).size(), 1u);
  const auto geometry = [&](const char* _name) {
    for (entity_c* node : {hud->getCockpitDamageNodes(3)[0], hud->getCockpitDamageNodes(13)[0]})
      if (node->getName() == _name) return dynamic_cast<geom_object_c*>(node);
    return static_cast<geom_object_c*>(nullptr);
  };
  for (const char* name : {"wing", "tail"}) {
    ASSERT_NE(geometry(name), nullptr) << name;
    geometry(name)->getSurface(0)->setShader(new shader_c("damage.fx"));
  }
  entity_c* lamp = hud->getCockpitDamageNodes(3)[1];
  ASSERT_EQ(hud->getCockpitDamageNodes(0).size(), 1u);
  entity_c* first = hud->getCockpitDamageNodes(0)[0];
  const auto damage = [&](const char* _name) {
    const shader_c::parameter_map_t& parameters = geometry(_name)->getSurface(0)->getShader()->getParameters();
    const auto found = parameters.find("damage");
    return found == parameters.end() ? -1.0f : boost::any_cast<float>(found->second.value);
  };

  struct row_s {
    int row;
    float state;
    float wing, lamp, tail;  // times afterwards; the geometry nodes' "damage" follows their time
    float first;
  };
  const row_s rows[] = {
      {3, 0.25f, 0.75f, 0.75f, -1.0f, 0.0f},  // the tail's shader untouched so far
      {13, 0.6f, 0.75f, 0.75f, 0.4f, 0.0f},
      {3, 1.0f, 0.0f, 0.0f, 0.4f, 0.0f},
      {0, 0.5f, 0.0f, 0.0f, 0.4f, 0.5f},
      {14, 0.0f, 0.0f, 0.0f, 0.4f, 0.5f},  // beyond the last row: nothing, not even row 0
      {-1, 0.0f, 0.0f, 0.0f, 0.4f, 0.5f},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.row);
    hud->setDamageIndicator(row.row, row.state);
    EXPECT_NEAR(first->getTime(), row.first, 1e-6f);
    EXPECT_NEAR(geometry("wing")->getTime(), row.wing, 1e-6f);
    EXPECT_NEAR(damage("wing"), row.wing, 1e-6f);
    EXPECT_NEAR(lamp->getTime(), row.lamp, 1e-6f);
    EXPECT_NEAR(damage("tail"), row.tail, 1e-6f);
    if (row.tail >= 0.0f) EXPECT_NEAR(geometry("tail")->getTime(), row.tail, 1e-6f);
  }
}

// The monitor and everything under it run their animation on the application's clock and show
// only while the secondary view is drawn.
TEST_F(hud_drawing_test, TheMonitorTreeRunsOnTheApplicationClock)
{
  {
    scene_c scene("scene");
    scene.addCamera(new camera_c("eye"));
    null_object_c* tv = scene.addObject(surfaced("tv", "screen", "static.png"));
    null_object_c* knob = scene.addObject(surfaced("knob", "k"));
    null_object_c* dial = scene.addObject(surfaced("dial", "d"));
    knob->setParent(tv);
    dial->setParent(knob);
    ofs_file_c out("frames.scn");
    writeObject(out, &scene);
    out.close();
  }
  writeFile("hud.lua", "frames_scene = 'frames.scn'\nmonitor = {'tv', 'screen'}\n");
  hud->load("hud.lua");
  null_object_c* tv = hud->getMonitorNode();
  ASSERT_NE(tv, nullptr);
  ASSERT_EQ(tv->countChildren(), 1);
  auto* knob = dynamic_cast<null_object_c*>(tv->getChild(0));
  ASSERT_NE(knob, nullptr);
  ASSERT_EQ(knob->countChildren(), 1);
  auto* dial = dynamic_cast<null_object_c*>(knob->getChild(0));
  ASSERT_NE(dial, nullptr);

  services.counter.counter += 7250000;  // 7.25 s on the application's clock
  core->tick();
  const double time = core->getTime();
  ASSERT_GT(time, 1.0);
  ASSERT_NE(time, level->getClock().gameTime);
  for (bool monitorOn : {true, false, true}) {
    SCOPED_TRACE(monitorOn);
    hud->render(monitorOn, true);
    for (null_object_c* node : {tv, knob, dial}) {
      EXPECT_EQ(node->isVisible(), monitorOn) << node->getName();
      EXPECT_NEAR(node->getTime(), float(time), 1e-4f) << node->getName();
    }
  }
}

// A unit's name is written only while the unit lives, its frame is shown and asks for the label.
TEST_F(hud_drawing_test, UnitLabelsOnlyForLivingUnitsWithAShownFrame)
{
  loadFramesHud(6);
  enum { ALIVE, KILLED, NO_ENERGY, HIDDEN, NO_LABEL };
  for (int state : {ALIVE, KILLED, NO_ENERGY, HIDDEN, NO_LABEL}) {
    SCOPED_TRACE(state);
    const int uid = 200 + state;
    view_unit_c* target = unit(vec3_c(0, 0, 100), uid);
    target->setMissionName(70);
    const vec3_c aim(0, 0, 1000);
    hud->update({target}, 0, 0, false, aim, aim, aim, nullptr, 0, nullptr);
    hud->updateSights();
    hud_frame_c* frame = hud->findFrame(uid);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->showLabel);
    ASSERT_TRUE(frame->model && frame->model->isVisible());
    if (state == KILLED) target->kill();
    if (state == NO_ENERGY) target->setEnergy(0.0f, 0.0f);
    if (state == HIDDEN) frame->model->setVisibility(false);
    if (state == NO_LABEL) frame->showLabel = false;
    const std::vector<text_renderer_c::text_s> texts = textsDrawn();
    EXPECT_EQ(has(texts, u"Kowalski"), state == ALIVE);
    hud->markOff(uid);
  }
}

// The text styles' opacities reach the drawer clamped to 0..1, the shadow offset to
// 1.1920929e-7..1.
TEST_F(hud_drawing_test, TextStyleOpacitiesAndShadowOffsetAreClamped)
{
  writeScene("plane.scn");
  writeFile("plane_hud.lua", "hud = 'plane.scn'\n");
  hud_c::flight_data_s data;
  data.energy = 5;
  app_c::getInstance()->getSettings().debug.showProfilerStats = true;
  struct row_s {
    const char* opacity;
    const char* shadowOpacity;
    const char* shadowOffset;
    float expectOpacity, expectShadowOpacity, expectShadowOffset;
  };
  const row_s rows[] = {
      {"1.5", "-0.5", "3", 1.0f, 0.0f, 1.0f},
      {"-0.25", "2", "0.5", 0.0f, 1.0f, 0.5f},
      {"0.4", "0.7", "-1", 0.4f, 0.7f, 1.1920929e-7f},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.opacity);
    writeFile("hud.lua", std::string("fonts = {'plain'}\nplain = {'DejaVu Sans', 12, false, false, false, {255, 255, "
                                     "255}, ") +
                             row.opacity + ", {0, 0, 0}, " + row.shadowOpacity + ", " + row.shadowOffset + "}\n");
    hud->load("hud.lua");
    hud->loadCockpit("plane_hud.lua");
    hud->setFlightData(data);
    // A fully transparent text is not handed to the renderer at all.
    const std::vector<text_renderer_c::text_s> texts = textsDrawn();
    EXPECT_EQ(texts.empty(), row.expectOpacity == 0.0f);
    const screen_text_c& drawer = *hud->getFont(0);
    EXPECT_FLOAT_EQ(drawer.opacity, row.expectOpacity);
    EXPECT_FLOAT_EQ(drawer.shadowOpacity, row.expectShadowOpacity);
    EXPECT_FLOAT_EQ(drawer.shadowOffset, row.expectShadowOffset);
    // The text itself at the style's opacity (its shadow is drawn first).
    if (!texts.empty())
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const text_renderer_c::text_s& _t) { return _t.opacity == row.expectOpacity; }));
  }
}

TEST_F(hud_drawing_test, TheBarsSceneIsDrawnWithoutDepthTest)
{
  {
    scene_c bars("bars");
    bars.addCamera(new camera_c("eye"));
    bars.enableDepthTest(true);
    ofs_file_c out("bars.scn");
    writeObject(out, &bars);
    out.close();
  }
  configure("cs_bars = 'bars.scn'\n");
  EXPECT_EQ(scenesDrawn(false).size(), 1u);
  ASSERT_NE(hud->getBarsScene(), nullptr);
  EXPECT_FALSE(hud->getBarsScene()->isDepthTestEnabled());
}

// Cockpit components of the view's turn smaller than 0.0001 are rounding noise and cleared; larger
// ones are kept.
TEST_F(hud_drawing_test, TheCockpitCameraClearsOnlyComponentsBelowTheNoiseThreshold)
{
  writeScene("cockpit.scn");
  hud->loadCockpitScene("cockpit.scn", 1.1f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  camera_c* camera = hud->getCockpitScene()->getCamera(0);
  struct row_s {
    float heading;
    bool kept;
  };
  for (const row_s& row : {row_s{0.00005f, false}, row_s{0.00009f, false}, row_s{0.00012f, true},
                           row_s{0.0002f, true}, row_s{0.0009f, true}}) {
    SCOPED_TRACE(row.heading);
    cameras[0]->getCamera()->setRotation(hpb_c(row.heading, 0, 0));
    hud->draw();
    const mat3x3_c view = cameras[0]->getCamera()->getWorldOrientation();
    const mat3x3_c& r = camera->getLocalTransformation().getRotationPart();
    // The off-diagonal terms of a small turn about the vertical axis are about the heading itself.
    for (int row_ = 0; row_ < 3; ++row_)
      for (int col = 0; col < 3; ++col) {
        const float source = (&view.getRow(row_).x)[col];
        const float made = (&r.getRow(row_).x)[col];
        if (std::fabs(source) < 0.5f && std::fabs(source) > 1e-6f) {
          if (row.kept)
            EXPECT_NEAR(made, source, 1e-6f) << row_ << ", " << col;
          else
            EXPECT_EQ(made, 0.0f) << row_ << ", " << col;
        }
      }
  }
}

// The compass is oriented again after the cockpit camera: a compass carried into the cockpit
// moves with the cockpit's root, and must still end fixed in the world.
TEST_F(hud_drawing_test, ACompassCarriedIntoTheCockpitStaysFixedAfterTheCockpitTurns)
{
  {
    scene_c scene("scene");
    scene.addCamera(new camera_c("eye"));
    null_object_c* group = scene.addObject(new null_object_c("group"));
    scene.addObject(new null_object_c("dial"))->setParent(group);
    ofs_file_c out("plane.scn");
    writeObject(out, &scene);
    out.close();
  }
  writeFile("plane_hud.lua", "hud = 'plane.scn'\ncompass = 'dial'\nenergy_null_name = 'group'\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_NE(hud->getCompassNode(), nullptr);
  writeScene("cockpit.scn", {new null_object_c("group")});
  hud->loadCockpitScene("cockpit.scn", 1.0f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  ASSERT_TRUE(hud->getCockpitScene()->holdsMember(hud->getCompassNode()));

  for (const hpb_c& view : {hpb_c(0.7f, 0.3f, -0.2f), hpb_c(-1.1f, 0.2f, 0.4f)}) {
    SCOPED_TRACE(view.h);
    cameras[0]->getCamera()->setRotation(view);
    hud->draw();
    expectRotation(hud->getCompassNode()->getWorldOrientation(), rotation(hpb_c(0, 0, 0)));
  }
}

}  // namespace

TEST_F(hud_drawing_test, TheCockpitRotorsTurnWithTheLevelClock)
{
  scene_c cockpit("cockpit");
  cockpit.addCamera(new camera_c("eye"));
  const color_c grey(0.5f, 0.5f, 0.5f);
  cockpit.addObject(geom_object_c::createBox("prop_rotorz", vec3_c(1, 1, 0.1f), &grey));
  ofs_file_c out("cockpit.scn");
  writeObject(out, &cockpit);
  out.close();
  hud->loadCockpitScene("cockpit.scn", 1.1f, nullptr, "");
  ASSERT_NE(hud->getCockpitScene(), nullptr);
  entity_c* prop = findEntityByPath(hud->getCockpitScene(), "prop_rotorz");
  ASSERT_NE(prop, nullptr);

  script_c script;
  script.load("cockpit.lua", nullptr, "rotors = {}");
  script.call(nullptr, 0);
  hud->readRotorScript(script);
  hud->setRotorsRunning(true);
  level->getClock().step = 0.5;
  level->getClock().gameTime = 20.0;
  hud->draw();
  // At full speed and full throttle the rotor turns back at 1.1 a second.
  EXPECT_NEAR(-0.55f, prop->getRotation().b, 1e-4f);
  hud->setRotorThrottle(0.0f);
  hud->draw();
  EXPECT_NEAR(-0.55f - 0.5f * 5.1f, prop->getRotation().b, 1e-4f);
}
