// A host's session over the real transport on 127.0.0.1, against scripted peers that speak the
// game messages byte by byte: the join, a fighter that becomes a ghost and moves, hostile bodies
// and a flood that the host's checks stop before anything is relayed, and a peer that leaves.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>

#include "app/net/net_clock.h"
#include "game/mission/multiplayer/multiplayer_session.h"
#include "tests/app/net/net_test_support.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

using namespace game_message;

namespace {

// The threads of this process.
std::set<long> processThreads()
{
  std::set<long> threads;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') threads.insert(std::strtol(entry->d_name, nullptr, 10));
    closedir(tasks);
  }
  return threads;
}

// A thread that takes the signal sleeps this long in its handler: held up as a thread of a process
// the system does not schedule for a while.
constexpr int HOLD_SECONDS = 3;
constexpr int HOLD_SIGNAL = SIGUSR2;

void holdThread(int)
{
  timespec left{HOLD_SECONDS, 0};
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

class loopback_session_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    useTestNetworkSettings();
    hostNet.open(1);
    session_settings_s settings;
    settings.mode = 1;
    settings.sessionName = "arena";
    settings.maxPlayers = 4;
    settings.gameName = "arena";
    settings.limit = 10;
    const std::set<long> before = processThreads();
    session = std::make_unique<multiplayer_session_c>(hostNet, level, settings);
    level.session = session.get();
    for (long thread : processThreads())
      if (before.count(thread) == 0) hostThreads.push_back(thread);
    ASSERT_NE(0, hostNet.hostPort());
    // The host joined its own session as its first player before anything else.
    ASSERT_NE(0, hostNet.getOwnId());
    ASSERT_NE(nullptr, hostNet.findPlayer(hostNet.getOwnId()));
  }
  void TearDown() override { setNetClock(nullptr); }

  bool pump(const std::function<bool()>& _done, int _ms = 4000)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      session->update(0.002);
      for (test_peer_c* p : peers) p->net.update(0.002f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void join(test_peer_c& _peer, const char* _name)
  {
    peers.push_back(&_peer);
    _peer.net.connect("127.0.0.1:" + std::to_string(hostNet.hostPort()));
    ASSERT_TRUE(pump([&] { return _peer.count(7) > 0; }));
    _peer.net.join(_name);
    ASSERT_TRUE(pump([&] { return _peer.net.getOwnId() != 0 && _peer.count(3) > 0; }));
  }
  void relay(test_peer_c& _peer, int _type, const net_message_c& _body)
  {
    _peer.net.send(wordOf(_type), _body, true, false, false);
  }

  test_level_c level;
  GameNetManager hostNet;
  std::unique_ptr<multiplayer_session_c> session;
  std::vector<test_peer_c*> peers;
  // The threads the host's session started: its network layer's.
  std::vector<long> hostThreads;
};

}  // namespace

TEST_F(loopback_session_test, APeersFighterBecomesAGhostAndHostileBodiesStopAtTheHost) {
  level.projectiles = 1;
  test_peer_c red, blue;
  join(red, "Red");
  join(blue, "Blue");
  const int16_t redId = int16_t(red.net.getOwnId());

  // The join answer carries the level image.
  net_message_c empty;
  red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  net_message_c answer;
  const std::vector<uint8_t>& bytes = red.last(JOIN_ANSWER)->payload;
  answer.appendBytes(bytes.data(), bytes.size());
  join_answer_s parsed;
  const char* why = nullptr;
  ASSERT_TRUE(read(answer, parsed, why));
  EXPECT_EQ("arena", parsed.gameName);
  EXPECT_EQ(level.levelImage, parsed.image);

  // Its fighter: a named ghost here, relayed to the other peer.
  object_announce_s announce;
  announce.sender = announce.owner = redId;
  announce.uid = 500;
  announce.image = alaImage("4 500 " + std::to_string(redId) + " Red");
  net_message_c body;
  ASSERT_TRUE(write(body, announce));
  relay(red, OBJECT_ANNOUNCE, body);
  ASSERT_TRUE(pump([&] { return level.findObject(500) != nullptr && blue.count(OBJECT_ANNOUNCE) > 0; }));
  ASSERT_NE(nullptr, session->findRecord(redId));
  EXPECT_EQ("Red", session->findRecord(redId)->name);

  // Its unit state moves the ghost: a new unit moves no faster than it flies (1000 a second here),
  // and an honest peer's first state comes a frame or more after its announcement.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  unit_state_s state;
  state.sender = redId;
  state.uid = 500;
  state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30);
  state.energy = 50;
  write(body, state);
  relay(red, UNIT_STATE, body);
  ASSERT_TRUE(pump([&] { return level.findObject(500)->getTransformation().y == 20.0f && blue.count(UNIT_STATE) > 0; }));

  // Hostile bodies: another sender, a time message, a NaN matrix. None reaches the other peer.
  const size_t relayedBefore = blue.count(UNIT_STATE);
  const size_t dropsBefore = session->droppedCount();
  unit_state_s forged = state;
  forged.sender = int16_t(blue.net.getOwnId());
  write(body, forged);
  relay(red, UNIT_STATE, body);
  unit_state_s broken = state;
  broken.transform.y = std::nanf("");
  write(body, broken);
  relay(red, UNIT_STATE, body);
  time_s time;
  time.sender = redId;
  write(body, time);
  red.net.send(wordOf(TIME), body, false, false, false);
  ASSERT_TRUE(pump([&] { return session->droppedCount() >= dropsBefore + 3; }));
  pump([] { return false; }, 200);
  EXPECT_EQ(relayedBefore, blue.count(UNIT_STATE));
  EXPECT_EQ(0, blue.count(TIME));
  EXPECT_FLOAT_EQ(20.0f, level.findObject(500)->getTransformation().y);

  // A flood of unit states is cut to its bucket before the relay: the fighter's burst, whatever
  // its loadout may have alive.
  write(body, state);
  const size_t burst = size_t(multiplayer_session_c::RELAY_BURST);
  for (int i = 0; i < 200; ++i) relay(red, UNIT_STATE, body);
  // The bucket fills with the session's own time; on a busy machine the last of the burst may
  // still be on its way, so the burst is waited for before the rest is given time to show.
  EXPECT_TRUE(pump([&] { return blue.count(UNIT_STATE) - relayedBefore >= burst; }));
  pump([] { return false; }, 500);
  const size_t relayed = blue.count(UNIT_STATE) - relayedBefore;
  EXPECT_GE(relayed, burst);
  EXPECT_LT(relayed, size_t(100));

  // Red leaves: its objects die, its record goes, the other peer hears 270.
  red.net.close();
  ASSERT_TRUE(pump([&] { return blue.count(PLAYER_LEFT) > 0; }));
  EXPECT_TRUE(level.units[500]->isKilled());
  EXPECT_EQ(nullptr, session->findRecord(redId));
  EXPECT_EQ(uint16_t(redId), payloadU16(*blue.last(PLAYER_LEFT), 0));
  peers.clear();
}

// What the host's own units send relayed (their unit state, firing, shots, flight state and
// announcements) reaches the peers and comes back to the host through its local delivery, where it
// is neither applied nor counted or logged as a dropped message.
TEST_F(loopback_session_test, TheHostsOwnRelayedMessagesReachThePeersAndAreNotDroppedAtHome) {
  test_peer_c red;
  join(red, "Red");
  const int16_t hostId = int16_t(hostNet.getOwnId());
  test_unit_c* fighter = level.add(700, OBJ_PLAYER_FIGHTER, hostId, "Host");
  level.lines.clear();
  const size_t drops = session->droppedCount();

  unit_state_s state;
  state.sender = hostId;
  state.uid = 700;
  state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3);
  state.energy = 40;
  net_message_c body;
  write(body, state);
  hostNet.send(wordOf(UNIT_STATE), body, true, false, false);
  unit_value_s firing;
  firing.sender = hostId;
  firing.uid = 700;
  firing.value = 1;
  writeFiring(body, firing);
  hostNet.send(wordOf(FIRING), body, true, false, false);
  bullet_fired_s shot;
  shot.sender = hostId;
  shot.bulletType = 1;
  shot.shooter = 700;
  write(body, shot);
  hostNet.send(wordOf(BULLET_FIRED), body, true, false, false);
  ASSERT_TRUE(pump([&] {
    return red.count(UNIT_STATE) > 0 && red.count(FIRING) > 0 && red.count(BULLET_FIRED) > 0;
  }));
  pump([] { return false; }, 200);
  EXPECT_EQ(drops, session->droppedCount());
  EXPECT_TRUE(level.lines.empty()) << level.lines.front();
  // Nothing of it was applied here: the unit keeps its state, no shot was fired again.
  EXPECT_FLOAT_EQ(100.0f, fighter->getEnergy());
  EXPECT_TRUE(level.shots.empty());
  peers.clear();
}

// An honest peer's fighter sends its unit state every 0.09 s while the host's network thread is held
// up for 3 s (the host's process not scheduled on a loaded machine): the states that waited are
// read at once, yet they came at the fighter's pace, and the host refuses none of them; the last
// one moves the ghost and reaches the other peer.
TEST_F(loopback_session_test, AnHonestStreamThatWaitedForAHeldUpHostIsNotRefused) {
  ASSERT_EQ(1u, hostThreads.size()) << "the host's network thread was not found";
  // Connections outlast the hold, as the game's do (its layer waits 10 s for a silent peer).
  useTestNetworkSettings(10000);
  test_peer_c red, blue;
  join(red, "Red");
  join(blue, "Blue");
  const int16_t redId = int16_t(red.net.getOwnId());
  net_message_c empty;
  red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  object_announce_s announce;
  announce.sender = announce.owner = redId;
  announce.uid = 500;
  announce.image = alaImage("4 500 " + std::to_string(redId) + " Red");
  net_message_c body;
  ASSERT_TRUE(write(body, announce));
  relay(red, OBJECT_ANNOUNCE, body);
  ASSERT_TRUE(pump([&] { return level.findObject(500) != nullptr && blue.count(OBJECT_ANNOUNCE) > 0; }));

  std::vector<std::string> transportLines;
  hostNet.setLogCallback([](int, const char* _line, void* _user) {
    static_cast<std::vector<std::string>*>(_user)->push_back(_line);
  }, &transportLines);
  struct sigaction hold {}, previous {};
  hold.sa_handler = &holdThread;
  sigemptyset(&hold.sa_mask);
  ASSERT_EQ(0, sigaction(HOLD_SIGNAL, &hold, &previous));
  const size_t drops = session->droppedCount();
  const size_t relayedBefore = blue.count(UNIT_STATE);
  level.lines.clear();

  // 9 s of the fighter's states, the host's thread held from the 2nd second to the 5th.
  unit_state_s state;
  state.sender = redId;
  state.uid = 500;
  state.energy = 100;
  const auto start = std::chrono::steady_clock::now();
  auto sentAt = start - std::chrono::seconds(1);
  bool held = false;
  int sent = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(9)) {
    const auto now = std::chrono::steady_clock::now();
    if (!held && now - start >= std::chrono::seconds(2)) {
      held = true;
      ASSERT_EQ(0, syscall(SYS_tgkill, getpid(), hostThreads.front(), HOLD_SIGNAL));
    }
    if (now - sentAt >= std::chrono::milliseconds(90)) {
      sentAt = now;
      ++sent;
      state.transform = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 400, float(sent));
      write(body, state);
      relay(red, UNIT_STATE, body);
    }
    session->update(0.002);
    red.net.update(0.002f);
    blue.net.update(0.002f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The last state reaches the ghost and the other peer (sent again at the same pace: the layer
  // may drop an unreliable state of a connection that looked lost while the host was held up).
  EXPECT_TRUE(pump([&] {
    if (std::chrono::steady_clock::now() - sentAt >= std::chrono::milliseconds(90)) {
      sentAt = std::chrono::steady_clock::now();
      relay(red, UNIT_STATE, body);
    }
    return level.findObject(500)->getTransformation().z == float(sent) && blue.count(UNIT_STATE) > relayedBefore;
  }, 20000)) << "the ghost is at " << level.findObject(500)->getTransformation().z << " of " << sent << ", "
             << blue.count(UNIT_STATE) - relayedBefore << " relayed";
  pump([] { return false; }, 300);
  sigaction(HOLD_SIGNAL, &previous, nullptr);
  hostNet.setLogCallback(nullptr, nullptr);
  EXPECT_EQ(drops, session->droppedCount());
  for (const std::string& line : transportLines) EXPECT_EQ(std::string::npos, line.find("Dropped")) << line;
  EXPECT_TRUE(level.lines.empty()) << level.lines.front();
  peers.clear();
  useTestNetworkSettings();
}

// The host's second match on the same network, as the menus host again after the first one ended:
// the host joins it as its first player again, and a joiner's request is answered, never taken for
// the host's own (the session hands out its ids from the start again).
TEST_F(loopback_session_test, TheHostsSecondMatchOnTheSameNetworkTakesAJoiner) {
  for (int match = 1; match <= 2; ++match) {
    SCOPED_TRACE("match " + std::to_string(match));
    if (match == 2) {
      // The first match ends: its session closes the network, the menus go on updating it.
      session.reset();
      for (test_peer_c* p : peers) p->net.close();
      peers.clear();
      for (int update = 0; update < 20; ++update) hostNet.update(0.002f);
      EXPECT_EQ(0, hostNet.getOwnId());
      session_settings_s settings;
      settings.mode = 1;
      settings.sessionName = "arena";
      settings.maxPlayers = 4;
      settings.gameName = "arena";
      settings.limit = 10;
      session = std::make_unique<multiplayer_session_c>(hostNet, level, settings);
      level.session = session.get();
      ASSERT_NE(0, hostNet.getOwnId());
      ASSERT_NE(nullptr, hostNet.findPlayer(hostNet.getOwnId()));
    }
    test_peer_c red;
    join(red, "Red");
    EXPECT_NE(hostNet.getOwnId(), red.net.getOwnId());
    net_message_c empty;
    red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
    EXPECT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
    EXPECT_EQ(0u, linesWith(level.lines, "Dropped")) << level.lines.front();
    peers.clear();
  }
}

TEST(loopback_client_test, AClientJoinsAScriptedHostPlaysAndLeaves) {
  useTestNetworkSettings();
  test_peer_c host;
  host.net.host("arena", 4, 0, 0);
  host.net.join("Host");
  test_level_c level;
  GameNetManager clientNet;
  clientNet.open(1);
  session_settings_s settings;
  settings.mode = 2;
  settings.address = "127.0.0.1:" + std::to_string(host.net.hostPort());
  auto session = std::make_unique<multiplayer_session_c>(clientNet, level, settings);
  level.session = session.get();
  auto pump = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    while (std::chrono::steady_clock::now() < deadline) {
      session->update(0.002);
      host.net.update(0.002f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };

  // Connected, named and accepted, the client asks to join.
  ASSERT_TRUE(pump([&] { return host.count(JOIN_REQUEST) > 0; }));
  const uint16_t clientId = clientNet.getOwnId();
  net_player_c* client = host.net.findPlayer(clientId);
  ASSERT_NE(nullptr, client);
  EXPECT_EQ("Ace", client->name);

  // The answer brings the level; the fighter spawns at the next point and is announced.
  join_answer_s answer;
  answer.gameName = "arena";
  answer.limitType = 1;
  answer.limit = 5;
  answer.spawnCentre = vec3_c(0, 300, 0);
  answer.spawnCounter = 0;
  answer.image = alaImage("level");
  net_message_c body;
  ASSERT_TRUE(write(body, answer));
  host.net.sendTo(client, wordOf(JOIN_ANSWER), body, false, false);
  ASSERT_TRUE(pump([&] { return session->isJoined() && host.count(OBJECT_ANNOUNCE) > 0; }));
  EXPECT_EQ(1, level.loads);
  ASSERT_NE(nullptr, level.followed);
  EXPECT_EQ(1, session->getSpawnCounter());
  // Spawn point 1 lies opposite point 0: south of the centre.
  EXPECT_NEAR(300.0f, level.followed->getPosition().z, 1e-3f);

  // A hit delivery lowers the fighter's energy.
  hit_s hit;
  hit.owner = int16_t(clientId);
  hit.uid = level.followed->getUID();
  hit.damage = 10;
  write(body, hit);
  host.net.sendTo(client, wordOf(HIT_DELIVERY), body, false, false);
  ASSERT_TRUE(pump([&] { return level.followed->getEnergy() < 100.0f; }));
  EXPECT_FLOAT_EQ(90.0f, level.followed->getEnergy());

  // The host's clock and the end of the match.
  time_s time;
  time.sender = int16_t(host.net.getOwnId());
  time.networkTime = 500.0f;
  write(body, time);
  host.net.sendTo(client, wordOf(TIME), body, false, false);
  ASSERT_TRUE(pump([&] { return clientNet.getTime() >= 500.0f; }));
  match_over_s over;
  over.sender = int16_t(host.net.getOwnId());
  write(body, over);
  host.net.sendTo(client, wordOf(MATCH_OVER), body, false, false);
  ASSERT_TRUE(pump([&] { return session->isGameOver(); }));

  // Deleting the session closes the client's network: the host sees it leave.
  session.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
  while (host.count(4) == 0 && std::chrono::steady_clock::now() < deadline) {
    host.net.update(0.002f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(host.count(4), 0u);
  setNetClock(nullptr);
}

// The end of a match as a client sees it: the host's end turns its board to the final one, which
// lists up to ten players instead of three while the player flies; when the host then closes the
// session, the match stays over and the final board stays, without this machine's own player, who
// left the session with it.
TEST(loopback_client_test, TheFinalBoardStaysWhenTheHostClosesAfterTheMatch) {
  useTestNetworkSettings();
  test_peer_c host;
  host.net.host("arena", 8, 0, 0);
  host.net.join("Host");
  test_level_c level;
  GameNetManager clientNet;
  clientNet.open(1);
  session_settings_s settings;
  settings.mode = 2;
  settings.address = "127.0.0.1:" + std::to_string(host.net.hostPort());
  auto session = std::make_unique<multiplayer_session_c>(clientNet, level, settings);
  // Four more players of the session, joined through the host's transport: it tells the client of
  // each of them, and a client makes the fighters of its session's players only.
  std::vector<std::unique_ptr<test_peer_c>> others;
  level.session = session.get();
  auto pump = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(8000);
    while (std::chrono::steady_clock::now() < deadline) {
      session->update(0.01);
      host.net.update(0.01f);
      for (auto& other : others) other->net.update(0.01f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  auto rows = [&] { return std::count(session->getText(1).begin(), session->getText(1).end(), '\n'); };
  ASSERT_TRUE(pump([&] { return host.count(JOIN_REQUEST) > 0; }));
  net_player_c* client = host.net.findPlayer(clientNet.getOwnId());
  ASSERT_NE(nullptr, client);
  join_answer_s answer;
  answer.gameName = "arena";
  answer.limitType = multiplayer_session_c::TIME_LIMIT;
  answer.limit = 10;
  answer.image = alaImage("level");
  net_message_c body;
  ASSERT_TRUE(write(body, answer));
  host.net.sendTo(client, wordOf(JOIN_ANSWER), body, false, false);
  ASSERT_TRUE(pump([&] { return session->isJoined(); }));
  for (int i = 0; i < 4; ++i) {
    others.emplace_back(new test_peer_c);
    others.back()->net.connect(settings.address);
    ASSERT_TRUE(pump([&] { return others.back()->count(7) > 0; })) << i;
    others.back()->net.join(("P" + std::to_string(i)).c_str());
    ASSERT_TRUE(pump([&] { return others.back()->net.getOwnId() != 0; })) << i;
  }
  ASSERT_TRUE(pump([&] { return std::all_of(others.begin(), others.end(), [&](const std::unique_ptr<test_peer_c>& _o) {
    return clientNet.findPlayer(_o->net.getOwnId()) != nullptr;
  }); }));
  // Their fighters, as the host announces those already there.
  for (const auto& peer : others) {
    const int16_t other = int16_t(peer->net.getOwnId());
    object_announce_s announce;
    announce.sender = int16_t(host.net.getOwnId());
    announce.owner = other;
    announce.uid = uint32_t(600 + other);
    announce.image = alaImage("4 " + std::to_string(announce.uid) + " " + std::to_string(other) + " P" +
                              std::to_string(other));
    ASSERT_TRUE(write(body, announce));
    host.net.sendTo(client, wordOf(OBJECT_ANNOUNCE), body, false, false);
  }
  ASSERT_TRUE(pump([&] { return session->getPlayers().size() == 5u && rows() == 3; })) << session->getText(1);
  EXPECT_FALSE(session->update(0.01));

  match_over_s over;
  over.sender = int16_t(host.net.getOwnId());
  over.reason = END_TIME;
  write(body, over);
  host.net.sendTo(client, wordOf(MATCH_OVER), body, false, false);
  ASSERT_TRUE(pump([&] { return session->isGameOver() && rows() == 5; })) << session->getText(1);
  EXPECT_NE(std::string::npos, session->getText(1).find("Ace"));

  host.net.close();
  ASSERT_TRUE(pump([&] { return session->isClosed(); }));
  EXPECT_TRUE(session->update(0.01));
  EXPECT_TRUE(session->isGameOver());
  EXPECT_EQ(4, rows()) << session->getText(1);
  EXPECT_EQ(std::string::npos, session->getText(1).find("Ace")) << session->getText(1);
  session.reset();
}

// A host that claims 4000 seats and names _announced made-up players, each with a fighter, to a
// client session whose settings say _maxPlayers (and the menus' 32 at most): the players the
// client keeps, their records and the units made of them; each counted once the host's clock
// behind them has arrived.
struct roster_flood_s {
  size_t players = 0, records = 0, units = 0;
};
roster_flood_s floodClientRoster(int _announced, int _maxPlayers)
{
  useTestNetworkSettings();
  roster_flood_s seen;
  test_peer_c host;
  host.net.host("arena", 4000, 0, 0);
  host.net.join("Host");
  test_level_c level;
  GameNetManager clientNet;
  clientNet.open(1);
  session_settings_s settings;
  settings.mode = 2;
  settings.maxPlayers = _maxPlayers;
  settings.address = "127.0.0.1:" + std::to_string(host.net.hostPort());
  auto session = std::make_unique<multiplayer_session_c>(clientNet, level, settings);
  level.session = session.get();
  auto pump = [&](const std::function<bool()>& _done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30000);
    while (std::chrono::steady_clock::now() < deadline) {
      session->update(0.01);
      host.net.update(0.01f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  EXPECT_TRUE(pump([&] { return host.count(JOIN_REQUEST) > 0; }));
  net_player_c* client = host.net.findPlayer(clientNet.getOwnId());
  EXPECT_NE(nullptr, client);
  if (!client) return seen;
  join_answer_s answer;
  answer.gameName = "arena";
  answer.limitType = multiplayer_session_c::TIME_LIMIT;
  answer.limit = 10;
  answer.image = alaImage("level");
  net_message_c body;
  EXPECT_TRUE(write(body, answer));
  host.net.sendTo(client, wordOf(JOIN_ANSWER), body, false, false);
  EXPECT_TRUE(pump([&] { return session->isJoined(); }));
  for (int i = 0; i < _announced; ++i) {
    const uint16_t id = uint16_t(1000 + i);
    net_message_c named;
    named.appendString("Ghost" + std::to_string(i));
    named.writeShort(id);
    host.net.sendTo(client, net_word::no_time | 2, named, false, false);
    object_announce_s announce;
    announce.sender = int16_t(host.net.getOwnId());
    announce.owner = int16_t(id);
    announce.uid = 5000u + id;
    announce.image = alaImage("4 " + std::to_string(announce.uid) + " " + std::to_string(id) + " Ghost");
    EXPECT_TRUE(write(body, announce));
    host.net.sendTo(client, wordOf(OBJECT_ANNOUNCE), body, false, false);
  }
  time_s time;
  time.sender = int16_t(host.net.getOwnId());
  time.networkTime = 500.0f;
  write(body, time);
  host.net.sendTo(client, wordOf(TIME), body, false, false);
  EXPECT_TRUE(pump([&] { return clientNet.getTime() >= 500.0f; }));
  seen.players = clientNet.group(0).size();
  seen.records = session->getPlayers().size();
  seen.units = level.units.size();
  session.reset();
  return seen;
}

// Whatever the host claims, a client keeps no more players, records and fighters than the larger
// of its settings' limit and the menus' 32, the most a session made by the menus seats; an honest
// session of that size is kept whole. The host and the client are two of the players; the host,
// which made no fighter, has no record here, and the client's own fighter is one of the units.
TEST(loopback_client_test, AHostClaimingThousandsOfSeatsGetsNoMorePlayersOrFightersKeptThanTheClientsOwnLimit)
{
  struct case_s {
    int announced, maxPlayers;
    size_t players, records, units;
  };
  const case_s cases[] = {
      {1000, 16, 32, 31, 31},  // the menus' maximum bounds a hostile roster
      {30, 16, 32, 31, 31},    // an honest session of the menus' 32 seats is whole
      {1000, 40, 40, 39, 39},  // settings above the menus' maximum are the bound
      {5, 0, 7, 6, 6},
  };
  for (const case_s& c : cases) {
    const roster_flood_s seen = floodClientRoster(c.announced, c.maxPlayers);
    EXPECT_EQ(c.players, seen.players) << c.announced << "/" << c.maxPlayers;
    EXPECT_EQ(c.records, seen.records) << c.announced << "/" << c.maxPlayers;
    EXPECT_EQ(c.units, seen.units) << c.announced << "/" << c.maxPlayers;
  }
}

// A team game on 127.0.0.1 with the host's session, a client's session (Blue) and a scripted peer
// (Red) that forges. Red's 261 about its own fighter names Blue, then the host, as its killer,
// with their sides turned and a million kills: every machine takes the death, and the kill only
// when the host saw the named killer's hit reach the fighter, never the sides or the numbers, and
// the host logs the message as refused in part. An honest kill counts once on every machine. The messages of an honest game (the joins, the
// announcements, a flight state, the kill, a hit that arrives after its target went down) leave
// no "Dropped" line on the host; a forged hit request does.
TEST(loopback_match_test, AForgedKillMovesOnlyWhatTheHostCanVouchForAndAnHonestKillCountsOnceEverywhere) {
  useTestNetworkSettings();
  // The clock moves when the test moves it: Red's next fighter comes after the respawn delay.
  struct clock_guard_s {
    manual_net_clock_c clock;
    clock_guard_s() { setNetClock(&clock); }
    ~clock_guard_s() { setNetClock(nullptr); }
  } time;
  test_level_c hostLevel, blueLevel;
  hostLevel.nextUid = 1000;
  blueLevel.nextUid = 3000;
  GameNetManager hostNet, blueNet;
  hostNet.open(1);
  blueNet.open(1);
  session_settings_s settings;
  settings.mode = 1;
  settings.sessionName = settings.gameName = "arena";
  settings.maxPlayers = 4;
  settings.gameType = multiplayer_session_c::TEAM_GAME;
  settings.limitType = multiplayer_session_c::KILL_LIMIT;
  settings.limit = 10;
  auto host = std::make_unique<multiplayer_session_c>(hostNet, hostLevel, settings);
  hostLevel.session = host.get();
  const int16_t hostId = int16_t(hostNet.getOwnId());
  game_object_c* hostFighter = hostLevel.spawnSelectedPlane();
  ASSERT_NE(nullptr, hostFighter);

  test_peer_c red;
  std::unique_ptr<multiplayer_session_c> blue;
  auto pump = [&](const std::function<bool()>& _done, int _ms = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      host->update(0.002);
      if (blue) blue->update(0.002);
      red.net.update(0.002f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  const std::string address = "127.0.0.1:" + std::to_string(hostNet.hostPort());

  // Red joins by hand and announces its fighter on the side the host gives it.
  red.net.connect(address);
  ASSERT_TRUE(pump([&] { return red.count(7) > 0; }));
  red.net.join("Red");
  ASSERT_TRUE(pump([&] { return red.net.getOwnId() != 0; }));
  const int16_t redId = int16_t(red.net.getOwnId());
  net_message_c body;
  red.net.send(wordOf(JOIN_REQUEST), body, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  // Red's fighter as its owner announces it, with Red's deaths so far.
  auto announceRed = [&](uint32_t _uid, int _deaths) {
    if (_deaths > 0) time.clock.advance(multiplayer_session_c::RESPAWN_DELAY);
    // Red's fighter before went down with its kill, as a real ghost does on its 201.
    for (test_level_c* l : {&hostLevel, &blueLevel})
      for (auto& unit : l->units)
        if (unit.second->getOwnerID() == redId) unit.second->kill();
    object_announce_s announce;
    announce.sender = announce.owner = redId;
    announce.uid = _uid;
    announce.sideSign = -1;
    announce.deaths = _deaths;
    announce.image = alaImage("4 " + std::to_string(_uid) + " " + std::to_string(redId) + " Red");
    net_message_c m;
    ASSERT_TRUE(write(m, announce));
    red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
    ASSERT_TRUE(pump([&] { return hostLevel.findObject(_uid) && (!blue || blueLevel.findObject(_uid)); }));
  };
  ASSERT_NO_FATAL_FAILURE(announceRed(2000, 0));

  // Blue joins through its session: the level, its fighter, the fighters already there.
  settings.mode = 2;
  settings.address = address;
  blue = std::make_unique<multiplayer_session_c>(blueNet, blueLevel, settings);
  blueLevel.session = blue.get();
  ASSERT_TRUE(pump([&] {
    return blue->isJoined() && hostLevel.findObject(3000) && blueLevel.findObject(1000) && blueLevel.findObject(2000);
  }));
  const int16_t blueId = int16_t(blueNet.getOwnId());
  game_object_c* blueFighter = blueLevel.findObject(3000);
  ASSERT_NE(nullptr, blueFighter);

  // Its fighter takes off: a flight state, relayed.
  unit_value_s flight;
  flight.sender = blueId;
  flight.uid = 3000;
  flight.value = 0;
  writeValue(body, flight);
  blueNet.send(wordOf(FLIGHT_STATE), body, true, false, false);
  ASSERT_TRUE(pump([&] { return red.count(FLIGHT_STATE) > 0; }));

  // Sides: the host and Blue on side true, Red on side false, on both sessions.
  for (multiplayer_session_c* s : {host.get(), blue.get()}) {
    ASSERT_TRUE(s->findRecord(hostId) && s->findRecord(redId) && s->findRecord(blueId));
    EXPECT_TRUE(s->findRecord(hostId)->side);
    EXPECT_FALSE(s->findRecord(redId)->side);
    EXPECT_TRUE(s->findRecord(blueId)->side);
  }

  auto forge = [&](const kill_s& _kill) {
    net_message_c m;
    write(m, _kill);
    red.net.send(wordOf(KILL), m, true, false, false);
  };
  const std::string refused = "Game message 261 of player " + std::to_string(redId) + " refused in part";
  // Red's fighter is down; Red names Blue its killer, on Red's side, with a million kills, and
  // itself on the other side with 50 kills. No hit of Blue's reached it: the death counts, with no
  // killer, here and on Blue's machine.
  forge(killOf(redId, 2000, true, 50, 7, 3000, false, 1000000, 9));
  ASSERT_TRUE(pump([&] { return linesWith(hostLevel.lines, refused) == 1 && linesWith(blueLevel.lines, refused) == 1; }));
  for (multiplayer_session_c* s : {host.get(), blue.get()}) {
    EXPECT_TRUE(s->findRecord(blueId)->side);
    EXPECT_EQ(0, s->findRecord(blueId)->kills);
    EXPECT_EQ(0, s->findRecord(blueId)->deaths);
    EXPECT_FALSE(s->findRecord(redId)->side);
    EXPECT_EQ(0, s->findRecord(redId)->kills);
    EXPECT_EQ(1, s->findRecord(redId)->deaths);
    EXPECT_TRUE(s->getLocalSide());
  }
  // Blue's fighter stays a friend of the host, the host's a friend of Blue.
  EXPECT_EQ(1, hostLevel.findObject(3000)->getIFF());
  EXPECT_EQ(1, blueLevel.findObject(1000)->getIFF());

  // Red's next fighter names the host's fighter its killer, on Red's side; the host's units hit it.
  ASSERT_NO_FATAL_FAILURE(announceRed(2001, 1));
  host->noteHit(2001);
  forge(killOf(redId, 2001, false, 0, 2, hostFighter->getUID(), false, 1000000, 9));
  ASSERT_TRUE(pump([&] { return linesWith(hostLevel.lines, refused) == 2 && linesWith(blueLevel.lines, refused) == 2; }));
  for (multiplayer_session_c* s : {host.get(), blue.get()}) {
    EXPECT_TRUE(s->findRecord(hostId)->side);
    EXPECT_EQ(1, s->findRecord(hostId)->kills);
    EXPECT_EQ(2, s->findRecord(redId)->deaths);
  }
  EXPECT_TRUE(host->getLocalSide());
  EXPECT_EQ(1, hostFighter->getIFF());
  EXPECT_EQ(-1, hostLevel.findObject(2001)->getIFF());
  EXPECT_FALSE(host->isGameOver());

  // An honest kill: Blue's fighter shot down by Red's third, as Blue's machine reports it after
  // Red's hit, the whole of its energy, reached it through the host.
  ASSERT_NO_FATAL_FAILURE(announceRed(2002, 2));
  hit_s shot;
  shot.owner = blueId;
  shot.uid = 3000;
  shot.damage = 100;
  shot.shooter = 2002;
  write(body, shot);
  red.net.send(wordOf(HIT_REQUEST), body, false, false, false);
  ASSERT_TRUE(pump([&] { return !static_cast<test_unit_c*>(blueFighter)->hits.empty(); }));
  const size_t hostLines = hostLevel.lines.size(), blueLines = blueLevel.lines.size();
  blue->reportKill(blueFighter, blueLevel.findObject(2002));
  ASSERT_TRUE(pump([&] { return host->findRecord(blueId)->deaths == 1; }));
  for (multiplayer_session_c* s : {host.get(), blue.get()}) {
    EXPECT_EQ(1, s->findRecord(redId)->kills);
    EXPECT_EQ(1, s->findRecord(blueId)->deaths);
    EXPECT_EQ(0, s->findRecord(blueId)->kills);
  }
  EXPECT_EQ(blueLines, blueLevel.lines.size());
  // The ghost went down with the message (as a real ghost does on its 201); a hit that Red's
  // bullets still made on it comes late: it changes nothing and is no refusal.
  ASSERT_FALSE(hostLevel.units[3000]->messages.empty());
  EXPECT_EQ(201, hostLevel.units[3000]->messages.back().first);
  hostLevel.units[3000]->kill();
  const size_t drops = host->droppedCount();
  const size_t blueHits = static_cast<test_unit_c*>(blueFighter)->hits.size();
  hit_s hit;
  hit.owner = blueId;
  hit.uid = 3000;
  hit.damage = 5;
  write(body, hit);
  red.net.send(wordOf(HIT_REQUEST), body, false, false, false);

  // A hit request naming Blue as the owner of the host's fighter is a forgery: refused, logged.
  hit.uid = hostFighter->getUID();
  write(body, hit);
  red.net.send(wordOf(HIT_REQUEST), body, false, false, false);
  ASSERT_TRUE(pump([&] { return linesWith(hostLevel.lines, "Dropped game message 265: owner does not own the unit") == 1; }));
  EXPECT_EQ(hostLines + 1, hostLevel.lines.size());
  EXPECT_EQ(drops + 1, host->droppedCount());
  EXPECT_EQ(blueHits, static_cast<test_unit_c*>(blueFighter)->hits.size());
  EXPECT_FLOAT_EQ(100.0f, hostFighter->getEnergy());
  EXPECT_TRUE(static_cast<test_unit_c*>(hostFighter)->hits.empty());

  blue.reset();
  host.reset();
  setNetClock(nullptr);
}

// Honest missiles on 127.0.0.1: the host's session, a client's session (Blue) and a scripted peer
// (Red) whose fighter carries a missile of 100 with a blast of 30. Red launches a missile beside
// its fighter, flies it to its target and names it as the shooter of its blast: each unit the
// explosion catches takes the whole blast, once, however many times a frame names it; the host
// names Red's fighter as the shooter on the way out, so the death each owner reports scores for
// Red on both machines. A missile kill of Blue's fighter; a burst of 20 blasts on the host's; one
// blast that catches both.
TEST(loopback_match_test, AnHonestMissilesBlastLandsInFullOnEveryUnitItCatchesAndScoresEverywhere) {
  useTestNetworkSettings();
  struct case_s {
    const char* name;
    bool host, blue;  // the units its blast names
    int blasts;       // on each of them in one frame
  } const cases[] = {
      {"a missile kill", false, true, 1},
      {"a close burst", true, false, 20},
      {"a blast that catches two units", true, true, 1},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    manual_net_clock_c clock;
    setNetClock(&clock);
    test_level_c hostLevel, blueLevel;
    hostLevel.nextUid = 1000;
    blueLevel.nextUid = 3000;
    for (test_level_c* l : {&hostLevel, &blueLevel}) {
      l->loadout = fighter_loadout_s{230.0f, 10.0f, {{OBJ_MISSILE, 350.0f, 100.0f, 30.0f}}};
      l->loadout.launchDamagePerSecond = 50.0f;
      l->hitDamage = 100.0f;
    }
    GameNetManager hostNet, blueNet;
    hostNet.open(1);
    blueNet.open(1);
    session_settings_s settings;
    settings.mode = 1;
    settings.sessionName = settings.gameName = "arena";
    settings.maxPlayers = 4;
    settings.limit = 10;
    auto host = std::make_unique<multiplayer_session_c>(hostNet, hostLevel, settings);
    hostLevel.session = host.get();
    test_unit_c* hostFighter = static_cast<test_unit_c*>(hostLevel.spawnSelectedPlane());
    ASSERT_NE(nullptr, hostFighter);
    const vec3_c at = hostFighter->getPosition();
    test_peer_c red;
    std::unique_ptr<multiplayer_session_c> blue;
    auto pump = [&](const std::function<bool()>& _done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline) {
        host->update(0.002);
        if (blue) blue->update(0.002);
        red.net.update(0.002f);
        if (_done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return false;
    };
    const std::string address = "127.0.0.1:" + std::to_string(hostNet.hostPort());
    red.net.connect(address);
    ASSERT_TRUE(pump([&] { return red.count(7) > 0; }));
    red.net.join("Red");
    ASSERT_TRUE(pump([&] { return red.net.getOwnId() != 0; }));
    const int16_t redId = int16_t(red.net.getOwnId());
    net_message_c body;
    red.net.send(wordOf(JOIN_REQUEST), body, false, false, false);
    ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
    // Red's units as Red announces them: its fighter 100 from the host's, then its missile beside it.
    auto announceRed = [&](uint32_t _uid, uint32_t _type) {
      object_announce_s announce;
      announce.sender = announce.owner = redId;
      announce.uid = _uid;
      announce.image = alaImage(std::to_string(_type) + " " + std::to_string(_uid) + " " + std::to_string(redId) + " Red");
      net_message_c m;
      ASSERT_TRUE(write(m, announce));
      red.net.send(wordOf(OBJECT_ANNOUNCE), m, true, false, false);
      ASSERT_TRUE(pump([&] { return hostLevel.findObject(_uid) && (!blue || blueLevel.findObject(_uid)); }));
    };
    hostLevel.starts[2000] = at + vec3_c(100, 0, 0);
    ASSERT_NO_FATAL_FAILURE(announceRed(2000, OBJ_PLAYER_FIGHTER));
    settings.mode = 2;
    settings.address = address;
    blue = std::make_unique<multiplayer_session_c>(blueNet, blueLevel, settings);
    blueLevel.session = blue.get();
    ASSERT_TRUE(pump([&] { return blue->isJoined() && hostLevel.findObject(3000) && blueLevel.findObject(2000); }));
    const int16_t blueId = int16_t(blueNet.getOwnId());
    test_unit_c* blueFighter = static_cast<test_unit_c*>(blueLevel.findObject(3000));
    ASSERT_NE(nullptr, blueFighter);
    // Blue's fighter flies 20 from the host's, as the host sees it.
    hostLevel.units[3000]->setPosition(at + vec3_c(0, 0, 20));
    hostLevel.starts[2001] = at + vec3_c(100, 0, 0);
    ASSERT_NO_FATAL_FAILURE(announceRed(2001, OBJ_MISSILE));
    // Its last state puts it 10 from the host's fighter: it goes off there.
    hostLevel.units[2001]->setPosition(at + vec3_c(10, 0, 0));
    auto blast = [&](int16_t _owner, uint32_t _victim) {
      hit_s hit;
      hit.owner = _owner;
      hit.uid = _victim;
      hit.damage = 100.0f;
      hit.shooter = 2001;
      hit.point = at + vec3_c(10, 0, 0);
      write(body, hit);
      red.net.send(wordOf(HIT_REQUEST), body, false, false, false);
    };
    for (int i = 0; i < c.blasts; ++i) {
      if (c.host) blast(int16_t(hostNet.getOwnId()), hostFighter->getUID());
      if (c.blue) blast(blueId, 3000);
    }
    ASSERT_TRUE(pump([&] { return (!c.host || !hostFighter->hits.empty()) && (!c.blue || !blueFighter->hits.empty()); }));
    // Anything more of the frame's blasts has arrived by the time a later message of Red's has.
    unit_value_s flight;
    flight.sender = redId;
    flight.uid = 2000;
    flight.value = 1;
    writeValue(body, flight);
    red.net.send(wordOf(FLIGHT_STATE), body, true, false, false);
    ASSERT_TRUE(pump([&] { return !hostLevel.units[2000]->messages.empty(); }));
    int kills = 0;
    for (test_unit_c* victim : {hostFighter, blueFighter}) {
      if (victim->hits.empty()) continue;
      EXPECT_EQ(1u, victim->hits.size());
      EXPECT_FLOAT_EQ(100.0f, victim->hits.front());
      // The owner's machine reports its death, naming the shooter its hit named: Red's fighter.
      EXPECT_EQ(2000u, victim->shooters.front());
      multiplayer_session_c& owner = victim == hostFighter ? *host : *blue;
      test_level_c& level = victim == hostFighter ? hostLevel : blueLevel;
      owner.reportKill(victim, level.findObject(victim->shooters.front()));
      ++kills;
    }
    EXPECT_EQ(int(c.host) + int(c.blue), kills);
    ASSERT_TRUE(pump([&] { return host->findRecord(redId)->kills == kills && blue->findRecord(redId)->kills == kills; }));
    EXPECT_EQ(0u, linesWith(hostLevel.lines, "Dropped"));
    blue.reset();
    host.reset();
    setNetClock(nullptr);
  }
}

// Red's fighter dies while the host's network thread is held up for 3 s: its report comes 2.3 s
// into the hold, then 60 more of its messages, then its next fighter, 0.4 s after the report. The
// thread reads them all at once and stamps them as spread over the hold in their order, the report
// at its very start. The host holds the next fighter and makes it no sooner than the respawn delay
// less its slack, 4 s, after the report came: counted from when the thread read it, not from the
// guess, by which the fighter would come some 1.7 s after the report.
TEST_F(loopback_session_test, AHeldUpHostTakesTheNextFighterNoSoonerThanTheDelayAfterTheDeath) {
  ASSERT_EQ(1u, hostThreads.size()) << "the host's network thread was not found";
  useTestNetworkSettings(10000);
  level.ghostsGoDown = true;
  test_peer_c red;
  join(red, "Red");
  const int16_t redId = int16_t(red.net.getOwnId());
  net_message_c empty;
  red.net.send(wordOf(JOIN_REQUEST), empty, false, false, false);
  ASSERT_TRUE(pump([&] { return red.count(JOIN_ANSWER) > 0; }));
  auto announceFighter = [&](uint32_t _uid) {
    object_announce_s a;
    a.sender = a.owner = redId;
    a.uid = _uid;
    a.image = alaImage("4 " + std::to_string(_uid) + " " + std::to_string(redId) + " Red");
    net_message_c body;
    ASSERT_TRUE(write(body, a));
    relay(red, OBJECT_ANNOUNCE, body);
    red.net.update(0.002f);
  };
  announceFighter(500);
  ASSERT_TRUE(pump([&] { return level.findObject(500) != nullptr; }));

  struct sigaction hold {}, previous {};
  hold.sa_handler = &holdThread;
  sigemptyset(&hold.sa_mask);
  ASSERT_EQ(0, sigaction(HOLD_SIGNAL, &hold, &previous));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, syscall(SYS_tgkill, getpid(), hostThreads.front(), HOLD_SIGNAL));
  // Red alone runs until _seconds into the hold.
  auto until = [&](double _seconds) {
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(_seconds)) {
      red.net.update(0.002f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  until(2.3);
  net_message_c kill;
  write(kill, killOf(redId, 500, true, 0, 1, 0, true, 0, 0));
  relay(red, KILL, kill);
  const auto died = std::chrono::steady_clock::now();
  red.net.update(0.002f);
  until(2.35);
  unit_value_s state;
  state.sender = redId;
  state.uid = 500;
  state.value = 1;
  net_message_c late;
  writeValue(late, state);
  for (int i = 0; i < 60; ++i) {
    relay(red, FLIGHT_STATE, late);
    red.net.update(0.002f);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  until(2.7);
  announceFighter(501);
  const bool made = pump([&] { return level.findObject(501) != nullptr; }, 30000);
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - died).count();
  sigaction(HOLD_SIGNAL, &previous, nullptr);
  ASSERT_TRUE(made);
  EXPECT_TRUE(level.units[500]->isKilled());
  EXPECT_GE(after, multiplayer_session_c::RESPAWN_DELAY - multiplayer_session_c::RESPAWN_SLACK);
  EXPECT_EQ(0u, linesWith(level.lines, "Dropped"));
  peers.clear();
  useTestNetworkSettings();
}
