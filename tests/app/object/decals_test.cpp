// The decal catalogue: categories from the configuration, images from the decals folder, stepping.

#include "app/object/decal_catalogue.h"
#include "foundation/script/script.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "tests/app/object/app_fixture.h"

namespace {

// The tests check a catalogue of decal names built from one script text, given either to the
// started application, which adds the images of its Decals folder, or straight to addCategories.
// The "decals" table fixes the order, and an empty or undefined category is dropped, so indices 0,
// 1 and 2 stand for "Nose art", "Tail codes" and "Dupes". Lookups are then made by name, by
// surface and by whole entity, and the first match in walking order has to win. Lookups ignore
// case throughout.
const char* const decalConfig =
    "decals = { \"nose_art\", \"tails\", \"empty\", \"missing\", \"dupes\" }\n"
    "nose_art = { \"Nose art\", \"textures\\\\shark.png\", \"textures\\\\tiger.png\" }\n"
    "tails = { \"Tail codes\" }\n"
    "empty = {}\n"
    "dupes = { \"Dupes\", \"a\", \"b\", \"A\", \"c\" }\n";

}  // namespace

using decals_test = app_fixture_c;

TEST_F(decals_test, CategoriesFromTheConfigurationThenTheFolder) {
  writeFile("config.lua", decalConfig);
  namespace fs = std::filesystem;
  // A directory with an image's extension must not be listed as an image.
  fs::create_directories(dir / "work" / "Decals" / "folder.png");
  // Created out of order on purpose, so the expected list cannot come from creation order.
  for (const char* name : {"zebra.jpg", "b.BMP", "moon.png", "Arrow.PNG", ".hidden.png", "notes.txt"})
    writeFile(std::string("Decals/") + name, "x");
  app_c& a = start();
  const decal_catalogue_c& d = a.getDecals();
  ASSERT_EQ(3u, d.getCategories().size());
  EXPECT_EQ("Nose art", d.getCategories()[0].name);
  EXPECT_EQ("Tail codes", d.getCategories()[1].name);
  EXPECT_EQ("Dupes", d.getCategories()[2].name);
  // Images are grouped by extension, png, then bmp, then jpg, and sorted by name within png. The
  // dot file and the text file are left out.
  const std::vector<std::string> images = {"decals\\Arrow.PNG", "decals\\moon.png", "decals\\b.BMP",
                                           "decals\\zebra.jpg"};
  // Entry 0 of a category is its title, followed by the configured names and then the folder's
  // images.
  std::vector<std::string> nose = {"Nose art", "textures\\shark.png", "textures\\tiger.png"};
  nose.insert(nose.end(), images.begin(), images.end());
  EXPECT_EQ(nose, d.getCategories()[0].names);
  std::vector<std::string> tails = {"Tail codes"};
  tails.insert(tails.end(), images.begin(), images.end());
  EXPECT_EQ(tails, d.getCategories()[1].names);

  // Stepping from a configured name into the folder's images and off the end.
  std::string name = "TEXTURES\\TIGER.PNG";
  // The configured names end with tiger.png, so the step after it crosses into the first image.
  EXPECT_TRUE(d.hasNext(0, name));
  EXPECT_TRUE(d.next(0, name));
  EXPECT_EQ("decals\\Arrow.PNG", name);
  name = "decals\\zebra.jpg";
  // At either end a step returns false and leaves the caller's name as it was.
  EXPECT_FALSE(d.hasNext(0, name));
  EXPECT_FALSE(d.next(0, name));
  EXPECT_EQ("decals\\zebra.jpg", name);
  EXPECT_TRUE(d.prev(0, name));
  EXPECT_EQ("decals\\b.BMP", name);
  name = "Nose art";
  EXPECT_FALSE(d.hasPrev(0, name));
  EXPECT_FALSE(d.prev(0, name));

  // The first category that lists a name wins; images are in every category.
  EXPECT_EQ(0, d.indexOf("decals\\moon.png"));
  // A title counts as a listed name, so it can be looked up like a decal.
  EXPECT_EQ(1, d.indexOf("tail codes"));
  EXPECT_EQ(-1, d.indexOf("decals\\.hidden.png"));
  EXPECT_EQ(-1, d.indexOf("decals\\notes.txt"));
  EXPECT_TRUE(d.has(2, "decals\\MOON.png"));
  EXPECT_FALSE(d.has(1, "textures\\shark.png"));
}

TEST(decal_catalogue_test, FirstOccurrenceAndIndexBounds) {
  script_c script;
  script.load("decals.lua", nullptr, decalConfig);
  // Running the loaded text is what creates the tables, so this has to come before addCategories
  // reads them.
  script.call(nullptr);
  decal_catalogue_c d;
  d.addCategories(script);
  ASSERT_EQ(3u, d.getCategories().size());
  // "A" repeats "a": stepping uses the first occurrence.
  std::string name = "A";
  // The list is Dupes, a, b, A, c. "A" matches entry 1, so the next is "b"; a match at entry 3
  // would give "c".
  EXPECT_TRUE(d.next(2, name));
  EXPECT_EQ("b", name);
  name = "a";
  EXPECT_TRUE(d.prev(2, name));
  EXPECT_EQ("Dupes", name);
  // With three categories the valid indices are 0 to 2, so 3 is the first one past the end.
  for (int bad : {-1, 3, 1000}) {
    std::string n = "a";
    EXPECT_FALSE(d.has(bad, n));
    EXPECT_FALSE(d.hasNext(bad, n));
    EXPECT_FALSE(d.hasPrev(bad, n));
    EXPECT_FALSE(d.next(bad, n));
    EXPECT_FALSE(d.prev(bad, n));
    EXPECT_EQ("a", n);
  }
  std::string found = "old";
  // Candidates are tried in the order given: the first is listed nowhere, and "c" decides for
  // category 2 before shark.png could give 0.
  EXPECT_EQ(2, d.findCategory({"textures\\none.png", "c", "textures\\shark.png"}, found));
  EXPECT_EQ("c", found);
  // Unlike a failed step, a failed search empties the output name.
  EXPECT_EQ(-1, d.findCategory({"nothing"}, found));
  EXPECT_EQ("", found);
}

TEST_F(decals_test, NoTableAndNoFolderGiveAnEmptyCatalogue) {
  writeFile("config.lua", "something_else = 1\n");
  app_c& a = start();
  EXPECT_TRUE(a.getDecals().getCategories().empty());
  EXPECT_EQ(-1, a.getDecals().indexOf("x"));
}

TEST(decal_catalogue_test, SurfaceColourMapsFindTheirCategory) {
  script_c script;
  script.load("decals.lua", nullptr, decalConfig);
  script.call(nullptr);
  decal_catalogue_c d;
  d.addCategories(script);
  surface_c plain("plain");
  surface_c otherSlot("other slot");
  // The name is listed, but it sits in slot 1 and only the colour map in slot 0 is searched.
  otherSlot.setColorMap(1, "textures\\shark.png");
  surface_c unknown("unknown");
  unknown.setColorMap(0, "textures\\camouflage.png");
  surface_c tail("tail");
  tail.setColorMap(0, "C");
  surface_c nose("nose");
  nose.setColorMap(0, "Textures\\Tiger.png");
  std::string name = "old";
  // Null entries are skipped. The name comes back in the surface's spelling, "C", not the
  // catalogue's "c".
  EXPECT_EQ(2, d.findSurfaceCategory({&plain, nullptr, &otherSlot, &unknown, &tail, &nose}, name));
  EXPECT_EQ("C", name);
  EXPECT_EQ(0, d.findSurfaceCategory({&nose, &tail}, name));
  EXPECT_EQ("Textures\\Tiger.png", name);
  EXPECT_EQ(-1, d.findSurfaceCategory({&plain, &otherSlot, &unknown}, name));
  EXPECT_EQ("", name);
  EXPECT_EQ(-1, d.findSurfaceCategory({}, name));
}

namespace {

// A geometry object whose model parts bind the given surfaces, in the given slots (null: empty).
geom_object_c* objectWith(const char* _name, std::vector<std::vector<std::pair<const char*, const char*>>> _models) {
  // The caller takes over the returned object, through a unique_ptr or by adding it to a group.
  geom_object_c* object = new geom_object_c(_name);
  for (const auto& table : _models) {
    model_c* model = object->addModel(new model_c("part"));
    for (size_t i = 0; i < table.size(); ++i) {
      // Skipping keeps the slot number, so later surfaces stay at their own index and the table
      // has a hole.
      if (!table[i].first) continue;
      surface_c* surface = object->addSurface(new surface_c(table[i].first));
      if (table[i].second) surface->setColorMap(0, table[i].second);
      model->setSurface(int(i), surface);
    }
  }
  return object;
}

}  // namespace

// An entity is searched as the application's decal choice walks it: a geometry object's model
// parts and their surface tables in order, a group's objects recursively.
TEST(decal_catalogue_test, EntitiesAreWalkedThroughModelsAndGroups) {
  script_c script;
  script.load("decals.lua", nullptr, decalConfig);
  script.call(nullptr);
  decal_catalogue_c d;
  d.addCategories(script);
  std::string name = "old";
  // A null entity is a plain miss: -1 and an emptied name.
  EXPECT_EQ(-1, d.findEntityCategory(nullptr, name));
  EXPECT_EQ("", name);

  // The first part has an empty slot, a surface without a map and then "C", which decides for
  // category 2 before the second part is reached.
  std::unique_ptr<geom_object_c> tailFirst(
      objectWith("plane", {{{nullptr, nullptr}, {"plain", nullptr}, {"tail", "C"}}, {{"nose", "textures\\tiger.png"}}}));
  EXPECT_EQ(2, d.findEntityCategory(tailFirst.get(), name));
  EXPECT_EQ("C", name);
  std::unique_ptr<geom_object_c> noseFirst(
      objectWith("plane", {{{"nose", "textures\\shark.png"}}, {{"tail", "C"}}}));
  EXPECT_EQ(0, d.findEntityCategory(noseFirst.get(), name));
  EXPECT_EQ("textures\\shark.png", name);

  // A surface the object holds but no model part shows does not count.
  std::unique_ptr<geom_object_c> unbound(objectWith("plane", {{{"plain", "camouflage.png"}}}));
  // "C" would give category 2 if the object's own surface list were searched instead of the model
  // tables.
  unbound->addSurface(new surface_c("spare"))->setColorMap(0, "C");
  name = "old";
  EXPECT_EQ(-1, d.findEntityCategory(unbound.get(), name));
  EXPECT_EQ("", name);

  // Groups: the first object, at any depth, that finds a category decides.
  aggregate_c world("world");
  world.addObject(objectWith("bare", {{{"plain", "camouflage.png"}}}));
  world.addObject(new null_object_c("marker"));
  aggregate_c* squadron = new aggregate_c("squadron");
  world.addObject(squadron);
  squadron->addObject(objectWith("wingman", {{{"tail", "B"}}}));
  world.addObject(objectWith("leader", {{{"nose", "textures\\tiger.png"}}}));
  // The bare object and the marker find nothing, then the wingman inside the squadron matches "b"
  // in category 2, ahead of the leader's category 0.
  EXPECT_EQ(2, d.findEntityCategory(&world, name));
  EXPECT_EQ("B", name);
  aggregate_c empty("empty");
  EXPECT_EQ(-1, d.findEntityCategory(&empty, name));
  null_object_c marker("marker");
  EXPECT_EQ(-1, d.findEntityCategory(&marker, name));
  EXPECT_EQ("", name);
}
