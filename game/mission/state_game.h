#pragma once
// The running mission: the application state "level". Activation makes the level's script state,
// its members and runs the mission script; every frame the tick advances the capped game clock in
// physics sub-steps, runs the simulation step (objects, timed script events) and draws; the mission
// ends for the menu once game time passes the end time. One instance exists at a time.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app_state.h"
#include "app/object/level_settings.h"
#include "foundation/text/string.h"
#include "game/mission/control_area.h"
#include "game/mission/level_bridges.h"
#include "game/mission/level_clock.h"
#include "game/objects/core/level_services.h"
#include "game/objects/effect_defs.h"

class application_c;
class camera_c;
class game_object_c;
class level_bullets_c;
class object_manager_c;
class render_options_c;
class render_target_c;
class scene_c;
class screen_text_c;
class script_c;
struct lua_State;

class state_game_c : public app_state_c, public level_services_c, public level_settings_c {
public:
  static constexpr const char* STATE_NAME = "level";
  static constexpr const char* MENU_STATE_NAME = "menu";
  static constexpr const char* SAVE_CONFLICT_ERROR = "Konflikt, save i multiplayer na raz!";
  static constexpr const char* MAIN_FUNCTION = "main";
  static constexpr const char* MUSIC_END_FUNCTION = "onMusicEnd";
  // The globals a respawned player's plane script sees set to true.
  static constexpr const char* PLAYER_GLOBAL = "player";
  static constexpr const char* MULTIPLAYER_GLOBAL = "multiplayer";
  static constexpr const char* PLANE_SCRIPT_EXTENSION = ".lua";
  // Input action slots the tick reads.
  static constexpr int ACTION_FIRE = 3;
  static constexpr int ACTION_OBJECTIVES = 6;
  static constexpr int ACTION_PAUSE = 8;
  static constexpr int ACTION_QUICK_SAVE = 14;
  static constexpr int ACTION_HUD_COLOUR = 24;
  static constexpr int KEY_ESCAPE = 27;
  // A mission that fails, or that the player leaves, ends this many game seconds later.
  static constexpr double FAILED_END_DELAY = 8.0;
  static constexpr double EXIT_END_DELAY = 3.0;
  // The value of the timed event that the fire action runs at once.
  static constexpr int SKIPPABLE_EVENT_VALUE = 106676;
  // The music fades and the mark of a fade-in that is not running.
  static constexpr double MUSIC_FADE_IN_TIME = 2.0;
  static constexpr double MUSIC_FADE_OUT_TIME = 0.5;
  static constexpr double NO_FADE = -666.666;
  // The default play area and how far the outer area reaches beyond it.
  static constexpr float DEFAULT_AREA_HALF_SIZE = 100.0f;
  // Loading progress of each activation step.
  static constexpr float LOADING_STEP = 0.2f;
  // The fixed effects of a level and their shared distance.
  static constexpr int FIXED_VISUAL_EFFECTS = 14;
  static constexpr int FIXED_SOUND_EFFECTS = 5;
  static constexpr float FIXED_EFFECT_DISTANCE = 35.0f;
  // The fixed visual effects of the ground effects: dust on the terrain and on the object,
  // splashes on the water and on the object.
  static constexpr int FX_TERRAIN_DUST = 0;
  static constexpr int FX_TERRAIN_DUST_OBJECT = 1;
  static constexpr int FX_WATER_SPLASH = 2;
  static constexpr int FX_WATER_SPLASH_OBJECT = 3;
  // Terrain at or below this height is water.
  static constexpr float WATER_HEIGHT = 0.1f;
  // A stopped pair of ground effects starts again no sooner than this many game seconds later.
  static constexpr double GROUND_EFFECT_PAUSE = 1.0;
  // The debug texts: this family at these sizes, with a black shadow.
  static constexpr const char* DEBUG_FONT_FAMILY = "Arial";
  static constexpr float DEBUG_FONT_SIZE = 9.0f;
  static constexpr float SMALL_DEBUG_FONT_SIZE = 7.0f;
  static constexpr float DEBUG_SHADOW_OPACITY = 0.75f;
  static constexpr float DEBUG_SHADOW_OFFSET = 0.05f;
  // The secondary view's square target: its side in pixels and its depth bits.
  static constexpr int SECONDARY_TARGET_SIZE = 256;
  static constexpr int SECONDARY_TARGET_DEPTH_BITS = 16;

  // A scheduled call of a global script function.
  struct time_event_s {
    double time;
    std::string name;
    int value;
  };
  // The ground effects of one object: dust and splash, each on the ground and on the object.
  struct ground_effect_s {
    uint32_t object = 0;
    int dust = 0, objectDust = 0, splash = 0, objectSplash = 0;
    double splashTime = 0.0, dustTime = 0.0;
  };
  struct debug_text_s {
    float x, y;
    std::string text;
  };

  // Registers "level" with the application core (which must exist) and, when the application
  // object exists, with it for setting changes.
  explicit state_game_c(level_bridges_s _bridges = {});
  ~state_game_c() override;

  // The one level state, null outside its lifetime.
  static state_game_c* instance;

  // Clears the record without deleting anything (run after a deactivation).
  void reset();

  // _parameter: the mission script path as text; null is an empty path.
  void activate(void* _parameter) override;
  void deactivate() override;
  void tick(double _now) override;
  void setInactive(bool _inactive) override;
  // The application is about to delete its sound environment (and the sources in it): the
  // effects, the heads-up display and the music take their sources back first.
  void onDeviceLost() override;

  // --- Mission flow (the script's calls).
  void missionFailed();
  void missionSucceeded() { missionWon_ = true; }
  void exitMission();
  void pause(bool _on);
  // Schedules the global function _name to be called with _value once game time passes _time.
  void timeEvent(double _time, const char* _name, int _value);
  void addDebugText(float _x, float _y, const char* _text) override;

  // --- The heads-up display's messages and objectives (the script's calls); each does nothing
  // (or gives 0) without a display.
  // Queues a message with the speaker found by its uid (none for 0 or an unknown or killed unit);
  // 0 without calling the display when the text is null or empty.
  int message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech, float _duration,
              int _kind = 0, int _repeatLimit = 0, const char* _onEnd = nullptr, double _waitLimit = 5.0,
              uint32_t _speakerId = 0);
  void clearCurrentMessages();
  void removeObjective(int _id);
  void removeAllObjectives();
  // Only while the mission is not over and the level script exists.
  void repeatObjectives(bool _force);
  // Runs the pending skippable event (value SKIPPABLE_EVENT_VALUE) now, taking it off the list.
  void fireSkippableEvent();
  bool hasSkippableEvent() const { return skippableEvent_ != nullptr; }
  // Writes a quick save: only in a campaign mission that is neither over nor won.
  void quickSave();
  // The sub-step length: 0 turns sub-stepping off. The play area sets 1 / the physics rate.
  void setSubStepLength(double _length) { clock_.setSubStepLength(_length); }
  double getSubStepLength() const override { return clock_.subStepLength; }
  // The terrain height at (x, z): the level's minimal height until terrain exists.
  float getTerrainHeightAt(float _x, float _z) const;
  void setMinimalHeight(float _height) { minimalHeight_ = _height; }
  float getMinimalHeight() const { return minimalHeight_; }
  // The physics world of the play area (null before it is set up).
  void setWorld(std::unique_ptr<level_world_c> _world) { world_ = std::move(_world); }
  // Multiplayer: the game time at which the local player is spawned again (0 for none).
  void setRespawnTime(double _time) { respawnTime_ = _time; }
  double getRespawnTime() const { return respawnTime_; }
  // The secondary view (view 1) is drawn this frame; the views set it.
  void setSecondaryActive(bool _on) { secondaryActive_ = _on; }
  bool isSecondaryActive() const { return secondaryActive_; }
  // A camera animation holds view 0 and freezes game time.
  void setCameraAnimation(bool _on) { clock_.cameraAnimation = _on; }
  bool isCameraAnimation() const { return clock_.cameraAnimation; }
  // The music track now playing (owned by the caller, which keeps it while set); null for none.
  void setMusic(level_music_track_c* _track);
  // Starts fading the playing track out.
  void fadeoutMusic();

  // The ground-effect entry of _object: the existing one, or a new zeroed one (null for no object).
  ground_effect_s* addGroundEffects(game_object_c* _object);
  const std::list<ground_effect_s>& getGroundEffects() const { return groundEffects_; }
  // Raises dust or splashes under every registered object close above the ground.
  void updateGroundEffects();

  // One simulation step: objects, timed events, control areas, then the bullets.
  void updateControlPoints(double _gameTime, double _step);

  // --- Control areas (made by the scene loading, kept until deactivation).
  // Adds the area of a control point; a second point of the same name (ignoring case) replaces
  // the first. Returns the area.
  control_area_c* addControlArea(control_point_c _point);
  control_area_c* findControlArea(const std::string& _name) const;
  // The object that areas without a category mask watch (null for none).
  void setControlPointsDefault(game_object_c* _object);
  game_object_c* getControlPointObject() const;

  // --- level_services_c.
  double getGameTime() const override { return clock_.gameTime; }
  int getTickCount() const override { return app_state_c::getTickCount(); }
  bool getViewCameraPosition(vec3_c& _position) const override;
  script_c* getScript() override { return levelScript_.get(); }
  bool isMissionOver() const override { return missionOver_; }
  bool hasSession() const override { return session_ != nullptr; }
  players_c* getPlayers() override { return nullptr; }

  // --- level_settings_c.
  bool isLevelActive() const override { return app_state_c::getTickCount() >= 0; }
  void setupPostEffects() override { frame().setupPostEffects(); }
  void applyViewDistance() override { frame().applyViewDistance(); }
  void applyDynamicLightSettings() override { frame().applyDynamicLightSettings(); }
  void rebuildClouds() override { frame().rebuildClouds(); }
  void applyWaterSettings() override { frame().applyWaterSettings(); }
  void applyMusicVolume() override;

  // --- Read access.
  const level_clock_c& getClock() const { return clock_; }
  level_clock_c& getClock() { return clock_; }
  bool isMissionWon() const { return missionWon_; }
  double getEndTime() const { return endTime_; }
  bool isPaused() const { return clock_.paused; }
  bool isIngameMenuShown() const { return inGameMenuShown_; }
  lua_State* getLuaState() const { return luaState_; }
  object_manager_c* getObjects() const { return objects_.get(); }
  level_hud_c* getHud() const { return hud_.get(); }
  level_ingame_menu_c* getIngameMenu() const { return ingameMenu_.get(); }
  level_session_c* getSession() const { return session_.get(); }
  level_bullets_c* getBullets() const { return bullets_.get(); }
  level_effects_c* getEffects() const override { return fx_.get(); }
  level_world_c* getWorld() const { return world_.get(); }
  // The level's scene root, made by activation (null before).
  scene_c* getScene() const { return scene_.get(); }
  // The camera of view 0 or 1 (null when the view has none).
  camera_c* getViewCamera(int _view) const;
  // The secondary view's target, made by activation when the secondary camera is on.
  render_target_c* getSecondaryTarget() const { return secondaryTarget_.get(); }
  // A share of the target for whatever shows the secondary view (the display's monitor), so the
  // target lives as long as its last holder.
  std::shared_ptr<render_target_c> shareSecondaryTarget() const { return secondaryTarget_; }
  // The render options of view 0 for the detail setting _lodQuality and the debug flags.
  static render_options_c renderOptions(int _lodQuality, bool _wireframe, bool _boxes);
  const std::list<time_event_s>& getTimeEvents() const { return timeEvents_; }
  const std::vector<debug_text_s>& getDebugTexts() const { return debugTexts_; }
  bool isCampaignMission() const { return campaignMission_; }
  void setCampaignMission(bool _campaign) { campaignMission_ = _campaign; }
  // The debug text drawers, made by activation (null before).
  screen_text_c* getDebugFont() const { return debugFont_.get(); }
  screen_text_c* getSmallDebugFont() const { return smallDebugFont_.get(); }
  vfx_def_c& getFixedVisual(int _index) { return fixedVisuals_[_index]; }
  sfx_def_c& getFixedSound(int _index) { return fixedSounds_[_index]; }

private:
  level_frame_c& frame() { return bridges_.frame ? *bridges_.frame : plainFrame_; }
  level_debug_c& debug() { return bridges_.debug ? *bridges_.debug : plainDebug_; }
  // The frame from the base tick to the brightness; false when the in-game menu ended it.
  bool runFrame(double _now, application_c* core);
  // Runs the sub-steps of the frame; false when the state was left.
  void runSubSteps(const level_clock_c::frame_s& _frame, double _now);
  // Moves the cameras once a frame; _ticks is the tick count.
  void updateViews(int _ticks, application_c* _core);
  // Puts the application's listener at the view-0 camera with the velocity of view 0's object,
  // or far away while the game is frozen.
  void updateListener();
  // Clears the depth of the secondary view's target; false when there is none to draw into.
  bool clearSecondaryTarget();
  // Draws the scene through the view-1 camera into the secondary target.
  void renderSecondaryView(render_options_c _options);
  void onPauseAction();
  void onEscape();
  // Ends a camera animation: view 0 goes back to the object it held before.
  void returnViewFromAnimation(level_views_c& _views);
  // Spawns the local player of a network game again and gives it view 0.
  void respawn();
  void updateMusic(double _now);
  void scheduleEnd(double _delay);
  // Calls the level script's global _name when it is a function; _push pushes the arguments and
  // returns their count.
  void callScript(const char* _name, int (*_push)(lua_State*, const void*), const void* _data);
  void runTimeEvents(double _gameTime);
  void updateControlArea(control_area_c& _area);
  // Calls _format's two callbacks (with the object's name, then without) for an entry.
  void callAreaCallbacks(const char* _prefix, const control_area_c& _area, const control_area_c::entry_s& _entry);
  void releaseMembers() noexcept;
  // Places or starts the pair (_ground at the terrain, _onObject at the object) of a wanted effect.
  void placeGroundPair(int& _groundUid, int _groundDef, int& _objectUid, int _objectDef, const vec3_c& _position,
                       float _terrain);
  void stopGroundPair(int& _groundUid, int& _objectUid, double& _time);

  level_bridges_s bridges_;
  level_frame_c plainFrame_;
  level_debug_c plainDebug_;

  bool campaignMission_ = false;
  lua_State* luaState_ = nullptr;
  std::unique_ptr<script_c> levelScript_;
  bool missionOver_ = false;
  bool missionWon_ = false;
  double endTime_ = 0.0;
  level_clock_c clock_;
  bool inGameMenuShown_ = false;
  bool pausedBeforeFocusLoss_ = false;
  float minimalHeight_ = 0.0f;
  std::unique_ptr<level_world_c> world_;
  std::unique_ptr<object_manager_c> objects_;
  std::unique_ptr<level_hud_c> hud_;
  std::unique_ptr<level_ingame_menu_c> ingameMenu_;
  std::unique_ptr<level_session_c> session_;
  std::unique_ptr<level_bullets_c> bullets_;
  std::unique_ptr<scene_c> scene_;
  std::shared_ptr<render_target_c> secondaryTarget_;
  bool secondaryActive_ = false;
  struct no_case_less_s {
    bool operator()(const std::string& _a, const std::string& _b) const { return lessNoCase(_a, _b); }
  };
  std::map<std::string, std::unique_ptr<control_area_c>, no_case_less_s> controlAreas_;
  // By uid, so that an object deleted meanwhile is simply not found.
  uint32_t controlPointObject_ = 0;
  double respawnTime_ = 0.0;
  vfx_def_c fixedVisuals_[FIXED_VISUAL_EFFECTS];
  sfx_def_c fixedSounds_[FIXED_SOUND_EFFECTS];
  float groundEffectDistance_ = FIXED_EFFECT_DISTANCE;
  std::list<ground_effect_s> groundEffects_;
  std::unique_ptr<level_effects_c> fx_;
  float rainDistance_ = FIXED_EFFECT_DISTANCE;
  level_music_track_c* music_ = nullptr;
  level_music_track_c* fadingMusic_ = nullptr;
  double musicFadeInTime_ = MUSIC_FADE_IN_TIME;
  double musicFadeInStart_ = NO_FADE;
  double musicFadeOutTime_ = MUSIC_FADE_OUT_TIME;
  double musicFadeOutStart_ = 0.0;
  std::list<time_event_s> timeEvents_;
  time_event_s* skippableEvent_ = nullptr;
  std::vector<debug_text_s> debugTexts_;
  std::unique_ptr<screen_text_c> debugFont_;
  std::unique_ptr<screen_text_c> smallDebugFont_;
  double nextFpsSample_ = 1.0;
};
