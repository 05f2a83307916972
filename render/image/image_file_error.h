#pragma once
// The file-system errors of the image readers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The kinds the readers report (the numbers of the file system's error kinds).
enum file_error_kind_e {
  FILE_END_OF_FILE = 10,  // the data is shorter than the format requires
  FILE_BAD_FORMAT = 11,   // a signature or version is wrong
  FILE_INVALID_DATA = 12, // a field holds a value the reader does not support
};

[[noreturn]] void throwImageFileError(const std::string& _path, file_error_kind_e _kind);
// An error reported by an image library, with the library's message.
[[noreturn]] void throwImageFileErrorText(const std::string& _path, const std::string& _message);

// The largest image a reader accepts, in bytes of pixels; larger ones are invalid data. Guards
// against files whose header asks for more memory than any texture needs.
size_t getMaxImageBytes();
void setMaxImageBytes(size_t _bytes);
// The bits a pixel takes in what the game decodes an image into: a PNG, BMP, PSD or JPEG image is
// expanded to 32 bits a pixel before it is scaled, filtered and compressed, so its bound counts
// the expanded pixels, whatever the file stores (a DDS file keeps its own format).
constexpr int DECODED_BITS_PER_PIXEL = 32;
// The refusals of an image too large to be held (invalid data), with its sides, the largest side
// or its decoded bytes and the bound.
extern const char* const IMAGE_SIDES_TEXT;
extern const char* const IMAGE_BYTES_TEXT;
// Throws invalid data when an image of this size cannot be held. The decoded pixels, with the
// decoder's own _workingBytes (what it holds beside the pixels while it decodes), are charged to
// the decoded budget before any pixel is decoded.
void checkImageSize(const std::string& _path, int64_t _width, int64_t _height, int _bitsPerPixel,
                    uint64_t _workingBytes = 0);
// Rows a decoder reads between two looks at the close request, and rows the PNG encoder writes
// between two calls of its check (image_c::savePngToMemory).
constexpr int ROWS_PER_STOP_CHECK = 64;
// Throws the closing refusal for _path when the game was told to end (a decoder asks every band
// of rows, so that one large image does not hold the game past the request).
void checkLoadStop(const std::string& _path);

// While one lives on a thread, the long pixel work of that thread (scaling, compressing to DXT)
// looks at the close request every band of rows, as a decoder does, and once the game was told to
// end stops with the closing refusal of _path (the picture being made). Outside one that work runs
// to its end whatever the request: its callers need not expect a file error. Scopes nest; the
// innermost of the thread applies.
class load_stop_scope_c {
public:
  explicit load_stop_scope_c(std::string _path);
  ~load_stop_scope_c();
  load_stop_scope_c(const load_stop_scope_c&) = delete;
  load_stop_scope_c& operator=(const load_stop_scope_c&) = delete;
  // Throws the closing refusal of the innermost scope's picture when the game was told to end;
  // nothing without a scope.
  static void check();

private:
  std::string path_;
  load_stop_scope_c* outer_;
};

// While one lives, the readers refuse an image wider or higher than _maxSide before they read its
// pixels: _refuse is called with the path, the width and the height and is meant to throw the
// caller's own error (invalid data follows when it returns). Scopes nest; the innermost of the
// thread applies.
class image_side_limit_c {
public:
  using refuse_f = std::function<void(const std::string& _path, int64_t _width, int64_t _height)>;
  image_side_limit_c(int64_t _maxSide, refuse_f _refuse);
  ~image_side_limit_c();
  image_side_limit_c(const image_side_limit_c&) = delete;
  image_side_limit_c& operator=(const image_side_limit_c&) = delete;

private:
  friend void checkImageSize(const std::string&, int64_t, int64_t, int, uint64_t);
  int64_t maxSide_;
  refuse_f refuse_;
  image_side_limit_c* outer_;
};
