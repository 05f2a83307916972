#pragma once
// Device-independent descriptions of textures and effects: a name and, once loaded, the data.
// Each source is also the text key under which the renderer caches the resource made from it.
//
// A key names the loaded data by a process-unique id given when the data is made, never by its
// address: a freed and reused address could otherwise find a stale cache entry.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

class texture_image_c;
class image_c;
class ifs_file_c;
class ofs_file_c;

// The texture-load log line: "[%s] compressed to DXT%d\n".
extern const char* const TEXTURE_COMPRESSED_LOG;
// Side length of the placeholder made for a texture file that cannot be read.
constexpr int PLACEHOLDER_SIZE = 64;
// Largest side of a texture made from an image file that is not a DDS file.
constexpr int MAX_TEXTURE_SIDE = 2048;

// A new 64 x 64 checkerboard with its mip chain: what a texture file that cannot be read shows.
boost::shared_ptr<texture_image_c> makePlaceholderTextureImage();

// A new id for a freshly made piece of loaded data; never 0.
uint64_t newSourceDataId();

class texture_source_c {
 public:
  texture_source_c() = default;
  explicit texture_source_c(const std::string& _name) : name_(_name) {}
  // A null name counts as empty.
  explicit texture_source_c(const char* _name) : name_(_name ? _name : "") {}

  const std::string& getName() const { return name_; }
  void setName(const std::string& _name) { name_ = _name; }
  const boost::shared_ptr<texture_image_c>& getImage() const { return image_; }
  // Holds the image; its id is the image's own, the same in every source it is set into. Null
  // drops the data.
  void setImage(const boost::shared_ptr<texture_image_c>& _image);
  // Drops the image (the key becomes that of an unloaded source).
  void releaseData();
  // The id of the held image; 0 when none.
  uint64_t getDataId() const { return dataId_; }
  // True when the held image is valid.
  bool hasData() const;

  // Loads the image named by the source unless a valid one is held or the name is empty. Files
  // other than DDS are turned into 32-bit images with power-of-two sides up to 2048, mip-mapped
  // and DXT-compressed. A file that cannot be read gives a 64 x 64 checkerboard and a line on
  // the error stream; nothing is thrown for it. The name is opened through openDataFile: one that
  // leads out of the data root counts as missing (with the refusal's log line). With _failure
  // given, a file that cannot be read writes nothing and leaves no image: the error's text goes
  // into *_failure, for a caller that shares one placeholder among such names.
  void load(std::string* _failure = nullptr);

  // "\"name\" (0x%08x)" with the data id.
  std::string getKey() const;

 private:
  std::string name_;
  boost::shared_ptr<texture_image_c> image_;
  uint64_t dataId_ = 0;
};

class shader_source_c {
 public:
  shader_source_c() = default;
  explicit shader_source_c(const std::string& _name) : name_(_name) {}
  explicit shader_source_c(const char* _name) : name_(_name ? _name : "") {}

  const std::string& getName() const { return name_; }
  void setName(const std::string& _name) { name_ = _name; }
  const boost::shared_ptr<std::string>& getText() const { return text_; }
  void setText(const boost::shared_ptr<std::string>& _text);
  void releaseData();
  uint64_t getDataId() const { return dataId_; }
  // True when a non-empty text is held.
  bool hasData() const { return text_ && !text_->empty(); }

  // Reads the effect file named by the source unless a non-empty text is held or the name is
  // empty: carriage returns dropped, NUL bytes made blanks, a "#line 1" directive naming the
  // file's leaf put in front. A file that cannot be read (or whose name leads out of the data
  // root, as for textures) leaves an empty text and a line on the error stream.
  void load();

  std::string getKey() const;

 private:
  std::string name_;
  boost::shared_ptr<std::string> text_;
  uint64_t dataId_ = 0;
};

// The object-stream form of a texture or shader source: its name only.
void writeSourceName(ofs_file_c& _out, const texture_source_c& _source);
void writeSourceName(ofs_file_c& _out, const shader_source_c& _source);
// Drops any loaded data, then reads the name.
void readSourceName(ifs_file_c& _in, texture_source_c& _source);
void readSourceName(ifs_file_c& _in, shader_source_c& _source);

// The power of two nearest to _a; ties go to the lower one. 1 for values below 2.
int nearestPowerOfTwo(int _a);
// Grey 8 x 8 squares: 204 where row / 8 and column / 8 have equal parity, else 255; alpha 255.
// The image must be 32 bits per pixel.
void fillCheckerboard(image_c& _image);
