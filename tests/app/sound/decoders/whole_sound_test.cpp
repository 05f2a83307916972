// A sound decoded whole: what the stream holds, not what its header claims, within its bound; and
// Ogg files of more than one bitstream.

#include "app/sound/audio_decoder.h"
#include "app/sound/ogg_decoder.h"
#include "app/sound/pcm_decoders.h"

#include "foundation/fs/load_limits.h"
#include "foundation/fs/win32_fs.h"
#include "tests/app/sound/ogg_fixture.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/peak_memory.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>

#include "tests/scratch_home.h"


using namespace sound_fixtures;

namespace {

// One second of silence, mono at 8 kHz: 8000 frames, a page for each packet (a forged last
// granule then changes the length: the first audio page's granule is the true one).
const bytes_t& oggSilence() {
  static const bytes_t file = oggFile(std::vector<int16_t>(8000, 0), 1, 8000, 1234, true);
  return file;
}

// Counts the sign changes of the samples from _first to _last: about twice the frequency per
// second of a sine.
double hertz(const std::vector<int16_t>& _samples, size_t _first, size_t _last, unsigned _rate) {
  size_t crossings = 0;
  for (size_t i = _first + 1; i < _last; ++i) {
    if ((_samples[i - 1] < 0) != (_samples[i] < 0)) ++crossings;
  }
  return crossings / 2.0 / (double(_last - _first) / _rate);
}

}  // namespace

// The last page of a one-second file claims 2^40, 2^31 or 2^28 frames. The claim is what the
// header says and no more: decoding the whole sound takes the second the packets hold, in a buffer
// sized by what arrived.
TEST(WholeSound, AForgedLastGranuleDoesNotSizeTheBuffer) {
  for (int64_t claim : {int64_t(1) << 40, int64_t(1) << 31, int64_t(1) << 28}) {
    SCOPED_TRACE(claim);
    const audio_data_ptr_t data = asData(withLastGranule(oggSilence(), claim));
    std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(data);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(dynamic_cast<ogg_decoder_c*>(decoder.get()));
    EXPECT_GT(decoder->getFrames(), size_t(1) << 27);  // the header's claim, less the first page's

    const peak_memory_c peak;
    std::vector<int16_t> samples;
    ASSERT_EQ(whole_sound_e::decoded, decodeWholeSound(*decoder, samples));
    // Without the true last granule the final block is not trimmed: 8000 frames and at most one
    // long block (2048 samples) more.
    EXPECT_GE(samples.size(), 8000u);
    EXPECT_LE(samples.size(), 8000u + 2048u);
    // The buffer grew in steps of 32768 frames: one step holds the second.
    EXPECT_EQ(32768u, samples.capacity());
    EXPECT_LT(peak.used(), 64L << 20);
  }
  // The same file with its own last granule decodes to exactly its 8000 frames.
  std::unique_ptr<audio_decoder_c> honest = chooseAudioDecoder(asData(oggSilence()));
  ASSERT_TRUE(honest);
  std::vector<int16_t> samples;
  ASSERT_EQ(whole_sound_e::decoded, decodeWholeSound(*honest, samples));
  EXPECT_EQ(8000u, samples.size());
  EXPECT_EQ(8000u, honest->getFrames());
}

// The bound counts bytes of 16-bit samples, all channels: 1000 frames fit in 2000 bytes mono and
// 4000 bytes stereo; a byte less and the sound is refused, its buffer given back.
TEST(WholeSound, TheBoundIsInBytesOfSamples) {
  const std::vector<int16_t> mono = sine(440.0, 8000, 1000, 0.5);
  std::vector<int16_t> stereo;
  for (int16_t s : mono) {
    stereo.push_back(s);
    stereo.push_back(int16_t(-s));
  }
  struct row_s {
    const char* name;
    bytes_t file;
    size_t maxBytes;
    whole_sound_e result;
    size_t samples;
  };
  const row_s rows[] = {
      {"mono at its size", monoWav(mono, 8000), 2000, whole_sound_e::decoded, 1000},
      {"mono a byte over", monoWav(mono, 8000), 1999, whole_sound_e::too_long, 0},
      {"mono a frame over", monoWav(mono, 8000), 1998, whole_sound_e::too_long, 0},
      {"stereo at its size", wavFile(2, 8000, 16, samples16Le(stereo)), 4000, whole_sound_e::decoded, 2000},
      {"stereo a byte over", wavFile(2, 8000, 16, samples16Le(stereo)), 3999, whole_sound_e::too_long, 0},
      {"ogg over", oggSilence(), 15998, whole_sound_e::too_long, 0},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(asData(row.file));
    ASSERT_TRUE(decoder);
    decoder->seek(500);  // the whole sound is read from its start
    std::vector<int16_t> samples;
    samples.reserve(100000);
    EXPECT_EQ(row.result, decodeWholeSound(*decoder, samples, row.maxBytes));
    ASSERT_EQ(row.samples, samples.size());
    if (row.result == whole_sound_e::decoded) {
      EXPECT_EQ(row.samples == 1000 ? mono : stereo, samples);
    } else {
      EXPECT_EQ(0u, samples.capacity());
    }
  }
  // Grown from nothing, the room stops at the bound: 1000 frames in a bound of 1500 frames.
  std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(asData(monoWav(mono, 8000)));
  std::vector<int16_t> samples;
  ASSERT_EQ(whole_sound_e::decoded, decodeWholeSound(*decoder, samples, 3000));
  EXPECT_EQ(1500u, samples.capacity());
  EXPECT_EQ(1000u, samples.size());
}

// Two chained links, 8000 frames at 440 Hz then 4000 at 1000 Hz: the length is that of both, and
// reading goes on into the second.
TEST(OggChained, TheLengthCountsEveryBitstreamAndReadingGoesOn) {
  bytes_t file = oggFile(sine(440.0, 8000, 8000, 0.5), 1, 8000, 1);
  const bytes_t second = oggFile(sine(1000.0, 8000, 4000, 0.5), 1, 8000, 2);
  file.insert(file.end(), second.begin(), second.end());
  std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(asData(file));
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(dynamic_cast<ogg_decoder_c*>(decoder.get()));
  EXPECT_EQ(12000u, decoder->getFrames());
  EXPECT_EQ(1u, decoder->getChannels());
  EXPECT_EQ(8000u, decoder->getRate());

  std::vector<int16_t> samples;
  ASSERT_EQ(whole_sound_e::decoded, decodeWholeSound(*decoder, samples));
  ASSERT_EQ(12000u, samples.size());
  EXPECT_NEAR(440.0, hertz(samples, 200, 7800, 8000), 15.0);
  EXPECT_NEAR(1000.0, hertz(samples, 8200, 11800, 8000), 30.0);
}

// A mono link followed by a stereo one: the decoder keeps the first link's layout, and a read
// never writes past the frames asked for, whatever the later link carries.
TEST(OggChained, ALaterLinkWithMoreChannelsNeverOverrunsTheBuffer) {
  bytes_t file = oggFile(sine(440.0, 8000, 4000, 0.5), 1, 8000, 1);
  const bytes_t second = oggFile(sine(440.0, 8000, 2 * 4000, 0.5), 2, 8000, 2);
  file.insert(file.end(), second.begin(), second.end());
  ogg_decoder_c decoder(asData(file));
  ASSERT_TRUE(decoder.isValid());
  EXPECT_EQ(1u, decoder.getChannels());
  EXPECT_EQ(8000u, decoder.getFrames());  // 4000 frames a link

  size_t total = 0;
  for (int i = 0; i < 100; ++i) {
    // Exactly the room asked for: a write past it is a heap overflow the sanitizer reports.
    std::vector<int16_t> buffer(777);
    const size_t n = decoder.read(buffer.data(), buffer.size());
    ASSERT_LE(n, buffer.size());
    if (n == 0) break;
    total += n;
  }
  // The stereo link's 4000 frames read as 8000 mono ones, and the reading ends.
  EXPECT_GE(total, 8000u);
  EXPECT_LE(total, 12000u);
}

namespace {

bool closing() { return true; }

std::string writeSound(const std::string& _name, const bytes_t& _bytes) {
  const boost::filesystem::path path = boost::filesystem::path(testScratchDir()) / _name;
  boost::filesystem::create_directories(path.parent_path());
  std::ofstream out(path.string(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(_bytes.data()), std::streamsize(_bytes.size()));
  return path.string();
}

}  // namespace

// A sound file is read once per level or menu against the budget they share, and not at all once
// the game is closing; a refused file leaves nothing in the cache and is named in the error.
TEST(SoundLoadLimits, TheBudgetAndTheGamesEndRefuseSoundFiles) {
  win32_fs_c fs;
  const bytes_t wav = monoWav(sine(440.0, 8000, 8000, 0.5), 8000);
  const std::string first = writeSound("sounds/first.wav", wav);
  const std::string second = writeSound("sounds/second.wav", wav);

  setLoadStopCheck(closing);
  try {
    getAudioData(first);
    ADD_FAILURE() << "read while closing";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string::npos, std::string(_error.what()).find(LOAD_STOPPED_TEXT)) << _error.what();
  }
  EXPECT_EQ(0u, getAudioCacheSize());
  setLoadStopCheck(nullptr);

  startDecodedBudget();
  ASSERT_TRUE(getAudioData(first));
  EXPECT_EQ(wav.size(), getDecodedSpent());
  // The budget all but spent: the second file's bytes do not fit.
  std::string refusal;
  ASSERT_TRUE(chargeDecoded(DECODED_BUDGET - wav.size() - 10, refusal));
  try {
    getAudioData(second);
    ADD_FAILURE() << "read past the budget";
  } catch (const boost::filesystem::filesystem_error& _error) {
    EXPECT_NE(std::string::npos, std::string(_error.what()).find("it is not loaded")) << _error.what();
    EXPECT_NE(std::string::npos, std::string(_error.what()).find("second.wav")) << _error.what();
  }
  EXPECT_EQ(1u, getAudioCacheSize());
  EXPECT_EQ(DECODED_BUDGET - 10, getDecodedSpent());
  stopDecodedBudget();
  purgeAudioCache();
}
