/*
 * Keeps a placement's file name and the scene object built from it as separate states. Reading a
 * scene file or applying parameters sets the name, and loadObject later turns it into an object. A
 * null sceneObject_ is the sign that loading is still to be done.
 */
#include "content/params/vob_object.h"

#include <iostream>
#include <memory>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "scene/null_object.h"
#include "scene/object_stream.h"

vob_object_c::vob_object_c(renderer_c* _context) : parameter_object_c(_context) {}

parameter_object_c* vob_object_c::clone()
{
  // Owned here until release(), so an exception while cloning or copying parameters frees the
  // half-made copy.
  std::unique_ptr<vob_object_c> copy(new vob_object_c(context_));
  copy->fileName_ = fileName_;
  // A placement read from a file has built nothing yet: the clone then has nothing either.
  if (sceneObject_) {
    entity_c* object = sceneObject_->clone();
    object->setTranslation(position_);
    object->setRotation(rotation_);
    copy->setSceneObject(object);
  }
  copy->position_ = position_;
  copy->rotation_ = rotation_;
  copyParameterList(parameters_, copy->parameters_);
  return copy.release();
}

void vob_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context)
{
  parameter_object_c::serialize(_stream, _scene, _context);
  chunkValue(_stream, "fnam", fileName_);
  chunkValue(_stream, "viRa", visibleToRays_);
  if (_stream.getMode() != CChunkSaver::chunk_read) return;
  // Without this, loadObject would return early on the old object and ignore the file name just
  // read.
  setSceneObject(nullptr);
  rebuild();
}

void vob_object_c::exchangeParameters(parameter_list_c& _list, bool _apply)
{
  if (!_apply) _list.clear();
  exchangeFile(_list, "Filename", fileName_, _apply);
  exchangeBool(_list, "Visible to rays", visibleToRays_, _apply);
}

void vob_object_c::loadObject()
{
  if (sceneObject_) return;
  // The name comes from a scene file: it must stay inside the data root.
  const std::string path = fileName_.c_str();
  requireDataPath(path);
  ifs_file_c in(path);
  stream_object_c* root = object_stream::withFileName(path, [&] { return ::loadObject(in); });
  // The cast gives null both for a null root and for another type, so one test covers both.
  auto* node = dynamic_cast<null_object_c*>(root);
  if (!node) {
    if (root) discardReadObjects(in);
    writeLoadLogLine(formatString(NOT_DRAWABLE_LOG, toldText(fileName_).c_str()));
    // sceneObject_ stays null here, so a later call reads the file again.
    return;
  }
  node->rename(name_.c_str());
  placeSceneObject(*node);
  node->setVisibility(true);
  setSceneObject(node);
}

null_object_c* vob_object_c::getLoadedObject() const { return dynamic_cast<null_object_c*>(sceneObject_); }
