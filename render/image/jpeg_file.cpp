// JPEG files through libjpeg. Fatal library errors long-jump back into the function that called the
// library; the C++ exception is thrown only after that function has returned.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "foundation/fs/load_limits.h"
#include "render/image/image_codecs.h"
#include "render/image/image_file_error.h"

namespace {

const size_t OUTPUT_BUFFER_BYTES = 4096;

struct jpeg_bridge_c {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool stopped;  // the decode stopped because the game is closing
};

// The library reports its progress once for every row of blocks it reads (in every scan of a
// progressive file) and every row of pixels it hands out: every few reports the decode looks at
// the close request and stops when the game is closing.
struct jpeg_stop_check_c {
  jpeg_progress_mgr manager;
  unsigned reports;
};

const unsigned REPORTS_PER_STOP_CHECK = 16;

void onProgress(j_common_ptr _info) {
  auto* check = reinterpret_cast<jpeg_stop_check_c*>(_info->progress);
  if (++check->reports % REPORTS_PER_STOP_CHECK != 0 || !loadStopRequested()) return;
  auto* bridge = reinterpret_cast<jpeg_bridge_c*>(_info->err);
  bridge->stopped = true;
  std::longjmp(bridge->jump, 1);
}

// What the library holds beside the pixels while it decodes: a progressive file, or one whose
// components come in scans of their own, keeps the coefficients of every block of the whole image
// (64 of 2 bytes each) until its last scan; the blocks of a component are padded to its sampling
// factors. Known once the header and the first scan's header are read.
uint64_t coefficientBytes(const jpeg_decompress_struct& _info) {
  if (!_info.progressive_mode && _info.comps_in_scan >= _info.num_components) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < _info.num_components; ++c) {
    const jpeg_component_info& component = _info.comp_info[c];
    const uint64_t h = uint64_t(component.h_samp_factor), v = uint64_t(component.v_samp_factor);
    const uint64_t columns = (uint64_t(component.width_in_blocks) + h - 1) / h * h;
    const uint64_t rows = (uint64_t(component.height_in_blocks) + v - 1) / v * v;
    bytes += columns * rows * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

void onFatal(j_common_ptr _info) {
  auto* bridge = reinterpret_cast<jpeg_bridge_c*>(_info->err);
  (*_info->err->format_message)(_info, bridge->message);
  std::longjmp(bridge->jump, 1);
}

void installErrors(jpeg_bridge_c& _bridge) {
  jpeg_std_error(&_bridge.manager);
  _bridge.manager.error_exit = onFatal;
  _bridge.message[0] = 0;
  _bridge.stopped = false;
}

// Source over the whole file in memory: there is nothing to refill.
void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr _info) {
  ERREXIT(_info, JERR_INPUT_EOF);
  return FALSE;
}
void skipInput(j_decompress_ptr _info, long _count) {
  if (_count <= 0) return;
  jpeg_source_mgr* source = _info->src;
  const size_t skip = static_cast<size_t>(_count) < source->bytes_in_buffer ? static_cast<size_t>(_count)
                                                                              : source->bytes_in_buffer;
  source->next_input_byte += skip;
  source->bytes_in_buffer -= skip;
}
void termSource(j_decompress_ptr) {}

struct jpeg_read_header_c {
  JDIMENSION width, height;
};

bool readHeader(jpeg_decompress_struct* _info, jpeg_read_header_c* _header) {
  if (setjmp(reinterpret_cast<jpeg_bridge_c*>(_info->err)->jump)) return false;
  jpeg_read_header(_info, TRUE);
  _header->width = _info->image_width;
  _header->height = _info->image_height;
  return true;
}

bool startDecompress(jpeg_decompress_struct* _info) {
  if (setjmp(reinterpret_cast<jpeg_bridge_c*>(_info->err)->jump)) return false;
  jpeg_start_decompress(_info);
  return true;
}

bool readScanlines(jpeg_decompress_struct* _info, uint8_t* _pixels, size_t _stride) {
  if (setjmp(reinterpret_cast<jpeg_bridge_c*>(_info->err)->jump)) return false;
  const bool grey = _info->output_components == 1;
  JSAMPARRAY buffer = grey ? nullptr
                           : (*_info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(_info), JPOOL_IMAGE,
                                                          _info->output_width * 3, 1);
  while (_info->output_scanline < _info->output_height) {
    uint8_t* d = _pixels + _info->output_scanline * _stride;
    if (grey) {
      JSAMPROW row = d;
      jpeg_read_scanlines(_info, &row, 1);
    } else {
      jpeg_read_scanlines(_info, buffer, 1);
      const JSAMPLE* s = buffer[0];
      for (JDIMENSION x = 0; x < _info->output_width; ++x, s += 3, d += 4) {
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0;
      }
    }
  }
  jpeg_finish_decompress(_info);
  return true;
}

class decompress_guard_c {
 public:
  decompress_guard_c() {
    installErrors(bridge);
    info.err = &bridge.manager;
    jpeg_create_decompress(&info);
    stopCheck.manager.progress_monitor = onProgress;
    info.progress = &stopCheck.manager;
  }
  ~decompress_guard_c() { jpeg_destroy_decompress(&info); }
  // Throws the library's error, or the closing refusal when the decode stopped for the close.
  [[noreturn]] void fail(const std::string& _path) const {
    if (bridge.stopped) checkLoadStop(_path);
    throwImageFileErrorText(_path, bridge.message);
  }
  jpeg_bridge_c bridge;
  jpeg_stop_check_c stopCheck{};
  jpeg_decompress_struct info;
};

// Destination collecting the output in 4096-byte pieces.
struct jpeg_destination_c {
  jpeg_destination_mgr manager;
  std::vector<uint8_t>* out;
  JOCTET* buffer;
};

void initDestination(j_compress_ptr _info) {
  auto* dest = reinterpret_cast<jpeg_destination_c*>(_info->dest);
  dest->buffer = static_cast<JOCTET*>(std::malloc(OUTPUT_BUFFER_BYTES));
  if (!dest->buffer) ERREXIT1(_info, JERR_OUT_OF_MEMORY, 0);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = OUTPUT_BUFFER_BYTES;
}

bool append(jpeg_destination_c* _dest, size_t _count) {
  try {
    _dest->out->insert(_dest->out->end(), _dest->buffer, _dest->buffer + _count);
    return true;
  } catch (...) {
    return false;
  }
}

boolean emptyOutput(j_compress_ptr _info) {
  auto* dest = reinterpret_cast<jpeg_destination_c*>(_info->dest);
  if (!append(dest, OUTPUT_BUFFER_BYTES)) ERREXIT1(_info, JERR_OUT_OF_MEMORY, 1);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = OUTPUT_BUFFER_BYTES;
  return TRUE;
}

void termDestination(j_compress_ptr _info) {
  auto* dest = reinterpret_cast<jpeg_destination_c*>(_info->dest);
  const bool ok = append(dest, OUTPUT_BUFFER_BYTES - dest->manager.free_in_buffer);
  std::free(dest->buffer);
  dest->buffer = nullptr;
  if (!ok) ERREXIT1(_info, JERR_OUT_OF_MEMORY, 2);
}

struct jpeg_write_job_c {
  const uint8_t* pixels;
  size_t stride;
  int quality;
  JSAMPLE* rgbRow;
};

bool compressAll(jpeg_compress_struct* _info, const jpeg_write_job_c* _job) {
  if (setjmp(reinterpret_cast<jpeg_bridge_c*>(_info->err)->jump)) return false;
  jpeg_set_defaults(_info);
  jpeg_set_quality(_info, _job->quality, TRUE);
  jpeg_start_compress(_info, TRUE);
  const bool grey = _info->input_components == 1;
  while (_info->next_scanline < _info->image_height) {
    const uint8_t* s = _job->pixels + _info->next_scanline * _job->stride;
    JSAMPROW row;
    if (grey) {
      row = const_cast<JSAMPROW>(s);
    } else {
      for (JDIMENSION x = 0; x < _info->image_width; ++x) {
        _job->rgbRow[x * 3] = s[x * 4 + 2];
        _job->rgbRow[x * 3 + 1] = s[x * 4 + 1];
        _job->rgbRow[x * 3 + 2] = s[x * 4];
      }
      row = _job->rgbRow;
    }
    jpeg_write_scanlines(_info, &row, 1);
  }
  jpeg_finish_compress(_info);
  return true;
}

class compress_guard_c {
 public:
  compress_guard_c() {
    installErrors(bridge);
    info.err = &bridge.manager;
    jpeg_create_compress(&info);
  }
  ~compress_guard_c() {
    jpeg_destroy_compress(&info);
    std::free(destination.buffer);
  }
  jpeg_bridge_c bridge;
  jpeg_compress_struct info;
  jpeg_destination_c destination{};
};

}  // namespace

void readJpeg(byte_reader_c& _in, image_c& _image) {
  _image.release();
  release_on_failure_c guard(_image);

  decompress_guard_c jpeg;
  jpeg_source_mgr source{};
  source.init_source = initSource;
  source.fill_input_buffer = fillInput;
  source.skip_input_data = skipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = termSource;
  source.next_input_byte = _in.data + _in.tell();
  source.bytes_in_buffer = _in.remaining();
  jpeg.info.src = &source;

  jpeg_read_header_c header{};
  if (!readHeader(&jpeg.info, &header)) jpeg.fail(_in.path);
  // Only grey and colour files are shown. A progressive file holds the coefficients of every
  // component for the whole image before a pixel is decoded (2 bytes a sample): one of four to ten
  // components would take up to five times the pixel bound before its colours were refused, so it
  // is refused from its header.
  if (jpeg.info.num_components != 1 && jpeg.info.num_components != 3) _in.fail(FILE_INVALID_DATA);
  checkImageSize(_in.path, header.width, header.height, DECODED_BITS_PER_PIXEL, coefficientBytes(jpeg.info));
  if (!startDecompress(&jpeg.info)) jpeg.fail(_in.path);

  format_e format = FORMAT_NONE;
  if (jpeg.info.out_color_space == JCS_GRAYSCALE && jpeg.info.output_components == 1) format = FORMAT_L8;
  if (jpeg.info.out_color_space == JCS_RGB && jpeg.info.output_components == 3) format = FORMAT_X8R8G8B8;
  if (format == FORMAT_NONE) _in.fail(FILE_INVALID_DATA);
  _image.create(int(jpeg.info.output_width), int(jpeg.info.output_height), format);

  if (!readScanlines(&jpeg.info, _image.getPixels(), _image.getRowSize())) jpeg.fail(_in.path);
  _in.seek(_in.size - source.bytes_in_buffer);
  guard.keep();
}

void writeJpeg(const image_c& _source, std::vector<uint8_t>& _out, float _quality, const std::string& _path) {
  image_c copy;
  const image_c& image = writableImage(_source, copy, {FORMAT_L8, FORMAT_X8R8G8B8}, false);
  if (!image.isValid() || !image.getPixels()) return;

  compress_guard_c jpeg;
  jpeg.destination.manager.init_destination = initDestination;
  jpeg.destination.manager.empty_output_buffer = emptyOutput;
  jpeg.destination.manager.term_destination = termDestination;
  jpeg.destination.out = &_out;
  jpeg.info.dest = &jpeg.destination.manager;

  const bool grey = image.getFormat() == FORMAT_L8;
  jpeg.info.image_width = JDIMENSION(image.getWidth());
  jpeg.info.image_height = JDIMENSION(image.getHeight());
  jpeg.info.input_components = grey ? 1 : 3;
  jpeg.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;

  const float scaled = _quality * 100.0f;
  const int quality = !(scaled > 0.0f) ? 0 : scaled >= 100.0f ? 100 : int(scaled);
  std::vector<JSAMPLE> rgbRow(grey ? 1 : size_t(image.getWidth()) * 3);
  const jpeg_write_job_c job{image.getPixels(), image.getRowSize(), quality, rgbRow.data()};
  if (!compressAll(&jpeg.info, &job)) throwImageFileErrorText(_path, jpeg.bridge.message);
}
