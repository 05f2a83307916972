// The demo level: a valley of grass between low hills, the player's fighter in the air at its
// southern end, a row of hangars on the flight line ahead of it and the control area "goal" at
// the far end; a sun high in the south, a blue sky and a light haze.
//
// "levels/demo/demo.sce" holds the terrain, the player's placement and the goal (loaded for side
// 1), "levels/demo/targets.sce" the hangars (loaded for side -1, one side per file);
// "levels/demo/flight.sce" the same as the first, with the fighter placed for the benchmark flight
// and no goal.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/params/control_point_object.h"
#include "content/params/parameter.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/math/color.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/demo_level.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/scene_file.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr int HEIGHT_MAP_SIDE = 513;  // 2^9 + 1 samples
constexpr int COLOR_MAP_SIDE = 512;
constexpr int DETAIL_MAP_SIDE = 64;

// The height of the ground (0..1 of the terrain's height) at a world position: flat along the
// valley |x| < VALLEY_HALF_WIDTH, rising to rolling hills east and west of it.
float groundShape(float _x, float _z)
{
  const float side = std::max(0.0f, std::fabs(_x) - demo_level::VALLEY_HALF_WIDTH);
  const float rise = 1.0f - std::exp(-side / 500.0f);
  const float rolling = 0.75f + 0.25f * std::sin(_z * 0.004f + _x * 0.0015f) * std::cos(_x * 0.003f);
  return std::clamp(rise * rolling, 0.0f, 1.0f);
}

void writeHeightMap(data_writer_c& _writer)
{
  image_c image(HEIGHT_MAP_SIDE, HEIGHT_MAP_SIDE, FORMAT_L8);
  const float size = demo_level::TERRAIN_SIZE;
  const vec3_c& centre = demo_level::TERRAIN_CENTRE;
  for (int j = 0; j < HEIGHT_MAP_SIDE; ++j) {
    // Row 0 is the northern (maximum z) edge.
    const float z = centre.z + size / 2 - size * float(j) / float(HEIGHT_MAP_SIDE - 1);
    uint8_t* row = image.getPixels() + size_t(j) * image.getRowSize();
    for (int i = 0; i < HEIGHT_MAP_SIDE; ++i) {
      const float x = centre.x - size / 2 + size * float(i) / float(HEIGHT_MAP_SIDE - 1);
      row[i] = uint8_t(std::lround(groundShape(x, z) * 255.0f));
    }
  }
  _writer.writeImage(demo_level::HEIGHT_MAP, image);
}

// Grass in patches of lighter and darker green with a little brown, a patch some 1300 across,
// stretched over the terrain.
void writeColorMap(data_writer_c& _writer)
{
  image_c image(COLOR_MAP_SIDE, COLOR_MAP_SIDE, FORMAT_X8R8G8B8);
  demo_noise_c noise(0xd3e0u);
  for (int y = 0; y < COLOR_MAP_SIDE; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < COLOR_MAP_SIDE; ++x) {
      const float u = float(x) / COLOR_MAP_SIDE * 2 * PI, v = float(y) / COLOR_MAP_SIDE * 2 * PI;
      const float patch = 0.5f + 0.25f * std::sin(18 * u + std::cos(12 * v)) + 0.25f * std::sin(30 * v + 6 * u);
      const float grain = 0.06f * noise.next();
      const float r = 0.22f + 0.18f * patch + grain, g = 0.45f + 0.2f * patch + grain, b = 0.12f + 0.05f * patch;
      row[x * 4 + 0] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255.0f);
      row[x * 4 + 1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f);
      row[x * 4 + 2] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255.0f);
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(demo_level::COLOR_MAP, image);
}

// The terrain draws its colour map times a blend of three detail textures, weighted by how far the
// ground faces along x, y and z. Without them the blend has nothing to show; with one texture of
// one brightness for all three axes the ground keeps its colour on every slope, whatever the
// steps of the 8-bit height field do to the normals: a light grey grain near white.
void writeDetailMap(data_writer_c& _writer)
{
  image_c image(DETAIL_MAP_SIDE, DETAIL_MAP_SIDE, FORMAT_X8R8G8B8);
  demo_noise_c noise(0x5e7du);
  for (int y = 0; y < DETAIL_MAP_SIDE; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < DETAIL_MAP_SIDE; ++x) {
      const uint8_t grey = uint8_t(std::lround((0.94f + 0.05f * noise.next()) * 255.0f));
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = grey;
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(demo_level::DETAIL_MAP, image);
}

// The fighter's gear and flaps: nodes whose names start with "wheel" and "flap", which the body
// runs from time 0 (out) to time 1 (in) and back (planes/demo_fighter.lua's `wheels_time`). At
// time 0 the gear stands under the plane as far down as the bottom of its rigid body's box, where
// the ground holds it. Each main leg hangs from the wing's underside beyond the tailplane's and the
// flaps' span, so that the chase camera, above and behind, sees its wheel past them; it folds in, a
// quarter turn toward the fuselage, to lie along the wing's underside, out of that camera's sight.
// The nose leg slides up into the fuselage. Each flap is hinged at the wing's trailing edge, its
// trailing side turned down by FLAP_DOWN at time 0 and level with the wing at time 1.
void addGearAndFlaps(aggregate_c& _fighter)
{
  constexpr float WING_BOTTOM = -0.35f, WING_MIDDLE = -0.2f, TRAILING_EDGE = -1.25f;
  constexpr float MAIN_LEG_X = 4.1f, MAIN_LEG_Z = 0.5f, NOSE_LEG_Z = 4.6f, FUSELAGE_BOTTOM = -0.8f;
  constexpr float QUARTER_TURN = 1.5707963f, FLAP_DOWN = 0.7853982f;  // 45 degrees
  const float ground = -demo_level::FIGHTER_BODY_HALF_HEIGHT;
  // A leg hanging from its node down to the ground, with its wheel at the foot.
  const auto leg = [](const char* _name, float _length, float _wheel) {
    const std::vector<demo_box_s> boxes = {
        {vec3_c(0.25f, _length - _wheel / 2, 0.25f), vec3_c(0, -(_length - _wheel / 2) / 2, 0)},
        {vec3_c(0.5f, _wheel, _wheel), vec3_c(0, -_length + _wheel / 2, 0)},
    };
    return buildBoxModel(_name, boxes, demo_level::GEAR_COLOR, box_light_e::lit);
  };
  for (float side : {-1.0f, 1.0f}) {
    geom_object_c* main = leg(side < 0 ? "wheel_left" : "wheel_right", WING_BOTTOM - ground, 0.9f);
    main->setTranslation(vec3_c(side * MAIN_LEG_X, WING_BOTTOM, MAIN_LEG_Z));
    // A positive bank turns a node's down toward +x: the left leg (x < 0) folds in with a positive one.
    main->addController(linearEnvelope("fold", channel_bank, 0.0f, -side * QUARTER_TURN));
    _fighter.addObject(main);
  }
  geom_object_c* nose = leg("wheel_nose", FUSELAGE_BOTTOM - ground, 0.5f);
  nose->setTranslation(vec3_c(0, FUSELAGE_BOTTOM, NOSE_LEG_Z));
  nose->addController(linearEnvelope("stow", channel_position_y, FUSELAGE_BOTTOM, FUSELAGE_BOTTOM + 0.75f));
  _fighter.addObject(nose);

  for (float side : {-1.0f, 1.0f}) {
    const std::vector<demo_box_s> flap = {{vec3_c(2.6f, 0.1f, 0.9f), vec3_c(0, 0, -0.45f)}};
    geom_object_c* node = buildBoxModel(side < 0 ? "flap_left" : "flap_right", flap, demo_level::FLAP_COLOR,
                                        box_light_e::lit);
    node->setTranslation(vec3_c(side * 2.3f, WING_MIDDLE, TRAILING_EDGE));
    // A positive pitch turns a node's -z side up. The node rests as at time 0, as the gear does:
    // a fighter that starts standing shows them out before its body first runs them.
    node->setRotation(hpb_c(0, -FLAP_DOWN, 0));
    node->addController(linearEnvelope("lower", channel_pitch, -FLAP_DOWN, 0.0f));
    _fighter.addObject(node);
  }
}

// A grey fighter pointing along +z: a group of its body (fuselage, wings, tailplane and fin), its
// gear and flaps, the gun in its nose, the node the rounds leave from and the muzzle flash hangs on
// (its name contains "gun"), and the two wingtip nulls its trails stream from. One gun keeps one
// round per volley.
void writeFighter(data_writer_c& _writer)
{
  const std::vector<demo_box_s> parts = {
      {vec3_c(1.6f, 1.6f, 14.0f), vec3_c(0, 0, 0)},
      {vec3_c(11.0f, 0.3f, 3.5f), vec3_c(0, -0.2f, 0.5f)},
      {vec3_c(5.0f, 0.25f, 1.8f), vec3_c(0, 0, -5.8f)},
      {vec3_c(0.25f, 2.6f, 2.0f), vec3_c(0, 1.9f, -5.8f)},
  };
  aggregate_c fighter(demo_level::FIGHTER_NAME);
  fighter.addObject(buildBoxModel("demo_fighter_body", parts, demo_level::FIGHTER_COLOR, box_light_e::lit));
  addGearAndFlaps(fighter);
  null_object_c* gun = fighter.addObject(new null_object_c("gun_nose"));
  gun->setTranslation(vec3_c(0, -0.3f, 7.2f));
  // Wingtip trails: 40 samples 2 apart, 0.6 wide, fading over 1.5 s ('#' stands for '/').
  for (float side : {-1.0f, 1.0f}) {
    null_object_c* tip = fighter.addObject(new null_object_c("[Trail 40 0.6 1.5 2 levels#demo#detail.png fx#trail.fx]"));
    tip->setTranslation(vec3_c(side * 5.5f, -0.2f, 0.5f));
  }
  _writer.writeObject(demo_level::FIGHTER_MODEL, fighter);

  // Its wreck: the same shape burnt dark and crumpled flat.
  std::vector<demo_box_s> wreck;
  for (const demo_box_s& part : parts)
    wreck.push_back({vec3_c(part.extent.x, part.extent.y * 0.5f, part.extent.z * 0.8f), part.centre * 0.5f});
  std::unique_ptr<geom_object_c> burnt(
      buildBoxModel("demo_fighter_wreck", wreck, color_c(0.16f, 0.13f, 0.11f), box_light_e::lit));
  _writer.writeObject(demo_level::FIGHTER_WRECK_MODEL, *burnt);
}

void addFlag(parameter_object_c& _object, const char* _name)
{
  auto* flag = new parameter_bool_c(_name);
  flag->setValue(true);
  _object.getParameters().append(flag);
}

void addDemoTerrain(parameter_scene_c& _doc);

// The terrain, the player's placement at _start (turned _heading and pitched _pitch radians down),
// the airfield and the road; and the goal when _goal is set.
void writeDemoScene(data_writer_c& _writer, const char* _file, const vec3_c& _start, float _heading, float _pitch,
                    bool _goal)
{
  parameter_scene_c doc;
  doc.setName("demo");

  addDemoTerrain(doc);

  // The selected plane of the pilot replaces this model: its name ends in "player".
  vob_object_c* player = addPlacement(doc, "player", "planes/demo_player.lwo", _start);
  player->setRotation(hpb_c(_heading, _pitch, 0.0f));

  // Only the patch is laid here: the placement loads no model.
  vob_object_c* airfield = addPlacement(doc, "airfield", "units/demo_hangar.lwo", demo_level::AIRFIELD_POSITION);
  auto* patch = new parameter_string_c("terrain_patch");
  patch->setValue(demo_level::AIRFIELD_PATCH);
  airfield->getParameters().append(patch);
  addFlag(*airfield, "patch_only");

  auto* road = static_cast<walk_path_c*>(doc.addObject(new walk_path_c));
  road->setName(demo_level::ROAD_PATH);
  const vec3_c ends[] = {demo_level::ROAD_START, demo_level::ROAD_END};
  for (size_t k = 0; k < 2; ++k) {
    const float time = float(k + 1);
    road->getAxis(0)->setKey(k, envelope_key_c(ends[k].x, time, envelope_key_c::linear));
    road->getAxis(1)->setKey(k, envelope_key_c(ends[k].y, time, envelope_key_c::linear));
    road->getAxis(2)->setKey(k, envelope_key_c(ends[k].z, time, envelope_key_c::linear));
  }
  road->retimeByArcLength();

  if (_goal) {
    auto* goal = static_cast<control_point_object_c*>(doc.addObject(new control_point_object_c));
    goal->setName(demo_level::GOAL_NAME);
    goal->setPosition(demo_level::GOAL_POSITION);
    goal->type = control_point_object_c::SPHERE;
    goal->size = demo_level::GOAL_RADIUS;
  }

  writeSceneFile(_writer, _file, doc);
}

void writeTargetsScene(data_writer_c& _writer)
{
  parameter_scene_c doc;
  doc.setName("targets");
  for (int i = 0; i < demo_level::HANGAR_COUNT; ++i) {
    const std::string name = "hangar " + std::to_string(i + 1);
    vob_object_c* hangar = addPlacement(doc, name.c_str(), "units/demo_hangar.lwo", demo_level::hangarPosition(i));
    addFlag(*hangar, "disable_generating");
  }
  writeSceneFile(_writer, demo_level::TARGETS_SCENE, doc);
}

// Sun, ambient light, haze and the sky.
void writeAmbientScene(data_writer_c& _writer)
{
  scene_c scene("demo ambient");
  scene.setAmbientColor(color_c(0.55f, 0.6f, 0.7f));
  scene.setAmbientIntensity(0.6f);

  light_c* sun = scene.addLight(new light_c("sun"));
  sun->setType(light_c::TYPE_DISTANT);
  sun->enableLightFlags(light_c::DIFFUSE);
  sun->setColor(color_c(1.0f, 0.96f, 0.88f));
  sun->setIntensity(1.0f);
  // Shining from the south-west and 40 degrees above the horizon.
  sun->setRotation(hpb_c(0.6f, demo_level::SUN_PITCH, 0.0f));

  // Distances in the level's reference units (scaled by the view distance when loaded).
  fog_c& fog = scene.getFog();
  fog.mode = 1;
  fog.color = demo_level::FOG_COLOR;
  fog.start = 4000.0f;
  fog.end = 9000.0f;
  scene.setFlags(null_object_c::FOG, true);

  // The sky: drawn over the whole view before the level, from the direction of each view ray, so it
  // surrounds the camera anywhere in the play area; its horizon is the haze's colour, which the
  // ground takes at the view distance.
  shader_c* sky = scene.addPreprocess(new shader_c(demo_level::SKY_EFFECT));
  sky->setParameter("zenith_color", vec3_c(demo_level::SKY_COLOR.r, demo_level::SKY_COLOR.g, demo_level::SKY_COLOR.b));
  sky->setParameter("horizon_color", vec3_c(demo_level::FOG_COLOR.r, demo_level::FOG_COLOR.g, demo_level::FOG_COLOR.b));

  _writer.writeObject(demo_level::AMBIENT_SCENE, scene);
}

// The demo valley's terrain, shared by the demo and the dogfight.
void addDemoTerrain(parameter_scene_c& _doc)
{
  auto* ground = static_cast<terrain_object_c*>(_doc.addObject(new terrain_object_c));
  ground->setName("ground");
  ground->setPosition(demo_level::TERRAIN_CENTRE);
  ground->size = vec3_c(demo_level::TERRAIN_SIZE, demo_level::TERRAIN_HEIGHT, demo_level::TERRAIN_SIZE);
  ground->heightMap = demo_level::HEIGHT_MAP;
  ground->colorTextures = demo_level::COLOR_MAP;
  for (string_c& detail : ground->detailTextures) detail = demo_level::DETAIL_MAP;
  ground->detailSize = vec3_c(demo_level::DETAIL_TILE, demo_level::DETAIL_TILE, demo_level::DETAIL_TILE);
}

// One scene file of jets named _prefix 1, 2, ... at the positions _at gives, heading _heading.
void writeJetScene(data_writer_c& _writer, const char* _file, const char* _prefix, int _count,
                   vec3_c (*_at)(int), float _heading)
{
  parameter_scene_c doc;
  doc.setName(_prefix);
  for (int i = 0; i < _count; ++i) {
    const std::string name = std::string(_prefix) + " " + std::to_string(i + 1);
    vob_object_c* jet = addPlacement(doc, name.c_str(), dogfight_level::JET_PLACEMENT, _at(i));
    jet->setRotation(hpb_c(_heading, 0.0f, 0.0f));
  }
  writeSceneFile(_writer, _file, doc);
}

}  // namespace

void generateDogfightLevel(data_writer_c& _writer)
{
  parameter_scene_c doc;
  doc.setName("dogfight");
  addDemoTerrain(doc);
  // The selected plane of the pilot replaces this model: its name ends in "player".
  addPlacement(doc, "player", "planes/demo_player.lwo", dogfight_level::PLAYER_START);
  writeSceneFile(_writer, dogfight_level::SCENE, doc);
  writeJetScene(_writer, dogfight_level::WINGMEN_SCENE, "wingman", dogfight_level::WINGMAN_COUNT,
                dogfight_level::wingmanPosition, 0.0f);
  writeJetScene(_writer, dogfight_level::ENEMIES_SCENE, "enemy", dogfight_level::ENEMY_COUNT,
                dogfight_level::enemyPosition, dogfight_level::ENEMY_HEADING);
}

void generateDemoLevel(data_writer_c& _writer)
{
  writeHeightMap(_writer);
  writeColorMap(_writer);
  writeDetailMap(_writer);
  writeFighter(_writer);
  writeDemoScene(_writer, demo_level::DEMO_SCENE, demo_level::AIR_START, 0.0f, demo_level::START_DIVE, true);
  writeDemoScene(_writer, demo_level::FLIGHT_SCENE, demo_level::FLIGHT_START, demo_level::FLIGHT_HEADING, 0.0f, false);
  writeTargetsScene(_writer);
  writeAmbientScene(_writer);
}
