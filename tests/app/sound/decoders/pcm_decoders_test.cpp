// WAV, AIFF/AIFC and AU decoding from files built in memory.

#include "app/sound/pcm_decoders.h"

#include <algorithm>

#include "tests/app/sound/sound_fixtures.h"

#include <gtest/gtest.h>

using namespace sound_fixtures;

namespace {

std::vector<int16_t> readAll(audio_decoder_c& _decoder) {
  std::vector<int16_t> out(_decoder.getFrames() * _decoder.getChannels() + 8, 0x5555);
  const size_t frames = _decoder.read(out.data(), _decoder.getFrames() + 4);
  out.resize(frames * _decoder.getChannels());
  return out;
}

bytes_t chunk(const char* _id, const bytes_t& _body) {
  bytes_t out;
  putId(out, _id);
  putLe(out, uint32_t(_body.size()), 4);
  out.insert(out.end(), _body.begin(), _body.end());
  if (_body.size() & 1) {
    out.push_back(0);
  }
  return out;
}

bytes_t fmtBody(unsigned _tag, unsigned _channels, unsigned _rate, unsigned _bits, size_t _size) {
  bytes_t body = fmtChunkBody(_tag, _channels, _rate, _bits);
  body.resize(_size, 0);
  return body;
}

// Where the first chunk of that id starts.
size_t idAt(const bytes_t& _file, const char* _id) {
  return size_t(std::search(_file.begin(), _file.end(), _id, _id + 4) - _file.begin());
}

void putBe32At(bytes_t& _out, size_t _at, uint32_t _value) {
  for (int i = 0; i < 4; ++i) _out[_at + i] = static_cast<unsigned char>(_value >> (24 - 8 * i));
}

bytes_t riff(const std::vector<bytes_t>& _chunks) {
  bytes_t out;
  putId(out, "RIFF");
  putLe(out, 0, 4);
  putId(out, "WAVE");
  for (const bytes_t& c : _chunks) {
    out.insert(out.end(), c.begin(), c.end());
  }
  putLe32At(out, 4, uint32_t(out.size() - 8));
  return out;
}

}  // namespace

TEST(WavDecoder, DecodesSixteenBitFramesAndSeeks) {
  const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 7};
  wav_decoder_c decoder(asData(monoWav(samples, 22050)));
  ASSERT_TRUE(decoder.isValid());
  EXPECT_EQ(1u, decoder.getChannels());
  EXPECT_EQ(22050u, decoder.getRate());
  EXPECT_EQ(6u, decoder.getFrames());
  EXPECT_EQ(samples, readAll(decoder));
  EXPECT_EQ(6u, decoder.tell());

  decoder.seek(4);
  int16_t two[2] = {0, 0};
  EXPECT_EQ(2u, decoder.read(two, 10));
  EXPECT_EQ(-32768, two[0]);
  EXPECT_EQ(7, two[1]);
  decoder.seek(100);  // beyond the end: at the end
  EXPECT_EQ(6u, decoder.tell());
  EXPECT_EQ(0u, decoder.read(two, 1));
  decoder.seek(0);
  EXPECT_EQ(0u, decoder.read(nullptr, 3));
  EXPECT_EQ(0u, decoder.read(two, 0));

  std::unique_ptr<audio_decoder_c> copy = decoder.clone();
  EXPECT_EQ(0u, copy->tell());
  EXPECT_EQ(decoder.getData(), copy->getData());
  EXPECT_EQ(samples, readAll(*copy));
}

TEST(WavDecoder, FindsChunksInAnyOrderAndCutsData) {
  const bytes_t data = samples16Le({1, 2, 3, 4});
  // "fmt " after an odd-sized chunk (padded to even).
  wav_decoder_c afterOther(asData(riff({chunk("LIST", bytes_t(5, 'x')),
                                        chunk("fmt ", fmtBody(1, 1, 8000, 16, 16)),
                                        chunk("data", data)})));
  EXPECT_TRUE(afterOther.isValid());
  EXPECT_EQ(4u, afterOther.getFrames());

  wav_decoder_c dataFirst(
      asData(riff({chunk("data", data), chunk("fmt ", fmtBody(1, 2, 8000, 16, 18))})));
  EXPECT_TRUE(dataFirst.isValid());
  EXPECT_EQ(2u, dataFirst.getChannels());
  EXPECT_EQ(2u, dataFirst.getFrames());

  // Only the first chunk of each id counts: a second "fmt " (two channels at 11025) before the
  // data, and a second "data" chunk before the format, are passed over.
  wav_decoder_c twoFormats(asData(riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 16)),
                                        chunk("fmt ", fmtBody(1, 2, 11025, 16, 16)), chunk("data", data)})));
  ASSERT_TRUE(twoFormats.isValid());
  EXPECT_EQ(1u, twoFormats.getChannels());
  EXPECT_EQ(8000u, twoFormats.getRate());
  wav_decoder_c twoData(asData(riff({chunk("data", data), chunk("data", samples16Le({9})),
                                     chunk("fmt ", fmtBody(1, 1, 8000, 16, 16))})));
  ASSERT_TRUE(twoData.isValid());
  EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), readAll(twoData));

  // A "data" chunk that claims more than the file holds is cut to the file.
  bytes_t longData = riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 16)), chunk("data", data)});
  putLe32At(longData, longData.size() - data.size() - 4, 100000);
  wav_decoder_c cut(asData(longData));
  ASSERT_TRUE(cut.isValid());
  EXPECT_EQ(4u, cut.getFrames());
  EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), readAll(cut));

  // A "fmt " chunk of 14 or 15 bytes is enough: the bits field at offset 14 takes the bytes that
  // follow it, here the pad byte of a 15-byte chunk (16 bits) and the first two bytes of the next
  // chunk's id after a 14-byte one (8 bits).
  wav_decoder_c fifteen(asData(riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 15)), chunk("data", data)})));
  ASSERT_TRUE(fifteen.isValid());
  EXPECT_EQ(16u, fifteen.getBitsPerSample());
  EXPECT_EQ(4u, fifteen.getFrames());
  wav_decoder_c fourteen(asData(riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 14)), chunk("\x08\0xx", bytes_t()),
                                      chunk("data", data)})));
  ASSERT_TRUE(fourteen.isValid());
  EXPECT_EQ(8u, fourteen.getBitsPerSample());
  EXPECT_EQ(8u, fourteen.getFrames());

  // Three channels and an odd data size keep only whole frames.
  wav_decoder_c odd(asData(wavFile(3, 8000, 16, bytes_t(13, 0))));
  ASSERT_TRUE(odd.isValid());
  EXPECT_EQ(2u, odd.getFrames());
}

TEST(WavDecoder, EightBitSamplesAreUnsigned) {
  wav_decoder_c decoder(asData(wavFile(1, 11025, 8, bytes_t{0x80, 0x00, 0xFF})));
  ASSERT_TRUE(decoder.isValid());
  EXPECT_EQ((std::vector<int16_t>{0, -32768, 32512}), readAll(decoder));
}

TEST(WavDecoder, RejectsDamagedHeaders) {
  const bytes_t data = samples16Le({1, 2});
  const bytes_t good = wavFile(1, 8000, 16, data);
  bytes_t riffTooLong = good;
  putLe32At(riffTooLong, 4, uint32_t(good.size()));
  bytes_t notRiff = good;
  notRiff[0] = 'X';
  // A 14-byte "fmt " chunk at the very end: its bits field would lie outside the file.
  const bytes_t shortFmtAtEnd = riff({chunk("data", data), chunk("fmt ", fmtBody(1, 1, 8000, 16, 14))});

  const struct {
    const char* what;
    bytes_t file;
  } cases[] = {
      {"empty", bytes_t()},
      {"eleven bytes", bytes_t(good.begin(), good.begin() + 11)},
      {"not RIFF", notRiff},
      {"RIFF size beyond the file", riffTooLong},
      {"fmt shorter than 14", riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 12)), chunk("data", data)})},
      {"fmt at the end shorter than its fields", shortFmtAtEnd},
      {"float format", wavFile(1, 8000, 16, data, bytes_t(), 3)},
      {"24 bits", wavFile(1, 8000, 24, bytes_t(6, 0))},
      {"no channels", wavFile(0, 8000, 16, data)},
      {"rate 0", wavFile(1, 0, 16, data)},
      {"no data chunk", riff({chunk("fmt ", fmtBody(1, 1, 8000, 16, 16))})},
      {"no fmt chunk", riff({chunk("data", data)})},
      {"empty data", wavFile(1, 8000, 16, bytes_t())},
      {"truncated chunk header", bytes_t(good.begin(), good.begin() + 30)},
  };
  for (const auto& c : cases) {
    wav_decoder_c decoder(asData(c.file));
    EXPECT_FALSE(decoder.isValid()) << c.what;
    EXPECT_EQ(0u, decoder.getChannels()) << c.what;
    EXPECT_EQ(0u, decoder.getFrames()) << c.what;
    EXPECT_EQ(0u, decoder.getRate()) << c.what;
    int16_t sample = 0;
    EXPECT_EQ(0u, decoder.read(&sample, 1)) << c.what;
  }
}

TEST(AiffDecoder, ReadsExtendedRatesAndBigEndianSamples) {
  for (uint32_t rate : {44100u, 22050u, 8000u, 96000u}) {
    bytes_t probe;
    putExtended(probe, rate);
    EXPECT_EQ(double(rate), readExtended80(probe.data())) << rate;
    probe[0] |= 0x80;  // the sign bit is ignored
    EXPECT_EQ(double(rate), readExtended80(probe.data())) << "-" << rate;
  }
  const bytes_t samples = {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFE};
  aiff_decoder_c decoder(asData(aiffFile(2, 2, 16, 44100, samples)));
  ASSERT_TRUE(decoder.isValid());
  EXPECT_EQ(44100u, decoder.getRate());
  EXPECT_EQ(2u, decoder.getChannels());
  EXPECT_EQ(2u, decoder.getFrames());
  EXPECT_EQ((std::vector<int16_t>{0x1234, -32768, 32767, -2}), readAll(decoder));

  aiff_decoder_c eightBit(asData(aiffFile(1, 3, 8, 22050, bytes_t{0x80, 0x01, 0x7F})));
  ASSERT_TRUE(eightBit.isValid());
  EXPECT_EQ(22050u, eightBit.getRate());
  EXPECT_EQ((std::vector<int16_t>{-32768, 256, 32512}), readAll(eightBit));

  // 24- and 20-bit samples (stored in three bytes) keep their two most significant bytes.
  aiff_decoder_c wide(asData(aiffFile(1, 2, 20, 8000, bytes_t{0x12, 0x34, 0x56, 0xFF, 0xFE, 0x00})));
  ASSERT_TRUE(wide.isValid());
  EXPECT_EQ(24u, wide.getBitsPerSample());
  EXPECT_EQ((std::vector<int16_t>{0x1234, -2}), readAll(wide));

  aiff_decoder_c aifc(asData(aiffFile(1, 2, 16, 8000, bytes_t{0, 1, 0, 2}, "NONE")));
  EXPECT_TRUE(aifc.isValid());

  // Only the first chunk of each id counts: a second COMM (two channels at 22050) before the
  // sound data, and a second SSND (samples 7, 8) before the COMM, are passed over.
  const bytes_t a = aiffFile(1, 2, 16, 8000, bytes_t{0, 1, 0, 2});
  const bytes_t b = aiffFile(2, 1, 16, 22050, bytes_t{0, 7, 0, 8});
  auto commOf = [](const bytes_t& _file) { return bytes_t(_file.begin() + 12, _file.begin() + idAt(_file, "SSND")); };
  auto ssndOf = [](const bytes_t& _file) { return bytes_t(_file.begin() + idAt(_file, "SSND"), _file.end()); };
  auto form = [&a](const std::vector<bytes_t>& _chunks) {
    bytes_t out(a.begin(), a.begin() + 12);
    for (const bytes_t& c : _chunks) out.insert(out.end(), c.begin(), c.end());
    putBe32At(out, 4, uint32_t(out.size() - 8));
    return out;
  };
  aiff_decoder_c twoComms(asData(form({commOf(a), commOf(b), ssndOf(a)})));
  ASSERT_TRUE(twoComms.isValid());
  EXPECT_EQ(1u, twoComms.getChannels());
  EXPECT_EQ(8000u, twoComms.getRate());
  aiff_decoder_c twoSsnds(asData(form({ssndOf(a), ssndOf(b), commOf(a)})));
  ASSERT_TRUE(twoSsnds.isValid());
  EXPECT_EQ((std::vector<int16_t>{1, 2}), readAll(twoSsnds));
}

TEST(AiffDecoder, RejectsWhatItCannotPlay) {
  const bytes_t four = {0, 1, 0, 2};
  bytes_t ssndBeyondFile = aiffFile(1, 2, 16, 8000, four);
  // The SSND size claims more than the file; the COMM frames do not fit what the file holds.
  ssndBeyondFile[ssndBeyondFile.size() - 4 - 8 - 1] = 0x40;
  bytes_t commCountHigh = aiffFile(1, 3, 16, 8000, four);
  // Three frames again, with an SSND size of 64 that the file does not hold: what counts is what
  // the file holds, two frames.
  bytes_t commCountBeyondFile = commCountHigh;
  commCountBeyondFile[commCountBeyondFile.size() - 4 - 8 - 1] = 0x40;
  // An SSND chunk of 8 bytes whose offset 2 points past its end (8 + 2 > 8), with sample bytes
  // behind it in the file.
  bytes_t ssndOffsetPast = aiffFile(1, 1, 16, 8000, bytes_t{0, 1, 0, 2, 0, 3, 0, 4});
  const size_t ssnd = idAt(ssndOffsetPast, "SSND");
  putBe32At(ssndOffsetPast, ssnd + 4, 8);
  putBe32At(ssndOffsetPast, ssnd + 8, 2);
  // An AIFC COMM chunk of 18 bytes (too short for its compression type), followed by a chunk that
  // happens to be called "NONE".
  bytes_t shortAifcComm = aiffFile(1, 2, 16, 8000, four);
  std::copy_n("AIFC", 4, shortAifcComm.begin() + 8);
  const bytes_t noneChunk = {'N', 'O', 'N', 'E', 0, 0, 0, 0};
  shortAifcComm.insert(shortAifcComm.begin() + idAt(shortAifcComm, "SSND"), noneChunk.begin(), noneChunk.end());
  putBe32At(shortAifcComm, 4, uint32_t(shortAifcComm.size() - 8));

  const struct {
    const char* what;
    bytes_t file;
  } cases[] = {
      {"frame count beyond SSND", commCountHigh},
      {"frame count beyond the file", commCountBeyondFile},
      {"compressed AIFC", aiffFile(1, 2, 16, 8000, four, "sowt")},
      {"SSND offset beyond its chunk", ssndOffsetPast},
      {"AIFC COMM of 18 bytes", shortAifcComm},
      {"40-bit samples", aiffFile(1, 1, 40, 8000, bytes_t(5, 0))},
      {"no channels", aiffFile(0, 2, 16, 8000, four)},
      {"truncated", bytes_t(ssndBeyondFile.begin(), ssndBeyondFile.begin() + 20)},
  };
  for (const auto& c : cases) {
    aiff_decoder_c decoder(asData(c.file));
    EXPECT_FALSE(decoder.isValid()) << c.what;
    EXPECT_EQ(0u, decoder.getFrames()) << c.what;
  }

  // An SSND chunk longer than the file is cut to the file, so frames that are there still play.
  bytes_t longSsnd = aiffFile(1, 2, 16, 8000, four);
  longSsnd[longSsnd.size() - 4 - 8 - 2] = 0x01;
  aiff_decoder_c cut(asData(longSsnd));
  ASSERT_TRUE(cut.isValid());
  EXPECT_EQ((std::vector<int16_t>{1, 2}), readAll(cut));
}

TEST(AuDecoder, ReadsHeaderAndDataToTheEnd) {
  const bytes_t data = {0x01, 0x00, 0xFF, 0x00, 0x7F, 0xFF};
  au_decoder_c sized(asData(auFile(3, 8000, 1, data, 4)));
  ASSERT_TRUE(sized.isValid());
  EXPECT_EQ((std::vector<int16_t>{256, -256}), readAll(sized));

  au_decoder_c toEnd(asData(auFile(3, 8000, 1, data, 0xFFFFFFFFu)));
  ASSERT_TRUE(toEnd.isValid());
  EXPECT_EQ(3u, toEnd.getFrames());
  EXPECT_EQ((std::vector<int16_t>{256, -256, 32767}), readAll(toEnd));

  au_decoder_c thirtyTwo(asData(auFile(5, 48000, 1, bytes_t{0x80, 0x00, 0x12, 0x34}, 4)));
  ASSERT_TRUE(thirtyTwo.isValid());
  EXPECT_EQ((std::vector<int16_t>{-32768}), readAll(thirtyTwo));

  bytes_t lowOffset = auFile(3, 8000, 1, data, 4);
  lowOffset[7] = 20;
  bytes_t offset23 = auFile(3, 8000, 1, data, 4);
  offset23[7] = 23;
  const struct {
    const char* what;
    bytes_t file;
  } cases[] = {
      {"mu-law", auFile(1, 8000, 1, data, 4)},
      {"encoding 6", auFile(6, 8000, 1, data, 4)},
      {"size beyond the file", auFile(3, 8000, 1, data, 7)},
      {"offset inside the header", lowOffset},
      {"offset 23, the header's last byte", offset23},
      {"no channels", auFile(3, 8000, 0, data, 4)},
      {"short header", bytes_t(lowOffset.begin(), lowOffset.begin() + 23)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(au_decoder_c(asData(c.file)).isValid()) << c.what;
  }
}
