#include "game/mission/game_level_debug.h"

#include <cstdio>

#include "app/clock/profiler.h"
#include "app/core/application.h"
#include "app/object/app_object.h"
#include "game/mission/services/service_bridges.h"
#include "game/mission/state_game.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/null_object.h"

namespace {

// The access code's progress, process-wide.
int matchedKeys = 0;

template <class... A>
std::string formatLine(const char* _format, A... _values)
{
  char line[512];
  std::snprintf(line, sizeof line, _format, _values...);
  return line;
}

}  // namespace

game_level_debug_c::statistics_s& game_level_debug_c::statistics()
{
  static statistics_s record;
  return record;
}

int game_level_debug_c::getMatchedKeys() { return matchedKeys; }

void game_level_debug_c::setMatchedKeys(int _count) { matchedKeys = _count; }

void game_level_debug_c::nextOverlayLevel(debug_settings_s& _debug)
{
  int level = int(_debug.showFps) + int(_debug.showProfilerStats) + int(_debug.showObjectStats) +
              int(_debug.showMarkers) + 1;
  if (level == 5) level = 0;
  _debug.showFps = level >= 1;
  _debug.showProfilerStats = level >= 2;
  _debug.showObjectStats = level >= 3;
  _debug.showMarkers = level >= 4;
}

void game_level_debug_c::nextBoxesAndWireframe(debug_settings_s& _debug)
{
  const int state = (int(_debug.showBbox) + 2 * int(_debug.wireframe) + 1) % 4;
  _debug.showBbox = (state & 1) != 0;
  _debug.wireframe = (state & 2) != 0;
}

void game_level_debug_c::nextHudLayers(debug_settings_s& _debug)
{
  if (_debug.noHud == 0) _debug.noHud = 1;
  else if (_debug.noHud == 1) _debug.noHud = 15;
  else if (_debug.noHud == 15) _debug.noHud = 0;
}

void game_level_debug_c::handleKeys(state_game_c& _level)
{
  if (!app_c::getInstance() || !application_c::getInstance()) return;
  const application_c& core = *application_c::getInstance();
  marks_s marks;
  // The keys of the frame in the order they went down, each as if it had had a frame of its own
  // with the pause it found: a slow frame may gather the code's keys, a switch and the Escape that
  // resumes the level. That Escape was read before the keys; it paused or resumed the level at its
  // place among them, and the keys before it found the pause the other way round. The Pause and
  // win keys pause or resume the level for the keys after them.
  const int turn = _level.getPauseTurnKey();
  const bool pausedBeforeTurn = !_level.isPaused();
  for (int i = 0; i < core.getKeyDownCount(); ++i) {
    const bool paused = i < turn ? pausedBeforeTurn : _level.isPaused();
    readAccessCode(_level, core.getKeyDown(i), paused, marks);
    readDebugKey(_level, core.getKeyDown(i), paused, marks);
  }
  applyMarks(_level, marks);
}

void game_level_debug_c::readAccessCode(state_game_c& _level, int _key, bool _paused, marks_s& _marks)
{
  if (!_paused || matchedKeys >= ACCESS_CODE_LENGTH) return;
  matchedKeys = _key == ACCESS_CODE[matchedKeys] ? matchedKeys + 1 : 0;
  if (matchedKeys < ACCESS_CODE_LENGTH) return;

  matchedKeys = 0;
  debug_settings_s& debug = app_c::getInstance()->getSettings().debug;
  if (debug.cheatsUnlocked) debug = debug_settings_s();  // locked again: every switch back to its default
  else debug.cheatsUnlocked = true;
  _level.applyWaterSettings();
  _level.applyForestSettings();
  _marks.terrain = _marks.statics = _marks.settings = true;
}

void game_level_debug_c::readDebugKey(state_game_c& _level, int _key, bool _paused, marks_s& _marks)
{
  debug_settings_s& debug = app_c::getInstance()->getSettings().debug;
  if (!debug.cheatsUnlocked) return;

  if (_key == KEY_PAUSE) {
    const level_ingame_menu_c* menu = _level.getIngameMenu();
    if (!(menu && menu->isShown())) _level.pause(!_level.isPaused());
    return;
  }
  // Every other key acts only while the game is paused.
  if (!_paused) return;
  const auto toggle = [&](bool& _flag) {
    _flag = !_flag;
    _marks.settings = true;
  };
  switch (_key) {
  case '7': toggle(debug.lethalBullets); break;
  case '8': toggle(debug.superSpeed); break;
  case '9': toggle(debug.immortal); break;
  case '0': _level.winMissionNow(WIN_END_DELAY); break;
  case 'D':
    nextOverlayLevel(debug);
    _marks.settings = true;
    break;
  case 'W':
    toggle(debug.noWater);
    _level.applyWaterSettings();
    break;
  case 'F':
    toggle(debug.noTrees);
    _level.applyForestSettings();
    break;
  case 'T':
    toggle(debug.noTerrain);
    _marks.terrain = true;
    break;
  case 'Y':
    toggle(debug.noStatics);
    _marks.statics = true;
    break;
  case 'B':
    nextBoxesAndWireframe(debug);
    _marks.settings = true;
    break;
  case 'H':
    nextHudLayers(debug);
    _marks.settings = true;
    break;
  case 'A': debug.unstored = !debug.unstored; break;  // marks nothing to store
  default: break;
  }
}

void game_level_debug_c::applyMarks(state_game_c& _level, const marks_s& _marks)
{
  app_c& app = *app_c::getInstance();
  const debug_settings_s& debug = app.getSettings().debug;
  if (_marks.terrain) {
    for (const terrain_part_s& part : _level.getContent().terrainParts) {
      null_object_c* node = part.node.get();
      if (!node) continue;
      // A part hidden in its scene file stays hidden: the switch only hides what is shown.
      const bool shown = part.visible && !debug.noTerrain;
      node->setVisibility(shown);
      if (shown) _level.addWaterPassEntity(node);
      else _level.removeWaterPassEntity(node);
    }
  }
  if (_marks.statics) {
    for (null_object_c* object : _level.getStatics()) {
      object->setVisibility(!debug.noStatics);
      if (debug.noStatics) _level.removeWaterPassEntity(object);
    }
    for (const auto& border : _level.getBorders()) {
      border->show(!debug.noStatics);
      if (debug.noStatics)
        for (entity_c* part : border->getParts()) _level.removeWaterPassEntity(part);
    }
  }
  if (_marks.settings) app.saveSettings(true, false);
}

void game_level_debug_c::drawOverlays(state_game_c& _level)
{
  const app_c* app = app_c::getInstance();
  if (!app) return;
  const debug_settings_s& debug = app->getSettings().debug;
  const statistics_s& stats = statistics();
  screen_text_c* font = _level.getDebugFont();
  if (debug.showFps && font)
    font->draw(formatLine(FPS_FORMAT, stats.current, stats.shownAverage, stats.shownWorst), OVERLAY_X, FPS_Y);
  if (debug.showProfilerStats && font) {
    // The first line stands where the frame rate's does: with the frame rate shown, the lines
    // start one line lower so that neither is drawn over the other.
    float y = LINES_START_Y;
    if (debug.showFps) y += LINE_STEP;
    y += LINE_STEP;
    font->draw(formatLine(TREES_FORMAT, _level.getTreeCount(), _level.getTreeObjectCount()), OVERLAY_X, y);
    for (const sample_s& sample : stats.lists[stats.shown]) {
      y += LINE_STEP;
      font->draw(formatLine(SAMPLE_FORMAT, sample.name.c_str(), sample.time * 1000.0, sample.share, sample.worst * 1000.0),
                 OVERLAY_X + float(sample.depth) * DEPTH_INDENT, y);
    }
  }
  screen_text_c* small = _level.getSmallDebugFont();
  if (debug.showObjectStats && small)
    for (const state_game_c::debug_text_s& text : _level.getDebugTexts()) small->draw(text.text, text.x, text.y);
}

void game_level_debug_c::gatherSamples(statistics_s& _statistics, std::vector<sample_s>& _list)
{
  const app_c* app = app_c::getInstance();
  const profiler_c* profiler = app ? app->getProfiler() : nullptr;
  if (!profiler) return;
  // The frame is what its outermost sections measured.
  double frame = 0.0;
  for (const auto& section : profiler->getSections())
    if (section->depth == 0) frame += section->frame[0];
  for (const auto& section : profiler->getSections()) {
    sample_s sample;
    sample.name = section->name.c_str();
    sample.time = section->frame[0];
    sample.share = frame > 0.0 ? sample.time / frame * 100.0 : 0.0;
    sample.depth = section->depth > 0 ? unsigned(section->depth) : 0u;
    sample_s* worst = nullptr;
    for (sample_s& known : _statistics.windowWorst)
      if (known.depth == sample.depth && known.name == sample.name) worst = &known;
    if (!worst) {
      _statistics.windowWorst.push_back(sample);
      worst = &_statistics.windowWorst.back();
    }
    if (sample.time > worst->worst) worst->worst = sample.time;
    sample.worst = worst->worst;
    _list.push_back(sample);
  }
}

void game_level_debug_c::updateStatistics(state_game_c& _level, double _now)
{
  statistics_s& stats = statistics();
  std::vector<sample_s>& gathering = stats.lists[1 - stats.shown];
  gathering.clear();
  gatherSamples(stats, gathering);
  level_debug_c::updateStatistics(_level, _now);

  if (!(_level.getGameTime() > FIRST_SAMPLE_GAME_TIME) || !(_now > _level.getNextFpsSample())) return;
  // Without a frame time (the first frame, a stopped clock) there is no rate to count.
  const application_c* core = application_c::getInstance();
  const double delta = core ? core->getFrameStep() : 0.0;
  if (!(delta > 0.0)) return;
  stats.shown = 1 - stats.shown;
  _level.setNextFpsSample(_now + SAMPLE_PERIOD);
  stats.current = 1.0 / delta;
  if (stats.count == 0.0 || stats.current < stats.worst) stats.worst = stats.current;
  stats.sum += stats.current;
  stats.count += 1.0;
  stats.average = stats.sum / stats.count;
  if (stats.count > WINDOW_SAMPLES) {
    stats.sum = stats.count = 0.0;
    stats.shownAverage = stats.average;
    stats.shownWorst = stats.worst;
    stats.windowWorst.clear();
  }
}

void game_level_debug_c::discardSamples()
{
  statistics_s& stats = statistics();
  stats.lists[0].clear();
  stats.lists[1].clear();
}
