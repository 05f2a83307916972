/*
 * Checks that force feedback effects are loaded from the effect files in the working folder and
 * played by file name. The fixture writes a few small files and makes their folder current before
 * a test creates its controllers, because the files are read during that set-up. The fake stick
 * records which effects were created and counts starts and stops.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/app/input/input_test_support.h"
#include "tests/scratch_home.h"

namespace {

namespace fs = std::filesystem;

// Runs in a scratch working folder holding an effect folder spelt in another case. Each test has
// a folder of its own: the tests run side by side in separate processes.
class EffectsTest : public ::testing::Test {
protected:
  // Read when the fixture is constructed, before SetUp changes the working folder.
  fs::path previous = fs::current_path();
  fs::path folder = fs::path(testScratchDir()) / "effects_cwd" /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder / "ffeffects");
    write("b.ffe", "ffe 1\neffect b1\nkind sine\nend\neffect refused\nkind sine\nend\neffect b2\nkind damper\nend\n");
    write("A.FFE", "ffe 1\neffect a1\nkind constant\nend\n");
    // The effect has no closing end, so this file is listed with no effects.
    write("broken.ffe", "ffe 1\neffect x\n");
    write("notes.txt", "not an effect file");
    fs::current_path(folder);
  }
  void TearDown() override { fs::current_path(previous); }
  void write(const std::string& _name, const std::string& _text) { std::ofstream(folder / "ffeffects" / _name) << _text; }
};

TEST_F(EffectsTest, ForceFeedbackDevicesLoadEveryEffectFileAndProbeOnce) {
  auto stick = fakeJoystick();
  stick->forceFeedback = true;
  auto keyboard = fakeKeyboard();
  // Set on purpose: the keyboard must stay without effects even if it claims to support them.
  keyboard->forceFeedback = true;
  advanced_controllers_c controllers(nullptr, fakeFactory({keyboard, stick}));
  controller_device_c* device = controllers.getDeviceList().find(stick->info.instanceGuid);
  ASSERT_TRUE(device->isReady());

  std::vector<std::string> files;
  for (const ff_effect_file_c& f : device->getEffectFiles()) files.push_back(f.name + ":" + std::to_string(f.effects.size()));
  // Files come in name order, not in the order written. File b holds three effects, but the fake
  // turns down the one named "refused" and loading goes on with b2.
  EXPECT_EQ(files, (std::vector<std::string>{"A:1", "b:2", "broken:0"}));
  EXPECT_EQ(stick->created, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(stick->starts, 1);
  EXPECT_EQ(stick->stops, 1);
  // The system keyboard and mouse get no effects.
  EXPECT_TRUE(keyboard->created.empty());
  EXPECT_TRUE(controllers.getDeviceList().find(diGuidSysKeyboard)->getEffectFiles().empty());

  EXPECT_TRUE(controllers.playEffect("B"));
  // One start came from the probe, and playing the file starts both of its effects: 1 + 2 = 3. The
  // name is matched regardless of case.
  EXPECT_EQ(stick->starts, 3);
  EXPECT_FALSE(controllers.playEffect("missing"));
}

TEST_F(EffectsTest, DevicesWithoutForceFeedbackKeepEmptyRecords) {
  auto stick = fakeJoystick();
  advanced_controllers_c controllers(nullptr, fakeFactory({stick}));
  controller_device_c* device = controllers.getDeviceList().find(stick->info.instanceGuid);
  // The three files are still listed by name, but nothing is created or started on the device.
  ASSERT_EQ(device->getEffectFiles().size(), 3u);
  for (const ff_effect_file_c& f : device->getEffectFiles()) EXPECT_TRUE(f.effects.empty());
  EXPECT_EQ(stick->starts, 0);
}

}  // namespace
