#pragma once
// In-memory images: width, height, row padding, pixel format and one pixel buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/image/format.h"

class ibuf_file_c;
class obuf_file_c;

enum resample_e {
  RESAMPLE_POINT = 0,
  RESAMPLE_BILINEAR = 1,
  RESAMPLE_BICUBIC = 2,
};

class image_base_c {
 public:
  // Kinds of image files; NONE as a save argument means "by the extension of the file name".
  enum type_e {
    TYPE_NONE = 0,
    TYPE_BMP = 1,
    TYPE_PSD = 2,
    TYPE_PNG = 3,
    TYPE_JPEG = 4,
    TYPE_DDS = 5,
  };

  virtual ~image_base_c() = default;
};

class image_c : public image_base_c {
 public:
  image_c() = default;
  image_c(int _width, int _height, format_e _format);
  explicit image_c(const char* _path);
  explicit image_c(ibuf_file_c& _file);
  image_c(const image_c& _image);
  // A copy converted to `_format` (FORMAT_NONE keeps the source's format).
  image_c(const image_c& _image, format_e _format, float _quality);
  ~image_c() override;

  virtual image_c& operator=(const image_c& _image);
  virtual void create(int _width, int _height, format_e _format);
  virtual void release();
  virtual void changeFormat(format_e _format, float _quality);
  virtual void makeNormalMap(format_e _format, bool _wrap);
  virtual void scale(int _width, int _height, resample_e _resample);
  virtual void filter(const int _mask[3][3], bool _wrap, bool _normalize);
  virtual type_e load(const char* _path);
  virtual type_e load(ibuf_file_c& _file);

  // Reads an image file held in memory; `_path` names it in errors. Returns the file's kind.
  type_e loadFromMemory(const uint8_t* _data, size_t _size, const std::string& _path);
  // Encodes the image as a file of `_type` into `_out` (TYPE_NONE: by the extension of `_path`);
  // other kinds write nothing. `_path` names the file in errors.
  void saveToMemory(std::vector<uint8_t>& _out, type_e _type, float _quality, const std::string& _path) const;
  // Encodes the image as a PNG file into `_out`, calling `_everyBand` before each band of 64 rows
  // (ROWS_PER_STOP_CHECK): a long encoding can be stopped by what it throws, which passes on
  // (what `_out` holds then is to be dropped).
  void savePngToMemory(std::vector<uint8_t>& _out, const std::string& _path,
                       const std::function<void()>& _everyBand) const;

  void save(const char* _path, type_e _type, float _quality) const;
  void save(obuf_file_c& _file, type_e _type, float _quality) const;
  void saveDDS(obuf_file_c& _file) const;

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getPadding() const { return padding; }
  format_e getFormat() const { return format; }
  // The pixel buffer, allocated on first use for a shaped image; null for a view or an invalid
  // image without pixels.
  uint8_t* getPixels();
  const uint8_t* getPixels() const { return pixels; }
  bool hasPixels() const { return pixels != nullptr; }

  bool hasAlpha() const { return ::hasAlpha(format); }
  bool isCompressed() const { return ::isCompressed(format); }
  int getBitsPerPixel() const { return ::getBitsPerPixel(format); }
  size_t getRowSize() const { return ::getRowSize(width, padding, format); }
  size_t getDataSize() const { return ::getDataSize(width, height, format); }
  bool isValid() const { return ::isValid(width, height, padding, format); }

  void fill(bgra_c _bgra);

 protected:
  // Allocates an uninitialised buffer for `getDataSize` bytes of the given shape, rounded up to 4.
  static uint8_t* allocate(int _width, int _height, format_e _format);
  static void freeBuffer(uint8_t* _pixels);

  int width = 0;
  int height = 0;
  int padding = 0;
  format_e format = FORMAT_NONE;
  uint8_t* pixels = nullptr;
};

// A view of a rectangle of another image's pixels. It never owns its pixels and must not outlive the
// image it views; only assignment of an image of its own shape changes it.
class sub_image_c : public image_c {
 public:
  sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height);
  ~sub_image_c() override;

  sub_image_c(const sub_image_c&) = delete;
  // Copies the pixels of another view of the same shape into this one's rectangle.
  sub_image_c& operator=(const sub_image_c& _image) {
    operator=(static_cast<const image_c&>(_image));
    return *this;
  }

  image_c& operator=(const image_c& _image) override;
  void create(int _width, int _height, format_e _format) override;
  void release() override;
  void changeFormat(format_e _format, float _quality) override;
  void makeNormalMap(format_e _format, bool _wrap) override;
  void scale(int _width, int _height, resample_e _resample) override;
  void filter(const int _mask[3][3], bool _wrap, bool _normalize) override;
  type_e load(const char* _path) override;
  type_e load(ibuf_file_c& _file) override;
};

// Resampling between two pixel buffers of one format (L8, A8, X8R8G8B8 or A8R8G8B8).
void resamplePixels(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                    int _srcWidth, int _srcHeight, int _srcPadding, format_e _format, resample_e _resample);
void scalePoint(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                int _srcWidth, int _srcHeight, int _srcPadding, format_e _format);
void scaleBilinear(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                   int _srcWidth, int _srcHeight, int _srcPadding, format_e _format);
void scaleBicubic(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                  int _srcWidth, int _srcHeight, int _srcPadding, format_e _format);
