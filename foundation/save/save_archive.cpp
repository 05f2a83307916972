/*
 * Keeps a save's entries in three lists: output streams being written, input streams to load from,
 * and byte entries. writeImage flattens the outputs and byte entries into one block, and readImage
 * turns such a block into input streams and byte entries. An image is two counts, then the text
 * entries, then the byte entries; nothing in an entry tells its kind, so only this order separates
 * them. Size a buffer with getImageSize before calling writeImage, with no change to the entries
 * in between.
 */
#include "foundation/save/save_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

const char* const save_archive_c::loadErrorText = "Can't load game! Critical error!";
const char* const save_archive_c::badImageText = "Can't load game!";

namespace {

// Stores the low byte first whatever the host's byte order, and moves _out on, so successive calls
// lay fields end to end. The caller guarantees the room.
void putU32(uint8_t*& _out, uint32_t _value) {
  _out[0] = uint8_t(_value);
  _out[1] = uint8_t(_value >> 8);
  _out[2] = uint8_t(_value >> 16);
  _out[3] = uint8_t(_value >> 24);
  _out += 4;
}

// Takes 12 + N + L bytes: the length twice, the name length, the name, the data. A 3-letter name
// with 5 data bytes takes 20, within the 36 that entryBound allows.
void putEntry(uint8_t*& _out, const std::string& _name, const void* _data, size_t _length) {
  putU32(_out, uint32_t(_length));
  putU32(_out, uint32_t(_length));
  putU32(_out, uint32_t(_name.size()));
  std::memcpy(_out, _name.data(), _name.size());
  _out += _name.size();
  // An empty byte entry has a null data pointer, which must not reach memcpy.
  if (_length) std::memcpy(_out, _data, _length);
  _out += _length;
}

// The bound of one entry: 28 + N + floor(1.001 L).
size_t entryBound(size_t _nameLength, size_t _length) { return 28 + _nameLength + _length + _length / 1000; }

// Reads an image front to back, refusing any read past its end.
class image_reader_c {
public:
  // A null image counts as empty, so the first read throws instead of dereferencing it.
  image_reader_c(const uint8_t* _image, size_t _size) : at_(_image), left_(_image ? _size : 0) {}
  uint32_t u32() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  const uint8_t* take(size_t _count) {
    // Comparing with the bytes left, not with an advanced pointer, keeps a huge length from
    // overflowing the address.
    if (_count > left_) throw std::runtime_error(save_archive_c::badImageText);
    const uint8_t* p = at_;
    at_ += _count;
    left_ -= _count;
    return p;
  }

private:
  const uint8_t* at_;
  size_t left_;
};

// The name is a copy, but data points into the image, which must outlive this record.
struct image_entry_s {
  std::string name;
  const uint8_t* data;
  uint32_t length;
};

image_entry_s readEntry(image_reader_c& _reader) {
  _reader.u32();  // the first copy of the length is not read
  const uint32_t length = _reader.u32();
  const uint32_t nameLength = _reader.u32();
  if (nameLength > save_archive_c::MAX_IMAGE_NAME) throw std::runtime_error(save_archive_c::badImageText);
  const uint8_t* name = _reader.take(nameLength);
  const uint8_t* data = _reader.take(length);
  return image_entry_s{std::string(reinterpret_cast<const char*>(name), nameLength), data, length};
}

}  // namespace

void save_binary_entry_c::resize(int32_t _size) {
  std::unique_ptr<uint8_t[]> block;
  if (_size >= 1) {
    block.reset(new uint8_t[static_cast<size_t>(_size)]);
    // size_ may be zero or negative, in which case nothing is copied. Growing from 4 to 10 keeps 4
    // bytes and leaves the other 6 undefined until the caller fills them.
    int32_t kept = std::min(size_, _size);
    if (kept > 0) std::memcpy(block.get(), data_.get(), static_cast<size_t>(kept));
  }
  // The old block is freed here, so pointers taken from getData before a resize are no longer
  // valid.
  data_ = std::move(block);
  size_ = _size;
}

// _bytes must lie outside this entry's block, because resize frees that block before the copy.
// Each call reallocates and copies the whole entry, so one large append is cheaper than many small
// ones.
void save_binary_entry_c::append(const void* _bytes, size_t _count) {
  if (_count == 0) return;
  const size_t old = size_ > 0 ? static_cast<size_t>(size_) : 0;
  // Subtracting from the limit avoids the overflow that old + _count could have.
  if (_count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - old)
    throw std::length_error("save entry too large: " + name_);
  resize(static_cast<int32_t>(old + _count));
  std::memcpy(data_.get() + old, _bytes, _count);
}

save_archive_c::save_archive_c() = default;

save_archive_c::~save_archive_c() = default;

// Searches in creation order and returns the first match, or null. The object sits behind its own
// pointer, so it does not move when the list grows.
save_archive_c::output_s* save_archive_c::findOutput(const std::string& _name) const {
  for (const auto& o : outputs_)
    if (equalsNoCase(o->name, _name)) return o.get();
  return nullptr;
}

save_archive_c::input_s* save_archive_c::findInput(const std::string& _name) const {
  for (const auto& i : inputs_)
    if (equalsNoCase(i->name, _name)) return i.get();
  return nullptr;
}

save_binary_entry_c* save_archive_c::findBinary(const std::string& _name) const {
  for (const auto& b : binaries_)
    if (equalsNoCase(b->getName(), _name)) return b.get();
  return nullptr;
}

std::ostream& save_archive_c::getOutputStream(const std::string& _name) {
  output_s* out = findOutput(_name);
  if (!out) {
    outputs_.emplace_back(new output_s);
    out = outputs_.back().get();
    out->name = _name;
  }
  // The flags are cleared first because seekp does nothing on a failed stream. The seek then makes
  // writing continue at the end, also after setText, which leaves the write position at the start.
  out->text.clear();
  out->text.seekp(0, std::ios::end);
  return out->text;
}

std::istream& save_archive_c::getInputStream(const std::string& _name) {
  // Only what was read from an image is loaded from: an output stream of that name is what is being
  // saved, not a save to load.
  input_s* in = findInput(_name);
  if (!in) throw std::runtime_error(loadErrorText);
  return in->stream;
}

// With duplicate names findInput keeps returning the earliest, so a later one is listed by
// getTextNames but not reached by name.
void save_archive_c::addInputStream(const std::string& _name, std::unique_ptr<char[]> _data, size_t _length) {
  if (!_data) _length = 0;
  inputs_.emplace_back(new input_s(_name, std::move(_data), _length));
}

save_binary_entry_c& save_archive_c::getBinaryEntry(const std::string& _name) {
  if (save_binary_entry_c* entry = findBinary(_name)) return *entry;
  binaries_.emplace_back(new save_binary_entry_c(_name));
  return *binaries_.back();
}

size_t save_archive_c::getImageSize() const {
  // Eight bytes for the two counts. Input streams are left out here because writeImage does not
  // write them.
  size_t size = 8;
  for (const auto& o : outputs_) size += entryBound(o->name.size(), o->text.str().size());
  for (const auto& b : binaries_)
    size += entryBound(b->getName().size(), b->getSize() > 0 ? size_t(b->getSize()) : 0);
  return size;
}

size_t save_archive_c::writeImage(uint8_t* _buffer) const {
  uint8_t* out = _buffer;
  putU32(out, uint32_t(outputs_.size()));
  putU32(out, uint32_t(binaries_.size()));
  for (const auto& o : outputs_) {
    // str() returns a copy; the local keeps it alive while putEntry reads from it.
    const std::string text = o->text.str();
    putEntry(out, o->name, text.data(), text.size());
  }
  for (const auto& b : binaries_)
    putEntry(out, b->getName(), b->getData(), b->getSize() > 0 ? size_t(b->getSize()) : 0);
  return size_t(out - _buffer);
}

void save_archive_c::readImage(const uint8_t* _image, size_t _size) {
  // Every entry is checked before the first one is added, so a damaged image adds nothing.
  image_reader_c reader(_image, _size);
  const uint32_t streams = reader.u32();
  const uint32_t binaries = reader.u32();
  std::vector<image_entry_s> entries;
  // Each entry takes at least its 12 bytes of lengths; a count beyond that fails on the way.
  for (uint64_t i = 0; i < uint64_t(streams) + binaries; ++i) entries.push_back(readEntry(reader));
  // The first count splits the entries by position: with counts 2 and 1, entries 0 and 1 become
  // texts and entry 2 a byte entry.
  for (uint32_t i = 0; i < streams; ++i) {
    const image_entry_s& e = entries[i];
    std::unique_ptr<char[]> data(new char[e.length ? e.length : 1]);
    // Copied so that the stream does not depend on the caller's image after the return.
    if (e.length) std::memcpy(data.get(), e.data, e.length);
    addInputStream(e.name, std::move(data), e.length);
  }
  for (size_t i = streams; i < entries.size(); ++i) {
    const image_entry_s& e = entries[i];
    if (e.length > uint32_t(std::numeric_limits<int32_t>::max())) throw std::runtime_error(badImageText);
    // An existing byte entry of this name is reused and its contents are replaced, whereas a text
    // always adds a new stream.
    save_binary_entry_c& entry = getBinaryEntry(e.name);
    resizeBinaryEntry(entry, int32_t(e.length));
    if (e.length) std::memcpy(entry.getData(), e.data, e.length);
  }
}

bool save_archive_c::hasTextEntry(const std::string& _name) const {
  return findOutput(_name) != nullptr || findInput(_name) != nullptr;
}

std::string save_archive_c::getText(const std::string& _name) const {
  if (const output_s* out = findOutput(_name)) return out->text.str();
  // Gives the whole block, however far the input stream has already been read.
  if (const input_s* in = findInput(_name)) return std::string(in->data.get(), in->length);
  return std::string();
}

void save_archive_c::setText(const std::string& _name, const std::string& _text) {
  // Called to create the entry; the lookup after it is needed because an ostream reference offers
  // no str().
  getOutputStream(_name);
  output_s* out = findOutput(_name);
  out->text.str(_text);
  out->text.clear();
}

// A name held both as output and as input appears twice.
std::vector<std::string> save_archive_c::getTextNames() const {
  std::vector<std::string> names;
  for (const auto& o : outputs_) names.push_back(o->name);
  for (const auto& i : inputs_) names.push_back(i->name);
  return names;
}

std::vector<std::string> save_archive_c::getBinaryNames() const {
  std::vector<std::string> names;
  for (const auto& b : binaries_) names.push_back(b->getName());
  return names;
}

// Ends the life of every stream and byte entry handed out by reference earlier.
void save_archive_c::clear() {
  outputs_.clear();
  inputs_.clear();
  binaries_.clear();
}
