// The pause and Escape keys over the level with the real input actions on a scripted keyboard:
// each press pauses or resumes once, and a key still held down when the level resumes (the
// resume drains the actions) does not act again as a new press.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "tests/app/input/fake_input.h"
#include "tests/game/mission/fakes.h"

namespace {

constexpr uint32_t keyP = 0x19;

// The level's input over an action table, as the application object's actions serve it.
class actions_level_input_c : public level_input_c {
public:
  explicit actions_level_input_c(input_actions_c& _actions) : actions(_actions) {}
  void update(double _now) override { actions.updateActions(float(_now)); }
  bool isPressed(int _slot) const override { return actions.isActionPressed(_slot); }
  void hold(int _slot) override { actions.holdAction(_slot); }
  void flushAndDrain() override
  {
    actions.flushActions();
    actions.drainActions();
  }
  void clearLook() override {}
  input_actions_c& actions;
};

class pause_keys_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    controllers = std::make_unique<advanced_controllers_c>(nullptr, fakeFactory({keyboard}));
    bind(keyP, "pause");
    actions.setControllers(controllers.get());
    actions.mapActions();
    level_fixture_c::SetUp();
  }
  void TearDown() override
  {
    level_fixture_c::TearDown();
    actions.setControllers(nullptr);
  }
  void extendBridges(level_bridges_s& _bridges) override
  {
    _bridges.input = std::make_unique<actions_level_input_c>(actions);
  }
  void bind(uint32_t _key, const char* _name)
  {
    controller_binding_c b;
    b.name = _name;
    b.device = controllers->getDeviceList().find(keyboard->info.instanceGuid);
    b.deviceGuid = keyboard->info.instanceGuid;
    b.objectKey = _key;
    controllers->getBindings().push_back(b);
  }
  // One frame of 0.05 s with P down or up and, when asked, a key-down of Escape (a repeat of a
  // held key when _repeat), the menu capturing a key binding when _capture; gives what the frame left: "paused+menu", "paused" or "running".
  std::string frame(bool _p, bool _escape = false, bool _repeat = false, bool _capture = false)
  {
    ingameMenu->active = _capture;
    keyboard->press(keyP, _p);
    if (_escape) core->pushKeyDown(state_game_c::KEY_ESCAPE, 1, _repeat);
    advanceSeconds(0.05);
    core->tick();
    if (!level->isPaused()) return ingameMenu->shown ? "running+menu" : "running";
    return ingameMenu->shown ? "paused+menu" : "paused";
  }
  void startRunning()
  {
    start();
    for (int i = 0; i < 6; ++i) frame(false);
    ASSERT_FALSE(level->isPaused());
  }

  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::unique_ptr<advanced_controllers_c> controllers;
  input_settings_s settings;
  input_actions_c actions{settings};
};

// Each row: the frames (P down or up, an Escape key-down and whether it is the keyboard's repeat,
// what the frame leaves, the menu capturing a key binding) from a running level.
struct key_frame_s {
  bool p;
  bool escape;
  bool repeat;
  const char* after;
  bool capture = false;
};

TEST_F(pause_keys_test, EachPressPausesOrResumesOnceAndAKeyHeldOverTheResumeIsNoNewPress)
{
  struct case_s {
    const char* name;
    std::vector<key_frame_s> frames;
  } cases[] = {
      {"P held in flight pauses once",
       {{true, false, false, "paused+menu"}, {true, false, false, "paused+menu"}, {true, false, false, "paused+menu"},
        {false, false, false, "paused+menu"}}},
      {"a short P over the menu resumes",
       {{true, false, false, "paused+menu"}, {false, false, false, "paused+menu"}, {true, false, false, "running"},
        {false, false, false, "running"}, {false, false, false, "running"}}},
      {"a P held over the menu resumes and stays resumed",
       {{true, false, false, "paused+menu"}, {false, false, false, "paused+menu"}, {true, false, false, "running"},
        {true, false, false, "running"}, {true, false, false, "running"}, {false, false, false, "running"},
        // let go and pressed again: a new press
        {true, false, false, "paused+menu"}}},
      {"Escape held over the resume resumes once",
       {{false, true, false, "paused+menu"}, {false, false, false, "paused+menu"}, {false, true, false, "running"},
        {false, true, true, "running"}, {false, true, true, "running"}, {false, false, false, "running"},
        {false, true, false, "paused+menu"}}},
      {"Escape held in flight pauses once",
       {{false, true, false, "paused+menu"}, {false, true, true, "paused+menu"}, {false, true, true, "paused+menu"}}},
      {"P held since it paused, over an Escape that resumes, is no new press",
       {{true, false, false, "paused+menu"}, {true, true, false, "running"}, {true, false, false, "running"},
        {false, false, false, "running"}, {true, false, false, "paused+menu"}}},
      {"P taken by the menu's key capture, still down after it, is no new press",
       {{true, false, false, "paused+menu"}, {false, false, false, "paused+menu"},
        {true, false, false, "paused+menu", true}, {true, false, false, "paused+menu"},
        {false, false, false, "paused+menu"}, {true, false, false, "running"}}},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    makeLevel();
    startRunning();
    std::vector<std::string> got, expected;
    for (const key_frame_s& f : c.frames) {
      got.push_back(frame(f.p, f.escape, f.repeat, f.capture));
      expected.push_back(f.after);
    }
    EXPECT_EQ(got, expected);
    keyboard->press(keyP, false);
    core->changeState("menu", nullptr);
  }
}

}  // namespace
