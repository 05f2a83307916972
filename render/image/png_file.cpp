// PNG files through libpng. The library reports errors by a long jump back into the function that
// called it; the C++ exception is thrown only after that call has returned, so no exception ever
// passes through the library's frames and no C++ object lives in a frame that is jumped over.

#include <algorithm>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "foundation/fs/load_limits.h"
#include "render/image/image_codecs.h"
#include "render/image/image_file_error.h"

namespace {

// The library could not create its structures.
class png_bad_alloc_c : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "bad allocation"; }
};

// State shared with the callbacks; plain data only.
struct png_session_c {
  const uint8_t* data;
  size_t size;
  size_t position;
  std::vector<uint8_t>* out;
  bool shortRead;
  char message[256];
};

void onError(png_structp _png, png_const_charp _message) {
  auto* session = static_cast<png_session_c*>(png_get_error_ptr(_png));
  std::snprintf(session->message, sizeof session->message, "%s", _message ? _message : "");
  png_longjmp(_png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp _png, png_bytep _buffer, png_size_t _count) {
  auto* session = static_cast<png_session_c*>(png_get_io_ptr(_png));
  if (_count > session->size - session->position) {
    session->shortRead = true;
    png_error(_png, "read past the end of the file");
  }
  std::memcpy(_buffer, session->data + session->position, _count);
  session->position += _count;
}

void onWrite(png_structp _png, png_bytep _data, png_size_t _count) {
  auto* session = static_cast<png_session_c*>(png_get_io_ptr(_png));
  // An allocation failure must not unwind through the library: report it as a library error.
  try {
    session->out->insert(session->out->end(), _data, _data + _count);
  } catch (...) {
    png_error(_png, "out of memory");
  }
}

void onFlush(png_structp) {}

struct png_header_c {
  png_uint_32 width, height;
  format_e format;
  size_t rowBytes;
  int passes;  // 7 for an interlaced file, else 1
};

// Reads the header and sets the transformations; false when the library reported an error.
bool readHeader(png_structp _png, png_infop _info, png_header_c* _header) {
  if (setjmp(png_jmpbuf(_png))) return false;
  png_read_info(_png, _info);
  int depth = 0, type = 0;
  png_get_IHDR(_png, _info, &_header->width, &_header->height, &depth, &type, nullptr, nullptr, nullptr);
  _header->format = FORMAT_NONE;
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      // Transparency is not expanded: an L8 image has no room for alpha.
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(_png);
      _header->format = FORMAT_L8;
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(_png);
      png_set_filler(_png, 0, PNG_FILLER_AFTER);
      _header->format = FORMAT_X8R8G8B8;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(_png);
      png_set_bgr(_png);
      png_set_filler(_png, 0, PNG_FILLER_AFTER);
      _header->format = FORMAT_X8R8G8B8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(_png);
      _header->format = FORMAT_A8R8G8B8;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(_png);
      _header->format = FORMAT_A8R8G8B8;
      break;
    default: break;
  }
  if (depth == 16) png_set_strip_16(_png);
  _header->passes = png_set_interlace_handling(_png);
  png_read_update_info(_png, _info);
  if (png_get_bit_depth(_png, _info) != 8) _header->format = FORMAT_NONE;
  _header->rowBytes = png_get_rowbytes(_png, _info);
  return true;
}

// Reads the rows, pass by pass, looking at the close request every band of rows; false when the
// library reported an error or the game is closing (*_stopped then true).
bool readRows(png_structp _png, png_infop _info, png_bytepp _rows, const png_header_c* _header, bool* _stopped) {
  if (setjmp(png_jmpbuf(_png))) return false;
  for (int pass = 0; pass < _header->passes; ++pass) {
    for (png_uint_32 y = 0; y < _header->height; ++y) {
      if (y % ROWS_PER_STOP_CHECK == 0 && loadStopRequested()) {
        *_stopped = true;
        return false;
      }
      png_read_row(_png, _rows[y], nullptr);
    }
  }
  png_read_end(_png, nullptr);
  return true;
}

struct png_write_job_c {
  png_uint_32 width, height;
  int type;
  bool stripFiller;
  png_bytepp rows;
};

bool writeHeader(png_structp _png, png_infop _info, const png_write_job_c* _job) {
  if (setjmp(png_jmpbuf(_png))) return false;
  png_set_IHDR(_png, _info, _job->width, _job->height, 8, _job->type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(_png, _info);
  if (_job->type != PNG_COLOR_TYPE_GRAY) png_set_bgr(_png);
  if (_job->stripFiller) png_set_filler(_png, 0, PNG_FILLER_AFTER);
  return true;
}

bool writeRows(png_structp _png, png_bytepp _rows, png_uint_32 _count) {
  if (setjmp(png_jmpbuf(_png))) return false;
  png_write_rows(_png, _rows, _count);
  return true;
}

bool writeEnd(png_structp _png) {
  if (setjmp(png_jmpbuf(_png))) return false;
  png_write_end(_png, nullptr);
  return true;
}

// Owns the library's structures for one call, on every path out of it.
class png_read_guard_c {
 public:
  png_read_guard_c(png_session_c& _session) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &_session, onError, onWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~png_read_guard_c() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

class png_write_guard_c {
 public:
  png_write_guard_c(png_session_c& _session) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &_session, onError, onWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~png_write_guard_c() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

[[noreturn]] void fail(const png_session_c& _session, const std::string& _path) {
  if (_session.shortRead) throwImageFileError(_path, FILE_END_OF_FILE);
  throwImageFileErrorText(_path, _session.message);
}

}  // namespace

bool isPngSignature(const uint8_t* _data, size_t _size) {
  return _size > 0 && png_sig_cmp(_data, 0, _size < 8 ? _size : 8) == 0;
}

void readPng(byte_reader_c& _in, image_c& _image) {
  _image.release();
  release_on_failure_c guard(_image);

  png_session_c session{_in.data, _in.size, _in.tell(), nullptr, false, {}};
  png_read_guard_c png(session);
  if (!png.png || !png.info) throw png_bad_alloc_c();
  png_set_read_fn(png.png, &session, onRead);

  png_header_c header{};
  if (!readHeader(png.png, png.info, &header)) fail(session, _in.path);
  if (header.format == FORMAT_NONE) _in.fail(FILE_INVALID_DATA);
  checkImageSize(_in.path, header.width, header.height,
                 std::max(getBitsPerPixel(header.format), DECODED_BITS_PER_PIXEL));
  _image.create(int(header.width), int(header.height), header.format);
  // The library writes rowBytes into each row: it must be exactly what the image holds.
  if (header.rowBytes != _image.getRowSize()) _in.fail(FILE_INVALID_DATA);

  uint8_t* pixels = _image.getPixels();
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels + y * header.rowBytes;
  bool stopped = false;
  if (!readRows(png.png, png.info, rows.data(), &header, &stopped)) {
    if (stopped) checkLoadStop(_in.path);
    fail(session, _in.path);
  }
  _in.seek(session.position);
  guard.keep();
}

void writePng(const image_c& _source, std::vector<uint8_t>& _out, const std::string& _path,
              const std::function<void()>& _everyBand) {
  image_c copy;
  const image_c& image = writableImage(_source, copy, {FORMAT_L8, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8});
  if (!image.isValid() || !image.getPixels()) return;

  png_session_c session{nullptr, 0, 0, &_out, false, {}};
  png_write_guard_c png(session);
  if (!png.png || !png.info) throw png_bad_alloc_c();
  png_set_write_fn(png.png, &session, onWrite, onFlush);

  const format_e format = image.getFormat();
  std::vector<png_bytep> rows(image.getHeight());
  const size_t stride = image.getRowSize();
  for (int y = 0; y < image.getHeight(); ++y) rows[y] = const_cast<uint8_t*>(image.getPixels()) + y * stride;
  const png_write_job_c job{png_uint_32(image.getWidth()), png_uint_32(image.getHeight()),
                            format == FORMAT_L8         ? PNG_COLOR_TYPE_GRAY
                            : format == FORMAT_X8R8G8B8 ? PNG_COLOR_TYPE_RGB
                                                        : PNG_COLOR_TYPE_RGB_ALPHA,
                            format == FORMAT_X8R8G8B8, rows.data()};
  if (!writeHeader(png.png, png.info, &job)) throwImageFileErrorText(_path, session.message);
  // A band of rows at a time; the check runs here, outside the library's frames, so whatever it
  // throws leaves through this function's own.
  for (png_uint_32 y = 0; y < job.height; y += ROWS_PER_STOP_CHECK) {
    if (_everyBand) _everyBand();
    const png_uint_32 count = std::min<png_uint_32>(ROWS_PER_STOP_CHECK, job.height - y);
    if (!writeRows(png.png, job.rows + y, count)) throwImageFileErrorText(_path, session.message);
  }
  if (!writeEnd(png.png)) throwImageFileErrorText(_path, session.message);
}
