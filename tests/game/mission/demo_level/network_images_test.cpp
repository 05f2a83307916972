// What a host sends of the shipped levels: the level image of a join answer and the player's
// fighter record of its announcement, both within the 3800 bytes a game message carries; and what
// the running level does with a peer's images that name more than they may.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "foundation/save/save_archive.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/net/game_messages.h"
#include "main/hooks/game_hooks.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/mission/multiplayer/hosting_network.h"

namespace {

using namespace game_message;

std::vector<uint8_t> imageOf(const save_archive_c& _archive)
{
  std::vector<uint8_t> image(_archive.getImageSize());
  image.resize(_archive.writeImage(image.data()));
  return image;
}

// Lines written to std::clog while it lives: the game's log, and every refusal of a file name.
class clog_capture_c {
public:
  clog_capture_c() : old_(std::clog.rdbuf(text_.rdbuf())) {}
  ~clog_capture_c() { std::clog.rdbuf(old_); }
  std::vector<std::string> lines() const
  {
    std::vector<std::string> out;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// A session's transport that hosts and connects nowhere and records what it sends.
class quiet_net_c : public recording_net_c {
public:
  using recording_net_c::recording_net_c;
  void host(const std::string&, int, int, int) override {}
  void connect(const std::string&) override {}
  void close() override {}
  void update(float) override {}
  void sendTo(net_player_c*, uint16_t _word, const net_message_c& _message, bool, bool) override
  {
    words.push_back(_word);
    messages.push_back(_message);
  }
};

class network_images_test : public demo_level_fixture_c {
protected:
  // The first uid of the block a join answer hands out: the uid counter of the level image it carries.
  static uint32_t uidBlockOf(const net_message_c& _answerBody)
  {
    return uidBlockOfAnswer(_answerBody.data, _answerBody.length);
  }
  // Runs the level script _level in single play until the player's fighter flies, then _body with
  // the running level.
  void playLevel(const char* _level, const std::function<void(state_game_c&)>& _body)
  {
    call_log_t log;
    app_core_services_c services{log, devicePlatform};
    readShippedConfig(services);
    fake_shell_c shell{log};
    window_shell_c::setCurrent(&shell);
    {
      application_c core(services, false);
      test_state_c menu("menu", log);
      const std::unique_ptr<app_state_c> state = createGameLevelState();
      auto& level = static_cast<state_game_c&>(*state);
      core.changeState("level", const_cast<char*>(_level));
      EXPECT_EQ(core.getCurrentState(), &level);
      double now = 10.0;
      for (int i = 0; i < level_clock_c::FIRST_TICKS + 5; ++i) level.tick(now += 0.04);
      if (core.getCurrentState() == &level) _body(level);
      core.changeState("menu", nullptr);
    }
    window_shell_c::setCurrent(nullptr);
  }

  static size_t liveObjects(state_game_c& _level)
  {
    size_t live = 0;
    for (const auto& entry : _level.getObjects()->getObjects()) live += !entry.second->isKilled();
    return live;
  }

  // The game's log as the level's network bridge writes it.
  static level_multiplayer_links_s links()
  {
    level_multiplayer_links_s made;
    made.selectedPlane = [] { return std::string("planes/demo_fighter"); };
    made.pilotName = [] { return std::string("Tester"); };
    made.log = [](const std::string& _line) { std::clog << _line << '\n'; };
    return made;
  }
};

// The shipped demo level and the arena of network games: what a host sends of each fits its
// message, the arena's with room to spare, and the arena holds the player's fighter alone.
TEST_F(network_images_test, TheShippedLevelsAndTheirFighterFitTheirMessages)
{
  useShippedMission();
  struct case_s {
    const char* level;
    bool arena;
  } const cases[] = {{"levels/demo/demo.lua", false}, {"levels/arena/arena.lua", true}};
  for (const case_s& c : cases) {
    bool played = false;
    playLevel(c.level, [&](state_game_c& _level) {
      game_object_c* player = _level.getPlayerObject();
      ASSERT_NE(nullptr, player) << c.level;
      played = true;
      const std::vector<uint8_t> levelImage = level_multiplayer_c::levelImage(_level);
      const std::vector<uint8_t> fighterImage = level_multiplayer_c::objectImage(*player);
      RecordProperty(std::string(c.level) + " level_image", int(levelImage.size()));
      RecordProperty(std::string(c.level) + " fighter_image", int(fighterImage.size()));
      EXPECT_LT(levelImage.size(), MAX_IMAGE) << c.level;
      EXPECT_LT(fighterImage.size(), MAX_IMAGE) << c.level;
      if (!c.arena) return;
      // Flat ground, the player's placement and nothing else.
      EXPECT_EQ(1u, liveObjects(_level)) << c.level;
      EXPECT_EQ(OBJ_PLAYER_FIGHTER, player->getType());
      float low = 1e9f, high = -1e9f;
      for (float x : {-1500.0f, -300.0f, 0.0f, 700.0f, 1800.0f})
        for (float z : {-1700.0f, 0.0f, 900.0f}) {
          const float h = _level.getTerrainHeightAt(x, z);
          low = std::min(low, h);
          high = std::max(high, h);
        }
      EXPECT_FLOAT_EQ(low, high);
      EXPECT_GT(player->getPosition().y, high + 100.0f);
    });
    EXPECT_TRUE(played) << c.level;
  }
}

// A joiner's 258 whose level image carries object or generator records, and a peer's 259 whose
// fighter names a script outside the data root: each is dropped with one line in the log, the
// running level keeps its objects, and nothing is thrown.
TEST_F(network_images_test, APeersImagesThatNameTooMuchAreDroppedWithOneLogLine)
{
  useShippedMission();
  playLevel("levels/arena/arena.lua", [&](state_game_c& _level) {
    game_object_c* player = _level.getPlayerObject();
    ASSERT_NE(nullptr, player);
    const size_t objects = liveObjects(_level);

    {
      // As host: a peer announces its fighter, the script name sent back out of the data root.
      quiet_net_c net(1);
      net_player_c peerRecord;
      peerRecord.id = 5;
      net_player_c* peer = &peerRecord;
      session_settings_s settings;
      settings.mode = 1;
      settings.gameName = "arena";
      level_multiplayer_c bridge(_level, net, settings, links());
      save_archive_c sent;
      sent.readImage(level_multiplayer_c::objectImage(*player).data(),
                     level_multiplayer_c::objectImage(*player).size());
      std::string record = sent.getText("ala");
      // The peer asks to join first: the host announces nothing of a player it has given no uids,
      // and the peer's fighter takes the first uid of the block its join answer hands out.
      net_message_c request;
      bridge.getSession().processMessages(JOIN_REQUEST, request, peer);
      ASSERT_FALSE(net.words.empty());
      ASSERT_EQ(wordOf(JOIN_ANSWER), net.words.back());
      const uint32_t uid = uidBlockOf(net.messages.back());
      ASSERT_NE(0u, uid);
      const std::string oldHead = std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(player->getUID()) + " ";
      ASSERT_EQ(0u, record.find(oldHead));
      record.replace(0, oldHead.size(), std::to_string(OBJ_PLAYER_FIGHTER) + " " + std::to_string(uid) + " ");

      struct case_s {
        const char* from;
        const char* to;
      } const cases[] = {{"\"planes/demo_fighter.lua\"", "\"../x.lua\""}, {"\"planes/demo_fighter.lua\"", "\"/x.lua\""}};
      for (const case_s& c : cases) {
        std::string edited = record;
        ASSERT_NE(std::string::npos, edited.find(c.from)) << edited.substr(0, 200);
        for (size_t at = edited.find(c.from); at != std::string::npos; at = edited.find(c.from, at))
          edited.replace(at, std::strlen(c.from), c.to);
        save_archive_c archive;
        archive.setText("ala", edited);
        object_announce_s announce;
        announce.sender = announce.owner = 5;
        announce.uid = uid;
        announce.image = imageOf(archive);
        net_message_c body;
        ASSERT_TRUE(write(body, announce));
        clog_capture_c clog;
        EXPECT_NO_THROW(bridge.getSession().processMessages(OBJECT_ANNOUNCE, body, peer)) << c.to;
        const std::vector<std::string> lines = clog.lines();
        ASSERT_EQ(1u, lines.size()) << c.to;
        EXPECT_NE(std::string::npos, lines[0].find("259")) << lines[0];
        EXPECT_EQ(nullptr, _level.getObjects()->getObject(uid)) << c.to;
        EXPECT_EQ(objects, liveObjects(_level)) << c.to;
        EXPECT_EQ(nullptr, bridge.getSession().findRecord(5)) << c.to;
      }

      // The record as sent makes the peer's fighter a ghost, and what the host then announces of
      // that ghost to a joiner builds the ghost again.
      save_archive_c archive;
      archive.setText("ala", record);
      object_announce_s announce;
      announce.sender = announce.owner = 5;
      announce.uid = uid;
      announce.image = imageOf(archive);
      net_message_c body;
      ASSERT_TRUE(write(body, announce));
      {
        clog_capture_c clog;
        bridge.getSession().processMessages(OBJECT_ANNOUNCE, body, peer);
        // The new player's row is reported as a scoreboard change; nothing else is logged.
        std::vector<std::string> lines = clog.lines();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& _l) { return _l.rfind("Scoreboard: ", 0) == 0; }),
                    lines.end());
        EXPECT_TRUE(lines.empty()) << lines.front();
      }
      game_object_c* ghost = _level.getObjects()->getObject(uid);
      ASSERT_NE(nullptr, ghost);
      EXPECT_EQ(OBJ_SHADOW_FIGHTER, ghost->getType());
      EXPECT_NE(nullptr, bridge.getSession().findRecord(5));
      save_archive_c again;
      const std::vector<uint8_t> ghostImage = level_multiplayer_c::objectImage(*ghost);
      again.readImage(ghostImage.data(), ghostImage.size());
      std::string ghostRecord = again.getText("ala");
      const std::string ghostHead = std::to_string(OBJ_SHADOW_FIGHTER) + " " + std::to_string(uid) + " ";
      ASSERT_EQ(0u, ghostRecord.find(ghostHead));
      ghostRecord.replace(0, ghostHead.size(), std::to_string(OBJ_SHADOW_FIGHTER) + " " + std::to_string(uid + 1) + " ");
      save_archive_c copy;
      copy.setText("ala", ghostRecord);
      game_object_c* rebuilt = bridge.createObjectFromImage(imageOf(copy));
      ASSERT_NE(nullptr, rebuilt);
      EXPECT_EQ(OBJ_SHADOW_FIGHTER, rebuilt->getType());
      EXPECT_NE(nullptr, rebuilt->getEntity());
      rebuilt->kill();
      ghost->kill();
    }

    {
      // As a joiner: the host's level image with an object record or a generator added.
      quiet_net_c net(5);
      net_player_c hostRecord;
      hostRecord.id = 1;
      net_player_c* host = &hostRecord;
      session_settings_s settings;
      settings.mode = 2;
      settings.address = "127.0.0.1";
      level_multiplayer_c bridge(_level, net, settings, links());
      const std::vector<uint8_t> clean = level_multiplayer_c::levelImage(_level);
      const std::string added[] = {
          "OBJ 256 90001 \"units/x.lua\"\n",
          "GOG \"units/tree.lua\" \"\"\nGOI 0 0 0 0 0 0 1 -1\n",
      };
      for (const std::string& lines : added) {
        save_archive_c archive;
        archive.readImage(clean.data(), clean.size());
        ASSERT_TRUE(archive.hasTextEntry(object_manager_c::GOM_STREAM));
        archive.setText(object_manager_c::GOM_STREAM, archive.getText(object_manager_c::GOM_STREAM) + lines);
        join_answer_s answer;
        answer.gameName = "arena";
        answer.spawnCounter = 0;
        answer.image = imageOf(archive);
        net_message_c body;
        ASSERT_TRUE(write(body, answer));
        clog_capture_c clog;
        EXPECT_NO_THROW(bridge.getSession().processMessages(JOIN_ANSWER, body, host)) << lines;
        const std::vector<std::string> logged = clog.lines();
        ASSERT_EQ(1u, logged.size()) << lines;
        EXPECT_NE(std::string::npos, logged[0].find("258")) << logged[0];
        EXPECT_FALSE(bridge.getSession().isJoined()) << lines;
        EXPECT_FALSE(bridge.getSession().isClosed()) << lines;
        EXPECT_EQ(objects, liveObjects(_level)) << lines;
        EXPECT_EQ(player, _level.getPlayerObject()) << lines;
        EXPECT_TRUE(net.words.empty()) << lines;
      }
    }
  });
}

}  // namespace

namespace {

// Where the unit of a peer's image starts is read from its record, the position it was saved at:
// the arena's fighter moved to (123.5, 456.25, -789). A record cut before its position, an image
// without the object stream and bytes that are no image give none.
TEST_F(network_images_test, TheStartOfAnAnnouncedUnitIsWhereItsRecordStood)
{
  useShippedMission();
  bool played = false;
  playLevel("levels/arena/arena.lua", [&](state_game_c& _level) {
    game_object_c* player = _level.getPlayerObject();
    ASSERT_NE(nullptr, player);
    played = true;
    quiet_net_c net(1);
    session_settings_s settings;
    settings.mode = 1;
    settings.gameName = "arena";
    level_multiplayer_c bridge(_level, net, settings, links());
    player->setPosition(vec3_c(123.5f, 456.25f, -789.0f));
    const std::vector<uint8_t> image = level_multiplayer_c::objectImage(*player);
    vec3_c start(0, 0, 0);
    std::string script;
    ASSERT_TRUE(bridge.startOf(image, start, script));
    EXPECT_EQ("planes/demo_fighter.lua", script);
    EXPECT_FLOAT_EQ(123.5f, start.x);
    EXPECT_FLOAT_EQ(456.25f, start.y);
    EXPECT_FLOAT_EQ(-789.0f, start.z);

    save_archive_c archive;
    archive.readImage(image.data(), image.size());
    const std::string record = archive.getText("ala");
    const size_t name = record.find("\"planes/demo_fighter.lua\"");
    ASSERT_NE(std::string::npos, name);
    save_archive_c cut, other;
    cut.setText("ala", record.substr(0, name + 30));
    other.setText("objects", record);
    const std::vector<uint8_t> bad[] = {imageOf(cut), imageOf(other), std::vector<uint8_t>(40, 'x')};
    for (const std::vector<uint8_t>& b : bad) EXPECT_FALSE(bridge.startOf(b, start, script)) << b.size();
  });
  EXPECT_TRUE(played);
}

}  // namespace
