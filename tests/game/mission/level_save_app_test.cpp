// The level's save stream over the application: the music (the loaded tracks travel in every mode,
// the playing track and its looping flag only in a full save, and a load plays that track again)
// and the views' game cameras.

#include "tests/game/mission/level_app_fixture.h"

#include <string>

#include "app/sound/sound_source.h"
#include "foundation/save/save_archive.h"
#include "game/mission/game_camera.h"
#include "game/mission/music_track.h"
#include "tests/foundation/save/loaded_archive.h"

// Each test saves a running level into an archive, deactivates and activates the same level object
// with its script, and loads the archive back. The restart stands between the two, so what is
// checked afterwards has been through the saved text. The saved text itself, in sg.txt, is
// compared as well.
class level_save_app_test : public level_app_fixture_c {};

TEST_F(level_save_app_test, TracksTravelInEveryModeAndAFullSavePlaysTheCurrentOneAgain)
{
  writeFile("m.lua", "function private_init() end\n");
  withLevel([&](state_game_c& _level) {
    _level.gameArea(vec3_c(-2000, -100, -2000), vec3_c(2000, 1500, 2000), 4);
    // Track numbers start at 10 and rise in load order, so 11 below means b.ogg.
    ASSERT_EQ(_level.loadMusic("music/a.ogg"), 10);
    ASSERT_EQ(_level.loadMusic("music/b.ogg"), 11);
    _level.playMusic(11, false);
    save_archive_c full, network;
    _level.saveGame(full, 0);
    _level.saveGame(network, state_game_c::SAVE_NETWORK);
    // The leading newline pins the first entry to the start of a line, and the two entries must be
    // neighbours in load order. In the full save "MUSICSTATE 11 0" follows: track 11, and 0 for
    // the false given to playMusic.
    const std::string tracks = "\nLOADMUSIC \"music/a.ogg\"\nLOADMUSIC \"music/b.ogg\"\n";
    EXPECT_NE(full.getText("sg.txt").find(tracks + "MUSICSTATE 11 0\n"), std::string::npos) << full.getText("sg.txt");
    EXPECT_NE(network.getText("sg.txt").find(tracks), std::string::npos) << network.getText("sg.txt");
    EXPECT_EQ(network.getText("sg.txt").find("MUSICSTATE"), std::string::npos);

    struct case_s {
      save_archive_c& archive;
      int mode;
      bool plays;
    };
    for (const case_s& c : {case_s{full, 0, true}, case_s{network, state_game_c::SAVE_NETWORK, false}}) {
      SCOPED_TRACE(c.mode);
      // The network round begins with track 11 still playing from the full one. Its null music and
      // the count of two tracks show that nothing is carried over or piled up.
      _level.deactivate();
      _level.activate(const_cast<char*>("m.lua"));
      _level.loadGame(*loadedCopy(c.archive), c.mode);
      ASSERT_EQ(_level.getMusicTracks().size(), 2u);
      EXPECT_EQ(_level.getMusicTracks()[0].path, "music/a.ogg");
      EXPECT_EQ(_level.getMusicTracks()[1].path, "music/b.ogg");
      if (!c.plays) {
        EXPECT_EQ(_level.getMusic(), nullptr);
        continue;
      }
      ASSERT_NE(_level.getMusicTrack(11), nullptr);
      EXPECT_EQ(_level.getMusic(), _level.getMusicTrack(11));
      EXPECT_FALSE(_level.getMusicTrack(11)->getSource()->isLooping());
    }
  });
}

TEST_F(level_save_app_test, BothGameCamerasAreSavedOnTheCameraLineAndSnapAfterALoad)
{
  writeFile("m.lua", "function private_init() end\n");
  withLevel([&](state_game_c& _level) {
    _level.gameArea(vec3_c(-2000, -100, -2000), vec3_c(2000, 1500, 2000), 4);
    // Both controllers have been placed since: neither waits to snap.
    for (int view = 0; view < 2; ++view) {
      ASSERT_NE(_level.getView(view)->getGameCamera(), nullptr);
      _level.getView(view)->getGameCamera()->snap = false;
    }
    // Only view 1 gets this mode, which gives the second state on the line something to be
    // recognised by after the load.
    _level.getView(1)->getGameCamera()->mode = CAM_TRACK;
    save_archive_c full;
    _level.saveGame(full, 0);
    const std::string text = full.getText("sg.txt");
    const size_t line = text.find("CAMERAANDANIM ");
    ASSERT_NE(line, std::string::npos);
    // Both controllers' states follow the animation flag on the same line.
    std::ostringstream states;
    // The expected text comes from the controllers' own save, view 0 first, so this checks the
    // place and order of the states, not their format.
    _level.getView(0)->getGameCamera()->save(states);
    _level.getView(1)->getGameCamera()->save(states);
    EXPECT_NE(text.find(" 0 " + states.str() + "\n", line), std::string::npos) << text;

    _level.deactivate();
    _level.activate(const_cast<char*>("m.lua"));
    _level.loadGame(*loadedCopy(full), 0);
    EXPECT_EQ(_level.getView(1)->getGameCamera()->mode, CAM_TRACK);
    // Both snap flags were cleared before the save, so a view asking for an update here got that
    // from the restart and the load.
    for (int view = 0; view < 2; ++view) EXPECT_TRUE(_level.getView(view)->needsUpdate()) << view;
  });
}
