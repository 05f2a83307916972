#pragma once
// The running mission: the application state "level". Activation makes the level's script state,
// its members and runs the mission script; every frame the tick advances the capped game clock in
// physics sub-steps, runs the simulation step (objects, timed script events) and draws; the mission
// ends for the menu once game time passes the end time. One instance exists at a time.

#include <initializer_list>
#include <list>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/app_state.h"
#include "app/object/level_settings.h"
#include "foundation/text/string.h"
#include "game/ai/ai_level.h"
#include "game/mission/control_area.h"
#include "game/mission/level_bridges.h"
#include "game/mission/level_clock.h"
#include "game/mission/level_scene.h"
#include "game/mission/level_tables.h"
#include "game/mission/once_line.h"
#include "game/mission/script_values.h"
#include "game/mission/music_track.h"
#include "game/mission/ray_sensors.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/passability.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/effect_defs.h"
#include "game/objects/weapons/weapon_library.h"
#include "scene/scene.h"
#include "game/objects/object_collisions.h"
#include "game/objects/weapons/weapon_library.h"

class application_c;
class camera_c;
class collider_c;
class entity_c;
class game_object_c;
class level_bullets_c;
class level_music_source_c;
class maneuvres_library_c;
class null_object_c;
class shader_c;
class vegetation_c;
class water_surface_c;
class parameter_object_c;
class parameter_scene_c;
class object_manager_c;
class render_options_c;
class render_target_c;
class scene_c;
class screen_text_c;
class terrain_c;
class script_c;
class save_archive_c;
struct lua_State;

class state_game_c : public app_state_c, public level_services_c, public level_settings_c, public ai_level_c {
public:
  static constexpr const char* STATE_NAME = "level";
  static constexpr const char* MENU_STATE_NAME = "menu";
  // The network messages of the local player's plane: its motion, its gun trigger, its flight state.
  static constexpr uint16_t UNIT_STATE_MESSAGE = 260, FIRING_MESSAGE = 262, FLIGHT_STATE_MESSAGE = 271;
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
  // effects, the units' sound sets, the heads-up display and the music take their sources back
  // first.
  void onDeviceLost() override;

  // --- Mission flow (the script's calls).
  void missionFailed();
  void missionSucceeded() { missionWon_ = true; }
  // The debug mode's win: a campaign mission is recorded as won in the pilot profile, the
  // mission is won and over, ends _endDelay game seconds later (unless an end is already
  // scheduled) and the game goes on unpaused.
  void winMissionNow(double _endDelay);
  // The game time and the length of the last sub-step, in seconds.
  double getCurrentTime() const { return clock_.gameTime; }
  double getDeltaTime() const { return clock_.step; }
  void exitMission();
  void pause(bool _on);
  // Schedules the global function _name to be called with _value once game time passes the game
  // time now plus _delay; the value SKIPPABLE_EVENT_VALUE makes it the skippable event. What the
  // level keeps for a script is bounded: a name longer than MAX_TIME_EVENT_NAME bytes, or an event
  // past the MAX_TIME_EVENTS waiting, throws std::length_error (a script error to the caller) and
  // schedules nothing. A delay not finite or past the world's bound (takesValues) schedules
  // nothing either, told once a level: such an event would wait and never fire.
  static constexpr size_t MAX_TIME_EVENT_NAME = 256;
  static constexpr size_t MAX_TIME_EVENTS = 4096;
  static constexpr const char* TIME_EVENT_NAME_TOO_LONG = "timeEvent: a function name of %zu bytes is longer than %zu";
  static constexpr const char* TOO_MANY_TIME_EVENTS = "timeEvent: %zu events are waiting, the most a level keeps";
  void timeEvent(const char* _name, double _delay, int _value);
  // Throws the error of timeEvent when an event with a name of _nameLength bytes is past the
  // bounds (a saved game's events are kept within the same).
  void checkTimeEventRoom(size_t _nameLength) const;
  void addDebugText(float _x, float _y, const char* _text) override;
  bool showsObjectStats(uint32_t _type) const override;

  // Runs the pending skippable event (value SKIPPABLE_EVENT_VALUE) now, taking it off the list.
  void fireSkippableEvent();
  bool hasSkippableEvent() const { return skippableEvent_ != nullptr; }
  // Writes a quick save through the quick-save bridge: only in a campaign mission that is neither
  // over nor won. A failure (a full disk, a missing folder) is written to the error stream as
  // QUICK_SAVE_FAILED_LINE and shown on the screen, and the mission goes on.
  void quickSave();
  // Saves the game into slot _slot of the pilot profile through the save bridge: true when the
  // save was written. A failure (a full disk, a folder that cannot be written, a save past its
  // bound, no bridge) is written to the error stream with SAVE_FAILED_LINE, once a level for each
  // reason, and shown on the screen unless the report of an earlier one may still be waiting or
  // showing; the answer is false and the mission goes on. A slot outside the save list writes
  // nothing: it is refused with one line a level naming the script (tellRefused) and nothing on
  // the screen. Nothing is thrown.
  bool save(int _slot);
  // The sub-step length: 0 turns sub-stepping off. The play area sets 1 / the physics rate.
  void setSubStepLength(double _length) { clock_.setSubStepLength(_length); }
  double getSubStepLength() const override { return clock_.subStepLength; }
  // The terrain height at (x, z): the level's minimal height until terrain exists.
  float getTerrainHeightAt(float _x, float _z) const override;
  void setMinimalHeight(float _height)
  {
    if (takesValues("setMinimalHeight", {_height})) minimalHeight_ = _height;
  }
  float getMinimalHeight() const { return minimalHeight_; }
  // The physics world of the play area (null before it is set up).
  void setWorld(std::unique_ptr<level_world_c> _world) { world_ = std::move(_world); }
  // Multiplayer: the game time at which the local player is spawned again (0 for none).
  void setRespawnTime(double _time) { respawnTime_ = _time; }
  double getRespawnTime() const { return respawnTime_; }
  // The secondary view (view 1) is drawn this frame.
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
  // Lets the object's running ground effects finish and drops its entry.
  void removeGroundEffects(game_object_c* _object);
  // The level's flying players are its ground-effect entries: a plane in flight gets one, a plane that
  // lands (or any object leaving) loses it with its effects.
  void registerFlyingPlayer(game_object_c* _plane) override { addGroundEffects(_plane); }
  void unregisterFlyingPlayer(game_object_c* _object) override { removeGroundEffects(_object); }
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
  double getFrameStep() const override { return clock_.step; }
  int getTickCount() const override { return app_state_c::getTickCount(); }
  bool getViewCameraPosition(vec3_c& _position) const override;
  script_c* getScript() override { return levelScript_.get(); }
  bool isMissionOver() const override { return missionOver_; }
  bool hasSession() const override { return session_ != nullptr; }
  // The pilot-profile manager, when there is one.
  pilot_statistics_c* getPlayers() override;
  // The pilot profile's selected decal (empty without the bridge).
  std::string getSelectedDecal() const override;
  object_manager_c* getObjectManager() override { return objects_.get(); }
  object_collisions_c* getCollisions() override { return &collisions_; }
  bullet_manager_c* getBulletManager() override;
  // The game objects' models go into the level scene with everything else the level draws.
  aggregate_c* getObjectScene() override;
  world_c* getPhysicsWorld() override { return world_ ? world_->getPhysicsWorld() : nullptr; }
  // The level's weapon and machine-gun types: filled from the level's data script while the play
  // area is set up, emptied when the mission ends.
  const weapon_library_c* getWeaponLibrary() const override { return &weaponLibrary_; }
  weapon_library_c* getWeaponLibrary() { return &weaponLibrary_; }
  bool hasSoundSystem() const override;
  GameNetManager* getNetManager() override { return session_ ? session_->getNetManager() : nullptr; }

  // --- Play area and level tables (game_area.cpp).
  static constexpr const char* GAME_AREA_TWICE_ERROR = "gameArea() called 2nd time!";
  static constexpr const char* WRONG_GAME_AREA_ERROR = "Wrong game area";
  static constexpr const char* INITIALIZE_FILE = "levels/initialize.lua";
  static constexpr const char* VFX_CACHE_GLOBAL = "vfx_cache";
  static constexpr const char* GLOBAL_EFFECTS_GLOBAL = "global_effects";
  static constexpr const char* ROADS_GLOBAL = "roads";
  static constexpr const char* TERRAIN_PATCHES_GLOBAL = "terrain_patches";
  static constexpr float MIN_GAME_AREA_SIZE = 1000.0f;
  // How far the outer area reaches beyond the game area, across and up.
  static constexpr float OUTER_AREA_MARGIN = 1000.0f;
  static constexpr float OUTER_AREA_HEIGHT_MARGIN = 500.0f;
  static constexpr float DEFAULT_BERSERK_FADEIN = 0.3f;
  // What "berserk_fadeout_speed" gives when the tables leave it out.
  static constexpr float DEFAULT_BERSERK_FADEOUT = 0.5f;
  // The fade-out speed of a level that has not read the tables (no gameArea yet, or never).
  static constexpr float RESET_BERSERK_FADEOUT = 1.0f;
  // The play-area value kept for the save before gameArea gives one (gameArea's own default too).
  static constexpr int DEFAULT_GAME_AREA_VALUE = 6;
  // What "berserk_texture" gives when the tables leave it out; a level that has not read the
  // tables has no berserk texture.
  static constexpr const char* DEFAULT_BERSERK_TEXTURE = "hud/maska.dds";
  // The names of the fixed effects' tables, in the order of the fixed effects; the last five with
  // a sound are FX_FIRST_WITH_SOUND to FX_FIRST_WITH_SOUND + 4.
  static const char* const FIXED_EFFECT_NAMES[FIXED_VISUAL_EFFECTS];
  static constexpr int FX_FIRST_WITH_SOUND = 6;

  // Fixes the play area (each side at least 1000 long), makes the physics world and reads the
  // shared level tables of INITIALIZE_FILE. Throws std::runtime_error on a second call or a
  // smaller box; errors of the tables' script propagate.
  void gameArea(const vec3_c& _min, const vec3_c& _max, int _value = DEFAULT_GAME_AREA_VALUE);
  bool getGameArea(vec3_c& _min, vec3_c& _max) const override;
  // The level's box is its game area.
  bool getLevelBox(vec3_c& _min, vec3_c& _max) const override { return getGameArea(_min, _max); }
  bool getPlayerArea(vec3_c& _min, vec3_c& _max) const override;
  // The corners themselves (a later gameArea or playerGameArea changes what they hold); before
  // gameArea the box of DEFAULT_AREA_HALF_SIZE around the origin.
  const vec3_c& getGameAreaMin() const { return gameAreaMin_; }
  const vec3_c& getGameAreaMax() const { return gameAreaMax_; }
  const vec3_c& getPlayerGameAreaMin() const { return playerAreaMin_; }
  const vec3_c& getPlayerGameAreaMax() const { return playerAreaMax_; }
  bool getOuterArea(vec3_c& _min, vec3_c& _max) const;
  int getGameAreaValue() const { return gameAreaValue_; }
  const std::vector<road_definition_s>& getRoads() const { return roads_; }
  const std::vector<patch_definition_s>& getPatchDefinitions() const { return patchDefinitions_; }
  float getBerserkFadeinSpeed() const override { return berserkFadeIn_; }
  float getBerserkFadeoutSpeed() const override { return berserkFadeOut_; }
  const std::string& getBerserkTexture() const { return berserkTexture_; }
  // Made when the level is entered, deleted when it is left.
  maneuvres_library_c* getManeuvresLibrary() const override { return maneuvres_.get(); }
  // The sound definition of a fixed effect with a sound (FX_FIRST_WITH_SOUND and the four after).
  static int fixedSoundIndex(int _visual) { return _visual - FX_FIRST_WITH_SOUND; }

  // --- Post effects and detail settings (post_effects.cpp).
  static constexpr const char* HEAT_EFFECT = "fx/heat.fx";
  static constexpr const char* GLOW_EFFECT = "fx/glow.fx";
  static constexpr const char* BERSERK_EFFECT = "fx/berserk.fx";
  static constexpr const char* RADIAL_BLUR_EFFECT = "fx/radial_blur.fx";
  static constexpr const char* BERSERK_TEXTURE_PARAMETER = "berserk_texture";
  static constexpr const char* BERSERK_LEVEL_PARAMETER = "berserk_level";
  static constexpr const char* BLUR_AMOUNT_PARAMETER = "blur_amount";
  // One effect file of the chain and the effect made for it (null while switched off).
  struct post_effect_s {
    std::string file;
    std::unique_ptr<shader_c> effect;
  };
  // A forest or grass of the level's scene files.
  struct vegetation_s {
    vegetation_c* forest;
    bool grass;
  };
  // A water sheet of addWater.
  struct water_record_s {
    std::string mask;
    float size;
    std::string effect;
    // Owned by the level's scene.
    null_object_c* object;
  };
  void setBerserkLevel(float _level) override;
  float getBerserkLevel() const override { return berserkLevel_; }
  void setRadialBlur(float _amount) override;
  float getRadialBlur() const override { return radialBlur_; }
  // The effect of the first entry of that file (any letter case); null when none or not made.
  shader_c* findPostEffect(const char* _file) const;
  const std::vector<post_effect_s>& getPostEffects() const { return postEffects_; }
  void applyForestSettings();
  // Forests are added by the scene loading, which keeps them in the level's content.
  void addVegetation(vegetation_c* _forest, bool _grass) { vegetation_.push_back({_forest, _grass}); }
  // Every forest updated for the view-0 camera; the counts of trees placed and tree objects shown
  // are summed for the frame statistics.
  void updateVegetation();
  int getTreeCount() const { return treeCount_; }
  int getTreeObjectCount() const { return treeObjectCount_; }
  // The water surface of the ambient scene (null for none).
  water_surface_c* getWaterSurface() const { return water_.get(); }
  void setWaterSurface(std::unique_ptr<water_surface_c> _water);
  const std::vector<water_record_s>& getWaters() const { return waters_; }

  // --- Ambient scene, water sheets and music tracks (ambient_scene.cpp).
  static constexpr const char* WATER_OBJECT_PREFIX = "water";
  // The sun is never lower than this pitch (radians).
  static constexpr float MIN_SUN_PITCH = 0.2617994f;
  static constexpr float AMBIENT_SHADOW_INTENSITY = 0.3f;
  static constexpr float MIN_WATER_SIZE = 10.0f;
  // A mask pixel at or above this value is water.
  static constexpr uint8_t WATER_MASK_THRESHOLD = 128;
  static constexpr int FIRST_MUSIC_ID = 10;
  // A music track of loadMusic.
  struct music_track_s {
    int id;
    std::unique_ptr<level_music_source_c> track;
    std::string path;
  };
  // Takes lights, maps, pre-process effects, water, flares, static scenery and fog from the scene
  // file _path; the water's waves run at _wavesHeading. Errors of the scene file propagate.
  void loadAmbientScene(const char* _path, float _wavesHeading);
  // A flat water sheet of _size over the cells of the mask image whose pixel is at least
  // WATER_MASK_THRESHOLD, drawn with the effect _effect. Nothing for an empty path or effect or a
  // size below MIN_WATER_SIZE. A level holds at most MAX_WATERS sheets: one more is
  // std::length_error TOO_MANY_WATERS (a script error, or a failed load) before its mask is read.
  static constexpr size_t MAX_WATERS = 16;
  static constexpr const char* TOO_MANY_WATERS = "addWater: a level holds at most %zu water sheets";
  void addWater(const char* _mask, float _size, const char* _effect);
  // Adds a silent, looping music track of the file; its id, or 0 for an empty path or without
  // the application's sound environment. A level holds at most MAX_MUSIC_TRACKS: one more is
  // std::length_error TOO_MANY_MUSIC_TRACKS (a script error, or a failed load) before it is opened.
  static constexpr size_t MAX_MUSIC_TRACKS = 64;
  static constexpr const char* TOO_MANY_MUSIC_TRACKS = "loadMusic: a level holds at most %zu music tracks";
  int loadMusic(const char* _path);
  // The track of that id (null for none).
  level_music_source_c* getMusicTrack(int _id) const;
  const std::vector<music_track_s>& getMusicTracks() const { return musicTracks_; }
  const std::string& getAmbientSceneName() const { return ambientSceneName_; }
  // A level loads at most MAX_AMBIENT_SCENES ambient scenes (the shipped levels one each): each
  // adds its objects and effects to the level's scene, so one more is not loaded, told once a level.
  static constexpr int MAX_AMBIENT_SCENES = 16;
  static constexpr const char* TOO_MANY_AMBIENT_SCENES =
      "the level already loaded %d ambient scenes, the most it may; \"%s\" is not loaded";
  // The direction of the ambient scene's first light as the file gave it.
  const vec3_c& getSunDirection() const { return sunDirection_; }
  const std::vector<null_object_c*>& getSunObjects() const { return sunObjects_; }
  const std::vector<null_object_c*>& getStatics() const { return statics_; }

  // --- level_settings_c.
  bool isLevelActive() const override { return app_state_c::getTickCount() >= 0; }
  void setupPostEffects() override;
  void applyViewDistance() override;
  void applyDynamicLightSettings() override { frame().applyDynamicLightSettings(); }
  void rebuildClouds() override;
  void applyWaterSettings() override;
  void applyMusicVolume() override;

  // --- Level services (game/mission/services/). Script methods take a bool view: true for slot 1.
  // The fixed effect that rain starts.
  static constexpr int FX_RAIN = 13;
  static constexpr int MESSAGE_PAUSE_ON = 50;
  static constexpr int MESSAGE_PAUSE_OFF = 51;
  static constexpr double SECONDARY_VIEW_HOLD = 2.0;
  // A view is not moved again within this many seconds of its view time (unless forced or asked).
  static constexpr double MIN_VIEW_UPDATE_STEP = 0.001;
  static constexpr float DEFAULT_HUD_MAP_VALUE = 7000.0f;
  static constexpr double RESPAWN_DELAY = 5.0;
  static constexpr const char* CAMERA_TARGET_NAME = "camera_target";
  // The fog distances of the level hold for this far clipping distance.
  static constexpr float FOG_REFERENCE_DISTANCE = 9000.0f;
  static constexpr float EASY_MODE_FACTOR = 0.1f;
  // One view slot: its game camera, the unit it follows, the entity of that unit the camera looks
  // at, the unit it goes back to after a camera animation, the unit an animation aims at (units by
  // uid, so that one deleted meanwhile is simply not found) and the game time of its last update.
  struct view_slot_s {
    std::unique_ptr<level_camera_c> camera;
    uint32_t object = 0;
    entity_c* lookAt = nullptr;
    uint32_t returnObject = 0;
    uint32_t target = 0;
    double lastUpdate = 0.0;
  };

  // Mission.
  int getDifficultyLevel() const override;
  bool canSave() const { return campaignMission_ && !missionOver_ && !missionWon_; }
  // Views.
  level_camera_c* getView(int _slot) const;
  camera_c* getViewCamera(int _slot) override;
  // The unit attached to the slot (null for none or a unit that is gone).
  game_object_c* getViewObject(int _slot) const override;
  unit_camera_c* getUnitCamera(int _slot) override;
  entity_c* getViewLookAt(int _slot) const { return views_[_slot & 1].lookAt; }
  // The unit the slot goes back to after a camera animation, and the unit an animation aims at
  // (null for none or a unit that is gone).
  game_object_c* getViewReturnObject(int _slot) const;
  game_object_c* getViewTarget(int _slot) const;
  // The game time of the slot's last update; a restored level sets it.
  double getViewUpdateTime(int _slot) const { return views_[_slot & 1].lastUpdate; }
  void setViewUpdateTime(int _slot, double _time) { views_[_slot & 1].lastUpdate = _time; }
  double getSecondaryViewHoldTime() const { return secondaryViewHold_; }
  // Moves the view's game camera on to _time (forced: placed at once, without easing, and the
  // slot's update time kept).
  void updateView(double _time, int _view, bool _force);
  void resetView(int _slot);
  void setTrackCamera(game_object_c* _object, const vec3_c& _point, bool _view) override;
  // The view follows _object; without _force only a view that follows nothing and aims at nothing.
  void setFollowCamera(game_object_c* _object, bool _view, bool _force) override;
  // Ends the view's camera animation: the target is dropped and the view goes back to its return
  // object, in follow mode as setFollowCamera and in track mode as setTrackCamera at the game
  // camera's track point.
  void stopAnimation(bool _view);
  // Aims the view at _target; the unit it followed becomes its return object.
  void cameraSetTarget(game_object_c* _target, bool _view);
  // Aims the view at _target (as cameraSetTarget) and runs the rotation and move paths over
  // _duration seconds; a cut-scene on view 0 holds the game.
  void cameraAnimate(game_object_c* _target, const hpb_c& _fromAngles, const hpb_c& _toAngles, const vec3_c& _from,
                     const vec3_c& _to, float _duration, bool _cutScene, bool _view);
  // cameraAnimate at the followed unit, only when the view has no return object and the unit is
  // gone or without energy.
  void cameraAnimateCurrent(const hpb_c& _fromAngles, const hpb_c& _toAngles, const vec3_c& _from, const vec3_c& _to,
                            float _duration, bool _cutScene, bool _view);
  // A camera at _position looking along _direction: turned by the player (first-person) or fixed.
  void setFPPCamera(const vec3_c& _position, const vec3_c& _direction, bool _view);
  void setStationaryCamera(const vec3_c& _position, const vec3_c& _direction, bool _view);
  // A unit goes: the views let it go (view 1 stays shown SECONDARY_VIEW_HOLD more seconds) and
  // its ground effects finish.
  void onObjectDeleted(game_object_c* _object);
  void shakeCamera(float _duration, float _strength) override;
  void cameraStartMovePath(bool _cutScene, bool _view, bool _spline);
  void cameraStartRotationPath(int _mode, bool _cutScene, bool _view, bool _spline);
  void cameraStartFOVPath(bool _cutScene, bool _view, bool _spline);
  // A path key past the camera track's bound (camera_track_t::MAX_KEYS) is not added, told in one
  // line a level for each call (the level script's file, then TOO_MANY_PATH_KEYS with the call).
  static constexpr const char* TOO_MANY_PATH_KEYS = "%s: the camera's path already holds %zu keys, the most it keeps";
  void cameraAddMovePath(const vec3_c& _position, float _step, int _curve, bool _view);
  // Tells the refusal of _call when a key was not _added.
  void keyAdded(bool _added, const char* _call);
  void cameraAddRotationPath(const vec3_c& _angles, float _step, int _curve, bool _view);
  void cameraAddFOVPath(float _fov, float _step, int _curve, bool _view);
  void cameraSetFOV(float _fov, bool _view);
  float cameraGetFOV(bool _view) const;
  void cameraClearPaths(bool _position, bool _rotation, bool _fov, bool _view);
  // Objects and bullets.
  game_object_c* getGameObject(uint32_t _uid) const;
  // A script's unit. A level holds at most MAX_LEVEL_OBJECTS units when its script (createObject,
  // loadSceAndGetFirstObject) or a unit (its children, a parachute's landing, a generator, a
  // carrier's deck) makes one more: past that, nothing is made and null goes back, and the level
  // goes on; the first refusal of a level, whichever its route, is told in one line,
  // the level script's file and then TOO_MANY_OBJECTS with the route and the units held (more
  // than the bound once units made on other roads, a weapon's missiles, came on top).
  static constexpr size_t MAX_LEVEL_OBJECTS = 512;
  static constexpr const char* TOO_MANY_OBJECTS =
      "%s: the level already holds %zu units, and makes none while it holds %zu or more";
  bool hasRoomForUnit(const char* _route) override;
  // Every place, direction, angle, turn and number a level script hands a service is checked where
  // it enters (script_values.h): a call with one not fit is not carried out (a making call gives
  // nothing back), the first refusal of each call in a level told in one line, the level script's
  // file and then BAD_SCRIPT_VALUE with the call. True when the values are taken.
  static constexpr const char* BAD_SCRIPT_VALUE =
      "%s: a number not finite or past %g, or a turn that is not a rotation, is not taken; the call does nothing";
  bool takesValues(const char* _call, std::initializer_list<script_value_c> _values);
  // The running level's check (takesValues); outside a level the same check, silent. What the
  // script packages call for a unit's, a manoeuvre's or the level's numbers.
  static bool levelTakesValues(const char* _call, std::initializer_list<script_value_c> _values)
  {
    return instance ? instance->takesValues(_call, _values) : scriptValuesFit(_values);
  }
  void tellRefused(const char* _call, const std::string& _why) override;
  game_object_c* createObject(const char* _name, const char* _scriptFile, const vec3_c* _position,
                              const mat3x3_c* _orientation, const hpb_c* _rotation, int _iff, float _energy,
                              const vec3_c* _linear, const vec3_c* _angular);
  // A round the level's script fires: none while MAX_SCRIPT_BULLETS rounds (the units' and the
  // script's) are in flight, told once a level.
  static constexpr size_t MAX_SCRIPT_BULLETS = 8192;
  static constexpr const char* TOO_MANY_BULLETS =
      "the level already has %zu rounds in flight, the most a script may add to; the round is not fired";
  void createBullet(int _type, const vec3_c& _position, const mat3x3_c* _orientation, const hpb_c* _rotation,
                    game_object_c* _shooter);
  int sendMultiplayerObject(game_object_c* _object) override;
  void noteMultiplayerHit(game_object_c* _victim) override;
  void switchMultiplayerSide(game_object_c* _fighter) override;
  // Messages 271, 260 and 262 of the local player's plane to the other peers; nothing without an
  // open transport.
  void sendFlightState(game_object_c* _plane, int _state) override;
  void sendUnitState(game_object_c* _unit) override;
  void sendFiring(game_object_c* _plane, bool _firing) override;
  int onMultiplayerKill(game_object_c* _victim, game_object_c* _killer) override;
  // Heads-up display; each does nothing (or gives 0) without a display.
  // Queues a message with the speaker found by its uid (none for 0 or an unknown or killed unit);
  // 0 without calling the display when the text is null or empty.
  int message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech,
              float _duration, int _kind = 0, int _repeatLimit = 0, const char* _endEvent = nullptr,
              double _waitLimit = 5.0, uint32_t _speaker = 0);
  void clearCurrentMessages();
  void removeObjective(int _id);
  void removeAllObjectives();
  int markArea(const vec3_c& _centre, float _radius);
  int markObjective(game_object_c* _object);
  void markOff(int _id);
  // Only while the mission is not over and the level script exists; without _force nothing
  // happens while a message is on screen.
  void repeatObjectives(bool _force);
  // Effects, clouds and trails.
  void rain(bool _on);
  int getRainEffect() const { return rainEffect_; }
  void stopVisualFx(int _uid);
  // A one-off visual effect of _file at _position, turned by the matrix when given, else by the
  // angles when given; its uid.
  int playVisualFx(const char* _file, float _time, int _shock, const vec3_c& _position, const mat3x3_c* _orientation,
                   const hpb_c* _rotation, float _cutDistance);
  // A one-off sound effect placed as playVisualFx (at the origin without a position); its uid.
  int playSoundFx(const char* _file, bool _ambient, bool _loop, bool _stream, float _gain, float _pitch,
                  float _nominal, float _cutDistance, float _priority, const vec3_c* _position,
                  const mat3x3_c* _orientation, const hpb_c* _rotation);
  // The heads-up display's script and map, kept for the save stream.
  void loadHUD(const char* _file);
  void setHUDMap(const char* _image, float _value);
  const std::string& getHudScriptName() const { return hudScript_; }
  const std::string& getHudMapName() const { return hudMap_; }
  float getHudMapValue() const { return hudMapValue_; }
  // Fades the playing music out and the track _id in (nothing when it already plays or is unknown).
  void playMusic(int _id, bool _looping);
  level_music_track_c* getMusic() const { return music_; }
  level_music_track_c* getFadingMusic() const { return fadingMusic_; }
  // A play-area border; one without parts is neither kept nor saved. A level holds at most
  // MAX_BORDERS: one more is not made, its image unread, and one past the budget of decoded images
  // is not kept; each of the two refusals is logged once a level (TOO_MANY_BORDERS with the image
  // and the bound; the budget's refusal naming the image), and the level goes on.
  static constexpr size_t MAX_BORDERS = 4;
  static constexpr const char* TOO_MANY_BORDERS =
      "addBorderOrSomething: \"%s\" is not made: a level holds at most %zu borders";
  void addBorderOrSomething(const char* _image, const vec3_c& _corner1, const vec3_c& _corner2, const char* _texture);
  const std::vector<std::unique_ptr<level_border_c>>& getBorders() const { return borders_; }
  // The entities drawn in the water's pass (null ignored).
  void addWaterPassEntity(entity_c* _entity);
  void removeWaterPassEntity(entity_c* _entity);
  const std::set<entity_c*>& getWaterPassEntities() const { return waterPass_; }
  void addWaterActiveModel(entity_c* _model) override { addWaterPassEntity(_model); }
  void removeWaterActiveModel(entity_c* _model) override { removeWaterPassEntity(_model); }
  // Ray sensors by id (from 1, never reused within a level); see ray_sensors_c.
  // An ai_c brain.
  std::unique_ptr<ai_brain_c> createBrain(game_object_c* _owner, weapon_system_c* _weapons, script_c* _script) override;
  int createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits, bool _closestHit) override;
  void setSensorRay(int _id, const vec3_c& _origin, const vec3_c& _direction) override;
  void activateSensor(int _id) override;
  bool isSensorResultReady(int _id) const override;
  void deactivateSensor(int _id) override;
  bool isSensorActive(int _id) const override;
  bool sensorHasHit(int _id) const override;
  collider_c* getSensorHit(int _id) const override;
  vec3_c getSensorHitPoint(int _id) const override;
  vec3_c getSensorHitNormal(int _id) const override;
  void deleteSensor(int _id) override;
  ray_sensors_c& getSensors() { return sensors_; }
  void stopSoundFx(int _uid);
  // Through the clouds bridge; without one a std::runtime_error names the missing service.
  static constexpr const char* NO_CLOUDS_ERROR = "addCloudsLayer: the sky's cloud service is not installed";
  void addCloudsLayer(const char* _pattern, int _count, float _lowest, float _highest, const char* _mask,
                      float _maskScale, int _seed);
  // Authoring images of the terrain, through the terrain images bridge; without one a
  // std::runtime_error names the missing service.
  static constexpr const char* NO_TERRAIN_IMAGES_ERROR = "%s: the terrain's image service is not installed";
  void createPassabilityMap(const char* _output, int _width, int _height);
  void loadPassabilityMap(const char* _image, int _blockSize);
  void burnShadowsForObject(const char* _sceneFile, const char* _objectName, float _cellSize);
  // The passability map that loadPassabilityMap made (null before, and after the play area is
  // released); its image name as the script gave it and its block size, for the save.
  const passability_c* getPassabilityMap() const override { return passabilityMap_.get(); }
  // The plane a carrier deck makes for "player".
  std::string getSelectedPlane() const override { return selectedPlane(); }
  void setPassabilityMap(std::unique_ptr<passability_c> _map, const std::string& _name, int _blockSize);
  const std::string& getPassabilityName() const { return passabilityName_; }
  int getPassabilityBlockSize() const { return passabilityBlockSize_; }
  int createTrails(entity_c* _null) override;
  void removeTrails(int _id) override;
  // Formations, numbered from 1; a number no formation has (0, a negative one) does nothing. A level holds at most MAX_LEVEL_FORMATIONS (as many as it holds
  // units): past that, createFormation makes none and gives 0, and the first refusal of a level is
  // told in one line, the level script's file and then TOO_MANY_FORMATIONS.
  static constexpr int MAX_LEVEL_FORMATIONS = 512;
  static constexpr const char* TOO_MANY_FORMATIONS =
      "createFormation: the level already holds %d formations, the most it keeps";
  int createFormation();
  bool deleteFormation(int _number);
  void addToFormation(game_object_c* _object, int _number);
  void updateFormation(int _number);
  void formationFollowPath(int _number, const char* _pathName);
  // Accepts its arguments and does nothing.
  template <class... A>
  void setupGeneratedObjectsGroup(const A&...) {}
  // Difficulty factors: the level index is 1 in a network game, else the profile's difficulty.
  vec3_c getAimScatter(float _distance) const override;
  float getPlayerHitMultiplier() const override;
  float getGunSightCorrection() const override;
  float getGunOptimalTargetFilter() const override;
  float getWeaponOptimalTargetFilter() const override;
  float getEasyModeFactor() const override;
  // Rendering: the level's scene root, made by activation (null before).
  scene_c* getScene() const { return scene_.get(); }
  const fog_c& getFog() const { return fog_; }
  // The level's fog (from the ambient scene); applyViewDistance gives it to the scene.
  void setFog(const fog_c& _fog) { fog_ = _fog; }
  void applyShadowsSetting();
  bool canAddDynamicLight() const override;
  void enableDynamicLights(int _value) { dynamicLights_ = _value; }
  int getDynamicLights() const { return dynamicLights_; }
  bool hasDynamicLights() const override { return dynamicLights_ != 0; }
  // Terrain.
  // The terrain objects of the level (the level scene owns them), asked for their bounds and
  // height field at every query. A terrain is listed once; take it out before deleting it.
  void addTerrainPart(terrain_c* _terrain);
  void removeTerrainPart(terrain_c* _terrain);
  const std::vector<terrain_c*>& getTerrainParts() const { return terrainParts_; }
  // Scene files (scene_loading.cpp): the units, terrain, control areas, paths and patches of a
  // file; returns the first unit made (null for none). Offset and rotation may be null (no
  // transform), the velocity too. Throws "Outside game area - %s - %s" for a unit outside it.
  static constexpr const char* OUTSIDE_GAME_AREA_ERROR = "Outside game area - %s - %s";
  static constexpr const char* FALLBACK_UNIT_SCRIPT =
      "type = \"building_c\"; category = 2; model = %s; max_camera_distance = 700";
  static constexpr float LOADING_PER_OBJECT = 0.01f;
  game_object_c* loadSceAndGetFirstObject(const char* _path, const vec3_c* _offset, const hpb_c* _rotation,
                                          const vec3_c* _velocity, int _side, bool _disableGenerating);
  // The next unit of the last load; null (and the list emptied) past the end.
  game_object_c* getNextObjectFromLastLoadedSce();
  // Takes a terrain or a static model of a scene file (owned from now on) as a terrain part with
  // a collision mesh in the physics world; any other node is deleted.
  void addTerrainPart(entity_c* _object, const char* _name);
  void placeTerrainPatch(const patch_definition_s& _definition, const vec3_c& _position, float _rotation);
  const level_content_s& getContent() const { return content_; }
  // Set while a save is restored: scene files then skip their units and patches.
  void setRestoringSave(bool _restoring) { content_.restoring = _restoring; }
  game_object_c* getPlayerObject() const override;
  // Named paths and points, the player's area and the light map (services/named_points.cpp).
  static constexpr const char* NO_POINT_POSITION_ERROR = "Attempt to get position of not existing point (%s)";
  static constexpr const char* NO_POINT_RADIUS_ERROR = "Attempt to get radius of not existing point (%s)";
  static constexpr const char* WRONG_PLAYER_AREA_ERROR = "Wrong player game area";
  static constexpr float MIN_PLAYER_AREA_HEIGHT = 500.0f;
  level_path_s& getPath(const char* _name) const;
  // The walk path of getPath; NO_PATH_ERROR also for a named path without a walk path.
  walk_path_c& getWalkPath(const char* _name) override;
  vec3_c getPointPosition(const char* _name) const;
  bool pointExists(const char* _name) const;
  float getPointRadius(const char* _name) const;
  void playerGameArea(const vec3_c& _min, const vec3_c& _max);
  void setLightMap(const char* _name, const char* _secondName, float _minX, float _maxX, float _minZ, float _maxZ);
  float getObjectAltitude(const game_object_c* _object) const;
  bool isObjectOverWater(const game_object_c* _object) const;
  // Small utilities.
  float randomize(float _centre, float _spread) const;
  float distance(const vec3_c& _p, const vec3_c& _q) const { return (_p - _q).getMagnitude(); }

  // --- The level save stream (level_save.cpp). Mode bit SAVE_NETWORK marks the level image sent
  // to a joining client; 0 is a full save.
  static constexpr int SAVE_NETWORK = 1;
  static constexpr const char* LEVEL_STREAM = "sg.txt";
  static constexpr const char* CLOUDS_STREAM = "clouds.txt";
  static constexpr const char* FX_STREAM = "fx.txt";
  static constexpr const char* HUD_STREAM = "hud.txt";
  // A saved control point that the level does not have.
  static constexpr const char* POINT_ERROR = "Critical error";
  static bool isNetworkSave(int _mode);
  // Writes the level into the archive: "sg.txt", then the clouds and the objects between its last
  // two lines, then (full saves) the effects, the display, the script state and the sensors.
  void saveGame(save_archive_c& _archive, int _mode);
  // Restores a freshly activated level from the archive. Throws the archive's load error for a
  // missing stream (before anything is restored), POINT_ERROR for an unknown control point and
  // what the restored services throw. Names that leave the data root act as missing files.
  void loadGame(save_archive_c& _archive, int _mode);
  // The value the ambient scene was loaded with, kept for the save.
  float getAmbientValue() const { return ambientValue_; }
  // The four values a border was made with, kept beside it for the save.
  struct border_record_s {
    std::string image;
    vec3_c corner1{0, 0, 0}, corner2{0, 0, 0};
    std::string texture;
  };
  const std::vector<border_record_s>& getBorderRecords() const { return borderRecords_; }

  // --- Read access.
  const level_clock_c& getClock() const { return clock_; }
  level_clock_c& getClock() { return clock_; }
  bool isMissionWon() const { return missionWon_; }
  double getEndTime() const { return endTime_; }
  bool isPaused() const override { return clock_.paused; }
  // The place among this frame's key-downs of the Escape that paused or resumed the level; -1 when
  // none did. The keys before it went down with the level the other way round.
  int getPauseTurnKey() const { return pauseTurnKey_; }
  bool isIngameMenuShown() const override { return inGameMenuShown_; }
  lua_State* getLuaState() const { return luaState_; }
  object_manager_c* getObjects() const { return objects_.get(); }
  level_hud_c* getHud() const { return hud_.get(); }
  // The display as the units see it; null when the level's display does not serve units.
  unit_hud_c* getUnitHud() override { return dynamic_cast<unit_hud_c*>(hud_.get()); }
  // The application's input actions; null without an application.
  const input_actions_c* getInputActions() const override;
  // Drops the views' references to a unit that dies or goes.
  void forgetObject(game_object_c* _object) override;
  level_ingame_menu_c* getIngameMenu() const { return ingameMenu_.get(); }
  level_session_c* getSession() const { return session_.get(); }
  level_bullets_c* getBullets() const { return bullets_.get(); }
  level_effects_c* getEffects() const override { return fx_.get(); }
  int getLodQuality() const override;
  bool getLightDirection(vec3_c& _direction) const override;
  level_world_c* getWorld() const { return world_.get(); }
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
  // The real time after which the frame statistics take their next sample.
  double getNextFpsSample() const { return nextFpsSample_; }
  void setNextFpsSample(double _time) { nextFpsSample_ = _time; }
  vfx_def_c& getFixedVisual(int _index) { return fixedVisuals_[_index]; }
  sfx_def_c& getFixedSound(int _index) { return fixedSounds_[_index]; }
  const vfx_def_c* findFixedVisual(const char* _name) const override;
  const sfx_def_c* findFixedSound(const char* _name) const override;

private:
  // The formation numbered _number (from 1); null for a number no formation has.
  formation_c* numberedFormation(int _number) const;
  // The application clock now (0 without an application).
  static double clockNow();
  level_frame_c& frame() { return bridges_.frame ? *bridges_.frame : plainFrame_; }
  level_debug_c& debug() { return bridges_.debug ? *bridges_.debug : plainDebug_; }
  level_terrain_c& terrainBridge() { return bridges_.terrain ? *bridges_.terrain : plainTerrain_; }
  // The pilot profile's plane, or the configuration's default plane without profiles.
  std::string selectedPlane() const;
  // Releases what the scene files made, before the physics world and the scene go.
  void releaseContent() noexcept;
  // One parameter object of a scene file; true when the file's content counts as loaded.
  bool loadSceneObject(parameter_scene_c& _doc, parameter_object_c* _object, const std::string& _path,
                       const scene_transform_s* _transform, const vec3_c* _velocity, int _side, bool _disableGenerating);
  void loadUnit(parameter_object_c& _object, const std::string& _path, const scene_transform_s* _transform,
                const vec3_c* _velocity, int _side, bool _disableGenerating, float _energy, float _currentEnergy,
                float _commandRadius, bool _startOnGround, bool _immortal);
  // The frame from the base tick to the brightness; false when the in-game menu ended it.
  bool runFrame(double _now, application_c* core);
  // Runs the sub-steps of the frame; false when the state was left.
  void runSubSteps(const level_clock_c::frame_s& _frame, double _now);
  // Moves the cameras once a frame; _ticks is the tick count.
  void updateViews(int _ticks, application_c* _core);
  // Whether the view's game camera asked to be placed again.
  bool viewNeedsUpdate(int _view) const;
  // The unit of slot _slot that _unit names (null for none, another slot or a unit that is gone).
  game_object_c* findSlotUnit(int _slot, uint32_t view_slot_s::*_unit) const;
  // Puts the application's listener at the view-0 camera with the velocity of view 0's object,
  // or far away while the game is frozen.
  void updateListener();
  // The buffers cleared as a frame starts, and the water's targets; true when the secondary
  // view is to be drawn (its target cleared).
  bool clearFrameBuffers();
  // A frame's picture after its clear, the water's pass and the trees: the scene through the
  // view-0 camera, the secondary view when _secondaryDrawn, and the heads-up display.
  void drawLevelView(bool _secondaryDrawn);
  // While the loading screen is up: the level's first frame drawn and never shown, into each
  // kind of target the frames go to, so that the renderer has built what its draws take before
  // frames are shown (frame_renderer_c::prepareFirstFrame).
  void prepareFirstFrame();
  // Clears the depth of the secondary view's target; false when there is none to draw into.
  bool clearSecondaryTarget();
  // Draws the scene through the view-1 camera into the secondary target.
  void renderSecondaryView(render_options_c _options);
  void onPauseAction();
  void onEscape();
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
  // The services' parts made at activation and released with the other members.
  void makeServiceMembers();
  void releaseServiceMembers() noexcept;
  // Reads the tables of the level's data script in their order (gameArea).
  void readLevelTables(script_c& _tables);
  void readFixedEffects(script_c& _tables);
  // Takes every post effect out of the scene's chain and deletes it, keeping the entries.
  void dropPostEffects() noexcept;
  // Whether the effect is in the scene's post-process chain.
  bool isInChain(const shader_c* _effect) const;
  // Releases what the play area and the level tables made.
  void releaseGameArea() noexcept;
  // Deletes both views' game cameras and empties the slots.
  void releaseViews() noexcept;
  void placeFixedCamera(const vec3_c& _position, const vec3_c& _direction, int _mode, bool _view);
  // Sends an object message to the unit of view slot 0.
  void sendViewMessage(int _code);
  // Hangs a restored view's followed unit on the view without resetting its restored camera.
  void attachRestoredView(int _view, game_object_c* _object);
  // A save that failed, and the mission goes on: QUICK_SAVE_FAILED_LINE for a quick save, else
  // SAVE_FAILED_LINE, on the error stream with the file or folder and the reason (or the message
  // when the error names none); and SAVE_FAILED_FORMAT on the screen in the display's message panel.
  void reportSaveFailure(const std::exception& _error, bool _quick);
  static constexpr const char* QUICK_SAVE_FAILED_LINE = "quick save not written: %s";
  static constexpr const char* SAVE_FAILED_LINE = "game not saved: %s";
  // The on-screen message of a failed save: the folder (or file) and the reason on lines of their
  // own, since the message panel does not break lines.
  static constexpr const char* SAVE_FAILED_FORMAT = "Game not saved:\n%s\n%s";
  static constexpr const char* SAVE_FAILED_PLAIN = "Game not saved:\n%s";
  // The display's first panel and its message style (the shipped display scripts' messages panel)
  // and how long the message stays and may wait behind another.
  static constexpr int SAVE_FAILED_PANEL = 0;
  static constexpr int SAVE_FAILED_STYLE = 1;
  static constexpr float SAVE_FAILED_SECONDS = 8.0f;
  static constexpr double SAVE_FAILED_WAIT = 30.0;
  view_slot_s& viewSlot(bool _view) { return views_[_view ? 1 : 0]; }
  const view_slot_s& viewSlot(bool _view) const { return views_[_view ? 1 : 0]; }

  level_bridges_s bridges_;
  level_frame_c plainFrame_;
  level_debug_c plainDebug_;

  bool campaignMission_ = false;
  lua_State* luaState_ = nullptr;
  std::unique_ptr<script_c> levelScript_;
  bool missionOver_ = false;
  int pauseTurnKey_ = -1;
  bool missionWon_ = false;
  double endTime_ = 0.0;
  level_clock_c clock_;
  bool inGameMenuShown_ = false;
  bool pausedBeforeFocusLoss_ = false;
  // The in-game menu took the keys (a key binding was being captured) in the last sub-step.
  bool menuWasActive_ = false;
  float minimalHeight_ = 0.0f;
  std::unique_ptr<level_world_c> world_;
  // Declared before the object manager, which it outlives: the units' weapon systems point into it.
  weapon_library_c weaponLibrary_;
  std::unique_ptr<object_manager_c> objects_;
  // What a level tells once: a script's call refused (tellRefused), a value not taken
  // (takesValues), a camera path key past the bound (keyAdded), a unit past MAX_LEVEL_OBJECTS
  // (hasRoomForUnit, whichever its route: one line a level) and a formation past
  // MAX_LEVEL_FORMATIONS (createFormation), each told in one line the first time a level for its
  // reason and call (the calls are the services' own names, a short list).
  enum refusal_e { REFUSED_CALL, VALUE_NOT_TAKEN, PATH_KEY_REFUSED, UNIT_REFUSED, FORMATION_REFUSED };
  // Writes the line _make() gives, "<level script>: " before it, unless this level already told
  // _reason for _call.
  void tellOnce(refusal_e _reason, const char* _call, const std::function<std::string()>& _make);
  std::set<std::pair<refusal_e, std::string>> refusalsTold_;
  // The lines of the level's failed script saves already written (one a level for each reason,
  // at most MAX_SAVE_FAILURE_LINES), and the game time until which the on-screen report of one
  // may still be waiting or showing: a script that saves every frame queues no second one.
  std::set<std::string> saveFailuresTold_;
  static constexpr size_t MAX_SAVE_FAILURE_LINES = 16;
  double saveFailureShownUntil_ = -1.0;
  std::unique_ptr<level_hud_c> hud_;
  std::unique_ptr<level_ingame_menu_c> ingameMenu_;
  std::unique_ptr<level_session_c> session_;
  std::unique_ptr<level_bullets_c> bullets_;
  // The collision handler; its effects table lives from the level's set-up to its unloading.
  object_collisions_c collisions_{this};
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

  // The services' members.
  std::unique_ptr<scene_c> scene_;
  fog_c fog_;
  view_slot_s views_[2];
  double secondaryViewHold_ = 0.0;
  int rainEffect_ = 0;
  int dynamicLights_ = 0;
  std::vector<terrain_c*> terrainParts_;
  level_content_s content_;
  level_terrain_c plainTerrain_;
  std::string hudScript_;
  std::string hudMap_;
  float hudMapValue_ = DEFAULT_HUD_MAP_VALUE;
  std::vector<std::unique_ptr<level_border_c>> borders_;
  std::vector<border_record_s> borderRecords_;
  once_line_c bordersRefused_;       // TOO_MANY_BORDERS, once a level
  once_line_c borderBudgetRefused_;  // a border past the budget, once a level
  std::set<entity_c*> waterPass_;
  ray_sensors_c sensors_;

  // The play area and the level tables.
  bool hasGameArea_ = false;
  vec3_c gameAreaMin_{-DEFAULT_AREA_HALF_SIZE, -DEFAULT_AREA_HALF_SIZE, -DEFAULT_AREA_HALF_SIZE};
  vec3_c gameAreaMax_{DEFAULT_AREA_HALF_SIZE, DEFAULT_AREA_HALF_SIZE, DEFAULT_AREA_HALF_SIZE};
  vec3_c playerAreaMin_ = gameAreaMin_, playerAreaMax_ = gameAreaMax_;
  vec3_c outerAreaMin_{0, 0, 0}, outerAreaMax_{0, 0, 0};
  int gameAreaValue_ = DEFAULT_GAME_AREA_VALUE;
  std::unique_ptr<maneuvres_library_c> maneuvres_;
  std::vector<road_definition_s> roads_;
  std::vector<patch_definition_s> patchDefinitions_;
  std::unique_ptr<passability_c> passabilityMap_;
  std::string passabilityName_;
  int passabilityBlockSize_ = 0;
  float berserkFadeIn_ = DEFAULT_BERSERK_FADEIN;
  float berserkFadeOut_ = RESET_BERSERK_FADEOUT;
  std::string berserkTexture_;
  // The post effects, the vegetation and the water.
  std::vector<post_effect_s> postEffects_;
  float berserkLevel_ = 0.0f;
  float radialBlur_ = 0.0f;
  std::vector<vegetation_s> vegetation_;
  int treeCount_ = 0;
  int treeObjectCount_ = 0;
  std::unique_ptr<water_surface_c> water_;
  std::vector<water_record_s> waters_;
  // The ambient scene and the music; the level's scene owns the objects.
  std::string ambientSceneName_;
  // The ambient scenes loaded in this level (each adds its objects to the level's scene).
  int ambientScenesLoaded_ = 0;
  float ambientValue_ = 0.0f;
  vec3_c sunDirection_{0, 0, 1};
  std::vector<null_object_c*> sunObjects_;
  std::vector<null_object_c*> statics_;
  std::vector<music_track_s> musicTracks_;
};
