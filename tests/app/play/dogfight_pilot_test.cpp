// The dogfight won by a pilot who flies it through the game's own input, on the game executable
// and the shipped data.
//
// The pilot sees what a player sees: each new frame of the screen shows the gunsight (the free
// aiming sight, which the mouse moves: the mouse is the stick) and the frames of the enemies in the
// air, or at the screen's edge the arrows toward those beyond it. The pilot keeps after one enemy
// (one in sight before one beyond the edge): near the screen's middle it moves the mouse so that
// the gunsight goes onto it (the plane turns after the stick), farther out it banks and pulls
// toward it. It holds the left button (the guns) while the gunsight is inside that enemy's frame,
// and A (full throttle) all along. A frame is found from its corners, so that two enemies side by
// side are two targets. With no enemy on screen the pilot centres the stick and flies on; with
// nothing but ground at the top of the screen it turns toward the sky. Within a few minutes of
// game time the script prints an enemy shot down by the player's fighter, as the level tells a
// kill; Alt+F4 then ends the program cleanly. What the pilot saw and did at each look is kept in
// "pilot.txt" of the scratch folder, with the pixels the target jet spans inside its frame (against
// the sky; 0 too far to show, -1 with no sky behind it).
//
// Disabled for now: on an idle machine, where it looks at the 640 by 480 screen some twenty times a
// second, the pilot shoots an enemy down on the first pass, within twenty seconds of game time. On
// two busy processors it sees six to nine frames a second and wins about one run in four to eight,
// mostly on the first pass. A kill takes six hits, and hits come only within 480 of the enemy,
// where the sight's correction draws the guns onto it: a head-on pass stays there for about a
// second, in which a busy machine's frames fire one to six rounds (one volley a frame at most).
// After the pass the enemies are seldom ahead of the fighter (in one look of ten to one of a
// hundred), mostly behind and below it with the wingmen, and a chase cannot catch them: the fighter
// tops out at 164 (its stand-in model has no gear or flaps to retract, so their share of the top
// speed of 200 is lost for good), the enemies fly at about 187.

#include "tests/app/play/game_process.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/demodata/interface_look.h"

namespace {
namespace dogfight_pilot_cases {

using namespace game_process;
namespace look = interface_look;

// The game time the pilot has to shoot an enemy down in, and the wall time allowed for it with the
// start: a busy machine's frames are cut to 0.2 s of game time, so game time there runs slower
// than the wall's; the whole test stays within its ten minutes with the exit's leak check.
constexpr double fightTime = 240.0;
constexpr auto fightTimeout = std::chrono::seconds(400);
// The share of the stick's distance to where the pilot wants it that one move of the mouse makes
// up: less than all of it, since the picture the move answers is a frame or two old.
constexpr double steerGain = 0.7;
// An enemy's move on screen from one look to the next that the pilot leads it by, at most (a longer
// one is another enemy, or the same one across the screen's edge).
double maxLead = 150;
// The share of the screen's top sixth showing ground above which the pilot pulls up.
constexpr double maxGroundOnTop = 0.5;
// How far from the screen's middle, toward the sky, the pilot aims to pull up.
double pullUpReach = 200;
// Within this many pixels of the screen's middle the pilot puts the gunsight on the target itself
// (the stick's throw then turns the nose gently onto it); a target farther out is turned toward as
// a pilot does, banking and pulling: the stick's sideways throw rolls the plane (and only while the
// throw is small does the bank come back to level), so the pilot rolls until the target stands
// above the middle, at rollGain pixels of throw per radian of the target's angle from the top,
// at most rollReach, and pulls by up to pullReach pixels (about the whole stick) while it stands
// above. A target farther round than behindAngle from the top is behind, either side.
double trackReach = 120, rollGain = 150, rollReach = 170, pullReach = 250;
constexpr double behindAngle = 2.6;
// The least share of pullReach the pilot pulls by while it banks toward a target to the side or
// behind: a bank without a pull does not turn, and a half-thrown stick held sideways with no pull
// stops at a bank of some 55 degrees (the plane's own levelling), with the target staying behind.
constexpr double turnPull = 0.5;
// Mouse counts per screen pixel of the gunsight's move, across and up or down, with the server's
// pointer acceleration off, as measured on the 1024 by 768 screen: the stick runs from -1 to 1 over
// 1000 counts (the default mouse speed, 500 a unit), and a unit puts the sight some 345 pixels
// across or 260 up or down off the middle.
double countsPerPixelX = 1.45, countsPerPixelY = 1.92;
// The stick's travel from the middle, in mouse counts, that the pilot keeps within: a move beyond
// the stick's end would be lost, and the pilot's count of where the stick is would go wrong.
constexpr double stickTravel = 480;
// The fewest pixels of a frame, an arrow or the gunsight the pilot heeds; the colour tolerances of
// the gunsight and of the enemies' frames (drawn flat; the frames' edges blend with the picture).
int minSpotPixels = 20;
constexpr int sightTolerance = 12, frameTolerance = 40;
// Pixels are read on a grid of cells of this size; cells whose pixels lie within a reach of cells of
// each other make one spot: the gunsight's dots all of it, a frame's corners (38 pixels apart) each
// a spot of its own.
int cellSize = 16;
constexpr int sightReach = 2, cornerReach = 1;
// A frame's corners: two bars of 15 pixels at a right angle, their outer edges 36 pixels from the
// frame's middle either way (the frame model's half size of 1 and half a bar, at the display's
// scale of 0.25). A larger spot is an edge arrow (40 pixels across) or frames run together.
double frameHalf = 36, maxCorner = 24, sameFrame = 20;
// The edge arrows stand within this many pixels of the screen's edge.
int arrowBorder = 48;
// The rows across the screen's middle whose change tells a new frame, and the time after which the
// pilot looks again even with none.
int bandRows = 80;
constexpr auto lookAnyway = std::chrono::milliseconds(300);
// The pixel sizes above are those of the 1024 by 768 screen: on another they scale with its width
// (areas with its square); the stick's counts per pixel scale the other way.
void scalePixels(int _width)
{
  // Each fixture's SetUp calls this: the sizes are scaled from the width they were last scaled to,
  // so that a repeated test does not scale them again.
  static int scaledTo = 1024;
  if (_width == scaledTo) return;
  const double k = double(_width) / scaledTo;
  scaledTo = _width;
  for (double* v : {&maxLead, &pullUpReach, &trackReach, &rollGain, &rollReach, &pullReach, &frameHalf, &maxCorner,
                    &sameFrame})
    *v *= k;
  countsPerPixelX /= k;
  countsPerPixelY /= k;
  minSpotPixels = std::max(4, int(std::lround(minSpotPixels * k * k)));
  for (int* v : {&cellSize, &arrowBorder, &bandRows}) *v = std::max(2, int(std::lround(*v * k)));
}
// What the level script prints.
const std::string timeLine = "dogfight: game time ";

// A group of pixels of one colour on the screen: its middle and its size.
struct spot_s {
  double x = 0, y = 0;
  int pixels = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  // An edge arrow: an enemy beyond the screen's edge, not one in sight.
  bool arrow = false;
  // Of a frame: the pixels across (or up and down, whichever is more) of the jet inside it, seen
  // dark against the sky (0: too far to show); -1 with no sky around it (the ground or the haze
  // behind the jet), when its size cannot be told.
  int span = -1;
};

// What the pilot takes in at one look: the spots of the gunsight's colour and of the enemies'
// frames, and how much of the screen's top sixth shows ground (the nose pointing down at it).
struct look_s {
  std::vector<spot_s> sights, enemies;
  double groundOnTop = 0;
  // The middle of the sky's pixels (which way is up) and how many there were.
  spot_s sky;
};

// The spots of a grid of cells, each cell holding the pixels of its colour that were read (count
// and the sums of their places): cells within `reach` cells of each other make one spot.
struct cells_c {
  struct cell_s {
    int count = 0;
    double x = 0, y = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool taken = false;
  };
  cells_c(int _width, int _height, int _reach) : reach(_reach),
        columns((_width + cellSize - 1) / cellSize), rows((_height + cellSize - 1) / cellSize),
        cells(size_t(columns) * size_t(rows))
  {
  }
  void add(int _x, int _y)
  {
    cell_s& c = cells[size_t(_y / cellSize) * size_t(columns) + size_t(_x / cellSize)];
    if (c.count == 0) {
      c.left = c.right = _x;
      c.top = c.bottom = _y;
    }
    c.left = std::min(c.left, _x);
    c.right = std::max(c.right, _x);
    c.top = std::min(c.top, _y);
    c.bottom = std::max(c.bottom, _y);
    ++c.count;
    c.x += _x;
    c.y += _y;
  }
  // _share: the pixels each pixel read stands for.
  std::vector<spot_s> spots(int _share)
  {
    std::vector<spot_s> found;
    std::vector<int> open;
    for (int start = 0; start < columns * rows; ++start) {
      if (cells[size_t(start)].count == 0 || cells[size_t(start)].taken) continue;
      int count = 0;
      double sumX = 0, sumY = 0;
      spot_s spot;
      spot.left = cells[size_t(start)].left;
      spot.right = cells[size_t(start)].right;
      spot.top = cells[size_t(start)].top;
      spot.bottom = cells[size_t(start)].bottom;
      cells[size_t(start)].taken = true;
      open.assign(1, start);
      while (!open.empty()) {
        const int at = open.back();
        open.pop_back();
        const cell_s& c = cells[size_t(at)];
        count += c.count;
        sumX += c.x;
        sumY += c.y;
        spot.left = std::min(spot.left, c.left);
        spot.right = std::max(spot.right, c.right);
        spot.top = std::min(spot.top, c.top);
        spot.bottom = std::max(spot.bottom, c.bottom);
        const int cx = at % columns, cy = at / columns;
        for (int ny = std::max(cy - reach, 0); ny <= std::min(cy + reach, rows - 1); ++ny)
          for (int nx = std::max(cx - reach, 0); nx <= std::min(cx + reach, columns - 1); ++nx) {
            cell_s& n = cells[size_t(ny) * size_t(columns) + size_t(nx)];
            if (n.count == 0 || n.taken) continue;
            n.taken = true;
            open.push_back(ny * columns + nx);
          }
      }
      spot.x = sumX / count;
      spot.y = sumY / count;
      spot.pixels = count * _share;
      if (spot.pixels >= minSpotPixels) found.push_back(spot);
    }
    return found;
  }
  int reach, columns, rows;
  std::vector<cell_s> cells;
};

// The enemies' frames and arrows from the spots of their colour: each corner of a frame tells where
// the frame's middle is (inward of the corner point, which is the corner of the corner's box nearest
// its pixels' middle); corners telling the same middle are one frame. A larger spot at the screen's
// edge is an arrow and counts as it is; one inside the screen is the near corners of two frames side
// by side, whose other corners tell their middles.
std::vector<spot_s> frames(const std::vector<spot_s>& _spots, int _width, int _height)
{
  std::vector<spot_s> found;
  for (const spot_s& s : _spots) {
    spot_s middle = s;
    const bool corner = s.right - s.left <= maxCorner && s.bottom - s.top <= maxCorner;
    middle.arrow = !corner;
    const bool atEdge = s.left < arrowBorder || s.top < arrowBorder || s.right >= _width - arrowBorder ||
                        s.bottom >= _height - arrowBorder;
    if (!corner && !atEdge) continue;
    if (corner) {
      const bool leftCorner = s.x - s.left < s.right - s.x, topCorner = s.y - s.top < s.bottom - s.y;
      middle.x = leftCorner ? s.left + frameHalf : s.right - frameHalf;
      middle.y = topCorner ? s.top + frameHalf : s.bottom - frameHalf;
    }
    bool joined = false;
    for (spot_s& f : found)
      if (std::abs(f.x - middle.x) < sameFrame && std::abs(f.y - middle.y) < sameFrame) {
        f.pixels += middle.pixels;
        joined = true;
        break;
      }
    if (!joined) found.push_back(middle);
  }
  return found;
}

// A pixel of the sky's blue; one of the gunsight's colour.
bool skyPixel(int _r, int _b) { return _b > _r + 20 && _b > 120; }
bool sightPixel(int _r, int _g, int _b)
{
  const look::rgb_s& s = look::GUNSIGHT;
  return std::abs(_r - s.r) <= sightTolerance && std::abs(_g - s.g) <= sightTolerance && std::abs(_b - s.b) <= sightTolerance;
}

// The jet inside a frame: the extent of the pixels darker than the sky within the frame's inner
// box, when most of the box is sky (0 with no such pixel); -1 when it is not.
int jetSpan(const screenshot_c& _shot, const spot_s& _frame)
{
  const int half = int(frameHalf * 0.7);
  const int x0 = std::max(0, int(_frame.x) - half), x1 = std::min(_shot.width - 1, int(_frame.x) + half);
  const int y0 = std::max(0, int(_frame.y) - half), y1 = std::min(_shot.height - 1, int(_frame.y) + half);
  int sky = 0, all = 0, left = x1, right = x0, top = y1, bottom = y0;
  bool any = false;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const unsigned char* c = _shot.pixels.data() + (size_t(y) * size_t(_shot.width) + size_t(x)) * 3;
      const int r = c[0], g = c[1], b = c[2];
      ++all;
      if (skyPixel(r, b)) {
        ++sky;
        continue;
      }
      if (r + g + b >= 400 || sightPixel(r, g, b)) continue;
      any = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (sky * 4 < all * 3) return -1;
  if (!any) return 0;
  return std::max(right - left, bottom - top) + 1;
}

// Every second pixel of every second row read.
look_s lookAt(const screenshot_c& _shot)
{
  cells_c sight(_shot.width, _shot.height, sightReach), enemy(_shot.width, _shot.height, cornerReach);
  const unsigned char* p = _shot.pixels.data();
  const look::rgb_s& e = look::AIR_ENEMY_FRAME;
  int ground = 0, top = 0;
  spot_s sky;
  for (int y = 0; y < _shot.height; y += 2)
    for (int x = 0; x < _shot.width; x += 2) {
      const unsigned char* c = p + (size_t(y) * size_t(_shot.width) + size_t(x)) * 3;
      const int r = c[0], g = c[1], b = c[2];
      if (sightPixel(r, g, b))
        sight.add(x, y);
      else if (std::abs(r - e.r) <= frameTolerance && std::abs(g - e.g) <= frameTolerance &&
               std::abs(b - e.b) <= frameTolerance)
        enemy.add(x, y);
      if (y < _shot.height / 6) {
        ++top;
        ground += g > r + 8 && g > b + 8 ? 1 : 0;
      }
      if (skyPixel(r, b)) {
        ++sky.pixels;
        sky.x += x;
        sky.y += y;
      }
    }
  look_s seen;
  seen.sights = sight.spots(4);
  seen.enemies = frames(enemy.spots(1), _shot.width, _shot.height);
  for (spot_s& f : seen.enemies)
    if (!f.arrow) f.span = jetSpan(_shot, f);
  seen.groundOnTop = top > 0 ? double(ground) / top : 0.0;
  if (sky.pixels > 0) {
    seen.sky.x = sky.x / sky.pixels;
    seen.sky.y = sky.y / sky.pixels;
    seen.sky.pixels = sky.pixels * 4;
  }
  return seen;
}


class dogfight_pilot_test : public fixture_c {
protected:
  void SetUp() override
  {
    // The smallest screen the game is played on: pixel work bounds a frame, so a busy machine
    // shows more frames a second here, and the pilot reads each look sooner.
    screenWidth = 640;
    screenHeight = 480;
    scalePixels(screenWidth);
    fixture_c::SetUp();
  }
  std::string out() const { return slurp(scratch / "out.txt"); }

  // One look at the screen and the pilot's answer: the stick toward the enemy nearest the gunsight,
  // led by the enemy's move on screen since the last look (or back to the middle with none on
  // screen), the guns held while the gunsight is on its frame; with the nose down at the ground the
  // stick goes toward the sky. False when the screen showed no gunsight (the display is gone: the
  // fighter is down or the mission over).
  bool fly(const screenshot_c& _shot)
  {
    const look_s seen = lookAt(_shot);
    if (seen.sights.empty()) {
      setGuns(false);
      hadTarget = false;
      return false;
    }
    // The gunsight is the largest of its colour's spots (the lead mark, a small ring, can stand
    // apart from it).
    const spot_s sight = *std::max_element(seen.sights.begin(), seen.sights.end(),
                                           [](const spot_s& _a, const spot_s& _b) { return _a.pixels < _b.pixels; });
    double aimX = screenWidth / 2.0, aimY = screenHeight / 2.0;
    bool onTarget = false;
    // The enemy the pilot is after: one in sight before one beyond the edge, and of those the one
    // nearest where the last target was (so the pilot keeps after one enemy), or with none the one
    // nearest the gunsight.
    const spot_s* nearest = nullptr;
    const double fromX = hadTarget ? lastTarget.x : sight.x, fromY = hadTarget ? lastTarget.y : sight.y;
    auto farness = [&](const spot_s& _e) {
      return std::hypot(_e.x - fromX, _e.y - fromY) + (_e.arrow ? 10.0 * screenWidth : 0.0);
    };
    for (const spot_s& e : seen.enemies)
      if ((!nearest || farness(e) < farness(*nearest))) nearest = &e;
    if (nearest) {
      double leadX = 0, leadY = 0;
      if (hadTarget && !nearest->arrow && std::hypot(nearest->x - lastTarget.x, nearest->y - lastTarget.y) < maxLead) {
        leadX = nearest->x - lastTarget.x;
        leadY = nearest->y - lastTarget.y;
      }
      aimX = nearest->x + leadX;
      aimY = nearest->y + leadY;
      onTarget = !nearest->arrow && std::abs(nearest->x - sight.x) < frameHalf && std::abs(nearest->y - sight.y) < frameHalf;
      if (onTarget && !sawAimed) {
        sawAimed = true;
        keep("sight_on_enemy");
      }
      lastTarget = *nearest;
    }
    hadTarget = nearest != nullptr;
    if (seen.groundOnTop > maxGroundOnTop) {
      // Only ground at the top of the screen: the nose is well down (or the fighter upside down).
      // Toward the sky, whatever the enemies do; straight up the screen when none shows.
      double upX = 0, upY = -1;
      if (seen.sky.pixels >= minSpotPixels) {
        const double dx = seen.sky.x - screenWidth / 2.0, dy = seen.sky.y - screenHeight / 2.0, d = std::hypot(dx, dy);
        if (d > 1) {
          upX = dx / d;
          upY = dy / d;
        }
      }
      aimX = screenWidth / 2.0 + upX * pullUpReach;
      aimY = screenHeight / 2.0 + upY * pullUpReach;
      ++pullUps;
    }
    const double middleX = screenWidth / 2.0, middleY = screenHeight / 2.0, offX = aimX - middleX,
                 offY = aimY - middleY;
    if (std::hypot(offX, offY) > trackReach) {
      // Far from the nose: bank and pull. The stick's sideways throw rolls the point toward the
      // top of the screen, and the pull brings the nose up toward it while it stands above the
      // middle. A point behind (below the middle) keeps the side the pilot rolled to last, so
      // that the fighter does not rock from one side to the other.
      double angle = std::atan2(offX, -offY);
      if (std::abs(angle) > behindAngle) angle = rollSide * std::abs(angle);
      rollSide = angle < 0 ? -1 : 1;
      aimX = middleX + std::clamp(angle * rollGain, -rollReach, rollReach);
      aimY = middleY - pullReach * std::max(turnPull, std::cos(angle));
    }
    // The stick goes where the pilot wants the gunsight, from where the pilot put the stick (the
    // picture shows the sight where it was a frame or two ago, so the pilot counts its own moves
    // rather than reading them back), within its travel.
    const double wantX = std::clamp((aimX - middleX) * countsPerPixelX, -stickTravel, stickTravel),
                 wantY = std::clamp((aimY - middleY) * countsPerPixelY, -stickTravel, stickTravel);
    const long dx = std::lround((wantX - stickX) * steerGain), dy = std::lround((wantY - stickY) * steerGain);
    stickX += double(dx);
    stickY += double(dy);
    std::ostringstream command;
    command << "xdotool";
    if (dx != 0 || dy != 0) command << " mousemove_relative -- " << dx << ' ' << dy;
    if (onTarget != firing) command << (onTarget ? " mousedown 1" : " mouseup 1");
    firing = onTarget;
    if (command.str() != "xdotool") onDisplay(command.str() + " >/dev/null 2>&1");
    if (onTarget) ++aimedFrames;
    trace << "sight " << int(sight.x) << ' ' << int(sight.y) << ", enemy ";
    if (nearest) trace << int(nearest->x) << ' ' << int(nearest->y) << " span " << nearest->span;
    else trace << "none";
    trace << ", mouse " << dx << ' ' << dy << ", stick at " << int(middleX + stickX / countsPerPixelX) << ' '
          << int(middleY + stickY / countsPerPixelY) << (onTarget ? ", guns" : "")
          << (seen.groundOnTop > maxGroundOnTop ? ", pull up" : "") << '\n';
    return true;
  }
  void setGuns(bool _on)
  {
    if (_on == firing) return;
    onDisplay(std::string("xdotool ") + (_on ? "mousedown 1" : "mouseup 1") + " >/dev/null 2>&1");
    firing = _on;
  }

  // What the pilot saw and did at each look, for a person to read: the gunsight's and the target's
  // places, the mouse's move, the guns and the pull-ups.
  std::ofstream trace;
  bool firing = false, sawAimed = false, hadTarget = false;
  spot_s lastTarget;
  int aimedFrames = 0, pullUps = 0;
  // The side the pilot banked to last: 1 right, -1 left.
  double rollSide = 1;
  // Where the pilot has put the stick: the mouse counts it has moved by, across and down.
  double stickX = 0, stickY = 0;
};

TEST_F(dogfight_pilot_test, DISABLED_FlownAtTheNearestEnemyWithTheGunsFiredWhileTheSightIsOnItThePlayerShootsOneDown)
{
  trace.open((scratch / "pilot.txt").string());
  startGame({"skipmovies", "mission", "levels/dogfight/dogfight.lua"});
  ASSERT_TRUE(waitForWindow()) << slurp(scratch / "err.txt");
  ASSERT_EQ(0, onDisplay("xdotool search --name 'Vaz Odiz' windowfocus --sync >/dev/null 2>&1"));
  ASSERT_TRUE(unacceleratePointer(display));

  const std::regex killLine("dogfight: enemy (\\d+) destroyed by (-?\\d+)");
  const std::regex playerLine("dogfight: player (\\d+) "), lostLine("dogfight: player \\d+ destroyed");
  std::string player, killer;
  bool flying = false, lost = false;
  int frames = 0;
  uint64_t last = 0;
  screenshot_c shot;
  const auto start = std::chrono::steady_clock::now(), end = start + fightTimeout;
  auto nextRead = start, lastLook = start;
  while (std::chrono::steady_clock::now() < end) {
    // What the game printed, read twice a second: the pilot's looks come first.
    if (std::chrono::steady_clock::now() >= nextRead) {
      nextRead = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      ASSERT_TRUE(gameRuns()) << out() << slurp(scratch / "err.txt");
      const std::string text = out();
      std::smatch match;
      if (player.empty() && std::regex_search(text, match, playerLine)) player = match[1];
      int kills = 0;
      for (std::sregex_iterator i(text.begin(), text.end(), killLine), stop; i != stop; ++i, ++kills)
        if (!player.empty() && (*i)[2] == player) killer = (*i)[2];
      // Both enemies down ends the mission, by whoever shot them down.
      if (!killer.empty() || kills >= 2) break;
      if (std::regex_search(text, lostLine)) {
        lost = true;
        break;
      }
      if (printedGameTime(text, timeLine) >= fightTime) break;
    }
    // A new frame is told from a band of rows across the screen's middle, read cheaply: the whole
    // screen is read only for a new frame (or after a while without one), so that the pilot's looks
    // leave the processors to the game.
    uint64_t band = 0;
    if (!screenRowsHash(display, screenHeight / 2 - bandRows / 2, bandRows, band)) continue;
    if (band == last && std::chrono::steady_clock::now() < lastLook + lookAnyway) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    last = band;
    lastLook = std::chrono::steady_clock::now();
    if (!screenshot(shot)) continue;
    if (fly(shot)) {
      if (!flying) {
        keep("first_flight");
        // Full throttle for the whole fight (A, held): the pilot closes on the enemy it chases.
        onDisplay("xdotool keydown a >/dev/null 2>&1");
      }
      flying = true;
      ++frames;
    }
  }
  setGuns(false);
  onDisplay("xdotool keyup a >/dev/null 2>&1");
  keep("fight_over");
  std::cout << "frames answered " << frames << ", aimed at an enemy " << aimedFrames << ", pulled up " << pullUps
            << "; game time " << printedGameTime(out(), timeLine) << ", wall time "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
            << " s\n";
  EXPECT_TRUE(flying) << "no frame showed the gunsight";
  EXPECT_FALSE(lost) << out();
  EXPECT_FALSE(killer.empty()) << "no enemy shot down by the player (" << player << ")\n" << out();

  ASSERT_EQ(0, onDisplay("xdotool key alt+F4 >/dev/null 2>&1"));
  ASSERT_TRUE(waitFor(game, status, closeTimeout)) << "the game did not end after Alt+F4";
  expectCleanExit();
}

}  // namespace dogfight_pilot_cases
}  // namespace
