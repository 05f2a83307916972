/*
 * Builds placements in a parameter scene, then serializes that scene into an in-memory chunk
 * buffer whose bytes go to the data writer.
 */
#include "tools/demodata/scene_file.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "content/params/parameter_scene.h"
#include "content/params/vob_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "tools/demodata/data_writer.h"

void writeSceneFile(data_writer_c& _writer, const char* _file, parameter_scene_c& _doc)
{
  CChunkSaver saver;
  // A failed open throws before anything reaches _writer.
  if (!saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0))
    throw std::runtime_error(std::string("cannot build the scene file ") + _file);
  _doc.serialize(nullptr, saver, nullptr);
  const ofs_file_c* bytes = saver.getOutputFile();
  // Copied before close(), so the write below doesn't depend on the saver's buffer.
  const std::vector<uint8_t> data(bytes->data(), bytes->data() + bytes->size());
  saver.close();
  _writer.writeBytes(_file, data);
}

vob_object_c* addPlacement(parameter_scene_c& _doc, const char* _name, const char* _model, const vec3_c& _at)
{
  // The cast is unchecked and relies on addObject returning a vob_object_c.
  auto* placement = static_cast<vob_object_c*>(_doc.addObject(new vob_object_c));
  placement->setName(_name);
  placement->setFileName(_model);
  placement->setPosition(_at);
  return placement;
}
