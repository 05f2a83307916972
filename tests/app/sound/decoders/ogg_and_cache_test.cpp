// Ogg Vorbis decoding, the choice of decoder by content and the audio-data cache.

#include "app/sound/audio_data.h"
#include "app/sound/ogg_decoder.h"
#include "app/sound/pcm_decoders.h"

#include "foundation/fs/win32_fs.h"
#include "tests/app/sound/ogg_fixture.h"
#include "tests/app/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "tests/scratch_home.h"

using namespace sound_fixtures;

namespace {

// Counts the sign changes of channel 0: about twice the frequency per second of a sine.
double zeroCrossingHertz(const std::vector<int16_t>& _samples, unsigned _channels, unsigned _rate) {
  size_t crossings = 0;
  for (size_t i = _channels; i < _samples.size(); i += _channels) {
    if ((_samples[i - _channels] < 0) != (_samples[i] < 0)) {
      ++crossings;
    }
  }
  const double seconds = double(_samples.size() / _channels) / _rate;
  return crossings / 2.0 / seconds;
}

const bytes_t& oggSine() {
  static const bytes_t file = oggFile(sine(440.0, 22050, 22050, 0.5), 1, 22050);
  return file;
}

// Files in a scratch folder, read through the folder file system.
class AudioCache : public ::testing::Test {
protected:
  static void SetUpTestSuite() { fs = new win32_fs_c(); }
  static void TearDownTestSuite() {
    delete fs;
    fs = nullptr;
  }
  void TearDown() override { purgeAudioCache(); }

  static std::string write(const std::string& _name, const bytes_t& _bytes) {
    const boost::filesystem::path path = boost::filesystem::path(testScratchDir()) / _name;
    boost::filesystem::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(_bytes.data()), std::streamsize(_bytes.size()));
    return path.string();
  }

  static win32_fs_c* fs;
};

win32_fs_c* AudioCache::fs = nullptr;

}  // namespace

TEST(OggDecoder, DecodesASineAndSeeks) {
  ogg_decoder_c decoder(asData(oggSine()));
  ASSERT_TRUE(decoder.isValid());
  EXPECT_EQ(1u, decoder.getChannels());
  EXPECT_EQ(22050u, decoder.getRate());
  EXPECT_EQ(22050u, decoder.getFrames());
  EXPECT_DOUBLE_EQ(1.0, decoder.getLength());

  std::vector<int16_t> samples(22050 + 100);
  EXPECT_EQ(22050u, decoder.read(samples.data(), 22050 + 100));
  samples.resize(22050);
  EXPECT_NEAR(440.0, zeroCrossingHertz(samples, 1, 22050), 5.0);
  EXPECT_EQ(22050u, decoder.tell());

  decoder.seek(11025);
  EXPECT_EQ(11025u, decoder.tell());
  EXPECT_EQ(1000u, decoder.read(samples.data(), 1000));
  EXPECT_EQ(12025u, decoder.tell());

  std::unique_ptr<audio_decoder_c> copy = decoder.clone();
  EXPECT_TRUE(copy->isValid());
  EXPECT_EQ(0u, copy->tell());
}

TEST(OggDecoder, DamagedStreamGivesTheFramesReadSoFar) {
  // Eight seconds: several audio pages.
  const bytes_t whole = oggFile(sine(440.0, 22050, 8 * 22050, 0.5), 1, 22050);
  std::vector<size_t> pages;
  for (size_t i = 0; i + 4 <= whole.size(); ++i) {
    if (std::equal(whole.begin() + std::ptrdiff_t(i), whole.begin() + std::ptrdiff_t(i) + 4, "OggS")) {
      pages.push_back(i);
    }
  }
  ASSERT_GE(pages.size(), 5u);
  std::vector<int16_t> samples(8 * 22050 + 4096);

  // The body of the last-but-one page overwritten: decoding stops early without a crash.
  bytes_t damaged = whole;
  for (size_t i = pages[pages.size() - 2] + 40; i < pages[pages.size() - 2] + 104; ++i) {
    damaged[i] ^= 0x5A;
  }
  ogg_decoder_c broken(asData(damaged));
  ASSERT_TRUE(broken.isValid());
  const size_t read = broken.read(samples.data(), 8 * 22050);
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, 8u * 22050u);

  // Cut before the last page: what is there still decodes.
  const bytes_t truncated(whole.begin(), whole.begin() + std::ptrdiff_t(pages.back()) + 10);
  ogg_decoder_c cut(asData(truncated));
  ASSERT_TRUE(cut.isValid());
  EXPECT_LT(cut.getFrames(), 8u * 22050u);
  EXPECT_EQ(cut.getFrames(), cut.read(samples.data(), 8 * 22050));
}

TEST(ChooseAudioDecoder, RecognisesEveryFormatByContent) {
  const bytes_t four = {0, 1, 0, 2};
  const struct {
    bytes_t file;
    const std::type_info& kind;
  } cases[] = {
      {monoWav({1, 2, 3}), typeid(wav_decoder_c)},
      {aiffFile(1, 2, 16, 8000, four), typeid(aiff_decoder_c)},
      {aiffFile(1, 2, 16, 8000, four, "NONE"), typeid(aiff_decoder_c)},
      {auFile(3, 8000, 1, four, 4), typeid(au_decoder_c)},
      {oggSine(), typeid(ogg_decoder_c)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(asData(c.file));
    ASSERT_TRUE(decoder != nullptr) << c.kind.name();
    EXPECT_EQ(c.kind, typeid(*decoder));
  }
  // A WAV file that carries an Ogg stream as its samples is both: the PCM formats come first.
  const audio_data_ptr_t both = asData(wavFile(1, 8000, 16, oggSine()));
  ASSERT_TRUE(ogg_decoder_c(both).isValid());
  EXPECT_EQ(typeid(wav_decoder_c), typeid(*chooseAudioDecoder(both)));

  EXPECT_EQ(nullptr, chooseAudioDecoder(asData(bytes_t(100, 7))));
  EXPECT_EQ(nullptr, chooseAudioDecoder(asData(bytes_t())));
}

TEST_F(AudioCache, ReadsAFileOnceWhateverTheCaseOfItsName) {
  const std::string path = write("snd/Engine.WAV", monoWav({5, 6, 7}));
  const std::string folder = path.substr(0, path.size() - std::string("snd/Engine.WAV").size());
  const audio_data_ptr_t first = getAudioData(folder + "snd/Engine.WAV");
  const audio_data_ptr_t second = getAudioData(folder + "SND/engine.wav");
  const audio_data_ptr_t third = getAudioData(folder + "snd/other/../ENGINE.wav");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), third.get());
  EXPECT_EQ(1u, getAudioCacheSize());

  // The decoders keep the bytes alive; the purge drops only entries nobody uses.
  std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(folder + "snd/engine.wav");
  ASSERT_TRUE(decoder != nullptr);
  EXPECT_EQ(first.get(), decoder->getData().get());
  purgeAudioCache();
  EXPECT_EQ(1u, getAudioCacheSize());
}

TEST_F(AudioCache, PurgeDropsUnusedFilesAndMissingFilesThrow) {
  const std::string path = write("purge.wav", monoWav({1}));
  getAudioData(path);
  EXPECT_EQ(1u, getAudioCacheSize());
  purgeAudioCache();
  EXPECT_EQ(0u, getAudioCacheSize());

  EXPECT_THROW(getAudioData(path + ".missing"), boost::filesystem::filesystem_error);
  EXPECT_THROW(chooseAudioDecoder(path + ".missing"), boost::filesystem::filesystem_error);
  EXPECT_EQ(0u, getAudioCacheSize());

  // A file one decoder still reads stays, and the next request shares its bytes.
  std::unique_ptr<audio_decoder_c> playing = chooseAudioDecoder(path);
  ASSERT_TRUE(playing != nullptr);
  purgeAudioCache();
  EXPECT_EQ(1u, getAudioCacheSize());
  EXPECT_EQ(playing->getData().get(), getAudioData(path).get());
}

// A loose sound file is read whole only up to max_sound_file_bytes (256 MiB): one byte more is
// refused from its size, naming the file, before any of it is read or cached.
TEST_F(AudioCache, ALooseSoundFileLargerThanItsBoundIsRefusedFromItsSize) {
  ASSERT_EQ(uint32_t(256) << 20, max_sound_file_bytes);
  const std::string path = write("huge.wav", monoWav({1, 2}));
  boost::filesystem::resize_file(path, uint64_t(max_sound_file_bytes) + 1);  // sparse: no disk taken
  try {
    getAudioData(path);
    ADD_FAILURE() << "a sound file past its bound was read";
  } catch (const std::exception& _error) {
    const std::string text = _error.what();
    EXPECT_NE(std::string::npos, text.find("huge.wav")) << text;
    EXPECT_NE(std::string::npos, text.find("268435457")) << text;
  }
  EXPECT_EQ(0u, getAudioCacheSize());
}

TEST_F(AudioCache, ExtensionsDoNotMatterAndUnknownFilesLogOneLine) {
  const std::string ogg = write("really_ogg.wav", oggSine());
  const std::string wav = write("really_wav.ogg", monoWav({1, 2}));
  const std::string junk = write("junk.wav", bytes_t(64, 'j'));
  EXPECT_EQ(typeid(ogg_decoder_c), typeid(*chooseAudioDecoder(ogg)));
  EXPECT_EQ(typeid(wav_decoder_c), typeid(*chooseAudioDecoder(wav)));

  std::ostringstream log;
  std::streambuf* saved = std::clog.rdbuf(log.rdbuf());
  const std::unique_ptr<audio_decoder_c> none = chooseAudioDecoder(junk);
  std::clog.rdbuf(saved);
  EXPECT_EQ(nullptr, none);
  const std::string line = log.str();
  EXPECT_NE(std::string::npos, line.find("junk.wav")) << line;
  EXPECT_EQ(1, std::count(line.begin(), line.end(), '\n')) << line;
}
