// The level's surroundings: the ambient scene file (lights, maps, pre-process effects, water,
// sun flares, static scenery and fog), flat water sheets cut out of a mask image, and the music
// tracks the level can play.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/math/euler.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "game/mission/state_game.h"
#include "game/objects/game_sound.h"
#include "render/geometry_source.h"
#include "render/image/image.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"
#include "scene/shader.h"
#include "scene/sprite.h"
#include "scene/texture_map.h"

namespace {

const app_settings_s& settings()
{
  static const app_settings_s defaults;
  const app_c* app = app_c::getInstance();
  return app ? app->getSettings() : defaults;
}

bool isWaterName(const std::string& _name)
{
  const size_t length = std::char_traits<char>::length(state_game_c::WATER_OBJECT_PREFIX);
  return _name.size() >= length && equalsNoCase(_name.substr(0, length), state_game_c::WATER_OBJECT_PREFIX);
}

// The triangles of the water cells of an L8 mask: w x h cells over [-size/2, size/2] in x and z
// at y = 0, the image's last row at the lowest z. Corners shared by water cells are one vertex.
q7e::mesh_c buildWaterMesh(const image_c& _mask, float _size)
{
  const int w = _mask.getWidth(), h = _mask.getHeight();
  const size_t row = _mask.getRowSize();
  const uint8_t* pixels = _mask.getPixels();
  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  std::vector<int64_t> corners(size_t(w + 1) * size_t(h + 1), -1);
  const auto corner = [&](int _x, int _z) {
    int64_t& index = corners[size_t(_z) * size_t(w + 1) + size_t(_x)];
    if (index < 0) {
      index = int64_t(mesh.positions.size());
      mesh.positions.push_back(vec3_c(-_size / 2 + _size * float(_x) / float(w), 0.0f,
                                      -_size / 2 + _size * float(_z) / float(h)));
      mesh.normals.push_back(vec3_c(0.0f, 1.0f, 0.0f));
    }
    return uint32_t(index);
  };
  for (int z = 0; z < h; ++z) {
    const uint8_t* line = pixels + size_t(h - 1 - z) * row;
    for (int x = 0; x < w; ++x) {
      if (line[x] < state_game_c::WATER_MASK_THRESHOLD) continue;
      // Upper corners (higher z) first, as the engine's flat quads wind their triangles.
      const uint32_t a = corner(x, z + 1), b = corner(x + 1, z + 1), d = corner(x, z), e = corner(x + 1, z);
      for (uint32_t index : {a, e, d, a, b, e}) mesh.indices.push_back(index);
    }
  }
  return mesh;
}

}  // namespace

void state_game_c::loadAmbientScene(const char* _path, float _wavesHeading)
{
  if (!takesValues("loadAmbientScene", {_wavesHeading})) return;
  if (ambientScenesLoaded_ >= MAX_AMBIENT_SCENES) {
    // The name is told by its start: a script may pass one as long as its memory.
    tellRefused("loadAmbientScene",
                std::string(formatString(TOO_MANY_AMBIENT_SCENES, MAX_AMBIENT_SCENES, toldText(_path).c_str())));
    return;
  }
  ++ambientScenesLoaded_;
  water_.reset();
  ambientSceneName_ = _path ? _path : "";
  ambientValue_ = _wavesHeading;
  std::unique_ptr<scene_c> file(loadObjectFile<scene_c>(ambientSceneName_));
  if (!file || !scene_) return;
  const app_settings_s& s = settings();

  for (int n = 0; n < file->countPreprocesses(); ++n) scene_->addPreprocess(file->getPreprocess(n)->clone());
  if (file->getEnvironmentMap()) scene_->setEnvironmentMap(file->getEnvironmentMap()->clone());
  if (file->getReflectionMap()) scene_->setReflectionMap(file->getReflectionMap()->clone());
  scene_->setAmbientColor(file->getAmbientColor());
  scene_->setAmbientIntensity(file->getAmbientIntensity());

  // The file's lights replace the level's. They keep their own colour: only their shadows are
  // toned down, and only the first light may cast them (by the shadows setting).
  while (scene_->countLights() > 0) delete scene_->removeLight(scene_->getLight(0));
  bool first = true;
  while (file->countLights() > 0) {
    light_c* light = file->removeLight(file->getLight(0));
    light->enableShadowsProducing(false);
    light->setShadowColor(color_c(0, 0, 0));
    light->setShadowIntensity(AMBIENT_SHADOW_INTENSITY);
    if (first) {
      sunDirection_ = light->getWorldDirection();
      hpb_c angles(light->getLocalTransformation());
      if (angles.p < MIN_SUN_PITCH) {
        angles.p = MIN_SUN_PITCH;
        light->setRotation(angles);
      }
      first = false;
    }
    scene_->addLight(light);
  }
  applyShadowsSetting();

  while (file->countObjects() > 0) {
    std::unique_ptr<null_object_c> object(file->removeObject(file->getObject(0)));
    if (isWaterName(object->getName())) {
      geom_object_c* water = dynamic_cast<geom_object_c*>(object.get());
      if (!water) continue;
      scene_->addObject(object.release());
      auto surface = std::make_unique<water_surface_c>(scene_.get(), water);
      surface->setWavesHeading(_wavesHeading);
      setWaterSurface(std::move(surface));
    } else if (dynamic_cast<flare_c*>(object.get())) {
      sunObjects_.push_back(scene_->addObject(object.release()));
    } else {
      object->setVisibility(!s.debug.noStatics);
      statics_.push_back(scene_->addObject(object.release()));
    }
  }

  setFog(file->getFog());
  applyViewDistance();
  scene_->setFlags(null_object_c::FOG, (file->getRenderFlags() & null_object_c::FOG) != 0);
}

void state_game_c::addWater(const char* _mask, float _size, const char* _effect)
{
  if (!takesValues("addWater", {_size})) return;
  const std::string mask = _mask ? _mask : "", effect = _effect ? _effect : "";
  // Written so that a NaN size is refused too.
  if (mask.empty() || effect.empty() || !(_size >= MIN_WATER_SIZE) || !scene_) return;
  // Checked before the mask is read: each sheet holds a mesh over the whole mask.
  if (waters_.size() >= MAX_WATERS) throw std::length_error(formatString(TOO_MANY_WATERS, MAX_WATERS).c_str());
  image_c image;
  // The mask's name comes from a level script or a save: it is opened as a data file.
  image.load(*openDataFile<ibuf_file_c>(mask));
  image.changeFormat(FORMAT_L8, 0.75f);
  if (image.getWidth() == 0 || image.getHeight() == 0 || !image.hasPixels()) return;

  const std::string name = formatString("(water %s %g %s)", mask.c_str(), double(_size), effect.c_str());
  geometry_source_c source(name);
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(buildWaterMesh(image, _size))));
  auto object = std::make_unique<geom_object_c>(name.c_str());
  model_c* model = object->addModel(new model_c(name.c_str(), source, false, false));
  auto surface = std::make_unique<surface_c>(name.c_str());
  surface->setShader(effect.c_str());
  model->setSurface(0, object->addSurface(surface.release()));
  geom_object_c* sheet = object.get();
  scene_->addObject(object.release());
  waters_.push_back({mask, _size, effect, sheet});
  applyWaterSettings();
}

int state_game_c::loadMusic(const char* _path)
{
  const std::string path = _path ? _path : "";
  const app_c* app = app_c::getInstance();
  if (path.empty() || !app || !app->getEnvironment()) return 0;
  // Each track is a streamed source held by the sound environment until the level ends.
  if (musicTracks_.size() >= MAX_MUSIC_TRACKS)
    throw std::length_error(formatString(TOO_MANY_MUSIC_TRACKS, MAX_MUSIC_TRACKS).c_str());
  std::unique_ptr<sound_source_c> source = makeGameSoundSource(path, true, true);
  if (!source) return 0;
  source->setLooping(true);
  source->setGain(0.0f);
  source->setPriority(1.0f);
  handToSoundSystem(*source);
  int id = FIRST_MUSIC_ID;
  for (const music_track_s& music : musicTracks_) id = std::max(id, music.id + 1);
  musicTracks_.push_back({id, std::make_unique<level_music_source_c>(std::move(source)), path});
  return id;
}

level_music_source_c* state_game_c::getMusicTrack(int _id) const
{
  for (const music_track_s& music : musicTracks_)
    if (music.id == _id) return music.track.get();
  return nullptr;
}
