// The save archive's named text and byte entries.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>

#include "foundation/save/save_archive.h"

// An output stream is made on first request and found again under any spelling of its name, so the
// second write lands behind the first in one entry.
TEST(SaveArchive, TextEntriesByNameIgnoringCase) {
  save_archive_c archive;
  archive.getOutputStream("Lua_Globals.txt") << "x = 1\n";
  archive.getOutputStream("LUA_GLOBALS.TXT") << "y = 2\n";
  EXPECT_TRUE(archive.hasTextEntry("lua_globals.txt"));
  EXPECT_EQ(archive.getText("lua_globals.txt"), "x = 1\ny = 2\n");

  // setText must leave the write position at the end of its text; otherwise the next write would
  // overwrite "from a file" from its start.
  archive.setText("loaded.txt", "from a file");
  archive.getOutputStream("loaded.txt") << " and more";
  EXPECT_EQ(archive.getText("loaded.txt"), "from a file and more");

  // What is being written is no input: only what an image brings is loaded from.
  for (const char* name : {"missing.txt", "lua_globals.txt", "Loaded.txt"}) {
    try {
      archive.getInputStream(name);
      // ADD_FAILURE records the miss without leaving the test, so the remaining names are still
      // tried.
      ADD_FAILURE() << name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Can't load game! Critical error!") << name;
    }
  }
  // A refused lookup must not create the entry it looked for.
  EXPECT_FALSE(archive.hasTextEntry("missing.txt"));
}

// Input streams are found by name ignoring case, the first of several of one name: an image may
// carry the same name twice.
TEST(SaveArchive, TheFirstInputStreamOfANameIsTheOneRead) {
  save_archive_c archive;
  // The block carries no terminating zero, so the length passed along with it is the only mark of
  // its end.
  auto block = [](const char* _text) {
    const size_t n = std::strlen(_text);
    std::unique_ptr<char[]> data(new char[n]);
    std::memcpy(data.get(), _text, n);
    return std::make_pair(std::move(data), n);
  };
  for (const char* text : {"first", "second", "third"}) {
    auto b = block(text);
    // Only "second" begins with 's', so the streams are added as sg.txt, SG.TXT, sg.txt: a later
    // one differs in case and another matches exactly, and neither may win over the first.
    archive.addInputStream(text[0] == 's' ? "SG.TXT" : "sg.txt", std::move(b.first), b.second);
  }
  std::string word;
  archive.getInputStream("Sg.Txt") >> word;
  EXPECT_EQ(word, "first");
  // The same stream goes on where its reader stopped: at its end now, the others unread.
  word.clear();
  // Reading "first" ran into the end of the stream, so this extraction fails before it touches
  // word. That is why word is cleared beforehand.
  archive.getInputStream("sg.txt") >> word;
  EXPECT_EQ(word, "");
  // getText gives the whole text, wherever the stream's reader stands.
  EXPECT_EQ(archive.getText("sg.txt"), "first");
}

TEST(SaveArchive, ByteEntriesResizeAndAppend) {
  save_archive_c archive;
  save_binary_entry_c& entry = archive.getBinaryEntry("Func");
  // Both spellings must yield the same object, not an equal copy.
  EXPECT_EQ(&archive.getBinaryEntry("FUNC"), &entry);
  EXPECT_EQ(entry.getSize(), 0);
  EXPECT_EQ(entry.getData(), nullptr);

  entry.append("abc", 3);
  entry.append("de", 2);
  ASSERT_EQ(entry.getSize(), 5);
  EXPECT_EQ(std::memcmp(entry.getData(), "abcde", 5), 0);

  entry.resize(2);
  ASSERT_EQ(entry.getSize(), 2);
  EXPECT_EQ(std::memcmp(entry.getData(), "ab", 2), 0);
  entry.resize(4);  // grows keeping the old bytes
  EXPECT_EQ(std::memcmp(entry.getData(), "ab", 2), 0);
  entry.resize(0);
  EXPECT_EQ(entry.getData(), nullptr);
  // A negative size is stored as given while the data pointer is null, so a caller has to test for
  // a size above zero before using the data, as the archive fuzzer does.
  entry.resize(-3);
  EXPECT_EQ(entry.getData(), nullptr);
  EXPECT_EQ(entry.getSize(), -3);

  // The name keeps the case of the first request; the later "FUNC" did not rename it.
  EXPECT_EQ(archive.getBinaryNames(), std::vector<std::string>{"Func"});
  archive.clear();
  EXPECT_FALSE(archive.hasBinaryEntry("func"));
}

namespace {

// Reads four bytes, lowest first: 05 00 00 00 gives 5. The caller makes sure that _at + 3 lies
// inside the image. Each byte is widened before its shift, so a top byte of 128 or more does not
// overflow a signed int.
uint32_t u32At(const std::vector<uint8_t>& _image, size_t _at) {
  return uint32_t(_image[_at]) | uint32_t(_image[_at + 1]) << 8 | uint32_t(_image[_at + 2]) << 16 |
         uint32_t(_image[_at + 3]) << 24;
}

// getImageSize is only an upper bound, so the buffer is cut to the count writeImage returns. For
// sg.txt holding "hello" that is 47 bytes reserved and 31 kept.
std::vector<uint8_t> imageOf(const save_archive_c& _archive) {
  std::vector<uint8_t> image(_archive.getImageSize());
  image.resize(_archive.writeImage(image.data()));
  return image;
}

void putU32(std::vector<uint8_t>& _image, uint32_t _value) {
  for (int i = 0; i < 4; ++i) _image.push_back(uint8_t(_value >> (8 * i)));
}

// An image of one entry under _name holding _data, its counts given.
std::vector<uint8_t> oneEntryImage(uint32_t _streams, uint32_t _binaries, const std::string& _name,
                                   const std::string& _data) {
  // Layout: two counts, then for the entry two length fields, the name's length, the name and the
  // data. Exactly one entry follows whatever the counts say, which lets a test claim more than
  // there is.
  std::vector<uint8_t> image;
  putU32(image, _streams);
  putU32(image, _binaries);
  putU32(image, uint32_t(_data.size()));
  putU32(image, uint32_t(_data.size()));
  putU32(image, uint32_t(_name.size()));
  image.insert(image.end(), _name.begin(), _name.end());
  image.insert(image.end(), _data.begin(), _data.end());
  return image;
}

void expectRefused(save_archive_c& _archive, const std::vector<uint8_t>& _image) {
  try {
    _archive.readImage(_image.data(), _image.size());
    // FAIL returns from this helper only; the calling test goes on with its next image.
    FAIL() << "image accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't load game!");
  }
}

}  // namespace

TEST(SaveArchiveImage, EmptyArchiveAndOneEntryLayout) {
  save_archive_c empty;
  EXPECT_EQ(empty.getImageSize(), 8u);
  EXPECT_EQ(imageOf(empty), std::vector<uint8_t>(8, 0));

  save_archive_c archive;
  archive.getOutputStream("sg.txt") << "hello";
  // The bound for an entry is 28 bytes plus name and data, here 28 + 6 + 5 = 39. The entry really
  // takes 12 + 6 + 5 = 23, as the image below shows.
  EXPECT_EQ(archive.getImageSize(), 8u + 39u);
  const std::vector<uint8_t> image = imageOf(archive);
  ASSERT_EQ(image.size(), 8u + 23u);
  EXPECT_EQ(u32At(image, 0), 1u);
  EXPECT_EQ(u32At(image, 4), 0u);
  EXPECT_EQ(u32At(image, 8), 5u);
  EXPECT_EQ(u32At(image, 12), 5u);
  EXPECT_EQ(u32At(image, 16), 6u);
  EXPECT_EQ(std::string(image.begin() + 20, image.end()), "sg.txthello");
  // Long entries add a thousandth to the bound.
  archive.getBinaryEntry("b").resize(3000);
  // 3000 bytes of data count as 3000 + 3000 / 1000 = 3003, while the 5 bytes of "hello" add
  // nothing because the division drops the remainder.
  EXPECT_EQ(archive.getImageSize(), 8u + 39u + 28u + 1u + 3003u);
}

TEST(SaveArchiveImage, EntriesComeBackInTheOrderMade) {
  save_archive_c archive;
  archive.getOutputStream("zz.txt") << "first";
  archive.getOutputStream("aa.txt") << "second";
  archive.getOutputStream("ZZ.TXT") << " more";
  save_binary_entry_c& fn = archive.getBinaryEntry("z_fn");
  // The length is given because the data ends in a zero byte, which must survive the round trip.
  fn.append("\x1bLua\0", 5);
  // Asking for the entry is enough to create it, so an empty one is written and comes back too.
  archive.getBinaryEntry("a_fn");
  const std::vector<uint8_t> image = imageOf(archive);

  save_archive_c loaded;
  loaded.readImage(image.data(), image.size());
  EXPECT_EQ(loaded.getTextNames(), (std::vector<std::string>{"zz.txt", "aa.txt"}));
  EXPECT_EQ(loaded.getBinaryNames(), (std::vector<std::string>{"z_fn", "a_fn"}));
  std::string text;
  std::getline(loaded.getInputStream("ZZ.txt"), text);
  EXPECT_EQ(text, "first more");
  ASSERT_EQ(loaded.getBinaryEntry("Z_FN").getSize(), 5);
  EXPECT_EQ(std::memcmp(loaded.getBinaryEntry("z_fn").getData(), "\x1bLua\0", 5), 0);
  EXPECT_EQ(loaded.getBinaryEntry("a_fn").getData(), nullptr);
  // The read-back stream is an input stream: the output stream of its name starts empty.
  loaded.getOutputStream("zz.txt") << "new";
  // Counted are the new zz.txt with 3 bytes, z_fn with 5 and the empty a_fn. The zz.txt and aa.txt
  // that were read in add nothing.
  EXPECT_EQ(loaded.getImageSize(), 8u + 28u + 6u + 3u + 28u + 4u + 5u + 28u + 4u);
  std::vector<uint8_t> again = imageOf(loaded);
  EXPECT_EQ(u32At(again, 0), 1u);
  EXPECT_EQ(u32At(again, 4), 2u);  // the input streams are not counted
  EXPECT_EQ(u32At(again, 8), 3u);
  EXPECT_EQ(again.size(), 8u + 12u + 6u + 3u + 12u + 4u + 5u + 12u + 4u);
}

TEST(SaveArchiveImage, InputStreamsGoOnWhereTheLastReaderStopped) {
  save_archive_c archive;
  archive.getOutputStream("sg.txt") << "1 2";
  const std::vector<uint8_t> image = imageOf(archive);
  save_archive_c loaded;
  loaded.readImage(image.data(), image.size());
  int a = 0, b = 0;
  loaded.getInputStream("sg.txt") >> a;
  // The second lookup returns the same stream, standing behind the "1"; a rewound one would give 1
  // again.
  loaded.getInputStream("SG.TXT") >> b;
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

TEST(SaveArchiveImage, ByteEntryReadOverOneOfOtherCase) {
  save_archive_c archive;
  save_binary_entry_c& old = archive.getBinaryEntry("FUNC");
  old.append("0123456789", 10);
  // Both temporary images live until the call ends, and they are equal, so the size of one fits
  // the data of the other.
  archive.readImage(oneEntryImage(0, 1, "func", "abc").data(), oneEntryImage(0, 1, "func", "abc").size());
  ASSERT_EQ(archive.getBinaryNames().size(), 1u);
  // The reference taken before the read still names the entry: its ten bytes were replaced by
  // three, not appended to.
  ASSERT_EQ(old.getSize(), 3);
  EXPECT_EQ(std::memcmp(old.getData(), "abc", 3), 0);
}

TEST(SaveArchiveImage, DamagedImagesAreRefusedAndAddNothing) {
  const std::vector<uint8_t> good = oneEntryImage(1, 0, "sg.txt", "hello");
  save_archive_c archive;
  // The good image is 8 + 12 + 6 + 5 = 31 bytes, so the cuts run from 0 to 30 and fall inside each
  // field as well as between fields.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    expectRefused(archive, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
  }
  struct case_s {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<uint8_t> longData = good;
  // The entry's fields start at offsets 8, 12 and 16, so this changes the low byte of the second
  // length from 5 to 200, far past the five bytes present.
  longData[12] = 200;  // the length read is the second field
  std::vector<uint8_t> ignoredFirst = good;
  ignoredFirst[8] = 200;
  const case_s cases[] = {
      {"a count beyond the entries", oneEntryImage(2, 0, "sg.txt", "hello")},
      {"a byte count beyond the entries", oneEntryImage(1, 5, "sg.txt", "hello")},
      {"a huge count", oneEntryImage(0xFFFFFFFFu, 0xFFFFFFFFu, "x", "")},
      {"a length beyond the end", longData},
      {"a 512-byte name", oneEntryImage(1, 0, std::string(512, 'n'), "x")},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(archive, c.image);
  }
  // One archive took all the refused images. With a count of 2 the first entry is complete and
  // only the second is absent, yet even that first one must not stay behind.
  EXPECT_TRUE(archive.getTextNames().empty());
  EXPECT_TRUE(archive.getBinaryNames().empty());
  // The first length field is not read; a 511-byte name is allowed.
  archive.readImage(ignoredFirst.data(), ignoredFirst.size());
  EXPECT_EQ(archive.getText("sg.txt"), "hello");
  const std::vector<uint8_t> longest = oneEntryImage(0, 1, std::string(511, 'n'), "x");
  archive.readImage(longest.data(), longest.size());
  EXPECT_TRUE(archive.hasBinaryEntry(std::string(511, 'N')));
  expectRefused(archive, std::vector<uint8_t>());
}
