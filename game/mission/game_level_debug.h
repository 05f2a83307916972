#pragma once
// The level's hidden debug mode. A six-key access code typed while the game is paused unlocks (and,
// typed again, locks) the debug keys, which switch the application's debug settings and cheats;
// the overlays show the frame rate, the tree counts and the profiler's sections, and the units'
// debug texts; the frame statistics keep the frame rate's running average and worst.
//
// The access code guards nothing: it only hides switches that live in the registry anyway, so it
// is a fixed constant, not a setting and not a secret. The code's progress and the statistics are
// process-wide: they outlive a level and are not reset by the next one.

#include <string>
#include <vector>

#include "game/mission/level_bridges.h"

struct debug_settings_s;

class game_level_debug_c : public level_debug_c {
public:
  // Windows virtual-key codes the debug mode reads (letters and digits are their upper-case
  // characters).
  static constexpr int KEY_PAUSE = 19;
  // The access code, in typing order: K, X, J, Q, L, N. None of them is a debug key or a key of
  // the shipped bindings, so typing the code (again, to lock the mode) switches nothing on the way.
  static constexpr int ACCESS_CODE_LENGTH = 6;
  static constexpr int ACCESS_CODE[ACCESS_CODE_LENGTH] = {'K', 'X', 'J', 'Q', 'L', 'N'};

  // The overlays' texts and places (fractions of the viewport).
  static constexpr const char* FPS_FORMAT = "FPS: %.2f average: %.2f worst: %.2f)";
  static constexpr const char* TREES_FORMAT = "trees: %d, tree_objects: %d";
  static constexpr const char* SAMPLE_FORMAT = "%s: %.3fms (%.3f%%); worst=%.3fms";
  static constexpr float OVERLAY_X = 0.01f;
  static constexpr float FPS_Y = 0.02f;
  static constexpr float LINES_START_Y = 0.005f;
  static constexpr float LINE_STEP = 0.015f;
  static constexpr float DEPTH_INDENT = 0.05f;

  // The statistics take a sample no sooner than this game time, at most once per SAMPLE_PERIOD
  // real seconds; the shown average and worst turn over after WINDOW_SAMPLES samples.
  static constexpr double FIRST_SAMPLE_GAME_TIME = 0.1;
  static constexpr double SAMPLE_PERIOD = 0.1;
  static constexpr double WINDOW_SAMPLES = 19.5;
  // The "0" key ends a mission this many game seconds later.
  static constexpr double WIN_END_DELAY = 0.1;

  // One profiler section of a frame: its time, the worst time of the statistics window and its
  // share of the frame (per cent), in seconds; depth is its nesting in the frame's sections.
  struct sample_s {
    std::string name;
    double time = 0.0;
    double worst = 0.0;
    double share = 0.0;
    unsigned depth = 0;
  };

  // The process-wide frame statistics.
  struct statistics_s {
    double current = 0.0;
    double sum = 0.0;
    double count = 0.0;
    double worst = 0.0;
    double average = 0.0;
    double shownAverage = 0.0;
    double shownWorst = 0.0;
    // The samples being gathered and the samples shown.
    std::vector<sample_s> lists[2];
    int shown = 0;
    // The worst time of each section (by depth and name) in the window.
    std::vector<sample_s> windowWorst;
  };

  void handleKeys(state_game_c& _level) override;
  void drawOverlays(state_game_c& _level) override;
  void updateStatistics(state_game_c& _level, double _now) override;
  void discardSamples() override;

  // The process-wide record (a test may set it back).
  static statistics_s& statistics();
  // How many keys of the access code are matched so far (0 to 5).
  static int getMatchedKeys();
  static void setMatchedKeys(int _count);

  // The overlay level of "D": the set flags among the four overlay switches plus one, five
  // turning to none; then the switches set up to that level.
  static void nextOverlayLevel(debug_settings_s& _debug);
  // "B": bounding boxes, then wire frame, then both, then neither.
  static void nextBoxesAndWireframe(debug_settings_s& _debug);
  // "H": the heads-up display's layers 0, 1, all (15), 0; any other value stays.
  static void nextHudLayers(debug_settings_s& _debug);

private:
  // Which parts of the level the keys of this frame changed.
  struct marks_s {
    bool terrain = false;
    bool statics = false;
    bool settings = false;
  };
  // One key of the frame that went down with the level paused (_paused) or running.
  void readAccessCode(state_game_c& _level, int _key, bool _paused, marks_s& _marks);
  void readDebugKey(state_game_c& _level, int _key, bool _paused, marks_s& _marks);
  void applyMarks(state_game_c& _level, const marks_s& _marks);
  // This frame's profiler sections into the list being gathered.
  static void gatherSamples(statistics_s& _statistics, std::vector<sample_s>& _list);
};
