#pragma once
// A small writer of LightWave object files for tests and seed files: big-endian primitives,
// chunks with 4-byte sizes and sub-chunks with 2-byte sizes (each closed with its pad byte when
// the size is odd), VX indices and padded S0 texts. The bytes are built in memory.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/math/vector.h"

class lwo2_writer_c {
public:
  // Raw bytes, written as they are.
  lwo2_writer_c& bytes(const std::string& _bytes) {
    data_ += _bytes;
    return *this;
  }
  lwo2_writer_c& u1(uint32_t _v) {
    data_ += char(_v & 0xFF);
    return *this;
  }
  lwo2_writer_c& u2(uint32_t _v) { return u1(_v >> 8).u1(_v); }
  lwo2_writer_c& i2(int _v) { return u2(uint32_t(_v) & 0xFFFF); }
  lwo2_writer_c& u4(uint32_t _v) { return u2(_v >> 16).u2(_v); }
  lwo2_writer_c& f4(float _v) {
    uint32_t bits;
    std::memcpy(&bits, &_v, sizeof(bits));
    return u4(bits);
  }
  // Four characters exactly.
  lwo2_writer_c& id4(const char* _id) {
    assert(std::strlen(_id) == 4);
    return bytes(std::string(_id, 4));
  }
  // Two bytes below 0xFF00, else four with the top byte 0xFF.
  lwo2_writer_c& vx(uint32_t _index) { return _index < 0xFF00 ? u2(_index) : u4(0xFF000000u | _index); }
  lwo2_writer_c& vec12(float _x, float _y, float _z) { return f4(_x).f4(_y).f4(_z); }
  lwo2_writer_c& vec12(const vec3_c& _v) { return vec12(_v.x, _v.y, _v.z); }
  // The text, its terminator and a pad byte when the two make an odd count.
  lwo2_writer_c& s0(const std::string& _text) {
    data_ += _text;
    data_ += '\0';
    if ((_text.size() + 1) & 1) data_ += '\0';
    return *this;
  }

  // Opens a chunk with a 4-byte size; end() writes the size and the pad byte.
  lwo2_writer_c& chunk(const char* _tag) { return open(_tag, 4); }
  // Opens a sub-chunk with a 2-byte size.
  lwo2_writer_c& subChunk(const char* _tag) { return open(_tag, 2); }
  lwo2_writer_c& end() {
    assert(!open_.empty());
    const open_c o = open_.back();
    open_.pop_back();
    const size_t size = data_.size() - o.body;
    assert(o.width == 4 || size <= 0xFFFF);
    for (int i = 0; i < o.width; ++i)
      data_[o.body - o.width + i] = char((size >> (8 * (o.width - 1 - i))) & 0xFF);
    if (size & 1) data_ += '\0';
    return *this;
  }

  const std::string& str() const {
    assert(open_.empty());
    return data_;
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(data_.data()); }
  size_t size() const { return data_.size(); }

  // A sub-chunk (2-byte size) holding the given bytes.
  static std::string sub(const char* _tag, const std::string& _body) {
    lwo2_writer_c w;
    w.subChunk(_tag).bytes(_body).end();
    return w.str();
  }
  // A top-level chunk (4-byte size) holding the given bytes.
  static std::string top(const char* _tag, const std::string& _body) {
    lwo2_writer_c w;
    w.chunk(_tag).bytes(_body).end();
    return w.str();
  }
  // "SURF": the surface name, an empty parent name and the sub-chunks.
  static std::string surface(const std::string& _name, const std::string& _subChunks) {
    lwo2_writer_c w;
    w.chunk("SURF").s0(_name).s0("").bytes(_subChunks).end();
    return w.str();
  }
  // "CLIP": the U4 index and the sub-chunks.
  static std::string clip(uint32_t _index, const std::string& _subChunks) {
    lwo2_writer_c w;
    w.chunk("CLIP").u4(_index).bytes(_subChunks).end();
    return w.str();
  }
  // "ENVL": the U2 index and the sub-chunks.
  static std::string envelope(uint32_t _index, const std::string& _subChunks) {
    lwo2_writer_c w;
    w.chunk("ENVL").u2(_index).bytes(_subChunks).end();
    return w.str();
  }
  // "BLOK": a header of the kind (ordinal, then the header's sub-chunks) and the attributes.
  static std::string block(const char* _kind, const std::string& _header, const std::string& _attributes) {
    lwo2_writer_c w;
    w.subChunk("BLOK").subChunk(_kind).s0("\x80").bytes(_header).end().bytes(_attributes).end();
    return w.str();
  }
  // The header sub-chunk "CHAN" of a block.
  static std::string channel(const char* _channel) {
    lwo2_writer_c w;
    w.subChunk("CHAN").id4(_channel).end();
    return w.str();
  }
  // The bytes of the writer's primitives, for building bodies inline.
  static std::string u2s(uint32_t _v) { return lwo2_writer_c().u2(_v).str(); }
  static std::string f4s(float _v) { return lwo2_writer_c().f4(_v).str(); }
  static std::string s0s(const std::string& _text) { return lwo2_writer_c().s0(_text).str(); }

  // A whole object file: "FORM", its size, "LWO2" and the given top-level chunks.
  static std::string form(const std::string& _chunks) {
    lwo2_writer_c w;
    w.chunk("FORM").id4("LWO2").bytes(_chunks).end();
    return w.str();
  }

private:
  struct open_c {
    size_t body;
    int width;
  };

  lwo2_writer_c& open(const char* _tag, int _width) {
    id4(_tag);
    data_.append(size_t(_width), '\0');
    open_.push_back({data_.size(), _width});
    return *this;
  }

  std::string data_;
  std::vector<open_c> open_;
};
