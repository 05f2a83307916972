/*
 * Encodes demo assets in memory and puts them below one root folder without overwriting files a
 * user has edited. Object, image, wave and raw writes all end in commit(), which compares the new
 * bytes with the file on disk and with a record of digests and sizes loaded by the constructor.
 * finish() saves that record for the next run, and the destructor calls it if nobody has. The
 * sample encoder and the noise source stand apart from this state.
 */
#include "tools/demodata/data_writer.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "foundation/fs/fs_file.h"
#include "render/image/image.h"
#include "scene/object_stream.h"

namespace {

// Low byte first, as RIFF files need on any host: 0x1234 goes out as 34 12. Bits above the lower
// 16 are dropped.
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

// The array reference accepts only four-character literals plus their terminator, which is not
// written; this is why "fmt " carries a trailing space.
void putTag(std::vector<uint8_t>& _out, const char (&_tag)[5])
{
  for (int i = 0; i < 4; ++i) _out.push_back(static_cast<uint8_t>(_tag[i]));
}

}  // namespace

std::vector<uint8_t> encodeWave(const std::vector<float>& _samples, int _sampleRate)
{
  if (_sampleRate <= 0) throw std::invalid_argument("wave sample rate must be positive");
  const uint32_t dataBytes = static_cast<uint32_t>(_samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36.
  putU32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, 1);  // mono
  putU32(out, static_cast<uint32_t>(_sampleRate));
  // Bytes per second, two per mono sample: a rate of 22050 gives 44100.
  putU32(out, static_cast<uint32_t>(_sampleRate) * 2);
  putU16(out, 2);
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  for (float s : _samples) {
    const float clamped = std::clamp(s, -1.0f, 1.0f);
    // Scaling by 32767 keeps both ends within int16_t; the cast drops the fraction, so 0.5 becomes
    // 16383.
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
  // The top 24 bits divided by 2^23 span 0 to just under 2, so the result includes -1 but never
  // reaches 1.
  return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

const char* const data_writer_c::RECORD_FILE = ".demodata-written";

data_writer_c::data_writer_c(const boost::filesystem::path& _root) : root_(_root) { readRecord(); }

// Errors are swallowed here, so a caller that must know whether the record was saved has to call
// finish() itself.
data_writer_c::~data_writer_c()
{
  if (finished_) return;
  try {
    finish();
  } catch (...) {
    // A destructor does not throw; the next run finds the files as they are.
  }
}

data_writer_c::record_s data_writer_c::recordOf(const std::vector<uint8_t>& _bytes)
{
  // 64-bit FNV-1a: the record tells edits from the generator's own output, it guards nothing.
  uint64_t digest = 0xcbf29ce484222325ull;
  for (uint8_t b : _bytes) {
    digest ^= b;
    digest *= 0x100000001b3ull;
  }
  return record_s{digest, uint64_t(_bytes.size())};
}

void data_writer_c::readRecord()
{
  std::ifstream in((root_ / RECORD_FILE).string());
  recordFound_ = in.is_open();
  std::string line;
  while (std::getline(in, line)) {
    // "<digest in hex> <size> <file>"
    std::istringstream fields(line);
    record_s record;
    std::string file;
    if (!(fields >> std::hex >> record.digest >> std::dec >> record.size)) continue;
    // Skips just the one separating space, so that getline takes the rest of the line and file
    // names may contain spaces.
    fields.get();
    std::getline(fields, file);
    if (!file.empty()) record_[file] = record;
  }
}

// Handles a folder that has outputs but no record: if more than half of the expected files exist,
// they are taken as generated, so commit() may replace them. Call it before the first write, since
// commit() consults the record. With 10 outputs, 5 present adopt nothing and 6 adopt all six.
void data_writer_c::adoptUnrecordedOutputs(const std::vector<std::string>& _outputs)
{
  if (recordFound_ || _outputs.empty()) return;
  std::map<std::string, record_s> present;
  for (const std::string& file : _outputs) {
    std::ifstream in((root_ / file).string(), std::ios::binary);
    if (!in) continue;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    present[file] = recordOf(bytes);
  }
  // Outputs added to the generator since are missing there; a user's own files are a few.
  if (present.size() * 2 <= _outputs.size()) return;
  record_.insert(present.begin(), present.end());
  recordChanged_ = true;
}

void data_writer_c::finish()
{
  // Set before anything can throw, so the destructor does not try again after a failed save.
  finished_ = true;
  if (!recordChanged_) return;
  const boost::filesystem::path path = root_ / RECORD_FILE;
  std::ofstream out(path.string(), std::ios::trunc);
  out << std::hex;
  for (const auto& [file, record] : record_) out << record.digest << ' ' << std::dec << record.size << std::hex << ' ' << file << '\n';
  // Closing flushes the buffer, so the check below also catches a write that fails late.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  recordChanged_ = false;
}

void data_writer_c::commit(const std::string& _file, const std::vector<uint8_t>& _bytes)
{
  // Any ".." is refused, even inside a name such as "a..b.png".
  if (_file.empty() || _file.front() == '/' || _file.find("..") != std::string::npos)
    throw std::invalid_argument("demo data file outside the data folder: " + _file);
  // Noted before the outcome is known, so files that are kept or already up to date count as
  // written too.
  written_.push_back(_file);
  const boost::filesystem::path path = root_ / _file;
  const record_s generated = recordOf(_bytes);
  const auto last = record_.find(_file);

  boost::system::error_code missing;
  if (boost::filesystem::exists(path, missing)) {
    std::ifstream in(path.string(), std::ios::binary);
    const std::vector<uint8_t> present((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad() && present == _bytes) {
      // Already what the generator makes now: left as it is, and taken as generated.
      if (last == record_.end() || !(last->second == generated)) {
        record_[_file] = generated;
        recordChanged_ = true;
      }
      return;
    }
    // A differing file is replaced only if it still matches its last record. If A was recorded and
    // the generator now makes B, A on disk is overwritten, while C is kept and the record stays at
    // A.
    if (last == record_.end() || !(recordOf(present) == last->second)) {
      std::cerr << "demodata: keeping " << path.string()
                << ": it was changed or added by hand (delete it to have it generated again)\n";
      kept_.push_back(_file);
      return;
    }
  }
  boost::filesystem::create_directories(path.parent_path());
  std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  record_[_file] = generated;
  recordChanged_ = true;
}

void data_writer_c::writeObject(const std::string& _file, const stream_object_c& _object)
{
  ofs_file_c out;
  ::writeObject(out, &_object);
  commit(_file, std::vector<uint8_t>(out.data(), out.data() + out.size()));
}

void data_writer_c::writeImage(const std::string& _file, const image_c& _image)
{
  std::vector<uint8_t> bytes;
  _image.saveToMemory(bytes, image_c::TYPE_NONE, 1.0f, _file);
  commit(_file, bytes);
}

void data_writer_c::writeWave(const std::string& _file, const std::vector<float>& _samples, int _sampleRate)
{
  writeBytes(_file, encodeWave(_samples, _sampleRate));
}

void data_writer_c::writeBytes(const std::string& _file, const std::vector<uint8_t>& _bytes) { commit(_file, _bytes); }
