// The options of the menu pages: the user settings of the application object read and changed as
// the pages show them (percentages 0..100 for the float settings), the display-mode chooser and
// the pending display and sound-library change applied by the controller's update.
#include <cstdio>

#include "app/core/application.h"
#include "app/input/advanced_controllers.h"
#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "game/mission/state_game.h"
#include "render/d3d9/d3d_renderer.h"
#include "ui/gui/gui_application.h"
#include "ui/menu/game_menu.h"

namespace {

// Setters multiply by this and getters by 100, so a slider at 75 is stored as 0.75 and read back
// as about 75.
constexpr float PERCENT = 0.01f;

// Null while there is no application object. The setters then change nothing and the getters
// answer 0 or false, so a page can call them at any time.
app_settings_s* appSettings() {
  app_c* app = app_c::getInstance();
  return app ? &app->getSettings() : nullptr;
}

// The level state while it runs a level; option changes are re-applied to it only then.
state_game_c* loadedLevel() {
  state_game_c* level = state_game_c::instance;
  return level && level->isLevelActive() ? level : nullptr;
}

}  // namespace

// --- Percent options.

void game_menu_c::setGamma(float _percent) {
  if (app_c* app = app_c::getInstance()) app->setGamma(_percent * PERCENT);
}

float game_menu_c::getGamma() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getGamma() * 100.0f : 0.0f;
}

void game_menu_c::setFCP(float _percent) {
  // The application object maps 0..1 onto the view distances 4500..9000 and re-applies it to a
  // running level.
  if (app_c* app = app_c::getInstance()) app->setViewDistance(_percent * PERCENT);
}

float game_menu_c::getFCP() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getViewDistance() * 100.0f : 0.0f;
}

void game_menu_c::setTreesDist(float _percent) {
  app_settings_s* s = appSettings();
  if (!s) return;
  // Stored directly: the application object's own setter re-applies the dynamic lights instead of
  // the forests.
  s->render.treesFactor = _percent * PERCENT;
  // Outside a running level the new factor is only stored.
  if (state_game_c* level = loadedLevel()) level->applyForestSettings();
}

float game_menu_c::getTreesDist() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.treesFactor * 100.0f : 0.0f;
}

void game_menu_c::setMusicVolume(float _percent) {
  app_c* app = app_c::getInstance();
  if (!app) return;
  app->setMusicVolume(_percent * PERCENT);
  // The gain is read back from the application object instead of computed from _percent, so the
  // menu plays at the value that was really kept.
  if (menuApp) menuApp->setMusicGain(app->getMusicVolume());
}

float game_menu_c::getMusicVolume() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getMusicVolume() * 100.0f : 0.0f;
}

void game_menu_c::setSoundsVolume(float _percent) {
  app_c* app = app_c::getInstance();
  if (!app) return;
  app->setSoundVolume(_percent * PERCENT);
  if (menuApp) menuApp->setSoundGain(app->getSoundVolume());
}

float game_menu_c::getSoundsVolume() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getSoundVolume() * 100.0f : 0.0f;
}

void game_menu_c::setSpeechVolume(float _percent) {
  app_c* app = app_c::getInstance();
  if (!app) return;
  app->setSpeechVolume(_percent * PERCENT);
  // A briefing that is already speaking follows the slider at once. The gain becomes the speech
  // volume itself, the same as setSpeechGain gives for a gain of 1.
  if (briefingSpeech) briefingSpeech->setGain(app->getSpeechVolume());
}

float game_menu_c::getSpeechVolume() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getSpeechVolume() * 100.0f : 0.0f;
}

void game_menu_c::setMouseSensitivity(float _percent) {
  // The application object gives the controllers their mouse scale from it.
  if (app_c* app = app_c::getInstance()) app->setMouseSensitivity(_percent * PERCENT);
}

float game_menu_c::getMouseSensitivity() const {
  const app_c* app = app_c::getInstance();
  return app ? app->getMouseSensitivity() * 100.0f : 0.0f;
}

// --- Plain options.

void game_menu_c::setObjectsLOD(int _level) {
  app_settings_s* s = appSettings();
  if (!s) return;
  // Stored before the level is called: rebuildClouds takes no argument, so the new value can reach
  // it only through the settings. The other setters that call the level keep the same order.
  s->render.lodQuality = _level;
  if (state_game_c* level = loadedLevel()) level->rebuildClouds();
}

int game_menu_c::getObjectsLOD() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.lodQuality : 0;
}

void game_menu_c::setTexturesLOD(int _level) {
  // Only stored; unlike the objects and water settings, a running level is not told about it here.
  if (app_settings_s* s = appSettings()) s->render.textureQuality = _level;
}

int game_menu_c::getTexturesLOD() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.textureQuality : 0;
}

void game_menu_c::setWaterLOD(int _level) {
  app_settings_s* s = appSettings();
  if (!s) return;
  s->render.water = _level;
  if (state_game_c* level = loadedLevel()) level->applyWaterSettings();
}

int game_menu_c::getWaterLOD() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.water : 0;
}

void game_menu_c::setTerrainLOD(int _level) {
  if (app_settings_s* s = appSettings()) s->render.terrain = _level;
}

int game_menu_c::getTerrainLOD() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.terrain : 0;
}

// The member pointer names the switch to change, so berserk, glow, blur and heat share one path:
// store the flag, then let a running level set its post effects up again. A new effect switch
// needs only another pointer.
void game_menu_c::setPostEffect(bool render_settings_s::*_flag, bool _on) {
  app_settings_s* s = appSettings();
  if (!s) return;
  s->render.*_flag = _on;
  if (state_game_c* level = loadedLevel()) level->setupPostEffects();
}

bool game_menu_c::getRenderFlag(bool render_settings_s::*_flag) {
  const app_settings_s* s = appSettings();
  return s && s->render.*_flag;
}

void game_menu_c::setBerserk(bool _on) { setPostEffect(&render_settings_s::berserk, _on); }
bool game_menu_c::getBerserk() const { return getRenderFlag(&render_settings_s::berserk); }
void game_menu_c::setGlow(bool _on) { setPostEffect(&render_settings_s::glow, _on); }
bool game_menu_c::getGlow() const { return getRenderFlag(&render_settings_s::glow); }
void game_menu_c::setBlur(bool _on) { setPostEffect(&render_settings_s::blur, _on); }
bool game_menu_c::getBlur() const { return getRenderFlag(&render_settings_s::blur); }
void game_menu_c::setHeat(bool _on) { setPostEffect(&render_settings_s::heat, _on); }
bool game_menu_c::getHeat() const { return getRenderFlag(&render_settings_s::heat); }

void game_menu_c::setShadows(bool _on) {
  app_settings_s* s = appSettings();
  if (!s) return;
  s->render.shadows = _on;
  if (state_game_c* level = loadedLevel()) level->applyShadowsSetting();
}

bool game_menu_c::getShadows() const { return getRenderFlag(&render_settings_s::shadows); }

void game_menu_c::setWeaponCamera(bool _on) {
  if (app_settings_s* s = appSettings()) s->render.secondaryCam = _on;
}

bool game_menu_c::getWeaponCamera() const { return getRenderFlag(&render_settings_s::secondaryCam); }

void game_menu_c::setVerticalSync(bool _on) {
  app_settings_s* s = appSettings();
  if (!s) return;
  s->render.verticalSync = _on;
  // Nothing changes on the display yet. The mark makes applyPendingSettings set the current mode
  // again when no other mode was chosen, which is how the new flag gets its device change.
  videoSettingsChanged = true;
}

bool game_menu_c::getVerticalSync() const { return getRenderFlag(&render_settings_s::verticalSync); }

void game_menu_c::setAntialias(int _level) {
  app_c* app = app_c::getInstance();
  if (!app) return;
  app->setAntialiasing(_level);
  // As with vertical sync, the level takes part in the next applyPendingSettings, even if the
  // display mode stays the same.
  videoSettingsChanged = true;
}

int game_menu_c::getAntialias() const {
  const app_settings_s* s = appSettings();
  return s ? s->render.antialiasing : 0;
}

void game_menu_c::setFlipX(bool _on) {
  if (app_settings_s* s = appSettings()) s->general.invertXAxis = _on;
}

bool game_menu_c::getFlipX() const {
  const app_settings_s* s = appSettings();
  return s && s->general.invertXAxis;
}

void game_menu_c::setFlipY(bool _on) {
  if (app_settings_s* s = appSettings()) s->general.invertYAxis = _on;
}

bool game_menu_c::getFlipY() const {
  const app_settings_s* s = appSettings();
  return s && s->general.invertYAxis;
}

void game_menu_c::setSteersMode(int _mode, bool _second) {
  // Two page controls are packed into one number: mode 1 gives 1, or 2 with _second; any other
  // mode gives 0 and ignores _second.
  if (app_settings_s* s = appSettings()) s->general.steersMode = _mode == 1 ? (_second ? 2 : 1) : 0;
}

int game_menu_c::getSteersMode() const {
  const app_settings_s* s = appSettings();
  if (!s) return 0;
  // Undoes the packing of setSteersMode: 1 and 2 are both mode 1 to the page, and getSteersSMC
  // tells them apart.
  return s->general.steersMode == 2 ? 1 : s->general.steersMode;
}

bool game_menu_c::getSteersSMC() const {
  const app_settings_s* s = appSettings();
  // Together with getSteersMode the stored values read as 0: mode 0, true; 1: mode 1, false; 2:
  // mode 1, true.
  return s && (s->general.steersMode == 0 || s->general.steersMode == 2);
}

bool game_menu_c::isSystemOpenAL() const {
  const app_settings_s* s = appSettings();
  return s && s->sound.systemDll;
}

void game_menu_c::setOpenAL(int _library) {
  // -1 means no change is waiting. With the system library in use (1), choosing 1 drops an earlier
  // pending choice, while choosing 0 leaves 0 pending until applyPendingSettings.
  pendingSoundLibrary = _library == (isSystemOpenAL() ? 1 : 0) ? -1 : _library;
}

bool game_menu_c::isOpenALchanged() const { return pendingSoundLibrary > 0; }

// --- Display modes, defaults and saving.

void game_menu_c::setupVideoModeChooser(const char* _chooser) {
  std::vector<display_mode_c> modes;
  if (bridges_.enumerateModes)
    bridges_.enumerateModes(modes);
  else
    d3d_renderer_c::enumerateModes(modes);
  // Modes that differ only in refresh rate become one entry, and the first one's rate is kept:
  // 1024x768x32 at 60 and then at 75 leaves the entry with 60. Only the last kept entry is
  // compared, so this relies on equal sizes being listed next to each other.
  for (const display_mode_c& mode : modes) {
    if (!videoModes.empty()) {
      const display_mode_c& last = videoModes.back();
      if (last.width == mode.width && last.height == mode.height && last.bits == mode.bits) continue;
    }
    videoModes.push_back(mode);
  }
  // Texts are added in list order, because changeVideoMode takes an index into videoModes.
  for (const display_mode_c& mode : videoModes)
    addChooserWideText(_chooser, wstring_c(formatString(VIDEO_MODE_FORMAT, mode.width, mode.height, mode.bits)));
}

// Finds the list entry for the size and depth in the settings. The refresh rate is not compared,
// since the list holds one rate for a run of equal modes. Answers -1 without settings or when the
// list has no such mode, for instance before the chooser was filled.
int game_menu_c::getCurrentVideoMode() const {
  const app_settings_s* s = appSettings();
  if (!s) return -1;
  for (size_t i = 0; i < videoModes.size(); ++i) {
    const display_mode_c& mode = videoModes[i];
    if (mode.width == s->render.width && mode.height == s->render.height && mode.bits == s->render.bpp)
      return int(i);
  }
  return -1;
}

void game_menu_c::changeVideoMode(int _index) {
  // The apply would read past the list: such an index is refused here, before anything changes.
  if (_index != -1 && (_index < 0 || size_t(_index) >= videoModes.size())) return;
  // Taken from the settings before the apply can change them, so that restoreVideoMode can go
  // back. An _index of -1 also gets here: it chooses no mode, but still records the current one
  // and the page to return to.
  previousVideoMode = getCurrentVideoMode();
  previousVideoModeKnown = true;
  pendingVideoMode = _index;
  // The page is noted now because applying may reload the menu pages; applyPendingSettings opens
  // it again by this name.
  pageAfterApply = string_c(currentPageName());
}

void game_menu_c::restoreVideoMode() {
  // Until changeVideoMode has recorded a mode there is nothing to go back to.
  if (!previousVideoModeKnown) return;
  pendingVideoMode = previousVideoMode;
  // Replaces any script left by changeSpecialSettings. The restore itself happens in the next
  // applyPendingSettings, like any other mode change.
  pendingApplyScript = RESTORE_SCRIPT;
  pageAfterApply = string_c(currentPageName());
}

void game_menu_c::changeSpecialSettings(const char* _script) {
  // The script is held until applyPendingSettings has changed the device and opened the page
  // again, and runs then.
  pendingApplyScript = keptScript("changeSpecialSettings", _script);
}

void game_menu_c::setDefaultOptions(bool _all) {
  app_c* app = app_c::getInstance();
  if (!app) return;
  // The first two arguments select the part to reset: options here, key bindings in
  // setDefaultActions. saveOptions and saveActions split the settings the same way.
  app->resetSettings(true, false, _all);
  if (_all) {
    videoSettingsChanged = true;
    // Read after the reset, so this is the default library. Unlike setOpenAL, it is queued even
    // when that library is already in use.
    pendingSoundLibrary = app->getSettings().sound.systemDll ? 1 : 0;
  }
}

void game_menu_c::saveOptions() {
  if (app_c* app = app_c::getInstance()) app->saveSettings(true, false);
}

void game_menu_c::setDefaultActions() {
  if (app_c* app = app_c::getInstance()) app->resetSettings(false, true, true);
}

void game_menu_c::saveActions() {
  if (app_c* app = app_c::getInstance()) app->saveSettings(false, true);
}

void game_menu_c::setSpeechGain(sound_source_c& _source, float _gain) {
  const app_c* app = app_c::getInstance();
  // The speech volume scales the caller's gain: 0.5 at a volume of 0.8 gives 0.4. Without an
  // application object the gain is used unscaled.
  _source.setGain(_gain * (app ? app->getSpeechVolume() : 1.0f));
}

// Carries out what the pages have queued, in a fixed order: sound stopped, mode chosen, device and
// library changed, queue cleared, page opened, script run.
void game_menu_c::applyPendingSettings() {
  application_c* core = application_c::getInstance();
  if (core) core->playMusic(nullptr);
  // The briefing must end before the call below, which may change the sound library.
  stopBriefing();

  // Stays null when the display is to be left alone, for instance when only the sound library
  // changes.
  const display_mode_c* mode = nullptr;
  if (pendingVideoMode >= 0 && size_t(pendingVideoMode) < videoModes.size()) {
    mode = &videoModes[size_t(pendingVideoMode)];
  } else if (pendingVideoMode == -1 && videoSettingsChanged) {
    // No new mode was picked, but vertical sync, antialiasing or the defaults changed, so the
    // current mode is applied again to bring them in. If it is not in the list, no mode is passed.
    const int current = getCurrentVideoMode();
    if (current >= 0) mode = &videoModes[size_t(current)];
  }
  if (core) core->setCursor(application_c::CURSOR_HOURGLASS);
  if (app_c* app = app_c::getInstance()) {
    display_mode_s wanted;
    if (mode) {
      // The values are copied, so the request does not depend on videoModes while the change
      // reloads the menu pages.
      wanted.width = mode->width;
      wanted.height = mode->height;
      wanted.bpp = mode->bits;
      wanted.frequency = mode->refreshRate;
    }
    // A lost and reset device unloads and reloads the menu pages through the menu state.
    app->changeVideoAndSound(mode ? &wanted : nullptr, pendingSoundLibrary);
  }
  // Cleared before the page and the script run, so that a change queued by either of them is kept
  // for the next apply.
  pendingVideoMode = -1;
  pendingSoundLibrary = -1;
  videoSettingsChanged = false;
  // The page comes before the script; the other way round, the page change would follow whatever
  // the script had just opened.
  goToPage(pageAfterApply.c_str());
  // Runs from a copy, because a script that calls restoreVideoMode or changeSpecialSettings
  // assigns the member while its text is still in use.
  const string_c script = pendingApplyScript;
  if (menuApp) menuApp->runScript(script.c_str());
  pendingApplyScript.clear();
  if (core) core->setCursor(application_c::CURSOR_ARROW);
}
