// The dogfight as a new user tries it, on the game executable and the shipped data.
//
// Flown hands-off from the start, the fighter holds its course north over the valley, whose ground
// reaches beyond the play area, under the sky, which the ambient scene draws around the camera
// wherever it is: a minute in, the last screenshot shows the sky in its top third and the ground in
// its bottom third. The enemies come from far ahead and make pass after pass at the player's
// flight; the wingmen fly beside the player and keep them busy but leave the kills to it more often
// than not: twenty seconds in an enemy still flies and any enemy down was shot down by a wingman
// (none is lost on its own), a minute in the mission still runs. The enemies' hits do no harm in
// this run (a copy of the data with the player's hit multiplier 0): left alone, the player's
// fighter is shot down in the end, and on a busy machine that has come within the minute; a crash
// still destroys it.
//
// The wingmen's fight as a new user sees it, on a copy of the data with the dogfight's first balance
// (the enemies 1000 ahead, the wingmen 500 behind the player, so that they meet the enemies head-on
// right after their pass; seasoned wingmen with missiles, recruits for enemies): the page "Main"
// with its Dogfight button, a click on it, the loading screen, the level with the heads-up display;
// a screenshot shows the frame colour of enemies in the air while the enemies come head-on. F6
// ("attack") reaches the script with the unit in the sight (an enemy's uid or 0: which is chance
// here, and the seeded in-process dogfight checks it), F7 ("help") then prints the script's help
// line and leaves the wingmen to the fight. The player keeps the mouse still (the mouse is the
// stick: moving the pointer deflects it) and flies straight on. The wingmen fly at the enemies and
// hit them with their fire (each hit prints its shooter, a wingman, and how far that wingman is
// from where it started).
//
// How the fight goes in real time depends on the machine's pace, so this run judges what the game
// does, not who wins: the copy of the script keeps the player's fighter immortal, and once a
// wingman's hit has shown, the follow order (F8) finishes the enemies off with a hit credited to
// that wingman. That each wingman's fire shoots the enemies down, ends the mission and leaves the
// player's fighter alive is the seeded in-process dogfight's (tests/game/mission/demo_level) to
// prove, in fixed steps. Here both kills print a wingman as their shooter, end the mission with its
// message in the display's panel, and "Main" returns. A further start leaves through the in-game
// menu, whose button leads back to "Main"; Alt+F4 ends the program cleanly, with nothing missing on
// the error stream.

#include "tests/app/play/game_process.h"
#include "tests/app/play/hud_look.h"
#include "tests/game/mission/demo_level/dogfight_first_balance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tools/demodata/interface_look.h"

namespace {
namespace dogfight_cases {

using namespace game_process;
namespace look = interface_look;

constexpr auto loadTimeout = std::chrono::seconds(90);
// The wall time allowed for the orders, an enemy ahead in the frames and a wingman's hit, on a busy
// machine (frames of a slow machine pass less game time than wall time; the test's whole run has to
// stay within ten minutes), and for the finishing order's kills.
constexpr auto fightTimeout = std::chrono::seconds(300);
constexpr auto finishTimeout = std::chrono::seconds(60);
constexpr auto messageTimeout = std::chrono::seconds(10);
// A few seconds of game time after the mission's exit; the wall time allowed for it (a loaded
// machine's slow frames pass less game time than wall time).
constexpr auto menuTimeout = std::chrono::seconds(90);
constexpr auto orderPeriod = std::chrono::seconds(2);
constexpr int frameTolerance = 40;
// The mission's message text keeps closer to its colour, faded as much as its red, than the air
// enemies' frames come to it.
constexpr int messageTolerance = 10;
// The frames of an enemy ahead cover at least this many pixels; the gunsight, a message at least
// this many.
constexpr int minFramePixels = 20, minSightPixels = 20, minTextPixels = 40;
// A wingman that hit an enemy has flown at least this far from where it started (the enemies start
// 1500 ahead of it).
constexpr double minFlown = 200.0;
// What the level script prints.
const std::string helpLine = "dogfight: wingmen help";
const std::string timeLine = "dogfight: game time ";

// The hands-off flight: twenty seconds and a minute of game time, and the wall time allowed for
// them with the start (at worst the game runs at a fifth of its speed, frames of more than 0.2 s
// being cut).
constexpr double earlyTime = 20.0, minuteTime = 60.0;
// The game time by which the goal's message has gone (it shows for 8 s).
constexpr double goalTime = 10.0;
constexpr auto earlyTimeout = std::chrono::seconds(180);
constexpr auto minuteTimeout = std::chrono::seconds(300);
// Shares of the last screenshot's top third showing sky and of its bottom third showing ground; the
// heads-up display, the fighter and its wingtip trails cover some of them.
constexpr double minSkyShare = 0.9, minGroundShare = 0.5;

// Sky above the horizon: blue, bright enough (the haze at the horizon too).
bool skyColour(const rgb_s& _c) { return sky_watch_c::blue(_c); }
// Grass: green above both other channels, whatever the shading and the haze.
bool groundColour(const rgb_s& _c) { return _c.g > _c.r + 8 && _c.g > _c.b + 8; }

// Appended to the copy's level script: the player's fighter is immortal; each hit on an enemy by a
// wingman prints the wingman and how far it is from its start; the follow order (F8), once a wingman
// has hit, finishes the enemies still up with a hit credited to that wingman, which runs the
// level's own death handler.
constexpr const char* FINISHING_HARNESS =
    "\nif player then player:setImmortal(true) end\n"
    "test_start, test_hitter = {}, 0\n"
    "for _, wingman in ipairs(wingmen) do\n"
    "  local p = wingman:getPosition()\n"
    "  test_start[wingman:getUID()] = vec3_c(p.x, p.y, p.z)\n"
    "end\n"
    "local function wingmanHit(uid, damage, shooter, energy)\n"
    "  local start, wingman = test_start[shooter], level:getGameObject(shooter)\n"
    "  if not start or not wingman then return end\n"
    "  local flown = vec3_c()\n"
    "  flown:setDifference(wingman:getPosition(), start)\n"
    "  print(string.format('dogfight test: enemy %d hit by wingman %d, %.0f from its start', uid, shooter,\n"
    "                      flown:getMagnitude()))\n"
    "  test_hitter = shooter\n"
    "end\n"
    "for _, enemy in ipairs(enemies) do _G['onObjectHit_' .. enemy:getNameA()] = wingmanHit end\n"
    "local follow = onCommandFollow\n"
    "function onCommandFollow()\n"
    "  follow()\n"
    "  if test_hitter == 0 then return end\n"
    "  for _, uid in ipairs(enemy_uids) do\n"
    "    local enemy = level:getGameObject(uid)\n"
    "    if enemy and enemy:isAlive() then enemy:hit(1000000, level:getGameObject(test_hitter), nil) end\n"
    "  end\n"
    "end\n";

class dogfight_test : public fixture_c {
protected:
  // The message panel's text is read at the size its pixel counts were taken at.
  void SetUp() override
  {
    screenWidth = 1024;
    screenHeight = 768;
    fixture_c::SetUp();
  }
  // The game runs on a copy of the data in the scratch folder, which the test then changes.
  std::filesystem::path useDataCopy()
  {
    copyData();
    return std::filesystem::path(dataDir.string());
  }
  // The game runs on a copy of the data with the dogfight's first balance and the finishing harness.
  void useFirstBalanceWithFinishing()
  {
    const std::filesystem::path level = useDataCopy() / "levels" / "dogfight";
    std::ofstream(level / "wingman.lua", std::ios::trunc) << dogfight_first_balance::WINGMAN_PROFILE;
    std::ofstream(level / "enemy.lua", std::ios::trunc) << dogfight_first_balance::ENEMY_PROFILE;
    std::ofstream(level / "dogfight.lua", std::ios::app) << dogfight_first_balance::LAYOUT << FINISHING_HARNESS;
  }
  // The game runs on a copy of the data whose enemies' hits do the player's fighter no harm (the
  // player's hit multiplier 0 at every difficulty); a crash still destroys it.
  void useHarmlessHits()
  {
    std::ofstream(useDataCopy() / "config.lua", std::ios::app)
        << "\nplayer_hit_mul = { easy = 0, medium = 0, hard = 0 }\n";
  }
  // What is wrong with the screenshot as the sky over the ground: enough sky in the top third and
  // enough ground in the bottom third.
  std::string skyAndGround(const screenshot_c& _shot) const
  {
    const int third = screenHeight / 3;
    const double area = double(screenWidth) * third;
    const int sky = countPixels(_shot, 0, 0, screenWidth, third, skyColour);
    const int ground = countPixels(_shot, 0, screenHeight - third, screenWidth, screenHeight, groundColour);
    std::ostringstream wrong;
    if (sky < minSkyShare * area) wrong << "sky: " << sky << " of " << area << " pixels of the top third\n";
    if (ground < minGroundShare * area) wrong << "ground: " << ground << " of " << area << " pixels of the bottom third\n";
    return wrong.str();
  }
  // The number of enemies still flying that the script's line for _seconds of game time gives; -1
  // without that line.
  int enemiesUpAt(int _seconds) const
  {
    std::smatch match;
    const std::string text = out();
    const std::regex line(timeLine + std::to_string(_seconds) + ", enemies up (\\d+)");
    return std::regex_search(text, match, line) ? std::stoi(match[1]) : -1;
  }

  int click(const widget_rect_s& _rect)
  {
    const letterbox_s box(screenWidth, screenHeight, _rect.pageWidth, _rect.pageHeight);
    return clickScreen(box.x(_rect.centreX()), box.y(_rect.centreY()));
  }
  int pixels(const screenshot_c& _shot, int _left, int _top, int _right, int _bottom, const rgb_s& _colour,
             int _tolerance) const
  {
    int count = 0;
    for (int y = std::max(_top, 0); y < std::min(_bottom, _shot.height); ++y)
      for (int x = std::max(_left, 0); x < std::min(_right, _shot.width); ++x)
        count += near(_shot.at(x, y), _colour.r, _colour.g, _colour.b, _tolerance) ? 1 : 0;
    return count;
  }
  static rgb_s rgb(const look::rgb_s& _c) { return rgb_s{_c.r, _c.g, _c.b}; }
  // The page "Main" with the Dogfight button's picture (resting or hovered) beside its label.
  std::string mainPage(const screenshot_c& _shot) const
  {
    const letterbox_s box(screenWidth, screenHeight);
    const rgb_s corner = _shot.at(box.x(40), box.y(40));
    if (!near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b)) return "background " + describe(corner);
    const rgb_s side = _shot.at(box.x(dogfight.left + 10), box.y(dogfight.centreY()));
    const look::rgb_s& c = look::DOGFIGHT_BUTTON;
    const int l = look::HOVER_LIGHTER;
    if (!near(side, c.r, c.g, c.b) && !near(side, c.r + l, c.g + l, c.b + l)) return "dogfight button " + describe(side);
    return "";
  }
  // The in-game menu: its button to the main menu, over the level rather than the page "Main".
  std::string ingamePage(const screenshot_c& _shot) const
  {
    const letterbox_s box(screenWidth, screenHeight, exitButton.pageWidth, exitButton.pageHeight);
    const rgb_s side = _shot.at(box.x(exitButton.left + 10), box.y(exitButton.centreY()));
    const look::rgb_s& c = look::START_BUTTON;
    const int l = look::HOVER_LIGHTER;
    if (!near(side, c.r, c.g, c.b) && !near(side, c.r + l, c.g + l, c.b + l)) return "exit button " + describe(side);
    const rgb_s corner = _shot.at(box.x(40), box.y(40));
    if (near(corner, look::BACKGROUND.r, look::BACKGROUND.g, look::BACKGROUND.b)) return "the main page's background";
    return "";
  }
  // The loading scene: black, with its bar's frame or the bar in the middle.
  bool loadingScreen(const screenshot_c& _shot) const
  {
    if (!isBlack(_shot.at(4, 4))) return false;
    const rgb_s frame = _shot.at(screenWidth / 2, int(look::LOADING_BAR_MIDDLE * float(screenHeight)));
    return near(frame, look::GAUGE_FACE.r, look::GAUGE_FACE.g, look::GAUGE_FACE.b, 24) ||
           near(frame, look::LOADING_BAR.r, look::LOADING_BAR.g, look::LOADING_BAR.b, 24);
  }
  int sightPixels(const screenshot_c& _shot) const
  {
    return pixels(_shot, screenWidth * 3 / 8, screenHeight * 3 / 8, screenWidth * 5 / 8, screenHeight * 5 / 8,
                  rgb(look::GUNSIGHT), colourTolerance);
  }
  // Pixels of the air enemies' frames in the middle half of the screen, ahead of the fighter.
  int enemyFramePixels(const screenshot_c& _shot) const
  {
    return pixels(_shot, screenWidth / 4, screenHeight / 4, screenWidth * 3 / 4, screenHeight * 3 / 4,
                  rgb(look::AIR_ENEMY_FRAME), frameTolerance);
  }
  // The mission's message: enough pixels of its colour inside its panel, none in its last quarter.
  std::string messageInPanel(const screenshot_c& _shot) const
  {
    const int left = int(message.left * float(screenWidth)) - 2, right = int(message.right * float(screenWidth)) + 2;
    const int top = int(message.top * float(screenHeight)) - 2, bottom = top + screenHeight / 6;
    const int inside = messagePixels(_shot, message.colour, left, top, right, bottom);
    // The mission's message ("All enemies down. Returning to base.") ends before the last quarter
    // of the panel; the wingmen's help line, in the same panel and style, reaches into it. (The
    // goal's message, as short, is looked for only once it has gone.)
    const int quarter = left + (right - left) * 3 / 4;
    const int beyond = messagePixels(_shot, message.colour, quarter, top, right, bottom);
    if (inside >= minTextPixels && beyond == 0) return "";
    return "text pixels in the panel: " + std::to_string(inside) + ", in its last quarter: " + std::to_string(beyond);
  }
  std::string out() const { return slurp(scratch / "out.txt"); }
  // The first group of each match of _pattern in what the game printed, from offset _from on.
  std::set<std::string> printed(const std::regex& _pattern, size_t _from = 0) const
  {
    std::set<std::string> found;
    const std::string all = out();
    const std::string text = _from < all.size() ? all.substr(_from) : std::string();
    for (std::sregex_iterator i(text.begin(), text.end(), _pattern), end; i != end; ++i) found.insert((*i)[1]);
    return found;
  }
  // Clicks Dogfight on the page "Main" and waits for the level under its heads-up display; the
  // loading screen shows before it. The pointer stays where it clicked: in flight the mouse is the
  // stick, which any move of the pointer would deflect.
  void startLevel()
  {
    ASSERT_EQ(0, click(dogfight));
    bool loading = false, level = false;
    screenshot_c shot;
    const wait_budget_c budget(game, loadTimeout);
    while (!level && !budget.over()) {
      ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
      if (!screenshot(shot)) continue;
      if (loadingScreen(shot)) {
        if (!loading) keep("loading");
        loading = true;
      } else if (sightPixels(shot) >= minSightPixels) {
        level = true;
        keep("level");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(level) << "no level frame\n" << slurp(scratch / "err.txt");
    EXPECT_TRUE(loading) << "no loading screen before the level";
  }

  widget_rect_s dogfight = widgetRect("menu/main.xml", "Main", "dogfight");
  widget_rect_s exitButton = widgetRect("menu/main.xml", "Ingame", "main_menu");
  message_look_s message = messageLook("hud/dogfight_hud.lua");
};

TEST_F(dogfight_test, FlownNorthHandsOffForAMinuteTheSkyAndTheGroundStayAndTheFightGoesOn)
{
  useHarmlessHits();
  startGame({"skipmovies", "mission", "levels/dogfight/dogfight.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  ASSERT_TRUE(waitForGameTime(timeLine, earlyTime, earlyTimeout)) << out() << slurp(scratch / "err.txt");
  EXPECT_GE(enemiesUpAt(int(earlyTime)), 1) << out();
  const std::set<std::string> wingmen = printed(std::regex("dogfight: wingman (\\d+) "));
  EXPECT_EQ(2u, wingmen.size()) << out();
  for (const std::string& shooter : printed(std::regex("dogfight: enemy \\d+ destroyed by (-?\\d+)")))
    EXPECT_EQ(1u, wingmen.count(shooter)) << "an enemy lost, not to a wingman's fire (" << shooter << ")\n" << out();
  ASSERT_TRUE(waitForGameTime(timeLine, minuteTime, minuteTimeout)) << out() << slurp(scratch / "err.txt");
  screenshot_c shot;
  ASSERT_TRUE(screenshot(shot));
  keep("minute_north");
  EXPECT_EQ("", skyAndGround(shot));
  EXPECT_GE(enemiesUpAt(int(minuteTime)), 1) << out();
  EXPECT_TRUE(printed(std::regex("dogfight: player (\\d+) destroyed")).empty()) << out();

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

TEST_F(dogfight_test, OrderedTheWingmenFlyAndHitTheEnemiesTheMissionEndsInMainThenTheIngameMenuLeadsThereAndAltF4Quits)
{
  useFirstBalanceWithFinishing();
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_TRUE(waitForFrame(shot, mainShown)) << mainPage(shot) << slurp(scratch / "err.txt");
  keep("main");
  ASSERT_EQ(0, focusWindow());

  ASSERT_NO_FATAL_FAILURE(startLevel());
  const std::set<std::string> enemies = printed(std::regex("dogfight: enemy (\\d+) [^d]"));
  const std::set<std::string> wingmen = printed(std::regex("dogfight: wingman (\\d+) "));
  ASSERT_EQ(2u, enemies.size()) << out();
  ASSERT_EQ(2u, wingmen.size()) << out();

  // From the level's first frame: F6 ("attack") every 2 s until the script names what is in the
  // sight, then F7 ("help") every 2 s until the help line follows; each held as a person holds a key
  // (a press quicker than a frame can be lost). Until then, an enemy ahead in the frames and a
  // wingman's hit on an enemy.
  const std::regex attackLine("dogfight: wingmen attack (\\d+)");
  const std::regex wingmanHit("dogfight test: enemy (\\d+) hit by wingman (\\d+), (\\d+) from its start");
  bool attacked = false, helped = false, framed = false, hit = false;
  auto nextOrder = std::chrono::steady_clock::now();
  const auto fightEnd = nextOrder + fightTimeout;
  while (!(attacked && helped && framed && hit) && std::chrono::steady_clock::now() < fightEnd) {
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    if (!framed && screenshot(shot) && enemyFramePixels(shot) >= minFramePixels) {
      framed = true;
      keep("enemy_ahead");
    }
    if ((!attacked || !helped) && std::chrono::steady_clock::now() >= nextOrder) {
      holdKey(attacked ? "F7" : "F6");
      nextOrder += orderPeriod;
    }
    const std::string text = out();
    const size_t attackAt = text.find("dogfight: wingmen attack ");
    attacked = attackAt != std::string::npos;
    helped = attacked && text.find(helpLine, attackAt) != std::string::npos;
    hit = !printed(wingmanHit).empty();
    ASSERT_TRUE(printed(std::regex("dogfight: player (\\d+) destroyed")).empty()) << out();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The orders reached the script: "attack" named an enemy or nothing.
  EXPECT_TRUE(attacked) << out();
  for (const std::string& uid : printed(attackLine)) EXPECT_TRUE(uid == "0" || enemies.count(uid) != 0) << uid;
  EXPECT_TRUE(helped) << out();
  EXPECT_TRUE(framed) << "no frame of an air enemy ahead";
  // A wingman's fire hit an enemy, far from where the wingman started.
  ASSERT_TRUE(hit) << out();
  const std::string all = out();
  for (std::sregex_iterator i(all.begin(), all.end(), wingmanHit), end; i != end; ++i) {
    EXPECT_EQ(1u, enemies.count((*i)[1])) << (*i)[0];
    EXPECT_EQ(1u, wingmen.count((*i)[2])) << (*i)[0];
    EXPECT_GE(std::stod((*i)[3]), minFlown) << (*i)[0];
  }

  // F8 every 2 s until both enemies are down: each kill prints a wingman as its shooter, and the
  // last ends the mission with its message in the display's panel, then "Main".
  auto messageShown = [this](const screenshot_c& _shot) { return messageInPanel(_shot); };
  bool messaged = false;
  std::set<std::string> killed;
  nextOrder = std::chrono::steady_clock::now();
  const auto finishEnd = nextOrder + finishTimeout;
  while (killed.size() < 2 && std::chrono::steady_clock::now() < finishEnd) {
    ASSERT_TRUE(gameRuns()) << slurp(scratch / "err.txt");
    if (std::chrono::steady_clock::now() >= nextOrder) {
      holdKey("F8");
      nextOrder += orderPeriod;
    }
    killed = printed(std::regex("dogfight: enemy (\\d+) destroyed"));
    // The result replaces the goal's message at the last kill; before it, only once the goal's
    // message has gone (it shows 8 s).
    const bool goalGone = killed.size() >= 2 || printedGameTime(out(), timeLine) >= goalTime;
    if (!killed.empty() && goalGone && !messaged && screenshot(shot) && messageInPanel(shot).empty()) {
      messaged = true;
      keep("mission_over");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(enemies, killed) << out();
  for (const std::string& uid : printed(std::regex("dogfight: enemy \\d+ destroyed by (\\d+)")))
    EXPECT_EQ(1u, wingmen.count(uid)) << out();
  if (!messaged) {
    messaged = waitForFrame(shot, messageShown, messageTimeout);
    keep("mission_over");
  }
  EXPECT_TRUE(messaged) << messageInPanel(shot);
  ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
  keep("main_again");
  EXPECT_TRUE(printed(std::regex("dogfight: player (\\d+) destroyed")).empty()) << out();

  // Again into the level; Escape opens the in-game menu, whose button leads back to "Main".
  ASSERT_NO_FATAL_FAILURE(startLevel());
  ASSERT_EQ(0, pressKey("Escape"));
  auto ingame = [this](const screenshot_c& _shot) { return ingamePage(_shot); };
  ASSERT_TRUE(waitForFrame(shot, ingame)) << ingamePage(shot) << slurp(scratch / "err.txt");
  ASSERT_EQ(0, click(exitButton));
  ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");

  ASSERT_EQ(0, pressKey("alt+F4"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_EQ(std::string::npos, errors.find("error: no loading screen")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("not loaded")) << errors;
  EXPECT_EQ(std::string::npos, errors.find("not found")) << errors;
}

}  // namespace dogfight_cases
}  // namespace
