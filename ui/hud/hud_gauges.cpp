// The gauges of the plane's heads-up model and of the cockpit, the camera-shake pulse, the
// per-frame drawing steps (compass, cockpit camera, sights) and the layers drawn over the picture.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/application.h"
#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "foundation/math/euler.h"
#include "foundation/math/noise.h"
#include "foundation/script/script_number.h"
#include "foundation/text/utf.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/util/scene_tree.h"
#include "render/renderer.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_support.h"

namespace {

// Layer bits of the debug setting `no_hud`.
constexpr int LAYER_COCKPIT = 1, LAYER_HUD_MODEL = 2, LAYER_FRAMES = 8;
// Text styles: the readouts use the first, unit labels the sixth.
constexpr int READOUT_STYLE = 0, LABEL_STYLE = 5;
using hud_support::MIN_SHADOW_OFFSET;
// Readout places (viewport fractions) with and without a cockpit.
const vec2_c FLIGHT_TEXT_COCKPIT(0.3307f, 0.6168f), WEAPON_TEXT_COCKPIT(0.5842f, 0.6354f);
// renderHudModel picks between the two pairs by whether a cockpit scene is loaded, so the readouts
// move as soon as one is set.
const vec2_c FLIGHT_TEXT_PLAIN(0.1588f, 0.9386f), WEAPON_TEXT_PLAIN(0.8246f, 0.765f);
// Strings of the readouts; weapon names are at 600 + kind.
constexpr int STR_ENERGY = 615, STR_SPEED_UNIT = 611, STR_ALTITUDE_UNIT = 612, STR_WEAPON = 613, STR_AMMO = 614,
              STR_WEAPON_KINDS = 600;
// The cockpit camera: rotation components below this are taken as 0.
constexpr float ROTATION_NOISE = 0.0001f;

using hud_support::clamp01;

// The gauges work by setting an animation time on a model node, mostly a fraction of its run. A
// model that lacks a node simply goes without that gauge.
void setNodeTime(entity_c* _node, float _time)
{
  if (_node) _node->setTime(_time);
}

void show(entity_c* _node, bool _on)
{
  // Only null_object_c nodes carry a visibility here; the cast gives null for a missing node or
  // one of another type, and both are passed over.
  if (null_object_c* object = dynamic_cast<null_object_c*>(_node)) object->setVisibility(_on);
}

// An application string; empty when the table lacks it, so a missing string never stops a frame.
// Taken as far as a message's text, and read no further: the readouts are made every frame.
wstring_c appString(int _id)
{
  const app_c* app = app_c::getInstance();
  const char16_t* text = app ? app->findString(_id) : nullptr;
  return text ? wstring_c(text, keptUtf16Units(text, hud_c::MAX_MESSAGE_TEXT)) : wstring_c();
}

wstring_c number(int _value) { return wstring_c(std::to_string(_value)); }

// A scene without owner and parent is turned and drawn by this class itself; updateCompass and
// renderHudModel both ask this, so the two must agree.
bool isFree(scene_c& _scene) { return !_scene.getOwner() && !_scene.getParent(); }

}  // namespace

// --- Gauges.

void hud_c::setAmmoCounter(int _count)
{
  // One decimal digit per node, a tenth of the run each: 347 sets the tens to 0.4 and the units to
  // 0.7, and the hundreds are dropped.
  setNodeTime(ammoTensNode_, float((_count / 10) % 10) * 0.1f);
  setNodeTime(ammoUnitsNode_, float(_count % 10) * 0.1f);
}

void hud_c::setHeatGauge(float _value, bool _locked)
{
  // The lock node hangs on the gauge: without a heat node it is not touched either.
  if (!heatNode_) return;
  heatNode_->setTime(_value);
  setNodeTime(heatLockNode_, _locked ? 0.0f : 1.0f);
}

void hud_c::setSpeedGauge(float _speed)
{
  // A plane hud script without `speed_max` leaves the gauge at its start.
  if (speedMax_ == 0.0f) {
    setNodeTime(speedNode_, 0.0f);
    return;
  }
  // The fraction is not clamped: 150 of a maximum of 200 gives 0.75, and a speed above the maximum
  // gives a time above 1.
  setNodeTime(speedNode_, _speed / speedMax_);
}

void hud_c::setBoosterGauge(float _value, bool _locked)
{
  if (!boosterNode_) return;
  boosterNode_->setTime(_value);
  setNodeTime(boosterLockNode_, _locked ? 0.0f : 1.0f);
}

void hud_c::setAltitudeGauge(float _altitude)
{
  // The coarse node turns once per 1000 and the fine one once per 100: an altitude of 2350 gives
  // 0.35 and 0.5.
  setNodeTime(altitudeCoarseNode_, std::fmod(_altitude, 1000.0f) * 0.001f);
  setNodeTime(altitudeFineNode_, std::fmod(_altitude, 100.0f) * 0.01f);
}

void hud_c::setEnergyGauge(float _energy)
{
  // These are the nodes of row 0 that setDamageIndicator also sets, so the later of the two calls
  // decides what they show. The cockpit's nodes of that row are left alone.
  for (entity_c* node : damageNodes_[0]) node->setTime(1.0f - _energy);
}

void hud_c::setDamageIndicator(int _row, float _state)
{
  if (_row < 0 || _row >= DAMAGE_ROWS) return;
  // The animation runs from whole to damaged, so the state is turned round: 1 gives time 0, and
  // 0.25 gives 0.75.
  const float time = 1.0f - _state;
  for (entity_c* node : damageNodes_[_row]) node->setTime(time);
  for (entity_c* node : cockpitDamageNodes_[_row]) {
    node->setTime(time);
    // A cockpit node that is geometry also hands the same number to the shader of its first
    // surface; nodes without a surface or shader have only the animation.
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(node);
    if (geometry && geometry->countSurfaces() > 0)
      if (shader_c* shader = geometry->getSurface(0)->getShader()) shader->setParameter("damage", time);
  }
}

void hud_c::selectWeapon(int _slot)
{
  // The slot is kept before it is checked. One outside the list leaves the nodes as they were, and
  // setWeaponState then does nothing until a valid slot is chosen.
  selectedWeapon_ = _slot;
  if (_slot < 0 || _slot >= int(weaponNodes_.size())) return;
  for (int i = 0; i < int(weaponNodes_.size()); ++i) {
    show(weaponNodes_[i].idle, false);
    show(weaponNodes_[i].selected, i == _slot);
    show(weaponNodes_[i].alternate, false);
  }
}

void hud_c::setWeaponState(int _state)
{
  if (selectedWeapon_ < 0 || selectedWeapon_ >= int(weaponNodes_.size())) return;
  // States 0 and 1 show the selected node and 2 the alternate one; with any other state both are
  // hidden.
  show(weaponNodes_[selectedWeapon_].selected, _state == 0 || _state == 1);
  show(weaponNodes_[selectedWeapon_].alternate, _state == 2);
}

// The texts are put together here and kept; renderHudModel draws them each frame until the next
// call replaces them.
void hud_c::setFlightData(const flight_data_s& _data)
{
  const startup_config_c& config = startup_config_c::get();
  const wstring_c space(u" "), line(u"\n");
  // The factors come from the start-up configuration, a file: a product past the int range reads as
  // a script's number past it does (scriptTruncate), never as the undefined plain conversion.
  flightText_ = appString(STR_ENERGY) + space + number(_data.energy) + line +
                number(scriptTruncate(double(float(_data.speed) * config.getPlayerVel()))) + space +
                appString(STR_SPEED_UNIT) + line +
                number(scriptTruncate(double(float(_data.altitude) * config.getPlayerAlt()))) + space +
                appString(STR_ALTITUDE_UNIT);
  // A script may activate any kind: one whose string id would pass the int range has no string, as
  // a kind the table lacks.
  const bool named = _data.weaponKind <= std::numeric_limits<int>::max() - STR_WEAPON_KINDS;
  weaponText_ = appString(STR_WEAPON) + space + (named ? appString(STR_WEAPON_KINDS + _data.weaponKind) : wstring_c()) +
                line + appString(STR_AMMO) + space + number(_data.ammo);
}

void hud_c::startPulse(float _duration, float _strength)
{
  pulseStart_ = float(now());
  pulseDuration_ = _duration;
  pulseStrength_ = _strength;
}

// Gives the present strength of the shake. A start of 0 stands for no pulse, and the call that
// finds the duration over resets all three values to that state.
float hud_c::getPulse()
{
  if (pulseStart_ == 0.0f) return 0.0f;
  // A negative duration never runs out: the strength stays constant until another pulse is
  // started.
  if (pulseDuration_ < 0.0f) return pulseStrength_;
  const float time = float(now());
  if (time - pulseStart_ > pulseDuration_) {
    pulseStart_ = pulseDuration_ = pulseStrength_ = 0.0f;
    return 0.0f;
  }
  // A zero duration ends at its start: the whole strength for that instant.
  const float c = pulseDuration_ > 0.0f ? clamp01((time - pulseStart_) / pulseDuration_) : 0.0f;
  // The fade is quadratic, quick at first and soft at the end: strength 2 and duration 4 give 2 *
  // 0.75 * 0.75 = 1.125 at time 1 after the start.
  return pulseStrength_ * (1.0f - c) * (1.0f - c);
}

void hud_c::setRotorsRunning(bool _on)
{
  rotors_.start(_on, static_cast<float>(now()));
}

void hud_c::readRotorScript(script_c& _script)
{
  // Reading frees the node lists and may name other nodes: a cockpit already loaded is bound again.
  rotors_.readScript(_script);
  rotors_.bindNodes(cockpitScene_.get());
}

void hud_c::setRotorThrottle(float _throttle) { rotors_.setThrottle(_throttle); }

void hud_c::setCockpitModel(const char* _model, float _fov, const float* _map, const char* _from, const char* _to,
                            const char* _objectScript)
{
  // The scene has to be loaded first, because the texture is replaced in the scene now held. A
  // null object script is passed on as an empty name.
  loadCockpitScene(_model, _fov, _map, _objectScript ? _objectScript : "");
  if (_from && *_from && _to && *_to) replaceCockpitTexture(_from, _to);
}

void hud_c::replaceCockpitTexture(const char* _texture, const char* _replacement)
{
  if (cockpitScene_ && _texture && _replacement) replaceTexture(cockpitScene_.get(), _texture, _replacement);
}

void hud_c::setMap(const char* _texture, float _range)
{
  // An empty texture name keeps the present map picture, while the range is taken in every case.
  if (_texture && *_texture && mapSurface_) mapSurface_->setColorMap(0, _texture);
  mapRange_ = _range;
}

// --- Per frame.

void hud_c::draw()
{
  // With a cockpit and a view camera, updateCockpitCamera orients the compass a second time, after
  // it has turned the cockpit root.
  updateMessages();
  updateCompass();
  updateCockpitCamera();
  updateSights();
}

void hud_c::updateCompass()
{
  camera_c* camera = level_.getViewCamera(0);
  if (!camera) return;
  const mat3x3_c view = camera->getWorldOrientation();
  // A hud scene that belongs to another scene keeps its transformation; the compass is oriented
  // either way.
  if (hudRoot_ && hudScene_ && isFree(*hudScene_)) {
    mat4x3_c transform;
    transform.setIdentity();
    transform.getRotationPart() = view;
    hudRoot_->setWorldTransformation(transform, true, true);
  }
  orientCompass(view);
}

// Turns the compass against the view, axis by axis as far as compassFreedom_ lets it, without
// moving it from its place.
void hud_c::orientCompass(const mat3x3_c& _view)
{
  if (!compassNode_ || !compassNode_->getParent()) return;
  hpb_c angles(_view);
  // A factor of 0 holds the axis still and 1 follows the view in full. Note the pairing: heading
  // takes y, pitch x and bank z.
  angles.h *= compassFreedom_.y;
  angles.p *= compassFreedom_.x;
  angles.b *= compassFreedom_.z;
  compassMatrix_.setRotation(angles);
  mat3x3_c turned = compassMatrix_;
  // The transpose of a rotation is its inverse, which makes the compass turn opposite to the view.
  // compassMatrix_ keeps the rotation before this step.
  turned.transpose();
  // Read before the node is changed: the product with the parent's transformation would put the
  // node at the parent's origin, so the old place is written back afterwards.
  const vec3_c place = compassNode_->getWorldPosition();
  mat4x3_c transform;
  transform.setIdentity();
  transform.getRotationPart() = turned;
  transform *= compassNode_->getParent()->getWorldTransformation();
  transform.getTranslation() = place;
  compassNode_->setWorldTransformation(transform, true, true);
}

void hud_c::updateCockpitCamera()
{
  if (!cockpitScene_) return;
  camera_c* view = level_.getViewCamera(0);
  if (!view) return;
  const mat3x3_c orientation = view->getWorldOrientation();
  if (cockpitRoot_) {
    mat4x3_c transform;
    transform.setIdentity();
    transform.getRotationPart() = orientation;
    cockpitRoot_->setWorldTransformation(transform, true, true);
  }
  mat3x3_c relative = orientation;
  // Multiplying by the transposed turn of the viewed unit takes the unit's own rotation out. A
  // view straight along the unit gives the identity; without a unit the camera's whole orientation
  // is used.
  if (game_object_c* unit = level_.getViewObject(0)) {
    mat3x3_c unitTurn = unit->getOrientation();
    unitTurn.transpose();
    relative = orientation * unitTurn;
  }
  mat4x3_c local;
  local.setIdentity();
  // Tiny components such as 0.00005 become 0, which keeps rounding noise from reaching the camera.
  // Each row is then normalized again, since zeroing a component changes its length.
  for (int row = 0; row < 3; ++row) {
    vec3_c r = relative.getRow(row);
    for (float* c : {&r.x, &r.y, &r.z})
      if (std::fabs(*c) < ROTATION_NOISE) *c = 0.0f;
    r.normalize();
    local.getRow(row) = r;
  }
  vec3_c position = cockpitEye_;
  const float pulse = getPulse();
  // The shake moves the eye in x and y only. Different rates and offsets keep the two from moving
  // alike, and the remainder is taken in double so that the float stays precise late in a mission:
  // at t = 100 the noise is read at 900 for x and 350 for y.
  if (pulse > 0.0f) {
    const double t = now();
    position.x += pulse * perlinNoise(float(std::fmod(34.0 * t + 500.0, 1000.0)), 2);
    position.y += pulse * perlinNoise(float(std::fmod(36.0 * t + 750.0, 1000.0)), 2);
  }
  local.getTranslation() = position;
  if (camera_c* camera = cockpitScene_->getCamera(0)) {
    camera->setLocalTransformation(local, true, true);
    camera->setFOV(cockpitFov_);
  }
  // Reached only with a cockpit scene and a view camera, so the rotors stand still without them.
  rotors_.update(static_cast<float>(now()), static_cast<float>(level_.getFrameStep()));
  // Repeated because the cockpit root has been turned since updateCompass ran; a compass hanging
  // below it needs its parent's new transformation.
  orientCompass(orientation);
}

void hud_c::fillDepth()
{
  // Called before the cockpit and before a free hud model, so that each is drawn against a fresh
  // depth buffer and not against the depth of what came earlier.
  if (renderer_c* renderer = renderer_c::getCurrent()) renderer->fillBuffers(color_c(0, 0, 0), 0.0f, false, true, false);
}

void hud_c::render(bool _monitorOn, bool _displayOn)
{
  const app_c* app = app_c::getInstance();
  // A set bit draws its layer, whatever the setting's name suggests: 3 draws the cockpit and the
  // hud model but no frames. Without an application 15 is used, which has the bits of all three
  // layers named above.
  const int layers = app ? app->getSettings().debug.noHud : 15;
  if (layers & LAYER_COCKPIT) renderCockpit();
  if (!_displayOn) {
    // The bars are loaded the first time the display is off and kept from then on. Their depth
    // test is disabled so that they cover the picture whatever depth it left.
    if (!barsScene_) {
      const char* bars = startup_config_c::get().getCsBars();
      if (bars && *bars) {
        barsScene_.reset(loadObjectFile<scene_c>(bars));
        if (barsScene_) barsScene_->enableDepthTest(false);
      }
    }
    if (barsScene_) barsScene_->render(barsScene_->getCamera(0));
  }
  if (layers & LAYER_HUD_MODEL) renderHudModel();
  if (layers & MESSAGE_LAYER) renderMessage();
  if (layers & LAYER_FRAMES) renderFrames(_monitorOn, _displayOn);
}

void hud_c::renderCockpit()
{
  if (!cockpitScene_) return;
  fillDepth();
  cockpitScene_->render(cockpitScene_->getCamera(0));
}

// Sets up the drawer of the style's font, or gives null when the style or its font index is out of
// range. Styles with the same font share one drawer, so prepare a style right before drawing with
// it.
screen_text_c* hud_c::prepareStyle(int _style)
{
  if (_style < 0 || _style >= int(textStyles_.size())) return nullptr;
  const hud_text_style_c& style = textStyles_[_style];
  if (style.font < 0 || style.font >= int(fonts_.size())) return nullptr;
  screen_text_c& drawer = *fonts_[style.font];
  drawer.color = colorAlternate_ ? style.alternateColor : style.color;
  drawer.opacity = clamp01(style.opacity);
  drawer.shadowColor = style.shadowColor;
  drawer.shadowOpacity = clamp01(style.shadowOpacity);
  drawer.shadowOffset = std::min(std::max(style.shadowOffset, MIN_SHADOW_OFFSET), 1.0f);
  return &drawer;
}

void hud_c::renderHudModel()
{
  if (!hudScene_) return;
  // A hud scene attached elsewhere is not drawn here, but the readouts below still are.
  if (isFree(*hudScene_)) {
    fillDepth();
    hudScene_->render(hudScene_->getCamera(0));
  }
  const app_c* app = app_c::getInstance();
  // The text readouts appear only while the profiler statistics are switched on in the debug
  // settings.
  if (textStyles_.empty() || !app || !app->getSettings().debug.showProfilerStats) return;
  screen_text_c* drawer = prepareStyle(READOUT_STYLE);
  if (!drawer) return;
  const vec2_c& flight = cockpitScene_ ? FLIGHT_TEXT_COCKPIT : FLIGHT_TEXT_PLAIN;
  const vec2_c& weapon = cockpitScene_ ? WEAPON_TEXT_COCKPIT : WEAPON_TEXT_PLAIN;
  if (!flightText_.empty()) drawer->draw(flightText_, flight.x, flight.y);
  if (!weaponText_.empty()) drawer->draw(weaponText_, weapon.x, weapon.y);
}

void hud_c::renderFrames(bool _monitorOn, bool _displayOn)
{
  if (monitorNode_) {
    application_c* core = application_c::getInstance();
    const float time = core ? float(core->getTime()) : 0.0f;
    // Walks the monitor's whole subtree with a list of its own instead of recursion, giving every
    // node the same visibility and time.
    std::vector<entity_c*> pending{monitorNode_};
    while (!pending.empty()) {
      entity_c* node = pending.back();
      pending.pop_back();
      show(node, _monitorOn);
      node->setTime(time);
      for (int i = 0; i < node->countChildren(); ++i) pending.push_back(node->getChild(i));
    }
  }
  // The monitor nodes above are updated even when the display is off; the frames and their labels
  // need it on.
  if (!framesScene_ || !_displayOn) return;
  framesScene_->render(framesScene_->getCamera(0));

  // With fewer than six styles the frames are drawn without labels.
  if (int(textStyles_.size()) <= LABEL_STYLE) return;
  screen_text_c* drawer = prepareStyle(LABEL_STYLE);
  if (!drawer) return;
  for (const auto& entry : frames_) {
    const hud_frame_c& frame = *entry.second;
    // A label needs a living object and a visible model as well as the frame's own flag; the
    // pointers are tested before they are used.
    if (!frame.object || frame.object->isDead() || !frame.model || !frame.model->isVisible() || !frame.showLabel)
      continue;
    const wstring_c& name = frame.object->getMissionName();
    if (!name.empty()) drawer->draw(name, frame.labelPosition.x, frame.labelPosition.y);
  }
}
