/*
 * Owns the user's settings and the engine services built from them, and rebuilds those services on
 * request. Construction loads the settings, makes input, renderer and sound, writes the settings
 * back, and then loads bindings, strings and decals. The application core reaches renderer and
 * sound through two adapters that hold plain references, so an adapter is released before the
 * object it wraps. A pointer from getRenderer or getSound is therefore good only until that
 * service is next rebuilt or released. Setters store the new value first and then pass it on to
 * whatever is live: the renderer, the controllers or the active level.
 */
#include "app/object/app_object.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

#include "app/core/app_state.h"
#include "app/core/application.h"
#include "app/input/advanced_controllers.h"
#include "app/object/level_settings.h"
#include "app/sound/audio_data.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_settings.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/told_line.h"
#include "render/image/shared_image.h"
#include "render/renderer.h"

level_settings_c::~level_settings_c() = default;

namespace {
constexpr float viewDistanceBase = app_settings_store_c::nearestFarPlane;
constexpr float viewDistanceScale = 0.00022222222f;
constexpr float gammaScale = 1.5f;
constexpr float gammaOffset = 0.5f;

// A linear map from the setting to the renderer's value: 0 gives 0.5, 0.5 gives 1.25 and 1 gives
// 2.0.
float rendererGamma(float _gamma) { return gammaScale * _gamma + gammaOffset; }
// The result falls as the sensitivity rises: 0 gives 900, 0.5 gives 500 and 1 gives 100.
float mouseSpeed(float _sensitivity) { return (1.0f - 2.0f * _sensitivity) * 400.0f + 500.0f; }
}  // namespace

// The renderer's frame calls for the application core.
class app_c::frame_adapter_c : public frame_renderer_c {
public:
  // Holds a reference and does not own the renderer, so createRenderer makes a new adapter for
  // each new renderer.
  explicit frame_adapter_c(renderer_c& _renderer) : renderer_(_renderer) {}
  void setViewport(float _x, float _y, float _width, float _height, float _aspect) override {
    renderer_.setViewport(_x, _y, _width, _height, _aspect);
  }
  void clearBuffers(const color_c& _color, float _depth, bool _clearColor, bool _clearDepth,
                    bool _clearStencil) override {
    renderer_.clearBuffers(_color, _depth, _clearColor, _clearDepth, _clearStencil);
  }
  void beginRendering() override { renderer_.beginRendering(); }
  void endRendering() override { renderer_.endRendering(); }
  bool swapBuffers(bool _wait) override { return renderer_.swapBuffers(_wait); }
  void syncBuffers() override { renderer_.syncBuffers(); }
  void setBrightness(float _value, bool _apply) override { renderer_.setBrightness(_value, _apply); }
  void prepareFirstFrame(const std::function<void()>& _drawFrame) override { renderer_.prepareFirstFrame(_drawFrame); }

private:
  renderer_c& renderer_;
};

namespace {
// The background music: a streamed, looping 2-D source in the application's environment. The
// environment deletes its sources when the sound system goes (a new library chosen in the
// settings, a movie); the token tells the stream that its source went with it.
class music_source_c : public music_stream_c {
public:
  music_source_c(sound_source_c* _source, std::weak_ptr<const char> _alive)
      : source_(_source), alive_(std::move(_alive)) {}
  ~music_source_c() override {
    // Once the token has expired the environment has the source's deletion in hand, and deleting
    // it here as well would free it twice. The other methods make the same test before they touch
    // the pointer.
    if (!alive_.expired()) delete source_;
  }
  void setGain(float _gain) override {
    if (!alive_.expired()) source_->setGain(_gain);
  }
  void play() override {
    if (!alive_.expired()) source_->play();
  }

private:
  sound_source_c* source_;
  std::weak_ptr<const char> alive_;
};
}  // namespace

// The sound system as the application core sees it; it lives exactly as long as the sound system.
class app_c::sound_adapter_c : public sound_services_c {
public:
  // The token's value is never read; only its lifetime counts. This adapter holds the one strong
  // reference, so destroying the adapter expires every music stream it made.
  sound_adapter_c(sound_system_c& _system, environment_c* _environment)
      : system_(_system), environment_(_environment), alive_(std::make_shared<const char>(0)) {}
  void pause() override { system_.pause(); }
  void resume() override { system_.resume(); }
  void update() override { system_.update(); }
  std::unique_ptr<music_stream_c> createMusic(const string_c& _fileName) override {
    // Without an environment there is nothing to play in. That is the state of the first adapter
    // createSound makes, and the caller gets null.
    if (environment_ == nullptr) return nullptr;
    std::unique_ptr<sound_source_c> source(new sound_source_c(_fileName, true, true));
    if (environment_->addSource(source.get()) == nullptr) return nullptr;
    // Until addSource succeeds the unique_ptr frees the source on every way out. From here the
    // music stream deletes it while the token lives, and the environment does so otherwise.
    sound_source_c* held = source.release();
    held->setLooping(true);
    return std::unique_ptr<music_stream_c>(new music_source_c(held, alive_));
  }

private:
  sound_system_c& system_;
  environment_c* environment_;
  std::shared_ptr<const char> alive_;
};

// Makes everything in dependency order. inputSettings_ is declared ahead of actions_, so it
// already exists when it is handed over here; keep that order in the class.
app_c::app_c(app_platform_c& _platform, void* _window, const std::string& _registryPath, bool _safemode)
    : platform_(_platform), window_(_window), path_(_registryPath), actions_(inputSettings_) {
  syncInputSettings();
  try {
    loadSettings(path_);
    if (_safemode) {
      // The desktop size is not known yet, so this reset leaves width and height at 0, and
      // createRenderer then fills in the desktop mode.
      resetSettings(true, false, true);
      writeSettings(path_);
    }
    // Bindings are kept, that is, not loaded here: loadActions(true) below does it once the
    // services exist.
    createInput(true);
    createRenderer();
    createSound();
    profiler_.reset(new profiler_c());
    timer_.reset(new timer_c());
    // Written after the renderer is made, because createRenderer may have replaced a zero width or
    // height with the desktop's.
    writeSettings(path_);
    loadActions(true);
    loadAppStrings();
    loadDecals();
    // Set last, so getInstance stays null while the constructor runs and after a construction that
    // failed.
    instance_ = this;
  } catch (const std::exception&) {
    // The destructor does not run for an object whose constructor throws, so the ordered release
    // has to happen here.
    releaseAll(false);
    throw;
  }
}

app_c::~app_c() {
  // Cleared before the release, so that code run during shutdown gets null and not a half-released
  // object.
  if (instance_ == this) instance_ = nullptr;
  releaseAll(true);
}

void app_c::releaseAll(bool _report) noexcept {
  // Each step names itself for the watchdog: a shutdown held past the end request says which.
  {
    busy_with_c step("the sound system");
    releaseSound();
  }
  {
    busy_with_c step("the renderer");
    frameAdapter_.reset();
    renderer_.reset();
  }
  releaseInput();
  if (_report && profiler_ && settings_.debug.cheatsUnlocked) {
    // The function is noexcept, so an exception from the report that got out would end the process
    // before the rest is released.
    try {
      profiler_->writeReport();
    } catch (const std::exception& e) {
      std::cerr << toldText(e.what(), TOLD_LINE_BYTES) << std::endl;
    }
  }
  profiler_.reset();
  timer_.reset();
  decals_.clear();
  strings_.clear();
}

// --- Registry.

void app_c::loadSettings(const std::string& _path) {
  heldSettings_ = app_settings_store_c::load(settings_, _path);
  syncInputSettings();
}

void app_c::writeSettings(const std::string& _path) { app_settings_store_c::write(settings_, _path, &heldSettings_); }

void app_c::saveSettings(bool _settings, bool _controls) {
  if (_settings) writeSettings(path_);
  // With the controllers switched off by noAdvctrl there is no object to save from, and the stored
  // bindings stay untouched.
  if (_controls && controllers_)
    controllers_->saveToRegistry(formatString(app_settings_store_c::rootKeyFormat, path_.c_str()),
                                 input_actions_c::configVersion);
}

void app_c::resetSettings(bool _settings, bool _controls, bool _resetVideo) {
  if (_settings) {
    // The player asked for the defaults: the next write stores every value, the held ones too.
    heldSettings_.clear();
    // Inversion, sensitivity and player view belong to the controls: they survive a reset of the
    // settings alone and are reset in the _controls part below.
    const general_settings_s kept = settings_.general;
    const app_settings_s defaults;
    settings_.general = defaults.general;
    render_settings_s render = defaults.render;
    if (!_resetVideo) {
      // The video fields, width to antialiasing, stay as they are.
      render.width = settings_.render.width;
      render.height = settings_.render.height;
      render.bpp = settings_.render.bpp;
      render.frequency = settings_.render.frequency;
      render.verticalSync = settings_.render.verticalSync;
      render.stencilBuffer = settings_.render.stencilBuffer;
      render.antialiasing = settings_.render.antialiasing;
    } else {
      render.width = desktopWidth_;
      render.height = desktopHeight_;
    }
    settings_.render = render;
    settings_.sound = defaults.sound;
    settings_.debug = defaults.debug;
    settings_.general.invertXAxis = kept.invertXAxis;
    settings_.general.invertYAxis = kept.invertYAxis;
    settings_.general.mouseSensitivity = kept.mouseSensitivity;
    settings_.general.playerView = kept.playerView;
    // The level has taken over values from the old settings, so each part of it is told to read
    // them again. This must follow the assignments above.
    if (level_settings_c* level = activeLevel()) {
      level->setupPostEffects();
      level->applyViewDistance();
      level->applyDynamicLightSettings();
      level->rebuildClouds();
      level->applyWaterSettings();
      level->applyMusicVolume();
    }
  }
  if (_controls) {
    settings_.general.mouseSensitivity = 0.5f;
    settings_.general.invertXAxis = false;
    settings_.general.invertYAxis = false;
    settings_.general.playerView = 0;
    syncInputSettings();
    loadActions(false);
  }
  syncInputSettings();
}

// --- Services.

void app_c::createRenderer() {
  // The old renderer is destroyed before the new one is made, and its adapter goes first because
  // it refers to it. If creation then fails, both pointers stay null.
  frameAdapter_.reset();
  renderer_.reset();
  // Asked once, before the first renderer exists, so a later full-screen mode cannot change the
  // size that a video reset goes back to.
  if (!desktopKnown_) {
    const display_mode_s desktop = platform_.getDesktopMode();
    desktopWidth_ = desktop.width;
    desktopHeight_ = desktop.height;
    desktopKnown_ = true;
  }
  render_settings_s& r = settings_.render;
  // A zero in either dimension replaces both, and the result is kept in the settings, so the next
  // write stores a real size.
  if (r.width == 0 || r.height == 0) {
    const display_mode_s current = platform_.getDesktopMode();
    r.width = current.width;
    r.height = current.height;
  }
  renderer_params_s params;
  params.window = window_;
  params.windowed = r.onlyWin;
  if (r.verticalSync) params.flags |= renderer_params_s::flagVerticalSync;
  if (r.stencilBuffer) params.flags |= renderer_params_s::flagStencilBuffer;
  if (r.antialiasing > 0) {
    params.flags |= renderer_params_s::flagMultisample;
    // The setting is one higher than the type, because 0 means no antialiasing: setting 1 gives
    // type 0 and setting 3 gives type 2.
    params.multisampleType = r.antialiasing - 1;
  }
  // Only full screen asks for a display mode; in a window the parameters keep their default.
  if (!r.onlyWin) params.mode = display_mode_s{r.width, r.height, r.bpp, 0};
  params.performanceAnalysis = r.performanceAnalysis;
  params.referenceDevice = r.referenceDevice;
  params.softwareProcessing = r.softwareProcessing;
  params.debugVs = r.debugVs;
  params.debugPs = r.debugPs;
  renderer_ = platform_.createRenderer(params);
  if (!renderer_) throw std::runtime_error(noRendererError);
  frameAdapter_.reset(new frame_adapter_c(*renderer_));
  renderer_->setGamma(rendererGamma(r.gamma), true);
  int width = 0;
  int height = 0;
  renderer_->getWindowSize(width, height);
  // Computed from the size the window really has, not from the requested mode.
  letterbox_ = computeLetterbox(width, height);
  setFullViewport();
}

void app_c::createSound() {
  releaseSound();
  if (settings_.general.noSs) return;
  try {
    const sound_section_s& s = settings_.sound;
    sound_settings_c library;
    library.systemDll = s.systemDll;
    library.maxVoices = s.maxVoices;
    library.frequency = s.frequency;
    library.refreshFrequency = s.refreshFrequency;
    const openal_params_c params = makeOpenalParams(library);
    soundSystem_ = platform_.createSoundSystem(params);
    if (!soundSystem_) return;  // OpenAL could not start: the game runs without sound
    // A first adapter without an environment: if a later step throws, the core can still pause,
    // resume and update the sound system, and createMusic returns null. The full adapter replaces
    // it below.
    soundAdapter_.reset(new sound_adapter_c(*soundSystem_, nullptr));
    environment_.reset(new environment_c());
    // Turns decibels into a linear gain, 10^(dB / 20): 0 gives 1, -20 gives 0.1 and -40 gives
    // 0.01.
    environment_->setCutoffGain(std::pow(10.0f, s.cutOffVolume * 0.05f));
    environment_->setRollOff(s.rollOffFactor);
    environment_->setDopplerFactor(s.dopplerFactor);
    environment_->makeCurrent();
    soundAdapter_.reset(new sound_adapter_c(*soundSystem_, environment_.get()));
    listener_.reset(new sound_listener_c());
    environment_->addListener(listener_.get());
    listener_->makeCurrent();
  } catch (...) {
    // The game runs without sound, or with whatever was made before the failure.
  }
}

void app_c::releaseSound() {
  // The order matters. The adapter goes first, so music streams see their token expire before the
  // environment deletes their sources; then the listener is taken out of the environment before it
  // is destroyed, and the sound system goes last. After a partial createSound some of these are
  // null, which the test and the resets allow for.
  soundAdapter_.reset();
  if (environment_ && listener_) environment_->removeListener(listener_.get());
  listener_.reset();
  environment_.reset();
  soundSystem_.reset();
}

void app_c::createInput(bool _keepBindings) {
  // The actions hold a plain pointer to the controllers, so it is cleared before they are
  // destroyed.
  actions_.setControllers(nullptr);
  controllers_.reset();
  if (!settings_.general.noAdvctrl) {
    controllers_ = platform_.createControllers(window_);
    actions_.setControllers(controllers_.get());
  }
  if (!_keepBindings) loadActions(true);
}

void app_c::releaseInput() {
  actions_.setControllers(nullptr);
  controllers_.reset();
}

void app_c::flushResources() {
  if (renderer_) {
    renderer_->flushGeometryCache();
    renderer_->flushShaderCache();
    renderer_->flushTextureCache();
  }
  purgeImageCache();
  if (soundSystem_) {
    soundSystem_->flushBuffers();
    soundSystem_->flushBuffers();
  }
  purgeAudioCache();
}

void app_c::blackFrame() {
  if (!renderer_) return;
  // The viewport is opened to the whole window so that the letterbox bars turn black too; the
  // letterbox viewport is put back after the swap.
  renderer_->setViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  renderer_->clearBuffers(color_c(0.0f, 0.0f, 0.0f), 0.0f, true, false, false);
  renderer_->swapBuffers(true);
  setFullViewport();
}

void app_c::setFullViewport() {
  if (renderer_) renderer_->setViewport(letterbox_.x, letterbox_.y, letterbox_.width, letterbox_.height, 1.0f);
}

void app_c::shutdownServices() {
  // Must come before the releases: flushResources skips a renderer or sound system that is already
  // gone. Settings, actions, strings, profiler and timer are kept for restartServices.
  flushResources();
  releaseSound();
  frameAdapter_.reset();
  renderer_.reset();
  releaseInput();
}

void app_c::restartServices(bool _keepBindings) {
  createInput(_keepBindings);
  createRenderer();
  createSound();
}

// The current state is told before and after the change, even when only the sound library changes.
// The new values go into the settings record but are not written to the registry here.
void app_c::changeVideoAndSound(const display_mode_s* _mode, int _libraryChoice) {
  if (_mode == nullptr && _libraryChoice < 0) return;
  application_c* core = application_c::getInstance();
  app_state_c* state = core ? core->getCurrentState() : nullptr;
  if (state) state->onDeviceLost();
  if (_mode) {
    settings_.render.width = _mode->width;
    settings_.render.height = _mode->height;
    settings_.render.bpp = _mode->bpp;
    createRenderer();
  }
  if (_libraryChoice >= 0) {
    // 1 selects the system library; 0 and any higher number select the other one.
    settings_.sound.systemDll = _libraryChoice == 1;
    createSound();
  }
  if (state) state->onDeviceReset();
}

void app_c::setListener(const vec3_c& _position, const mat3x3_c& _orientation, const vec3_c& _velocity) {
  if (!listener_) return;
  listener_->setPosition(_position);
  listener_->setOrientation(_orientation);
  listener_->setVelocity(_velocity);
}

void app_c::syncRenderer() {
  if (renderer_) renderer_->syncBuffers();
}

frame_renderer_c* app_c::getRenderer() { return frameAdapter_.get(); }

sound_services_c* app_c::getSound() { return soundAdapter_.get(); }

// --- Settings with side effects.

level_settings_c* app_c::activeLevel() const {
  // A level that is set but not active is treated as none, so the setters only store their value
  // and the level has to read it when it starts.
  return level_ != nullptr && level_->isLevelActive() ? level_ : nullptr;
}

void app_c::setGamma(float _gamma) {
  settings_.render.gamma = _gamma;
  if (renderer_) renderer_->setGamma(rendererGamma(_gamma), true);
}

void app_c::setTreesFactor(float _factor) {
  settings_.render.treesFactor = _factor;
  if (level_settings_c* level = activeLevel()) level->applyDynamicLightSettings();
}

void app_c::setMusicVolume(float _volume) {
  settings_.sound.musicVolume = _volume;
  if (level_settings_c* level = activeLevel()) level->applyMusicVolume();
}

void app_c::setSoundVolume(float _volume) {
  settings_.sound.soundVolume = _volume;
  if (level_settings_c* level = activeLevel()) level->applyMusicVolume();
}

void app_c::setSpeechVolume(float _volume) {
  settings_.sound.speechVolume = _volume;
  if (level_settings_c* level = activeLevel()) level->applyMusicVolume();
}

void app_c::setMouseSensitivity(float _sensitivity) {
  settings_.general.mouseSensitivity = _sensitivity;
  syncInputSettings();
  // The actions get the sensitivity through syncInputSettings; the devices keep their own speed
  // and must be told separately.
  if (controllers_) controllers_->setMouseSpeed(mouseSpeed(_sensitivity));
}

float app_c::getViewDistance() const {
  // Undoes setViewDistance. The scale is 1 / 4500, so a far plane 2250 beyond the base gives 0.5;
  // nearer or farther planes are clamped to 0 and 1.
  const float distance = (settings_.render.cameraFcp - viewDistanceBase) * viewDistanceScale;
  return std::min(1.0f, std::max(0.0f, distance));
}

void app_c::setViewDistance(float _distance) {
  // 0 puts the far plane at the base distance and 1 at twice that. The argument is not clamped
  // here.
  settings_.render.cameraFcp = viewDistanceBase * _distance + viewDistanceBase;
  if (level_settings_c* level = activeLevel()) level->applyViewDistance();
}

int app_c::getPhysicsRate() const {
  return std::min(maxPhysicsRate, std::max(minPhysicsRate, settings_.general.physicsPf));
}

int app_c::getPhysicsSubSteps(double _elapsed) const { return countPhysicsSubSteps(_elapsed, getPhysicsRate()); }

int app_c::countPhysicsSubSteps(double _elapsed, double _rate) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also returns
  // 0. The rate test below sends NaN to the lowest rate in the same way.
  if (!(_elapsed > 0.0)) return 0;
  const double rate = _rate >= minPhysicsRate ? std::min(_rate, double(maxPhysicsRate)) : double(minPhysicsRate);
  // One sub-step more than the whole sub-step lengths the frame holds: a frame that is an exact
  // multiple of the length gets one extra, so no frame runs with fewer than it needs.
  const double steps = std::floor(_elapsed * rate) + 1.0;
  // Compared as a double before the cast, since a huge frame time would not fit an int. At rate
  // 25, 0.05 s gives floor(1.25) + 1 = 2, and 1 s gives 26, cut to 20.
  return steps >= maxPhysicsSubSteps ? maxPhysicsSubSteps : int(steps);
}

// --- Strings and input.

void app_c::loadAppStrings() { strings_.load(vfs_c::getCurrent()); }

void app_c::loadActions(bool _fromRegistry) {
  syncInputSettings();
  actions_.loadActions(_fromRegistry);
}

void app_c::updateActions(float _now) {
  syncInputSettings();
  actions_.updateActions(_now);
}

input_actions_c& app_c::getActions() {
  syncInputSettings();
  return actions_;
}

// getSettings hands out the record for direct changes, which nothing reports. The actions read
// this copy, so loadActions, updateActions and getActions refresh it first; a new input setting
// has to be added here to reach them.
void app_c::syncInputSettings() {
  inputSettings_.steersMode = settings_.general.steersMode;
  inputSettings_.invertXAxis = settings_.general.invertXAxis;
  inputSettings_.invertYAxis = settings_.general.invertYAxis;
  inputSettings_.mouseSensitivity = settings_.general.mouseSensitivity;
  inputSettings_.registryPath = path_;
}
