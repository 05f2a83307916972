#pragma once
// What the level state drives but does not build itself: the parts of the running level that
// other libraries supply (physics world, heads-up display, in-game menu, network session, music
// tracks, input actions, the pilot profile's pending save and the per-frame scenery). Each is an
// interface here; the level holds the ones installed and skips a missing one. The plain versions
// below do nothing until the library that builds the real part installs it.

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/vector.h"
#include "game/mission/level_scene.h"
#include "game/mission/services/service_bridges.h"

class GameNetManager;
class camera_c;
class game_object_c;
class level_bullets_c;
class level_effects_c;
class script_c;
class state_game_c;
class world_c;

// The input actions the level reads. Slots are those of the application's action table.
class level_input_c {
public:
  virtual ~level_input_c() = default;
  virtual void update(double _now) = 0;
  virtual bool isPressed(int _slot) const = 0;
  // Keeps the press of _slot for the next frame.
  virtual void hold(int _slot) = 0;
  // Forgets every press and drains the pending input.
  virtual void flushAndDrain() = 0;
  // Zeroes the two mouse-look accumulators.
  virtual void clearLook() = 0;
};

// The physics world that the level's play area sets up.
class level_world_c {
public:
  virtual ~level_world_c() = default;
  // Steps the world up to the game time _time.
  virtual void stepTo(double _time) = 0;
  // The world whose root space holds the level's colliders and rays; null when it has none.
  virtual world_c* getPhysicsWorld() { return nullptr; }
};

// The heads-up display of the level.
class level_hud_c {
public:
  virtual ~level_hud_c() = default;
  virtual void update() = 0;
  virtual void render(bool _secondaryDrawn, bool _cockpitShown) = 0;
  virtual void nextColour() = 0;
  // Queues the objectives again; without _force nothing happens while a message is on screen.
  virtual void repeatObjectives(bool _force) = 0;
  // Pause and resume the display's two timers.
  virtual void pauseTimers() = 0;
  virtual void resumeTimers() = 0;
  // Takes its sources off the application's sound environment before the application deletes it.
  virtual void releaseSounds() {}
  // Loads the level's hud script (null or empty: the display is left empty).
  virtual void load(const char* /*_fileName*/) {}
  // The map image and its range.
  virtual void setMap(const char* /*_image*/, float /*_range*/) {}
  // Queues a message: text id, text, panel, style, head, speech file, duration, kind, repeat
  // limit, end event, wait limit and speaker (null for none). Returns its id, 0 when nothing was
  // queued.
  virtual int message(int /*_textId*/, const char* /*_text*/, int /*_panel*/, int /*_style*/, int /*_head*/,
                      const char* /*_speech*/, float /*_duration*/, int /*_kind*/, int /*_repeatLimit*/,
                      const char* /*_onEnd*/, double /*_waitLimit*/, game_object_c* /*_speaker*/)
  {
    return 0;
  }
  virtual void clearCurrentMessages() {}
  virtual void removeObjective(int /*_id*/) {}
  virtual void removeAllObjectives() {}
  // A frame around an area; returns its id.
  virtual int markArea(const vec3_c& /*_centre*/, float /*_radius*/) { return 0; }
  // A target frame for the object; returns its id.
  virtual int markObjective(game_object_c* /*_object*/) { return 0; }
  virtual void markOff(int /*_id*/) {}
  virtual void showHorizon(bool /*_shown*/, bool /*_firstPerson*/) {}
  // The level forgets _object: the display lets go of it.
  virtual void forgetObject(game_object_c* /*_object*/) {}
  // The display's share of a saved level ("hud.txt"); _flags is the level's mode word.
  virtual void save(std::ostream& /*_out*/, int /*_flags*/) {}
  virtual void restore(std::istream& /*_in*/, int /*_flags*/) {}
};

// The in-game menu shown over a paused level.
class level_ingame_menu_c {
public:
  virtual ~level_ingame_menu_c() = default;
  virtual void load() = 0;
  virtual void unload() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isShown() const = 0;
  virtual bool isActive() const = 0;
  // False ends the frame (nothing more is drawn).
  virtual bool update(double _time) = 0;
  virtual void draw() = 0;
};

// The multiplayer session of a hosted or joined game.
class level_session_c {
public:
  virtual ~level_session_c() = default;
  // The transport the session runs over (null when it has none).
  virtual GameNetManager* getNetManager() { return nullptr; }
  // Whether the level has arrived from the host (always for a host).
  virtual bool hasLevel() const = 0;
  // Runs the scoreboard for _step seconds; true when the match or session is over.
  virtual bool updateScoreboard(double _step) = 0;
  // Why a client's join ended without the level (the host's address and the reason, one line);
  // empty when it did not.
  virtual std::string joinFailure() const { return std::string(); }
  // Why a joined game ended under the client: 0 it did not (or the player left it), 1 the host
  // ended it, 2 the host stopped answering; _address: the host's address, for the player.
  virtual int gameEnd(std::string& /*_address*/) const { return 0; }
  virtual void restartTimers(double _now) = 0;
  virtual void drawScoreboard() = 0;
  // Spawns the local player again from the plane script that _planeScript ran; returns the new
  // player's object (null when none was made).
  virtual game_object_c* spawnLocalPlayer(script_c& _planeScript) = 0;
  // Announces a unit made on this peer to the others; returns the session's result.
  virtual int announceObject(game_object_c* /*_object*/) { return 0; }
  // This machine's units hit _victim, another player's unit; the hit goes to its owner.
  virtual void noteHit(game_object_c* /*_victim*/) {}
  // Moves the pilot of the player's fighter to the other side.
  virtual void switchSide(game_object_c* /*_fighter*/) {}
  // Records a kill; returns the session's result.
  virtual int reportKill(game_object_c* /*_victim*/, game_object_c* /*_killer*/) { return 0; }
  // The centre of the spawn circle: the level's player start position, given before the local
  // player is spawned.
  virtual void setSpawn(const vec3_c& /*_centre*/) {}
};

// The network side: the application's network mode and the session of a networked level.
class level_network_c {
public:
  enum mode_e { SINGLE = 0, HOST = 1, CLIENT = 2 };
  virtual ~level_network_c() = default;
  virtual int getMode() const = 0;
  virtual std::unique_ptr<level_session_c> createSession(state_game_c& _level) = 0;
};

// The pilot profile's pending level save (a save loaded from the menu).
class level_save_archive_c {
public:
  virtual ~level_save_archive_c() = default;
  virtual bool hasPending() const = 0;
  // Restores the level from the pending save.
  virtual void restore(state_game_c& _level) = 0;
  virtual void dropPending() = 0;
};

// One music track of the level.
class level_music_track_c {
public:
  virtual ~level_music_track_c() = default;
  virtual bool isPlaying() const = 0;
  virtual void setGain(float _gain) = 0;
  virtual void stop() = 0;
};

// The per-frame parts of the level that have no state of their own here: time-driven scenery,
// effects, sun flares and rain, water, forests and the sound environment. Every
// call does nothing in the plain version.
class level_frame_c {
public:
  virtual ~level_frame_c() = default;
  virtual void updateScenery(double /*_gameTime*/) {}
  virtual void updateEffects() {}
  // Keeps the sun's flares toward the sun from the view-0 camera and the rain before it.
  virtual void placeSunObjects() {}
  virtual void placeRain() {}
  // The water's reflection and refraction targets, cleared with the frame's buffers (with water).
  virtual void renderWaterTargets() {}
  // The water's maps switched on as its settings allow and its pass over the entities it
  // mirrors, at the start of the scene drawing; switched off for the secondary view.
  virtual void renderWaterPass() {}
  virtual void switchWaterMapsOff() {}
  // Takes the level's sound sources off the environment and puts them back.
  virtual void detachEnvironment() {}
  virtual void attachEnvironment() {}
  // Takes the sources of the music tracks and the ambient scene off the application's sound
  // environment before the application deletes it.
  virtual void releaseSounds() {}
  // The settings re-applied while the level runs.
  virtual void applyDynamicLightSettings() {}
};

// The hidden debug mode of the tick: the access code and debug keys, the overlays drawn over the
// frame and the frame statistics.
class level_debug_c {
public:
  virtual ~level_debug_c() = default;
  // Reads the access code and the debug keys and applies the changes they mark.
  virtual void handleKeys(state_game_c& /*_level*/) {}
  // Draws the overlays the debug settings ask for with the level's debug fonts.
  virtual void drawOverlays(state_game_c& /*_level*/) {}
  // Keeps the frame statistics at real time _now; runs the frame profiler's per-frame reset
  // (the plain version does only that).
  virtual void updateStatistics(state_game_c& _level, double _now);
  // The level ends: the statistics' section samples are dropped.
  virtual void discardSamples() {}
};

// Opens the game's script package in a new level script state.
using level_package_opener_t = std::function<void(script_c&)>;

// Every bridge the level uses; null members are skipped (the frame part falls back to the plain one).
struct level_bridges_s {
  std::unique_ptr<level_input_c> input;
  std::unique_ptr<level_network_c> network;
  std::unique_ptr<level_save_archive_c> archive;
  std::unique_ptr<level_frame_c> frame;
  std::unique_ptr<level_debug_c> debug;
  // The pilot profile's selected plane (its script is that name with ".lua").
  std::function<std::string()> selectedPlane;
  // The current pilot's name (UTF-8), which the player's unit takes outside a network session.
  std::function<std::string()> pilotName;
  // The pilot profile's selected decal (none: no decal).
  std::function<std::string()> selectedDecal;
  // Made at activation and deleted at deactivation.
  std::function<std::unique_ptr<level_hud_c>()> makeHud;
  std::function<std::unique_ptr<level_ingame_menu_c>()> makeIngameMenu;
  std::function<std::unique_ptr<level_bullets_c>()> makeBullets;
  std::function<std::unique_ptr<level_effects_c>()> makeEffects;
  level_package_opener_t openPackage;
  // What the level's services drive.
  level_service_bridges_s services;
  // Lays terrain patches and roads; none: nothing is drawn.
  std::unique_ptr<level_terrain_c> terrain;
  // Writes the running level into the next quick-save file; called only for a campaign mission
  // that is neither over nor won.
  std::function<void(state_game_c&)> quickSave;
  // Writes the running level into save slot _slot of the pilot profile (the script's save).
  std::function<void(state_game_c&, int _slot)> save;
};
