/*
 * Keeps an effect source and a table of typed values found by name in any letter case, loads the
 * effect on demand and carries the table through cloning and streaming. Setters go through
 * prepare, which finds or makes the entry and settles its tag, so the type inside each boost::any
 * follows from the tag; write and read switch on the tag and rely on that. Maps are held as raw
 * pointers, so code that drops or replaces an entry deletes its map first. dropStreamLinks is the
 * exception, because the stream's table deletes those maps.
 */
#include "scene/shader.h"

#include "foundation/math/file_stream.h"
#include "render/renderer.h"
#include "scene/attachment.h"
#include "scene/texture_map.h"

const char* const SHADER_DESTRUCTOR_ERROR = "shader_c::~shader_c()";
const char* const DUPLICATE_PARAMETER_ERROR = "Shader parameter named twice in object stream";
const char* const SHARED_SHADER_ERROR = "Shader held twice in object stream";

namespace {

// A fresh value of the tag's type; empty for a tag that is none of the ten.
boost::any freshValue(uint32_t _tag) {
  switch (_tag) {
    case shader_tag::BOOL: return false;
    case shader_tag::INT: return int32_t(0);
    case shader_tag::FLOAT: return 0.0f;
    case shader_tag::VECTOR: return vec4_c(0, 0, 0, 0);
    case shader_tag::MATRIX: {
      mat4x4_c identity;
      identity.setIdentity();
      return identity;
    }
    // The cast matters: a bare nullptr would be stored as std::nullptr_t, and the later any_cast
    // to map_c* would fail.
    case shader_tag::MAP: return static_cast<map_c*>(nullptr);
    case shader_tag::VECTOR_LIST: return std::vector<vec4_c>();
    case shader_tag::INT_LIST: return std::vector<int32_t>();
    case shader_tag::FLOAT_LIST: return std::vector<float>();
    case shader_tag::MATRIX_LIST: return std::vector<mat4x4_c>();
    default: return boost::any();
  }
}

// The map an entry of tag "map " holds.
map_c*& heldMap(shader_parameter_c& _entry) { return *boost::any_cast<map_c*>(&_entry.value); }

// any_cast on a pointer yields null on a type mismatch instead of throwing, so an entry whose
// value is not a map_c* is passed over.
void deleteHeldMap(shader_parameter_c& _entry) {
  if (_entry.tag == shader_tag::MAP && boost::any_cast<map_c*>(&_entry.value)) deleteAttached(heldMap(_entry));
}

template <class T>
void writeList(ofs_file_c& _out, const boost::any& _value) {
  const auto& list = boost::any_cast<const std::vector<T>&>(_value);
  _out << int32_t(list.size());
  for (const T& item : list) _out << item;
}

template <class T>
void readList(ifs_file_c& _in, boost::any& _value, int _itemBytes) {
  // The list is filled as a local and handed over complete, so a throw midway leaves the fresh
  // empty list in the entry.
  std::vector<T> list(size_t(readStreamCount(_in, _itemBytes)));
  for (T& item : list) _in >> item;
  _value = list;
}

}  // namespace

shader_c::shader_c(const shader_c& _other)
    : stream_entry_c(), source_(_other.source_), resource_(_other.resource_), parameters_(_other.parameters_) {
  // The copied entries still name the original's maps: they are emptied first, so that a failed
  // clone leaves nothing of the original's to delete, then each gets an attached clone.
  for (auto& entry : parameters_)
    if (entry.second.tag == shader_tag::MAP && boost::any_cast<map_c*>(&entry.second.value))
      heldMap(entry.second) = nullptr;
  // A constructor that throws never has its destructor run, so clones already made would leak
  // without this handler. With two maps, a failure while cloning the second deletes the first
  // here.
  try {
    // The copy has the original's entries in the same order.
    auto original = _other.parameters_.begin();
    for (auto& entry : parameters_) {
      // The iterator advances here, ahead of the continue, so both tables stay in step past
      // entries that hold no map.
      map_c* const* source = boost::any_cast<map_c*>(&(original++)->second.value);
      if (entry.second.tag != shader_tag::MAP || !source || !*source) continue;
      map_c* copy = (*source)->clone();
      copy->setAttached(true);
      heldMap(entry.second) = copy;
    }
  } catch (...) {
    clearParameters();
    throw;
  }
}

shader_c::~shader_c() {
  clearParameters();
  if (attached_) reportAttachedDeletion(SHADER_DESTRUCTOR_ERROR);
}

// --- Effect

void shader_c::uploadResources() {
  renderer_c* renderer = renderer_c::getCurrent();
  // Dropping comes first so that the next test sees an empty slot and fetches from the current
  // renderer. A fetch that yields null leaves the slot empty, so the next call asks again.
  if (resource_ && resource_->getRenderer() != renderer) resource_.reset();
  if (renderer && !resource_) resource_ = renderer->getShader(source_);
}

shader_res_c* shader_c::getEffect() {
  uploadResources();
  // The pointer is borrowed: resource_ may let go of the effect at a renderer change, in
  // freeResources or in read.
  return resource_.get();
}

const char* shader_c::getTechniqueName() {
  uploadResources();
  return resource_ ? resource_->getTechniqueName() : nullptr;
}

bool shader_c::isInLayer(int _layer) {
  uploadResources();
  return resource_ && resource_->hasLayer(_layer);
}

// --- Parameters

shader_parameter_c& shader_c::prepare(const char* _name, uint32_t _tag) {
  const std::string name = _name ? _name : "";
  auto it = parameters_.find(name);
  if (it == parameters_.end()) {
    shader_parameter_c entry;
    entry.tag = _tag;
    entry.value = freshValue(_tag);
    return parameters_.emplace(name, entry).first->second;
  }
  shader_parameter_c& entry = it->second;
  // A matching tag keeps the old value for the caller to overwrite. Maps are reset even under the
  // same tag, since overwriting the pointer would leak the old map.
  if (entry.tag != _tag || _tag == shader_tag::MAP) {
    // This needs the old tag and value, so both are replaced only afterwards.
    deleteHeldMap(entry);
    entry.value = freshValue(_tag);
    entry.tag = _tag;
  }
  return entry;
}

void shader_c::setParameter(const char* _name, bool _value) { store(_name, shader_tag::BOOL, _value); }
void shader_c::setParameter(const char* _name, int _value) { store(_name, shader_tag::INT, int32_t(_value)); }
void shader_c::setParameter(const char* _name, float _value) { store(_name, shader_tag::FLOAT, _value); }

void shader_c::setParameter(const char* _name, const vec2_c& _value) {
  store(_name, shader_tag::VECTOR, vec4_c(_value.x, _value.y, 0.0f, 1.0f));
}

void shader_c::setParameter(const char* _name, const vec3_c& _value) { setParameter(_name, _value, 1.0f); }

void shader_c::setParameter(const char* _name, const vec3_c& _value, float _w) {
  store(_name, shader_tag::VECTOR, vec4_c(_value.x, _value.y, _value.z, _w));
}

void shader_c::setParameter(const char* _name, const vec4_c& _value) { store(_name, shader_tag::VECTOR, _value); }

void shader_c::setParameter(const char* _name, const vec4_c* _values, int _count) {
  std::vector<vec4_c> list;
  // A null pointer or a count of 0 or less still makes the entry, with an empty list.
  if (_values && _count > 0) list.assign(_values, _values + _count);
  store(_name, shader_tag::VECTOR_LIST, list);
}

void shader_c::setParameter(const char* _name, const mat3x3_c& _m) {
  // The nine values go in three at a time, each group padded with 0, and the fourth group is 0, 0,
  // 0, 1, so no translation is added.
  const float* m = _m.data();
  store(_name, shader_tag::MATRIX,
        mat4x4_c(m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1));
}

void shader_c::setParameter(const char* _name, const mat4x3_c& _m) {
  store(_name, shader_tag::MATRIX, mat4x4_c(_m.a, _m.b, _m.c, 0, _m.e, _m.f, _m.g, 0, _m.i, _m.j, _m.k, 0, _m.x,
                                            _m.y, _m.z, 1));
}

void shader_c::setParameter(const char* _name, const mat4x4_c& _value) { store(_name, shader_tag::MATRIX, _value); }

map_c* shader_c::setParameter(const char* _name, map_c* _map) {
  // The map the entry holds already stays as it is.
  auto it = parameters_.find(_name ? _name : "");
  // Without this early return the held map would count as attached and be refused below, and
  // prepare would delete it.
  if (_map && it != parameters_.end() && it->second.tag == shader_tag::MAP &&
      boost::any_cast<map_c*>(&it->second.value) && heldMap(it->second) == _map)
    return _map;
  // Judged before the entry's old map is deleted.
  const bool refused = !_map || _map->isAttached();
  // prepare runs even for a refused map, so the previous map is deleted and the name stays with a
  // null entry.
  map_c*& slot = heldMap(prepare(_name, shader_tag::MAP));
  if (refused) return nullptr;
  slot = _map;
  _map->setAttached(true);
  return _map;
}

map_c* shader_c::setParameter(const char* _name, const char* _textureFile) {
  // The cast selects the map_c* overload; a plain nullptr would be ambiguous between the pointer
  // overloads.
  if (!_textureFile || !*_textureFile) return setParameter(_name, static_cast<map_c*>(nullptr));
  return setParameter(_name, new still_map_c(texture_source_c(_textureFile)));
}

bool shader_c::clearParameter(const char* _name) {
  auto it = parameters_.find(_name ? _name : "");
  if (it == parameters_.end()) return false;
  deleteHeldMap(it->second);
  parameters_.erase(it);
  return true;
}

void shader_c::clearParameters() {
  // Clearing the table alone would destroy only the pointers and leak the maps.
  for (auto& entry : parameters_) deleteHeldMap(entry.second);
  parameters_.clear();
}

const shader_parameter_c* shader_c::findParameter(const char* _name) const {
  auto it = parameters_.find(_name ? _name : "");
  return it == parameters_.end() ? nullptr : &it->second;
}

// --- Object stream

bool shader_c::claimForStream() {
  // The first holder to claim the shader gets true and a second gets false, which exposes one
  // object referenced twice. The claim also attaches, whatever flag the stream held.
  if (streamClaimed_) return false;
  streamClaimed_ = true;
  attached_ = true;
  return true;
}

void shader_c::dropStreamLinks() {
  // The maps are entries of the stream's read table, deleted there.
  for (auto& entry : parameters_)
    if (entry.second.tag == shader_tag::MAP) entry.second.value = static_cast<map_c*>(nullptr);
  // Cleared so that the destructor does not report the deletion by the stream's table as misuse.
  attached_ = false;
}

void shader_c::write(ofs_file_c& _out, int _version) const {
  _out << uint8_t(attached_);
  writeSourceName(_out, source_);
  _out << int32_t(parameters_.size());
  // Entries go out in the key order of the table, not in the order they were set.
  for (const auto& entry : parameters_) {
    const boost::any& value = entry.second.value;
    _out << entry.first << entry.second.tag;
    // An entry whose value does not match its tag (none of the ten) is written as name and tag.
    switch (entry.second.tag) {
      case shader_tag::BOOL: _out << uint8_t(boost::any_cast<bool>(value)); break;
      case shader_tag::INT: _out << boost::any_cast<int32_t>(value); break;
      case shader_tag::FLOAT: _out << boost::any_cast<float>(value); break;
      case shader_tag::VECTOR: _out << boost::any_cast<const vec4_c&>(value); break;
      case shader_tag::MATRIX: _out << boost::any_cast<const mat4x4_c&>(value); break;
      case shader_tag::MAP: writeObject(_out, boost::any_cast<map_c*>(value)); break;
      case shader_tag::VECTOR_LIST: writeList<vec4_c>(_out, value); break;
      case shader_tag::INT_LIST: writeList<int32_t>(_out, value); break;
      case shader_tag::FLOAT_LIST: writeList<float>(_out, value); break;
      case shader_tag::MATRIX_LIST: writeList<mat4x4_c>(_out, value); break;
      default: break;
    }
  }
}

void shader_c::read(ifs_file_c& _in, int _version) {
  uint8_t attached;
  _in >> attached;
  attached_ = attached != 0;
  readSourceName(_in, source_);
  resource_.reset();
  clearParameters();
  const int count = readStreamCount(_in, 8);
  for (int n = 0; n < count; ++n) {
    std::string name;
    uint32_t tag;
    _in >> name >> tag;
    auto inserted = parameters_.emplace(name, shader_parameter_c());
    // Names that differ only in letter case are one key: "Tint" after "tint" throws.
    if (!inserted.second) throw stream_error_c(DUPLICATE_PARAMETER_ERROR);
    shader_parameter_c& entry = inserted.first->second;
    entry.tag = tag;
    // Set before the value is read: the pointer casts below need the right type inside and would
    // yield null on an empty any.
    entry.value = freshValue(tag);
    boost::any& value = entry.value;
    switch (tag) {
      case shader_tag::BOOL: {
        uint8_t b;
        _in >> b;
        value = b != 0;
        break;
      }
      case shader_tag::INT: _in >> *boost::any_cast<int32_t>(&value); break;
      case shader_tag::FLOAT: _in >> *boost::any_cast<float>(&value); break;
      case shader_tag::VECTOR: _in >> *boost::any_cast<vec4_c>(&value); break;
      case shader_tag::MATRIX: _in >> *boost::any_cast<mat4x4_c>(&value); break;
      case shader_tag::MAP: {
        map_c* map = readObjectAs<map_c>(_in);
        // Claimed before it is stored. On refusal the entry still holds its fresh null, so
        // clearing the table later cannot delete another holder's map.
        if (map && !map->claimForStream()) throw stream_error_c(SHARED_MAP_ERROR);
        value = map;
        break;
      }
      case shader_tag::VECTOR_LIST: readList<vec4_c>(_in, value, 16); break;
      case shader_tag::INT_LIST: readList<int32_t>(_in, value, 4); break;
      case shader_tag::FLOAT_LIST: readList<float>(_in, value, 4); break;
      case shader_tag::MATRIX_LIST: readList<mat4x4_c>(_in, value, 64); break;
      // An unknown tag has no value bytes, matching write, so the next entry follows at once and
      // the any stays empty.
      default: break;
    }
  }
}
