#pragma once
// Wide text files read and written whole through a file system. Reading recognises the UTF-8 and
// UTF-16 byte-order marks (text without one is UTF-8); writing always produces UTF-8 with a BOM.

#include <ios>
#include <streambuf>
#include <string>

#include "foundation/text/string.h"

class vfs_c;

class w_fs_streambuf_c : public std::basic_streambuf<char16_t> {
public:
  static constexpr std::ios_base::openmode binaryBit = std::ios_base::binary;

  explicit w_fs_streambuf_c(vfs_c* _fs);
  ~w_fs_streambuf_c() override;
  w_fs_streambuf_c(const w_fs_streambuf_c&) = delete;
  w_fs_streambuf_c& operator=(const w_fs_streambuf_c&) = delete;

  // Modes: in, out, or out|trunc, each optionally with binary. Returns this buffer, or null when
  // there is no file system, a file is already open (one read is closed at once, so a buffer that
  // was read may be opened again), the path is empty, the mode is not one of
  // those, or the file cannot be opened.
  w_fs_streambuf_c* open(const char* _path, std::ios_base::openmode _mode);
  // The same with the mode as the numbers of the data's origin: 0x01 in, 0x02 out, 0x10 trunc,
  // 0x20 binary; other bits make the mode invalid.
  w_fs_streambuf_c* open(const char* _path, int _mode);
  static std::ios_base::openmode toOpenMode(int _mode, bool& _valid);
  // Writes the text of an output file (UTF-8 with BOM; CR before LF in text mode) and closes.
  // Returns false when the write came up short or nothing was open.
  bool close();
  bool isOpen() const { return handle_ != 0 || reading_; }

  // Decodes file bytes (BOM detection, CR removal in text mode) into UTF-16 text.
  static wstring_c decode(const char* _bytes, size_t _count, bool _binary);
  // Encodes text as the bytes written on close: BOM + UTF-8, CR before LF in text mode.
  // Empty text gives no bytes at all.
  static std::string encode(const std::u16string& _text, bool _binary);

protected:
  int_type overflow(int_type _c) override;
  std::streamsize xsputn(const char_type* _s, std::streamsize _count) override;
  std::streamsize showmanyc() override;

private:
  vfs_c* fs_;
  int handle_ = 0;
  bool reading_ = false;
  bool binary_ = false;
  std::string path_;
  std::u16string text_;
};

// A wide input stream over one text file. The C++ library has no character classes for char16_t,
// so this offers the unformatted reads the program needs itself.
class w_ifs_stream_c {
public:
  // The open failing (a missing file among the causes) sets the fail state; nothing throws.
  w_ifs_stream_c(const char* _path, vfs_c* _fs, std::ios_base::openmode _mode = std::ios_base::in);
  // _mode in the numbers of w_fs_streambuf_c::open(path, int): 1 in, 0x21 in binary.
  w_ifs_stream_c(const char* _path, vfs_c* _fs, int _mode);

  bool fail() const { return fail_; }
  bool eof() const { return eof_; }
  bool good() const { return !fail_ && !eof_; }
  explicit operator bool() const { return !fail_; }

  // Next unit, or -1 at the end (sets eof, and fail when nothing was read).
  int get();
  int peek();
  // Reads up to _delim (taken out, not stored). False when nothing at all could be read.
  bool getline(wstring_c& _line, char16_t _delim = u'\n');
  // Units still available.
  std::streamsize available();

  w_fs_streambuf_c* rdbuf() { return &buf_; }

private:
  w_fs_streambuf_c buf_;
  bool fail_ = false;
  bool eof_ = false;
};
