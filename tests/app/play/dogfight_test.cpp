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
// A fight the wingmen win on their own, on a copy of the data with the dogfight's first balance
// (the enemies 1000 ahead, the wingmen 500 behind the player, so that they meet the enemies
// head-on right after their pass; seasoned wingmen with missiles, recruits for enemies): the page
// "Main" with its Dogfight button, a click on it, the loading screen, the level with the heads-up
// display. F7 ("help") prints the script's help line; F6 ("attack"), pressed every 2 s, reaches the
// script with the unit in the sight (an enemy's uid or 0: an enemy is a gun target only within 480
// of a fighter nobody flies, a moment of each head-on pass, so that it is named is chance here and
// the seeded in-process dogfight checks it); a screenshot shows the frame colour of enemies in the
// air while the enemies come head-on. The player keeps the mouse still (the mouse is the stick:
// moving the pointer deflects it) and flies straight on: the enemies hit the player's fighter,
// which survives, and the wingmen shoot both enemies down (each death prints its shooter, a wingman
// at least once); the last kill ends the mission with its message in the display's panel and
// "Main" returns. A fight in real time goes by chance (the enemies can miss on their pass and be
// shot down by the wingmen right after it, or one of them can get behind the fighter and shoot it
// down before a wingman catches it), so the player tries again, as a player would, up to six
// missions, leaving a lost or undecided one through the in-game menu (undecided too once one enemy
// has stayed up 40 s of game time after the other's kill); one has to go all the way. A
// further start leaves through the in-game menu, whose button leads back to "Main"; Alt+F4 ends the
// program cleanly, with nothing missing on the error stream.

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
// The wall time one mission's fight takes at most, on a busy machine (frames of a slow machine pass
// less game time than wall time), how many missions the player flies at most and the wall time all
// their fights take at most (the test's whole run has to stay within ten minutes).
constexpr auto fightTimeout = std::chrono::seconds(150);
constexpr int attempts = 6;
// The game time after one enemy's kill that the other may stay up before the player gives the
// mission up and tries again: on a busy machine a mission whose last enemy kept away from the
// wingmen took all of its wall time, and three such missions took all the tries' time.
constexpr double loneEnemyTime = 40.0;
constexpr auto allFightsTimeout = std::chrono::seconds(420);
constexpr auto messageTimeout = std::chrono::seconds(10);
// A few seconds of game time after the mission's exit; the wall time allowed for it (a loaded
// machine's slow frames pass less game time than wall time).
constexpr auto menuTimeout = std::chrono::seconds(90);
constexpr auto attackPeriod = std::chrono::seconds(2);
constexpr int frameTolerance = 40;
// The mission's message text keeps closer to its colour, faded as much as its red, than the air
// enemies' frames come to it.
constexpr int messageTolerance = 10;
// The frames of an enemy ahead cover at least this many pixels; the gunsight, a message at least
// this many.
constexpr int minFramePixels = 20, minSightPixels = 20, minTextPixels = 40;
// What the level script prints.
const std::string helpLine = "dogfight: wingmen help";
const std::string hitLine = "dogfight: player hit";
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

class dogfight_test : public fixture_c {
protected:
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
  // The game runs on a copy of the data with the dogfight's first balance.
  void useFirstBalance()
  {
    const std::filesystem::path level = useDataCopy() / "levels" / "dogfight";
    std::ofstream(level / "wingman.lua", std::ios::trunc) << dogfight_first_balance::WINGMAN_PROFILE;
    std::ofstream(level / "enemy.lua", std::ios::trunc) << dogfight_first_balance::ENEMY_PROFILE;
    std::ofstream(level / "dogfight.lua", std::ios::app) << dogfight_first_balance::LAYOUT;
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
    const auto loadEnd = std::chrono::steady_clock::now() + loadTimeout;
    while (!level && std::chrono::steady_clock::now() < loadEnd) {
      ASSERT_NE(waitpid(game, &status, WNOHANG), game) << slurp(scratch / "err.txt");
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

TEST_F(dogfight_test, TheWingmenShootBothEnemiesDownTheMissionEndsInMainThenTheIngameMenuLeadsThereAndAltF4Quits)
{
  useFirstBalance();
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  screenshot_c shot;
  auto mainShown = [this](const screenshot_c& _shot) { return mainPage(_shot); };
  ASSERT_TRUE(waitForFrame(shot, mainShown)) << mainPage(shot) << slurp(scratch / "err.txt");
  keep("main");
  ASSERT_EQ(0, focusWindow());

  // Up to four missions, until one goes all the way: the enemies hit the player's fighter, which
  // survives, and both go down. What was printed before a mission's start is not read for it.
  bool helped = false, named = false, framed = false, won = false;
  std::string tries;
  std::set<std::string> enemies, wingmen;
  const auto allFightsEnd = std::chrono::steady_clock::now() + allFightsTimeout;
  for (int attempt = 1; attempt <= attempts && !won && std::chrono::steady_clock::now() < allFightsEnd; ++attempt) {
    const size_t from = out().size();
    ASSERT_NO_FATAL_FAILURE(startLevel());
    enemies = printed(std::regex("dogfight: enemy (\\d+) [^d]"), from);
    wingmen = printed(std::regex("dogfight: wingman (\\d+) "), from);
    EXPECT_EQ(2u, enemies.size()) << out();
    EXPECT_EQ(2u, wingmen.size()) << out();

    // From the level's first frame: F7 ("help") every 2 s until the help line is printed, and F6
    // ("attack") between two of them until the wingmen are sent at an enemy after the help order,
    // each held as a person holds a key (a press quicker than a frame can be lost); until both
    // enemies are down or the player's fighter is lost. An order clears the wingmen's orders and
    // starts their attack afresh, so once they are on an enemy they are left to it.
    bool hit = false, lost = false, messaged = false, helpedHere = false, lone = false, sentHere = false;
    std::set<std::string> killed;
    double firstKillTime = -1.0;
    auto nextAttack = std::chrono::steady_clock::now();
    auto nextHelp = nextAttack + attackPeriod / 2;
    const auto fightEnd = std::min(std::chrono::steady_clock::now() + fightTimeout, allFightsEnd);
    while (killed.size() < 2 && !lost && !lone && std::chrono::steady_clock::now() < fightEnd) {
      ASSERT_NE(waitpid(game, &status, WNOHANG), game) << slurp(scratch / "err.txt");
      if (!framed && screenshot(shot) && enemyFramePixels(shot) >= minFramePixels) {
        framed = true;
        keep("enemy_ahead");
      }
      if (!sentHere && std::chrono::steady_clock::now() >= nextAttack) {
        holdKey("F6");
        nextAttack += attackPeriod;
      }
      if (!helpedHere && std::chrono::steady_clock::now() >= nextHelp) {
        holdKey("F7");
        nextHelp += attackPeriod;
      }
      const std::string all = out();
      const std::string text = from < all.size() ? all.substr(from) : std::string();
      const size_t helpAt = text.rfind(helpLine);
      helpedHere = helpAt != std::string::npos;
      helped = helped || helpedHere;
      hit = text.find(hitLine) != std::string::npos;
      // Only an enemy or nothing is ever named.
      for (const std::string& uid : printed(std::regex("dogfight: wingmen attack (\\d+)"), from)) {
        EXPECT_TRUE(uid == "0" || enemies.count(uid) != 0) << uid;
        named = true;
      }
      // Sent at an enemy after the last help order, which took them off any (the game prints in
      // chunks, so a help order pressed before the first help line showed can come after an attack).
      sentHere = false;
      if (helpedHere)
        for (const std::string& uid : printed(std::regex("dogfight: wingmen attack (\\d+)"), from + helpAt))
          sentHere = sentHere || enemies.count(uid) != 0;
      killed = printed(std::regex("dogfight: enemy (\\d+) destroyed"), from);
      lost = !printed(std::regex("dogfight: player (\\d+) destroyed"), from).empty();
      // One enemy down and the other still up long after: given up (below), so that more
      // missions fit in the time.
      if (killed.size() == 1) {
        const double now = printedGameTime(text, timeLine);
        if (firstKillTime < 0) firstKillTime = now;
        if (now - firstKillTime >= loneEnemyTime) lone = true;
      }
      // Once an enemy is down (the game prints in chunks, so the last kill can show late), the
      // mission's message in the display's panel, looked for at once: the level ends a few seconds
      // after the last kill. While one enemy flies, only once the goal's message has gone (it shows
      // 8 s); the result replaces it at the last kill.
      const bool goalGone = killed.size() >= 2 || printedGameTime(text, timeLine) >= goalTime;
      if (!killed.empty() && goalGone && !messaged && screenshot(shot) && messageInPanel(shot).empty()) {
        messaged = true;
        keep("mission_over");
      }
      if (!framed) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    won = hit && !lost && killed == enemies;
    if (!won) {
      // This one went otherwise: back to "Main" and again. A mission won without a hit on the
      // player or a lost one returns there by itself (a failed mission after 8 s of game time); an
      // undecided one is left through the in-game menu.
      const char* how = lost ? "the player's fighter was lost"
                        : killed.size() >= 2 ? "both enemies down before they hit the player"
                        : lone ? "one enemy still up long after the other's kill"
                        : hit ? "undecided after a hit" : "undecided";
      tries += "mission " + std::to_string(attempt) + ": " + how + "\n";
      keep("mission_" + std::to_string(attempt) + "_over");
      if (!lost && killed.size() < 2) {
        ASSERT_EQ(0, pressKey("Escape"));
        auto ingame = [this](const screenshot_c& _shot) { return ingamePage(_shot); };
        ASSERT_TRUE(waitForFrame(shot, ingame)) << ingamePage(shot) << slurp(scratch / "err.txt");
        ASSERT_EQ(0, click(exitButton));
      }
      ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
      continue;
    }

    // Both enemies went down, each with the uid of its shooter, a wingman's at least once.
    const std::set<std::string> shooters = printed(std::regex("dogfight: enemy \\d+ destroyed by (\\d+)"), from);
    bool byWingman = false;
    for (const std::string& uid : shooters) byWingman = byWingman || wingmen.count(uid) != 0;
    EXPECT_TRUE(byWingman) << out();

    // The last kill ends the mission: its message in the display's panel, then "Main".
    auto messageShown = [this](const screenshot_c& _shot) { return messageInPanel(_shot); };
    if (!messaged) {
      messaged = waitForFrame(shot, messageShown, messageTimeout);
      keep("mission_over");
    }
    EXPECT_TRUE(messaged) << messageInPanel(shot);
    ASSERT_TRUE(waitForFrame(shot, mainShown, menuTimeout)) << mainPage(shot) << slurp(scratch / "err.txt");
    keep("main_again");
    // Nothing shot the player's fighter down after the last kill either.
    EXPECT_TRUE(printed(std::regex("dogfight: player (\\d+) destroyed"), from).empty()) << out();
  }
  EXPECT_TRUE(helped) << out();
  EXPECT_TRUE(named) << out();
  EXPECT_TRUE(framed) << "no frame of an air enemy ahead";
  // One mission went all the way: the enemies hit the player's fighter, it survived them, and both
  // enemies went down.
  ASSERT_TRUE(won) << tries << out();
  if (!tries.empty()) std::cout << tries;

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
