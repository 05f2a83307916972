// The objects with a running application: mission names from its string table, and its debug
// setting that stops the generated objects.

#include "tests/app/object/app_fixture.h"

#include "game/objects/core/object_manager.h"
#include "tests/game/objects/fakes.h"

namespace {

class objects_application_test : public app_fixture_c {};

TEST_F(objects_application_test, MissionNamesComeFromTheStringTable) {
  start();
  object_manager_c manager;
  test_object_c object(10, OBJ_BUILDING, "depot", nullptr, nullptr, 0, &manager);
  object.setMissionName(1);
  EXPECT_EQ(u"one", object.getMissionName());
  object.setMissionName(0);
  EXPECT_TRUE(object.getMissionName().empty());
}

TEST_F(objects_application_test, TheGeneratingOptionsSettingStopsTheGenerators) {
  app_c& application = start();
  recording_level_c level;
  level.hasCamera = true;
  object_manager_c manager(&level);
  std::vector<std::string> log;
  manager.addGenerator("objects/trees.lua", std::make_unique<recording_generator_c>(log));
  application.getSettings().debug.generatingOptions = 1;
  manager.tick(0, 0);
  EXPECT_TRUE(log.empty());
  application.getSettings().debug.generatingOptions = 0;
  manager.tick(0, 1);
  EXPECT_EQ((std::vector<std::string>{"spawn 0", "fold 0"}), log);
}

}  // namespace
