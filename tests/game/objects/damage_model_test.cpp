// The damage model built from an object script: its box and areas, the hit of the nearest area
// converted into the damage of the whole object, subsystem hits by chance, area effects, and the
// saved record read back.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

#include "foundation/math/random.h"
#include "game/objects/damage/damage_model.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace damage_model_cases {

const color_c GREY(0.5f, 0.5f, 0.5f);

std::unique_ptr<script_c> runScript(const std::string& _text)
{
  auto script = std::make_unique<script_c>();
  script->load("objects/plane.lua", nullptr, _text.c_str());
  script->call(nullptr, 0);
  return script;
}

// The 15-bit generator's seed whose first draw is _value.
uint32_t seedGiving(int32_t _value)
{
  const uint32_t multiplier = 214013u;
  uint32_t inverse = multiplier;
  for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
  return ((static_cast<uint32_t>(_value) << 16) - 2531011u) * inverse;
}

// A plane model: a hull 10 wide, 2 high and 20 deep around the origin, and a wing geometry on the
// right; with the 0.1 margin the damage box is x -5.1..5.1, y -1.1..1.1, z -10.1..10.1.
class damage_model_fixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    model.addObject(geom_object_c::createBox("hull", vec3_c(10, 2, 20), &GREY));
    geom_object_c* wing = geom_object_c::createBox("right_wing", vec3_c(2, 1, 4), &GREY);
    wing->setTranslation(vec3_c(3, 0, 2));
    model.addObject(wing);
    null_object_c* nozzle = new null_object_c("Nozzle");
    nozzle->setTranslation(vec3_c(0, 0.5f, -9));
    model.addObject(nozzle);
    level.effects = &fx;
    globalRand15().seed(1u);
  }
  void TearDown() override { globalRand15().seed(1u); }

  damage_model_c& init(const std::string& _script, float _energy, bool _names = true)
  {
    script = runScript(_script);
    damage.initFromScript(&model, _names ? &model : nullptr, _energy, *script);
    return damage;
  }
  float hit(const vec3_c& _point, float _amount, bool* _destroyed = nullptr)
  {
    const bool destroyed = damage.hitNearestArea(_point, _amount);
    if (_destroyed) *_destroyed = destroyed;
    return _amount;
  }

  aggregate_c model{"plane"};
  recording_level_c level;
  recording_fx_c fx;
  damage_model_c damage{&level};
  std::unique_ptr<script_c> script;
};

TEST_F(damage_model_fixture, WithoutPartsOneAreaHoldsTheObject)
{
  init("", 200);
  EXPECT_FLOAT_EQ(-5.1f, damage.box.min.x);
  EXPECT_FLOAT_EQ(1.1f, damage.box.max.y);
  EXPECT_FLOAT_EQ(10.1f, damage.box.max.z);
  EXPECT_TRUE(damage.nonPlayer);
  ASSERT_EQ(1u, damage.areas.size());
  const damage_area_c& area = *damage.areas[0];
  EXPECT_EQ("default", area.name);
  EXPECT_EQ(200.0f, area.energyMax);
  EXPECT_FLOAT_EQ(-5.1f, area.rect[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(10.1f, area.rect[damage_area_c::Z_FRONT]);
  EXPECT_FLOAT_EQ(5.1f, area.rect[damage_area_c::X_MAX]);
  EXPECT_FLOAT_EQ(-10.1f, area.rect[damage_area_c::Z_BACK]);
  EXPECT_EQ(200.0f, damage.areasEnergyMax);
  EXPECT_EQ(200.0f, damage.areasEnergy);

  EXPECT_FLOAT_EQ(30.0f, hit(vec3_c(0, 0, 0), 30));
  EXPECT_FLOAT_EQ(170.0f, damage.areasEnergy);
}

TEST_F(damage_model_fixture, HitsConvertToTheObjectEnergy)
{
  init("parts = { nose = { size = {0, 0, 1, 0.5} }, tail = { size = {0, 0.5, 1, 1}, bind = 3 } }", 100);
  ASSERT_EQ(2u, damage.areas.size());
  EXPECT_EQ(800.0f, damage.areasEnergyMax);

  bool destroyed = true;
  // The tail is nearer a point behind the model.
  EXPECT_FLOAT_EQ(10.0f, hit(vec3_c(0, 0, -30), 80, &destroyed));
  EXPECT_FALSE(destroyed);
  const damage_area_c& tail = damage.areas[0]->name == "tail" ? *damage.areas[0] : *damage.areas[1];
  EXPECT_EQ(320.0f, tail.energy);
  EXPECT_FLOAT_EQ(0.8f, damage.ratios[3]);
  EXPECT_EQ(&tail, damage.slotElements[3]);

  // Taking an area to 0 kills the object; a destroyed area stays destroyed.
  EXPECT_EQ(100.0f, hit(vec3_c(0, 0, -30), 500, &destroyed));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(0.0f, tail.energy);
  EXPECT_EQ(0.0f, damage.ratios[3]);
  EXPECT_EQ(100.0f, hit(vec3_c(0, 0, -30), 1, &destroyed));
  EXPECT_TRUE(destroyed);
}

TEST_F(damage_model_fixture, TinyHitsStillCount)
{
  init("parts = { hull = { energy = 100000000 } }", 1000);
  EXPECT_EQ(0.001f, hit(vec3_c(0, 0, 0), 0.0001f));
  // A hit of nothing, or a tiny negative one, passes nothing on.
  EXPECT_EQ(0.0f, hit(vec3_c(0, 0, 0), 0.0f));
  EXPECT_EQ(0.0f, hit(vec3_c(0, 0, 0), -0.0001f));
}

TEST_F(damage_model_fixture, TheFirstNearestAreaTakesTheHitAndEveryLossSinceTheLastCounts)
{
  init("parts = { p = { size = {0, 0, 1, 1} }, q = { size = {0, 0, 1, 1} } }", 100);
  ASSERT_EQ(2u, damage.areas.size());
  // Both areas hold the point: the first in the list takes the hit.
  EXPECT_FLOAT_EQ(10.0f, hit(vec3_c(0, 0, 0), 80));
  EXPECT_EQ(320.0f, damage.areas[0]->energy);
  EXPECT_EQ(400.0f, damage.areas[1]->energy);

  // Energy an area lost outside the model's own hits is passed on with the next one.
  damage.areas[1]->hit(40);
  EXPECT_FLOAT_EQ(15.0f, hit(vec3_c(0, 0, 0), 80));
  EXPECT_EQ(240.0f, damage.areas[0]->energy);
}

TEST_F(damage_model_fixture, SizeFractionsAndNamedGeometry)
{
  init("parts = { a = { size = {0.8, 0.2, 0.1, 0.6} }, right_wing = {}, b = { size = 'hull' },"
       " c = { size = 'nothing' }, d = { size = true } }",
       100);
  ASSERT_EQ(5u, damage.areas.size());
  std::map<std::string, const damage_area_c*> byName;
  for (const auto& area : damage.areas) byName[area->name] = area.get();

  const float* a = byName["a"]->rect;
  EXPECT_FLOAT_EQ(-5.1f + 10.2f * 0.1f, a[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(-5.1f + 10.2f * 0.8f, a[damage_area_c::X_MAX]);
  EXPECT_FLOAT_EQ(10.1f - 20.2f * 0.2f, a[damage_area_c::Z_FRONT]);
  EXPECT_FLOAT_EQ(10.1f - 20.2f * 0.6f, a[damage_area_c::Z_BACK]);

  // Without "size" the geometry whose name holds the area name, in its place on the model.
  const float* wing = byName["right_wing"]->rect;
  EXPECT_FLOAT_EQ(2.0f, wing[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(4.0f, wing[damage_area_c::X_MAX]);
  EXPECT_FLOAT_EQ(4.0f, wing[damage_area_c::Z_FRONT]);
  EXPECT_FLOAT_EQ(0.0f, wing[damage_area_c::Z_BACK]);

  const float* b = byName["b"]->rect;
  EXPECT_FLOAT_EQ(-5.0f, b[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(10.0f, b[damage_area_c::Z_FRONT]);
  // An unknown node and any other value: the model box.
  for (const char* name : {"c", "d"}) {
    EXPECT_FLOAT_EQ(-5.1f, byName[name]->rect[damage_area_c::X_MIN]) << name;
    EXPECT_FLOAT_EQ(-10.1f, byName[name]->rect[damage_area_c::Z_BACK]) << name;
  }
}

TEST_F(damage_model_fixture, SizeTextsMatchWholeNamesAreaNamesAPart)
{
  init("parts = { e = { size = 'wing' }, f = { size = 'RIGHT_WING' }, wing = {}, g = { energy = '50' } }", 100);
  std::map<std::string, const damage_area_c*> byName;
  for (const auto& area : damage.areas) byName[area->name] = area.get();
  ASSERT_EQ(4u, byName.size());
  // A "size" text names the whole node, in any letter case.
  EXPECT_FLOAT_EQ(-5.1f, byName["e"]->rect[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(2.0f, byName["f"]->rect[damage_area_c::X_MIN]);
  // An area name only has to be part of the node's name.
  EXPECT_FLOAT_EQ(2.0f, byName["wing"]->rect[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(4.0f, byName["wing"]->rect[damage_area_c::Z_FRONT]);
  // An energy that is not a number keeps the default.
  EXPECT_EQ(400.0f, byName["g"]->energyMax);

  // Without a names node: a text still falls back to the model box, anything else leaves the
  // rectangle as it started.
  init("parts = { d = { size = true }, h = { size = 'hull' }, right_wing = {} }", 100, false);
  byName.clear();
  for (const auto& area : damage.areas) byName[area->name] = area.get();
  for (const char* name : {"d", "right_wing"}) {
    for (int i = 0; i < damage_area_c::RECT_SIZE; ++i) EXPECT_EQ(0.0f, byName[name]->rect[i]) << name << i;
  }
  EXPECT_FLOAT_EQ(-5.1f, byName["h"]->rect[damage_area_c::X_MIN]);
  EXPECT_FLOAT_EQ(-10.1f, byName["h"]->rect[damage_area_c::Z_BACK]);
}

TEST(damage_model_box_test, TheModelsOwnPlacementIsLeftOut)
{
  recording_level_c level;
  damage_model_c damage(&level);
  std::unique_ptr<geom_object_c> model(geom_object_c::createBox("hull", vec3_c(2, 2, 4), &GREY));
  model->setTranslation(vec3_c(10, 0, 0));
  auto script = runScript("");
  damage.initFromScript(model.get(), model.get(), 50, *script);
  EXPECT_FLOAT_EQ(-1.1f, damage.box.min.x);
  EXPECT_FLOAT_EQ(1.1f, damage.box.max.x);
}

TEST_F(damage_model_fixture, PartsWithoutAreasLeaveTheDamageAsGiven)
{
  for (const char* parts : {"parts = {}", "parts = { 1, 2, {}, x = 3 }"}) {
    init(parts, 100);
    EXPECT_TRUE(damage.areas.empty()) << parts;
    EXPECT_EQ(0.0f, damage.areasEnergyMax);
    bool destroyed = true;
    const float passed = hit(vec3_c(0, 0, 0), 7, &destroyed);
    EXPECT_FALSE(std::isnan(passed)) << parts;
    EXPECT_EQ(7.0f, passed) << parts;
    EXPECT_FALSE(destroyed);
  }
}

TEST_F(damage_model_fixture, SubsystemsAreSharedBoundAndHitByChance)
{
  init("engine = { hit_chance = 0.05, energy_max = 300, energy_min = 100, bind = 2 }\n"
       "parts = { left = { size = {0, 0, 0.5, 1}, systems = {'engine', 'Engine', 'radar'} },"
       "          right = { size = {0.5, 0, 1, 1}, systems = {'ENGINE'} } }",
       100);
  ASSERT_EQ(2u, damage.subsystems.size());
  plane_subsystem_c& engine = *damage.subsystems[0];
  EXPECT_EQ(engine.name == "engine" || engine.name == "ENGINE", true);
  EXPECT_EQ(&engine, damage.slotElements[2]);
  EXPECT_EQ(1.0f, damage.ratios[2]);
  for (const auto& area : damage.areas) {
    for (int index : area->systems) EXPECT_TRUE(index == 0 || index == 1);
  }
  damage_area_c& right = damage.areas[0]->name == "right" ? *damage.areas[0] : *damage.areas[1];

  const struct {
    int32_t draw;
    float engineAfter;
  } rows[] = {
      {1638, 250.0f},  // 1638 / 32767 is just below the chance: hit
      {1639, 300.0f},  // just above: missed
      {0, 250.0f},
  };
  for (const auto& row : rows) {
    engine.energy = 300;
    globalRand15().seed(seedGiving(row.draw));
    right.hit(50);
    EXPECT_EQ(row.engineAfter, engine.energy) << row.draw;
  }
  // Never below the minimum, and not at all once there.
  engine.energy = 120;
  globalRand15().seed(seedGiving(0));
  right.hit(50);
  EXPECT_EQ(100.0f, engine.energy);
  EXPECT_FLOAT_EQ(1.0f / 3.0f, damage.ratios[2]);
  // A subsystem at its minimum still takes its draw.
  globalRand15().seed(seedGiving(0));
  rand15_c same(seedGiving(0));
  same.next();
  right.hit(50);
  EXPECT_EQ(100.0f, engine.energy);
  EXPECT_EQ(same.next(), globalRand15().next());
}

TEST_F(damage_model_fixture, SystemsTakeListedNamesEffectsAnyText)
{
  init("parts = { wing = { systems = {'engine', extra = 'radar'}, effects = {'smoke', big = 'fire'} } }", 100);
  ASSERT_EQ(1u, damage.subsystems.size());
  EXPECT_EQ("engine", damage.subsystems[0]->name);
  EXPECT_EQ(2u, damage.areas[0]->effectNames.size());

  // Effects the manager could not start are not kept.
  fx.noInstances = true;
  damage.areas[0]->hit(350);
  EXPECT_EQ(2u, fx.log.size());
  EXPECT_TRUE(damage.areas[0]->effectUids.empty());
}

TEST_F(damage_model_fixture, AreaEffectsStartOnce)
{
  init("parts = { wing = { energy_vfx = 100, effects = {'smoke', 'fire'}, vfx_offset = {'nozzle', 'none'} } }", 100);
  damage_area_c& area = *damage.areas[0];
  ASSERT_EQ(2u, area.effectOffsets.size());
  EXPECT_FLOAT_EQ(0.5f, area.effectOffsets[0].y);
  EXPECT_FLOAT_EQ(-9.0f, area.effectOffsets[0].z);
  // The missing node gives its place to the area's centre.
  EXPECT_EQ(area.getCentre(), area.effectOffsets[1]);

  area.hit(300);
  EXPECT_TRUE(fx.log.empty());
  area.hit(1);
  EXPECT_EQ((std::vector<std::string>{"take by name smoke", "take by name fire"}), fx.log);
  EXPECT_EQ((std::vector<int>{100, 101}), area.effectUids);
  area.hit(1);
  EXPECT_EQ(2u, fx.log.size());
}

TEST_F(damage_model_fixture, LowDetailReadsEffectsOnlyForThePlayer)
{
  const std::string parts = "parts = { wing = { effects = {'smoke'}, vfx_offset = {'Nozzle'} } }";
  const struct {
    int quality;
    bool player;
    size_t effects;
  } rows[] = {{1, false, 0}, {1, true, 1}, {0, true, 0}, {2, false, 1}, {3, false, 1}};
  for (const auto& row : rows) {
    level.lodQuality = row.quality;
    init(std::string(row.player ? "player = true\n" : "") + parts, 100);
    EXPECT_EQ(!row.player, damage.nonPlayer);
    EXPECT_EQ(row.effects, damage.areas[0]->effectNames.size()) << row.quality << row.player;
    EXPECT_EQ(row.effects, damage.areas[0]->effectOffsets.size()) << row.quality << row.player;
  }
}

TEST_F(damage_model_fixture, SaveThenLoadGivesTheSameModel)
{
  init("engine = { bind = 5 }\n"
       "parts = { wing = { energy = 300, size = {0.1, 0.2, 0.3, 0.4}, bind = 1, systems = {'engine'},"
       "  effects = {'smoke'}, energy_vfx = 250 }, 'x' }",
       150);
  damage.areas[0]->hit(100);
  std::ostringstream saved;
  damage.save(saved);

  damage_model_c loaded(&level);
  std::istringstream in(saved.str());
  loaded.load(in, 0);
  std::ostringstream again;
  loaded.save(again);
  EXPECT_EQ(saved.str(), again.str());
  EXPECT_EQ(loaded.areas[0].get(), loaded.slotElements[1]);
  EXPECT_EQ(loaded.subsystems[0].get(), loaded.slotElements[5]);
  EXPECT_FLOAT_EQ(200.0f / 300.0f, loaded.ratios[1]);
  EXPECT_EQ(200.0f, loaded.areasEnergy);
  EXPECT_EQ(300.0f, loaded.areasEnergyMax);
  EXPECT_EQ(loaded.areas[0]->owner, &loaded);

  // A record that ends early is refused.
  const std::string text = saved.str();
  for (size_t cut : {size_t(5), text.size() / 2, text.rfind(' ', text.size() - 2)}) {
    damage_model_c broken(&level);
    std::istringstream part(text.substr(0, cut));
    EXPECT_THROW(broken.load(part, 0), std::runtime_error) << cut;
  }
}

TEST(damage_area_load_test, LoadingStopsTheRunningEffects)
{
  recording_level_c level;
  recording_fx_c fx;
  level.effects = &fx;
  damage_model_c model(&level);
  auto fresh = std::make_unique<damage_area_c>("old");
  fresh->effectUids = {7, 9};
  damage_area_c& area = *model.addArea(std::move(fresh));
  std::istringstream in("\"wing\" 5 10 0 1 2 -1 3 20 0 0 0 0 ");
  area.load(in);
  EXPECT_EQ((std::vector<std::string>{"remove 7", "remove 9"}), fx.log);
  EXPECT_EQ("wing", area.name);
  EXPECT_EQ(-1, area.bind);
  EXPECT_TRUE(area.effectUids.empty());
}

// Every way a slot number comes in keeps 0..13 and turns anything above into -1: the state table
// has 14 slots, and a 14 kept would index past it.
TEST_F(damage_model_fixture, SlotsAbove13BindNothing)
{
  const struct {
    int bind, kept;
  } cases[] = {{0, 0}, {13, 13}, {14, -1}, {-1, -1}};
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.bind);
    damage_model_c& built = init("radar = { bind = " + n + " }\nparts = { wing = { size = {0, 0, 1, 1}, bind = " + n +
                                     ", systems = {'radar'} } }",
                                 100);
    ASSERT_EQ(1u, built.areas.size());
    EXPECT_EQ(c.kept, built.areas[0]->bind) << "part " << c.bind;

    plane_subsystem_c read("radar");
    read.readConfig(*script);
    EXPECT_EQ(c.kept, read.bind) << "subsystem " << c.bind;

    plane_subsystem_c loaded("x");
    std::istringstream subsystemRecord("\"radar\" 0 0 1 1 1 " + n + " ");
    loaded.load(subsystemRecord);
    EXPECT_EQ(c.kept, loaded.bind) << "subsystem record " << c.bind;

    damage_area_c area("x");
    std::istringstream areaRecord("\"wing\" 5 10 0 1 2 -1 3 " + n + " 0 0 0 0 ");
    area.load(areaRecord);
    EXPECT_EQ(c.kept, area.bind) << "area record " << c.bind;
  }
}

}  // namespace damage_model_cases
}  // namespace
