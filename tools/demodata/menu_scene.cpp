// The 3-D scenes of the main menu and the spoken briefings. The background scene stands behind the
// pages without a picture of their own: a field with a hangar seen from a camera whose path holds
// the menu's animations (0..4 s a slow pan, 4..8 s the approach to the plane stand, 8..12 s a sway
// at the stand), the stand "select_plane" where the menus put the selected plane, and two flags
// that wave on their own clock. The preview light is the lit, empty scene the turning plane of the
// plane page stands in. The briefings are short tones, one pitch per briefing.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/material.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/vorbis_writer.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr int SPEECH_RATE = 22050;
constexpr float SPEECH_SECONDS = 1.5f;
// Where the plane stands in the background scene.
const vec3_c STAND(0.0f, 3.0f, 0.0f);

// An envelope through the (time, value) keys, held before the first and after the last.
envelope_c* keyedEnvelope(const char* _name, int _channel, const std::vector<std::pair<float, float>>& _keys,
                          int _post = envelope_c::constant)
{
  auto* envelope = new envelope_c(_name, _channel);
  for (const auto& key : _keys) envelope->insertKey(envelope_key_c(key.second, key.first, envelope_key_c::linear));
  envelope->setPostBehaviour(_post);
  return envelope;
}

// The heading and pitch that look from _eye at the stand.
std::pair<float, float> lookAtStand(const vec3_c& _eye)
{
  const float dx = STAND.x - _eye.x, dy = STAND.y - _eye.y, dz = STAND.z - _eye.z;
  return {std::atan2(dx, dz), -std::atan2(dy, std::sqrt(dx * dx + dz * dz))};
}

light_c* addSun(scene_c& _scene)
{
  _scene.setAmbientColor(color_c(0.55f, 0.6f, 0.7f));
  _scene.setAmbientIntensity(0.6f);
  light_c* sun = _scene.addLight(new light_c("sun"));
  sun->setType(light_c::TYPE_DISTANT);
  sun->enableLightFlags(light_c::DIFFUSE);
  sun->setColor(color_c(1.0f, 0.96f, 0.88f));
  sun->setIntensity(1.0f);
  sun->setRotation(hpb_c(0.6f, 0.7f, 0.0f));
  return sun;
}

void writeBackground(data_writer_c& _writer)
{
  scene_c scene("menu background");
  addSun(scene);

  // The camera's path: the pan, the approach, the sway; it always looks at the stand.
  const vec3_c path[] = {vec3_c(-30, 9, -40), vec3_c(30, 9, -40), vec3_c(4, 5, -16), vec3_c(-4, 5, -16)};
  const float times[] = {0, 4, 8, 12};
  std::vector<std::pair<float, float>> x, y, z, heading, pitch;
  for (size_t i = 0; i < 4; ++i) {
    x.emplace_back(times[i], path[i].x);
    y.emplace_back(times[i], path[i].y);
    z.emplace_back(times[i], path[i].z);
    const std::pair<float, float> look = lookAtStand(path[i]);
    heading.emplace_back(times[i], look.first);
    pitch.emplace_back(times[i], look.second);
  }
  camera_c* camera = scene.addCamera(new camera_c("eye"));
  camera->setFOV(50 * PI / 180);
  camera->setClipPlanes(0.5f, 500.0f);
  camera->addController(keyedEnvelope("x", channel_position_x, x));
  camera->addController(keyedEnvelope("y", channel_position_y, y));
  camera->addController(keyedEnvelope("z", channel_position_z, z));
  camera->addController(keyedEnvelope("heading", channel_heading, heading));
  camera->addController(keyedEnvelope("pitch", channel_pitch, pitch));

  // The sky glows in its own colour around the field.
  const color_c skyColour(0.45f, 0.62f, 0.85f);
  geom_object_c* sky = geom_object_c::createSphere("sky", 400.0f, 24, 12, &skyColour);
  surface_c* surface = sky->getSurface(0);
  surface->setLuminosity(skyColour);
  surface->setAmbience(color_c(0, 0, 0));
  surface->setDiffusion(color_c(0, 0, 0));
  surface->enableDoubleSidedness(true);
  sky->enableLighting(true);
  scene.addObject(sky);

  const color_c grass(0.30f, 0.45f, 0.22f), concrete(0.55f, 0.55f, 0.52f), hangar(0.42f, 0.45f, 0.50f);
  scene.addObject(buildBoxModel("field", {{vec3_c(300, 0.2f, 300), vec3_c(0, -0.1f, 0)}}, grass, box_light_e::lit));
  scene.addObject(buildBoxModel("stand", {{vec3_c(14, 0.3f, 14), STAND - vec3_c(0, STAND.y - 0.15f, 0)}}, concrete,
                                box_light_e::lit));
  scene.addObject(buildBoxModel("hangar", {{vec3_c(24, 10, 18), vec3_c(0, 5, 30)}}, hangar, box_light_e::lit));
  null_object_c* stand = scene.addObject(new null_object_c("select_plane"));
  stand->setTranslation(STAND);

  // The flags wave back and forth every two seconds on the objects' clock.
  const color_c flagColour(0.85f, 0.2f, 0.15f);
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -14.0f : 14.0f;
    scene.addObject(buildBoxModel(i == 0 ? "pole_1" : "pole_2", {{vec3_c(0.2f, 8, 0.2f), vec3_c(side, 4, 10)}},
                                  concrete, box_light_e::lit));
    geom_object_c* flag = buildBoxModel(i == 0 ? "flag_1" : "flag_2", {{vec3_c(3, 2, 0.1f), vec3_c(1.5f, 0, 0)}},
                                        flagColour, box_light_e::lit);
    flag->setTranslation(vec3_c(side, 7, 10));
    flag->addController(keyedEnvelope("wave", channel_heading, {{0, -0.4f}, {1, 0.4f}, {2, -0.4f}},
                                      envelope_c::repeat));
    scene.addObject(flag);
  }
  _writer.writeObject("menu/background.scn", scene);
}

void writePreviewLight(data_writer_c& _writer)
{
  scene_c scene("plane preview");
  addSun(scene);
  _writer.writeObject("menu/preview_light.scn", scene);
}

// A tone that swells and fades at _frequency.
std::vector<float> briefingTone(float _frequency)
{
  const int count = int(SPEECH_SECONDS * SPEECH_RATE);
  std::vector<float> samples(size_t(count), 0.0f);
  for (int i = 0; i < count; ++i) {
    const float t = float(i) / SPEECH_RATE;
    samples[size_t(i)] = 0.3f * std::sin(PI * t / SPEECH_SECONDS) * std::sin(2.0f * PI * _frequency * t);
  }
  return samples;
}

}  // namespace

void generateMenuScene(data_writer_c& _writer)
{
  writeBackground(_writer);
  writePreviewLight(_writer);
  // The briefings of the campaign's two missions (string ids 852 and 853 of menu.lua).
  _writer.writeBytes("spicze/852.ogg", encodeVorbis(briefingTone(440.0f), SPEECH_RATE));
  _writer.writeBytes("spicze/853.ogg", encodeVorbis(briefingTone(660.0f), SPEECH_RATE));
}
