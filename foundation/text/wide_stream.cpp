/*
 * Keeps a whole text file in memory as UTF-16 between opening and closing. Opening for reading
 * loads and decodes the file, closes it at once and lets the stream buffer read straight from
 * text_. Opening for writing only takes a handle; the characters gather in text_, and close
 * encodes and writes them in one go. A nonzero handle_ therefore marks a buffer being written and
 * reading_ one being read. The input stream on top adds its own end and fail flags to the buffer's
 * reads.
 */
#include "foundation/text/wide_stream.h"

#include <vector>

#include "foundation/fs/path.h"
#include "foundation/fs/vfs.h"
#include "foundation/text/utf.h"

namespace {

const std::ios_base::openmode modeIn = std::ios_base::in;
const std::ios_base::openmode modeOut = std::ios_base::out;
const std::ios_base::openmode modeOutTrunc = std::ios_base::out | std::ios_base::trunc;

const char utf8Bom[3] = {'\xEF', '\xBB', '\xBF'};

}  // namespace

w_fs_streambuf_c::w_fs_streambuf_c(vfs_c* _fs) : fs_(_fs) {}

// Output not yet written goes out here, but its result is lost, so a caller who must know it calls
// close first. An exception leaving a destructor would end the program, hence the catch.
w_fs_streambuf_c::~w_fs_streambuf_c() {
  try {
    close();
  } catch (...) {
  }
}

w_fs_streambuf_c* w_fs_streambuf_c::open(const char* _path, std::ios_base::openmode _mode) {
  // A buffer that was read holds no file (the file is closed once read), so it may be opened again.
  if (!fs_ || handle_ != 0 || !_path || !*_path) return nullptr;
  // The binary bit is taken off for the comparison and kept in binary_. The comparison is exact,
  // so in with out, or any extra flag, is refused.
  std::ios_base::openmode mode = _mode & ~std::ios_base::binary;
  if (mode != modeIn && mode != modeOut && mode != modeOutTrunc) return nullptr;
  // Text read earlier is dropped here, before the new file is tried, so it is gone even when this
  // open fails.
  if (reading_) close();
  binary_ = (_mode & std::ios_base::binary) != 0;
  path_ = toNativePath(normalizePath(_path));

  try {
    if (mode == modeIn) {
      int handle = fs_->open(path_.c_str(), mode_read);
      handle_ = handle;
      int size = fs_->size(handle);
      std::vector<char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
      // A file of no size is not read at all, and after a short read only the bytes received are
      // decoded.
      int got = size > 0 ? fs_->read(handle, bytes.data(), size) : 0;
      fs_->close(handle);
      handle_ = 0;
      text_ = decode(bytes.data(), got > 0 ? static_cast<size_t>(got) : 0, binary_);
      reading_ = true;
      // The get area points into text_, which must stay unchanged while reading_ is set. No
      // underflow is defined, so the end of this area is the end of the file; empty text starts
      // there at once.
      char16_t* begin = text_.empty() ? nullptr : &text_[0];
      setg(begin, begin, begin + text_.size());
    } else {
      handle_ = fs_->open(path_.c_str(), mode_write);
      text_.clear();
    }
  } catch (const boost::filesystem::filesystem_error&) {
    handle_ = 0;
    return nullptr;
  }
  return this;
}

// Checks single bits, not their combination: 0x21 gives in with binary, 0x04 is invalid, and 0x03
// is valid here but refused by open.
std::ios_base::openmode w_fs_streambuf_c::toOpenMode(int _mode, bool& _valid) {
  const struct {
    int bit;
    std::ios_base::openmode mode;
  } bits[] = {{0x01, std::ios_base::in}, {0x02, std::ios_base::out}, {0x10, std::ios_base::trunc},
              {0x20, std::ios_base::binary}};
  std::ios_base::openmode mode = std::ios_base::openmode();
  int known = 0;
  for (const auto& b : bits) {
    known |= b.bit;
    if (_mode & b.bit) mode |= b.mode;
  }
  _valid = (_mode & ~known) == 0;
  return mode;
}

w_fs_streambuf_c* w_fs_streambuf_c::open(const char* _path, int _mode) {
  bool valid = false;
  std::ios_base::openmode mode = toOpenMode(_mode, valid);
  return valid ? open(_path, mode) : nullptr;
}

bool w_fs_streambuf_c::close() {
  bool ok = true;
  if (reading_) {
    reading_ = false;
    // The get area is cleared before the swap below frees the text it points to.
    setg(nullptr, nullptr, nullptr);
  } else if (handle_) {
    std::string bytes = encode(text_, binary_);
    // Empty text encodes to no bytes; then nothing is written and the close still succeeds.
    if (!bytes.empty()) ok = fs_->write(handle_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    fs_->close(handle_);
    handle_ = 0;
  } else {
    ok = false;
  }
  std::u16string().swap(text_);
  return ok;
}

// No put area is ever set, so each single character put arrives here. The handle test also keeps a
// buffer being read from growing text_, which could move the characters under the get area. An
// end-of-file argument adds nothing and reports success.
w_fs_streambuf_c::int_type w_fs_streambuf_c::overflow(int_type _c) {
  if (traits_type::eq_int_type(_c, traits_type::eof())) return traits_type::not_eof(_c);
  if (!handle_) return traits_type::eof();
  text_.push_back(traits_type::to_char_type(_c));
  return _c;
}

std::streamsize w_fs_streambuf_c::xsputn(const char_type* _s, std::streamsize _count) {
  if (!handle_) return 0;
  text_.append(_s, static_cast<size_t>(_count));
  return _count;
}

// The library asks this only when the get area is used up, so in_avail then gives 0.
std::streamsize w_fs_streambuf_c::showmanyc() { return egptr() - gptr(); }

wstring_c w_fs_streambuf_c::decode(const char* _bytes, size_t _count, bool _binary) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(_bytes);
  if (_count == 0) return wstring_c();

  if (_count > 1 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    bool bigEndian = b[0] == 0xFE;
    wstring_c text;
    // An odd last byte is dropped: 7 bytes less the mark leave 5, which make 2 units.
    size_t units = (_count - 2) / 2;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
      const unsigned char* p = b + 2 + 2 * i;
      // The mark FF FE puts the low byte first, so 41 00 is 'A'; after FE FF the same letter is 00
      // 41.
      char16_t u = bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
      if (!_binary && u == u'\r') continue;
      text.push_back(u);
    }
    return text;
  }

  // UTF-8 with or without its BOM; text without a BOM is taken in the one narrow encoding too.
  size_t start = _count > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
  // CR can be removed from the raw bytes because 0x0D never occurs inside a multi-byte UTF-8
  // sequence. In text mode every CR goes, not just one before a line feed.
  std::string bytes;
  bytes.reserve(_count - start);
  for (size_t i = start; i < _count; ++i)
    if (_binary || b[i] != '\r') bytes.push_back(static_cast<char>(b[i]));
  return wstring_c(bytes);
}

// In text mode "a\nb" becomes EF BB BF 61 0D 0A 62, and decode takes the mark and the CR out
// again. The reserve allows for one line feed in eight bytes; more of them only make the string
// grow.
std::string w_fs_streambuf_c::encode(const std::u16string& _text, bool _binary) {
  std::string utf8 = string_c(_text);
  if (utf8.empty()) return std::string();
  std::string out(utf8Bom, 3);
  out.reserve(3 + utf8.size() + utf8.size() / 8);
  for (char c : utf8) {
    if (!_binary && c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Only the binary bit of _mode counts; in is put in its place for the rest, so the file is opened
// for reading whatever else is asked.
w_ifs_stream_c::w_ifs_stream_c(const char* _path, vfs_c* _fs, std::ios_base::openmode _mode) : buf_(_fs) {
  if (!buf_.open(_path, (_mode & std::ios_base::binary) | std::ios_base::in)) fail_ = true;
}

w_ifs_stream_c::w_ifs_stream_c(const char* _path, vfs_c* _fs, int _mode) : buf_(_fs) {
  bool valid = false;
  std::ios_base::openmode mode = w_fs_streambuf_c::toOpenMode(_mode, valid);
  if (!valid || !buf_.open(_path, (mode & std::ios_base::binary) | std::ios_base::in)) fail_ = true;
}

int w_ifs_stream_c::get() {
  if (fail_ || eof_) {
    fail_ = true;
    return -1;
  }
  auto c = buf_.sbumpc();
  if (w_fs_streambuf_c::traits_type::eq_int_type(c, w_fs_streambuf_c::traits_type::eof())) {
    // Reading past the end sets both flags, so later calls stop at the test above without touching
    // the buffer.
    eof_ = true;
    fail_ = true;
    return -1;
  }
  return static_cast<int>(w_fs_streambuf_c::traits_type::to_char_type(c));
}

int w_ifs_stream_c::peek() {
  if (fail_ || eof_) return -1;
  auto c = buf_.sgetc();
  if (w_fs_streambuf_c::traits_type::eq_int_type(c, w_fs_streambuf_c::traits_type::eof())) {
    // Meeting the end here sets eof but not fail; the next get or getline then fails.
    eof_ = true;
    return -1;
  }
  return static_cast<int>(w_fs_streambuf_c::traits_type::to_char_type(c));
}

// For "a\nb" the calls give "a", then "b" with eof set, then false with fail set. An empty line is
// a success with an empty _line, as its delimiter was read; after a final delimiter there is no
// further line.
bool w_ifs_stream_c::getline(wstring_c& _line, char16_t _delim) {
  _line.clear();
  if (fail_ || eof_) {
    fail_ = true;
    return false;
  }
  bool any = false;
  for (;;) {
    auto c = buf_.sbumpc();
    if (w_fs_streambuf_c::traits_type::eq_int_type(c, w_fs_streambuf_c::traits_type::eof())) {
      eof_ = true;
      if (!any) fail_ = true;
      return any;
    }
    any = true;
    char16_t u = w_fs_streambuf_c::traits_type::to_char_type(c);
    if (u == _delim) return true;
    _line.push_back(u);
  }
}

// Counts UTF-16 units left in memory, not bytes of the file.
std::streamsize w_ifs_stream_c::available() { return fail_ ? 0 : buf_.in_avail(); }
