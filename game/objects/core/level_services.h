#pragma once
// What the game objects ask of the running level and of the pilot profiles. The level state and
// the profile manager implement these; the object manager is given them when the level makes it.

#include <cstdint>

#include <memory>
#include <string>

#include "foundation/math/vector.h"
// Complete: createBrain's inline default returns a unique_ptr, whose deleter needs the type.
#include "game/objects/units/ai_brain.h"

class GameNetManager;
class input_actions_c;
class unit_hud_c;
class aggregate_c;
class bullet_manager_c;
class camera_c;
class collider_c;
class sfx_def_c;
class unit_camera_c;
class vfx_def_c;
class walk_path_c;
class weapon_system_c;
class entity_c;
class level_effects_c;
class object_collisions_c;
class object_manager_c;
class passability_c;
class game_object_c;
class script_c;
class weapon_library_c;
class world_c;

// The statistics of the pilot profiles that kills and deaths feed (the pilot-profile manager
// implements it).
class pilot_statistics_c {
public:
  virtual ~pilot_statistics_c() = default;
  // Adds one to kill counter _index of pilot _pilotId; the new value, -1 when either is out of range.
  virtual int addKillCounter(int _pilotId, int _index) = 0;
  // Sets the status of pilot _pilotId (1: shot down).
  virtual void setStatus(int _pilotId, int _status) = 0;
};

class level_services_c {
public:
  virtual ~level_services_c() = default;
  // The game time in seconds.
  virtual double getGameTime() const = 0;
  // The game time the current simulation step advanced, in seconds.
  virtual double getFrameStep() const { return 0.0; }
  // 0 on the first tick after the level is activated, up to 100; -1 while inactive.
  virtual int getTickCount() const = 0;
  // Whether the level takes one more unit that _route (the script call or the unit's own making
  // it, named in the refusal's line) is about to make: the plain version always does. A level at
  // its bound of units refuses, and tells only its first refusal, in one line.
  virtual bool hasRoomForUnit(const char* /*_route*/) { return true; }
  // A call of a script that the level refused past one of its bounds (_call names it, _why says
  // what was not kept): the first refusal of each call in a level is told in one line naming the
  // level's script, "<script>: <_call>: <_why>"; the plain version tells nothing.
  virtual void tellRefused(const char* /*_call*/, const std::string& /*_why*/) {}
  // A path a script names for a unit to follow is named in at most MAX_PATH_NAME bytes (the level's
  // paths have short names; a unit keeps the name it was given): a longer name is refused before it
  // is kept. True when _name may name a path; otherwise _level (may be null) tells the refusal of
  // _call and false goes back.
  static constexpr size_t MAX_PATH_NAME = 256;
  static constexpr const char* PATH_NAME_TOO_LONG =
      "a path name of %zu bytes is longer than the %zu a path's name may have; the unit's path is left as it was";
  static bool acceptPathName(level_services_c* _level, const char* _call, const char* _name);
  // The position of the main view's camera; false when the view has none.
  virtual bool getViewCameraPosition(vec3_c& _position) const = 0;
  // The level's script state, null when the level has none.
  virtual script_c* getScript() = 0;
  virtual bool isMissionOver() const = 0;
  // Whether the game is paused (the plain version never is).
  virtual bool isPaused() const { return false; }
  // True while a multiplayer session runs: hits then keep no statistics and call no callbacks.
  virtual bool hasSession() const = 0;
  // The pilot profiles, null when there are none.
  virtual pilot_statistics_c* getPlayers() = 0;
  // The camera of view slot _slot (0 the main view, 1 the secondary one); null when it has none.
  virtual camera_c* getViewCamera(int /*_slot*/) { return nullptr; }
  // The horizontal bounds of the level's box (x and z of the two corners); false when the level
  // has none.
  virtual bool getLevelBox(vec3_c& /*_min*/, vec3_c& /*_max*/) const { return false; }
  // Queues one line of the debug overlay at a screen column and row in 0..1.
  virtual void addDebugText(float /*_x*/, float /*_y*/, const char* /*_text*/) {}
  // Whether the per-object debug texts are shown for objects of type id _type: the debug setting
  // "show_object_stats" is on and _type shares a bit with the setting "debug_object_types".
  virtual bool showsObjectStats(uint32_t /*_type*/) const { return false; }

  // --- What the object bodies build in and register with. A level without one of these parts
  // gives none, and the bodies then make nothing there.
  // The group that holds the models of the game objects.
  virtual aggregate_c* getObjectScene() { return nullptr; }
  // The physics world; its root space is the collision space of the level.
  virtual world_c* getPhysicsWorld() { return nullptr; }
  // The effects manager.
  virtual level_effects_c* getEffects() const { return nullptr; }
  // The length of one physics sub-step: 1 / physics_pf, 0 when sub-stepping is off.
  virtual double getSubStepLength() const { return 0.0; }
  // The managed trails of a "[Trail" node: a handle for removeTrails (0 when none were made).
  virtual int createTrails(entity_c* _node) { return 0; }
  virtual void removeTrails(int _handle) {}
  // The models that the water reflects and refracts while they are shown.
  virtual void addWaterActiveModel(entity_c* _model) {}
  virtual void removeWaterActiveModel(entity_c* _model) {}

  // --- What collisions and gun rounds ask of the level.
  // The object manager of the level.
  virtual object_manager_c* getObjectManager() { return nullptr; }
  // The level's collision handler and bullet manager.
  virtual object_collisions_c* getCollisions() { return nullptr; }
  virtual bullet_manager_c* getBulletManager() { return nullptr; }
  // 0 easy, 1 medium, 2 hard; always 1 in a network game.
  virtual int getDifficultyLevel() const { return 1; }
  // Whether the application has a sound system (fly-by sounds start only then).
  virtual bool hasSoundSystem() const { return false; }
  // The network transport of a network game; null outside one.
  virtual GameNetManager* getNetManager() { return nullptr; }

  // --- Detail and light the object bodies and damage models follow.
  // The "lod_quality" setting of the application (0 lowest); the settings' default without one.
  virtual int getLodQuality() const { return DEFAULT_LOD_QUALITY; }
  // The direction the level's sun shines in; false when the level has no light.
  virtual bool getLightDirection(vec3_c& /*_direction*/) const { return false; }
  static constexpr int DEFAULT_LOD_QUALITY = 2;

  // --- What the weapon systems ask of the level. The plain versions know no weapon types, see flat
  // ground at height 0, announce nothing and move no view.
  // The level's weapon and machine-gun types; null when the level has none.
  virtual const weapon_library_c* getWeaponLibrary() const { return nullptr; }
  // The terrain height at (x, z).
  virtual float getTerrainHeightAt(float /*_x*/, float /*_z*/) const { return 0.0f; }
  // The level's game area and player game area (minimum and maximum corners); false before the
  // level has set its play area.
  virtual bool getGameArea(vec3_c& /*_min*/, vec3_c& /*_max*/) const { return false; }
  virtual bool getPlayerArea(vec3_c& /*_min*/, vec3_c& /*_max*/) const { return false; }
  // The level's passability map for units on foot; null when the level has loaded none.
  virtual const passability_c* getPassabilityMap() const { return nullptr; }
  // The plane the player flies (a plane script name without ".lua"); empty in the plain version.
  virtual std::string getSelectedPlane() const { return std::string(); }
  // Announces a unit made on this peer to the multiplayer session, when one runs.
  virtual int sendMultiplayerObject(game_object_c* /*_object*/) { return 0; }
  // Tells the multiplayer session that this machine's units hit _victim, another player's unit,
  // and that the hit goes to its owner.
  virtual void noteMultiplayerHit(game_object_c* /*_victim*/) {}
  // The view (false: slot 0, true: slot 1) follows _object; without _force only a free view.
  virtual void setFollowCamera(game_object_c* /*_object*/, bool /*_view*/, bool /*_force*/) {}

  // --- What armed units and player-controlled turrets ask of the level.
  // A new AI brain for _owner with its weapon system _weapons (from its object script when given);
  // null when the level makes none.
  virtual std::unique_ptr<ai_brain_c> createBrain(game_object_c* /*_owner*/, weapon_system_c* /*_weapons*/,
                                                  script_c* /*_script*/)
  {
    return nullptr;
  }
  // The level's walk path of that name; throws std::runtime_error NO_PATH_ERROR with the name when
  // there is none (the plain level has none).
  static constexpr const char* NO_PATH_ERROR = "There is no such path (%s)";
  virtual walk_path_c& getWalkPath(const char* _name);
  // The application's input actions; null without them.
  virtual const input_actions_c* getInputActions() const { return nullptr; }
  // The heads-up display; null without one.
  virtual unit_hud_c* getUnitHud() { return nullptr; }
  // The unit the player controls; null for none.
  virtual game_object_c* getPlayerObject() const { return nullptr; }
  // Shakes the camera of view 0.
  virtual void shakeCamera(float /*_duration*/, float /*_strength*/) {}
  // Drops every view, camera and display reference to a unit that dies or goes.
  virtual void forgetObject(game_object_c* /*_object*/) {}
  // The scatter the level adds to an AI's aim at distance _distance.
  virtual vec3_c getAimScatter(float /*_distance*/) const { return vec3_c(0, 0, 0); }

  // --- What the player's plane asks of the level. The plain versions make no sensors, scale no
  // damage, keep no post effects and give no view controller.
  // Ray sensors by id (0: none made); see the level's sensor table.
  virtual int createSensor(const vec3_c& /*_origin*/, const vec3_c& /*_direction*/, unsigned /*_collideBits*/,
                           bool /*_closestHit*/)
  {
    return 0;
  }
  virtual void setSensorRay(int /*_id*/, const vec3_c& /*_origin*/, const vec3_c& /*_direction*/) {}
  virtual void activateSensor(int /*_id*/) {}
  virtual bool isSensorActive(int /*_id*/) const { return false; }
  // Ready once the game time is past the sensor's activation.
  virtual bool isSensorResultReady(int /*_id*/) const { return false; }
  virtual void deactivateSensor(int /*_id*/) {}
  virtual bool sensorHasHit(int /*_id*/) const { return false; }
  virtual collider_c* getSensorHit(int /*_id*/) const { return nullptr; }
  virtual vec3_c getSensorHitPoint(int /*_id*/) const { return vec3_c(0, 0, 0); }
  virtual vec3_c getSensorHitNormal(int /*_id*/) const { return vec3_c(0, 0, 0); }
  virtual void deleteSensor(int /*_id*/) {}
  // The difficulty's factor on the damage the player takes.
  virtual float getPlayerHitMultiplier() const { return 1.0f; }
  // 0.1 on the easy level of a single-player game, else 1.
  virtual float getEasyModeFactor() const { return 1.0f; }
  virtual void setBerserkLevel(float /*_level*/) {}
  virtual float getBerserkLevel() const { return 0.0f; }
  // How fast per second the berserk level rises while boosting and falls afterwards.
  virtual float getBerserkFadeinSpeed() const { return 0.0f; }
  virtual float getBerserkFadeoutSpeed() const { return 0.0f; }
  virtual void setRadialBlur(float /*_amount*/) {}
  virtual float getRadialBlur() const { return 0.0f; }
  // The object the view slot follows or tracks; null for none.
  virtual game_object_c* getViewObject(int /*_slot*/) const { return nullptr; }
  // The game camera of view slot _slot as the followed unit sees it; null without one.
  virtual unit_camera_c* getUnitCamera(int /*_slot*/) { return nullptr; }
  // The view (false: slot 0) tracks _object from _point.
  virtual void setTrackCamera(game_object_c* /*_object*/, const vec3_c& /*_point*/, bool /*_view*/) {}
  // The level's fixed effects by table name ("fx_kolowanie" ...); null when the level has none of
  // that name, or none with a sound.
  virtual const vfx_def_c* findFixedVisual(const char* /*_name*/) const { return nullptr; }
  virtual const sfx_def_c* findFixedSound(const char* /*_name*/) const { return nullptr; }
  // Whether the level's dynamic lights are on.
  virtual bool hasDynamicLights() const { return false; }
  // Whether one more dynamic light may be lit now (the lights already in the scene and the detail
  // setting decide).
  virtual bool canAddDynamicLight() const { return false; }
  // Whether the level's in-game menu is open; the player's plane reads no controls meanwhile.
  virtual bool isIngameMenuShown() const { return false; }
  // The difficulty's limit on how far the gun sight leads off the aiming line, and the cone filters
  // of the gun and weapon target choice.
  virtual float getGunSightCorrection() const { return 0.0f; }
  virtual float getGunOptimalTargetFilter() const { return 0.0f; }
  virtual float getWeaponOptimalTargetFilter() const { return 0.0f; }
  // Network game: moves the pilot of the player's plane to the other side.
  virtual void switchMultiplayerSide(game_object_c* /*_fighter*/) {}
  // Tells the other peers of a network game the flight state of the local player's plane.
  virtual void sendFlightState(game_object_c* /*_plane*/, int /*_state*/) {}
  // Tells them the plane's transformation, velocities and energy (message 260), and whether its
  // guns fire (message 262).
  virtual void sendUnitState(game_object_c* /*_unit*/) {}
  virtual void sendFiring(game_object_c* /*_plane*/, bool /*_firing*/) {}
  // The level's list of flying players: a plane joins once (an entry already there is kept);
  // leaving ends the four effects of its entry. An object not in the list is ignored.
  virtual void registerFlyingPlayer(game_object_c* /*_plane*/) {}
  virtual void unregisterFlyingPlayer(game_object_c* /*_object*/) {}
  // The decal the current pilot profile chose for its plane; empty for none.
  virtual std::string getSelectedDecal() const { return std::string(); }
  // Reports a kill of a network game; 0 outside one.
  virtual int onMultiplayerKill(game_object_c* /*_victim*/, game_object_c* /*_killer*/) { return 0; }

  // The running level that free functions of the game classes reach (the projection to the
  // screen, the debug texts); null when none. The level state sets itself while it exists.
  static level_services_c* getCurrent() { return current_; }
  static void setCurrent(level_services_c* _level) { current_ = _level; }

private:
  static inline level_services_c* current_ = nullptr;
};
