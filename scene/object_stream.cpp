/*
 * Turns graphs of objects into a stream of references and back. Writing and reading each fill a
 * table in the same order, so an object's position in one is its index in the other. Objects enter
 * the table before their bodies are handled, which lets a body refer back to an object still in
 * progress. loadObject drives a whole read, and on any exception the read table tells it what to
 * take apart.
 */
#include "scene/object_stream.h"

#include <exception>

const char* const unknownClassError = "Unknown class id in object stream";
const char* const wrongClassError = "Object of unexpected class in object stream";
const char* const badIndexError = "Back-reference past the objects read";
const char* const invalidKeyError = "invalid key";
const char* const countPastEndError = "Count past the end of the object stream";
const char* const nestingTooDeepError = "Objects nested too deeply in object stream";
const char* const cutShortError = "Object stream cut short: a record runs past its end";

namespace {
// References below this value are indexes; every class id is at least this large.
const uint32_t firstClassId = 0x1000000;

// Counted per thread, so reads of several streams nested on one thread share the limit.
thread_local int nesting = 0;
}  // namespace

namespace object_stream {

// Compares raw addresses, so callers must pass the stream_entry_c pointer; another base of the
// same object could have a different address.
int findWritten(ofs_file_c& _out, const void* _object) {
  const auto& table = _out.getWrittenTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] == _object) return static_cast<int>(i);
  return -1;
}

void writeHeader(ofs_file_c& _out, const void* _object, uint32_t _classId, int _version) {
  _out.getWrittenTable().push_back(_object);
  _out << _classId << int32_t(_version);
}

ref_kind_e readHeader(ifs_file_c& _in, uint32_t& _value, int32_t& _version, bool _checkIndex) {
  int32_t r;
  _in >> r;
  // Tested before the unsigned comparison, where -1 would become 0xFFFFFFFF and pass for a class
  // id. A value of 5 is an index, while "ENTT" is 0x54544E45 and so a class id.
  if (r == -1) return null_ref;
  _value = static_cast<uint32_t>(r);
  if (_value < firstClassId) {
    if (_checkIndex && _value >= _in.getReadTable().size()) throw std::out_of_range(badIndexError);
    return index_ref;
  }
  _in >> _version;
  return new_ref;
}

stream_entry_c* entryAt(ifs_file_c& _in, uint32_t _index) {
  auto& table = _in.getReadTable();
  if (_index >= table.size()) throw std::out_of_range(badIndexError);
  // The cast from void* is valid only because creators hand over stream_entry_c pointers.
  return static_cast<stream_entry_c*>(table[_index]);
}

stream_entry_c* createEntry(ifs_file_c& _in, uint32_t _classId) {
  void* made = _in.createObject(_classId);
  if (!made) throw stream_error_c(unknownClassError);
  _in.getReadTable().push_back(made);
  return static_cast<stream_entry_c*>(made);
}

nesting_guard_c::nesting_guard_c() {
  // Throws before counting, since a guard whose constructor throws never runs its destructor; the
  // count stays balanced.
  if (nesting >= maxStreamNesting) throw stream_error_c(nestingTooDeepError);
  ++nesting;
}

nesting_guard_c::~nesting_guard_c() { --nesting; }

}  // namespace object_stream

void writeObject(ofs_file_c& _out, const stream_object_c* _object) {
  object_stream::writeReference(_out, _object, _object ? _object->getClassId() : 0, _object ? _object->getVersion() : 0);
}

stream_object_c* readObject(ifs_file_c& _in) { return object_stream::readReference<stream_object_c>(_in, 0); }

int readStreamCount(ifs_file_c& _in, int _minItemBytes) {
  int32_t count;
  _in >> count;
  const int64_t rest = int64_t(_in.size()) - int64_t(_in.tell());
  // The product is taken in 64 bits: 0x20000000 items of 8 bytes would wrap to 0 in 32. With 20
  // bytes left and items of 8, a count of 2 passes and 3 throws.
  if (count < 0 || int64_t(count) * (_minItemBytes < 1 ? 1 : _minItemBytes) > rest) throw stream_error_c(countPastEndError);
  return count;
}

void discardReadObjects(ifs_file_c& _in) noexcept {
  auto& table = _in.getReadTable();
  const auto& shared = _in.getSharedTable();
  // All links are dropped before the first delete, so that no destructor follows a pointer to an
  // object already deleted. Entries in the shared table are skipped in both passes because their
  // handles delete them.
  for (size_t i = 0; i < table.size(); ++i)
    if (!shared.count(static_cast<uint32_t>(i))) static_cast<stream_entry_c*>(table[i])->dropStreamLinks();
  for (size_t i = 0; i < table.size(); ++i)
    if (!shared.count(static_cast<uint32_t>(i))) delete static_cast<stream_entry_c*>(table[i]);
  table.clear();
}

stream_object_c* loadObject(ifs_file_c& _in) {
  registerObjectClasses(_in);
  try {
    stream_object_c* root = readObject(_in);
    if (_in.ranPastEnd()) throw stream_error_c(cutShortError);
    // Links are checked only once the root is complete, as an object may point to one whose body
    // was still being read.
    for (void* entry : _in.getReadTable()) static_cast<stream_entry_c*>(entry)->checkStreamLinks();
    return root;
  } catch (...) {
    discardReadObjects(_in);
    throw;
  }
}
