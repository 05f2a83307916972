#pragma once
// The heads-up display of a running level: everything the player sees over the world. It holds
// the message and objective queue with speech and talking heads, the text styles, panels and head
// scenes of the level's hud script, the frames scene with its map, monitor, horizon, gunsights and
// frame prototypes, the plane's heads-up model with its gauge nodes (the plane's hud script) and
// the cockpit interior. One exists per running level; the level makes it at activation.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "game/mission/level_bridges.h"
#include "game/mission/once_line.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/rotor_set.h"
#include "ui/hud/hud_frame.h"
#include "ui/hud/hud_records.h"

class camera_c;
class entity_c;
class game_object_c;
class null_object_c;
class scene_c;
class screen_text_c;
class script_c;
class sound_source_c;
class state_game_c;
class surface_c;

// The colour set the last display ended in; a new display starts in it.
extern bool hudColorAlternate;

class hud_c : public level_hud_c, public unit_hud_c {
public:
  // The plane's hud script names no heads-up model (with the script's name).
  static constexpr const char* NO_HUD_ERROR = "No 'hud' in hud script: %s";
  // A list of a HUD script (fonts, panels, heads, gunsights, weapons, frames...) is read as far as
  // MAX_LIST entries; the shipped ones hold a few.
  static constexpr size_t MAX_LIST = 256;
  static constexpr const char* LIST_TOO_LONG =
      "%s: the list \"%s\" holds more than the %zu entries a HUD script's list may; the rest are left out";
  // Rows of the damage tables.
  static constexpr int DAMAGE_ROWS = 14;
  // The frame kinds, numbered from 1 in this order, with the models of each.
  static constexpr int FRAME_KINDS = 7;
  static constexpr int FRAME_FILES = 7;
  static constexpr int MODELS_PER_KIND = 3;
  static constexpr int EXTRAS_PER_KIND = 4;
  static const char* const FRAME_KEYS[FRAME_KINDS];
  // The first message id of a display.
  static constexpr int FIRST_MESSAGE_ID = 5;
  // Message kinds: exactly 1 an objective, exactly 2 only into an empty queue; the bit 4 keeps it.
  static constexpr int KIND_OBJECTIVE = 1;
  static constexpr int KIND_IF_EMPTY = 2;
  static constexpr int KIND_KEEP_BIT = 4;
  // Messages appear from this tick of the level on; objectives repeat from the next one.
  static constexpr int FIRST_MESSAGE_TICK = 10;
  static constexpr int FIRST_REPEAT_TICK = 11;
  // Seconds a message fades in and out; seconds a replaced speech fades out.
  static constexpr double MESSAGE_FADE = 0.25;
  static constexpr double SPEECH_FADE = 1.0;
  // A line fits when its width plus the panel's margins stays within this share of the viewport.
  static constexpr float WRAP_LIMIT = 0.98f;
  // The layer bit of the messages in the debug setting `no_hud`.
  static constexpr int MESSAGE_LAYER = 4;
  // What a level keeps on its display. The shipped levels queue a message or two, have no
  // objective list and mark no area; a mission may queue a burst of radio lines and give an
  // objective for every target it counts, each kept until removed. So the queue (the one on screen
  // counted) holds at most MAX_QUEUED_MESSAGES records and MAX_QUEUED_BYTES bytes (a record's
  // bytes: the record, its wrapped text and its names), the objective list half as much (so that
  // a repeat of every objective fits the queue); at most MAX_AREA_MARKS areas are marked; a message's text is cut after MAX_MESSAGE_TEXT bytes (a
  // text of the strings file after as many UTF-16 units). A message or an area past its bound is
  // not made (0 is returned), an objective repeat stops at the queue's bound, and each refusal is
  // told in one line a level naming the level's script and the call.
  static constexpr size_t MAX_QUEUED_MESSAGES = 4096;
  static constexpr size_t MAX_QUEUED_BYTES = 8u << 20;
  static constexpr size_t MAX_OBJECTIVES = 2048;
  static constexpr size_t MAX_OBJECTIVE_BYTES = 4u << 20;
  static constexpr size_t MAX_MESSAGE_TEXT = 1024;
  static constexpr size_t MAX_AREA_MARKS = 256;
  // The refusals give what is held, then the bounds: either bound may be the one reached.
  static constexpr const char* TOO_MANY_MESSAGES =
      "%s: %s: the display already queues %zu messages of %zu bytes; it keeps at most %zu messages and %zu bytes "
      "of them";
  static constexpr const char* TOO_MANY_OBJECTIVES =
      "%s: message: the display already holds %zu objectives of %zu bytes; it keeps at most %zu objectives and %zu "
      "bytes of them";
  // The bytes a message record holds.
  static size_t messageBytes(const hud_message_c& _message);
  size_t getQueuedBytes() const { return queuedBytes_; }
  size_t getObjectiveBytes() const { return objectiveBytes_; }
  static constexpr const char* TEXT_TOO_LONG =
      "%s: message: a text is longer than the %zu bytes a message may hold; it is cut there";
  // A message's speech file or end event named with more than MAX_MESSAGE_NAME bytes (a time
  // event's function name has at most 256) is left out; at most MAX_COUNTED_SPEECHES speech names
  // are counted against their repeat limits, a new one past it is not played.
  static constexpr size_t MAX_MESSAGE_NAME = 256;
  static constexpr size_t MAX_COUNTED_SPEECHES = 1024;
  static constexpr const char* NAME_TOO_LONG =
      "%s: message: a speech file or end event named with more than %zu bytes is left out";
  static constexpr const char* TOO_MANY_SPEECHES =
      "%s: message: the display already counts the plays of %zu speech files, the most it keeps; a new one is not "
      "played";
  static constexpr const char* TOO_MANY_AREAS =
      "%s: markArea: the display already holds %zu marked areas, the most it keeps";
  // Map defaults.
  static const vec3_c DEFAULT_MAP_CENTRE;
  static constexpr float DEFAULT_MAP_SCALE = 0.6f;
  static constexpr float DEFAULT_MARKER_SCALE = 0.2f;
  static constexpr float DEFAULT_MAP_RANGE = 7000.0f;
  static constexpr float DEFAULT_COCKPIT_FOV = 65.0f * 0.017453292f;

  explicit hud_c(state_game_c& _level);
  ~hud_c() override;
  hud_c(const hud_c&) = delete;
  hud_c& operator=(const hud_c&) = delete;

  // --- The level's hud script and the plane's.
  // Replaces everything of the previous hud script; a null or empty name leaves the display empty.
  void load(const char* _fileName) override;
  // Throws std::runtime_error NO_HUD_ERROR (after clearing) when the script names no model.
  void loadCockpit(const char* _fileName) override;
  void clearCockpit() override;
  // _mapPlacement (map centre x, y, z, map scale, marker scale) is accepted and has no effect:
  // the map always stays in the frames scene.
  void loadCockpitScene(const char* _fileName, float _fov, const float* _mapPlacement, const std::string& _script);
  void releaseCockpitScene();
  void clearMessages();
  void clearFrames();
  // Reads the global table _table of _script: its rows 0..13 of node names, each name giving every
  // top-level object of _scene of that name (any letter case).
  static void readDamageTable(script_c& _script, const char* _table, scene_c* _scene,
                              std::vector<entity_c*> (&_rows)[DAMAGE_ROWS]);

  // --- The save stream "hud.txt": the queue, the objectives, the marked frames and the rotors;
  // _flags go on to the rotor set. Restore appends to a freshly loaded display, shifting each
  // message's `created` from the save's game time to the level's.
  void save(std::ostream& _out, int _flags) override;
  void restore(std::istream& _in, int _flags) override;

  // --- Colours.
  void toggleColor();
  // The texture swap rule over the geometry objects under _node.
  void swapTextures(entity_c* _node);

  // --- Messages and objectives.
  int message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech, float _duration,
              int _kind, int _repeatLimit, const char* _onEnd, double _waitLimit, game_object_c* _speaker) override;
  void clearCurrentMessages() override;
  void removeObjective(int _id) override;
  void removeAllObjectives() override;
  void repeatObjectives(bool _force) override;
  // The queue's frame update: expiry, the next message, speech and the talking head.
  void updateMessages();
  // Draws the head and the text of the message on screen.
  void renderMessage();
  void pauseSpeech();
  void resumeSpeech();
  // Seconds a message of _text stays on screen: 1/14 s a byte plus 1; 0 for null or empty.
  static double messageDuration(const char* _text);
  // _text with line breaks in place of the spaces where a line would leave the panel.
  wstring_c wrapText(const wstring_c& _text, int _panel, int _style);

  // --- Target frames, gunsights and map.
  // Frame kinds the display gives by itself and those the mission marks.
  static constexpr int KIND_AIR_ENEMY = 1, KIND_GROUND_ENEMY = 2, KIND_OBJECTIVE_GROUND = 3, KIND_FRIEND = 4,
                       KIND_AREA = 5, KIND_OBJECTIVE_AIR = 6, KIND_AIR_FRIEND = 7;
  static constexpr int VARIANT_NORMAL = 1, VARIANT_CANDIDATE = 2, VARIANT_LOCKED = 3;
  // The frames scene's plane: depth, the half extents of its visible rectangle.
  static constexpr float FRAMES_DEPTH = 5.2f, HALF_WIDTH = 3.8f, HALF_HEIGHT = 2.85f;
  // A ground enemy in its normal variant shows only within this distance.
  static constexpr float GROUND_RANGE = 200.0f;
  // Takes the targeting input of this frame and keeps one automatic frame per reported unit.
  void update(const std::vector<game_object_c*>& _units, int _sightMode, int _sightFlags, bool _lockTrigger,
              const vec3_c& _aimPoint, const vec3_c& _sightPoint, const vec3_c& _trackPoint, game_object_c* _target,
              int _lockSight, game_object_c* _weaponTarget) override;
  // Rebuilds _frame's models for (_kind, _variant) when they change, then places it.
  void updateFrame(hud_frame_c& _frame, int _kind, int _variant);
  // Places frames, gunsights, lock sights, the candidate and lock, the map and the horizon.
  void updateSights();
  int markObjective(game_object_c* _unit) override;
  int markArea(const vec3_c& _centre, float _radius) override;
  void markOff(int _id) override;
  void showHorizon(bool _first, bool _second) override;
  // The edge arrow toward the frames-scene point (_x, _y); _behind when it lies behind the camera.
  static hud_edge_s edgeArrow(float _x, float _y, bool _behind);
  // _point projected by view 0's camera: (x, y) divided by w (unless w is 1 or 0), and w.
  vec3_c project(const vec3_c& _point);
  const std::map<int, std::unique_ptr<hud_frame_c>>& getFrames() const { return frames_; }
  hud_frame_c* findFrame(int _id) const;
  // The marked areas held (the frames of negative ids).
  size_t countAreaMarks() const;
  int getCandidateId() const { return candidateId_; }
  int getLockedId() const { return lockedId_; }
  game_object_c* getLockedObject() const { return lockedObject_; }
  null_object_c* getPlayerMarker() const { return playerMarker_.get(); }

  // --- Gauges and the cockpit.
  // What the player's fighter shows in the readouts (unit_hud_c::flight_data_s).
  void setAmmoCounter(int _count) override;
  void setHeatGauge(float _value, bool _locked) override;
  void setSpeedGauge(float _speed) override;
  void setBoosterGauge(float _value, bool _locked) override;
  void setAltitudeGauge(float _altitude) override;
  void setEnergyGauge(float _energy) override;
  void setDamageIndicator(int _row, float _state) override;
  void selectWeapon(int _slot);
  void setWeaponState(int _state) override;
  void setFlightData(const flight_data_s& _data) override;
  void startPulse(float _duration, float _strength) override;
  float getPulse();
  void setRotorsRunning(bool _on);
  void readRotorScript(script_c& _script);
  void setRotorThrottle(float _throttle);
  void replaceCockpitTexture(const char* _texture, const char* _replacement);
  void setMap(const char* _texture, float _range) override;
  // --- What the player's plane hands over (unit_hud_c).
  void selectWeaponSlot(int _slot) override { selectWeapon(_slot); }
  int getSelectedWeaponSlot() const override { return selectedWeapon_; }
  // The target of the last update and its weapon target (the lock), null for none or a unit the
  // level forgot since.
  game_object_c* getFirstTarget() const override { return firstTarget_; }
  game_object_c* getSecondTarget() const override { return secondTarget_; }
  void forgetObject(game_object_c* _object) override;
  // Loads the cockpit scene (none for an empty name) and swaps its texture.
  void setCockpitModel(const char* _model, float _fov, const float* _map, const char* _from, const char* _to,
                       const char* _objectScript) override;
  void readCockpitRotors(script_c& _script) override { readRotorScript(_script); }
  // The display spins its rotors up on its own clock.
  void startCockpitRotors(double, bool _full) override { setRotorsRunning(_full); }
  void setCockpitRotorThrottle(float _throttle) override { setRotorThrottle(_throttle); }
  int getSelectedWeapon() const { return selectedWeapon_; }
  const wstring_c& getFlightText() const { return flightText_; }
  const wstring_c& getWeaponText() const { return weaponText_; }
  scene_c* getBarsScene() const { return barsScene_.get(); }

  // --- Per frame.
  // Messages, compass, cockpit camera and sights, before the level's scene is drawn.
  void draw();
  // The display's layers over the picture, by the bits of the debug setting `no_hud`.
  void render(bool _monitorOn, bool _displayOn) override;

  // --- The level's interface.
  void update() override { draw(); }
  void nextColour() override { toggleColor(); }
  void pauseTimers() override { pauseSpeech(); }
  void resumeTimers() override { resumeSpeech(); }
  void releaseSounds() override;

  // --- Read access.
  bool isColorAlternate() const { return colorAlternate_; }
  const std::vector<std::pair<std::string, std::string>>& getTextureSwaps() const { return textureSwaps_; }
  bool isMessageShown() const { return messageShown_; }
  const std::list<hud_message_c>& getMessages() const { return messages_; }
  const std::list<hud_message_c>& getObjectives() const { return objectives_; }
  int getNextMessageId() const { return nextMessageId_; }
  sound_source_c* getSpeech() const { return speech_.get(); }
  sound_source_c* getFadingSpeech() const { return fadingSpeech_.get(); }
  int countFonts() const { return int(fonts_.size()); }
  screen_text_c* getFont(int _index) const { return fonts_[_index].get(); }
  const std::vector<hud_text_style_c>& getTextStyles() const { return textStyles_; }
  const std::vector<hud_panel_c>& getPanels() const { return panels_; }
  int countHeads() const { return int(heads_.size()); }
  scene_c* getHead(int _index) const { return heads_[_index].get(); }
  int getHeadIndex() const { return headIndex_; }
  scene_c* getHudScene() const { return hudScene_.get(); }
  null_object_c* getHudRoot() const { return hudRoot_; }
  const std::vector<hud_weapon_nodes_c>& getWeaponNodes() const { return weaponNodes_; }
  const std::vector<entity_c*>& getDamageNodes(int _row) const { return damageNodes_[_row]; }
  const std::vector<entity_c*>& getCockpitDamageNodes(int _row) const { return cockpitDamageNodes_[_row]; }
  entity_c* getCompassNode() const { return compassNode_; }
  entity_c* getSpeedNode() const { return speedNode_; }
  entity_c* getHeatNode() const { return heatNode_; }
  entity_c* getHeatLockNode() const { return heatLockNode_; }
  entity_c* getAltitudeCoarseNode() const { return altitudeCoarseNode_; }
  entity_c* getAltitudeFineNode() const { return altitudeFineNode_; }
  entity_c* getAmmoTensNode() const { return ammoTensNode_; }
  entity_c* getAmmoUnitsNode() const { return ammoUnitsNode_; }
  entity_c* getBoosterNode() const { return boosterNode_; }
  entity_c* getBoosterLockNode() const { return boosterLockNode_; }
  float getSpeedMax() const { return speedMax_; }
  const vec3_c& getCompassFreedom() const { return compassFreedom_; }
  const std::string& getNullName(int _index) const { return nullNames_[_index]; }
  scene_c* getFramesScene() const { return framesScene_.get(); }
  null_object_c* getMapNode() const { return mapNode_; }
  surface_c* getMapSurface() const { return mapSurface_; }
  surface_c* getMapSurface2() const { return mapSurface2_; }
  null_object_c* getMonitorNode() const { return monitorNode_; }
  surface_c* getMonitorSurface() const { return monitorSurface_; }
  null_object_c* getHorizonNode(int _index) const { return horizonNodes_[_index]; }
  surface_c* getHorizonSurface(int _index) const { return horizonSurfaces_[_index]; }
  int countGunsights() const { return int(gunsights_.size()); }
  null_object_c* getGunsight(int _index) const { return gunsights_[_index].get(); }
  int countFrameModels() const { return int(frameModels_.size()); }
  null_object_c* getFrameModel(int _index) const { return frameModels_[_index].get(); }
  int countFrameExtras() const { return int(frameExtras_.size()); }
  null_object_c* getFrameExtra(int _index) const { return frameExtras_[_index].get(); }
  scene_c* getCockpitScene() const { return cockpitScene_.get(); }
  null_object_c* getCockpitRoot() const { return cockpitRoot_; }
  const vec3_c& getCockpitEye() const { return cockpitEye_; }
  float getCockpitFov() const { return cockpitFov_; }
  void setCockpitFov(float _fov) override { cockpitFov_ = _fov; }
  const vec3_c& getMapCentre() const { return mapCentre_; }
  float getMapScale() const { return mapScale_; }
  float getMarkerScale() const { return markerScale_; }
  float getMapRange() const { return mapRange_; }

private:
  // The level script's file, which a refusal line names ("level" without one).
  std::string scriptName() const;
  // True while the queue has room for one more message of _bytes bytes; else the refusal of _call
  // is told.
  bool queueHasRoom(const char* _call, size_t _bytes);
  bool objectivesHaveRoom(size_t _bytes);
  // Every change of the queue and the objective list goes through these, which count their bytes.
  void queueMessage(std::list<hud_message_c>::iterator _place, hud_message_c _message);
  std::list<hud_message_c>::iterator dropMessage(std::list<hud_message_c>::iterator _message);
  void addObjective(hud_message_c _objective);
  void dropObjective(std::list<hud_message_c>::iterator _objective);
  // One "FRAME" line of the save stream; a unit frame whose unit is gone is dropped.
  void restoreFrame(std::istream& _in);
  struct no_case_less_s {
    bool operator()(const std::string& _a, const std::string& _b) const { return lessNoCase(_a, _b); }
  };

  // One text style of the hud script's `fonts` (the global table _name).
  void addTextStyle(script_c& _script, const char* _name);
  void loadFramesScene(script_c& _script, const char* _fileName);
  void loadFrameKinds(script_c& _script);
  // Clones of the level scene's maps and lights, and its ambient light, into _scene.
  void copyLevelLighting(scene_c& _scene) const;
  // A new root node in _scene, parent of every top-level object without a parent and of the
  // first camera.
  static null_object_c* makeRoot(scene_c& _scene);
  // Hands the gauge groups the cockpit took back to the heads-up model (or deletes them when the
  // model is gone), so that no gauge pointer outlives its node.
  void returnMovedNodes();
  // The swap rule on one surface's colour map 0.
  void swapTextures(surface_c* _surface);
  // The speech gain times the application's speech volume.
  static void setSpeechGain(sound_source_c& _source, float _gain);
  // Starts the speech of the message now shown; the previous speech begins to fade.
  void startSpeech(const hud_message_c& _message, double _now);
  void drawMessageText(const hud_message_c& _message, const hud_panel_c& _panel);
  double now() const;
  // Frames.
  std::unique_ptr<null_object_c> cloneIntoFrames(const null_object_c* _prototype);
  static null_object_c* prototype(const std::vector<std::unique_ptr<null_object_c>>& _list, int _index);
  // Places a gunsight at _place, adding it to the frames scene when it is in none.
  void placeSight(null_object_c& _sight, const vec3_c& _place);
  void updateCandidate(const vec3_c& _reference);
  void updateMapTexture(camera_c& _camera);
  void updateHorizon(camera_c& _camera);
  // Gauges and drawing.
  void updateCompass();
  void orientCompass(const mat3x3_c& _view);
  void updateCockpitCamera();
  void renderCockpit();
  void renderHudModel();
  void renderFrames(bool _monitorOn, bool _displayOn);
  // Sets the drawer of text style _style as the readouts and labels use it; null without one.
  screen_text_c* prepareStyle(int _style);
  static void fillDepth();

  state_game_c& level_;

  std::unique_ptr<scene_c> barsScene_;
  bool colorAlternate_;
  std::vector<std::pair<std::string, std::string>> textureSwaps_;  // {normal, alternate}

  // Messages.
  bool messageShown_ = false;
  std::unique_ptr<sound_source_c> speech_;
  std::unique_ptr<sound_source_c> fadingSpeech_;
  double fadeStart_ = 0.0;
  std::list<hud_message_c> messages_;
  int nextMessageId_ = FIRST_MESSAGE_ID;
  std::list<hud_message_c> objectives_;
  size_t queuedBytes_ = 0;
  size_t objectiveBytes_ = 0;
  std::vector<std::unique_ptr<screen_text_c>> fonts_;
  std::vector<hud_text_style_c> textStyles_;
  std::vector<hud_panel_c> panels_;
  // Talking heads by place; a head that did not load is null.
  std::vector<std::unique_ptr<scene_c>> heads_;
  int headIndex_ = -1;
  double headStart_ = 0.0;
  double headDuration_ = 0.0;
  std::map<std::string, int, no_case_less_s> speechCounts_;
  // The level's refusals past the bounds of the messages, objectives, texts and areas.
  once_line_c messagesRefused_;
  once_line_c objectivesRefused_;
  once_line_c textsCut_;
  once_line_c namesLeftOut_;
  once_line_c speechesRefused_;
  once_line_c areasRefused_;

  // The plane's heads-up model.
  std::unique_ptr<scene_c> hudScene_;
  null_object_c* hudRoot_ = nullptr;
  std::vector<hud_weapon_nodes_c> weaponNodes_;
  std::vector<entity_c*> damageNodes_[DAMAGE_ROWS];
  std::vector<entity_c*> cockpitDamageNodes_[DAMAGE_ROWS];
  entity_c* compassNode_ = nullptr;
  entity_c* heatNode_ = nullptr;
  entity_c* heatLockNode_ = nullptr;
  entity_c* speedNode_ = nullptr;
  float speedMax_ = 1.0f;
  entity_c* altitudeCoarseNode_ = nullptr;
  entity_c* altitudeFineNode_ = nullptr;
  entity_c* ammoTensNode_ = nullptr;
  entity_c* ammoUnitsNode_ = nullptr;
  entity_c* boosterNode_ = nullptr;
  entity_c* boosterLockNode_ = nullptr;
  // energy, weapon, heat, speed, horizon, altitude, booster.
  std::string nullNames_[7];
  wstring_c flightText_;
  wstring_c weaponText_;

  // The frames scene of the level's hud script.
  std::unique_ptr<scene_c> framesScene_;
  null_object_c* mapNode_ = nullptr;      // in the frames scene, deleted before it
  surface_c* mapSurface_ = nullptr;
  surface_c* mapSurface2_ = nullptr;
  null_object_c* monitorNode_ = nullptr;  // in the frames scene, deleted before it
  surface_c* monitorSurface_ = nullptr;
  null_object_c* horizonNodes_[2] = {nullptr, nullptr};  // in the frames scene
  surface_c* horizonSurfaces_[2] = {nullptr, nullptr};
  std::vector<std::unique_ptr<null_object_c>> gunsights_;
  // Targeting input of the last update.
  bool lockTrigger_ = false;
  int sightMode_ = 0;
  int sightFlags_ = 0;
  vec3_c aimPoint_{0, 0, 0};
  vec3_c sightPoint_{0, 0, 0};
  vec3_c trackPoint_{0, 0, 0};
  int lockSight_ = 0;
  vec3_c lockTargetPosition_{0, 0, 0};
  game_object_c* firstTarget_ = nullptr;
  game_object_c* secondTarget_ = nullptr;
  vec3_c mapCentre_;
  float mapScale_ = DEFAULT_MAP_SCALE;
  float markerScale_ = DEFAULT_MARKER_SCALE;
  float mapRange_ = DEFAULT_MAP_RANGE;
  // Prototypes: 3 frame models and 4 extras (two arrows, two map markers) per frame kind.
  std::vector<std::unique_ptr<null_object_c>> frameModels_;
  std::vector<std::unique_ptr<null_object_c>> frameExtras_;
  std::unique_ptr<null_object_c> playerMarker_;
  // Frames by id: units by uid, areas by negative ids; the spare map is swapped in by update.
  std::map<int, std::unique_ptr<hud_frame_c>> frames_;
  std::map<int, std::unique_ptr<hud_frame_c>> framesSpare_;
  int nextAreaId_ = 0;
  int candidateId_ = 0;
  int lockedId_ = 0;
  game_object_c* designatedTarget_ = nullptr;
  game_object_c* lockedObject_ = nullptr;

  // The cockpit interior.
  std::unique_ptr<scene_c> cockpitScene_;
  vec3_c cockpitEye_{0, 0, 0};
  null_object_c* cockpitRoot_ = nullptr;
  // The heads-up model's gauge groups placed in the cockpit.
  std::vector<null_object_c*> movedNodes_;
  float pulseStart_ = 0.0f;
  float pulseDuration_ = 0.0f;
  float pulseStrength_ = 0.0f;
  rotor_set_c rotors_;
  int selectedWeapon_ = 0;
  float cockpitFov_ = DEFAULT_COCKPIT_FOV;
  mat3x3_c compassMatrix_{1, 0, 0, 0, 1, 0, 0, 0, 1};
  vec3_c compassFreedom_{1, 1, 1};
};
