// The level's music switch with its fades over a running application, and the borders under the
// debug setting that hides the statics.

#include "tests/game/mission/level_app_fixture.h"

#include <memory>

#include "app/sound/sound_source.h"
#include "tests/app/clock/fake_counter.h"
#include "scene/null_object.h"

class level_music_test : public level_app_fixture_c {
protected:
  // A short silent mono 16-bit wave file; the level plays it looping, so it never runs out.
  void writeSilence(const std::string& _name)
  {
    std::string wav = "RIFF";
    auto put32 = [&wav](uint32_t _v) {
      for (int i = 0; i < 4; ++i) wav += char((_v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&wav](uint16_t _v) {
      wav += char(_v & 0xFF);
      wav += char(_v >> 8);
    };
    const uint32_t samples = 800;
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wav += "data";
    put32(samples * 2);
    wav += std::string(samples * 2, '\0');
    writeFile(_name, wav);
  }
  // Outlives the application object whose clock reads it.
  fake_counter_c counter;
};

TEST_F(level_music_test, PlayingTheCurrentTrackKeepsItAndAnotherMakesItTheFadingOne)
{
  withLevel([&](state_game_c& _level) {
    const int a = _level.loadMusic("music/a.ogg");
    const int b = _level.loadMusic("music/b.ogg");
    _level.playMusic(99, true);  // no such track
    EXPECT_EQ(_level.getMusic(), nullptr);
    _level.playMusic(a, false);
    ASSERT_EQ(_level.getMusic(), _level.getMusicTrack(a));
    const sound_source_c* source = _level.getMusicTrack(a)->getSource();
    EXPECT_FALSE(source->isLooping());
    EXPECT_EQ(source->getGain(), 0.0f);
    _level.getMusicTrack(a)->setGain(0.25f);
    _level.playMusic(a, true);  // already playing: not started again
    EXPECT_EQ(source->getGain(), 0.25f);
    EXPECT_FALSE(source->isLooping());
    EXPECT_EQ(_level.getFadingMusic(), nullptr);
    _level.playMusic(b, true);
    EXPECT_EQ(_level.getMusic(), _level.getMusicTrack(b));
    EXPECT_EQ(_level.getFadingMusic(), _level.getMusicTrack(a));
    EXPECT_TRUE(_level.getMusicTrack(b)->getSource()->isLooping());
  });
}

// Both fades start at the application clock's time of the switch; a third track stops the one
// that was still fading out. The application object's clock runs on a counter moved by hand.
TEST_F(level_music_test, ASwitchStartsBothFadesAtTheApplicationClock)
{
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) writeSilence(name);
  withLevel([&](state_game_c& _level) {
    const int a = _level.loadMusic("a.wav");
    const int b = _level.loadMusic("b.wav");
    const int c = _level.loadMusic("c.wav");
    auto& services = static_cast<fake_app_object_c&>(*application_c::getInstance()->getAppObject());
    services.timer = timer_c(counter);
    const float volume = services.getMusicVolume();
    ASSERT_GT(volume, 0.0f);
    const level_music_source_c* first = _level.getMusicTrack(a);
    const sound_source_c* second = _level.getMusicTrack(b)->getSource();

    counter.counter = 3000000;
    _level.playMusic(a, true);
    EXPECT_TRUE(first->isPlaying());
    _level.tick(3.5);  // a quarter of the fade-in
    EXPECT_NEAR(first->getSource()->getGain(), 0.25f * volume, 1e-4f);

    counter.counter = 10000000;
    _level.playMusic(b, true);
    _level.tick(10.25);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_NEAR(first->getSource()->getGain(), 0.5f * volume, 1e-4f);  // half the fade-out
    EXPECT_NEAR(second->getGain(), 0.125f * volume, 1e-4f);

    _level.playMusic(c, true);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(_level.getFadingMusic(), _level.getMusicTrack(b));
    EXPECT_EQ(_level.getMusic(), _level.getMusicTrack(c));

    // The track fading out comes back: silent again, playing from the start.
    _level.playMusic(b, true);
    EXPECT_EQ(second->getGain(), 0.0f);
    EXPECT_TRUE(_level.getMusicTrack(b)->isPlaying());
    EXPECT_EQ(_level.getFadingMusic(), _level.getMusicTrack(c));
  });
}

// The application takes the sound environment away in the middle of a fade: the level lets go of
// its current and fading tracks, and the frames after it touch neither.
TEST_F(level_music_test, ChangingTheSoundSystemDuringAFadeLeavesNothingPlaying)
{
  withLevel([&](state_game_c& _level) {
    _level.loadMusic("music/a.ogg");
    _level.loadMusic("music/b.ogg");
    _level.playMusic(10, true);
    _level.playMusic(11, true);
    ASSERT_NE(_level.getFadingMusic(), nullptr);
    app->changeVideoAndSound(nullptr, 0);
    EXPECT_EQ(_level.getMusic(), nullptr);
    EXPECT_EQ(_level.getFadingMusic(), nullptr);
    for (int i = 0; i < 6; ++i) _level.tick(20.0 + 0.1 * i);
    _level.playMusic(10, true);
    EXPECT_EQ(_level.getMusic(), _level.getMusicTrack(10));
  });
}

namespace {

class piece_border_c : public level_border_c {
public:
  piece_border_c() : piece(std::make_unique<null_object_c>("piece")) {}
  std::vector<entity_c*> getParts() const override { return {piece.get()}; }
  void show(bool _shown) override { shown = _shown; }
  std::unique_ptr<null_object_c> piece;
  bool shown = true;
};

}  // namespace

TEST_F(level_music_test, UnderNoStaticsABorderIsHiddenAndItsPiecesJoinTheWaterPass)
{
  withLevel(
      [&](state_game_c& _level) {
        app->getSettings().debug.noStatics = true;
        _level.addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), "wall.dds");
        ASSERT_EQ(_level.getBorders().size(), 1u);
        const auto* border = static_cast<const piece_border_c*>(_level.getBorders()[0].get());
        EXPECT_FALSE(border->shown);
        EXPECT_EQ(_level.getWaterPassEntities().count(border->piece.get()), 1u);
      },
      [](level_bridges_s& _bridges) {
        _bridges.services.makeBorder = [](const char*, const vec3_c&, const vec3_c&, const char*) {
          return std::make_unique<piece_border_c>();
        };
      });
}
