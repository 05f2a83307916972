#pragma once
// Writes the files of the generated demo data below one data folder: object-stream models and
// effect entities, images and 16-bit PCM wave sounds. Folders are made as needed. Every file
// written is remembered by its path relative to the data folder, so the program can compare what
// it wrote with the outputs the build expects.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class image_c;
class stream_object_c;

class data_writer_c {
public:
  explicit data_writer_c(const boost::filesystem::path& _root);
  ~data_writer_c();
  data_writer_c(const data_writer_c&) = delete;
  data_writer_c& operator=(const data_writer_c&) = delete;

  // _file is relative to the data folder and uses '/' between folders.
  void writeObject(const std::string& _file, const stream_object_c& _object);
  // The kind of image follows the extension of _file.
  void writeImage(const std::string& _file, const image_c& _image);
  // The bytes as they are (files encoded by a generator itself).
  void writeBytes(const std::string& _file, const std::vector<uint8_t>& _bytes);
  // Mono 16-bit PCM; samples in -1..1 are clamped.
  void writeWave(const std::string& _file, const std::vector<float>& _samples, int _sampleRate);

  const boost::filesystem::path& getRoot() const { return root_; }
  const std::vector<std::string>& getWritten() const { return written_; }

private:
  // The full path, its folder made; the file is remembered as written.
  boost::filesystem::path prepare(const std::string& _file);

  boost::filesystem::path root_;
  std::vector<std::string> written_;
};

// 16-bit PCM mono wave file bytes of the samples.
std::vector<uint8_t> encodeWave(const std::vector<float>& _samples, int _sampleRate);

// A small deterministic noise source, so the generated files are the same on every build.
class demo_noise_c {
public:
  explicit demo_noise_c(uint32_t _seed) : state_(_seed ? _seed : 1u) {}
  // Uniform in -1..1.
  float next();

private:
  uint32_t state_;
};
