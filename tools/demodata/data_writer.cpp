#include "tools/demodata/data_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "foundation/fs/fs_file.h"
#include "foundation/fs/win32_fs.h"
#include "render/image/image.h"
#include "scene/object_stream.h"

namespace {

void putU16(std::vector<uint8_t>& _out, uint32_t _v)
{
  _out.push_back(uint8_t(_v));
  _out.push_back(uint8_t(_v >> 8));
}

void putU32(std::vector<uint8_t>& _out, uint32_t _v)
{
  putU16(_out, _v & 0xffffu);
  putU16(_out, _v >> 16);
}

void putTag(std::vector<uint8_t>& _out, const char (&_tag)[5])
{
  for (int i = 0; i < 4; ++i) _out.push_back(static_cast<uint8_t>(_tag[i]));
}

// The folder file system the writers go through while the program runs.
win32_fs_c& folderFs()
{
  static win32_fs_c fs;
  return fs;
}

}  // namespace

std::vector<uint8_t> encodeWave(const std::vector<float>& _samples, int _sampleRate)
{
  if (_sampleRate <= 0) throw std::invalid_argument("wave sample rate must be positive");
  const uint32_t dataBytes = static_cast<uint32_t>(_samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  putU32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, 1);  // mono
  putU32(out, static_cast<uint32_t>(_sampleRate));
  putU32(out, static_cast<uint32_t>(_sampleRate) * 2);
  putU16(out, 2);
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  for (float s : _samples) {
    const float clamped = std::clamp(s, -1.0f, 1.0f);
    putU16(out, static_cast<uint16_t>(static_cast<int16_t>(clamped * 32767.0f)));
  }
  return out;
}

float demo_noise_c::next()
{
  // xorshift32
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

data_writer_c::data_writer_c(const boost::filesystem::path& _root) : root_(_root) {}

data_writer_c::~data_writer_c() = default;

boost::filesystem::path data_writer_c::prepare(const std::string& _file)
{
  if (_file.empty() || _file.front() == '/' || _file.find("..") != std::string::npos)
    throw std::invalid_argument("demo data file outside the data folder: " + _file);
  const boost::filesystem::path path = root_ / _file;
  boost::filesystem::create_directories(path.parent_path());
  written_.push_back(_file);
  return path;
}

void data_writer_c::writeObject(const std::string& _file, const stream_object_c& _object)
{
  ofs_file_c out(prepare(_file), &folderFs());
  ::writeObject(out, &_object);
  out.close();
}

void data_writer_c::writeImage(const std::string& _file, const image_c& _image)
{
  obuf_file_c out(prepare(_file), &folderFs());
  _image.save(out, image_c::TYPE_NONE, 1.0f);
  out.close();
}

void data_writer_c::writeWave(const std::string& _file, const std::vector<float>& _samples, int _sampleRate)
{
  writeBytes(_file, encodeWave(_samples, _sampleRate));
}

void data_writer_c::writeBytes(const std::string& _file, const std::vector<uint8_t>& _bytes)
{
  const boost::filesystem::path path = prepare(_file);
  std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
