// Damage bookkeeping: the history's keep rule and record, subsystems and hit areas with their
// script keys, geometry, effects and records, and the damage model's storage and searches.

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <stdexcept>

#include "foundation/script/table_iterator.h"
#include "game/objects/damage/damage_history.h"
#include "game/objects/damage/damage_model.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace damage_cases {

// The text is executed before returning, so its globals are ready for readConfig() or a table
// walk.
std::unique_ptr<script_c> runScript(const std::string& _text)
{
  auto script = std::make_unique<script_c>();
  script->load("objects/thing.lua", nullptr, _text.c_str());
  script->call(nullptr, 0);
  return script;
}

// The 1-based numbers of the offers a history kept (offer n is the point (n, 0, 0)).
std::vector<int> keptOffers(damage_history_c& _history, int _offers)
{
  // The x coordinate carries the offer's number, which lets the kept points tell which offers got
  // through. The history is not cleared first.
  for (int n = 1; n <= _offers; ++n) _history.add(vec3_c(float(n), 0, 0));
  std::vector<int> kept;
  for (const vec3_c& point : _history.getPoints()) kept.push_back(int(point.x));
  return kept;
}

TEST(damage_history_test, KeepRule) {
  damage_history_c small(5, 2, 3);
  // With a maximum of 5, a threshold of 2 and a skip of 3, offers 1 and 2 fall under the
  // threshold. After that each third offer is kept: 3 and 4 are counted, 5 is kept, then 8 and 11.
  // That makes five points, so 14, 17 and 20 are refused.
  EXPECT_EQ((std::vector<int>{1, 2, 5, 8, 11}), keptOffers(small, 20));

  damage_history_c defaults(damage_history_c::DEFAULT_MAX, damage_history_c::DEFAULT_THRESHOLD,
                            damage_history_c::DEFAULT_SKIP);
  // The defaults are 100, 10 and 10: ten offers are kept outright, then each tenth one. The
  // remaining 90 places are filled by offers 20, 30 and so on, the last being 10 + 90 * 10 = 910.
  std::vector<int> kept = keptOffers(defaults, 1000);
  ASSERT_EQ(100u, kept.size());
  for (int n = 0; n < 10; ++n) EXPECT_EQ(n + 1, kept[n]);
  EXPECT_EQ(20, kept[10]);
  EXPECT_EQ(30, kept[11]);
  EXPECT_EQ(910, kept.back());

  // A skip of 0 or 1 keeps every offer after the threshold.
  damage_history_c noSkip(4, 1, 0);
  // Offer 1 passes under the threshold, 2 to 4 pass because nothing is skipped, and the maximum of
  // 4 stops the rest.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), keptOffers(noSkip, 9));
}

TEST(damage_history_test, ReadConfigAndClear) {
  damage_history_c history(5, 2, 3);
  // Seven offers leave points 1, 2 and 5 and a counter of 2, so the empty list and the 0 checked
  // below come from readConfig() resetting them.
  keptOffers(history, 7);
  auto keyed = runScript("damage_history_max = 7 damage_history_threshold = 3 damage_history_skip = 4");
  history.readConfig(*keyed);
  EXPECT_TRUE(history.getPoints().empty());
  EXPECT_EQ(7, history.getMax());
  EXPECT_EQ(3, history.getThreshold());
  EXPECT_EQ(4, history.getSkip());
  EXPECT_EQ(0, history.getCounter());

  // A unit file's maximum past what a body keeps is held there: the points of every hit past it
  // are not kept.
  auto greedy = runScript("damage_history_max = 2000000000 damage_history_threshold = 2000000000");
  // The threshold is set as high as the maximum so that the skip rule cannot thin the offers; of
  // the 4100 made below, the last 4 meet the cap.
  history.readConfig(*greedy);
  EXPECT_EQ(4096, history.getMax());
  for (int n = 0; n < 4100; ++n) history.add(vec3_c(float(n), 0.0f, 0.0f));
  EXPECT_EQ(4096u, history.getPoints().size());

  auto empty = runScript("");
  // Absent keys fall back to the defaults, not to the values of the previous configuration.
  history.readConfig(*empty);
  EXPECT_EQ(100, history.getMax());
  EXPECT_EQ(10, history.getThreshold());
  EXPECT_EQ(10, history.getSkip());

  keptOffers(history, 12);
  // Unlike readConfig() on an empty script, clear() also sets the three limits to 0 instead of
  // their defaults.
  history.clear();
  EXPECT_TRUE(history.getPoints().empty());
  EXPECT_EQ(0, history.getMax());
  EXPECT_EQ(0, history.getThreshold());
  EXPECT_EQ(0, history.getSkip());
  EXPECT_EQ(0, history.getCounter());
}

TEST(damage_history_test, RecordAndLoadKeepExactlyThePointsRead) {
  damage_history_c history(5, 2, 3);
  history.add(vec3_c(1, 2, 3));
  history.add(vec3_c(0.5f, -1, 0));
  history.add(vec3_c(9, 9, 9));  // refused: counter 1
  std::ostringstream out;
  history.save(out);
  // The order is maximum, threshold, skip, counter, number of points, then three coordinates for
  // each point. Here the counter is 1 because of the refused offer and two points follow.
  EXPECT_EQ("5 2 3 1 2 1 2 3 0.5 -1 0 ", out.str());

  // A record holding more points than its limits allow keeps them all.
  damage_history_c loaded(100, 10, 10);
  // This point must be gone after the load: reading replaces the list and does not append to it.
  loaded.add(vec3_c(7, 7, 7));
  // The record has a maximum of 1 but three points. Loading stores them directly, without passing
  // them through the keep rule of add().
  std::istringstream in("1 0 0 0 3 1 1 1 2 2 2 3 3 3 ");
  loaded.load(in);
  ASSERT_EQ(3u, loaded.getPoints().size());
  EXPECT_EQ(3.0f, loaded.getPoints()[2].z);
  EXPECT_EQ(1, loaded.getMax());

  std::istringstream again(out.str());
  loaded.load(again);
  std::ostringstream twice;
  loaded.save(twice);
  EXPECT_EQ(out.str(), twice.str());
}

// A record's counter is held within 0 to skip - 1, so the next offer's count stays an int: at the
// largest skip the counter read as INT_MAX keeps the offer that reaches the skip.
TEST(damage_history_test, ARecordsCounterIsHeldWithinTheSkip) {
  // Row by row: a skip of 3 turns a counter of 7 into 2, and the next offer makes it 3, so the
  // point is kept and the counter returns to 0. A negative counter becomes 0, and one offer only
  // raises it to 1. With a negative skip the counter is held at 0 and the offer is kept.
  const struct {
    const char* record;
    int counter, afterOffer;
    size_t points;
  } rows[] = {
      {"5 0 2147483647 2147483647 0 ", INT_MAX - 1, 0, 1},
      {"5 0 2147483647 -2147483648 0 ", 0, 1, 0},
      {"5 0 3 2 0 ", 2, 0, 1},
      {"5 0 3 7 0 ", 2, 0, 1},
      {"5 0 1 2147483647 0 ", 0, 0, 1},
      {"5 0 -2147483648 2147483647 0 ", 0, 0, 1},
  };
  for (const auto& row : rows) {
    damage_history_c history(1, 1, 1);
    std::istringstream in(row.record);
    history.load(in);
    EXPECT_EQ(row.counter, history.getCounter()) << row.record;
    // Each record has a threshold of 0, so even the first offer is decided by the counter.
    history.add(vec3_c(1, 1, 1));
    EXPECT_EQ(row.afterOffer, history.getCounter()) << row.record;
    EXPECT_EQ(row.points, history.getPoints().size()) << row.record;
  }
}

TEST(damage_history_test, DamagedRecordsThrowAndKeepThePoints) {
  // The cases are an empty text, missing fields, a negative number of points, and two counts
  // larger than the points that follow. The old point must survive, so a load may replace the list
  // only after the whole record has been read.
  for (const char* text : {"", "5 2 3", "5 2 3 0 -1 ", "5 2 3 0 2 1 1 1 ", "5 2 3 0 2000000000 1 1 1 "}) {
    damage_history_c history(5, 2, 3);
    history.add(vec3_c(4, 4, 4));
    std::istringstream in(text);
    EXPECT_THROW(history.load(in), std::runtime_error) << text;
    ASSERT_EQ(1u, history.getPoints().size()) << text;
  }
}

TEST(plane_subsystem_test, ScriptKeysAndBind) {
  auto script = runScript(
      "engine = {} radar = {hit_chance = 0.5, death_chance = 0.25, energy_max = 80, energy_min = 20, bind = 13}\n"
      "far = {bind = 20} below = {bind = -3}");
  // An empty table yields the defaults, with the energy starting at the maximum of 400.
  plane_subsystem_c engine("engine");
  engine.readConfig(*script);
  EXPECT_FLOAT_EQ(0.05f, engine.hitChance);
  EXPECT_EQ(0.0f, engine.deathChance);
  EXPECT_EQ(400.0f, engine.energy);
  EXPECT_EQ(400.0f, engine.energyMax);
  EXPECT_EQ(100.0f, engine.energyMin);
  EXPECT_EQ(-1, engine.bind);

  plane_subsystem_c radar("radar");
  radar.readConfig(*script);
  EXPECT_EQ(0.5f, radar.hitChance);
  EXPECT_EQ(0.25f, radar.deathChance);
  // The table has no key for the current energy; it starts at energy_max, here 80.
  EXPECT_EQ(80.0f, radar.energy);
  EXPECT_EQ(20.0f, radar.energyMin);
  EXPECT_EQ(13, radar.bind);

  // No table at all gives the defaults too; slots outside 0..13 bind nothing.
  for (const char* name : {"missing", "far", "below"}) {
    // The name selects the global table to read: "missing" has none, while 20 and -3 lie on either
    // side of the valid slots.
    plane_subsystem_c other(name);
    other.readConfig(*script);
    EXPECT_EQ(-1, other.bind) << name;
    EXPECT_EQ(400.0f, other.energyMax) << name;
  }
}

TEST(plane_subsystem_test, RecordRoundTrip) {
  // The quotes in the name check that saving escapes them; otherwise the name would end early on
  // loading and shift the fields behind it.
  plane_subsystem_c radar("radar \"x\"");
  radar.hitChance = 0.5f;
  radar.deathChance = 0.125f;
  radar.energy = 30;
  radar.energyMax = 80;
  radar.energyMin = 20;
  radar.bind = 4;
  std::ostringstream out;
  radar.save(out);
  // After the name come hit chance, death chance, energy, maximum, minimum and slot. The numbers
  // all differ, so a swapped pair would show.
  EXPECT_EQ("\"radar \\\"x\\\"\" 0.5 0.125 30 80 20 4 ", out.str());

  plane_subsystem_c loaded("old");
  // Set to something other than the saved 4, so that the round trip proves the slot is
  // overwritten.
  loaded.bind = 2;
  std::istringstream in(out.str());
  loaded.load(in);
  std::ostringstream again;
  loaded.save(again);
  EXPECT_EQ(out.str(), again.str());

  std::istringstream far("\"x\" 0 0 1 1 1 99 ");
  loaded.load(far);
  EXPECT_EQ(-1, loaded.bind);
  // The text stops after three of the six numbers, which must throw rather than leave the rest at
  // old values.
  std::istringstream cut("\"x\" 0 0 1");
  EXPECT_THROW(loaded.load(cut), std::runtime_error);
}

// The rectangle read from the table "size" inside the global table "parts".
bool readSize(const std::string& _parts, damage_area_c& _area)
{
  auto script = runScript("parts = " + _parts);
  lua_table_iterator_c walk(script->getState());
  EXPECT_EQ(0, walk.open("parts"));
  int keyType = 0, valueType = 0;
  // next() returns -1 once the table has no more keys, so a table without "size" falls through to
  // the false at the end.
  while (walk.next(keyType, valueType) != -1) {
    if (walk.keyString() == "size") {
      // The walk is standing on the "size" entry, and readRectangle() steps into that value
      // itself.
      const bool read = _area.readRectangle(walk);
      // The walk goes on with the keys after the rectangle.
      walk.close();
      return read;
    }
  }
  return false;
}

TEST(damage_area_test, ReadRectangle) {
  // The four numbers are two corners, x then z, and each axis is sorted: 0.8 and 0.2 become xMin
  // 0.2 and xMax 0.8. In the third row the text and the inner table are passed over, leaving 0.5,
  // 0.1, 0.7, 0.3, and the fifth number is ignored. In the last row the two absent numbers count
  // as 0, so x runs from 0 to 0.4 and z from 0 to 0.6.
  const struct {
    const char* parts;
    float xMin, zFront, xMax, zBack;
  } rows[] = {
      {"{size = {0.8, 0.1, 0.2, 0.9}}", 0.2f, 0.1f, 0.8f, 0.9f},
      {"{size = {0.1, 0.9, 0.7, 0.3}}", 0.1f, 0.3f, 0.7f, 0.9f},
      // Only numbers count, at most four of them.
      {"{size = {0.5, 'x', 0.1, {}, 0.7, 0.3, 0.9}}", 0.5f, 0.1f, 0.7f, 0.3f},
      {"{size = {0.4, 0.6}, energy = 3}", 0.0f, 0.0f, 0.4f, 0.6f},
  };
  for (const auto& row : rows) {
    damage_area_c area("a");
    EXPECT_TRUE(readSize(row.parts, area)) << row.parts;
    EXPECT_FLOAT_EQ(row.xMin, area.rect[damage_area_c::X_MIN]) << row.parts;
    EXPECT_FLOAT_EQ(row.zFront, area.rect[damage_area_c::Z_FRONT]) << row.parts;
    EXPECT_FLOAT_EQ(row.xMax, area.rect[damage_area_c::X_MAX]) << row.parts;
    EXPECT_FLOAT_EQ(row.zBack, area.rect[damage_area_c::Z_BACK]) << row.parts;
  }
  damage_area_c area("a");
  // A marker value: when "size" is not a table the call reports false and must leave the rectangle
  // alone.
  area.rect[0] = 7;
  EXPECT_FALSE(readSize("{size = 3}", area));
  EXPECT_EQ(7.0f, area.rect[0]);
}

// An area over x -1..1 and z -2..4 (model space: front is the larger z).
damage_area_c& addPlainArea(damage_model_c& _model)
{
  auto area = std::make_unique<damage_area_c>("wing");
  area->rect[damage_area_c::X_MIN] = -1;
  area->rect[damage_area_c::Z_FRONT] = 4;
  area->rect[damage_area_c::X_MAX] = 1;
  area->rect[damage_area_c::Z_BACK] = -2;
  // The model owns the area from here on, so the returned reference is good only while the model
  // keeps it.
  return *_model.addArea(std::move(area));
}

TEST(damage_area_test, DistanceAndCentre) {
  damage_model_c model;
  // The y range does not start at 0 so that the centre's height can be seen to come from the
  // model's box; the area itself has no height.
  model.box = aa_box_c(vec3_c(-5, 10, -5), vec3_c(5, 20, 5));
  damage_area_c& area = addPlainArea(model);
  EXPECT_EQ(&model, area.owner);
  // Height plays no part in the distance, so points far above and below the box still count as
  // inside.
  for (float y : {-1000.0f, 0.0f, 15.0f, 1e6f}) {
    EXPECT_EQ(0.0f, area.getDistance(vec3_c(0.5f, y, 3.9f)));
    EXPECT_EQ(0.0f, area.getDistance(vec3_c(-1, y, -2)));  // the edge is inside
    for (const vec3_c& edge : {vec3_c(-1, y, 0), vec3_c(1, y, 0), vec3_c(0, y, -2), vec3_c(0, y, 4)}) {
      EXPECT_EQ(0.0f, area.getDistance(edge)) << edge;
    }
  }
  EXPECT_FLOAT_EQ(4.0f, area.getDistance(vec3_c(3, 100, 4)));   // corner (1, 4)
  EXPECT_FLOAT_EQ(8.0f, area.getDistance(vec3_c(-3, 0, -4)));   // corner (-1, -2)
  // The edge is only 1 away, but corners are what is measured: (1, 4) and (1, -2) both give 1 * 1
  // + 3 * 3 = 10.
  EXPECT_FLOAT_EQ(10.0f, area.getDistance(vec3_c(2, 0, 1)));    // beside a long edge: nearest corner
  // In x and z this is the middle of the rectangle, (-1 + 1) / 2 = 0 and (4 - 2) / 2 = 1. The
  // height of 13 lies within the box's 10 to 20 but is not its middle.
  const vec3_c centre = area.getCentre();
  EXPECT_FLOAT_EQ(0.0f, centre.x);
  EXPECT_FLOAT_EQ(13.0f, centre.y);
  EXPECT_FLOAT_EQ(1.0f, centre.z);
  EXPECT_EQ(0.0f, damage_element_c("base").getCentre().y);
}

TEST(damage_area_test, EffectsShowOnlyBelowTheThreshold) {
  recording_level_c level;
  recording_fx_c fx;
  level.effects = &fx;
  damage_model_c model(&level);
  damage_area_c& area = addPlainArea(model);
  area.effectThreshold = 50;
  area.effectUids = {7, 8};
  area.effectOffsets = {vec3_c(1, 0, 0), vec3_c(0, 2, 0)};
  mat4x3_c moved;
  moved.setTranslation(vec3_c(10, 20, 30));

  // Exactly at the threshold nothing is played; the comparison is strict.
  area.energy = 50;
  model.updateAreas(1.0, moved);
  EXPECT_TRUE(fx.log.empty());

  area.energy = 49.99f;
  model.updateAreas(1.0, moved);
  // Uids and offsets are paired by index, and each position is the offset added to the object's:
  // (1, 0, 0) gives 11 20 30 and (0, 2, 0) gives 10 22 30.
  EXPECT_EQ((std::vector<std::string>{"play 7 11 20 30", "play 8 10 22 30"}), fx.log);

  // A turned object carries the offsets with it.
  fx.log.clear();
  mat4x3_c turned;
  turned.setRotation(1, 3.14159265f / 2);
  turned.getTranslation() = vec3_c(10, 20, 30);
  area.effectUids = {7};
  model.updateAreas(1.0, turned);
  ASSERT_EQ(1u, fx.log.size());
  // The offset is the left factor, so it goes through the turn before the object's position is
  // added. Taking the result from the matrix product keeps the test free of assumptions about the
  // direction of rotation.
  const vec3_c expected = (mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0) * turned).getTranslation();
  EXPECT_EQ("play 7" + recording_fx_c::place(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, expected.x, expected.y,
                                                             expected.z)),
            fx.log[0]);

  // No uids, or more uids than offsets from a save: nothing, or the object's origin.
  fx.log.clear();
  area.effectUids.clear();
  model.updateAreas(1.0, moved);
  EXPECT_TRUE(fx.log.empty());
  // Three uids meet two offsets, so uid 9 has no partner and is placed at the object's own
  // position.
  area.effectUids = {7, 8, 9};
  model.updateAreas(1.0, moved);
  EXPECT_EQ("play 9 10 20 30", fx.log.back());

  // Without an effects manager nothing happens.
  damage_model_c alone;
  damage_area_c& lonely = addPlainArea(alone);
  lonely.effectThreshold = 50;
  lonely.effectUids = {1};
  alone.updateAreas(1.0, moved);
}

// A hit destroys an area when it leaves no energy: exactly 0 counts, and the energy never goes
// below 0.
TEST(damage_area_test, AHitToZeroOrBelowDestroysTheArea) {
  const struct {
    float energy, damage;
    bool destroyed;
    float left;
  } rows[] = {{10, 4, false, 6}, {10, 10, true, 0}, {10, 12, true, 0}, {10, 9.5f, false, 0.5f}};
  for (const auto& r : rows) {
    damage_model_c model;
    damage_area_c& area = addPlainArea(model);
    area.energy = r.energy;
    // hit() returns whether the area is destroyed, not the energy: 10 - 9.5 leaves 0.5 and false,
    // while 10 - 12 is held at 0 and gives true.
    EXPECT_EQ(area.hit(r.damage), r.destroyed) << r.damage;
    EXPECT_FLOAT_EQ(area.energy, r.left) << r.damage;
  }
}

TEST(damage_model_test, SaveRecordAndClear) {
  damage_model_c model;
  EXPECT_TRUE(model.nonPlayer);
  EXPECT_FALSE(model.box.isValid());
  model.box = aa_box_c(vec3_c(-1, 0, -2), vec3_c(1, 0.5f, 2));
  model.nonPlayer = false;
  model.totalEnergy = 250;
  auto engine = std::make_unique<plane_subsystem_c>("engine");
  engine->hitChance = 0.05f;
  engine->energy = engine->energyMax = 400;
  engine->energyMin = 100;
  engine->bind = 3;
  model.addSubsystem(std::move(engine));
  damage_area_c& area = addPlainArea(model);
  area.energy = 20;
  area.energyMax = 40;
  area.effectThreshold = 10;
  area.bind = 1;
  area.systems = {0};
  area.effectNames = {"smoke", "fire"};
  area.effectUids = {12};
  area.effectOffsets = {vec3_c(0, 1, 0.5f)};
  model.areasEnergy = 20;
  model.areasEnergyMax = 40;
  model.ratios[3] = 0.5f;
  // The slot points to an element owned by the model's own list, so clear() has to drop the
  // pointer together with the list.
  model.slotElements[3] = model.subsystems[0].get();

  std::ostringstream out;
  model.save(out);
  // First the box corners, the player flag as 0 and the total energy of 250, then the counted
  // subsystems and the counted areas. Inside an area the rectangle is followed by threshold 10 and
  // slot 1, then four lists, each led by its length: system indices, effect names, uids and
  // offsets. The area energy sums, ratios and slot pointers set above are not written.
  EXPECT_EQ("-1 0 -2 1 0.5 2 0 250 1 \"engine\" 0.05 0 400 400 100 3 "
            "1 \"wing\" 20 40 -1 4 1 -2 10 1 1 0 2 \"smoke\" \"fire\" 1 12 1 0 1 0.5 ",
            out.str());

  model.clear();
  EXPECT_FALSE(model.box.isValid());
  // The cleared box is inside out, with its minimum above its maximum, which is why isValid() is
  // false.
  EXPECT_EQ(FLT_MAX, model.box.min.x);
  EXPECT_EQ(-FLT_MAX, model.box.max.z);
  EXPECT_TRUE(model.nonPlayer);
  EXPECT_EQ(0.0f, model.areasEnergy);
  EXPECT_EQ(0.0f, model.areasEnergyMax);
  // The total energy is the one value here that clear() leaves as it was.
  EXPECT_EQ(250.0f, model.totalEnergy);
  EXPECT_TRUE(model.areas.empty());
  EXPECT_TRUE(model.subsystems.empty());
  for (int slot = 0; slot < damage_model_c::SLOT_COUNT; ++slot) {
    // An empty slot reads as fully intact, so its ratio is 1, not 0.
    EXPECT_EQ(1.0f, model.ratios[slot]);
    EXPECT_EQ(nullptr, model.slotElements[slot]);
  }
  std::ostringstream empty;
  model.save(empty);
  // The inside-out box is saved as it is, in the stream's usual six digits, followed by the flag,
  // the kept total energy and two zero counts.
  EXPECT_EQ("3.40282e+38 3.40282e+38 3.40282e+38 -3.40282e+38 -3.40282e+38 -3.40282e+38 1 250 0 0 ", empty.str());
}

TEST(damage_model_test, FindSubsystemIgnoresCase) {
  damage_model_c model;
  model.addSubsystem(std::make_unique<plane_subsystem_c>("Engine"));
  model.addSubsystem(std::make_unique<plane_subsystem_c>("radar"));
  // Differs from the first name only in case, so the lookup below must give index 0, the earliest
  // match, and not 2.
  model.addSubsystem(std::make_unique<plane_subsystem_c>("ENGINE"));
  EXPECT_EQ(0, model.findSubsystem("engine"));
  EXPECT_EQ(1, model.findSubsystem("RADAR"));
  // The whole name has to match: "radar" is not found by a longer text, and an empty one finds
  // nothing.
  EXPECT_EQ(-1, model.findSubsystem("radar2"));
  EXPECT_EQ(-1, model.findSubsystem(""));
}

TEST(damage_model_test, FindGeometryByName) {
  // root: [group "turret" holding "Gun_Left" and a nested group holding "gun_right"], "gun", "hull"
  aggregate_c root("root");
  // The group goes in before "gun" and "hull" because the search follows insertion order and
  // enters a group before moving on to what comes after it.
  aggregate_c* turret = new aggregate_c("turret");
  root.addObject(turret);
  geom_object_c* left = new geom_object_c("Gun_Left");
  turret->addObject(left);
  aggregate_c* inner = new aggregate_c("inner");
  turret->addObject(inner);
  geom_object_c* right = new geom_object_c("gun_right");
  inner->addObject(right);
  geom_object_c* gun = new geom_object_c("gun");
  root.addObject(gun);
  geom_object_c* hull = new geom_object_c("hull");
  root.addObject(hull);

  const struct {
    const char* name;
    bool exact;
    geom_object_c* found;
  } rows[] = {
      {"GUN", true, gun},           // exact ignores case; the earlier "Gun_Left" is no exact match
      {"gun", false, right},        // a part, case-sensitive: the nested group's member comes first
      {"Gun", false, left},
      {"hull", true, hull},
      {"gun_left", true, left},
      {"turret", true, nullptr},    // a group is no geometry object
      {"inner", false, nullptr},
      {"missing", false, nullptr},
  };
  for (const auto& row : rows) {
    // Looking for a part of "gun" passes "Gun_Left" because of its capital, then finds "gun_right"
    // two groups down before it reaches the plain "gun".
    EXPECT_EQ(row.found, damage_model_c::findGeometryByName(&root, row.name, row.exact)) << row.name;
  }
  // The starting node may itself be the geometry and is then tested too; a null start gives null.
  EXPECT_EQ(hull, damage_model_c::findGeometryByName(hull, "hu", false));
  EXPECT_EQ(nullptr, damage_model_c::findGeometryByName(nullptr, "hull", true));
}

}  // namespace damage_cases
}  // namespace
