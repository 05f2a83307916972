// The pilot-profile manager: file names, the profile file, save slots, quick saves and history
// files, failed writes, the campaign and the seal of in-mission saves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "tests/app/core/fakes.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "foundation/save/save_archive.h"
#include "game/mission/profile/players.h"
#include "game/mission/profile/save_mac.h"
#include "platform/system/system.h"
#include "tests/foundation/stream_capture.h"
#include "tests/peak_memory.h"
#include "tests/platform/system/environment_guard.h"

namespace {
namespace players_cases {

wstring_c testStrings(int _id) { return _id == 180 ? wstring_c(u"Rookie") : wstring_c(); }

std::string readBytes(const std::string& _path) {
  std::ifstream in(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& _path) {
  struct stat st;
  return ::stat(_path.c_str(), &st) == 0;
}

// The plain disk whose writes can be cut short.
class short_write_fs_c : public win32_fs_c {
public:
  bool cut = false;
  // Called with the path and the mode before every open: a test's hand in what happens between
  // the save's checks and its opening of a file.
  std::function<void(const std::string&, int)> beforeOpen;
  int open(const char* _path, int _mode) override {
    if (beforeOpen) beforeOpen(_path, _mode);
    return win32_fs_c::open(_path, _mode);
  }
  int write(int _handle, const void* _buffer, int _count) override {
    if (cut && _count > 1) _count -= 1;
    return win32_fs_c::write(_handle, _buffer, _count);
  }
};

template <class F>
std::string errorOf(F _call) {
  try {
    _call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

class Players : public ::testing::Test {
protected:
  Players() : root(guard.root) {
    pilot_profile_c::setStringSource(testStrings);
    folder = root + "/docs/Vaz Odiz savegames";
    hooks.numberOfLevels = [this](const char* _group) {
      groups.push_back(_group);
      return levels;
    };
    hooks.campaignMission = [this] { return campaign; };
    hooks.levelCanSave = [this] { return campaign; };
    hooks.requestCredits = [this] { ++credits; };
  }
  ~Players() override {
    players.reset();
    pilot_profile_c::setStringSource(nullptr);
  }
  players_c& make() {
    players.reset(new players_c(hooks, &disk));
    players->initialize();
    return *players;
  }
  std::string file(const std::string& _name) const { return folder + "/" + _name; }
  // Writes a file of the save format holding _bytes.
  void writeRaw(const std::string& _name, const std::string& _bytes) {
    ::mkdir((root + "/docs").c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    zip_fs_c zip(file(_name).c_str(), zip_fs_c::zip_write, nullptr, &disk);
    const int h = zip.open("ala", mode_write);
    zip.write(h, _bytes.data(), int(_bytes.size()));
    zip.close(h);
    zip.finish();
  }
  std::string headerBytes(const local_time_s& _time, uint32_t _flag = 0) {
    pilot_profile_c profile;
    save_header_c h;
    h.write(profile, _flag, _time);
    return std::string(reinterpret_cast<const char*>(h.data()), save_header_c::SIZE);
  }
  // Reads the "ala" entry of a file.
  std::string entryOf(const std::string& _name) {
    zip_fs_c zip(file(_name).c_str(), zip_fs_c::zip_read, nullptr, &disk);
    const int h = zip.open("ala", mode_read);
    std::string bytes(size_t(zip.size(h)), '\0');
    int got = 0;
    while (got < int(bytes.size())) {
      const int n = zip.read(h, &bytes[size_t(got)], int(bytes.size()) - got);
      if (n <= 0) break;
      got += n;
    }
    zip.close(h);
    return bytes;
  }
  // A file of the user's beside the save folder, holding "precious".
  std::string preciousFile() const {
    const std::string target = root + "/docs/precious.txt";
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "precious";
    return target;
  }
  // A link, symbolic or hard, to _target under _name, in place of whatever is there.
  static void plantLink(bool _symbolic, const std::string& _target, const std::string& _name) {
    ::unlink(_name.c_str());
    ASSERT_EQ(0, _symbolic ? ::symlink(_target.c_str(), _name.c_str()) : ::link(_target.c_str(), _name.c_str()));
  }
  // Saves the running level: an archive in the profile, then the slot.
  void saveInMission(int _slot, const std::string& _text) {
    players->getProfile()->dropArchive();
    players->getProfile()->getArchive().getOutputStream("sg.txt") << _text;
    players->saveGame(_slot);
    players->getProfile()->dropArchive();
  }

  environment_guard_c guard;
  std::string root, folder;
  short_write_fs_c disk;
  players_hooks_s hooks;
  int levels = 5;
  bool campaign = true;
  int credits = 0;
  std::vector<std::string> groups;
  std::unique_ptr<players_c> players;
};

TEST_F(Players, FileNames) {
  players_c& p = make();
  EXPECT_EQ(players_c::pilotNameHash(u"A"), 302);
  EXPECT_EQ(players_c::pilotNameHash(u""), 237);
  EXPECT_EQ(players_c::pilotNameHash(wstring_c(u"\uFFFF\uFFFF\uFFFF")), int((237 + 65535 * 6) % 1000));
  p.setPilotName(u"A");
  EXPECT_EQ(p.getHistorySavePath(5), file("hsave0302005.bin"));
  p.setPilotName(u"");
  EXPECT_EQ(p.getHistorySavePath(1), file("hsave0237001.bin"));
  EXPECT_EQ(p.getSavePath(0), file("save000.bin"));
  EXPECT_EQ(p.getQuicksavePath(3), file("quicksave003.bin"));
  EXPECT_EQ(p.getSaveFolder(), folder);
}

TEST_F(Players, InitializeWritesADefaultProfileOnce) {
  players_c& p = make();
  ASSERT_TRUE(exists(file("save000.bin")));
  EXPECT_TRUE(exists(file("hsave0" + std::to_string(players_c::pilotNameHash(u"Rookie")) + "001.bin")));
  EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Rookie"));
  EXPECT_EQ(p.getDifficultyLevel(), 1);
  EXPECT_EQ(p.getPilotsNumber(), 1);
  EXPECT_FALSE(p.canContinue());
  EXPECT_FALSE(p.isSaved());
  EXPECT_EQ(p.lastSave(), 0);

  p.createProfile(u"Ace", "campaign1", 2);
  EXPECT_TRUE(p.canContinue());
  p.saveGame(0);
  EXPECT_TRUE(p.isSaved());
  p.createProfile(u"Ace", "campaign1", 2);
  EXPECT_FALSE(p.isSaved());

  // A new start reads the profile back.
  p.setKillCounter(3, 4, 8);
  p.confirmPilotsChanges();
  p.writeProfile();
  players_c& again = make();
  EXPECT_EQ(again.getProfile()->getPilotName(), wstring_c(u"Ace"));
  EXPECT_EQ(std::string(again.getCampaign2()), "campaign1");
  EXPECT_EQ(again.getKillCounter(3, 4), 8);
  EXPECT_TRUE(again.canContinue());
}

TEST_F(Players, ABadProfileFileFailsTheStart) {
  writeRaw("save000.bin", headerBytes(local_time_s{}, 2));
  const std::string bytes = readBytes(file("save000.bin"));
  error_capture_c errors;
  EXPECT_EQ(errorOf([&] { make(); }), "Incompatible or corrupted save!");
  // The file is named, and left as it was.
  EXPECT_EQ("pilot profile \"" + file("save000.bin") + "\" cannot be loaded: Incompatible or corrupted save!\n",
            errors.str());
  EXPECT_EQ(readBytes(file("save000.bin")), bytes);
}

// A profile file that is there but cannot be read is not overwritten: its bytes move to
// "save000-damaged.bin" (the next start's damaged file to "-2", and so on), one line names both
// files and what is wrong, a reset profile takes its place, and the menus hear of it once.
TEST_F(Players, ADamagedProfileIsKeptAsideAndANewOneStarts) {
  players_c& first = make();
  first.createProfile(u"Ace", "campaign1", 2);
  const std::string good = readBytes(file("save000.bin"));
  std::string flipped = good;
  for (size_t i = flipped.size() / 3; i < flipped.size() / 3 + 8; ++i) flipped[i] = char(flipped[i] ^ 0x5A);
  std::string otherMagic = headerBytes(local_time_s{});
  otherMagic[0] = 'X';
  std::string otherVersion = headerBytes(local_time_s{});
  otherVersion[4] = 13;
  const struct {
    const char* what;
    std::string bytes;  // written as the file itself, or as the entry of a zip file
    bool zipped;
    const char* damage;
  } cases[] = {
      {"bytes flipped", flipped, false, "it cannot be read as a save file"},
      {"cut to 60 bytes", good.substr(0, 60), false, "it cannot be read as a save file"},
      {"not a zip", "a text file", false, "it cannot be read as a save file"},
      {"another magic", otherMagic, true, "its header does not start with \"QX_2\""},
      {"another version", otherVersion, true, "its header's version is not that of this game"},
  };
  int kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.zipped) {
      writeRaw("save000.bin", c.bytes);
    } else {
      std::ofstream(file("save000.bin"), std::ios::binary | std::ios::trunc) << c.bytes;
    }
    const std::string damaged = readBytes(file("save000.bin"));
    error_capture_c errors;
    players_c& p = make();
    const std::string keptAs = file(++kept == 1 ? "save000-damaged.bin" : "save000-damaged-" + std::to_string(kept) + ".bin");
    EXPECT_EQ(readBytes(keptAs), damaged);
    EXPECT_EQ("pilot profile \"" + file("save000.bin") + "\" is damaged (" + c.damage + "); it is kept as \"" + keptAs +
                  "\" and a new pilot profile is started\n",
              errors.str());
    // A reset profile in its place.
    EXPECT_FALSE(p.canContinue());
    EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Rookie"));
    EXPECT_TRUE(p.isSaveValid(0));  // the new profile file
    std::unique_ptr<players_c::damaged_profile_s> notice = p.takeDamagedProfile();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, file("save000.bin"));
    EXPECT_EQ(notice->keptAs, keptAs);
    EXPECT_EQ(notice->damage, c.damage);
    EXPECT_FALSE(p.takeDamagedProfile());
  }
  // Every earlier file is still there, byte for byte as it was kept.
  EXPECT_EQ(readBytes(file("save000-damaged.bin")), flipped);
  EXPECT_EQ(readBytes(file("save000-damaged-2.bin")), good.substr(0, 60));

  // A good profile: nothing kept, nothing said.
  error_capture_c errors;
  players_c& fine = make();
  EXPECT_FALSE(fine.takeDamagedProfile());
  EXPECT_EQ("", errors.str());
}

// A slot whose file is no save of this game reads as free, but a save made into it keeps that file
// aside, byte for byte, as it does a damaged profile: a save of this game's kind that another
// version wrote under "-other-version", anything else under "-damaged"; a good save in the way is
// replaced as before.
TEST_F(Players, ASaveIntoADamagedFileKeepsThatFileAside) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 2);
  std::string otherMagic = headerBytes(local_time_s{});
  otherMagic[0] = 'X';
  // A game saved inside a mission by another build (high version half 32, not 33): no save this
  // game can load, and the slot reads as free, but the file is still kept.
  std::string otherBuild = headerBytes(local_time_s{}, 1);
  otherBuild[6] = 32;
  const struct {
    const char* what;
    std::string bytes;
    bool zipped;
    const char* damage;
    bool listedQuicksave;  // the quick saves list it, so the next quick save goes to a free file
    bool otherVersion;
  } cases[] = {
      {"not a zip", "a text file", false, "it cannot be read as a save file", false, false},
      {"another magic", otherMagic, true, "its header does not start with \"QX_2\"", true, false},
      {"another build's in-mission save", otherBuild, true, "its header's version is not that of this game", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"save001.bin", "quicksave001.bin", "quicksave002.bin", "save001-damaged.bin",
                             "quicksave001-damaged.bin", "save001-other-version.bin", "quicksave001-other-version.bin"})
      std::remove(file(name).c_str());
    for (const char* name : {"save001.bin", "quicksave001.bin"}) {
      if (c.zipped)
        writeRaw(name, c.bytes);
      else
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << c.bytes;
    }
    const std::string damaged = readBytes(file("save001.bin"));
    EXPECT_FALSE(p.saveExists(0));
    EXPECT_EQ(c.otherVersion, p.saveIsOtherVersion(0));
    EXPECT_EQ(c.otherVersion, p.quicksaveIsOtherVersion(0));
    error_capture_c errors;
    p.saveGame(0);
    p.quickSave();
    EXPECT_TRUE(p.saveExists(0));
    EXPECT_TRUE(p.quicksaveExists(0));
    EXPECT_FALSE(p.saveIsOtherVersion(0));
    const std::string suffix = c.otherVersion ? "-other-version" : "-damaged";
    const auto keptLine = [&](const std::string& _name) {
      const std::string stem = _name.substr(0, _name.size() - 4);
      return c.otherVersion ? "save \"" + file(_name) + "\" was written by another version of the game; it is kept as \"" +
                                  file(stem + suffix + ".bin") + "\"\n"
                            : "save \"" + file(_name) + "\" is damaged (" + c.damage + "); it is kept as \"" +
                                  file(stem + suffix + ".bin") + "\"\n";
    };
    EXPECT_EQ(readBytes(file("save001" + suffix + ".bin")), damaged);
    EXPECT_FALSE(exists(file(c.otherVersion ? "save001-damaged.bin" : "save001-other-version.bin")));
    if (c.listedQuicksave) {
      EXPECT_EQ(readBytes(file("quicksave001.bin")), damaged);
      EXPECT_FALSE(exists(file("quicksave001" + suffix + ".bin")));
      EXPECT_EQ(keptLine("save001.bin"), errors.str());
    } else {
      EXPECT_EQ(readBytes(file("quicksave001" + suffix + ".bin")), damaged);
      EXPECT_EQ(keptLine("save001.bin") + keptLine("quicksave001.bin"), errors.str());
    }
  }
  std::rename(file("save001-other-version.bin").c_str(), file("save001-damaged.bin").c_str());
  // A good save in the way is replaced without a word.
  const std::string kept = readBytes(file("save001-damaged.bin"));
  error_capture_c errors;
  p.saveGame(0);
  EXPECT_EQ("", errors.str());
  EXPECT_EQ(readBytes(file("save001-damaged.bin")), kept);
  EXPECT_FALSE(exists(file("save001-damaged-2.bin")));

  // With no free name, the damaged file stays and the save fails.
  std::ofstream(file("save002.bin"), std::ios::binary | std::ios::trunc) << "damaged";
  std::ofstream(file("save002-damaged.bin")) << "kept 1";
  for (int n = 2; n <= players_c::DAMAGED_PROFILE_NAMES; ++n)
    std::ofstream(file("save002-damaged-" + std::to_string(n) + ".bin")) << "kept " << n;
  {
    error_capture_c failed;
    EXPECT_EQ(players_c::writeFailedText, errorOf([&] { p.saveGame(1); }));
    EXPECT_EQ("save \"" + file("save002.bin") + "\" is damaged (it cannot be read as a save file) and cannot be moved "
              "aside; it is not written over\n",
              failed.str());
  }
  EXPECT_EQ(readBytes(file("save002.bin")), "damaged");
  EXPECT_EQ(readBytes(file("save002-damaged.bin")), "kept 1");
  for (int n = 2; n <= players_c::DAMAGED_PROFILE_NAMES; ++n)
    EXPECT_EQ(readBytes(file("save002-damaged-" + std::to_string(n) + ".bin")), "kept " + std::to_string(n));
  EXPECT_FALSE(exists(file("save002.bin.tmp")));
}

// The notice of a refused key file names why, in the string of each refusal, and what to do: a key
// of the wrong size is moved away, any other is made the user's alone (strings 1105-1110).
TEST_F(Players, ARefusedKeyFileIsToldWithItsOwnReasonAndRemedy) {
  const struct {
    save_mac_c::key_state_e key;
    int why, remedy;
  } cases[] = {
      {save_mac_c::KEY_NOT_PLAIN, 1105, 1109},
      {save_mac_c::KEY_NOT_OWNED, 1106, 1109},
      {save_mac_c::KEY_SHARED, 1107, 1109},
      {save_mac_c::KEY_WRONG_SIZE, 1108, 1110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key));
    int why = 0, remedy = 0;
    players_c::keyRefusalTexts(c.key, why, remedy);
    EXPECT_EQ(c.why, why);
    EXPECT_EQ(c.remedy, remedy);
  }
}

// Deleting a slot frees it. A save of this game is deleted; a file there that is no save of this
// game (another version's save, a damaged file) is kept aside byte for byte under the name a save
// made into the slot would give it, and left where it is when it cannot be moved.
TEST_F(Players, DeletingASlotKeepsAFileThatIsNoSaveOfThisGame) {
  std::vector<std::string> refused;
  hooks.deleteRefused = [&](bool _notMoved, const std::string& _detail) {
    refused.push_back((_notMoved ? "not moved " : "not removed ") + _detail);
  };
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 2);
  std::string otherVersion = headerBytes(local_time_s{});
  otherVersion[4] = 13;
  writeRaw("save001.bin", otherVersion);
  std::ofstream(file("save002.bin"), std::ios::binary | std::ios::trunc) << "damaged";
  writeRaw("save003.bin", headerBytes(local_time_s{}));
  writeRaw("quicksave001.bin", otherVersion);
  // Another game's file (another magic) with this version field changed too: damaged, no save of
  // another version of this game.
  std::string otherGame = otherVersion;
  otherGame[0] = 'X';
  writeRaw("save004.bin", otherGame);
  const std::string other = readBytes(file("save001.bin"));
  const std::string foreign = readBytes(file("save004.bin"));
  ASSERT_TRUE(p.saveIsOtherVersion(0));
  EXPECT_FALSE(p.saveIsOtherVersion(3));
  ASSERT_TRUE(p.saveExists(2));
  error_capture_c errors;
  p.deleteSave(0);
  p.deleteSave(1);
  p.deleteSave(2);
  p.deleteQuicksave(0);
  p.deleteSave(3);
  EXPECT_EQ(foreign, readBytes(file("save004-damaged.bin")));
  EXPECT_FALSE(exists(file("save004.bin")));
  EXPECT_FALSE(exists(file("save001.bin")));
  EXPECT_FALSE(exists(file("save002.bin")));
  EXPECT_FALSE(exists(file("save003.bin")));
  EXPECT_FALSE(exists(file("quicksave001.bin")));
  EXPECT_EQ(other, readBytes(file("save001-other-version.bin")));
  EXPECT_EQ("damaged", readBytes(file("save002-damaged.bin")));
  EXPECT_EQ(other, readBytes(file("quicksave001-other-version.bin")));
  EXPECT_FALSE(exists(file("save003-damaged.bin")));
  EXPECT_FALSE(exists(file("save003-other-version.bin")));
  EXPECT_NE(std::string::npos, errors.str().find("it is kept as \"" + file("save002-damaged.bin") + "\"")) << errors.str();
  EXPECT_TRUE(refused.empty());

  // With every name taken, the damaged file stays in its slot, and the player is told.
  std::ofstream(file("save002.bin"), std::ios::binary | std::ios::trunc) << "damaged again";
  for (int n = 2; n <= players_c::DAMAGED_PROFILE_NAMES; ++n)
    std::ofstream(file("save002-damaged-" + std::to_string(n) + ".bin")) << "kept " << n;
  p.deleteSave(1);
  EXPECT_EQ("damaged again", readBytes(file("save002.bin")));
  EXPECT_EQ("damaged", readBytes(file("save002-damaged.bin")));
  EXPECT_EQ(std::vector<std::string>{"not moved " + file("save002.bin") + ": every name to keep it under is taken"},
            refused);
}

// A load refused for the file's own sake tells why: a save of another version of this game (the
// listing says so too), or damage (another game's file, or no save at all).
TEST_F(Players, ALoadOfAnotherVersionsSaveIsToldAsSuch) {
  std::vector<load_refusal_s::reason_e> refusals;
  hooks.loadRefused = [&](const load_refusal_s& _refusal) { refusals.push_back(_refusal.reason); };
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 2);
  std::string otherVersion = headerBytes(local_time_s{});
  otherVersion[4] = 13;
  std::string otherGame = otherVersion;
  otherGame[0] = 'X';
  struct case_s {
    const char* what;
    std::string bytes;
    bool quick;
    load_refusal_s::reason_e reason;
  };
  const case_s cases[] = {{"another version", otherVersion, false, load_refusal_s::OTHER_VERSION},
                          {"another version's quick save", otherVersion, true, load_refusal_s::OTHER_VERSION},
                          {"another game", otherGame, false, load_refusal_s::DAMAGED}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    refusals.clear();
    writeRaw(c.quick ? "quicksave001.bin" : "save001.bin", c.bytes);
    error_capture_c errors;
    EXPECT_EQ(errorOf([&] { c.quick ? p.quickLoad(0) : p.loadGame(0); }), "Incompatible or corrupted save!");
    EXPECT_EQ(std::vector<load_refusal_s::reason_e>{c.reason}, refusals);
    EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Ace"));
  }
}

// Files in a save's way that this game can read are replaced as before, without a word and with
// nothing kept: the profile of an older build (outside a mission any high version half passes),
// a game saved inside a mission, a history file, a listed quick save.
TEST_F(Players, GoodFilesInASavesWayAreReplacedWithNothingKept) {
  std::string olderProfile = headerBytes(local_time_s{});
  olderProfile[6] = 32;
  writeRaw("save000.bin", olderProfile);
  players_c& p = make();
  EXPECT_FALSE(p.takeDamagedProfile());
  writeRaw("save001.bin", headerBytes(local_time_s{}, 1));
  char history[32];
  std::snprintf(history, sizeof history, "hsave%04d%03d.bin", players_c::pilotNameHash(wstring_c(u"Ace")), 1);
  writeRaw(history, headerBytes(local_time_s{}));
  writeRaw("quicksave001.bin", headerBytes(local_time_s{2020, 1, 1, 0, 0, 0}));
  writeRaw("quicksave002.bin", headerBytes(local_time_s{2021, 1, 1, 0, 0, 0}));
  writeRaw("quicksave003.bin", headerBytes(local_time_s{2022, 1, 1, 0, 0, 0}));
  error_capture_c errors;
  p.createProfile(u"Ace", "campaign1", 2);  // the profile, then the history file of its mission 1
  p.createProfile(u"Ace", "campaign1", 3);  // the same two files again
  p.saveGame(0);
  p.quickSave();
  EXPECT_EQ("", errors.str());
  const struct {
    const char* name;
  } files[] = {{"save000.bin"}, {"save001.bin"}, {"quicksave001.bin"}, {history}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(exists(file(f.name)));
    const std::string name = f.name;
    EXPECT_FALSE(exists(file(name.substr(0, name.size() - 4) + "-damaged.bin")));
  }
  EXPECT_FALSE(p.isSaveInMission(0));  // the game saved inside a mission was replaced
  EXPECT_EQ(3, p.getDifficultyLevel());
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(std::string::npos, name.find("damaged")) << name;
    EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
  }
}

// With no free name to keep it under, the damaged profile stays where it is: the game starts with a
// new profile in memory, one line and the notice name the file, and nothing is written over it,
// also when a pilot is made; the profile lives in memory. The first write after a name has become
// free keeps the damaged file aside under it and writes the profile; so does one after the player
// moved the file away.
TEST_F(Players, ADamagedProfileThatCannotBeKeptIsNeverWrittenOver) {
  make();
  std::ofstream(file("save000-damaged.bin")) << "kept 1";
  for (int n = 2; n <= players_c::DAMAGED_PROFILE_NAMES; ++n)
    std::ofstream(file("save000-damaged-" + std::to_string(n) + ".bin")) << "kept " << n;
  for (const bool movedAway : {false, true}) {
    SCOPED_TRACE(movedAway ? "moved away by the player" : "a name freed");
    std::ofstream(file("save000.bin"), std::ios::binary | std::ios::trunc) << "damaged";
    error_capture_c errors;
    players_c& p = make();
    EXPECT_EQ("pilot profile \"" + file("save000.bin") +
                  "\" is damaged (it cannot be read as a save file) and cannot be moved aside; it is left as it is, "
                  "and the pilot profile is not written until it is moved away\n",
              errors.str());
    EXPECT_TRUE(p.isProfileHeld());
    EXPECT_FALSE(p.canContinue());
    EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Rookie"));
    std::unique_ptr<players_c::damaged_profile_s> notice = p.takeDamagedProfile();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->file, file("save000.bin"));
    EXPECT_EQ(notice->keptAs, "");
    EXPECT_EQ(notice->damage, "it cannot be read as a save file");
    // The profile's writes, a new pilot's included, change nothing on disk.
    p.selectPlane("planes/f16");
    p.enterMultiplayer();
    p.createProfile(u"Ace", "campaign1", 1);
    EXPECT_TRUE(p.isProfileHeld());
    EXPECT_TRUE(p.canContinue());
    EXPECT_EQ(readBytes(file("save000.bin")), "damaged");
    // The first round's damaged profile took the name freed in it.
    EXPECT_EQ(readBytes(file("save000-damaged-7.bin")), movedAway ? "damaged" : "kept 7");
    EXPECT_EQ(readBytes(file("save000-damaged-8.bin")), "kept 8");
    EXPECT_FALSE(exists(file("save000.bin.tmp")));
    if (movedAway) {
      ASSERT_EQ(0, std::rename(file("save000.bin").c_str(), (root + "/moved.bin").c_str()));
    } else {
      ASSERT_EQ(0, std::remove(file("save000-damaged-7.bin").c_str()));
    }
    p.setPilotName(u"Bob");
    EXPECT_FALSE(p.isProfileHeld());
    EXPECT_TRUE(p.isSaveValid(0));  // the new profile file
    if (movedAway) {
      EXPECT_EQ(readBytes(root + "/moved.bin"), "damaged");
      EXPECT_EQ(readBytes(file("save000-damaged-7.bin")), "damaged");  // kept in the first round
    } else {
      EXPECT_EQ(readBytes(file("save000-damaged-7.bin")), "damaged");
    }
    players_c& again = make();
    EXPECT_EQ(again.getProfile()->getPilotName(), wstring_c(u"Bob"));
    EXPECT_FALSE(again.takeDamagedProfile());
  }
}

// A save folder that cannot be used (here a file stands in its place) does not stop the start: the
// reset profile lives in memory, one line and the notice (once) name the folder and what is wrong,
// the profile's writes are dropped, and only a save fails, naming the folder and the reason.
TEST_F(Players, ASaveFolderThatIsAFileLeavesTheGameRunningAndOnlySavingFails) {
  ::mkdir((root + "/docs").c_str(), 0755);
  std::ofstream(folder, std::ios::binary) << "not a folder";
  error_capture_c errors;
  players_c& p = make();
  EXPECT_EQ("games cannot be saved: the save folder \"" + folder + "\" cannot be used (it is a file, not a folder)\n",
            errors.str());
  EXPECT_FALSE(p.canContinue());
  EXPECT_FALSE(p.takeDamagedProfile());
  std::unique_ptr<players_c::saving_off_s> off = p.takeSavingOff();
  ASSERT_TRUE(off);
  EXPECT_EQ(folder, off->folder);
  EXPECT_EQ("it is a file, not a folder", off->reason);
  EXPECT_FALSE(p.takeSavingOff());
  EXPECT_NO_THROW(p.selectPlane("planes/f16"));
  EXPECT_NO_THROW(p.enterMultiplayer());
  EXPECT_NO_THROW(p.createProfile(u"Ace", "campaign1", 1));
  EXPECT_EQ(0, p.lastSave());
  for (const bool quick : {false, true}) {
    try {
      if (quick)
        p.quickSave();
      else
        p.saveGame(0);
      ADD_FAILURE() << "saved";
    } catch (const save_failure_c& e) {
      EXPECT_STREQ(players_c::writeFailedText, e.what());
      EXPECT_EQ(folder, e.place());
      EXPECT_EQ("it is a file, not a folder", e.reason());
    }
  }
  EXPECT_EQ(readBytes(folder), "not a folder");
}

// A save folder the user may not write to: the save fails naming the folder and the system's
// reason, and the old save is kept.
TEST_F(Players, ASaveIntoAFolderThatCannotBeWrittenNamesTheFolderAndTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write into any folder";
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  p.saveGame(0);
  const std::string before = readBytes(file("save001.bin"));
  ::chmod(folder.c_str(), 0555);
  try {
    p.saveGame(0);
    ADD_FAILURE() << "saved";
  } catch (const save_failure_c& e) {
    EXPECT_STREQ(players_c::writeFailedText, e.what());
    EXPECT_EQ(folder, e.place());
    EXPECT_EQ(std::strerror(EACCES), e.reason());
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(before, readBytes(file("save001.bin")));
}

// A folder in the place of a save's file: the save fails naming that file, not the save folder,
// with the system's reason, and the folder is left as it was.
TEST_F(Players, ASaveWhoseFileIsAFolderNamesTheFile) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  for (int slot = 1; slot <= 3; ++slot) ::mkdir(p.getQuicksavePath(slot).c_str(), 0755);
  ::mkdir(file("save001.bin").c_str(), 0755);
  for (const bool quick : {false, true}) {
    try {
      if (quick)
        p.quickSave();
      else
        p.saveGame(0);
      ADD_FAILURE() << "saved";
    } catch (const save_failure_c& e) {
      EXPECT_STREQ(players_c::writeFailedText, e.what());
      const std::filesystem::path place(e.place());
      EXPECT_EQ(folder, place.parent_path().string());
      EXPECT_EQ(0u, place.filename().string().find(quick ? "quicksave" : "save001.bin")) << e.place();
      EXPECT_TRUE(std::filesystem::is_directory(place)) << e.place();
      EXPECT_EQ(std::strerror(EISDIR), e.reason());
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(file("save001.bin")));
}

// A load that fails is named with its file and told to the menus as damage, or as a seal of
// another key (TamperedInMissionSavesAreRefused).
TEST_F(Players, AFailedLoadIsNamedAndToldAsDamage) {
  std::vector<bool> refusals;
  hooks.loadRefused = [&](const load_refusal_s& _refusal) {
    refusals.push_back(_refusal.reason == load_refusal_s::FOREIGN_KEY);
  };
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  saveInMission(0, "level text");
  std::string bytes = readBytes(file("save001.bin"));
  // A byte of the compressed entry flipped: the archive's checksum fails.
  bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
  std::ofstream(file("quicksave001.bin"), std::ios::binary) << bytes;
  error_capture_c errors;
  EXPECT_EQ(errorOf([&] { p.quickLoad(0); }), "Can't load game!");
  EXPECT_EQ("save \"" + file("quicksave001.bin") + "\" cannot be loaded: Can't load game!\n", errors.str());
  EXPECT_EQ(std::vector<bool>{false}, refusals);
  EXPECT_FALSE(p.getProfile()->hasArchive());
}

TEST_F(Players, SelectPlaneBothWaysWritesTheSameFile) {
  players_c& p = make();
  p.selectPlane(string_c("planes/f16"));
  const std::string first = entryOf("save000.bin");
  p.selectPlane2("planes/f16");
  EXPECT_EQ(p.getSelectedPlane(), "planes/f16");
  // The same bytes but the time of writing.
  std::string second = entryOf("save000.bin");
  EXPECT_EQ(first.substr(36), second.substr(36));
  p.selectPlane(nullptr);
  EXPECT_EQ(p.getSelectedPlane(), "");
  p.selectDecal("decal_2");
  players_c& again = make();
  EXPECT_EQ(again.getProfile()->getSelectedDecal(), "decal_2");
}

TEST_F(Players, SlotsAndTheirListings) {
  players_c& p = make();
  p.saveGame(0);
  p.saveGame(2);
  EXPECT_EQ(p.lastSave(), 3);
  EXPECT_TRUE(p.saveExists(0));
  EXPECT_FALSE(p.saveExists(1));
  EXPECT_FALSE(p.isSaveInMission(0));
  EXPECT_EQ(std::memcmp(p.getSaveHeader(2).data(), "QX_2", 4), 0);
  save_header_c missing = p.getSaveHeader(1);
  EXPECT_EQ(missing.u32(save_header_c::VERSION_AT), 0u);
  p.deleteSave(2);
  p.deleteSave(2);  // missing: no error
  EXPECT_EQ(p.lastSave(), 1);
  p.deleteHistorySave(50);
  EXPECT_EQ(p.lastHistorySave(), 1);
  p.getProfile()->setCurrentMission(6);
  p.writeProfile();
  EXPECT_EQ(p.lastHistorySave(), 7);
  EXPECT_TRUE(p.historySaveExists(6));
  p.deleteHistorySave(6);
  EXPECT_FALSE(p.historySaveExists(6));

  // A damaged file is no save; loading it fails and changes nothing.
  ::mkdir(folder.c_str(), 0755);
  std::ofstream(file("save005.bin"), std::ios::binary) << "PK\x03\x04 not a whole zip";
  EXPECT_FALSE(p.saveExists(4));
  const std::string profile = readBytes(file("save000.bin"));
  EXPECT_EQ(errorOf([&] { p.loadGame(4); }), "Can't load game!");
  EXPECT_EQ(readBytes(file("save000.bin")), profile);
  writeRaw("save006.bin", headerBytes(local_time_s{}).substr(0, 100));
  EXPECT_EQ(errorOf([&] { p.loadGame(5); }), "Incompatible or corrupted save!");
  EXPECT_EQ(errorOf([&] { p.loadGame(11); }), "Can't load game!");
}

TEST_F(Players, QuicksavesGoToTheMissingOrOldestFile) {
  players_c& p = make();
  EXPECT_EQ(p.lastQuicksave(), 0);
  EXPECT_EQ(p.oldestQuicksaveSlot(), 1);
  writeRaw("quicksave001.bin", headerBytes(local_time_s{2024, 5, 1, 10, 0, 0}));
  writeRaw("quicksave003.bin", headerBytes(local_time_s{2024, 5, 1, 9, 0, 0}));
  EXPECT_EQ(p.oldestQuicksaveSlot(), 2);  // file 2 missing, though file 1 is older
  EXPECT_EQ(p.lastQuicksave(), 3);
  writeRaw("quicksave002.bin", headerBytes(local_time_s{2024, 4, 30, 23, 59, 59}));
  EXPECT_EQ(p.oldestQuicksaveSlot(), 2);
  writeRaw("quicksave002.bin", headerBytes(local_time_s{2024, 5, 1, 9, 0, 0}));  // equal to file 3
  EXPECT_EQ(p.oldestQuicksaveSlot(), 2);
  writeRaw("quicksave002.bin", headerBytes(local_time_s{2024, 5, 2, 0, 0, 0}));
  EXPECT_EQ(p.oldestQuicksaveSlot(), 3);
  p.quickSave();
  EXPECT_EQ(p.oldestQuicksaveSlot(), 1);

  // Another magic with the right version: listed, but not loaded.
  std::string other = headerBytes(local_time_s{2024, 5, 1, 9, 0, 0});
  other[3] = '9';
  writeRaw("quicksave001.bin", other);
  EXPECT_TRUE(p.quicksaveExists(0));
  EXPECT_EQ(errorOf([&] { p.quickLoad(0); }), "Incompatible or corrupted save!");
  p.deleteQuicksave(0);
  EXPECT_FALSE(p.quicksaveExists(0));
}

// Without a documents folder the game starts with saving off, as with a save folder that cannot be
// used; a save fails with the error that says why.
TEST_F(Players, WithoutADocumentsFolderNothingIsSaved) {
  std::ofstream(root + "/file") << "x";
  ::setenv("XDG_DOCUMENTS_DIR", (root + "/file/docs").c_str(), 1);
  players.reset(new players_c(hooks, &disk));
  EXPECT_EQ(errorOf([&] { players->initialize(); }), "no error");
  std::unique_ptr<players_c::saving_off_s> off = players->takeSavingOff();
  ASSERT_TRUE(off);
  EXPECT_EQ("the documents folder", off->folder);
  EXPECT_EQ("Can't save game! Unable to get save folder path.", off->reason);
  EXPECT_EQ(errorOf([&] { players->saveGame(0); }), "Can't save game! Unable to get save folder path.");
  EXPECT_FALSE(players->saveExists(0));
  EXPECT_EQ(players->lastSave(), 0);
}

TEST_F(Players, AShortWriteKeepsTheOldFile) {
  players_c& p = make();
  p.setPilotName(u"Old");
  const std::string before = readBytes(file("save000.bin"));
  disk.cut = true;
  EXPECT_EQ(errorOf([&] { p.setPilotName(u"New"); }), "Can't save game! Critical error!");
  EXPECT_EQ(errorOf([&] { p.saveGame(0); }), "Can't save game! Critical error!");
  disk.cut = false;
  EXPECT_EQ(readBytes(file("save000.bin")), before);
  EXPECT_FALSE(exists(file("save001.bin")));
  EXPECT_FALSE(exists(file("save000.bin.tmp")));
  EXPECT_FALSE(exists(file("save001.bin.tmp")));
}

// A link planted under a save's temporary name, symbolic or hard, to a file of the user's: the save
// removes the link and writes a new file of its own; the file the link pointed to is unchanged.
TEST_F(Players, ALinkPlantedAsTheTemporaryIsNeverWrittenThrough) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    players_c& p = make();
    const std::string target = preciousFile();
    const std::string temporary = file("save001.bin.tmp");
    plantLink(symbolic, target, temporary);
    p.saveGame(0);
    EXPECT_EQ(readBytes(target), "precious");
    EXPECT_FALSE(exists(temporary));
    EXPECT_TRUE(p.saveExists(0));
    EXPECT_EQ(std::memcmp(p.getSaveHeader(0).data(), "QX_2", 4), 0);
    std::filesystem::remove(file("save001.bin"));
  }
}

// A link planted under the temporary's name after the save cleared that name, just before the
// file is made: the save makes its files only as new files of its own, so it fails rather than
// write through the link, and the file the link points to keeps its bytes.
TEST_F(Players, ALinkPlantedJustBeforeTheTemporaryIsMadeIsNeverWrittenThrough) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    players_c& p = make();
    const std::string target = preciousFile();
    const std::string temporary = file("save001.bin.tmp");
    disk.beforeOpen = [&](std::string _path, int _mode) {
      // The archive hands its file system the native name, with `\\` between folders.
      std::replace(_path.begin(), _path.end(), '\\', '/');
      if (_path == temporary && (_mode & mode_write)) plantLink(symbolic, target, temporary);
    };
    EXPECT_NE(errorOf([&] { p.saveGame(0); }), "no error");
    disk.beforeOpen = nullptr;
    EXPECT_EQ(readBytes(target), "precious");
    EXPECT_FALSE(exists(temporary));
    EXPECT_FALSE(p.saveExists(0));
  }
}

// A slot whose file is a named pipe or a folder is no save: loading it fails at once with the
// damaged file's refusal, never waiting for the pipe's other end (released after ten seconds
// should it wait, and the test fails).
TEST_F(Players, ASlotThatIsAPipeOrAFolderFailsToLoadWithoutWaiting) {
  make().createProfile(u"Ace", "campaign1", 1);
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    const std::string slot = file("save001.bin");
    std::filesystem::remove_all(slot);
    ASSERT_EQ(0, pipe ? ::mkfifo(slot.c_str(), 0600) : ::mkdir(slot.c_str(), 0700));
    players_c& p = make();
    EXPECT_FALSE(p.saveExists(0));
    error_capture_c errors;
    std::future<std::string> error = std::async(std::launch::async, [&] { return errorOf([&] { p.loadGame(0); }); });
    if (error.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the load waits for the pipe's other end";
      ::close(::open(slot.c_str(), O_RDWR | O_NONBLOCK));
    }
    EXPECT_EQ(error.get(), "Can't load game!");
    EXPECT_EQ("save \"" + slot + "\" cannot be loaded: Can't load game!\n", errors.str());
  }
}

// A profile or a save larger than any this game writes (sparse files here: 3 GB take no disk) is
// refused from its size before any of it is read: the profile is kept aside as damaged with the
// reason, a slot's file fails to load as damage and is kept aside by the next save into it. The
// bound itself is 64 MB of entry, a thousandth of it for deflating at worst and 64 kB of records.
TEST_F(Players, AFileLargerThanAnySaveIsRefusedByItsSizeAndKeptAside) {
  EXPECT_EQ(players_c::MAX_SAVE_FILE_SIZE, 67108864 + 65536 + 65536);
  make();
  const struct {
    int64_t size;
    const char* damage;
  } cases[] = {
      {players_c::MAX_SAVE_FILE_SIZE, "it cannot be read as a save file"},
      {players_c::MAX_SAVE_FILE_SIZE + 1, players_c::TOO_LARGE_DAMAGE},
      {int64_t(3) << 30, players_c::TOO_LARGE_DAMAGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(file("save000-damaged.bin"));
    std::ofstream(file("save000.bin"), std::ios::binary | std::ios::trunc) << "QX_2";
    ASSERT_EQ(0, ::truncate(file("save000.bin").c_str(), off_t(c.size)));
    const peak_memory_c memory;
    error_capture_c errors;
    players_c& p = make();
    EXPECT_LT(memory.used(), 32L << 20);
    EXPECT_EQ("pilot profile \"" + file("save000.bin") + "\" is damaged (" + c.damage + "); it is kept as \"" +
                  file("save000-damaged.bin") + "\" and a new pilot profile is started\n",
              errors.str());
    EXPECT_EQ(std::filesystem::file_size(file("save000-damaged.bin")), uintmax_t(c.size));
    std::unique_ptr<players_c::damaged_profile_s> notice = p.takeDamagedProfile();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->damage, c.damage);
  }

  std::vector<int> refusals;
  hooks.loadRefused = [&](const load_refusal_s& _refusal) { refusals.push_back(int(_refusal.reason)); };
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  std::ofstream(file("save001.bin"), std::ios::binary | std::ios::trunc) << "QX_2";
  ASSERT_EQ(0, ::truncate(file("save001.bin").c_str(), off_t(3) << 30));
  {
    const peak_memory_c memory;
    error_capture_c errors;
    EXPECT_FALSE(p.saveExists(0));
    EXPECT_EQ(errorOf([&] { p.loadGame(0); }), "Can't load game!");
    EXPECT_EQ("save \"" + file("save001.bin") + "\" cannot be loaded: Can't load game!\n", errors.str());
    EXPECT_EQ(refusals, std::vector<int>{int(load_refusal_s::DAMAGED)});
    EXPECT_LT(memory.used(), 32L << 20);
  }
  error_capture_c errors;
  saveInMission(0, "level text");
  EXPECT_EQ("save \"" + file("save001.bin") + "\" is damaged (" + std::string(players_c::TOO_LARGE_DAMAGE) +
                "); it is kept as \"" + file("save001-damaged.bin") + "\"\n",
            errors.str());
  EXPECT_EQ(std::filesystem::file_size(file("save001-damaged.bin")), uintmax_t(3) << 30);
  EXPECT_TRUE(p.saveExists(0));
}

TEST_F(Players, CampaignAdvancesOnlyForAWonCampaignMission) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  p.getProfile()->setCurrentMission(1);
  p.disableMission(2);
  p.disableMission(3);
  p.addKillCounter(0, 2);
  p.setFloatGlobal(1, 2.5f);
  p.setBoolGlobal(3, true);
  p.missionSucceeded();
  EXPECT_TRUE(p.getMissionStatus());
  EXPECT_EQ(p.getProfile()->getKillCounter(0, 2, PROFILE_CONFIRMED), 1);
  EXPECT_EQ(p.getProfile()->getFloatGlobal(1, PROFILE_CONFIRMED), 2.5f);
  EXPECT_TRUE(p.getProfile()->getBoolGlobal(3, PROFILE_CONFIRMED));
  EXPECT_FALSE(p.updateMissionProgression("campaign1"));
  EXPECT_EQ(p.getCurrentMission(), 4);
  EXPECT_FALSE(p.getMissionStatus());
  EXPECT_EQ(credits, 0);

  // The last mission won: it stays, and the credits are asked for.
  p.missionSucceeded();
  p.updateMissionProgression();
  EXPECT_EQ(p.getCurrentMission(), 4);
  EXPECT_EQ(credits, 1);
  EXPECT_EQ(groups.back(), "campaign1");
  players_c& again = make();
  EXPECT_EQ(again.getCurrentMission(), 4);
  EXPECT_FALSE(again.getMissionStatus());

  // Reaching a disabled last mission ends the campaign too.
  again.getProfile()->setCurrentMission(2);
  again.disableMission(3);
  again.disableMission(4);
  again.missionSucceeded();
  again.updateMissionProgression("campaign1");
  EXPECT_EQ(again.getCurrentMission(), 4);
  EXPECT_EQ(credits, 2);

  // A failure throws the mission's changes away.
  again.addKillCounter(5, 1);
  again.setFloatGlobal(2, 4.0f);
  again.missionFailed();
  EXPECT_EQ(again.getKillCounter(5, 1), 0);
  EXPECT_EQ(again.getFloatGlobal(2), 0.0f);

  // Outside a campaign mission nothing happens.
  campaign = false;
  again.getProfile()->setCurrentMission(0);
  again.getProfile()->setMissionSucceeded(true);
  again.addKillCounter(5, 1);
  again.missionFailed();
  EXPECT_EQ(again.getKillCounter(5, 1), 1);
  again.updateMissionProgression("campaign1");
  EXPECT_EQ(again.getCurrentMission(), 0);
  EXPECT_TRUE(again.getMissionStatus());
  EXPECT_FALSE(again.canSave());
}

// A script that wins its mission and moves the campaign on in a loop, in a group whose missions do
// not hold the current one: the campaign stays, no history file is written for a mission past the
// group, and one line says so however often it asks.
TEST_F(Players, AGroupWithoutTheCurrentMissionLeavesTheCampaignWhereItIs) {
  const struct {
    const char* what;
    int levels;
    int mission;
  } cases[] = {
      {"an unknown group", 0, 0},
      {"a shorter group", 5, 7},
      {"a mission one past the group", 5, 5},
      {"a negative mission", 5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    levels = c.levels;
    players_c& p = make();
    p.createProfile(u"Ace", "campaign1", 1);
    p.getProfile()->setCurrentMission(c.mission);
    const int before = credits;
    std::string said;
    {
      error_capture_c errors;
      for (int call = 0; call < 50; ++call) {
        p.missionSucceeded();
        EXPECT_FALSE(p.updateMissionProgression("nosuch"));
      }
      said = errors.str();
    }
    EXPECT_EQ(p.getCurrentMission(), c.mission);
    EXPECT_EQ(credits, before);
    EXPECT_EQ(said, std::string(formatString(players_c::PROGRESSION_REFUSED_LINE, "nosuch", c.levels, c.mission)
                                    .c_str()) +
                        "\n");
    for (int mission = std::max(c.mission + 2, 2); mission <= c.mission + 51; ++mission)
      EXPECT_FALSE(exists(p.getHistorySavePath(mission))) << mission;
  }
}

// A campaign mission that failed does not move the campaign on, even past disabled missions.
TEST_F(Players, AFailedCampaignMissionDoesNotAdvance) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  p.getProfile()->setCurrentMission(1);
  p.disableMission(2);
  p.missionSucceeded();
  p.missionFailed();
  EXPECT_FALSE(p.getMissionStatus());
  EXPECT_FALSE(p.updateMissionProgression("campaign1"));
  EXPECT_EQ(p.getCurrentMission(), 1);
  EXPECT_EQ(credits, 0);
  // Nor does the last mission failed ask for the credits.
  p.getProfile()->setCurrentMission(levels - 1);
  p.missionFailed();
  p.updateMissionProgression("campaign1");
  EXPECT_EQ(p.getCurrentMission(), levels - 1);
  EXPECT_EQ(credits, 0);
}

// A save is "in a mission" for the in-mission flag 1 only; a header with the flag 2 passes the
// listing's version test but is not.
TEST_F(Players, OnlyTheInMissionFlagOneMarksASaveInAMission) {
  players_c& p = make();
  const struct {
    uint32_t flag;
    bool inMission;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    writeRaw("save002.bin", headerBytes(local_time_s{2024, 5, 1, 9, 0, 0}, c.flag));
    EXPECT_EQ(p.isSaveInMission(1), c.inMission) << c.flag;
    EXPECT_NE(p.getSaveHeader(1).u32(save_header_c::VERSION_AT), 0u) << c.flag;
  }
}

// A history file needs the magic "QX_2" besides the version, as a save slot does (a quicksave does
// not): one with another magic is no history save.
TEST_F(Players, AHistoryFileNeedsTheMagic) {
  players_c& p = make();
  char name[32];
  std::snprintf(name, sizeof name, "hsave%04d%03d.bin", players_c::pilotNameHash(p.getProfile()->getPilotName()), 9);
  std::string header = headerBytes(local_time_s{2024, 5, 1, 9, 0, 0});
  writeRaw(name, header);
  EXPECT_TRUE(p.historySaveExists(8));
  EXPECT_EQ(p.lastHistorySave(), 9);
  header[0] = 'Z';
  writeRaw(name, header);
  EXPECT_FALSE(p.historySaveExists(8));
  EXPECT_EQ(p.lastHistorySave(), 1);  // the profile's own history file, of mission 1
}

// The last quicksave is found when quicksave file 1 is the only one.
TEST_F(Players, TheOnlyQuicksaveFileOneIsTheLast) {
  players_c& p = make();
  writeRaw("quicksave001.bin", headerBytes(local_time_s{2024, 5, 1, 10, 0, 0}));
  EXPECT_EQ(p.lastQuicksave(), 1);
  EXPECT_TRUE(p.quicksaveExists(0));
}

TEST_F(Players, InMissionSavesLoadTheirArchive) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  saveInMission(0, "level text");
  const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p.isSaveInMission(0));
  p.saveGame(1);  // outside a mission
  EXPECT_FALSE(p.isSaveInMission(1));

  p.getProfile()->getArchive().getOutputStream("kept.txt") << "x";
  p.loadGame(1);
  EXPECT_TRUE(p.getProfile()->hasArchive());
  EXPECT_TRUE(p.getProfile()->getArchive().hasTextEntry("kept.txt"));
  p.loadGame(0);
  EXPECT_TRUE(p.isSaved());
  EXPECT_FALSE(p.getProfile()->getArchive().hasTextEntry("kept.txt"));
  std::string line;
  std::getline(p.getProfile()->getArchive().getInputStream("sg.txt"), line);
  EXPECT_EQ(line, "level text");

  // The key: 32 bytes for the user alone, outside the settings store.
  struct stat st;
  ASSERT_EQ(::stat((root + "/config/vazodiz/save.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  // Never written out, raw or in hex.
  const std::string key = readBytes(root + "/config/vazodiz/save.key");
  static const char* const digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : key) hex += std::string{digits[c >> 4], digits[c & 15]};
  EXPECT_EQ(logged.find(key), std::string::npos);
  EXPECT_EQ(logged.find(hex.substr(0, 16)), std::string::npos);
  // A rebuilt settings store keeps it.
  std::system(("rm -rf '" + root + "/config/vazodiz/registry'").c_str());
  EXPECT_NO_THROW(p.loadGame(0));
}

// An in-mission save whose archive is whole (its checksum passes) but whose seal does not match
// this installation's key is refused as sealed with another key (or changed and zipped again);
// the player is told which (the loadRefused hook), and nothing changes. A key file that is there
// but refused is told as such, with the file and why: the save itself may be fine.
TEST_F(Players, TamperedInMissionSavesAreRefused) {
  std::vector<bool> refusals;
  std::vector<load_refusal_s> keyRefusals;
  hooks.loadRefused = [&](const load_refusal_s& _refusal) {
    if (_refusal.reason == load_refusal_s::KEY_REFUSED)
      keyRefusals.push_back(_refusal);
    else
      refusals.push_back(_refusal.reason == load_refusal_s::FOREIGN_KEY);
  };
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 1);
  saveInMission(0, "level text");
  const std::string good = entryOf("save001.bin");
  const std::string profile = readBytes(file("save000.bin"));
  const size_t tagAt = good.size() - 32;
  struct case_s {
    const char* what;
    size_t at;
  };
  const case_s cases[] = {{"header", 140}, {"image", save_header_c::SIZE + 10}, {"tag", tagAt + 5}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    bad[c.at] = char(bad[c.at] ^ 1);
    writeRaw("save003.bin", bad);
    EXPECT_EQ(errorOf([&] { p.loadGame(2); }), players_c::foreignSaveText);
    EXPECT_EQ(readBytes(file("save000.bin")), profile);
    EXPECT_FALSE(p.getProfile()->hasArchive());
    EXPECT_FALSE(p.getMissionStatus());  // the header case flips the mission-succeeded byte
  }
  // Without a tag, as a history file.
  writeRaw("hsave0" + std::to_string(players_c::pilotNameHash(u"Ace")) + "009.bin", good.substr(0, tagAt));
  EXPECT_EQ(errorOf([&] { p.historyLoadGame(8); }), players_c::foreignSaveText);
  // Sealed with another key.
  const std::string key = readBytes(root + "/config/vazodiz/save.key");
  std::ofstream(root + "/config/vazodiz/save.key", std::ios::binary | std::ios::trunc) << std::string(32, 'k');
  EXPECT_EQ(errorOf([&] { p.loadGame(0); }), players_c::foreignSaveText);
  // Without any key.
  ::unlink((root + "/config/vazodiz/save.key").c_str());
  EXPECT_EQ(errorOf([&] { p.loadGame(0); }), players_c::foreignSaveText);
  EXPECT_EQ(std::vector<bool>(6, true), refusals);
  EXPECT_EQ(readBytes(file("save000.bin")), profile);
  // The key written back as a plain file others may read is not taken, and that is what the player
  // is told: the key file, refused because others may read it (a key cut short: because it is no
  // key of 32 bytes); for the user alone it is taken.
  {
    std::ofstream(root + "/config/vazodiz/save.key", std::ios::binary) << key;
  }
  ::chmod((root + "/config/vazodiz/save.key").c_str(), 0644);
  EXPECT_EQ(errorOf([&] { p.loadGame(0); }), players_c::keyRefusedText);
  // Nor is it taken to seal a save: the save fails naming the key file and why.
  try {
    saveInMission(5, "level text");
    ADD_FAILURE() << "saved";
  } catch (const save_failure_c& e) {
    EXPECT_STREQ(players_c::writeFailedText, e.what());
    EXPECT_EQ(root + "/config/vazodiz/save.key", e.place());
    EXPECT_EQ("the key that seals saves is refused: others may read or change it (no in-mission save until it is the "
              "user's alone, mode 0600)",
              e.reason());
  }
  ::chmod((root + "/config/vazodiz/save.key").c_str(), 0600);
  {
    std::ofstream(root + "/config/vazodiz/save.key", std::ios::binary | std::ios::trunc) << key.substr(0, 31);
  }
  EXPECT_EQ(errorOf([&] { p.loadGame(0); }), players_c::keyRefusedText);
  ASSERT_EQ(2u, keyRefusals.size());
  EXPECT_EQ(save_mac_c::KEY_SHARED, keyRefusals[0].key);
  EXPECT_EQ(save_mac_c::KEY_WRONG_SIZE, keyRefusals[1].key);
  for (const load_refusal_s& refusal : keyRefusals) EXPECT_EQ(root + "/config/vazodiz/save.key", refusal.keyFile);
  EXPECT_EQ(std::vector<bool>(6, true), refusals);
  {
    std::ofstream(root + "/config/vazodiz/save.key", std::ios::binary | std::ios::trunc) << key;
  }
  EXPECT_NO_THROW(p.loadGame(0));

  // A profile made elsewhere (flag 0) needs no key.
  ::unlink((root + "/config/vazodiz/save.key").c_str());
  pilot_profile_c other(u"Other", "campaign2", 0);
  save_header_c h;
  h.write(other, 0, local_time_s{});
  writeRaw("save004.bin", std::string(reinterpret_cast<const char*>(h.data()), save_header_c::SIZE));
  p.loadGame(3);
  EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Other"));
  EXPECT_FALSE(exists(root + "/config/vazodiz/save.key"));
}

TEST_F(Players, ListingsReachTheLastNumberedFile) {
  players_c& p = make();
  const int slots = startup_config_c::get().getSaveSlotsMax();
  p.saveGame(slots - 1);
  EXPECT_EQ(p.lastSave(), slots);
  // Beyond the slots: refused, so never written and never listed.
  EXPECT_EQ(errorOf([&] { p.saveGame(slots); }),
            "Can't save game! Slot 20 is outside the save list (20 slots, counted from 0).");
  EXPECT_FALSE(exists(file("save021.bin")));
  EXPECT_EQ(p.lastSave(), slots);

  p.getProfile()->setCurrentMission(99);
  p.writeProfile();
  EXPECT_EQ(p.lastHistorySave(), 100);
  p.getProfile()->setCurrentMission(100);
  p.writeProfile();
  EXPECT_EQ(p.lastHistorySave(), 100);
  // Past the history list no history file is written: none would ever be listed.
  EXPECT_FALSE(exists(p.getHistorySavePath(101)));
  p.getProfile()->setCurrentMission(-1);
  p.writeProfile();
  EXPECT_FALSE(exists(p.getHistorySavePath(0)));

  // A file that fails the version test lists as an all-zero header; another magic is shown.
  std::string old = headerBytes(local_time_s{2024, 5, 1, 9, 0, 0});
  old[4] = 11;
  writeRaw("save001.bin", old);
  writeRaw("quicksave001.bin", old);
  const save_header_c zero;
  EXPECT_EQ(std::memcmp(p.getSaveHeader(0).data(), zero.data(), save_header_c::SIZE), 0);
  EXPECT_EQ(std::memcmp(p.getQuicksaveHeader(0).data(), zero.data(), save_header_c::SIZE), 0);
  std::string other = headerBytes(local_time_s{2024, 5, 1, 9, 0, 0});
  other[0] = 'X';
  writeRaw("quicksave002.bin", other);
  EXPECT_EQ(p.getQuicksaveHeader(1).u32(save_header_c::YEAR_AT), 2024u);
}

// The start-up configuration with these save and quick-save slot counts (the default names kept).
void configureSlots(int _saves, int _quickSaves) {
  call_log_t log;
  fake_core_services_c core{log};
  quiet_startup_services_c startup(core);
  script_c config;
  const std::string text = std::string("app_name = '") + startup_config_c::DEFAULT_APP_NAME +
                           "' reg_key = 'x' save_slots_max = " + std::to_string(_saves) +
                           " quicksave_slots_max = " + std::to_string(_quickSaves) + "\n";
  config.load("config.lua", nullptr, text.c_str());
  config.call(nullptr, 0);
  startup_config_c::get().readFrom(config, startup);
}

// A save, a delete or a load of a number outside its list (save slots 0 to save_slots_max - 1,
// quick saves 0 to quicksave_slots_max - 1, history saves of missions 0 to 99) is refused before
// anything is written, removed or read: save slot -1 would be the profile's own file, and the ends
// of the int range overflow the file number. Asked about, such a number holds no save: no header,
// not in a mission. A save list configured empty refuses slot 0 too; a count past the 999 slots
// the game keeps is held at 999, a negative one at 0. Quick saves are held at 999 too; fewer than
// one still leave quick save 0 (file 1), which a quick save writes.
TEST_F(Players, ASlotOutsideTheSaveListIsRefusedAndTouchesNoFile) {
  using list_e = players_c::save_list_e;
  struct case_s {
    list_e list;
    int slots;  // save_slots_max, or quicksave_slots_max for the quick saves
    int slot;
  };
  const int intMax = 2147483647, intMin = -2147483647 - 1;
  const list_e SAVES = players_c::SAVE_LIST, QUICK = players_c::QUICKSAVE_LIST, HISTORY = players_c::HISTORY_LIST;
  const case_s cases[] = {{SAVES, 20, -1},     {SAVES, 20, 20},     {SAVES, 20, intMax}, {SAVES, 20, intMin},
                          {SAVES, 0, 0},       {SAVES, 5, 5},       {SAVES, -3, 0},      {SAVES, 1000, 999},
                          {SAVES, 1000, -1},    {QUICK, 3, -1},      {QUICK, 3, 3},       {QUICK, 3, intMax},
                          {QUICK, 3, intMin},  {QUICK, 0, 1},       {QUICK, -5, 1},      {QUICK, 1000, 999},
                          {HISTORY, 3, -1},    {HISTORY, 3, 100},   {HISTORY, 3, intMax}, {HISTORY, 3, intMin}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(std::to_string(c.list) + ": " + std::to_string(c.slots) + " slots, slot " + std::to_string(c.slot));
    configureSlots(c.list == SAVES ? c.slots : 20, c.list == QUICK ? c.slots : 3);
    players_c& p = make();
    p.setPilotName(u"Ace");
    // Saves in the files that numbers -1, 0, 5, 15, 20 and 999 would name, so that a delete would show.
    const std::string writtenAt = headerBytes(local_time_s{2024, 5, 1, 10, 0, 0});
    for (const char* name : {"save001.bin", "save006.bin", "save021.bin", "quicksave000.bin", "quicksave001.bin",
                             "quicksave002.bin", "quicksave004.bin", "quicksave016.bin", "save1000.bin",
                             "quicksave1000.bin"})
      writeRaw(name, writtenAt);
    for (const int mission : {0, 1, 101}) {
      char history[32];
      std::snprintf(history, sizeof history, "hsave%04d%03d.bin", players_c::pilotNameHash(wstring_c(u"Ace")), mission);
      writeRaw(history, writtenAt);
    }
    const std::string profile = readBytes(file("save000.bin"));
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      before[entry.path().filename()] = readBytes(entry.path());
    std::string outside;
    if (c.list == SAVES) {
      const int kept = std::min(std::max(c.slots, 0), 999);
      ASSERT_EQ(startup_config_c::get().getSaveSlotsMax(), kept);
      outside = " Slot " + std::to_string(c.slot) + " is outside the save list (" + std::to_string(kept) +
                " slots, counted from 0).";
    } else if (c.list == QUICK) {
      const int kept = std::min(std::max(c.slots, 0), 999);
      ASSERT_EQ(startup_config_c::get().getQuickSaveSlotsMax(), kept);
      outside = " Quick save " + std::to_string(c.slot) + " is outside the quick-save list (" +
                std::to_string(std::max(kept, 1)) + " quick saves, counted from 0).";
    } else {
      outside = " Mission " + std::to_string(c.slot) + " is outside the history list (100 missions, counted from 0).";
    }
    if (c.list == SAVES) EXPECT_EQ(errorOf([&] { p.saveGame(c.slot); }), "Can't save game!" + outside);
    EXPECT_EQ(errorOf([&] {
                if (c.list == SAVES) p.deleteSave(c.slot);
                else if (c.list == QUICK) p.deleteQuicksave(c.slot);
                else p.deleteHistorySave(c.slot);
              }),
              "Can't save game!" + outside);
    // A load reads nothing: the profile stays that of "Ace" (slot -1 would read the profile file).
    p.getProfile()->setPilotName(u"Bob");
    {
      error_capture_c errors;
      EXPECT_EQ(errorOf([&] {
                  if (c.list == SAVES) p.loadGame(c.slot);
                  else if (c.list == QUICK) p.quickLoad(c.slot);
                  else p.historyLoadGame(c.slot);
                }),
                "Can't load game!" + outside);
      EXPECT_EQ(errors.str(), "");
    }
    EXPECT_EQ(p.getProfile()->getPilotName(), wstring_c(u"Bob"));
    p.getProfile()->setPilotName(u"Ace");
    const save_header_c zero;
    if (c.list == SAVES) {
      EXPECT_FALSE(p.saveExists(c.slot));
      EXPECT_FALSE(p.isSaveInMission(c.slot));
      EXPECT_FALSE(p.saveIsOtherVersion(c.slot));
      EXPECT_EQ(std::memcmp(p.getSaveHeader(c.slot).data(), zero.data(), save_header_c::SIZE), 0);
    } else if (c.list == QUICK) {
      EXPECT_FALSE(p.quicksaveExists(c.slot));
      EXPECT_FALSE(p.quicksaveIsOtherVersion(c.slot));
      EXPECT_EQ(std::memcmp(p.getQuicksaveHeader(c.slot).data(), zero.data(), save_header_c::SIZE), 0);
    } else {
      EXPECT_FALSE(p.historySaveExists(c.slot));
      EXPECT_EQ(std::memcmp(p.getHistorySaveHeader(c.slot).data(), zero.data(), save_header_c::SIZE), 0);
    }
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      after[entry.path().filename()] = readBytes(entry.path());
    EXPECT_EQ(after, before);
    EXPECT_EQ(readBytes(file("save000.bin")), profile);
    EXPECT_FALSE(p.isSaved());
  }
  startup_config_c::get().reset();
}

// The most slots a configuration keeps reach the last files the names hold: save slot 998 is
// "save999.bin" and quick save 998 "quicksave999.bin"; slot 999 would be a four-digit file and is
// refused, and the listings find the last files.
TEST_F(Players, TheMostSlotsReachFile999) {
  configureSlots(999, 999);
  players_c& p = make();
  p.saveGame(998);
  EXPECT_TRUE(exists(file("save999.bin")));
  EXPECT_EQ(p.lastSave(), 999);
  EXPECT_EQ(errorOf([&] { p.saveGame(999); }),
            "Can't save game! Slot 999 is outside the save list (999 slots, counted from 0).");
  EXPECT_FALSE(exists(file("save1000.bin")));
  writeRaw("quicksave999.bin", headerBytes(local_time_s{2024, 5, 1, 10, 0, 0}));
  EXPECT_TRUE(p.quicksaveExists(998));
  EXPECT_EQ(p.lastQuicksave(), 999);
  startup_config_c::get().reset();
}

// Quick saves go to file 1 when fewer than one quick-save slot is configured; it is quick save 0.
TEST_F(Players, FewerThanOneQuickSaveSlotAnswersFileOne) {
  for (const int count : {0, -2}) {
    SCOPED_TRACE(count);
    configureSlots(20, count);
    players_c& p = make();
    writeRaw("quicksave001.bin", headerBytes(local_time_s{2024, 5, 1, 10, 0, 0}));
    writeRaw("quicksave002.bin", headerBytes(local_time_s{2024, 5, 1, 9, 0, 0}));
    EXPECT_EQ(p.oldestQuicksaveSlot(), 1);
    const std::string before = readBytes(file("quicksave001.bin"));
    p.quickSave();
    EXPECT_NE(readBytes(file("quicksave001.bin")), before);
    EXPECT_EQ(p.lastQuicksave(), 0);  // the listing counts no quick-save slot
    // Yet the quick save written is quick save 0, which a script can ask about and load.
    EXPECT_TRUE(p.quicksaveExists(0));
    EXPECT_NO_THROW(p.quickLoad(0));
  }
  startup_config_c::get().reset();
}

// A fresh default profile and a new start are not saved games, whatever the state before.
TEST_F(Players, ADefaultProfileAndAStartClearTheSavedFlag) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 2);
  p.saveGame(0);
  ASSERT_TRUE(p.isSaved());
  p.createDefaultProfile();
  EXPECT_FALSE(p.isSaved());
  p.saveGame(0);
  ASSERT_TRUE(p.isSaved());
  p.initialize();
  EXPECT_FALSE(p.isSaved());
}

TEST_F(Players, ALoadWritesTheLoadedProfileAndMarksItSaved) {
  players_c& p = make();
  p.createProfile(u"Ace", "campaign1", 2);
  p.getProfile()->setCurrentMission(3);
  p.saveGame(0);
  p.createProfile(u"Bob", "campaign2", 1);
  EXPECT_FALSE(p.isSaved());
  p.loadGame(0);
  EXPECT_TRUE(p.isSaved());
  EXPECT_TRUE(exists(file("hsave0" + std::to_string(players_c::pilotNameHash(u"Ace")) + "004.bin")));
  players_c& again = make();
  EXPECT_EQ(again.getProfile()->getPilotName(), wstring_c(u"Ace"));
  EXPECT_EQ(again.getCurrentMission(), 3);
  EXPECT_EQ(again.getDifficultyLevel(), 2);
  again.loadGame(0);
  EXPECT_TRUE(again.isSaved());
  again.enterMultiplayer();
  EXPECT_FALSE(again.isSaved());
}

TEST_F(Players, TheDefaultProfileStaysBlankAndAnInvalidOneIsReplaced) {
  make();
  players_c& second = make();  // the default profile read back from its file
  EXPECT_FALSE(second.canContinue());
  EXPECT_EQ(second.getProfile()->getPilotName(), wstring_c(u"Rookie"));

  std::string other = headerBytes(local_time_s{});
  other[0] = 'X';
  writeRaw("save000.bin", other);
  players_c& third = make();
  EXPECT_FALSE(third.canContinue());
  EXPECT_TRUE(third.isSaveValid(0));
}

TEST_F(Players, AnEntryTooLargeToLoadIsNotWritten) {
  players_c& p = make();
  p.saveGame(0);
  const std::string before = readBytes(file("save001.bin"));
  const std::vector<uint8_t> huge(players_c::MAX_ENTRY_SIZE + 1, 0);
  EXPECT_EQ(errorOf([&] { p.writeSave(1, huge.data(), huge.size()); }), "Can't save game! Critical error!");
  EXPECT_EQ(readBytes(file("save001.bin")), before);
  EXPECT_FALSE(exists(file("save001.bin.tmp")));
}

}  // namespace players_cases
}  // namespace
