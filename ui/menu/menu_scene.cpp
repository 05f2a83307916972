// The 3-D life of the main menu: the background scene behind the pages with the camera
// animations the pages switch, the objects of the scene that play on a clock of their own, the
// rotating preview of the selected plane drawn over the plane page, the plane placed in the
// background under a marker name, the spoken briefings and the credit boxes of the pages.

#include <cmath>
#include <cstdio>
#include <iostream>

#include "app/core/application.h"
#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "foundation/fs/data_file.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/profile/players.h"
#include "game/objects/util/scene_tree.h"
#include "render/renderer.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/null_object.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget_texts.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/menu_profile.h"

namespace {

// Loads and draws the menu's three-dimensional scenes, and handles briefing speech and credit
// boxes. A script gives the background file, its camera animations and its moving objects; a scene
// is loaded when the wanted name changes, and drawing sets camera and object times from two
// clocks. Plane previews are cached by name, built at first use and brought to the profile's decal
// when fetched, and the plane in the background is a clone of a preview's model. The current
// animation and the object list point into data held elsewhere, so they must be cleared together
// with it.
constexpr const char* ANIMATION_FILE_KEY = "background_animations_file";
constexpr const char* SELECT_PLANE_KEY = "background_animations_select_plane";
constexpr const char* TIMES_KEY = "background_animations_times";
constexpr const char* OBJECTS_KEY = "background_animations_objects";
constexpr const char* CAMPAIGN_GROUP = "campaign1";
constexpr const char* CREDIT_PREFIX = "Credit";
// Must equal the length of CREDIT_PREFIX: collectCredits cuts widget names to this length before
// comparing, so credit_01 becomes credit and matches.
constexpr int CREDIT_PREFIX_LENGTH = 6;
// Pages that always show the default background.
constexpr const char* NETWORK_PAGES[] = {"Multiplayer", "Server"};

using menu_profile::profilePlayers;

string_c selectedPlane() {
  const players_c* players = profilePlayers();
  return players ? players->getSelectedPlane() : string_c();
}

string_c selectedDecal() {
  players_c* players = profilePlayers();
  return players ? players->getProfile()->getSelectedDecal() : string_c();
}

// One step of a clock that is switched (-2), armed (-1) or running: the time since it started.
double stepClock(double& _start, double _now) {
  // Time stays 0 for two calls and starts to run from the second, so a long first frame after a
  // switch is not counted. Calls at 10.0, 10.5 and 10.6 return 0, 0 and 0.1.
  if (_start == game_menu_c::CLOCK_SWITCHED) {
    _start = game_menu_c::CLOCK_ARMED;
    return 0;
  }
  if (_start == game_menu_c::CLOCK_ARMED) {
    _start = _now;
    return 0;
  }
  return _now - _start;
}

// The first child of the anchor that is the marked plane.
entity_c* findMarkedPlane(entity_c* _anchor) {
  for (int i = 0; i < _anchor->countChildren(); ++i) {
    entity_c* child = _anchor->getChild(i);
    if (child && equalsNoCase(string_c(child->getName().c_str()), game_menu_c::PLANE_MARKER)) return child;
  }
  return nullptr;
}

// The scene of the file; null when the file holds another kind of node (or none).
scene_c* loadSceneFile(const string_c& _name) {
  requireDataPath(_name.c_str());
  std::unique_ptr<entity_c> root(loadObjectFile<entity_c>(_name.c_str()));
  scene_c* scene = dynamic_cast<scene_c*>(root.get());
  // Ownership passes to the caller for a scene; a node of another kind stays with root and is
  // deleted on return.
  if (scene) root.release();
  return scene;
}

}  // namespace

void game_menu_c::scene_delete_s::operator()(scene_c* _scene) const { delete _scene; }

// Stops the source before deleting it, so a replaced speech does not play on.
void game_menu_c::sound_delete_s::operator()(sound_source_c* _source) const {
  if (!_source) return;
  _source->stop();
  delete _source;
}

// --- Background animations.

void game_menu_c::readBackgroundConfig(script_c& _script) {
  // Comes before the early return below, so a script that names no background file leaves nothing
  // of the previous one.
  resetBackground();
  backgroundAnimationsFile = string_c(_script.getString(ANIMATION_FILE_KEY, ""));
  if (backgroundAnimationsFile.empty()) return;
  selectPlaneEntity = string_c(_script.getString(SELECT_PLANE_KEY, DEFAULT_SELECT_PLANE));
  // The array holds pairs of name and mode and ends at an empty name or a mode of 0. A name met
  // again is skipped, so its segments are not added twice.
  for (int k = 0;; k += 2) {
    const string_c name(_script.getArrayString(TIMES_KEY, k, ""));
    const int mode = _script.getArrayInt(TIMES_KEY, k + 1, 0);
    if (name.empty() || mode == 0) break;
    if (backgroundAnimations.count(name)) continue;
    background_animation_s& animation = backgroundAnimations[name];
    animation.mode = mode;
    // Segments are pairs of scene times ended by -1, so -1 cannot be used as a time. A segment may
    // run backwards: 0, 10, 10, 4 gives two segments and a duration of 10 + 6 = 16.
    for (int i = 0;; i += 2) {
      const float from = _script.getArrayFloat(name.c_str(), i, -1);
      const float to = _script.getArrayFloat(name.c_str(), i + 1, -1);
      if (from == -1 || to == -1) break;
      animation.segments.emplace_back(from, to);
      animation.duration += std::fabs(to - from);
    }
  }
  for (int i = 0;; ++i) {
    const char* name = _script.getArrayString(OBJECTS_KEY, i, nullptr);
    if (!name) break;
    backgroundObjectNames.emplace_back(name);
  }
}

// Maps time since the start to a time in the scene. Past the end, mode 2 repeats, mode 3 runs back
// and forth, and other modes hold the last segment's end. With segments 0 to 10 and 10 to 4
// (duration 16) and _t 18, mode 2 takes 18 - 16 = 2 and gives 2; mode 3 takes 32 - 18 = 14, which
// is 4 into the second segment, and gives 6; another mode gives 4.
float game_menu_c::animationSceneTime(const background_animation_s& _animation, float _t) {
  const float duration = _animation.duration;
  if (_t > duration && duration > 0) {
    if (_animation.mode == 2) {
      _t = std::fmod(_t, duration);
    } else if (_animation.mode == 3) {
      const float u = std::fmod(_t, 2 * duration);
      _t = u <= duration ? u : 2 * duration - u;
    }
  }
  float s = 0;
  for (const auto& segment : _animation.segments) {
    const float length = std::fabs(segment.second - segment.first);
    // A segment of length 0 fails this test for times from 0 up, which keeps the division away
    // from zero.
    if (length > _t) return segment.first + (segment.second - segment.first) * (_t / length);
    _t -= length;
    s = segment.second;
  }
  return s;
}

// Without _force a request is dropped while the last switch has not begun to run. The animation
// already chosen is not restarted, even with _force.
void game_menu_c::playBackAnim(const char* _name, bool _force) {
  if (inGame) return;
  if (!_force && currentAnimation && (animationStart == CLOCK_SWITCHED || animationStart == CLOCK_ARMED)) return;
  const auto found = backgroundAnimations.find(string_c(_name));
  if (found == backgroundAnimations.end() || &found->second == currentAnimation) return;
  currentAnimation = &found->second;
  animationStart = CLOCK_SWITCHED;
}

// The clocks are stepped just here, so an animation switched while no scene is loaded waits and
// begins with the first frames drawn.
void game_menu_c::drawBackground() {
  if (inGame || !backgroundScene) return;
  const double now = menuTime();
  float sceneTime = 0;
  if (currentAnimation)
    sceneTime = animationSceneTime(*currentAnimation, float(stepClock(animationStart, now)));
  if (app_c* app = app_c::getInstance()) app->setFullViewport();
  if (backgroundScene->countCameras() > 0) backgroundScene->getCamera(0)->setTime(sceneTime);
  const float objectsTime = float(stepClock(objectsStart, now));
  for (entity_c* object : backgroundObjects) object->setTime(objectsTime);
  if (backgroundScene->countCameras() > 0) backgroundScene->render();
}

void game_menu_c::releaseBackground() {
  // These pointers lead into the scene, so they go before it does. The current animation is kept
  // and carries on in the next scene.
  backgroundObjects.clear();
  backgroundScene.reset();
  loadedBackground.clear();
}

void game_menu_c::resetBackground() {
  releaseBackground();
  backgroundAnimations.clear();
  // Pointed into the map cleared above.
  currentAnimation = nullptr;
  animationStart = CLOCK_SWITCHED;
  backgroundAnimationsFile.clear();
  selectPlaneEntity.clear();
  backgroundObjectNames.clear();
}

void game_menu_c::chooseBackgroundScene() {
  string_c name;
  const string_c page(currentPageName());
  bool networkPage = false;
  for (const char* other : NETWORK_PAGES) networkPage = networkPage || equalsNoCase(page, other);
  // Asked every frame: a menu without the campaign group has no special background, and no line
  // about the missing group is written for it.
  if (!networkPage && levelGroups.getGroups().count(string_c(CAMPAIGN_GROUP)))
    name = string_c(getMissionSpecialBackAnim(CAMPAIGN_GROUP));
  if (name.empty()) name = backgroundAnimationsFile;
  // An unchanged name ends the call here, which keeps the scene from being loaded again at each
  // frame.
  if (name.empty() || equalsNoCase(name, loadedBackground)) return;
  releaseBackground();
  if (inGame) return;
  backgroundScene.reset(loadSceneFile(name));
  // Recorded even when the file held no scene, so such a file is not read again every frame. It
  // also has to come after releaseBackground, which clears the name.
  loadedBackground = name;
  showPlaneInBackground(selectedPlane().c_str());
  if (backgroundScene) {
    backgroundObjects.clear();
    for (const string_c& object : backgroundObjectNames)
      findEntitiesByName(backgroundObjects, backgroundScene.get(), object.c_str(), false);
    objectsStart = CLOCK_SWITCHED;
  }
}

// --- The plane preview.

void game_menu_c::loadPlanePreview(plane_preview_s& _preview, const char* _file) {
  _preview.scene.reset(ambientScene.empty() ? new scene_c() : loadSceneFile(ambientScene));
  // A file that holds no scene still gets an empty one, so the preview has a place to stand.
  if (!_preview.scene) _preview.scene.reset(new scene_c());
  camera_c* camera = new camera_c();
  camera->setFOV(jetFov);
  _preview.scene->addCamera(camera);
  // A plain pointer to the camera added to the scene, so it must not be used after that scene is
  // gone.
  _preview.camera = camera;

  const string_c scriptFile = string_c(_file) + ".lua";
  requireDataPath(scriptFile.c_str());
  script_c script;
  script.load(scriptFile.c_str());
  // Loading just compiles the script; its globals exist once it has been called, so the values are
  // read after this.
  script.call(nullptr, 0);
  const string_c model(script.getString("model", ""));
  const string_c from(script.getString("model_replace_texture_from", ""));
  const string_c to(script.getString("model_replace_texture_to", ""));
  _preview.placementHeight = script.getFloat("placement_y", 1.0f);
  _preview.placementPitch = script.getFloat("placement_a", -0.15f);

  requireDataPath(model.c_str());
  // Holds the model while it is set up, so an exception on the way frees it; release at the end
  // hands it to the scene.
  std::unique_ptr<null_object_c> object(loadObjectFile<null_object_c>(model.c_str()));
  if (!object) throw std::runtime_error("the file " + std::string(model.c_str()) + " holds no object");
  object->setTranslation(vec3_c(0, _preview.placementHeight, 0));
  object->setRotation(hpb_c(0, _preview.placementPitch, 0));
  if (!from.empty() && !to.empty()) replaceTexture(object.get(), from.c_str(), to.c_str());
  std::vector<entity_c*> rotors;
  findEntitiesContaining(rotors, object.get(), FAST_ROTOR, true);
  for (entity_c* rotor : rotors)
    if (null_object_c* part = dynamic_cast<null_object_c*>(rotor)) part->setFlags(null_object_c::VISIBLE, false);
  _preview.model = _preview.scene->addObject(object.release());
}

void game_menu_c::placePreviewCamera(plane_preview_s& _preview, const plane_params_s* _params) const {
  if (!_preview.camera) return;
  // The camera stands back from the model along -z, raised by the viewing angle, looking at it.
  const float distance = _params ? _params->scale : jetScale;
  const float angle = _params ? _params->angle : jetAngle;
  const vec3_c target(0, _preview.placementHeight, 0);
  // With scale 15, an angle of 20 degrees (0.349 radians) and a placement height of 1, the eye is
  // at y = 1 + 5.13 = 6.13 and z = -14.10.
  const vec3_c eye(0, target.y + distance * std::sin(angle), -distance * std::cos(angle));
  _preview.camera->setTranslation(eye);
  _preview.camera->setRotation(hpb_c(vec3_c(target.x - eye.x, target.y - eye.y, target.z - eye.z)));
}

// Returns the cached preview, loading it at the first call for a plane, and puts the profile's
// decal on it. Null is returned for an empty name; a load that fails throws.
game_menu_c::plane_preview_s* game_menu_c::getPlanePreview(const char* _plane) {
  const string_c plane(_plane);
  if (plane.empty()) return nullptr;
  auto found = planePreviews.find(plane);
  if (found == planePreviews.end()) {
    const plane_params_s* params = findPlaneParams(plane.c_str());
    const string_c file = params && !params->object.empty() ? params->object : plane;
    plane_preview_s& created = planePreviews[plane];
    // The entry is already in the map while it loads. Erasing it on failure keeps a half-built
    // preview from being returned by the next call, which tries to load again.
    try {
      loadPlanePreview(created, file.c_str());
      placePreviewCamera(created, params);
    } catch (...) {
      planePreviews.erase(plane);
      throw;
    }
    found = planePreviews.find(plane);
  }
  plane_preview_s& preview = found->second;
  app_c* app = app_c::getInstance();
  if (!app) return &preview;
  // -1 means no category is known yet. If none is found, the preview is returned without decals
  // and the search is repeated at the next call.
  if (preview.decalCategory == -1) {
    std::string decal;
    preview.decalCategory = app->findDecalCategory(preview.model, decal);
    if (preview.decalCategory == -1) return &preview;
    preview.currentDecal = string_c(decal.c_str());
  }
  const string_c selected = selectedDecal();
  // A selected decal that belongs to another category is ignored. currentDecal must name the
  // texture now on the model, because the exchange looks for it by that name.
  if (!selected.empty() && app->decalCategoryHas(preview.decalCategory, selected.c_str()) &&
      !equalsNoCase(selected, preview.currentDecal)) {
    replaceTexture(preview.model, preview.currentDecal.c_str(), selected.c_str());
    preview.currentDecal = selected;
  }
  return &preview;
}

void game_menu_c::drawPlanePreview() {
  plane_preview_s* preview = getPlanePreview(selectedPlane().c_str());
  if (!preview || !preview->model) return;
  const plane_params_s* params = findPlaneParams(selectedPlane().c_str());
  const float speed = params ? params->rotationSpeed : jetRotSpeed;
  const float t = float(menuTime());
  preview->model->setRotation(hpb_c(t * speed, 0, 0));
  preview->scene->setTime(t);
  // Runs after the scene's time is set and puts the model's parts back to time 0, so they hold
  // their first pose while emitters keep running.
  if (aggregate_c* group = preview->model->asAggregate()) {
    for (int i = 0; i < group->countObjects(); ++i) {
      null_object_c* object = group->getObject(i);
      if (object && !dynamic_cast<emitter_c*>(object)) object->setTime(0);
    }
  }
  if (renderer_c* renderer = renderer_c::getCurrent()) renderer->fillBuffers(color_c(0, 0, 0), 0, false, true, true);
  preview->scene->render(preview->camera);
}

// Pointers obtained from getPlanePreview are invalid after this.
void game_menu_c::clearPlanePreviews() { planePreviews.clear(); }

void game_menu_c::showPlaneInBackground(const char* _plane) {
  if (inGame || !backgroundScene || selectPlaneEntity.empty() || !_plane || !*_plane) return;
  // Looked up first, so a scene without the anchor does not cause a plane to be loaded for
  // nothing.
  if (!findEntityByPath(backgroundScene.get(), selectPlaneEntity.c_str())) return;
  plane_preview_s* preview = getPlanePreview(_plane);
  if (!preview || !preview->model) return;
  attachMarkedPlane(selectPlaneEntity.c_str(), preview->model->clone());
}

// Takes ownership of _copy at once, so an early return frees it. The old marked plane is deleted
// before the new one is attached, which leaves a single child for the marker name to find.
void game_menu_c::attachMarkedPlane(const char* _anchor, null_object_c* _copy) {
  std::unique_ptr<null_object_c> copy(_copy);
  if (inGame || !backgroundScene || !_anchor || !*_anchor || !copy) return;
  entity_c* anchor = findEntityByPath(backgroundScene.get(), _anchor);
  if (!anchor) return;
  // A marked plane leaves its group as it is deleted.
  if (entity_c* old = findMarkedPlane(anchor)) delete old;
  copy->rename(PLANE_MARKER);
  null_object_c* placed = backgroundScene->addObject(copy.release());
  if (placed) placed->setParent(anchor);
  if (null_object_c* anchorObject = dynamic_cast<null_object_c*>(anchor))
    anchorObject->setFlags(null_object_c::VISIBLE, false);
}

// --- Briefing speech and credits.

void game_menu_c::playBriefing(int _id) {
  // A briefing is spoken once: a repeated id returns before the reset below, so a speech still
  // playing is not cut off.
  for (int played : playedBriefings)
    if (played == _id) return;
  // At the limit new briefings stay silent, and the flag lets the line about it be written a
  // single time.
  if (playedBriefings.size() >= MOST_BRIEFINGS_REMEMBERED) {
    if (!briefingsFullTold) menuRefusalLines().tell(formatString(BRIEFINGS_FULL_LINE, _id));
    briefingsFullTold = true;
    return;
  }
  briefingSpeech.reset();
  char file[32];
  std::snprintf(file, sizeof(file), BRIEFING_SPEECH_FORMAT, _id);
  briefingSpeech.reset(new sound_source_c(file, true, true));
  if (app_c* app = app_c::getInstance()) briefingSpeech->setGain(app->getSpeechVolume());
  briefingSpeech->play();
  // Added after play, so a speech whose source could not be created is not counted as played.
  playedBriefings.push_back(_id);
}

std::vector<text_box_c*> game_menu_c::collectCredits(gui_application_c& _app) const {
  std::vector<text_box_c*> found;
  for (int p = 0; p < _app.getPageCount(); ++p) {
    gui_page_c* page = _app.getPage(p);
    for (int w = 0; page && w < page->getWidgetCount(); ++w) {
      widget_c* widget = page->getWidget(w);
      // The class name is compared exactly, since the static_cast below relies on it.
      if (!widget || string_c(widget->getClassName()) != "text_box_c") continue;
      const string_c prefix = string_c(widget->getName()).left(CREDIT_PREFIX_LENGTH);
      text_box_c* box = static_cast<text_box_c*>(widget);
      if (equalsNoCase(prefix, CREDIT_PREFIX) && !box->getText().empty()) found.push_back(box);
    }
  }
  return found;
}
