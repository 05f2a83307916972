#include "game/mission/sky/border.h"

#include <boost/shared_ptr.hpp>

#include "app/object/app_object.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/loading_progress.h"
#include "foundation/text/string.h"
#include "render/geometry_source.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

void writeBorderLine(std::ostream& _out, const std::string& _image, const vec3_c& _centre, const vec3_c& _size,
                     const std::string& _texture)
{
  _out << "ADDBORDER " << makeStreamRef(_image) << ' ' << makeStreamRef(_centre) << ' ' << makeStreamRef(_size)
       << ' ' << makeStreamRef(_texture) << '\n';
}

namespace {

bool noStatics()
{
  const app_c* app = app_c::getInstance();
  return app && app->getSettings().debug.noStatics;
}

}  // namespace

border_c::border_c(const std::string& _image, const vec3_c& _centre, const vec3_c& _size, const std::string& _texture)
{
  // Written so that a NaN extent is refused too.
  if (_image.empty() || _texture.empty() || !(_size.x >= MIN_EXTENT) || !(_size.z >= MIN_EXTENT)) return;
  image_ = _image;
  centre_ = _centre;
  size_ = _size;
  texture_ = _texture;
  build();
  if (pieces_.empty()) {
    image_.clear();
    texture_.clear();
    centre_ = size_ = vec3_c(0, 0, 0);
  }
}

border_c::~border_c() { clearPieces(); }

void border_c::build()
{
  // The name may come from a save: it is read as a data file, and a height map larger than any
  // may be is refused before its pixels are read (each pixel may make a quad of the border).
  image_c image = loadHeightMap(image_, MAX_HEIGHT_FIELD_SIDE);
  image.changeFormat(FORMAT_L8, 0.75f);
  const int width = image.getWidth(), height = image.getHeight();
  if (width == 0 || height == 0 || !image.hasPixels()) return;

  q7e::mesh_c tiles[TILES * TILES];
  const uint8_t* pixels = image.getPixels();
  const size_t rowSize = image.getRowSize();
  auto pixel = [&](int _column, int _row) { return pixels[size_t(_row) * rowSize + size_t(_column)]; };
  const float x0 = centre_.x - size_.x / 2, z0 = centre_.z - size_.z / 2, y0 = centre_.y;
  const float stepX = size_.x / float(width), stepZ = size_.z / float(height);
  const float lastColumn = float(width - 1), lastRow = float(height - 1);
  for (int m = 0; m <= height - 2; ++m) {
    const int r = height - 1 - m;  // the image is read bottom-up
    for (int q = 0; q <= width - 2; ++q) {
      if (pixel(q, r) <= HOLE_LEVEL) continue;
      q7e::mesh_c& mesh = tiles[(q * TILES / width) * TILES + m * TILES / height];
      const uint32_t n = uint32_t(mesh.positions.size());
      auto corner = [&](int _q, int _m, int _r) {
        mesh.positions.emplace_back(x0 + float(_q) * stepX, y0 + float(pixel(_q, _r)) / 256.0f * size_.y,
                                    z0 + float(_m) * stepZ);
        mesh.uvs[0].emplace_back(float(_q) / lastColumn, float(_r) / lastRow);
      };
      corner(q, m, r);
      corner(q + 1, m, r);
      corner(q + 1, m + 1, r - 1);
      corner(q, m + 1, r - 1);
      for (uint32_t index : {n, n + 2, n + 1, n, n + 3, n + 2}) mesh.indices.push_back(index);
    }
    addLoadingProgress(PROGRESS_STEP);
  }
  for (int tile = 0; tile < TILES * TILES; ++tile) {
    if (!tiles[tile].indices.empty()) {
      tiles[tile].weld();
      addPiece(std::move(tiles[tile]));
    }
    if (tile % 4 == 0) addLoadingProgress(PROGRESS_STEP);
  }
}

void border_c::addPiece(q7e::mesh_c&& _mesh)
{
  const std::string name =
      formatString(PIECE_NAME, int(pieces_.size()), image_.c_str(), double(size_.z), texture_.c_str()).c_str();
  geometry_source_c source(name);
  source.setFormat(vertex_format_c(1, 0, 0, 0, 1));
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(_mesh))));

  std::unique_ptr<geom_object_c> object(new geom_object_c(name.c_str()));
  std::unique_ptr<model_c> model(new model_c(name.c_str(), source, false, false));
  model_c* heldModel = object->addModel(model.get());
  model.release();

  std::unique_ptr<surface_c> surface(new surface_c(name.c_str()));
  if (map_c* map = surface->setColorMap(0, texture_.c_str())) map->setTransformation(nullptr);
  // A new surface is lit; the border's effect does its own shading.
  surface->enableLighting(false);
  surface->setShader(SHADER);
  surface_c* heldSurface = object->addSurface(surface.get());
  surface.release();
  heldModel->setSurface(0, heldSurface);

  object->setFlags(null_object_c::FOG, true);
  object->setFlags(null_object_c::VISIBLE, !noStatics());
  pieces_.push_back(std::move(object));
}

void border_c::addToScene(aggregate_c& _aggregate)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) _aggregate.addObject(piece.get());
}

void border_c::addToScene(scene_c& _scene) { addToScene(static_cast<aggregate_c&>(_scene)); }

void border_c::setVisible(bool _visible)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) piece->setFlags(null_object_c::VISIBLE, _visible);
}

void border_c::fade(float _time, const vec3_c& _camera, float _far)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) {
    piece->setTime(_time);
    const aa_box_c& box = piece->getBoundingBox();
    const vec3_c centre = (box.min + box.max) * 0.5f;
    const float dx = centre.x - _camera.x, dz = centre.z - _camera.z, width = box.max.x - box.min.x;
    surface_c* surface = piece->getSurface(0);
    if (shader_c* shader = surface ? surface->getShader() : nullptr)
      shader->setParameter("fade_out", dx * dx + dz * dz > _far * _far / 4 - width * width);
  }
}

void border_c::update(entity_c* _camera, double _time)
{
  if (!_camera) return;
  const camera_c* camera = dynamic_cast<const camera_c*>(_camera);
  const float far = camera ? camera->getFarClipPlane() : 0.0f;
  fade(float(_time), _camera->getWorldPosition(), far);
}

void border_c::saveLine(std::ostream& _out) const { writeBorderLine(_out, image_, centre_, size_, texture_); }

void border_c::clearPieces() { pieces_.clear(); }

std::vector<entity_c*> border_c::getParts() const
{
  std::vector<entity_c*> parts;
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) parts.push_back(piece.get());
  return parts;
}
