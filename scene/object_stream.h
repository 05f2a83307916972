#pragma once
// The object stream: objects written as references that are null (-1), an index of an object
// already in the stream (0 to 0xFFFFFF), or a four-character class id with version and body.
// Shared objects and cycles are therefore written once.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/fs/fs_file.h"

// The little-endian int32 of a four-character class id: "ENTT" is the bytes 'E','N','T','T'.
constexpr uint32_t fourCC(const char (&_id)[5]) {
  return uint32_t(uint8_t(_id[0])) | uint32_t(uint8_t(_id[1])) << 8 | uint32_t(uint8_t(_id[2])) << 16 |
         uint32_t(uint8_t(_id[3])) << 24;
}

// Anything an input stream's read table can hold. Every creator registered on a stream returns a
// new object as a stream_entry_c* converted to void*, so the stream can check what it got.
class stream_entry_c {
public:
  virtual ~stream_entry_c() = default;
  // Forgets every pointer to other objects (owned or not) without deleting anything. Used to take
  // apart the objects of a failed read, which are then deleted one by one.
  virtual void dropStreamLinks() {}
  // Throws stream_error_c when links read from a stream disagree (a child whose parent is another
  // node, a controller its owner does not list). Run on every object after a whole root is read.
  virtual void checkStreamLinks() const {}
};

// Root of the classes that stream through virtual operations (animated objects, controllers, maps).
class stream_object_c : public stream_entry_c {
public:
  // Writes the body; a derived class writes its own version, then its base's body, then its fields.
  virtual void write(ofs_file_c& _out, int _version) const = 0;
  virtual void read(ifs_file_c& _in, int _version) = 0;
  virtual const char* getClassName() const = 0;
  virtual uint32_t getClassId() const = 0;
  virtual int getVersion() const { return 0; }
  virtual stream_object_c* clone() const = 0;
};

// Malformed object-stream content: an unknown class id, an object of the wrong class, a count past
// the end of the file, links that disagree. A back-reference past the read table is
// std::out_of_range instead.
class stream_error_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

extern const char* const unknownClassError;      // "Unknown class id in object stream"
extern const char* const wrongClassError;        // "Object of unexpected class in object stream"
extern const char* const badIndexError;          // "Back-reference past the objects read"
extern const char* const invalidKeyError;        // "invalid key"
extern const char* const countPastEndError;      // "Count past the end of the object stream"
extern const char* const nestingTooDeepError;    // "Objects nested too deeply in object stream"
extern const char* const cutShortError;          // "Object stream cut short: a record runs past its end"

// Deepest nesting of objects inside object bodies that a read accepts.
constexpr int maxStreamNesting = 1000;

void writeObject(ofs_file_c& _out, const stream_object_c* _object);
// Reads one reference. The new objects are in the stream's read table; on an exception the caller
// owns them all (loadObject takes them apart).
stream_object_c* readObject(ifs_file_c& _in);

// readObject with the class checked: null, or an object of class T, else stream_error_c.
template <class T>
T* readObjectAs(ifs_file_c& _in) {
  stream_object_c* object = readObject(_in);
  if (!object) return nullptr;
  T* typed = dynamic_cast<T*>(object);
  if (!typed) throw stream_error_c(wrongClassError);
  return typed;
}

// A list count followed by items of at least _minItemBytes each; throws stream_error_c when the
// count is negative or the items cannot fit in the rest of the file.
int readStreamCount(ifs_file_c& _in, int _minItemBytes);

// Enters the creators of every registered class into the stream's registry.
void registerObjectClasses(ifs_file_c& _in);

// Registers the creators and reads the root reference. On failure every object read so far is
// taken apart and deleted, and the error propagates. Links between the objects read are checked,
// and a root whose records ran past the end of the file (which reads as zeros) is a file cut
// short: stream_error_c cutShortError.
stream_object_c* loadObject(ifs_file_c& _in);

// loadObject with the class of the root checked: a root of another class is deleted and
// stream_error_c thrown. A null root is returned as null.
template <class T>
T* loadObjectAs(ifs_file_c& _in);

namespace object_stream {
// Runs _read, a read of the file _path; a fault of the stream (stream_error_c, or the
// std::out_of_range of a bad reference) comes out as stream_error_c "<path>: <message>", so that
// the player's error names the damaged file.
template <class F>
auto withFileName(const std::string& _path, F&& _read) -> decltype(_read()) {
  try {
    return _read();
  } catch (const stream_error_c& e) {
    throw stream_error_c(_path + ": " + e.what());
  } catch (const std::out_of_range& e) {
    throw stream_error_c(_path + ": " + e.what());
  }
}
}  // namespace object_stream

// Opens the path through the file system, loads the root as class T and closes the file. Stream
// faults name the file (object_stream::withFileName).
template <class T>
T* loadObjectFile(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent()) {
  ifs_file_c in(_path, _fs);
  return object_stream::withFileName(_path, [&] { return loadObjectAs<T>(in); });
}

// Deletes every object of the stream's read table after dropping their links, except those
// held by shared handles, and empties the table. For a read that failed.
void discardReadObjects(ifs_file_c& _in) noexcept;

// --- Typed variants for classes without virtual stream operations. T derives from
// stream_entry_c and has non-virtual `void write(ofs_file_c&, int) const` and
// `void read(ifs_file_c&, int)`; its class id is given by the caller.

// Writes null, a back-reference or the id, version 0 and T's body.
template <class T>
void writeTypedObject(ofs_file_c& _out, const T* _object, uint32_t _classId);
// Reads a reference to a T: a new object must carry _classId and be made by its creator.
template <class T>
T* readTypedObject(ifs_file_c& _in, uint32_t _classId);
// Shared-ownership variant (meshes): an index refers to the handle made when the object was read;
// an index without a handle throws std::out_of_range("invalid key").
template <class T>
boost::shared_ptr<T> readSharedObject(ifs_file_c& _in, uint32_t _classId);
template <class T>
void writeSharedObject(ofs_file_c& _out, const boost::shared_ptr<T>& _object, uint32_t _classId) {
  writeTypedObject(_out, _object.get(), _classId);
}

// --- Building blocks of the variants above.
namespace object_stream {
enum ref_kind_e { null_ref, index_ref, new_ref };
// The written-table index of the object, or -1 when it is not in the table.
int findWritten(ofs_file_c& _out, const void* _object);
// Appends the object to the written table and writes its id and version.
void writeHeader(ofs_file_c& _out, const void* _object, uint32_t _classId, int _version);
// Reads a reference: the index (checked against the read table unless _checkIndex is false) or
// the class id and version.
ref_kind_e readHeader(ifs_file_c& _in, uint32_t& _value, int32_t& _version, bool _checkIndex = true);
// The entry at a checked index.
stream_entry_c* entryAt(ifs_file_c& _in, uint32_t _index);
// Creates an object of the class through the registry and appends it to the read table.
stream_entry_c* createEntry(ifs_file_c& _in, uint32_t _classId);
// Counts the nesting of object bodies being read; throws when it is too deep.
class nesting_guard_c {
public:
  nesting_guard_c();
  ~nesting_guard_c();
  nesting_guard_c(const nesting_guard_c&) = delete;
  nesting_guard_c& operator=(const nesting_guard_c&) = delete;
};
}  // namespace object_stream

template <class T>
T* loadObjectAs(ifs_file_c& _in) {
  stream_object_c* root = loadObject(_in);
  if (!root) return nullptr;
  T* typed = dynamic_cast<T*>(root);
  if (!typed) {
    discardReadObjects(_in);
    throw stream_error_c(wrongClassError);
  }
  return typed;
}

namespace object_stream {

// Writes null, a back-reference or the class id, the version and the body (T's write).
template <class T>
void writeReference(ofs_file_c& _out, const T* _object, uint32_t _classId, int _version) {
  if (!_object) {
    _out << int32_t(-1);
    return;
  }
  const int index = findWritten(_out, static_cast<const stream_entry_c*>(_object));
  if (index >= 0) {
    _out << int32_t(index);
    return;
  }
  writeHeader(_out, static_cast<const stream_entry_c*>(_object), _classId, _version);
  _object->write(_out, _version);
}

// Reads a reference to a T. A new object is made through the registry and its body read with T's
// read; with a class id other than 0 the new object must carry that id.
template <class T>
T* readReference(ifs_file_c& _in, uint32_t _classId) {
  uint32_t value;
  int32_t version;
  switch (readHeader(_in, value, version)) {
    case null_ref:
      return nullptr;
    case index_ref: {
      T* typed = dynamic_cast<T*>(entryAt(_in, value));
      if (!typed) throw stream_error_c(wrongClassError);
      return typed;
    }
    default:
      break;
  }
  if (_classId && value != _classId) throw stream_error_c(wrongClassError);
  T* typed = dynamic_cast<T*>(createEntry(_in, value));
  if (!typed) throw stream_error_c(wrongClassError);
  nesting_guard_c guard;
  typed->read(_in, version);
  return typed;
}

}  // namespace object_stream

template <class T>
void writeTypedObject(ofs_file_c& _out, const T* _object, uint32_t _classId) {
  object_stream::writeReference(_out, _object, _classId, 0);
}

template <class T>
T* readTypedObject(ifs_file_c& _in, uint32_t _classId) {
  return object_stream::readReference<T>(_in, _classId);
}

template <class T>
boost::shared_ptr<T> readSharedObject(ifs_file_c& _in, uint32_t _classId) {
  uint32_t value;
  int32_t version;
  auto& shared = _in.getSharedTable();
  // Any index without a shared handle, past the read table or not, is an "invalid key".
  switch (object_stream::readHeader(_in, value, version, false)) {
    case object_stream::null_ref:
      return boost::shared_ptr<T>();
    case object_stream::index_ref: {
      auto it = shared.find(value);
      if (it == shared.end()) throw std::out_of_range(invalidKeyError);
      T* typed = dynamic_cast<T*>(static_cast<stream_entry_c*>(it->second.get()));
      if (!typed) throw stream_error_c(wrongClassError);
      return boost::shared_ptr<T>(it->second, typed);
    }
    default:
      break;
  }
  if (value != _classId) throw stream_error_c(wrongClassError);
  const uint32_t index = static_cast<uint32_t>(_in.getReadTable().size());
  stream_entry_c* entry = object_stream::createEntry(_in, value);
  // The handle owns the object from here on, whatever happens to the read.
  boost::shared_ptr<void> handle(static_cast<void*>(entry), [](void* _p) { delete static_cast<stream_entry_c*>(_p); });
  shared[index] = handle;
  T* typed = dynamic_cast<T*>(entry);
  if (!typed) throw stream_error_c(wrongClassError);
  object_stream::nesting_guard_c guard;
  typed->read(_in, version);
  return boost::shared_ptr<T>(handle, typed);
}
