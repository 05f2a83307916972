// The level's thin services: one-off effects, the display's script and map, timed and skippable
// events, ground-effect entries, borders and the water-pass set.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "foundation/fs/load_limits.h"
#include "foundation/script/script.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

namespace {

// Compares whole entries, not substrings, so a caller must spell the logged text exactly, down to
// the two spaces in "hud map  5000" where an empty map name stands.
bool contains(const call_log_t& _log, const std::string& _entry)
{
  return std::find(_log.begin(), _log.end(), _entry) != _log.end();
}

// A border of a given number of pieces, logging what the level does with it.
class recording_border_c : public level_border_c {
public:
  // Zero pieces is a valid count: getParts then returns an empty vector, which is the case the
  // level answers by not keeping the border.
  recording_border_c(call_log_t& _log, int _pieces) : log(_log)
  {
    for (int i = 0; i < _pieces; ++i) pieces.push_back(std::make_unique<null_object_c>("piece"));
  }
  // The pointers stay owned by the border and are good only while it lives.
  std::vector<entity_c*> getParts() const override
  {
    std::vector<entity_c*> parts;
    for (const auto& piece : pieces) parts.push_back(piece.get());
    return parts;
  }
  // This and show write to the same log as the factory below, so a test can check the order of
  // asking, adding to the scene and showing.
  void addToScene(scene_c&) override { log.push_back("border in scene"); }
  void show(bool _shown) override { log.push_back(_shown ? "border shown" : "border hidden"); }
  call_log_t& log;
  std::vector<std::unique_ptr<null_object_c>> pieces;
};

}  // namespace

class level_effect_services_test : public level_fixture_c {
protected:
  void extendBridges(level_bridges_s& _bridges) override
  {
    // The lambda holds the fixture, not copies of its fields, so overBudget and borderPieces are
    // read at each call and a test may change them between two borders of one running level.
    _bridges.services.makeBorder = [this](const char* _image, const vec3_c&, const vec3_c&, const char* _texture) {
      // Logged before the budget check, so a border that throws still leaves its request in the
      // log. An unchanged log therefore proves that the factory was not called at all.
      log.push_back(std::string("make border ") + _image + " " + _texture);
      // The level puts this text after its own "addBorderOrSomething: " prefix, so the image name
      // has to be part of the message for the expected log lines to match.
      if (overBudget) throw decoded_budget_error_c(std::string(_image) + ": over the budget");
      return std::make_unique<recording_border_c>(log, borderPieces);
    };
  }
  // Needs a started level, since the object is built on level->getObjects(). Each call takes the
  // next uid, which keeps ground-effect entries apart, as these are matched by uid.
  test_object_c* unit(const char* _name)
  {
    // The script is local and gone on return, so the object can read its values only while it is
    // being constructed.
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    return new test_object_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
  }
  int borderPieces = 2;
  bool overBudget = false;
  uint32_t nextUid = 20;
};

TEST_F(level_effect_services_test, AVisualEffectTakesTheMatrixOverTheAnglesAndItsOverrides)
{
  start();
  // A quarter turn about the y axis, far from what the angles below give, so the check on the
  // rotation shows which of the two was used.
  const mat3x3_c turned(0, 0, -1, 0, 1, 0, 1, 0, 0);
  const hpb_c angles(0.5f, 0.25f, 0.0f);
  const size_t before = log.size();
  EXPECT_EQ(level->playVisualFx("fx/boom.q7e", 4.0f, 2, vec3_c(1, 2, 3), &turned, &angles, 250.0f), 1);
  // Asked for as the script's, held apart from the units' effects.
  ASSERT_EQ(log.size(), before + 2);
  EXPECT_EQ(log[before], "script");
  const vfx_def_c& def = effects->lastVisual;
  EXPECT_EQ(def.effect_file, "fx/boom.q7e");
  EXPECT_EQ(def.time, 4.0f);
  EXPECT_EQ(def.shock, 2);
  EXPECT_EQ(def.cut_dist, 250.0f);
  EXPECT_EQ(def.transformation.getRotationPart(), turned);
  EXPECT_EQ(def.transformation.getTranslation(), vec3_c(1, 2, 3));
  EXPECT_EQ(def.material, vfx_def_c().material);  // the rest as a definition made in code

  // With no matrix the angles decide the rotation. The expected matrix is built from the same
  // angles and serves again for the sound below.
  level->playVisualFx("fx/boom.q7e", 1.0f, 0, vec3_c(0, 0, 0), nullptr, &angles, 0.0f);
  mat3x3_c expected;
  expected.setRotation(angles);
  EXPECT_EQ(effects->lastVisual.transformation.getRotationPart(), expected);
  // Neither matrix nor angles leaves the identity rotation, and a null file name arrives as an
  // empty string.
  level->playVisualFx(nullptr, 1.0f, 0, vec3_c(0, 0, 0), nullptr, nullptr, 0.0f);
  EXPECT_EQ(effects->lastVisual.transformation.getRotationPart(), mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(effects->lastVisual.effect_file, "");

  const vec3_c at(4, 5, 6);
  const size_t sounds = log.size();
  // The null before the angles is the matrix again, so the orientation must equal the one worked
  // out from the angles for the visual effect.
  EXPECT_EQ(level->playSoundFx("snd/a.wav", true, true, false, 0.5f, 1.5f, 20.0f, 300.0f, 0.7f, &at, nullptr, &angles),
            4);
  ASSERT_EQ(log.size(), sounds + 2);
  EXPECT_EQ(log[sounds], "script");
  const sfx_def_c& sound = effects->lastSound;
  EXPECT_TRUE(sound.ambient && sound.loop && !sound.stream);
  EXPECT_EQ(sound.gain, 0.5f);
  EXPECT_EQ(sound.pitch, 1.5f);
  EXPECT_EQ(sound.nominal, 20.0f);
  EXPECT_EQ(sound.snd_cut_dist, 300.0f);
  EXPECT_EQ(sound.priority, 0.7f);
  EXPECT_EQ(sound.position, at);
  EXPECT_EQ(sound.orientation, expected);
  // The gain of 0.5 travels inside the definition; the volume handed over beside it stays at 1.
  EXPECT_EQ(effects->lastVolume, 1.0f);
}

TEST_F(level_effect_services_test, TheDisplaysScriptAndMapAreKeptForTheSave)
{
  start();
  // The value a level has before any setHUDMap call.
  EXPECT_EQ(level->getHudMapValue(), 7000.0f);
  level->loadHUD("hud/jet.lua");
  // A null map name is stored as an empty string and passed on as one, which gives the doubled
  // space in the log entry checked below.
  level->setHUDMap(nullptr, 5000.0f);
  EXPECT_EQ(level->getHudScriptName(), "hud/jet.lua");
  EXPECT_EQ(level->getHudMapName(), "");
  EXPECT_EQ(level->getHudMapValue(), 5000.0f);
  EXPECT_TRUE(contains(log, "hud load hud/jet.lua"));
  EXPECT_TRUE(contains(log, "hud map  5000"));
}

TEST_F(level_effect_services_test, OnlyTheLastSkippableEventIsSkippedAndTheFirstFiresByTime)
{
  // The file has to be in place before start so that the level's script defines these functions.
  // Each appends its name to fired, so the table records the order of firing.
  fs.files["m.lua"] = "fired = {}\n"
                      "function a(v) fired[#fired + 1] = 'a' end\n"
                      "function b(v) fired[#fired + 1] = 'b' end\n";
  start();
  runFirstTicks(10.0);
  const double now = level->getGameTime();
  // Both events carry the skippable value, and adding "b" takes the role away from "a", which
  // stays in the list as an event that fires by time only.
  level->timeEvent("a", 0.05, state_game_c::SKIPPABLE_EVENT_VALUE);
  level->timeEvent("b", 100.0, state_game_c::SKIPPABLE_EVENT_VALUE);
  // The list holds absolute game time: the delay of 0.05 is added to the time at which the event
  // was made.
  EXPECT_DOUBLE_EQ(level->getTimeEvents().front().time, now + 0.05);
  level->fireSkippableEvent();
  script_c& script = *level->getScript();
  // Lua appends at index 1 while getArrayString counts from 0, so index 0 is the first event
  // fired. "b" is there although it was due 100 seconds later.
  EXPECT_STREQ(script.getArrayString("fired", 0, ""), "b");
  EXPECT_FALSE(level->hasSkippableEvent());
  level->fireSkippableEvent();  // "a" is not the skippable one
  EXPECT_EQ(level->getTimeEvents().size(), 1u);
  // Moves to 0.06 past the start, just beyond the 0.05 at which "a" is due.
  level->updateControlPoints(now + 0.06, 0.01);
  EXPECT_STREQ(script.getArrayString("fired", 1, ""), "a");
  EXPECT_TRUE(level->getTimeEvents().empty());
}

// Only the value 106676 makes an event skippable: a regular one added later leaves the skippable
// event in place, and the skippable event firing by time is no longer skippable.
TEST_F(level_effect_services_test, ARegularEventNeverTakesTheSkippablesPlace)
{
  // Here the functions record the value they are given, so the checks also show that an event's
  // value reaches its function.
  fs.files["m.lua"] = "fired = {}\n"
                      "function skip(v) fired[#fired + 1] = v end\n"
                      "function other(v) fired[#fired + 1] = v end\n";
  start();
  runFirstTicks(10.0);
  const double now = level->getGameTime();
  level->timeEvent("skip", 0.05, state_game_c::SKIPPABLE_EVENT_VALUE);
  // The value 7 makes this a regular event, so the skip below must still find "skip", though
  // "other" was added last.
  level->timeEvent("other", 100.0, 7);
  level->fireSkippableEvent();
  script_c& script = *level->getScript();
  EXPECT_EQ(script.getArrayInt("fired", 0, -1), state_game_c::SKIPPABLE_EVENT_VALUE);
  ASSERT_EQ(level->getTimeEvents().size(), 1u);
  EXPECT_EQ(level->getTimeEvents().front().name, "other");

  level->timeEvent("skip", 0.05, state_game_c::SKIPPABLE_EVENT_VALUE);
  // "skip" is due at 0.05 and fires; the first "other", due at 100, stays in the list.
  level->updateControlPoints(now + 0.06, 0.01);
  EXPECT_EQ(script.getArrayInt("fired", 1, -1), state_game_c::SKIPPABLE_EVENT_VALUE);
  EXPECT_FALSE(level->hasSkippableEvent());
  level->timeEvent("other", 100.0, 8);
  level->fireSkippableEvent();
  // The default of -1 means that fired has no third entry: with no skippable event left, the call
  // fired nothing, and both "other" events, with values 7 and 8, are still waiting.
  EXPECT_EQ(script.getArrayInt("fired", 2, -1), -1);
  EXPECT_EQ(level->getTimeEvents().size(), 2u);
}

TEST_F(level_effect_services_test, FiringAnUndefinedSkippableEventRemovesIt)
{
  start();
  // No function of this name is defined, and the event must leave the list all the same, or it
  // would stay skippable after the skip.
  level->timeEvent("nowhere", 10.0, state_game_c::SKIPPABLE_EVENT_VALUE);
  level->fireSkippableEvent();
  EXPECT_FALSE(level->hasSkippableEvent());
  EXPECT_TRUE(level->getTimeEvents().empty());
}

TEST_F(level_effect_services_test, ADeletedUnitsGroundEffectsFinishAndItsEntryGoes)
{
  start();
  test_object_c* a = unit("a");
  test_object_c* b = unit("b");
  state_game_c::ground_effect_s* entry = level->addGroundEffects(a);
  // Asking again for the same object returns its existing entry, not a second one.
  EXPECT_EQ(level->addGroundEffects(a), entry);
  // Two of the entry's effects get handles. The log below holds exactly two stops, so an effect
  // left unset, such as splash, is not stopped.
  entry->dust = 7;
  entry->objectSplash = 9;
  level->addGroundEffects(b);
  log.clear();
  // Only the level is told of the deletion; the entry is found through the object, and the one for
  // "b" must survive.
  level->onObjectDeleted(a);
  EXPECT_EQ(log, call_log_t({"stop 7 finish", "stop 9 finish"}));
  ASSERT_EQ(level->getGroundEffects().size(), 1u);
  EXPECT_EQ(level->getGroundEffects().front().object, b->getUID());
}

// A plane's flight states reach the level through the units' services: flying adds its entry once,
// landing ends its effects and drops it, an object never registered is ignored.
TEST_F(level_effect_services_test, FlyingPlayersAreTheGroundEffectEntries)
{
  start();
  test_object_c* plane = unit("plane");
  test_object_c* other = unit("other");
  // The calls go through the interface that units see, while the results are read from the level
  // itself.
  level_services_c& services = *level;
  services.registerFlyingPlayer(plane);
  services.registerFlyingPlayer(plane);
  ASSERT_EQ(level->getGroundEffects().size(), 1u);
  EXPECT_EQ(level->getGroundEffects().front().object, plane->getUID());
  // The plane already has its entry, so this returns that one and marks a running splash for the
  // landing to stop.
  level->addGroundEffects(plane)->splash = 5;
  services.unregisterFlyingPlayer(other);
  EXPECT_EQ(level->getGroundEffects().size(), 1u);
  log.clear();
  services.unregisterFlyingPlayer(plane);
  EXPECT_EQ(log, call_log_t({"stop 5 finish"}));
  EXPECT_TRUE(level->getGroundEffects().empty());
}

TEST_F(level_effect_services_test, OnlyBordersWithPiecesAreKeptShownAndInTheScene)
{
  start();
  borderPieces = 0;
  // The border is asked for, then dropped for having no pieces. The request being the last log
  // entry shows that it was neither put in the scene nor shown; its trailing space is the null
  // texture arriving as an empty string.
  level->addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  EXPECT_TRUE(level->getBorders().empty());
  EXPECT_EQ(log.back(), "make border edge.png ");

  borderPieces = 2;
  level->addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), "wall.dds");
  ASSERT_EQ(level->getBorders().size(), 1u);
  EXPECT_TRUE(contains(log, "border in scene"));
  // Showing comes last, after the border has been added to the scene.
  EXPECT_EQ(log.back(), "border shown");
  // Making a border does not put its pieces in the water-pass set.
  EXPECT_TRUE(level->getWaterPassEntities().empty());
}

// A fifth border is not made, its image never asked for; a border past the budget of decoded images
// is not kept. Each refusal is one line a level, and the level goes on.
TEST_F(level_effect_services_test, AFifthBorderOrOnePastTheBudgetIsRefusedWithOneLineALevel)
{
  start();
  // A border without pieces is not kept and does not count.
  borderPieces = 0;
  level->addBorderOrSomething("empty.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  borderPieces = 2;
  overBudget = true;
  log_capture_c captured;
  // Both attempts fail, but only the first is logged.
  for (int i = 0; i < 2; ++i) level->addBorderOrSomething("big.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  EXPECT_EQ(level->getBorders().size(), 0u);
  overBudget = false;
  // All four fit, which shows that neither the empty border nor the two over the budget used up a
  // place.
  for (int i = 0; i < 4; ++i) level->addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  ASSERT_EQ(level->getBorders().size(), 4u);
  ASSERT_EQ(level->getBorderRecords().size(), 4u);
  const size_t made = log.size();
  level->addBorderOrSomething("fifth.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  // Refused like the fifth but without a line, as the level has already logged this kind of
  // refusal.
  level->addBorderOrSomething("sixth.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  EXPECT_EQ(level->getBorders().size(), 4u);
  EXPECT_EQ(level->getBorderRecords().size(), 4u);
  EXPECT_EQ(log.size(), made);  // neither image was asked for
  EXPECT_EQ(captured.str(),
            "addBorderOrSomething: big.png: over the budget\n"
            "addBorderOrSomething: \"fifth.png\" is not made: a level holds at most 4 borders\n");
  // The next level tells each refusal again, once.
  core->changeState("menu", nullptr);
  ASSERT_EQ(currentState(), "menu");
  start();
  log_capture_c again;
  overBudget = true;
  for (int i = 0; i < 2; ++i) level->addBorderOrSomething("big.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  overBudget = false;
  // Four are kept, the fifth is refused with a line and the sixth in silence. The budget refusal
  // before them is counted apart, so it does not use up the line for the limit.
  for (int i = 0; i < 6; ++i) level->addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
  EXPECT_EQ(level->getBorders().size(), 4u);
  EXPECT_EQ(again.str(),
            "addBorderOrSomething: big.png: over the budget\n"
            "addBorderOrSomething: \"edge.png\" is not made: a level holds at most 4 borders\n");
}

TEST_F(level_effect_services_test, AScriptMakesUnitsUpTo512AndTheRestAreNullWithOneLineALevel)
{
  // Static, so the flag outlives one run of the test and still holds if the test is repeated in
  // the same process.
  static bool registered = false;
  registerObjectTypeOnce(registered, "counted_unit_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
  // Stored with a backslash but asked for below with a forward slash, so the test also relies on
  // the lookup treating the two alike.
  fs.files["units\\counted.lua"] = "type = 'counted_unit_c'\n";
  const vec3_c at(0, 100, 0);
  // Reads level at each call, so the same lambda serves the second level after the restart.
  auto make = [&] {
    return level->createObject("u", "units/counted.lua", &at, nullptr, nullptr, 0, -1.0f, nullptr, nullptr);
  };
  // Fills the running level to its bound, adds _beyond units as a weapon adds its missiles (a road
  // the bound does not stop), then asks for ten more: none is made, one line for all, which gives
  // the units held.
  auto fillAndOverflow = [&](size_t _beyond) {
    // Hides the fixture's call log inside this lambda; here log is the captured text output. A
    // failed ASSERT also returns from the lambda only, not from the test.
    log_capture_c log;
    ASSERT_NE(level->getObjects(), nullptr);
    // The level may hold units of its own already, so the loop makes up the difference to 512
    // instead of making 512.
    const size_t before = level->getObjects()->getObjects().size();
    ASSERT_LT(before, 512u);
    for (size_t i = before; i < 512; ++i) ASSERT_NE(make(), nullptr) << "unit " << i;
    for (size_t i = 0; i < _beyond; ++i)
      ASSERT_NE(level->getObjects()->spawnObject("missile", "units/counted.lua", nullptr), nullptr);
    EXPECT_EQ(level->getObjects()->getObjects().size(), 512u + _beyond);
    EXPECT_EQ(log.str(), "");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(make(), nullptr) << "refusal " << i;
    EXPECT_EQ(level->getObjects()->getObjects().size(), 512u + _beyond);
    // The line gives the number held, not the bound: with three missiles beyond it, it reads 515
    // units, followed by the fixed 512.
    EXPECT_EQ(log.str(), "m.lua: createObject: the level already holds " + std::to_string(512 + _beyond) +
                             " units, and makes none while it holds 512 or more\n");
  };
  start();
  fillAndOverflow(0);
  // The level goes on.
  EXPECT_EQ(currentState(), "level");
  EXPECT_TRUE(scriptFlag("started"));
  // The next level holds its own 512 and names its first refusal again.
  core->changeState("menu", nullptr);
  ASSERT_EQ(currentState(), "menu");
  start();
  fillAndOverflow(3);
}

TEST_F(level_effect_services_test, UnitsThatGoFreeTheirPlacesSoALevelThatKillsAndMakesUnitsGoesOn)
{
  // Jets are never reused from the pool, vehicles are: both free their places once they go.
  static bool jets = false, vehicles = false;
  registerObjectTypeOnce(jets, "counted_jet_c", OBJ_JET_PLANE, makeGameObject<test_object_c>);
  registerObjectTypeOnce(vehicles, "pooled_unit_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
  fs.files["units\\jet.lua"] = "type = 'counted_jet_c'\n";
  fs.files["units\\pooled.lua"] = "type = 'pooled_unit_c'\n";
  start();
  const vec3_c at(0, 100, 0);
  auto make = [&](const char* _script) {
    return level->createObject("u", _script, &at, nullptr, nullptr, 0, -1.0f, nullptr, nullptr);
  };
  object_manager_c& objects = *level->getObjects();
  std::vector<game_object_c*> made;
  while (objects.getObjects().size() < 512) {
    // Even counts make a jet and odd ones a vehicle, so any four units in a row are two of each.
    made.push_back(make(made.size() % 2 ? "units/pooled.lua" : "units/jet.lua"));
    // Also ends the loop on a refusal: a null adds no unit, so the count would not reach 512.
    ASSERT_NE(made.back(), nullptr);
  }
  log_capture_c log;
  for (int round = 0; round < 5; ++round) {
    // Two jets and two vehicles go down; until the end of the tick they still hold their places.
    std::vector<game_object_c*> killed(made.end() - 4, made.end());
    made.erase(made.end() - 4, made.end());
    for (game_object_c* unit : killed) unit->kill();
    // Killed units still count, so the level is at 512 and refuses.
    EXPECT_EQ(make("units/jet.lua"), nullptr) << "round " << round;
    // The tick removes the four killed units, which takes the count from 512 to 508.
    objects.tick(round, 1);
    ASSERT_EQ(objects.getObjects().size(), 508u) << "round " << round;
    // Jet and vehicle alternate again, so the last four units of the next round are once more two
    // of each.
    for (int i = 0; i < 4; ++i) {
      made.push_back(make(i % 2 ? "units/pooled.lua" : "units/jet.lua"));
      ASSERT_NE(made.back(), nullptr) << "round " << round << " unit " << i;
    }
    EXPECT_EQ(make("units/pooled.lua"), nullptr) << "round " << round;
    EXPECT_EQ(objects.getObjects().size(), 512u);
    // The vehicles came back from the pool; the jets were made anew.
    std::set<game_object_c*> gone, back;
    for (game_object_c* unit : killed)
      if (unit->getType() == OBJ_VEHICLE) gone.insert(unit);
    for (auto it = made.end() - 4; it != made.end(); ++it)
      if ((*it)->getType() == OBJ_VEHICLE) back.insert(*it);
    EXPECT_EQ(gone.size(), 2u);
    // Compared as sets of addresses: the same two vehicles must come back, in whichever order.
    EXPECT_EQ(gone, back) << "round " << round;
  }
  // Two refusals a round over five rounds make ten, yet there is one line: places coming free in
  // between do not make the level log again.
  EXPECT_EQ(log.str(),
            "m.lua: createObject: the level already holds 512 units, and makes none while it holds 512 or more\n");
}

TEST_F(level_effect_services_test, TheWaterPassSetTakesModelsOnceAndIgnoresNull)
{
  start();
  null_object_c model("model");
  level->addWaterActiveModel(&model);
  level->addWaterActiveModel(&model);
  // Both ways of adding feed the set read below; the null leaves its size at one.
  level->addWaterPassEntity(nullptr);
  EXPECT_EQ(level->getWaterPassEntities().size(), 1u);
  level->removeWaterActiveModel(nullptr);
  level->removeWaterActiveModel(&model);
  // Removing a model that is no longer in the set does nothing, like removing null.
  level->removeWaterActiveModel(&model);
  EXPECT_TRUE(level->getWaterPassEntities().empty());
}

// The two border refusals are logged once a level: a level started again logs each anew.
TEST_F(level_effect_services_test, TheBorderRefusalsAreLoggedAgainInTheNextLevel)
{
  // One capture spans both runs, so the expected text is the pair of lines twice over, in order.
  log_capture_c captured;
  for (int run = 0; run < 2; ++run) {
    // Started again directly, without going through the menu first; the borders must begin from
    // none again for four to fit in each run.
    start();
    overBudget = true;
    for (int i = 0; i < 2; ++i) level->addBorderOrSomething("big.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
    overBudget = false;
    for (int i = 0; i < 6; ++i) level->addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), nullptr);
    EXPECT_EQ(level->getBorders().size(), 4u);
  }
  const std::string twice = "addBorderOrSomething: big.png: over the budget\n"
                            "addBorderOrSomething: \"edge.png\" is not made: a level holds at most 4 borders\n";
  EXPECT_EQ(captured.str(), twice + twice);
}
