#pragma once
// Files and scenes for the forest and garden tests: a memory file system, current while it lives,
// with grey images and small plant models written into it, and a scene aggregate with a camera and
// a flat terrain.

#include <boost/shared_ptr.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fs/fs_file.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"
#include "scene/shader.h"
#include "scene/terrain.h"
#include "tests/foundation/fs/memory_fs.h"

class vegetation_files_c {
public:
  vegetation_files_c() : previous_(vfs_c::getCurrent()) { vfs_c::setCurrent(&fs); }
  ~vegetation_files_c() { vfs_c::setCurrent(previous_); }
  vegetation_files_c(const vegetation_files_c&) = delete;
  vegetation_files_c& operator=(const vegetation_files_c&) = delete;

  // A grey PNG image of _width x _height whose pixel in column x of row y is _byte(x, y).
  void writeImage(const char* _path, int _width, int _height, const std::function<uint8_t(int, int)>& _byte)
  {
    image_c image(_width, _height, FORMAT_L8);
    for (int y = 0; y < _height; ++y)
      for (int x = 0; x < _width; ++x) image.getPixels()[size_t(y) * image.getRowSize() + size_t(x)] = _byte(x, y);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, _path);
    fs.files[_path] = std::string(png.begin(), png.end());
  }
  void writeFlatImage(const char* _path, int _width, int _height, uint8_t _byte)
  {
    writeImage(_path, _width, _height, [_byte](int, int) { return _byte; });
  }

  // A plant of _triangles stacked triangles (triangle t at height t), one texture-coordinate set,
  // one surface with the effect _effect (none when empty); _type other than triangles makes a
  // mesh of that primitive over the same vertices.
  void writePlant(const char* _path, int _triangles, const char* _effect = "tree.fx",
                  int32_t _type = PRIMITIVE_TRIANGLES)
  {
    std::unique_ptr<geom_object_c> plant(makePlant(_triangles, _effect, _type));
    ofs_file_c out(_path);
    writeObject(out, plant.get());
    out.close();
  }

  static geom_object_c* makePlant(int _triangles, const char* _effect, int32_t _type)
  {
    auto mesh = boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(_type));
    for (int t = 0; t < _triangles; ++t) {
      const float y = float(t);
      mesh->positions.push_back(vec3_c(1, y, 0));
      mesh->positions.push_back(vec3_c(0, y, 1));
      mesh->positions.push_back(vec3_c(-1, y + 1, 0));
      for (int c = 0; c < 3; ++c) mesh->uvs[0].push_back(vec2_c(float(c), y));
    }
    geometry_source_c source("plant mesh");
    source.setFormat(vertex_format_c(1, 0, 0, 0, 1));
    source.addMesh(mesh);
    auto* plant = new geom_object_c("plant");
    model_c* model = plant->addModel(new model_c("plant part", source, false, false));
    surface_c* surface = plant->addSurface(new surface_c("leaves"));
    if (_effect && *_effect) surface->setShader(_effect);
    model->setSurface(0, surface);
    return plant;
  }

  memory_fs_c fs;

private:
  vfs_c* previous_;
};

// A scene aggregate holding a camera and a flat terrain over (-_half, 0, -_half) to (_half, 100,
// _half) at height 0.
class vegetation_scene_c {
public:
  explicit vegetation_scene_c(float _half = 640.0f)
  {
    camera = scene.addCamera(new camera_c("view"));
    terrain = new terrain_c("ground");
    image_c heights(33, 33, FORMAT_L8);
    for (int i = 0; i < 33 * 33; ++i) heights.getPixels()[i] = 0;
    terrain->setHeightField(height_field_c(aa_box_c(vec3_c(-_half, 0, -_half), vec3_c(_half, 100, _half)), heights));
    scene.addObject(terrain);
  }
  // Places the camera and turns it to look along +z (or +x with _alongX).
  void look(float _x, float _z, bool _alongX = false)
  {
    camera->setTranslation(vec3_c(_x, 10, _z));
    camera->setRotation(hpb_c(_alongX ? 1.5707964f : 0.0f, 0, 0));
  }
  int countShown(const geom_object_c* _batch) const
  {
    int n = 0;
    for (int i = 0; i < scene.countObjects(); ++i) n += scene.getObject(i) == _batch;
    return n;
  }

  aggregate_c scene{"scene"};
  camera_c* camera;
  terrain_c* terrain;
};

// The log stream's text while it lives.
class vegetation_log_c {
public:
  vegetation_log_c() : old_(std::clog.rdbuf(text_.rdbuf())) {}
  ~vegetation_log_c() { std::clog.rdbuf(old_); }
  int lines() const
  {
    const std::string t = text_.str();
    int n = 0;
    for (char c : t) n += c == '\n';
    return n;
  }
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// The value of a shader entry, or T() when the entry is missing.
template <class T>
T shaderValue(const geom_object_c* _object, const char* _name)
{
  const surface_c* surface = _object ? _object->getSurface(0) : nullptr;
  const shader_c* shader = surface ? surface->getShader() : nullptr;
  const shader_parameter_c* entry = shader ? shader->findParameter(_name) : nullptr;
  return entry ? boost::any_cast<T>(entry->value) : T();
}
