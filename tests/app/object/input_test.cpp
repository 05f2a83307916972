// Input devices and bindings of the application object.

#include "tests/app/object/app_fixture.h"

namespace {
// The tests follow the control bindings from "actions.accfg" in the working folder into the
// registry, where the next start finds them. Controllers exist only when platform.devices is set
// before start(), which then supplies a fake keyboard and mouse. The cases cover a missing file,
// controllers switched off by a setting, and the shipped data.
void copyShippedBindings(const std::filesystem::path& _to) {
  std::filesystem::copy_file(std::filesystem::path(VO_TEST_SOURCE_DIR) / "../../../data/actions.accfg",
                             _to / "actions.accfg");
}
}  // namespace

using input_test = app_fixture_c;

TEST_F(input_test, BindingsComeFromTheFileAndAreKeptInTheRegistry) {
  copyShippedBindings(dir / "work");
  platform.devices = true;
  app_c& a = start();
  ASSERT_NE(nullptr, a.getControllers());
  EXPECT_FALSE(a.getControllers()->getBindings().empty());
  // The starting sensitivity of 0.33 gives (1 - 0.66) * 400 + 500 = 636; 0.25 below gives 0.5 *
  // 400 + 500 = 700.
  EXPECT_FLOAT_EQ((1.0f - 2.0f * 0.33f) * 400.0f + 500.0f, a.getControllers()->getMouseSpeed());
  uint32_t size = 0;
  EXPECT_TRUE(getDword(nullptr, "ac_size", size));
  EXPECT_GT(size, 0u);
  a.setMouseSensitivity(0.25f);
  EXPECT_FLOAT_EQ(700.0f, a.getControllers()->getMouseSpeed());

  // The next start finds the bindings in the registry even without the file.
  std::filesystem::remove(dir / "work" / "actions.accfg");
  app_c& b = start();
  // Each start makes its own controllers, so the count covers both.
  EXPECT_EQ(2, platform.controllersMade);
  EXPECT_FALSE(b.getControllers()->getBindings().empty());
  b.saveSettings(true, true);
  uint32_t version = 0;
  EXPECT_TRUE(getDword(nullptr, "ac_version", version));
  EXPECT_EQ(100u, version);
}

TEST_F(input_test, MissingBindingsStopStartUpAndReleaseEverything) {
  platform.devices = true;
  try {
    start();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Game data corrupted.", e.what());
  }
  // The exception leaves the constructor, so no destructor of app_c runs to clear the instance
  // pointer.
  EXPECT_EQ(nullptr, app_c::getInstance());
  EXPECT_EQ(0, quiet_sound_system_c::alive);
  // The settings were written before the bindings were looked for.
  uint32_t version = 0;
  EXPECT_TRUE(getDword(nullptr, "version", version));
}

TEST_F(input_test, SwitchedOffControllersAreNeverMade) {
  putDword(nullptr, "version", 80);
  putDword(nullptr, "no_advctrl", 1);
  // Devices are available, so a null result can only come from the setting.
  platform.devices = true;
  app_c& a = start();
  EXPECT_EQ(nullptr, a.getControllers());
  EXPECT_EQ(0, platform.controllersMade);
  // Restarting and setting the sensitivity must work without controllers; the value is still kept.
  a.restartServices(false);
  a.setMouseSensitivity(0.1f);
  EXPECT_FLOAT_EQ(0.1f, a.getMouseSensitivity());
}

TEST_F(input_test, ShippedDataStartsTheApplication) {
  const std::filesystem::path data = std::filesystem::path(VO_TEST_SOURCE_DIR) / "../../../data";
  // SetUp has already written two of these files, and copy_file would fail on them without
  // overwriting.
  for (const char* name : {"config.lua", "strings.txt", "actions.accfg"})
    std::filesystem::copy_file(data / name, dir / "work" / name, std::filesystem::copy_options::overwrite_existing);
  platform.devices = true;
  app_c& a = start();
  EXPECT_FALSE(a.getStrings().empty());
  EXPECT_NE(nullptr, a.findString(1));
  EXPECT_FALSE(a.getControllers()->getBindings().empty());
}
