// The keys of the flight that act on the heads-up display and the fighter's model, pressed as a
// player presses them, on the game executable and the shipped data:
// - O: in every level with a goal (the first sortie, both campaign missions, the dogfight, the
//   world) the goal shows in the message panel and goes; O brings it back.
// - H: the display's other colour set: the hangar's target frame (or its edge arrow) turns from the
//   enemy paint to the other one, and the goal that O brings back shows in the messages' other
//   colour; H again turns both back.
// - The gear and the flaps: with the automatic steering mode (the default) they are out while the
//   fighter of a network game stands on the ground and go in by themselves once it has taken off;
//   with the manual steering mode, chosen on the options page, G and F move them out high in the
//   air, and in again. The gear
//   shows as its black wheels under the wings, the flaps as their orange paint behind them, seen
//   from the chase camera.

#include "tests/app/play/game_process.h"
#include "tests/app/play/hud_look.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "tools/demodata/demo_level.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace cockpit_keys {

using namespace game_process;
namespace look = interface_look;

// A level's start under the sanitizers on a busy machine; a message's coming and going, which
// takes some 10 s of game time, at a fifth of the game's speed.
constexpr auto startTimeout = std::chrono::seconds(120);
constexpr auto messageTimeout = std::chrono::seconds(90);
// The gear or the flaps run out or in over 3 s of game time; at worst the game runs at a fifth of
// its speed.
constexpr auto partsTimeout = std::chrono::seconds(40);
constexpr auto runEnd = std::chrono::seconds(4);
// A message covers at least this many pixels of its colour; a panel without one at most a few
// (none in practice).
constexpr int minTextPixels = 40, maxStrayPixels = 4;
// The hangar's frame (or its edge arrow) covers at least this many pixels of its paint, which the
// display draws flat; the other set's paint then covers at most a few.
constexpr int minFramePixels = 30, maxOtherPaint = 4, paintTolerance = 16;
// The wheels under the wings cover some 150 dark pixels, the flaps some 600 of their paint when
// out and a third of that when in. With the gear in, the screen's middle has at most a few dark
// pixels.
constexpr int minGearPixels = 40, maxGearPixels = 8;
constexpr double flapsOutOverIn = 1.6;

// The message panel's look with the colours of both sets.
struct panel_s {
  message_look_s look;
  rgb_s alternate;
};

panel_s panelOf(const std::string& _script) {
  return panel_s{messageLook(_script), rgb_s{look::MESSAGE_ALTERNATE.r, look::MESSAGE_ALTERNATE.g,
                                             look::MESSAGE_ALTERNATE.b}};
}

// Dark and grey: the gear's black paint in any light.
bool gearPixel(const rgb_s& _c) {
  const int high = std::max({_c.r, _c.g, _c.b}), low = std::min({_c.r, _c.g, _c.b});
  return high < 48 && high - low < 14;
}

// The flaps' paint in light from a third to 1.3 times its colour.
bool flapPixel(const rgb_s& _c) { return paintInLight(_c, demo_level::FLAP_COLOR, 0.33f, 1.3f, 14); }

class cockpit_keys_test : public pages_fixture_c {
protected:
  // Pixels of the message colour _colour in the message panel.
  int panelPixels(const screenshot_c& _shot, const message_look_s& _look, const rgb_s& _colour) const {
    const int left = int(_look.left * float(screenWidth)) - 2, right = int(_look.right * float(screenWidth)) + 2;
    const int top = int(_look.top * float(screenHeight)) - 2, bottom = top + screenHeight / 6;
    return messagePixels(_shot, _colour, left, top, right, bottom);
  }
  // What is wrong with the screenshot as the message in _colour in the panel; empty when it shows.
  std::string messageShown(const screenshot_c& _shot, const message_look_s& _look, const rgb_s& _colour) const {
    const int text = panelPixels(_shot, _look, _colour);
    return text >= minTextPixels ? std::string() : "message: " + std::to_string(text) + " pixels\n";
  }
  // Waits for the level's goal in _colour, then for the panel to be empty of it in two screenshots
  // a second apart: the goal has gone.
  void goalComesAndGoes(const message_look_s& _look, const rgb_s& _colour) {
    screenshot_c shot;
    const auto shown = [&](const screenshot_c& _shot) { return messageShown(_shot, _look, _colour); };
    ASSERT_TRUE(waitForFrame(shot, shown, messageTimeout)) << shown(shot) << slurp(scratch / "err.txt");
    keep("goal");
    int emptyInARow = 0;
    const auto gone = [&](const screenshot_c& _shot) {
      const int text = panelPixels(_shot, _look, _colour);
      emptyInARow = text <= maxStrayPixels ? emptyInARow + 1 : 0;
      if (emptyInARow == 1) std::this_thread::sleep_for(std::chrono::seconds(1));
      return emptyInARow >= 2 ? std::string() : "message still there: " + std::to_string(text) + " pixels\n";
    };
    ASSERT_TRUE(waitForFrame(shot, gone, messageTimeout)) << gone(shot) << slurp(scratch / "err.txt");
    keep("goal_gone");
  }
  // O, and the goal shows again in _colour (and not in _not); kept under _name.
  void objectiveAgain(const message_look_s& _look, const rgb_s& _colour, const rgb_s& _not, const std::string& _name) {
    ASSERT_EQ(0, holdKey("o"));
    screenshot_c shot;
    const auto shown = [&](const screenshot_c& _shot) {
      std::string wrong = messageShown(_shot, _look, _colour);
      const int other = panelPixels(_shot, _look, _not);
      if (other > maxStrayPixels) wrong += "the other colour: " + std::to_string(other) + " pixels\n";
      return wrong;
    };
    ASSERT_TRUE(waitForFrame(shot, shown, messageTimeout)) << shown(shot) << slurp(scratch / "err.txt");
    keep(_name);
  }
  // Pixels of a paint of the display anywhere on the screen.
  int paintPixels(const screenshot_c& _shot, const look::rgb_s& _paint) const {
    return countPixels(_shot, 0, 0, screenWidth, screenHeight,
                       [&](const rgb_s& _c) { return near(_c, _paint.r, _paint.g, _paint.b, paintTolerance); });
  }
  // What is wrong with the screenshot as the hangar's frame in _paint, none in _other.
  std::string frameIn(const screenshot_c& _shot, const look::rgb_s& _paint, const look::rgb_s& _other) const {
    const int shown = paintPixels(_shot, _paint), other = paintPixels(_shot, _other);
    if (shown >= minFramePixels && other <= maxOtherPaint) return "";
    return "frame: " + std::to_string(shown) + " pixels of its paint, " + std::to_string(other) + " of the other\n";
  }
  // Pixels of the gear and of the flaps in the screen's middle, where the chase camera shows the
  // fighter (the display's dials stand in the corners, apart from it).
  int gearPixels(const screenshot_c& _shot) const {
    return countPixels(_shot, screenWidth / 4, screenHeight / 2, screenWidth * 3 / 4, screenHeight, gearPixel);
  }
  int flapPixels(const screenshot_c& _shot) const {
    return countPixels(_shot, screenWidth / 4, screenHeight / 2, screenWidth * 3 / 4, screenHeight, flapPixel);
  }
  // The gear's state on the screen: out, or in; kept under _name.
  void waitForGear(bool _out, const std::string& _name, std::chrono::steady_clock::duration _timeout = partsTimeout) {
    screenshot_c shot;
    const auto check = [&](const screenshot_c& _shot) {
      // The fighter in the chase camera's view, not the wreck camera's.
      const std::string wrong = levelFrame(_shot);
      if (!wrong.empty()) return wrong;
      const int gear = gearPixels(_shot);
      if (_out ? gear >= minGearPixels : gear <= maxGearPixels) return std::string();
      return std::string(_out ? "gear not out: " : "gear not in: ") + std::to_string(gear) + " pixels\n";
    };
    ASSERT_TRUE(waitForFrame(shot, check, _timeout)) << check(shot) << slurp(scratch / "err.txt");
    keep(_name);
  }
  // The flaps' pixels once the level's picture has settled.
  int settledFlapPixels() {
    screenshot_c shot;
    EXPECT_TRUE(screenshot(shot));
    return flapPixels(shot);
  }
  // A key that starts a run of the gear or the flaps, pressed until the screen shows the run's end
  // by _check: a press while the parts still run the other way is not taken.
  void pressUntil(const std::string& _key, const std::function<std::string(const screenshot_c&)>& _check,
                  const std::string& _name) {
    screenshot_c shot;
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_EQ(0, holdKey(_key));
      if (waitForFrame(shot, _check, partsTimeout)) {
        keep(_name);
        // The run may go on a moment past what the screen shows: the next key waits for its end.
        std::this_thread::sleep_for(runEnd);
        return;
      }
    }
    FAIL() << _key << ": " << _check(shot) << slurp(scratch / "err.txt");
  }
  // Starts the level _level from the command line and waits until its picture has settled.
  void startLevel(const std::string& _level) {
    startGame({"skipmovies", "mission", _level});
    ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
    ASSERT_EQ(0, focusWindow());
    ASSERT_NO_FATAL_FAILURE(waitForSettledLevel());
  }
  // Waits until the level's picture has settled: the loading screen and the level's fade-in are
  // dark.
  void waitForSettledLevel() {
    sky_watch_c sky;
    screenshot_c shot;
    const auto settled = [&](const screenshot_c& _shot) {
      const std::string wrong = levelFrame(_shot);
      if (!wrong.empty()) return wrong;
      return sky.settled(_shot) ? std::string() : std::string("sky not settled\n");
    };
    ASSERT_TRUE(waitForFrame(shot, settled, startTimeout)) << settled(shot) << slurp(scratch / "err.txt");
    keep("level");
  }
};

// --- O.

struct level_s {
  const char* name;
  const char* script;
  const char* hud;
};

class objective_test : public cockpit_keys_test, public ::testing::WithParamInterface<level_s> {};

TEST_P(objective_test, OShowsTheGoalAgain) {
  const panel_s panel = panelOf(GetParam().hud);
  ASSERT_NO_FATAL_FAILURE(startLevel(GetParam().script));
  ASSERT_NO_FATAL_FAILURE(goalComesAndGoes(panel.look, panel.look.colour));
  ASSERT_NO_FATAL_FAILURE(objectiveAgain(panel.look, panel.look.colour, panel.alternate, "objective_again"));
}

const level_s levels[] = {
    {"first_sortie", "levels/demo/demo.lua", "hud/demo_hud.lua"},
    {"campaign_mission_1", "levels/campaign/mission1.lua", "hud/demo_hud.lua"},
    {"campaign_mission_2", "levels/campaign/mission2.lua", "hud/demo_hud.lua"},
    {"dogfight", "levels/dogfight/dogfight.lua", "hud/dogfight_hud.lua"},
    {"world", "levels/world/world.lua", "hud/demo_hud.lua"},
};
INSTANTIATE_TEST_SUITE_P(levels, objective_test, ::testing::ValuesIn(levels),
                         [](const ::testing::TestParamInfo<level_s>& _info) { return std::string(_info.param.name); });

// --- H.

TEST_F(cockpit_keys_test, HSwitchesTheColourSet) {
  const panel_s panel = panelOf("hud/demo_hud.lua");
  ASSERT_NO_FATAL_FAILURE(startLevel("levels/demo/demo.lua"));
  // The hangar on the flight line is the objective: its frame, or the arrow toward it, is always
  // on the screen.
  screenshot_c shot;
  const auto enemyPaint = [&](const screenshot_c& _shot) {
    return frameIn(_shot, look::ENEMY_FRAME, look::ENEMY_FRAME_ALTERNATE);
  };
  const auto otherPaint = [&](const screenshot_c& _shot) {
    return frameIn(_shot, look::ENEMY_FRAME_ALTERNATE, look::ENEMY_FRAME);
  };
  ASSERT_TRUE(waitForFrame(shot, enemyPaint, startTimeout)) << enemyPaint(shot) << slurp(scratch / "err.txt");
  keep("first_set");
  ASSERT_NO_FATAL_FAILURE(goalComesAndGoes(panel.look, panel.look.colour));

  ASSERT_EQ(0, holdKey("h"));
  ASSERT_TRUE(waitForFrame(shot, otherPaint, messageTimeout)) << otherPaint(shot) << slurp(scratch / "err.txt");
  keep("other_set");
  ASSERT_NO_FATAL_FAILURE(objectiveAgain(panel.look, panel.alternate, panel.look.colour, "other_set_objective"));

  // The goal gone again, H goes back to the first set.
  ASSERT_NO_FATAL_FAILURE(goalComesAndGoes(panel.look, panel.alternate));
  ASSERT_EQ(0, holdKey("h"));
  ASSERT_TRUE(waitForFrame(shot, enemyPaint, messageTimeout)) << enemyPaint(shot) << slurp(scratch / "err.txt");
  ASSERT_NO_FATAL_FAILURE(objectiveAgain(panel.look, panel.look.colour, panel.alternate, "first_set_objective"));
}

// --- The gear and the flaps.

// Automatic: a network game's fighter starts standing on the ground of the arena, its gear and
// flaps out. With the throttle held it rolls, takes off and climbs (the arena's floor steers it
// up), and they go in by themselves.
TEST_F(cockpit_keys_test, GearAndFlapsOutOnTheGroundGoInByThemselvesInTheAir) {
  const int port = freePort();
  ASSERT_NE(0, port);
  struct network_s {
    explicit network_s(int _port) {
      ::setenv("VO_NET_PORT", std::to_string(_port).c_str(), 1);
      ::setenv("VO_NET_HOSTS", "127.0.0.1", 1);
    }
    ~network_s() {
      ::unsetenv("VO_NET_PORT");
      ::unsetenv("VO_NET_HOSTS");
    }
  } network(port);
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(openMultiplayer());
  ASSERT_NO_FATAL_FAILURE(waitForPage("Multiplayer", "multiplayer"));
  ASSERT_NO_FATAL_FAILURE(type("Multiplayer", "pilot_name", "Alpha"));
  ASSERT_NO_FATAL_FAILURE(click("Multiplayer", "host"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Server", "server"));
  ASSERT_NO_FATAL_FAILURE(click("Server", "start"));
  ASSERT_TRUE(waitForText("out.txt", "Spawned \"Alpha\"", startTimeout)) << slurp(scratch / "out.txt");
  ASSERT_NO_FATAL_FAILURE(waitForSettledLevel());

  ASSERT_NO_FATAL_FAILURE(waitForGear(true, "standing_gear_out"));
  const int flapsOut = settledFlapPixels();
  ASSERT_EQ(0, focusWindow());
  ASSERT_EQ(0, onDisplay("xdotool keydown a >/dev/null 2>&1"));
  ASSERT_NO_FATAL_FAILURE(waitForGear(false, "flying_gear_in", startTimeout));
  ASSERT_EQ(0, onDisplay("xdotool keyup a >/dev/null 2>&1"));
  screenshot_c shot;
  const auto flapsIn = [&](const screenshot_c& _shot) {
    const int flaps = flapPixels(_shot);
    return flaps * flapsOutOverIn <= flapsOut ? std::string()
                                              : "flaps: " + std::to_string(flaps) + " pixels, " +
                                                    std::to_string(flapsOut) + " when out\n";
  };
  ASSERT_TRUE(waitForFrame(shot, flapsIn, partsTimeout)) << flapsIn(shot) << slurp(scratch / "err.txt");
  keep("flying_flaps_in");
  // Flown, not lost: the scoreboard gives the pilot no death.
  EXPECT_EQ(std::string::npos, slurp(scratch / "out.txt").find("\"Alpha\" 0 1")) << slurp(scratch / "out.txt");
}

// Manual: the player chooses it on the options page ("Steering", one click on its arrow from
// "Automatic"), and the game started again shows it there and keeps it. The fighter starts in the
// air with its gear and flaps in, as in the automatic mode, which keeps them in high in the air; G
// moves the gear out and in again, F the flaps.
TEST_F(cockpit_keys_test, GAndFMoveGearAndFlapsInTheManualSteeringModeChosenInTheOptions) {
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(click("Main", "options"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Options", "options"));
  const widget_rect_s chooser = mainWidget("Options", "steering");
  screenshot_c shot;
  const auto shown = [&](const screenshot_c& _shot) {
    const int text = inked(labelMask(_shot, chooser));
    return text >= minTextPixels ? std::string() : "steering chooser: " + std::to_string(text) + " pixels\n";
  };
  ASSERT_TRUE(waitForFrame(shot, shown, pageTimeout)) << shown(shot) << slurp(scratch / "err.txt");
  const mask_t automatic = labelMask(shot, chooser);
  ASSERT_NO_FATAL_FAILURE(click("Options", "steering_next"));
  const auto changed = [&](const screenshot_c& _shot) {
    const int differs = differing(automatic, labelMask(_shot, chooser));
    return differs >= minTextPixels ? std::string() : "the chooser shows its old mode\n";
  };
  ASSERT_TRUE(waitForFrame(shot, changed, pageTimeout)) << changed(shot) << slurp(scratch / "err.txt");
  keep("options_manual");
  const mask_t manual = labelMask(shot, chooser);
  ASSERT_NO_FATAL_FAILURE(click("Options", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Main", "main_again"));
  ASSERT_NO_FATAL_FAILURE(quitGame());

  // Started again, the options page shows the manual mode; its "Back", then "Start", lead into the
  // first sortie.
  ASSERT_NO_FATAL_FAILURE(startAtMain("main_restarted"));
  ASSERT_NO_FATAL_FAILURE(click("Main", "options"));
  const auto kept = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Options");
    const int differs = differing(manual, labelMask(_shot, chooser));
    if (differs > maxStrayPixels)
      wrong += "the chooser differs from the manual mode in " + std::to_string(differs) + " pixels\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, kept, pageTimeout)) << kept(shot) << slurp(scratch / "err.txt");
  keep("options_restarted");
  ASSERT_NO_FATAL_FAILURE(click("Options", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Main", "main_restarted_again"));
  ASSERT_NO_FATAL_FAILURE(click("Main", "start"));
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(waitForSettledLevel());
  ASSERT_NO_FATAL_FAILURE(waitForGear(false, "manual_gear_in", std::chrono::seconds(2)));
  const int flapsIn = settledFlapPixels();

  const auto gearIn = [&](const screenshot_c& _shot) {
    const int gear = gearPixels(_shot);
    return gear <= maxGearPixels ? std::string() : "gear not in: " + std::to_string(gear) + " pixels\n";
  };
  const auto gearOut = [&](const screenshot_c& _shot) {
    const int gear = gearPixels(_shot);
    return gear >= minGearPixels ? std::string() : "gear not out: " + std::to_string(gear) + " pixels\n";
  };
  ASSERT_NO_FATAL_FAILURE(pressUntil("g", gearOut, "g_gear_out"));
  ASSERT_NO_FATAL_FAILURE(pressUntil("g", gearIn, "g_gear_in"));

  int flapsOut = 0;
  const auto flapsGoOut = [&](const screenshot_c& _shot) {
    flapsOut = flapPixels(_shot);
    return flapsOut >= flapsIn * flapsOutOverIn && flapsOut >= minGearPixels
               ? std::string()
               : "flaps not out: " + std::to_string(flapsOut) + " pixels, " + std::to_string(flapsIn) + " when in\n";
  };
  ASSERT_NO_FATAL_FAILURE(pressUntil("f", flapsGoOut, "f_flaps_out"));
  const int out = flapsOut;
  const auto flapsGoIn = [&](const screenshot_c& _shot) {
    const int flaps = flapPixels(_shot);
    return flaps * flapsOutOverIn <= out ? std::string()
                                         : "flaps not in: " + std::to_string(flaps) + " pixels, " +
                                               std::to_string(out) + " when out\n";
  };
  ASSERT_NO_FATAL_FAILURE(pressUntil("f", flapsGoIn, "f_flaps_in"));
}

}  // namespace cockpit_keys
}  // namespace
