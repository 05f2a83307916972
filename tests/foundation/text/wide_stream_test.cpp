#include <gtest/gtest.h>

#include "foundation/text/wide_stream.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

std::string bytes(std::initializer_list<int> _values) {
  std::string out;
  for (int v : _values) out.push_back(static_cast<char>(v));
  return out;
}

wstring_c readText(memory_fs_c& _fs, bool _binary) {
  w_fs_streambuf_c buf(&_fs);
  std::ios_base::openmode mode = std::ios_base::in | (_binary ? std::ios_base::binary : std::ios_base::openmode());
  EXPECT_EQ(buf.open("t.txt", mode), &buf);
  wstring_c out;
  for (auto c = buf.sbumpc(); c != std::char_traits<char16_t>::eof(); c = buf.sbumpc())
    out.push_back(static_cast<char16_t>(c));
  return out;
}

TEST(WideTextDecoding, ByteOrderMarksAndCarriageReturns) {
  const struct {
    std::string file;
    std::u16string text, binary;
  } table[] = {
      {bytes({0xFF, 0xFE, 0x41, 0, 0x0D, 0, 0x0A, 0}), u"A\n", u"A\r\n"},
      {bytes({0xFE, 0xFF, 0, 0x41, 0, 0x0D, 0, 0x0A}), u"A\n", u"A\r\n"},
      {bytes({0xFF, 0xFE}), u"", u""},
      {bytes({0xFF, 0xFE, 0x41}), u"", u""},                      // fewer than 2 bytes after the BOM
      {bytes({0xFF, 0xFE, 0x41, 0, 0x42}), u"A", u"A"},           // an odd last byte is dropped
      {bytes({0xEF, 0xBB, 0xBF, 'a', 0x0D, 0x0A, 0xC3, 0xA9}), u"a\n\u00E9", u"a\r\n\u00E9"},
      {bytes({'n', 'o', ' ', 'b', 'o', 'm', 0x0D, 0x0A}), u"no bom\n", u"no bom\r\n"},
      {bytes({0xEF, 0xBB}), u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},  // too short for a BOM
      {bytes({'x'}), u"x", u"x"},
      {"", u"", u""},
      {bytes({0x0D, 0x0D}), u"", u"\r\r"},
      {bytes({0xEF, 0xBB, 0xBF}), u"", u""},                            // a BOM and nothing else
      {bytes({0xEF, 0xBB, 0xBF, 'x', 0xED, 'A', 0x80, 'y'}), u"x\uFFFDA\uFFFDy", u"x\uFFFDA\uFFFDy"},
  };
  for (const auto& row : table) {
    memory_fs_c fs;
    fs.files["t.txt"] = row.file;
    EXPECT_EQ(readText(fs, false), row.text) << row.file;
    EXPECT_EQ(readText(fs, true), row.binary) << row.file;
  }
}

TEST(WideTextEncoding, Utf8WithBomAndCrBeforeLf) {
  memory_fs_c fs;
  {
    w_fs_streambuf_c buf(&fs);
    ASSERT_EQ(buf.open("out.txt", std::ios_base::out), &buf);
    buf.sputc(u'a');
    buf.sputc(u'\n');
    EXPECT_TRUE(buf.close());
  }
  EXPECT_EQ(fs.files["out.txt"], bytes({0xEF, 0xBB, 0xBF, 0x61, 0x0D, 0x0A}));
  {
    w_fs_streambuf_c buf(&fs);
    ASSERT_EQ(buf.open("bin.txt", 0x32), &buf);  // out, trunc, binary
    buf.sputn(u"\u00E9\n", 2);
  }  // the destructor closes
  EXPECT_EQ(fs.files["bin.txt"], bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0x0A}));
  {
    w_fs_streambuf_c buf(&fs);
    ASSERT_EQ(buf.open("empty.txt", std::ios_base::out), &buf);
  }
  EXPECT_EQ(fs.files["empty.txt"], "");  // created, nothing written
}

TEST(WideTextEncoding, ShortWriteIsReported) {
  memory_fs_c fs;
  fs.writeLimit = 2;
  w_fs_streambuf_c buf(&fs);
  ASSERT_EQ(buf.open("out.txt", std::ios_base::out), &buf);
  buf.sputn(u"hello", 5);
  EXPECT_FALSE(buf.close());
}

TEST(WideTextStreams, RefusedOpens) {
  memory_fs_c fs;
  fs.files["a"] = "x";
  w_fs_streambuf_c none(nullptr);
  EXPECT_EQ(none.open("a", std::ios_base::in), nullptr);
  w_fs_streambuf_c buf(&fs);
  EXPECT_EQ(buf.open(nullptr, std::ios_base::in), nullptr);
  EXPECT_EQ(buf.open("", std::ios_base::in), nullptr);
  EXPECT_EQ(buf.open("a", std::ios_base::in | std::ios_base::out), nullptr);
  EXPECT_EQ(buf.open("a", std::ios_base::app), nullptr);
  EXPECT_EQ(buf.open("a", 0x03), nullptr);  // in and out together
  EXPECT_EQ(buf.open("a", 0x41), nullptr);  // an unknown bit
  EXPECT_EQ(buf.open("missing", std::ios_base::in), nullptr);
  EXPECT_EQ(buf.open("a", std::ios_base::in), &buf);
  // Only a file open for writing refuses a second open: one read is closed once read.
  w_fs_streambuf_c out(&fs);
  ASSERT_EQ(out.open("b", std::ios_base::out), &out);
  EXPECT_EQ(out.open("a", std::ios_base::in), nullptr);
  EXPECT_EQ(out.open("c", std::ios_base::out), nullptr);
  EXPECT_TRUE(out.close());
  // Nothing is put while no file is open for writing.
  w_fs_streambuf_c idle(&fs);
  EXPECT_EQ(idle.sputc(u'x'), std::char_traits<char16_t>::eof());
  EXPECT_EQ(fs.openCount(), 0);
}

// A buffer that was read holds no file, so it opens again: for reading another file, or for writing.
TEST(WideTextStreams, ReadBufferOpensAgain) {
  memory_fs_c fs;
  fs.files["a"] = "ab";
  fs.files["b"] = "xyz";
  w_fs_streambuf_c buf(&fs);
  ASSERT_EQ(buf.open("a", std::ios_base::in), &buf);
  EXPECT_EQ(buf.sbumpc(), u'a');
  ASSERT_EQ(buf.open("b", std::ios_base::in), &buf);
  EXPECT_EQ(buf.in_avail(), 3);
  EXPECT_EQ(buf.sbumpc(), u'x');
  ASSERT_EQ(buf.open("a", std::ios_base::out | std::ios_base::trunc), &buf);
  EXPECT_EQ(buf.in_avail(), 0);  // the text read is gone
  EXPECT_EQ(buf.sputc(u'q'), u'q');
  EXPECT_TRUE(buf.close());
  EXPECT_EQ(fs.files["a"], "\xEF\xBB\xBFq");
  EXPECT_EQ(fs.openCount(), 0);
}

// Putting: the end-of-file value does nothing and succeeds, open or not; characters, one by one or
// in bulk, only go in while a file is open for writing.
TEST(WideTextStreams, PutsNeedAFileOpenForWriting) {
  struct probe_c : w_fs_streambuf_c {
    using w_fs_streambuf_c::w_fs_streambuf_c;
    using w_fs_streambuf_c::overflow;
  };
  typedef std::char_traits<char16_t> traits;
  memory_fs_c fs;
  fs.files["r"] = "r";
  probe_c buf(&fs);
  EXPECT_FALSE(traits::eq_int_type(buf.overflow(traits::eof()), traits::eof()));
  EXPECT_EQ(buf.sputn(u"ab", 2), 0);
  EXPECT_TRUE(traits::eq_int_type(buf.overflow(u'a'), traits::eof()));
  ASSERT_EQ(buf.open("r", std::ios_base::in), &buf);
  EXPECT_EQ(buf.sputn(u"ab", 2), 0);
  EXPECT_TRUE(traits::eq_int_type(buf.sputc(u'a'), traits::eof()));
  ASSERT_EQ(buf.open("w", std::ios_base::out), &buf);
  EXPECT_FALSE(traits::eq_int_type(buf.overflow(traits::eof()), traits::eof()));
  EXPECT_EQ(buf.sputn(u"ab", 2), 2);
  EXPECT_EQ(buf.sputc(u'c'), u'c');
  EXPECT_TRUE(buf.close());
  EXPECT_EQ(fs.files["w"], "\xEF\xBB\xBF" "abc");
}

TEST(WideTextStreams, InputStreamReadsLines) {
  memory_fs_c fs;
  fs.files["strings.txt"] = "\xEF\xBB\xBF" "first\r\nzweite Zeile \xC3\xBC\r\n\r\nlast";
  w_ifs_stream_c in("strings.txt", &fs);
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(in.available(), 26);
  EXPECT_EQ(in.peek(), u'f');
  std::vector<wstring_c> lines;
  wstring_c line;
  while (in.getline(line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], u"first");
  EXPECT_EQ(lines[1], u"zweite Zeile \u00FC");
  EXPECT_EQ(lines[2], u"");
  EXPECT_EQ(lines[3], u"last");
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());  // the read past the last line failed
  EXPECT_EQ(in.get(), -1);

  // A last line without its delimiter is read whole and does not fail; the next read fails.
  fs.files["two.txt"] = "a\nb";
  w_ifs_stream_c two("two.txt", &fs);
  ASSERT_TRUE(two.getline(line));
  ASSERT_TRUE(two.getline(line));
  EXPECT_EQ(line, u"b");
  EXPECT_TRUE(two.eof());
  EXPECT_FALSE(two.fail());
  EXPECT_FALSE(two.getline(line));
  EXPECT_TRUE(two.fail());
  // A file ending in its delimiter: the read after the last line meets the end at once and fails.
  fs.files["one.txt"] = "a\n";
  w_ifs_stream_c one("one.txt", &fs);
  ASSERT_TRUE(one.getline(line));
  EXPECT_FALSE(one.eof());
  EXPECT_FALSE(one.getline(line));
  EXPECT_TRUE(one.eof());
  EXPECT_TRUE(one.fail());

  w_ifs_stream_c numbered("strings.txt", &fs, 1);
  ASSERT_TRUE(numbered.getline(line));
  EXPECT_EQ(line, u"first");
  w_ifs_stream_c binary("strings.txt", &fs, 0x21);
  ASSERT_TRUE(binary.getline(line));
  EXPECT_EQ(line, u"first\r");
  EXPECT_TRUE(w_ifs_stream_c("strings.txt", &fs, 0x40).fail());

  w_ifs_stream_c missing("missing.txt", &fs);
  EXPECT_TRUE(missing.fail());
  EXPECT_FALSE(static_cast<bool>(missing));
  EXPECT_FALSE(missing.getline(line));
}

}  // namespace
