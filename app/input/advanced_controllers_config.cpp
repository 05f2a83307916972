// The "acac" configuration of the bindings, in a chunk stream kept in a file or in the registry.

#include <boost/filesystem.hpp>
#include <cmath>

#include "app/input/advanced_controllers.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/buf_file.h"
#include "foundation/text/registry_key.h"

bool advanced_controllers_c::serialize(CChunkSaver& _stream, uint32_t _available) {
  const bool reading = _stream.getMode() == CChunkSaver::chunk_read;
  if (!_stream.beginChunk("acac")) {
    _stream.endChunk();
    return true;
  }

  float speed = mouseSpeed_;
  _stream.valueOf("musS", speed);
  if (!reading || std::isfinite(speed)) mouseSpeed_ = speed;

  int32_t count = static_cast<int32_t>(bindings_.size());
  _stream.valueOf("nuac", count);
  if (reading) {
    // The count is checked against the bytes that could hold it before anything is allocated.
    if (count < 0 || static_cast<uint64_t>(count) * minBindingBytes > _available) {
      _stream.endChunk();
      return false;
    }
    bindings_.resize(static_cast<size_t>(count));
  }

  // Each binding's chunks run from its "name" to the next one: a chunk missing from one binding
  // leaves that field as it was instead of taking it from another binding.
  _stream.beginRecords("name");
  for (controller_binding_c& b : bindings_) {
    _stream.stringValue("name", b.name);
    _stream.value("devg", sizeof(b.deviceGuid), &b.deviceGuid);
    _stream.valueOf("objn", b.objectKey);
    if (reading) bindDevice(b);
    _stream.valueOf("conn", b.pair);
    _stream.valueOf("cent", b.centringTime);
    _stream.valueOf("mmxt", b.rampTime);
  }
  _stream.endRecords();
  _stream.endChunk();
  return true;
}

bool advanced_controllers_c::loadFromRegistry(const std::string& _path, uint32_t _minimumVersion) {
  registry_reader_c key(hkey_current_user, _path.c_str());
  uint32_t size = 0, version = 0;
  if (!key.readDword(registrySize, size) || !key.readDword(registryVersion, version) || version < _minimumVersion)
    return false;
  // The stored block is read whole and must be exactly "ac_size" bytes: the size is never used
  // to allocate before it is confirmed by the data itself.
  std::vector<uint8_t> data;
  if (!key.readBinary(registryData, data) || data.size() != size) return false;
  CChunkSaver stream;
  if (!stream.openBuffer(CChunkSaver::chunk_read, data.data(), size)) return true;
  return serialize(stream, size);
}

void advanced_controllers_c::saveToRegistry(const std::string& _path, uint32_t _version) {
  CChunkSaver stream;
  stream.openBuffer(CChunkSaver::chunk_write, nullptr, 0);
  serialize(stream);
  const ofs_file_c* out = stream.getOutputFile();
  registry_writer_c key(hkey_current_user, _path.c_str());
  if (!out || out->size() < 1) return;
  const uint32_t size = static_cast<uint32_t>(out->size());
  if (key.writeDword(registrySize, size) && key.writeDword(registryVersion, _version))
    key.writeBinary(registryData, out->data(), size);
}

bool advanced_controllers_c::loadFromFile(const std::string& _name) {
  if (!vfs_c::getCurrent()) return false;
  std::unique_ptr<ibuf_file_c> file;
  try {
    file.reset(new ibuf_file_c(_name));
  } catch (const boost::filesystem::filesystem_error&) {
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(file->size());
  CChunkSaver stream;
  if (!stream.openBuffer(CChunkSaver::chunk_read, file->data(), size)) return true;
  return serialize(stream, size);
}
