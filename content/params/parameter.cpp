/*
 * Gives the typed parameters their text form, copying and chunk storage, and implements the list
 * that owns them. The value kinds handle the name through the base class first and then add their
 * own value, plus a range for floats and ints. Saving a list writes a count and one nested chunk
 * per parameter, with the kind id ahead of the body; loading reads that id, lets createParameter
 * build the matching object, and has it read its own body. Copying a list takes the same route
 * through createParameter, followed by copyTo.
 */
#include "content/params/parameter.h"

#include <new>

#include "content/params/chunk_values.h"
#include "foundation/script/script_number.h"

const char* const BAD_ENUM_TEXT = "<bad_enum_definition>";

void parameter_c::serialize(CChunkSaver& _stream) { _stream.textValue("name", name_); }

// ---- float ----------------------------------------------------------------------------------

void parameter_float_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  // The cast picks out targets that can hold the value. For any other target only the name,
  // already copied by the base call, changes.
  if (auto* target = dynamic_cast<parameter_float_c*>(&_target)) {
    target->value_ = value_;
    target->min_ = min_;
    target->max_ = max_;
  }
}

void parameter_float_c::setRange(double _min, double _max) {
  min_ = static_cast<float>(_min);
  max_ = static_cast<float>(_max);
}

string_c parameter_float_c::toText() const { return formatString("%f", double(value_)); }

void parameter_float_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
  chunkValue(_stream, "rMin", min_);
  chunkValue(_stream, "rMax", max_);
}

// ---- bool -----------------------------------------------------------------------------------

void parameter_bool_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  if (auto* target = dynamic_cast<parameter_bool_c*>(&_target)) target->value_ = value_;
}

string_c parameter_bool_c::toText() const { return value_ ? "True" : "False"; }

void parameter_bool_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
}

// ---- int and enum ---------------------------------------------------------------------------

void parameter_int_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  // An enum derives from the int kind and inherits this method, so int and enum parameters pass
  // value and range to each other. The item texts stay behind.
  if (auto* target = dynamic_cast<parameter_int_c*>(&_target)) {
    target->value_ = value_;
    target->min_ = min_;
    target->max_ = max_;
  }
}

void parameter_int_c::setRange(double _min, double _max) {
  // Fractions are dropped, not rounded: limits of -2.9 and 7.9 become -2 and 7.
  min_ = scriptTruncate(_min);
  max_ = scriptTruncate(_max);
}

string_c parameter_int_c::toText() const { return formatString("%d", value_); }

void parameter_int_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
  chunkValue(_stream, "rMin", min_);
  chunkValue(_stream, "rMax", max_);
}

string_c parameter_enum_c::toText() const {
  const int32_t index = getValue();
  // Valid indices run from 0 to the item count less one. With three items, index 3 or -1 gives the
  // bad-enum text, and so does any index while the item list is empty.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return BAD_ENUM_TEXT;
  return items_[static_cast<size_t>(index)];
}

void parameter_enum_c::setItems(const char* const* _items) {
  items_.clear();
  for (; _items && *_items; ++_items) items_.emplace_back(*_items);
}

// ---- string and file ------------------------------------------------------------------------

void parameter_string_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  if (auto* target = dynamic_cast<parameter_string_c*>(&_target)) target->value_ = value_;
}

void parameter_string_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
}

// ---- colour and vector ----------------------------------------------------------------------

void parameter_color_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  if (auto* target = dynamic_cast<parameter_color_c*>(&_target)) target->value_ = value_;
}

string_c parameter_color_c::toText() const {
  // Channels are truncated after scaling and padded to three places: (1.0, 0.5, 0.0) gives "255,
  // 127,   0", since 127.5 loses its fraction. Channels are not clamped, so 2.0 shows as 510.
  return formatString("%3d, %3d, %3d", scriptTruncate(value_.r * 255.0f), scriptTruncate(value_.g * 255.0f),
                      scriptTruncate(value_.b * 255.0f));
}

void parameter_color_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
}

void parameter_vector_c::copyTo(parameter_c& _target) const {
  parameter_c::copyTo(_target);
  if (auto* target = dynamic_cast<parameter_vector_c*>(&_target)) target->value_ = value_;
}

string_c parameter_vector_c::toText() const {
  return formatString("%f, %f, %f", double(value_.x), double(value_.y), double(value_.z));
}

void parameter_vector_c::serialize(CChunkSaver& _stream) {
  parameter_c::serialize(_stream);
  chunkValue(_stream, "vale", value_);
}

// ---- lists ----------------------------------------------------------------------------------

parameter_c* createParameter(uint32_t _kind) {
  // These ids are stored in files, so a new kind needs a case here before a saved list can be
  // loaded or copied with it. An unknown id gives null, which append ignores.
  switch (_kind) {
    case PARAMETER_FLOAT: return new parameter_float_c;
    case PARAMETER_BOOL: return new parameter_bool_c;
    case PARAMETER_INT: return new parameter_int_c;
    case PARAMETER_STRING: return new parameter_string_c;
    case PARAMETER_COLOR: return new parameter_color_c;
    case PARAMETER_FILE: return new parameter_file_c;
    case PARAMETER_VECTOR: return new parameter_vector_c;
    case PARAMETER_ENUM: return new parameter_enum_c;
    case PARAMETER_ARRAY: return new parameter_array_c;
    default: return nullptr;
  }
}

parameter_c* parameter_list_c::append(parameter_c* _parameter) {
  if (!_parameter) return nullptr;
  // The list owns the parameter from the moment of the call. If the vector cannot grow, the
  // parameter is deleted before the exception goes on, so callers must not delete it themselves.
  try {
    items_.push_back(_parameter);
  } catch (...) {
    delete _parameter;
    throw;
  }
  return _parameter;
}

void parameter_list_c::clear() {
  // Pointers obtained earlier from append, find or indexing are dangling after this.
  for (parameter_c* p : items_) delete p;
  items_.clear();
}

parameter_c* parameter_list_c::find(const char* _name) const {
  // A null name is searched for as the empty string, so it can match an unnamed parameter.
  const char* name = _name ? _name : "";
  for (parameter_c* p : items_)
    if (equalsNoCase(p->getName(), name)) return p;
  return nullptr;
}

void clearParameterList(parameter_list_c& _list) { _list.clear(); }

void copyParameterList(const parameter_list_c& _source, parameter_list_c& _target) {
  // Clearing the target would delete the source's own parameters if both were the same list.
  if (&_source == &_target) return;
  _target.clear();
  for (const parameter_c* p : _source) {
    parameter_c* copy = _target.append(createParameter(p->getKind()));
    // The copy is made from the source's kind id, so the cast in copyTo succeeds. A copied enum
    // has its index and range but no items until setItems is called.
    if (copy) p->copyTo(*copy);
  }
}

void serializeParameterList(parameter_list_c& _list, CChunkSaver& _stream) {
  if (_stream.getMode() == CChunkSaver::chunk_write) {
    uint32_t count = static_cast<uint32_t>(_list.size());
    chunkValue(_stream, "nuop", count);
    for (parameter_c* p : _list) {
      _stream.beginChunk("parm");
      uint32_t kind = p->getKind();
      // The kind goes first because the reader must know which class to create before it can read
      // the body.
      chunkValue(_stream, "ptyp", kind);
      p->serialize(_stream);
      _stream.endChunk();
    }
    return;
  }

  _list.clear();
  // The count is signed here, so a negative one runs no loop and leaves the list empty.
  int32_t count = 0;
  chunkValue(_stream, "nuop", count);
  // The "parm" chunks share one tag: each is taken after the one before, and the list ends with
  // the last of them whatever the count claims.
  for (int32_t i = 0; i < count; ++i) {
    const bool found = i == 0 ? _stream.beginChunk("parm") : _stream.beginNextChunk("parm");
    if (found) {
      uint32_t kind = 0;
      chunkValue(_stream, "ptyp", kind);
      // For an unknown kind append returns null and the body is left unread; closing the chunk
      // below still lets the search go on to the next parameter.
      if (parameter_c* p = _list.append(createParameter(kind))) p->serialize(_stream);
    }
    _stream.endChunk();
    // The chunk is closed before leaving, found or not, to keep begin and end calls paired. With a
    // count of 1000 and two stored parameters, the third search fails and the loop stops there.
    if (!found) break;
  }
}
