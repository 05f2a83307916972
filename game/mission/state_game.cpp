#include "game/mission/state_game.h"

#include <cfloat>
#include <cmath>
#include <iostream>
#include <lua.hpp>
#include <stdexcept>

#include "app/clock/timer.h"
#include "app/core/app_services.h"
#include "app/core/application.h"
#include "app/core/menu_state.h"
#include "app/core/startup_values.h"
#include "app/object/app_object.h"
#include "app/startup/game_shell.h"
#include "app/startup/startup_config.h"
#include "foundation/fs/file.h"
#include "foundation/math/color.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_watchdog.h"
#include "content/params/vegetation.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/app_level_input.h"
#include "game/mission/profile/players.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/shader.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/level_bullets.h"
#include "game/objects/level_effects.h"
#include "render/render_layers.h"
#include "render/renderer.h"
#include "game/objects/object_sound_set.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/texture_map.h"


state_game_c* state_game_c::instance = nullptr;

namespace {

// The action presses a frame too short to simulate keeps for the next frame, in this order.
const int HELD_ACTIONS[] = {5, 6, 7, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 14, 26, 27};

// Differences of fades below this count as the end of the fade.
constexpr double FADE_EPSILON = 2.2204460492503131e-16;

// Counts every file opened while the level loads as one loading step, and stops however the
// activation ends.
class loading_open_guard_c {
public:
  loading_open_guard_c() { ifile_c::openHook = addLoadingStep; }
  ~loading_open_guard_c() { remove(); }
  void remove() { ifile_c::openHook = nullptr; }
};

app_services_c* appObject()
{
  application_c* core = application_c::getInstance();
  return core ? core->getAppObject() : nullptr;
}

frame_renderer_c* frameRenderer()
{
  app_services_c* app = appObject();
  return app ? app->getRenderer() : nullptr;
}

// One measured section of the frame profiler, from construction to destruction; nothing without
// an application object.
class profile_scope_c {
public:
  explicit profile_scope_c(const char* _name) : profiler_(profiler())
  {
    if (profiler_) profiler_->beginSection(_name);
  }
  ~profile_scope_c()
  {
    try {
      if (profiler_) profiler_->endSection();
    } catch (...) {
    }
  }
  profile_scope_c(const profile_scope_c&) = delete;
  profile_scope_c& operator=(const profile_scope_c&) = delete;
  static profiler_c* profiler()
  {
    app_c* app = app_c::getInstance();
    return app ? app->getProfiler() : nullptr;
  }

private:
  profiler_c* profiler_;
};

float musicVolume()
{
  app_services_c* app = appObject();
  return app ? app->getMusicVolume() : 0.0f;
}

int pushInt(lua_State* _state, const void* _value)
{
  lua_pushnumber(_state, *static_cast<const int*>(_value));
  return 1;
}

int pushNothing(lua_State*, const void*) { return 0; }

// The place among this frame's key-downs of the first of _key that is a new press, not the
// keyboard's repeat of a key held down; -1 when there is none. A held Escape pauses or resumes
// once, not at the repeat rate.
int findFreshKeyDown(const application_c& _core, int _key)
{
  for (int i = 0; i < _core.getKeyDownCount(); ++i) {
    bool wasDown = false;
    if (_core.getKeyDown(i, nullptr, &wasDown) == _key && !wasDown) return i;
  }
  return -1;
}

}  // namespace

double state_game_c::clockNow()
{
  application_c* core = application_c::getInstance();
  if (!core) return 0.0;
  if (app_services_c* app = core->getAppObject()) return app->getTimer().getSeconds();
  return core->getTime();
}

state_game_c::state_game_c(level_bridges_s _bridges) : app_state_c(STATE_NAME), bridges_(std::move(_bridges))
{
  if (!bridges_.input) bridges_.input = std::make_unique<app_level_input_c>();
  instance = this;
  level_services_c::setCurrent(this);
  ai_level_c::setCurrent(this);
  reset();
  if (app_c* app = app_c::getInstance()) app->setLevelState(this);
}

state_game_c::~state_game_c()
{
  // Leave while this state's own deactivate can still run.
  leaveApplication();
  releaseMembers();
  if (app_c* app = app_c::getInstance()) app->setLevelState(nullptr);
  if (instance == this) instance = nullptr;
  if (level_services_c::getCurrent() == this) level_services_c::setCurrent(nullptr);
  if (ai_level_c::getCurrent() == this) ai_level_c::setCurrent(nullptr);
}

void state_game_c::reset()
{
  luaState_ = nullptr;
  missionOver_ = missionWon_ = false;
  endTime_ = 0.0;
  clock_.reset();
  inGameMenuShown_ = pausedBeforeFocusLoss_ = menuWasActive_ = false;
  respawnTime_ = 0.0;
  music_ = fadingMusic_ = nullptr;
  musicFadeInTime_ = MUSIC_FADE_IN_TIME;
  musicFadeInStart_ = NO_FADE;
  musicFadeOutTime_ = MUSIC_FADE_OUT_TIME;
  musicFadeOutStart_ = 0.0;
  nextFpsSample_ = 1.0;
  groundEffectDistance_ = rainDistance_ = FIXED_EFFECT_DISTANCE;
  skippableEvent_ = nullptr;
  controlPointObject_ = 0;
  secondaryActive_ = false;
}

void state_game_c::activate(void* _parameter)
{
  const std::string path = _parameter ? static_cast<const char*>(_parameter) : "";
  application_c* core = application_c::getInstance();
  app_c* app = app_c::getInstance();
  if (app) app->getSettings().debug = debug_settings_s();
  app_state_c::activate(_parameter);
  try {
    if (core) core->setCursor(application_c::CURSOR_HOURGLASS);
    reset();
    if (core) core->playMusic(nullptr);
    if (app && app->getEnvironment()) {
      frame().detachEnvironment();
      app->setListener(vec3_c(1000000.0f, 0, 0), mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1), vec3_c(0, 0, 0));
    }
    // A mission path, not a scene: the loading screen looks up the scene the level is mapped to. A
    // joined game has no path (its level comes from the host) and shows the first loading screen.
    if (core && path.empty()) {
      const std::vector<string_c>& screens = startup_values_c::get().loadingScreens;
      core->beginLoading(screens.empty() ? "" : screens.front().c_str(), true);
    } else if (core) {
      core->beginLoading(path.c_str(), false);
    }
    loading_open_guard_c openSteps;

    levelScript_ = std::make_unique<script_c>();
    luaState_ = levelScript_->getState();
    if (bridges_.openPackage) bridges_.openPackage(*levelScript_);

    bullets_ = bridges_.makeBullets ? bridges_.makeBullets() : std::make_unique<bullet_manager_c>(*this);
    maneuvres_ = std::make_unique<maneuvres_library_c>();
    minimalHeight_ = 0.0f;
    // The scene and the two views' game cameras in it.
    makeServiceMembers();
    if (app && app->getSettings().render.secondaryCam)
      secondaryTarget_ = std::make_shared<render_target_c>(SECONDARY_TARGET_SIZE, SECONDARY_TARGET_SIZE,
                                                           FORMAT_X8R8G8B8, SECONDARY_TARGET_DEPTH_BITS, 0);
    if (bridges_.makeEffects) fx_ = bridges_.makeEffects();
    objects_ = std::make_unique<object_manager_c>(this, bridges_.services.groups.get());
    if (bridges_.makeHud) hud_ = bridges_.makeHud();
    const auto debugText = [](float _size) {
      auto text = std::make_unique<screen_text_c>(font_source_c(DEBUG_FONT_FAMILY, _size, false, false, true));
      text->shadowColor = color_c(0, 0, 0);
      text->shadowOpacity = DEBUG_SHADOW_OPACITY;
      text->shadowOffset = DEBUG_SHADOW_OFFSET;
      return text;
    };
    debugFont_ = debugText(DEBUG_FONT_SIZE);
    smallDebugFont_ = debugText(SMALL_DEBUG_FONT_SIZE);

    if (bridges_.makeIngameMenu) ingameMenu_ = bridges_.makeIngameMenu();
    if (ingameMenu_) ingameMenu_->load();
    bridges_.input->flushAndDrain();
    if (core) core->addLoadingProgress(LOADING_STEP);

    const bool pending = bridges_.archive && bridges_.archive->hasPending();
    const int mode = bridges_.network ? bridges_.network->getMode() : level_network_c::SINGLE;
    if (pending && mode != level_network_c::SINGLE) throw std::runtime_error(SAVE_CONFLICT_ERROR);
    const auto runMission = [&] {
      busy_with_c busy("running the level script", path.c_str());
      levelScript_->load(path.c_str(), MAIN_FUNCTION);
      levelScript_->call(MAIN_FUNCTION, 0, core);
    };
    if (pending) {
      content_.restoring = true;
      bridges_.archive->restore(*this);
      content_.restoring = false;
      bridges_.archive->dropPending();
    } else if (mode == level_network_c::HOST || mode == level_network_c::CLIENT) {
      session_ = bridges_.network->createSession(*this);
      if (core) core->addLoadingProgress(LOADING_STEP);
      if (mode == level_network_c::HOST) runMission();
    } else {
      runMission();
    }
    // The level's meshes and textures are made while it loads, not by the first frame that shows
    // them (texture files are read, compressed and sent to the device here).
    if (scene_) scene_->uploadResources();
    // So are the drawing routines the GL builds for what the first frames draw.
    prepareFirstFrame();
    openSteps.remove();
    if (core) core->endLoading(path.c_str(), !pending);
  } catch (...) {
    // A failed start leaves nothing behind: the state can be activated again.
    if (core && core->isLoading()) core->endLoading(path.c_str(), false);
    deactivate();
    throw;
  }
}

void state_game_c::releaseMembers() noexcept
{
  session_.reset();
  respawnTime_ = 0.0;
  // The script state goes first: values it holds point into the units, the manoeuvre library
  // (released with the play area below) and the level's own fields.
  levelScript_.reset();
  luaState_ = nullptr;
  if (ingameMenu_) {
    try {
      ingameMenu_->unload();
    } catch (...) {
    }
    ingameMenu_.reset();
  }
  for (vfx_def_c& def : fixedVisuals_) def = vfx_def_c();
  for (sfx_def_c& def : fixedSounds_) def = sfx_def_c();
  music_ = fadingMusic_ = nullptr;
  musicTracks_.clear();
  timeEvents_.clear();
  skippableEvent_ = nullptr;
  objects_.reset();
  refusalsTold_.clear();
  saveFailuresTold_.clear();
  saveFailureShownUntil_ = -1.0;
  // The weapon types go once no unit points into them.
  weaponLibrary_.clear();
  groundEffects_.clear();
  // The sensors' rays are colliders of the physics world, which deletes what it still holds.
  sensors_.reset();
  // The bullets take their rays out of the physics world and their views out of the scene first.
  bullets_.reset();
  collisions_.clear();
  fx_.reset();
  releaseContent();
  world_.reset();
  releaseGameArea();
  // The clouds, the trails' ribbons, the borders' pieces and the views' cameras sit in the scene: they go
  // before it.
  if (level_clouds_c* clouds = bridges_.services.clouds.get()) clouds->clear();
  if (level_trails_c* trails = bridges_.services.trails.get()) trails->clear();
  borders_.clear();
  borderRecords_.clear();
  bordersRefused_.reset();
  borderBudgetRefused_.reset();
  waterPass_.clear();
  hudScript_.clear();
  hudMap_.clear();
  hudMapValue_ = DEFAULT_HUD_MAP_VALUE;
  releaseViews();
  hud_.reset();
  controlAreas_.clear();
  // The entries take their effects out of the scene's chain before the scene goes.
  dropPostEffects();
  postEffects_.clear();
  berserkLevel_ = radialBlur_ = 0.0f;
  vegetation_.clear();
  water_.reset();
  waters_.clear();
  // The scene owns the ambient scene's objects.
  sunObjects_.clear();
  statics_.clear();
  ambientSceneName_.clear();
  ambientScenesLoaded_ = 0;
  ambientValue_ = 0.0f;
  sunDirection_ = vec3_c(0, 0, 1);
  scene_.reset();
  secondaryTarget_.reset();
  debugTexts_.clear();
  debugFont_.reset();
  smallDebugFont_.reset();
  debug().discardSamples();
  releaseServiceMembers();
}

bullet_manager_c* state_game_c::getBulletManager() { return dynamic_cast<bullet_manager_c*>(bullets_.get()); }

aggregate_c* state_game_c::getObjectScene() { return scene_.get(); }

bool state_game_c::hasSoundSystem() const
{
  const app_c* app = app_c::getInstance();
  return app && app->getSoundSystem();
}

void state_game_c::deactivate()
{
  if (application_c* core = application_c::getInstance()) core->setCursor(application_c::CURSOR_HOURGLASS);
  releaseMembers();
  // Activation took the sound environment off the sound system and the second tick puts it back:
  // a level left before that must not leave the menus silent.
  if (app_c* app = app_c::getInstance(); app && app->getEnvironment()) frame().attachEnvironment();
  app_state_c::deactivate();
}

void state_game_c::tick(double _now)
{
  application_c* core = application_c::getInstance();
  if (session_ && !session_->hasLevel()) {
    // A client waits for the host's level; a join that fails is told on the menus' page.
    if (session_->updateScoreboard(0.0)) {
      const std::string failure = session_->joinFailure();
      if (state_menu_c* menu = failure.empty() ? nullptr : state_menu_c::instance()) menu->requestJoinFailed(failure);
      if (core) core->changeState(MENU_STATE_NAME, nullptr);
      return;
    }
    if (!session_->hasLevel()) return;
  }
  // The profiler's per-frame reset keeps the section records.
  if (profiler_c* profiler = profile_scope_c::profiler()) profiler->setDeleteOnReset(false);
  {
    // The measured tick closes before the statistics reset the profiler's frame.
    profile_scope_c tickSection("level.tick");
    if (!runFrame(_now, core)) return;
  }
  debug().updateStatistics(*this, _now);
  if (endTime_ != 0.0 && clock_.gameTime > endTime_ && core) {
    // A joined game that ended under the player says why on the menus' page.
    std::string address;
    const int ended = session_ ? session_->gameEnd(address) : 0;
    if (state_menu_c* menu = ended != 0 ? state_menu_c::instance() : nullptr) menu->requestGameEnded(ended == 2, address);
    core->changeState(MENU_STATE_NAME, nullptr);
  }
}

bool state_game_c::runFrame(double _now, application_c* core)
{
  app_state_c::tick(_now);
  const int ticks = app_state_c::getTickCount();

  if (ticks <= level_clock_c::FIRST_TICKS) {
    if (ticks == 2) {
      if (app_c* app = app_c::getInstance(); app && app->getEnvironment()) frame().attachEnvironment();
      if (core) core->setCursor(application_c::CURSOR_NONE);
      if (session_) session_->restartTimers(_now);
    }
    clock_.startTick(ticks, _now);
    bridges_.input->flushAndDrain();
  }
  const level_clock_c::frame_s planned = clock_.plan(_now);

  app_services_c* app = appObject();
  frame_renderer_c* renderer = frameRenderer();
  bool secondaryDrawn = false;
  {
    profile_scope_c section("clear buffers");
    secondaryDrawn = clearFrameBuffers();
  }
  frame().updateScenery(clock_.gameTime);

  runSubSteps(planned, _now);

  if (!clock_.isFrozen()) {
    profile_scope_c section("trails");
    if (level_trails_c* trails = bridges_.services.trails.get()) {
      // Without a camera no trail is near.
      vec3_c camera(FLT_MAX, FLT_MAX, FLT_MAX);
      getViewCameraPosition(camera);
      trails->update(float(clock_.gameTime), camera);
    }
  }
  // The debug keys read next take each key of the frame with the pause it found: the place among
  // them of the Escape that paused or resumed the level is kept.
  pauseTurnKey_ = -1;
  const int escape = core ? findFreshKeyDown(*core, KEY_ESCAPE) : -1;
  if (escape >= 0 && !missionOver_) {
    const bool paused = clock_.paused;
    onEscape();
    if (clock_.paused != paused) pauseTurnKey_ = escape;
  }
  debug().handleKeys(*this);

  if (!clock_.paused) {
    updateViews(ticks, core);
    {
      profile_scope_c section("fx manager");
      updateGroundEffects();
      if (fx_) fx_->update();
      frame().updateEffects();
    }
    {
      profile_scope_c section("hud");
      if (hud_) hud_->update();
    }
    profile_scope_c section("clouds");
    if (level_clouds_c* clouds = bridges_.services.clouds.get())
      clouds->update(clock_.gameTime, getViewCamera(0), scene_.get());
  }
  if (app && app->getSound()) {
    updateMusic(_now);
    updateListener();
  }
  frame().placeSunObjects();
  frame().placeRain();

  if (ingameMenu_ && ingameMenu_->isShown() && !ingameMenu_->update(_now)) return false;

  profile_scope_c renderSection("render");
  if (renderer) renderer->beginRendering();
  frame().renderWaterPass();
  {
    profile_scope_c section("trees");
    updateVegetation();
  }
  drawLevelView(secondaryDrawn);
  if (session_) session_->drawScoreboard();
  const bool menuShown = ingameMenu_ && ingameMenu_->isShown();
  if (menuShown) ingameMenu_->draw();
  debug().drawOverlays(*this);
  if (renderer) {
    renderer->endRendering();
    renderer->swapBuffers(true);
    // The fade-in and the fade to black, set once the frame is shown. The brightness darkens the
    // whole display, the menu with it, and a paused clock holds a fade where it stopped: a pause
    // in the level's first quarter second (an Escape as soon as the picture shows) would leave the
    // in-game menu all but black for as long as it is open. An open in-game menu is shown at full
    // brightness; the fade goes on from the stopped clock once the menu is closed.
    renderer->setBrightness(menuShown ? 0.0f : clock_.brightness(ticks, planned.clock, endTime_), true);
  }
  return true;
}

bool state_game_c::clearFrameBuffers()
{
  if (frame_renderer_c* renderer = frameRenderer()) {
    renderer->setViewport(0, 0, 1, 1, 1);
    renderer->clearBuffers(color_c(0, 0, 0), 0, true, true, true);
    if (app_services_c* app = appObject()) app->setFullViewport();
  }
  frame().renderWaterTargets();
  return secondaryActive_ && !clock_.isFrozen() && clearSecondaryTarget();
}

void state_game_c::drawLevelView(bool _secondaryDrawn)
{
  render_options_c options;
  if (app_c* settings = app_c::getInstance())
    options = renderOptions(settings->getSettings().render.lodQuality, settings->getSettings().debug.wireframe,
                            settings->getSettings().debug.showBbox);
  else
    options = renderOptions(0, false, false);
  camera_c* camera = getViewCamera(0);
  if (scene_ && camera) scene_->render(camera, nullptr, &options);
  if (_secondaryDrawn) renderSecondaryView(options);

  const bool cockpit = getViewObject(0) && !getViewTarget(0) && !(session_ && missionOver_);
  if (hud_) hud_->render(_secondaryDrawn, cockpit);
}

void state_game_c::prepareFirstFrame()
{
  frame_renderer_c* renderer = frameRenderer();
  if (!renderer || !scene_) return;
  // The clear is the frame's own, from the whole back buffer on: it decides where the frame goes.
  renderer->prepareFirstFrame([&] {
    const bool secondaryDrawn = clearFrameBuffers();
    renderer->beginRendering();
    frame().renderWaterPass();
    updateVegetation();
    drawLevelView(secondaryDrawn);
    renderer->endRendering();
  });
}

render_options_c state_game_c::renderOptions(int _lodQuality, bool _wireframe, bool _boxes)
{
  // The first two level-of-detail factors and the third by the detail setting.
  float first = 0.6f, third = 0.8f;
  if (_lodQuality >= 3) {
    first = 1.2f;
    third = 2.0f;
  } else if (_lodQuality == 2) {
    first = 1.0f;
    third = 1.6f;
  } else if (_lodQuality == 1) {
    first = 0.8f;
    third = 1.2f;
  }
  render_options_c options;
  options.dissolveScale = first;
  options.lodScale = first;
  options.spareScale = third;
  options.wireframe = _wireframe;
  if (_boxes) options.flags |= render_options_c::DEBUG_BOUNDING_BOXES;
  return options;
}

void state_game_c::updateViews(int _ticks, application_c* _core)
{
  if (clock_.cameraAnimation) {
    // The animation runs on real time; the view keeps its game-time stamp.
    const double last = views_[0].lastUpdate;
    const double delta = _ticks <= level_clock_c::FIRST_TICKS || !_core ? 0.0 : _core->getFrameStep();
    updateView(last + delta, 0, false);
    views_[0].lastUpdate = last;
    return;
  }
  updateView(clock_.gameTime, 0, !viewNeedsUpdate(0));
  if (secondaryActive_) updateView(clock_.gameTime, 1, !viewNeedsUpdate(1));
}

void state_game_c::updateListener()
{
  app_c* app = app_c::getInstance();
  if (!app) return;
  camera_c* camera = getViewCamera(0);
  if (clock_.isFrozen() || !camera) {
    // Nothing of the level is heard while it stands still.
    app->setListener(vec3_c(1000000.0f, 0, 0), mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1), vec3_c(0, 0, 0));
    return;
  }
  game_object_c* object = getViewObject(0);
  app->setListener(camera->getWorldPosition(), camera->getWorldOrientation(),
                   object ? object->getLinearVelocity() : vec3_c(0, 0, 0));
}

bool state_game_c::clearSecondaryTarget()
{
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !secondaryTarget_) return false;
  render_target_c* previous = renderer->getRenderTarget();
  renderer->setRenderTarget(secondaryTarget_.get());
  renderer->setViewportPixels(0, 0, SECONDARY_TARGET_SIZE, SECONDARY_TARGET_SIZE, 1.0f);
  renderer->clearBuffers(color_c(0, 0, 0), 0, false, true, false);
  renderer->setRenderTarget(previous);
  if (app_services_c* app = appObject()) app->setFullViewport();
  return true;
}

void state_game_c::renderSecondaryView(render_options_c _options)
{
  profile_scope_c section("secondary camera");
  frame().switchWaterMapsOff();
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  render_target_c* previous = renderer->getRenderTarget();
  renderer->setRenderTarget(secondaryTarget_.get());
  renderer->setViewportPixels(0, 0, SECONDARY_TARGET_SIZE, SECONDARY_TARGET_SIZE, 1.0f);
  _options.dissolveScale *= 0.5f;
  _options.lodScale *= 0.5f;
  _options.spareScale *= 0.5f;
  _options.flags &= ~(render_options_c::DEBUG_SHADOW_VOLUMES | render_options_c::POST_SCENE_EFFECTS);
  camera_c* camera = getViewCamera(1);
  if (scene_ && camera) scene_->render(camera, nullptr, &_options);
  renderer->setRenderTarget(previous);
  if (app_services_c* app = appObject()) app->setFullViewport();
}

void state_game_c::runSubSteps(const level_clock_c::frame_s& _frame, double _now)
{
  level_input_c& input = *bridges_.input;
  for (int n = 0; n < _frame.subSteps; ++n) {
    const bool menuActive = ingameMenu_ && ingameMenu_->isShown() && ingameMenu_->isActive();
    // The key that ended a key binding's capture in the menu is still down: drained, it needs a
    // new press before it acts in the level.
    if (!menuActive && menuWasActive_) input.flushAndDrain();
    menuWasActive_ = menuActive;
    if (!menuActive) {
      profile_scope_c section("actions");
      input.update(_now);
    }
    if (input.isPressed(ACTION_PAUSE) && !menuActive) onPauseAction();
    if (input.isPressed(ACTION_HUD_COLOUR) && hud_) hud_->nextColour();
    if (_frame.tooShort) {
      for (int slot : HELD_ACTIONS) input.hold(slot);
      break;
    }
    if (clock_.isFrozen() || clock_.resumePending) {
      debugTexts_.clear();
      break;
    }
    clock_.advance(_frame.subStep);
    if (input.isPressed(ACTION_QUICK_SAVE)) quickSave();
    if (input.isPressed(ACTION_OBJECTIVES)) repeatObjectives(false);
    if (skippableEvent_ && input.isPressed(ACTION_FIRE)) fireSkippableEvent();
    if (session_) {
      if (session_->updateScoreboard(_frame.subStep)) {
        missionOver_ = true;
        // A match that is over shows its last scores a while; a session that ended under the
        // player (its host left or stopped answering) has nothing more to show, and its notice
        // waits on the menus' page: the level leaves at once.
        std::string address;
        scheduleEnd(session_->gameEnd(address) != 0 ? 0.0 : FAILED_END_DELAY);
      } else if (respawnTime_ != 0.0 && clock_.gameTime > respawnTime_) {
        respawn();
      }
    }
    // Without a play area there is no physics world to step.
    if (world_) {
      profile_scope_c section("physics step");
      world_->stepTo(clock_.gameTime);
    }
    updateView(clock_.gameTime, 0, false);
    updateView(clock_.gameTime, 1, false);
    updateControlPoints(clock_.gameTime, _frame.subStep);
    input.clearLook();
  }
}

void state_game_c::onPauseAction()
{
  if (session_) {
    if (inGameMenuShown_) {
      pause(false);
    } else if (ingameMenu_) {
      ingameMenu_->show();
      inGameMenuShown_ = true;
    }
    return;
  }
  pause(!clock_.paused);
  if (clock_.paused && ingameMenu_) {
    ingameMenu_->show();
    inGameMenuShown_ = true;
  }
}

void state_game_c::respawn()
{
  respawnTime_ = 0.0;
  const std::string file = selectedPlane() + PLANE_SCRIPT_EXTENSION;
  script_c planeScript;
  planeScript.setBool(PLAYER_GLOBAL, true);
  planeScript.setBool(MULTIPLAYER_GLOBAL, true);
  planeScript.load(file.c_str());
  planeScript.call(nullptr, 0);
  game_object_c* player = session_->spawnLocalPlayer(planeScript);
  // View 0 leaves any animation for the unit it held, then follows the new player.
  stopAnimation(false);
  if (player) setFollowCamera(player, false, true);
}

void state_game_c::onEscape()
{
  if (!clock_.paused && clock_.cameraAnimation && getViewReturnObject(0)) {
    stopAnimation(false);
    return;
  }
  if (ingameMenu_ && ingameMenu_->isShown() && ingameMenu_->isActive()) return;
  if (missionWon_) {
    missionOver_ = true;
    scheduleEnd(EXIT_END_DELAY);
    return;
  }
  onPauseAction();
}

void state_game_c::pause(bool _on)
{
  if (session_) {
    if (inGameMenuShown_) {
      if (ingameMenu_) ingameMenu_->hide();
      inGameMenuShown_ = false;
    }
    return;
  }
  if (_on == clock_.paused) return;
  if (_on) {
    sendViewMessage(MESSAGE_PAUSE_ON);
    if (hud_) hud_->pauseTimers();
  } else {
    if (ingameMenu_ && ingameMenu_->isShown()) ingameMenu_->hide();
    inGameMenuShown_ = false;
    sendViewMessage(MESSAGE_PAUSE_OFF);
    if (hud_) hud_->resumeTimers();
    bridges_.input->flushAndDrain();
  }
  clock_.setPaused(_on, clockNow());
}

void state_game_c::onDeviceLost()
{
  if (fx_) fx_->releaseSounds();
  object_sound_set_c::releaseAllSources();
  if (hud_) hud_->releaseSounds();
  for (music_track_s& music : musicTracks_) music.track->release();
  // The tracks' sources are out of the environment: nothing plays or fades any more.
  music_ = fadingMusic_ = nullptr;
  frame().releaseSounds();
}

void state_game_c::setInactive(bool _inactive)
{
  app_state_c::setInactive(_inactive);
  if (session_) return;
  if (_inactive) {
    pausedBeforeFocusLoss_ = clock_.paused;
    if (!clock_.paused) pause(true);
  } else {
    if (clock_.paused && !pausedBeforeFocusLoss_) pause(false);
    pausedBeforeFocusLoss_ = false;
  }
}

void state_game_c::scheduleEnd(double _delay)
{
  if (endTime_ == 0.0) endTime_ = clock_.gameTime + _delay;
}

void state_game_c::missionFailed()
{
  if (session_) return;
  missionOver_ = true;
  scheduleEnd(FAILED_END_DELAY);
}

void state_game_c::winMissionNow(double _endDelay)
{
  if (campaignMission_ && players_c::instance) players_c::instance->missionSucceeded();
  missionWon_ = missionOver_ = true;
  scheduleEnd(_endDelay);
  pause(false);
}

void state_game_c::exitMission()
{
  missionOver_ = true;
  scheduleEnd(EXIT_END_DELAY);
}

void state_game_c::checkTimeEventRoom(size_t _nameLength) const
{
  char text[128];
  if (_nameLength > MAX_TIME_EVENT_NAME) {
    std::snprintf(text, sizeof text, TIME_EVENT_NAME_TOO_LONG, _nameLength, MAX_TIME_EVENT_NAME);
    throw std::length_error(text);
  }
  if (timeEvents_.size() >= MAX_TIME_EVENTS) {
    std::snprintf(text, sizeof text, TOO_MANY_TIME_EVENTS, MAX_TIME_EVENTS);
    throw std::length_error(text);
  }
}

void state_game_c::timeEvent(const char* _name, double _delay, int _value)
{
  // A delay not finite would keep an event that never fires.
  if (!takesValues("timeEvent", {_delay})) return;
  // The length is taken before any copy: the name may be a script's string of any size.
  checkTimeEventRoom(_name ? std::char_traits<char>::length(_name) : 0);
  timeEvents_.push_back(time_event_s{clock_.gameTime + _delay, _name ? _name : "", _value});
  if (_value == SKIPPABLE_EVENT_VALUE) skippableEvent_ = &timeEvents_.back();
}

void state_game_c::fireSkippableEvent()
{
  for (auto it = timeEvents_.begin(); it != timeEvents_.end() && levelScript_ && !missionOver_; ++it) {
    if (&*it != skippableEvent_ || it->value != SKIPPABLE_EVENT_VALUE) continue;
    skippableEvent_ = nullptr;
    const time_event_s event = *it;
    timeEvents_.erase(it);
    callScript(event.name.c_str(), pushInt, &event.value);
    return;
  }
}

void state_game_c::quickSave()
{
  if (!campaignMission_ || missionOver_ || missionWon_) return;
  if (!bridges_.quickSave) return;
  try {
    bridges_.quickSave(*this);
  } catch (const std::exception& _error) {
    // Passed on to the tick, a failed quick save would end the mission.
    reportSaveFailure(_error, true);
  }
}

bool state_game_c::save(int _slot)
{
  // A slot outside the save list is the script's fault, not the disk's: it is refused before
  // anything is built or written, with one line a level naming the script and nothing on the
  // screen, so a script asking every frame floods neither.
  if (!players_c::inSaveList(_slot)) {
    tellRefused("save", std::string(formatString(players_c::SLOT_OUTSIDE_TEXT, players_c::SAVE_REFUSED, _slot,
                                                 startup_config_c::get().getSaveSlotsMax())));
    return false;
  }
  try {
    if (!bridges_.save) throw std::runtime_error("save: the pilot profile's save service is not installed");
    bridges_.save(*this, _slot);
    return true;
  } catch (const std::exception& _error) {
    // A failed save costs the player the save, not the mission: it is told on the error stream and
    // the screen, and the script that asked for it learns it from the answer. Raised into the
    // script, it would end the game from a time event that called it unprotected.
    reportSaveFailure(_error, false);
    return false;
  }
}

void state_game_c::addDebugText(float _x, float _y, const char* _text)
{
  debugTexts_.push_back(debug_text_s{_x, _y, _text ? _text : ""});
}

pilot_statistics_c* state_game_c::getPlayers() { return players_c::instance; }

std::string state_game_c::getSelectedDecal() const
{
  return bridges_.selectedDecal ? bridges_.selectedDecal() : std::string();
}

bool state_game_c::showsObjectStats(uint32_t _type) const
{
  const app_c* app = app_c::getInstance();
  if (!app) return false;
  const debug_settings_s& debug = app->getSettings().debug;
  return debug.showObjectStats && (static_cast<uint32_t>(debug.debugObjectTypes) & _type) != 0;
}

state_game_c::ground_effect_s* state_game_c::addGroundEffects(game_object_c* _object)
{
  if (!_object) return nullptr;
  for (ground_effect_s& entry : groundEffects_)
    if (entry.object == _object->getUID()) return &entry;
  groundEffects_.push_back(ground_effect_s());
  groundEffects_.back().object = _object->getUID();
  return &groundEffects_.back();
}

void state_game_c::placeGroundPair(int& _groundUid, int _groundDef, int& _objectUid, int _objectDef,
                                   const vec3_c& _position, float _terrain)
{
  const struct {
    int& uid;
    vfx_def_c& def;
    float y;
  } pair[] = {{_groundUid, fixedVisuals_[_groundDef], _terrain}, {_objectUid, fixedVisuals_[_objectDef], _position.y}};
  for (const auto& effect : pair) {
    mat4x3_c& place = effect.def.transformation;
    place.x = _position.x;
    place.y = effect.y;
    place.z = _position.z;
    if (effect.uid != 0)
      fx_->playVisual(effect.uid, place, nullptr, nullptr);
    else if (!effect.def.effect_file.empty())
      effect.uid = fx_->startVisual(effect.def, nullptr);
  }
}

void state_game_c::stopGroundPair(int& _groundUid, int& _objectUid, double& _time)
{
  // Only stopping a running pair holds it off for a while: holding off every unwanted frame
  // would push the time ahead for ever, and a pair once stopped would never start again.
  if (_groundUid == 0 && _objectUid == 0) return;
  for (int* uid : {&_groundUid, &_objectUid}) {
    if (*uid != 0) fx_->stopVisual(*uid, true);
    *uid = 0;
  }
  _time = clock_.gameTime + GROUND_EFFECT_PAUSE;
}

void state_game_c::updateGroundEffects()
{
  if (!fx_) return;
  const double now = clock_.gameTime;
  for (auto it = groundEffects_.begin(); it != groundEffects_.end();) {
    ground_effect_s& entry = *it;
    game_object_c* object = objects_ ? objects_->findRegistered(entry.object) : nullptr;
    if (!object) {
      // The object is gone: its effects finish and its entry goes.
      stopGroundPair(entry.dust, entry.objectDust, entry.dustTime);
      stopGroundPair(entry.splash, entry.objectSplash, entry.splashTime);
      it = groundEffects_.erase(it);
      continue;
    }
    const vec3_c position = object->getPosition();
    const float ground = getTerrainHeightAt(position.x, position.z);
    const bool low = position.y - ground < groundEffectDistance_;
    if (ground > WATER_HEIGHT && low && now > entry.dustTime)
      placeGroundPair(entry.dust, FX_TERRAIN_DUST, entry.objectDust, FX_TERRAIN_DUST_OBJECT, position, ground);
    else
      stopGroundPair(entry.dust, entry.objectDust, entry.dustTime);
    if (ground <= WATER_HEIGHT && low && now > entry.splashTime)
      placeGroundPair(entry.splash, FX_WATER_SPLASH, entry.objectSplash, FX_WATER_SPLASH_OBJECT, position, ground);
    else
      stopGroundPair(entry.splash, entry.objectSplash, entry.splashTime);
    ++it;
  }
}

void state_game_c::setMusic(level_music_track_c* _track)
{
  music_ = _track;
  musicFadeInStart_ = NO_FADE;
}

void state_game_c::fadeoutMusic()
{
  if (!music_) return;
  if (fadingMusic_) fadingMusic_->stop();
  fadingMusic_ = music_;
  music_ = nullptr;
  musicFadeOutStart_ = clockNow();
}

void state_game_c::applyMusicVolume()
{
  if (music_) music_->setGain(musicVolume());
}

void state_game_c::updateMusic(double _now)
{
  const float volume = musicVolume();
  if (fadingMusic_) {
    const double f = (_now - musicFadeOutStart_) / musicFadeOutTime_;
    if (f > 1.0 || std::fabs(1.0 - f) < FADE_EPSILON || !fadingMusic_->isPlaying()) {
      fadingMusic_->stop();
      fadingMusic_ = nullptr;
    } else {
      fadingMusic_->setGain(float((1.0 - f) * volume));
    }
  }
  if (music_ && musicFadeInStart_ != NO_FADE) {
    double f = (_now - musicFadeInStart_) / musicFadeInTime_;
    if (f > 1.0 || std::fabs(1.0 - f) < FADE_EPSILON) {
      f = 1.0;
      musicFadeInStart_ = NO_FADE;
    }
    music_->setGain(float(f * volume));
  }
  if (music_ && !music_->isPlaying()) {
    music_ = nullptr;
    if (levelScript_ && !missionOver_) {
      profile_scope_c section(MUSIC_END_FUNCTION);
      callScript(MUSIC_END_FUNCTION, pushNothing, nullptr);
    }
  }
}

void state_game_c::callScript(const char* _name, int (*_push)(lua_State*, const void*), const void* _data)
{
  if (!levelScript_) return;
  lua_State* state = levelScript_->getState();
  int count = 0;
  {
    // Finding the function and making its arguments can run script code before the call: a
    // metatable of the globals, and a collection step (any new value may start one), which runs
    // finalisers with the interpreter's hooks off. Both are script work the watchdog watches, and
    // the lookup is protected.
    const std::string text = levelScript_->getFileName() + ": the call of " + _name;
    script_section_c section = scriptWorkSection(text.c_str());
    scriptPushGlobal(state, _name);
    if (!lua_isfunction(state, -1)) {
      lua_pop(state, 1);
      return;
    }
    count = _push(state, _data);
  }
  levelScript_->call(nullptr, count);
}

void state_game_c::runTimeEvents(double _gameTime)
{
  for (auto it = timeEvents_.begin(); it != timeEvents_.end() && levelScript_ && !missionOver_;) {
    if (!(it->time < _gameTime)) {
      ++it;
      continue;
    }
    if (&*it == skippableEvent_) skippableEvent_ = nullptr;
    const time_event_s event = *it;
    it = timeEvents_.erase(it);
    callScript(event.name.c_str(), pushInt, &event.value);
  }
}

void state_game_c::updateControlPoints(double _gameTime, double _step)
{
  debugTexts_.clear();
  {
    profile_scope_c section("gom");
    if (objects_) objects_->tick(_gameTime, app_state_c::getTickCount());
  }
  {
    profile_scope_c section("script");
    runTimeEvents(_gameTime);
  }
  {
    profile_scope_c section("control points");
    for (auto& named : controlAreas_) {
      if (!levelScript_ || missionOver_) break;
      updateControlArea(*named.second);
    }
  }
  profile_scope_c section("bullets");
  if (bullets_) bullets_->update(_gameTime, _step);
}

control_area_c* state_game_c::addControlArea(control_point_c _point)
{
  const std::string name = _point.name;
  auto& slot = controlAreas_[name];
  slot = std::make_unique<control_area_c>(std::move(_point));
  return slot.get();
}

control_area_c* state_game_c::findControlArea(const std::string& _name) const
{
  const auto found = controlAreas_.find(_name);
  return found == controlAreas_.end() ? nullptr : found->second.get();
}

void state_game_c::setControlPointsDefault(game_object_c* _object)
{
  controlPointObject_ = _object ? _object->getUID() : 0;
}

game_object_c* state_game_c::getControlPointObject() const
{
  return controlPointObject_ && objects_ ? objects_->findRegistered(controlPointObject_) : nullptr;
}

void state_game_c::callAreaCallbacks(const char* _prefix, const control_area_c& _area,
                                     const control_area_c::entry_s& _entry)
{
  struct arguments_s {
    uint32_t uid;
    const std::string* area;
  } arguments{_entry.uid, &_area.point.name};
  const auto push = [](lua_State* _state, const void* _data) {
    const arguments_s& a = *static_cast<const arguments_s*>(_data);
    lua_pushnumber(_state, a.uid);
    lua_pushstring(_state, a.area->c_str());
    return 2;
  };
  // The names of "<prefix>_%s_%s" (area, object) and "<prefix>_%s" (area).
  const std::string areaCallback = std::string(_prefix) + "_" + _area.point.name;
  callScript((areaCallback + "_" + _entry.name).c_str(), push, &arguments);
  callScript(areaCallback.c_str(), push, &arguments);
}

void state_game_c::updateControlArea(control_area_c& _area)
{
  control_point_c& point = _area.point;
  game_object_c* watched = getControlPointObject();
  if (point.triggerCount < 0 || !point.enabled || (point.categoryMask < 1 && !watched)) return;
  const bool counting = point.triggerCount > 0;
  std::vector<control_area_c::entry_s>& inside = _area.inside;
  const size_t before = inside.size();

  // The objects inside now, after the ones that were.
  std::vector<game_object_c*> found;
  const bool flat = point.shape == control_point_c::CYLINDER;
  if (point.categoryMask >= 1) {
    if (objects_) {
      if (flat)
        objects_->findObjectsXZ(found, point.position, point.radius, uint32_t(point.categoryMask), true);
      else
        objects_->findObjects(found, point.position, point.radius, uint32_t(point.categoryMask), true);
    }
  } else {
    vec3_c offset = watched->getPosition() - point.position;
    if (flat) offset.y = 0.0f;
    if (offset.getMagnitude() < point.radius) found.push_back(watched);
  }
  for (game_object_c* object : found) inside.push_back(control_area_c::entry_s{object->getUID(), object->getName(), true});

  // Those that stayed blank their new entry; those that left blank their old one.
  for (size_t i = 0; i < before; ++i) {
    control_area_c::entry_s& old = inside[i];
    if (!old.present) continue;
    bool stayed = false;
    for (size_t j = before; j < inside.size(); ++j) {
      if (inside[j].present && inside[j].uid == old.uid) {
        inside[j].present = false;
        stayed = true;
        break;
      }
    }
    if (stayed) continue;
    const control_area_c::entry_s left = old;
    old.present = false;
    if (!left.name.empty()) callAreaCallbacks("onObjectLeave", _area, left);
  }
  for (size_t j = before; j < inside.size(); ++j) {
    const control_area_c::entry_s entry = inside[j];
    if (!entry.present || entry.name.empty()) continue;
    callAreaCallbacks("onObjectEnter", _area, entry);
    if (counting && --point.triggerCount == 0) {
      inside.clear();
      point.triggerCount = -1;
      return;
    }
  }
  // Compact: each blank takes the last entry after it; the order is not kept.
  size_t end = inside.size();
  for (size_t i = 0; i < end;) {
    if (inside[i].present) {
      ++i;
      continue;
    }
    while (end > i + 1 && !inside[end - 1].present) --end;
    if (end > i + 1) inside[i] = inside[--end];
    else end = i;
  }
  inside.resize(end);
}

void level_debug_c::updateStatistics(state_game_c&, double)
{
  app_c* app = app_c::getInstance();
  if (profiler_c* profiler = app ? app->getProfiler() : nullptr) profiler->reset();
}

const input_actions_c* state_game_c::getInputActions() const
{
  app_c* app = app_c::getInstance();
  return app ? &app->getActions() : nullptr;
}

void state_game_c::forgetObject(game_object_c* _object)
{
  if (!_object) return;
  if (content_.playerObject == _object->getUID()) content_.playerObject = 0;
  if (hud_) hud_->forgetObject(_object);
  onObjectDeleted(_object);
}
