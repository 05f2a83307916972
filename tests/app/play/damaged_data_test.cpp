// The game on damaged files a player or a modder may leave behind, in the test's own documents and
// settings folders (and on a copy of data/ where the data is changed): it starts and runs as the
// undamaged game would, keeps every damaged file of the player's, and says what is wrong, on its
// error stream and, where the player has to know, in a dialog. Each case ends with Alt+F4 and a
// clean exit.

#include "tests/app/play/game_process.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "foundation/text/registry_key.h"
#include "tools/demodata/interface_look.h"

namespace {
namespace damaged_data {

using namespace game_process;
namespace look = interface_look;

// A mission's start on a busy two-core machine with the sanitizers' build.
constexpr auto missionTimeout = std::chrono::seconds(90);
constexpr auto lineTimeout = std::chrono::seconds(60);
// A text covers at least this many pixels of its colour.
constexpr int minTextPixels = 20;
// The second line of the message dialog (data/menu/dialogs.xml's "normal_color" of "text2").
constexpr look::rgb_s DIALOG_TEXT = {230, 235, 242};
// The layout of a save file's 3138-byte header: magic, version, in-mission flag, pilot name
// (UTF-16), campaign, plane.
constexpr size_t HEADER_SIZE = 3138, VERSION_AT = 4, IN_MISSION_AT = 8, PILOT_AT = 36, CAMPAIGN_AT = 100,
                 PLANE_AT = 142, TAG_SIZE = 32;
constexpr uint32_t SAVE_VERSION = 0x0021000C;
const char* const PILOT = "Tester";

void putU32(std::string& _bytes, size_t _at, uint32_t _value) {
  for (int i = 0; i < 4; ++i) _bytes[_at + size_t(i)] = char(_value >> (8 * i));
}

// A header of a pilot's profile that is not blank: one pilot, mission 0, all else zero.
std::string profileHeader(const std::string& _campaign, const std::string& _plane, uint32_t _inMission = 0) {
  std::string header(HEADER_SIZE, '\0');
  header.replace(0, 4, "QX_2");
  putU32(header, VERSION_AT, SAVE_VERSION);
  putU32(header, IN_MISSION_AT, _inMission);
  for (size_t i = 0; PILOT[i]; ++i) header[PILOT_AT + 2 * i] = PILOT[i];
  header.replace(CAMPAIGN_AT, _campaign.size(), _campaign);
  header.replace(PLANE_AT, _plane.size(), _plane);
  return header;
}

// Bytes that do not compress.
std::string noise(size_t _size, unsigned _seed) {
  std::mt19937 random(_seed);
  std::string bytes(_size, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

// A save file as the game writes it: a zip archive whose one entry "ala" holds _entry.
void writeSaveFile(const std::string& _path, const std::string& _entry) {
  win32_fs_c disk;
  zip_fs_c zip(_path.c_str(), zip_fs_c::zip_write, nullptr, &disk);
  const int handle = zip.open("ala", mode_write);
  zip.write(handle, _entry.data(), int(_entry.size()));
  zip.close(handle);
  zip.finish();
}

// The entry "ala" of a save file.
std::string readSaveEntry(const std::string& _path) {
  win32_fs_c disk;
  zip_fs_c zip(_path.c_str(), zip_fs_c::zip_read, nullptr, &disk);
  const int handle = zip.open("ala", mode_read);
  std::string entry(size_t(zip.size(handle)), '\0');
  int got = 0;
  while (got < int(entry.size())) {
    const int n = zip.read(handle, &entry[size_t(got)], int(entry.size()) - got);
    if (n <= 0) break;
    got += n;
  }
  zip.close(handle);
  entry.resize(size_t(got));
  return entry;
}

void writeBytes(const std::string& _path, const std::string& _bytes) {
  std::ofstream(_path, std::ios::binary | std::ios::trunc) << _bytes;
}

class damaged_data_test : public pages_fixture_c {
protected:
  // The game's save folder in the test's documents folder.
  std::string saveFolder() const { return ownFolders.root + "/docs/Vaz Odiz savegames"; }
  std::string savePath(const std::string& _name) const { return saveFolder() + "/" + _name; }
  void makeSaveFolder() const { boost::filesystem::create_directories(saveFolder()); }
  std::string errors() const { return slurp(scratch / "err.txt"); }

  static widget_rect_s dialogWidget(const std::string& _widget) {
    return widgetRect("menu/dialogs.xml", "Message", _widget);
  }
  // What is wrong with the screenshot as the message dialog over the page _page.
  std::string messageShown(const screenshot_c& _shot, const std::string& _page) const {
    std::string wrong = titled(_shot, _page);
    const int title = pixelsIn(_shot, dialogWidget("text1"), look::TITLE_TEXT);
    if (title < minTextPixels) wrong += "message title: " + std::to_string(title) + " pixels\n";
    return wrong;
  }
  // Waits for the message dialog over _page and keeps it under _name; the pixels of its second line.
  int waitForMessage(const std::string& _page, const std::string& _name) {
    screenshot_c shot;
    const auto shown = [&](const screenshot_c& _shot) { return messageShown(_shot, _page); };
    EXPECT_TRUE(waitForFrame(shot, shown, pageTimeout)) << shown(shot) << errors();
    keep(_name);
    return pixelsIn(shot, dialogWidget("text2"), DIALOG_TEXT);
  }
  // Its button closes the dialog; _page shows again without it.
  void closeMessage(const std::string& _page) {
    const widget_rect_s ok = dialogWidget("Button1");
    ASSERT_EQ(0, clickPage(ok.centreX(), ok.centreY()));
    screenshot_c shot;
    const auto gone = [&](const screenshot_c& _shot) {
      std::string wrong = titled(_shot, _page);
      if (pixelsIn(_shot, dialogWidget("text1"), look::TITLE_TEXT) >= minTextPixels) wrong += "the dialog is open\n";
      return wrong;
    };
    ASSERT_TRUE(waitForFrame(shot, gone, pageTimeout)) << gone(shot);
  }
  // Waits for the level seen from the chase camera (the fighter below a blue sky), keeps it under
  // _name and gives the window the focus.
  void waitForLevel(const std::string& _name) {
    screenshot_c shot;
    ASSERT_TRUE(waitForFrame(shot, [&](const screenshot_c& _shot) { return levelFrame(_shot); }, missionTimeout))
        << levelFrame(shot) << errors();
    keep(_name);
    ASSERT_EQ(0, focusWindow());
  }
  // A line holding _part on the error stream, waited for.
  void expectErrorLine(const std::string& _part) {
    EXPECT_TRUE(waitForText("err.txt", _part, lineTimeout)) << "no line with: " << _part << "\n" << errors();
  }
};

// A pilot profile with flipped bytes, then one cut to 60 bytes: each start keeps the damaged file
// byte for byte under a name that says so (the second under "-2", the first still there), names
// both files on the error stream, starts a blank profile and says so in the message dialog over
// "Main". The pilot's saved game stays as it was, and "Campaign" leads to a new pilot.
TEST_F(damaged_data_test, ADamagedProfileIsKeptAsideAndTheNewPilotIsToldInADialog) {
  makeSaveFolder();
  const std::string profile = savePath("save000.bin");
  writeSaveFile(profile, profileHeader("campaign1", "planes/demo_fighter"));
  const std::string good = slurp(profile);
  // A game the pilot saved into slot 0 (file 1).
  writeSaveFile(savePath("save001.bin"), profileHeader("campaign1", "planes/demo_fighter"));
  const std::string slot = slurp(savePath("save001.bin"));
  std::string flipped = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 8; ++i) flipped[i] = char(flipped[i] ^ 0x5A);
  const struct {
    const char* what;
    std::string bytes;
    const char* keptAs;
  } cases[] = {{"flipped", flipped, "save000-damaged.bin"}, {"cut", good.substr(0, 60), "save000-damaged-2.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(profile, c.bytes);
    ASSERT_NO_FATAL_FAILURE(startAtMain(std::string("main_") + c.what));
    waitForMessage("Main", std::string("message_") + c.what);
    expectErrorLine("pilot profile \"" + profile + "\" is damaged (it cannot be read as a save file); it is kept as \"" +
                    savePath(c.keptAs) + "\" and a new pilot profile is started");
    EXPECT_EQ(1u, countLines(errors(), "pilot profile \"")) << errors();
    EXPECT_EQ(c.bytes, slurp(savePath(c.keptAs)));
    // A new, readable profile in its place.
    EXPECT_EQ(HEADER_SIZE, readSaveEntry(profile).size());
    ASSERT_NO_FATAL_FAILURE(closeMessage("Main"));
    ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
    ASSERT_NO_FATAL_FAILURE(waitForPage("NewPilot", std::string("new_pilot_") + c.what));
    ASSERT_NO_FATAL_FAILURE(quitGame());
    EXPECT_EQ(slot, slurp(savePath("save001.bin")));
  }
  EXPECT_EQ(flipped, slurp(savePath("save000-damaged.bin")));
}

// A quick save with flipped bytes, then one sealed with a key that is not this installation's: "Load"
// opens the message dialog each time, saying which it is, and the menus go on from the page "Load".
// With this installation's key file open to others (mode 0644) the key is refused, and that is what
// the notice says (not that the save was sealed with another key).
TEST_F(damaged_data_test, AQuickSaveThatCannotBeLoadedIsToldInADialogAndTheMenusGoOn) {
  makeSaveFolder();
  writeSaveFile(savePath("save000.bin"), profileHeader("campaign1", "planes/demo_fighter"));
  // This installation's key; the saves below are sealed with another.
  boost::filesystem::create_directories(ownFolders.root + "/config/vazodiz");
  writeBytes(ownFolders.root + "/config/vazodiz/save.key", noise(32, 1));
  // For the user alone, as the game makes it: a key others may read is refused (below).
  ASSERT_EQ(0, ::chmod((ownFolders.root + "/config/vazodiz/save.key").c_str(), 0600));
  const std::string sealed = profileHeader("campaign1", "planes/demo_fighter", 1) + noise(4000, 2) + noise(TAG_SIZE, 3);
  const std::string quick = savePath("quicksave001.bin");
  writeSaveFile(quick, sealed);
  const std::string foreign = slurp(quick);
  // A byte of the level's part flipped: the header still reads (the save is listed), the whole
  // entry fails its checksum.
  std::string damaged = foreign;
  damaged[damaged.size() - 200] = char(damaged[damaged.size() - 200] ^ 0x20);
  writeBytes(quick, damaged);

  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("StatusEskadry", "status"));
  ASSERT_NO_FATAL_FAILURE(click("StatusEskadry", "load"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("Load", "load"));
  const widget_rect_s rows = mainWidget("Load", "quicksaves");
  const auto load = [&] {
    ASSERT_EQ(0, clickPage(rows.centreX(), rows.top + 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(click("Load", "load_game"));
  };

  ASSERT_NO_FATAL_FAILURE(load());
  const int damagedText = waitForMessage("Load", "message_damaged");
  expectErrorLine("save \"" + quick + "\" cannot be loaded: Can't load game!");
  ASSERT_NO_FATAL_FAILURE(closeMessage("Load"));

  writeBytes(quick, foreign);
  ASSERT_NO_FATAL_FAILURE(load());
  const int foreignText = waitForMessage("Load", "message_foreign_key");
  expectErrorLine("save \"" + quick + "\" cannot be loaded: Can't load game! Sealed with another key, or changed after saving.");
  // The second reason is the longer text.
  EXPECT_GT(foreignText, damagedText + minTextPixels);
  ASSERT_NO_FATAL_FAILURE(closeMessage("Load"));

  const std::string key = ownFolders.root + "/config/vazodiz/save.key";
  ASSERT_EQ(0, ::chmod(key.c_str(), 0644));
  ASSERT_NO_FATAL_FAILURE(load());
  const auto notice = [&](const std::string& _widget) { return widgetRect("menu/dialogs.xml", "Notice", _widget); };
  screenshot_c shot;
  const auto keyRefused = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Load");
    const int title = pixelsIn(_shot, notice("text1"), look::TITLE_TEXT);
    if (title < minTextPixels) wrong += "title: " + std::to_string(title) + " pixels\n";
    const int text = pixelsIn(_shot, notice("notice"), DIALOG_TEXT, 12);
    if (text < 6 * minTextPixels) wrong += "notice: " + std::to_string(text) + " pixels\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, keyRefused, pageTimeout)) << keyRefused(shot) << errors();
  keep("notice_key_refused");
  expectErrorLine("save \"" + quick + "\" cannot be loaded: Can't load game! The key file that seals saves is refused.");
  const widget_rect_s ok = notice("Button1");
  ASSERT_EQ(0, clickPage(ok.centreX(), ok.centreY()));
  const auto gone = [&](const screenshot_c& _shot) {
    std::string wrong = titled(_shot, "Load");
    if (pixelsIn(_shot, notice("text1"), look::TITLE_TEXT) >= minTextPixels) wrong += "the notice is open\n";
    return wrong;
  };
  ASSERT_TRUE(waitForFrame(shot, gone, pageTimeout)) << gone(shot);
  ASSERT_EQ(0, ::chmod(key.c_str(), 0600));
  // Nothing was loaded, and the menus lead on.
  EXPECT_EQ(std::string::npos, slurp(scratch / "out.txt").find("campaign: mission")) << slurp(scratch / "out.txt");
  ASSERT_NO_FATAL_FAILURE(click("Load", "back"));
  ASSERT_NO_FATAL_FAILURE(waitForPage("StatusEskadry", "status_again"));
  ASSERT_NO_FATAL_FAILURE(quitGame());
  EXPECT_EQ(foreign, slurp(quick));
}

// Settings that would make the screen black (gamma -7), volumes the options pages show as "-500",
// the desktop's size (width 0): gamma and the volumes are held to 0..1 for the run, each named once
// on the error stream, and the store keeps what it had; the menus show.
TEST_F(damaged_data_test, SettingsOutOfTheirRangesAreHeldForTheRunAndKeptInTheStore) {
  storeSettings([] {
    const std::string root = "Software\\Marsh Orbit Labs\\Vaz Odiz";
    registry_writer_c(hkey_current_user, root.c_str()).writeDword("version", 80);
    registry_writer_c render(hkey_current_user, (root + "\\render").c_str());
    render.writeString("gamma", "-7");
    render.writeDword("width", 0);
    registry_writer_c sound(hkey_current_user, (root + "\\sound").c_str());
    sound.writeString("music_volume", "-5");
    sound.writeString("sound_volume", "-5");
  });
  startGame({"skipmovies"});
  ASSERT_TRUE(waitForWindow()) << errors();
  // Gamma 0 darkens the page, but it shows: its background covers most of the screen.
  screenshot_c shot;
  const auto shows = [&](const screenshot_c& _shot) {
    const int lit = countPixels(_shot, 0, 0, screenWidth, screenHeight,
                                [](const rgb_s& _c) { return _c.r + _c.g + _c.b > 30; });
    return lit > screenWidth * screenHeight / 2 ? std::string() : "lit pixels: " + std::to_string(lit) + "\n";
  };
  ASSERT_TRUE(waitForFrame(shot, shows, pageTimeout)) << shows(shot) << errors();
  keep("main");
  const std::string lines[] = {"settings: \"gamma\" -7 is outside 0..1; 0 is used",
                               "settings: \"music_volume\" -5 is outside 0..1; 0 is used",
                               "settings: \"sound_volume\" -5 is outside 0..1; 0 is used"};
  for (const std::string& line : lines) EXPECT_EQ(1u, countLines(errors(), line)) << errors();
  EXPECT_EQ(3u, countLines(errors(), "settings: ")) << errors();
  ASSERT_EQ(0, focusWindow());
  ASSERT_NO_FATAL_FAILURE(quitGame());
  storeSettings([] {
    registry_reader_c render(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz\\render");
    registry_reader_c sound(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz\\sound");
    std::string gamma, music, sounds;
    EXPECT_TRUE(render.readString("gamma", gamma) && sound.readString("music_volume", music) &&
                sound.readString("sound_volume", sounds));
    EXPECT_EQ("-7", gamma);
    EXPECT_EQ("-5", music);
    EXPECT_EQ("-5", sounds);
  });
}

// "strings.txt" without the text of id 1 (the start button's): the menus show, and the missing id
// is named once, however often it is asked for.
TEST_F(damaged_data_test, AStringsFileWithoutAnIdNamesItOnce) {
  copyData();
  ASSERT_TRUE(editData("strings.txt", "[MENU_START,1]Start\n", ""));
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  expectErrorLine("strings.txt: no text with id 1\n");
  ASSERT_NO_FATAL_FAILURE(quitGame());
  EXPECT_EQ(1u, countLines(errors(), "no text with id 1")) << errors();
}

// A "DPK4" pack "data" cut short in the data folder: the game goes on without it from the folders,
// with one line naming the pack and what is wrong.
TEST_F(damaged_data_test, ACutPackIsLeftOutWithALineNamingIt) {
  copyData();
  // A header that claims 1000 bytes, a directory of 20 bytes and one entry, and 10 bytes more.
  std::string pack = "DPK4" + std::string(12, '\0') + std::string(10, 'x');
  putU32(pack, 4, 1000);
  putU32(pack, 8, 20);
  putU32(pack, 12, 1);
  writeBytes((dataDir / "data").string(), pack);
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  ASSERT_NO_FATAL_FAILURE(quitGame());
  EXPECT_EQ(1u, countLines(errors(), "pack \"data\" is damaged and is not used: it is cut short: the file is smaller "
                                     "than its header says")) << errors();
  EXPECT_EQ(1u, countLines(errors(), "pack \"")) << errors();
}

// A unit script whose energy is a text: the level runs with the default energy, and one line names
// the script file, the object, the key and the type the value should have, however many hangars
// the level holds.
TEST_F(damaged_data_test, AUnitScriptValueOfTheWrongTypeIsNamedOnce) {
  copyData();
  ASSERT_TRUE(editData("units/demo_hangar.lua", "energy = 100", "energy = \"lots\""));
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  ASSERT_TRUE(waitForWindow()) << errors();
  expectErrorLine("\"energy\" should be a number, not a string \"lots\"; it is passed over");
  ASSERT_NO_FATAL_FAILURE(waitForLevel("level"));
  ASSERT_NO_FATAL_FAILURE(quitGame());
  EXPECT_EQ(1u, countLines(errors(), "units/demo_hangar.lua, object \"")) << errors();
  EXPECT_EQ(1u, countLines(errors(), "\"energy\" should be a number")) << errors();
}

// A pilot whose plane the data does not hold (the built-in default of another data set): the game
// reaches "Main" with one line naming the plane, and the pilot's mission flies the first plane of
// the campaign's list, which the profile now holds.
TEST_F(damaged_data_test, APilotWhosePlaneIsNotInTheDataFliesTheFirstPlaneOfTheList) {
  makeSaveFolder();
  writeSaveFile(savePath("save000.bin"), profileHeader("campaign1", "planes/tornado"));
  ASSERT_NO_FATAL_FAILURE(startAtMain());
  expectErrorLine("pilot profile: the plane \"planes/tornado\" is not in the data (no \"planes/tornado.lua\"); the first "
                  "plane of the list, \"planes/demo_fighter\", is flown instead");
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("Main", "campaign")));
  ASSERT_NO_FATAL_FAILURE(waitForPage("StatusEskadry", "status"));
  ASSERT_NO_FATAL_FAILURE(clickButton(mainWidget("StatusEskadry", "fly")));
  ASSERT_TRUE(waitForText("out.txt", "campaign: mission 1 time", missionTimeout)) << errors();
  ASSERT_NO_FATAL_FAILURE(waitForLevel("mission"));
  ASSERT_NO_FATAL_FAILURE(quitGame());
  EXPECT_EQ(1u, countLines(errors(), "planes/tornado")) << errors();
  const std::string entry = readSaveEntry(savePath("save000.bin"));
  ASSERT_EQ(HEADER_SIZE, entry.size());
  EXPECT_STREQ("planes/demo_fighter", entry.c_str() + PLANE_AT);
}

}  // namespace damaged_data
}  // namespace
