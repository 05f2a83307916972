#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <stdexcept>

namespace {

class NetSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { useTestNetworkSettings(); }
  void TearDown() override { setNetClock(nullptr); }

  // Hosts on a free port and joins the host itself.
  void hostAndJoin(test_peer_c& _host, int _maxPlayers = 8) {
    _host.net.host("test session", _maxPlayers, 0, 0);
    ASSERT_NE(_host.net.hostPort(), 0);
    _host.net.join("Host");
    ASSERT_TRUE(pumpUntil({&_host}, [&] { return _host.net.getOwnId() != 0 && _host.count(2) > 0; }));
  }

  void connectAndJoin(test_peer_c& _host, test_peer_c& _client, const std::string& _name) {
    _client.net.connect("127.0.0.1:" + std::to_string(_host.net.hostPort()));
    ASSERT_TRUE(pumpUntil({&_host, &_client}, [&] { return _client.count(7) > 0; }));
    _client.net.join(_name);
    ASSERT_TRUE(pumpUntil({&_host, &_client}, [&] {
      return _client.net.getOwnId() != 0 && _client.net.findPlayer(_client.net.getOwnId()) != nullptr;
    }));
  }
};

}  // namespace

TEST(NetManager, OperationsNeedATransport) {
  GameNetManager net;
  net_message_c m;
  const std::vector<std::function<void()>> operations = {
      [&] { net.update(0.1f); },
      [&] { net.host("s", 4, 0, 0); },
      [&] { net.connect("127.0.0.1"); },
      [&] { net.enumHosts(); },
      [&] { net.close(); },
      [&] { net.join("me"); },
      [&] { net.send(300, m, false, false, false); },
      [&] { net.sendTo(nullptr, 300, m, false, false); },
      [&] { net.dropPlayer(5); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    try {
      operations[i]();
      ADD_FAILURE() << "operation " << i << " did not throw";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "GameNetManager not initialized.") << i;
    }
  }
  // These work without a transport.
  net.setTime(3.0f);
  EXPECT_EQ(net.getTime(), 3.0f);
  EXPECT_FALSE(net.isOpen());
  net.sendToGroup(0, 300, m, nullptr, nullptr, false, false);

  EXPECT_EQ(net.open(3), 2);
  EXPECT_FALSE(net.isOpen());
  EXPECT_EQ(net.open(1), 0);
  EXPECT_TRUE(net.isOpen());
  net.dropPlayer(0);  // does nothing
  EXPECT_EQ(net.getState(), net_state::closed);
}

TEST_F(NetSessionTest, HostJoinsItselfThroughLocalDelivery) {
  test_peer_c host;
  hostAndJoin(host);
  EXPECT_EQ(host.types(), (std::vector<int>{1, 3, 5, 2}));
  ASSERT_EQ(host.net.group(0).size(), 1u);  // its own list answer adds nobody
  const net_player_c* self = host.net.group(0)[0];
  EXPECT_EQ(self->connection, net_local_sender);
  EXPECT_EQ(self->id, host.net.getOwnId());
  EXPECT_EQ(self->name, "Host");
  EXPECT_EQ(host.messages[0].sender, self->id);  // the new record is the join's sender
  EXPECT_EQ(host.messages[0].time, -1.0f);       // joins carry no time
  EXPECT_TRUE(host.hasLog("Welcome new player: \"Host\""));
  EXPECT_TRUE(host.hasLog("... server is running!."));
  EXPECT_EQ(host.net.getState(), net_state::host);

  // Closing a hosted session forgets its players and reports the disconnection.
  host.net.close();
  host.net.update(0.0f);
  EXPECT_TRUE(host.net.group(0).empty());
  EXPECT_EQ(host.messages.back().type, 6);
  EXPECT_EQ(host.net.getState(), net_state::host);  // the state keeps its last value
}

TEST_F(NetSessionTest, LocalDeliveriesCarryTheFacadesTime) {
  test_peer_c host;
  hostAndJoin(host);
  // The game sets the facade's clock; the transport's own count stays where the updates left it.
  host.net.setTime(42.5f);
  net_message_c m;
  m.writeInt(7);
  host.net.send(300, m, false, false, false);  // hosting: delivered locally
  host.net.sendTo(host.net.findPlayer(host.net.getOwnId()), 301, m, false, false);
  host.net.send(302 | net_word::no_time, m, false, false, false);
  host.net.update(0.0f);
  ASSERT_NE(host.last(300), nullptr);
  ASSERT_NE(host.last(301), nullptr);
  ASSERT_NE(host.last(302), nullptr);
  EXPECT_EQ(host.last(300)->time, 42.5f);
  EXPECT_EQ(host.last(301)->time, 42.5f);
  EXPECT_EQ(host.last(302)->time, -1.0f);

  // Updates move the facade's clock on, and messages the transport makes itself carry it too.
  host.net.update(0.5f);
  host.net.send(303, m, false, false, false);
  host.net.close();
  host.net.update(0.0f);
  ASSERT_NE(host.last(303), nullptr);
  ASSERT_NE(host.last(6), nullptr);
  EXPECT_EQ(host.last(303)->time, 43.0f);
  EXPECT_EQ(host.last(6)->time, 43.0f);

  // A time the game sets before the transport exists stamps its first local deliveries too
  // (unconnected, a message is delivered locally).
  std::vector<float> stamps;
  GameNetManager early;
  early.setCallback(
      [](int, net_message_c& _message, net_player_c*, void* _user) {
        static_cast<std::vector<float>*>(_user)->push_back(_message.time);
      },
      &stamps);
  early.setTime(7.25f);
  ASSERT_EQ(early.open(1), 0);
  early.send(304, m, false, false, false);
  early.update(0.0f);
  EXPECT_EQ(stamps, std::vector<float>{7.25f});
}

TEST_F(NetSessionTest, RelayedMessagesReachEveryOtherPlayerOnceAndInOrder) {
  test_peer_c host, a, b, c;
  hostAndJoin(host);
  connectAndJoin(host, a, "A");
  connectAndJoin(host, b, "B");
  connectAndJoin(host, c, "C");
  const uint16_t aId = a.net.getOwnId();
  ASSERT_TRUE(pumpUntil({&host, &a, &b, &c}, [&] { return a.net.group(0).size() == 4 && c.net.group(0).size() == 4; }));
  const uint32_t aConnection = host.net.findPlayer(aId)->connection;

  // A burst from A that the host takes in one update.
  const uint16_t burst = 30;
  for (uint16_t i = 0; i < burst; ++i) {
    net_message_c m;
    m.writeShort(i);
    a.net.send(300, m, true, false, false);
  }
  ASSERT_TRUE(pumpUntil({&a, &b, &c}, [&] { return host.transport().queuedFrom(aConnection) == burst; }));
  const dplay8::traffic_c before = b.transport().receivedTraffic();
  host.net.update(0.0f);
  // And one the host sends itself.
  net_message_c own;
  own.writeShort(burst);
  host.net.send(300, own, true, false, false);
  host.net.update(0.0f);
  ASSERT_TRUE(pumpUntil({&host, &a, &b, &c}, [&] { return b.count(300) > burst && c.count(300) > burst; }));
  pumpUntil({&host, &a, &b, &c}, [] { return false; }, 100);  // a late duplicate would show here

  auto numbers = [](const test_peer_c& _peer) {
    std::vector<uint16_t> seen;
    for (const received_c& r : _peer.messages)
      if (r.type == 300) seen.push_back(payloadU16(r, 0));
    return seen;
  };
  std::vector<uint16_t> fromA(burst);
  for (uint16_t i = 0; i < burst; ++i) fromA[i] = i;
  std::vector<uint16_t> all = fromA;
  all.push_back(burst);
  EXPECT_EQ(numbers(b), all);
  EXPECT_EQ(numbers(c), all);
  EXPECT_EQ(numbers(a), std::vector<uint16_t>{burst});  // not its own back
  EXPECT_EQ(numbers(host), all);
  // What the host passed on in one update left in a few datagrams, not in one for each message.
  EXPECT_LT(b.transport().receivedTraffic().datagrams - before.datagrams, 10u);
}

// The host knows each client's round trip as the session layer measures it: after 64 reliable
// messages to a client on 127.0.0.1, each waited for, well under the half second the layer starts
// from before it has measured any. It knows none of its own player, of a player not in the session,
// on a client, or on a clock that does not follow the real time (the layer measures in real time).
TEST_F(NetSessionTest, TheHostKnowsEachClientsRoundTrip) {
  // Outlives the peers, whose threads read the clock until they end.
  manual_net_clock_c still;
  test_peer_c host, client;
  hostAndJoin(host);
  connectAndJoin(host, client, "A");
  const uint16_t id = client.net.getOwnId();
  net_player_c* player = host.net.findPlayer(id);
  ASSERT_NE(nullptr, player);
  for (int i = 0; i < 64; ++i) {
    net_message_c m;
    m.writeShort(uint16_t(i));
    host.net.sendTo(player, 300, m, false, false);
    ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.count(300) > size_t(i); })) << i;
  }
  const double measured = host.net.roundTrip(id);
  EXPECT_GT(measured, 0.0);
  EXPECT_LT(measured, 0.25);
  EXPECT_EQ(0.0, host.net.roundTrip(host.net.getOwnId()));
  EXPECT_EQ(0.0, host.net.roundTrip(uint16_t(id + 100)));
  EXPECT_EQ(0.0, client.net.roundTrip(host.net.getOwnId()));
  setNetClock(&still);
  EXPECT_EQ(0.0, host.net.roundTrip(id));
  setNetClock(nullptr);
}

// A network clock that moves on by one tick at every reading, so that two scrambles never share a
// seed by chance.
class ticking_net_clock_c : public net_clock_c {
 public:
  uint64_t counter() const override { return ++ticks; }
  uint64_t frequency() const override { return 1000000ull; }
  bool followsRealTime() const override { return false; }

 private:
  mutable std::atomic<uint64_t> ticks{1};
};

// A scrambled message a client has the host relay reaches each other player scrambled anew: the
// seeds differ, the payloads they give back are the same.
TEST_F(NetSessionTest, AScrambledRelayIsScrambledWithAFreshSeedForEachPlayer) {
  ticking_net_clock_c clock;
  setNetClock(&clock);
  test_peer_c host, a;
  hostAndJoin(host);
  raw_player_c b, c;
  ASSERT_TRUE(b.connectAndJoin(host.net.hostPort(), "B"));
  ASSERT_TRUE(c.connectAndJoin(host.net.hostPort(), "C"));
  connectAndJoin(host, a, "A");
  ASSERT_TRUE(pumpUntil({&host, &a}, [&] { return host.net.group(0).size() == 4; }));

  net_message_c m;
  for (uint16_t i = 0; i < 8; ++i) m.writeShort(uint16_t(0x1111 * i));
  const std::vector<uint8_t> sent(m.data, m.data + m.length);
  a.net.send(300, m, true, true, false);
  ASSERT_TRUE(pumpUntil({&host, &a}, [&] { return !b.packetsOf(300).empty() && !c.packetsOf(300).empty(); }));

  std::vector<uint16_t> seeds;
  for (raw_player_c* player : {&b, &c}) {
    const std::vector<std::vector<uint8_t>> got = player->packetsOf(300);
    ASSERT_EQ(got.size(), 1u);
    std::vector<uint8_t> p = got[0];
    ASSERT_EQ(p.size(), 4 + 2 + sent.size() + 2);
    const uint16_t word = uint16_t(p[4] | p[5] << 8);
    EXPECT_TRUE(word & net_word::scrambled);
    EXPECT_FALSE(word & net_word::relay);
    const uint16_t seed = uint16_t(p[p.size() - 2] | p[p.size() - 1] << 8);
    seeds.push_back(seed);
    netScrambleBytes(p.data() + 6, sent.size(), seed);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 6, p.end() - 2), sent);
  }
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_EQ(host.count(300), 1u);
  EXPECT_EQ(a.count(300), 0u);
}

TEST_F(NetSessionTest, ConnectAddressForms) {
  struct case_c {
    std::string address;
    std::string hostUrl;  // empty: refused
  };
  const case_c cases[] = {
      {"127.0.0.1:3000", "SetHostUrl: \"x-net:/hostname=127.0.0.1;provider=tcpip;port=3000\""},
      {"127.0.0.1", "SetHostUrl: \"x-net:/hostname=127.0.0.1;provider=tcpip;port=20320\""},
      {"x-net:/provider=tcpip;hostname=127.0.0.1;port=4000",
       "SetHostUrl: \"x-net:/provider=tcpip;hostname=127.0.0.1;port=4000\""},
      {"127.0.0.1;rm -rf /", ""},
      {"x-net:/hostname=127.0.0.1;port=99999", ""},
  };
  for (const case_c& c : cases) {
    test_peer_c client;
    client.net.connect(c.address);
    if (c.hostUrl.empty()) {
      EXPECT_TRUE(client.hasLog("Couldn't initialize DirectPlayAddress interface")) << c.address;
      EXPECT_FALSE(client.hasLog("SetHostUrl")) << c.address;
    } else {
      EXPECT_TRUE(client.hasLog(c.hostUrl)) << c.address;
    }
    EXPECT_EQ(client.net.getState(), net_state::client);
    client.net.close();
  }
}

TEST_F(NetSessionTest, SearchReportsTheHostOnceThenEnds) {
  test_peer_c host;
  hostAndJoin(host, 6);
  dplay8::settings_c s = dplay8::settings();
  s.searchPorts = {host.net.hostPort()};
  dplay8::setSettings(s);

  test_peer_c searcher;
  searcher.net.enumHosts();
  ASSERT_TRUE(pumpUntil({&host, &searcher}, [&] { return searcher.count(10) > 0; }));
  EXPECT_EQ(searcher.types(), (std::vector<int>{9, 10}));  // asked twice, reported once
  const received_c& found = searcher.messages[0];
  EXPECT_EQ(payloadString(found), "test session");
  std::string url = payloadString(found, 13);
  EXPECT_EQ(url, "x-net:/provider=tcpip;hostname=127.0.0.1;port=" + std::to_string(host.net.hostPort()));
  size_t at = 13 + url.size() + 1;
  ASSERT_EQ(found.payload.size(), at + 9);
  EXPECT_EQ(found.payload[at], 1);      // current players: the host
  EXPECT_EQ(found.payload[at + 4], 6);  // maximum
  EXPECT_EQ(found.payload[at + 8], 0);

  // The address found connects as it is.
  test_peer_c client;
  client.net.connect(url);
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.count(7) > 0; }));
}

TEST_F(NetSessionTest, SilentPlayerIsDroppedAfterFortyPings) {
  manual_net_clock_c clock;
  setNetClock(&clock);
  test_peer_c host, talker, silent;
  hostAndJoin(host);
  connectAndJoin(host, talker, "Talker");
  connectAndJoin(host, silent, "Silent");
  uint16_t silentId = silent.net.getOwnId(), talkerId = talker.net.getOwnId();
  ASSERT_EQ(host.net.group(0).size(), 3u);

  int rounds = 0;
  while (host.net.findPlayer(silentId) && rounds < 45) {
    ++rounds;
    clock.advance(4.1);
    host.net.update(0.0f);  // pings everybody whose last ping is over 4 seconds old
    // The talker answers; the silent one is never updated again.
    ASSERT_TRUE(pumpUntil({&host, &talker}, [&] {
      const net_player_c* t = host.net.findPlayer(talkerId);
      return t && t->missedPings == 0;
    }));
  }
  // 39 pings go unanswered; the 40th miss drops the player, about 160 seconds after it fell
  // silent (a client that stalls for half a minute keeps its game).
  EXPECT_EQ(rounds, 40);
  EXPECT_EQ(host.net.findPlayer(silentId), nullptr);
  EXPECT_NE(host.net.findPlayer(talkerId), nullptr);
  ASSERT_NE(host.last(4), nullptr);
  EXPECT_EQ(payloadU16(*host.last(4), 0), silentId);
  // The talker learns of it too, and the dropped player's session ends.
  ASSERT_TRUE(pumpUntil({&host, &talker}, [&] { return talker.count(4) > 0; }));
  ASSERT_TRUE(pumpUntil({&silent}, [&] { return silent.count(6) > 0; }));
  EXPECT_TRUE(silent.hasLog("Server has closed your connection!"));
}

namespace {

class test_object_c : public net_object_c {
 public:
  void writeUpdate(float, net_message_c& _message) override { _message.writeShort(0xABCD); }
  void readUpdate(float _age, net_message_c& _message) override {
    lastAge = _age;
    _message.readShort(lastValue);
    ++updates;
  }
  int updates = 0;
  float lastAge = -1;
  uint16_t lastValue = 0;
};

}  // namespace

TEST_F(NetSessionTest, ReplicatedObjectUpdatesReachTheirMirrors) {
  test_peer_c host, client;
  hostAndJoin(host);
  connectAndJoin(host, client, "Mirror");
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return client.net.findPlayer(host.net.getOwnId()) != nullptr; }));

  test_object_c original, mirror, stranger;
  original.objectId = 7;
  original.owner = host.net.getOwnId();
  host.net.objects().push_back(&original);
  mirror.objectId = 7;
  mirror.owner = host.net.getOwnId();
  mirror.remote = true;
  stranger.objectId = 8;  // another object of the same owner
  stranger.owner = host.net.getOwnId();
  stranger.remote = true;
  client.net.objects().push_back(&stranger);
  client.net.objects().push_back(&mirror);

  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return mirror.updates > 0; }));
  EXPECT_EQ(mirror.lastValue, 0xABCD);
  EXPECT_GT(mirror.lastAge, 0.0f);
  EXPECT_EQ(stranger.updates, 0);
  EXPECT_EQ(host.count(16), 0u);  // not sent to the owner's own machine
  host.net.objects().clear();
  client.net.objects().clear();
}

TEST_F(NetSessionTest, ANewSessionStartsWithANewRoster) {
  test_peer_c first, second, other, client;
  hostAndJoin(first);
  connectAndJoin(first, other, "Other");
  connectAndJoin(first, client, "Client");
  ASSERT_TRUE(pumpUntil({&first, &other, &client}, [&] { return client.net.group(0).size() == 3; }));
  client.net.close();
  EXPECT_EQ(client.net.group(0).size(), 2u);  // closing leaves the others' records

  hostAndJoin(second);
  client.messages.clear();
  connectAndJoin(second, client, "Client");
  ASSERT_TRUE(pumpUntil({&second, &client}, [&] { return client.net.group(0).size() >= 2; }));
  std::vector<std::string> names;
  for (const net_player_c* p : client.net.group(0)) names.push_back(p->name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Client", "Host"}));
}

// A host that closes its session with its players' last messages still waiting reads none of them
// (they have no player to come from any more) and tells no refusal; its next session starts with
// no player of its own, hands out the same ids again, and takes a joiner as a joiner.
TEST_F(NetSessionTest, AClosedSessionLeavesNothingToTheNextOne) {
  test_peer_c host, first, second;
  hostAndJoin(host);
  const uint16_t hostId = host.net.getOwnId();
  connectAndJoin(host, first, "First");
  const uint16_t firstId = first.net.getOwnId();
  net_message_c state;
  state.writeInt(7);
  for (int i = 0; i < 3; ++i) first.net.send(260, state, true, false, false);
  ASSERT_TRUE(pumpUntil({&first}, [&] { return host.transport().queued() >= 3; }));
  host.messages.clear();
  host.net.close();
  EXPECT_EQ(0, host.net.getOwnId());
  for (int i = 0; i < 10; ++i) host.net.update(0.002f);
  EXPECT_EQ(0u, host.count(260));
  EXPECT_EQ(1u, host.count(6));  // its own disconnection
  EXPECT_FALSE(host.hasLog("Dropped"));

  hostAndJoin(host);
  EXPECT_EQ(hostId, host.net.getOwnId());
  host.messages.clear();
  connectAndJoin(host, second, "Second");
  EXPECT_EQ(firstId, second.net.getOwnId());
  ASSERT_TRUE(pumpUntil({&host, &second}, [&] { return host.count(1) > 0; }));
  EXPECT_EQ(int(firstId), host.last(1)->sender);
}

// Every road from one session into the next: whatever this machine was in the first (host or
// client), and whether it closed the first itself or its host went away, it keeps no player of its
// own from it. Hosting, it hands a joiner an id of its own and hears the joiner's messages from
// him; joining, it is the player the host made for it. The first session holds one more player
// than the second, so that an id kept from it would name another player in the second.
TEST_F(NetSessionTest, EveryRoadIntoTheNextSessionStartsWithoutAnOwnPlayer) {
  struct road_s {
    const char* name;
    bool firstHosts, secondHosts;
    bool closes;  // this machine closes the first session; else it hosts again or its host goes
  };
  const road_s roads[] = {
      {"host after join", false, true, true},
      {"join after host", true, false, true},
      {"host twice", true, true, true},
      {"join twice", false, false, true},
      {"host again without a close", true, true, false},
      {"join after hosting without a close", true, false, false},
      {"host after the host went", false, true, false},
      {"join after the host went", false, false, false},
  };
  for (const road_s& road : roads) {
    SCOPED_TRACE(road.name);
    test_peer_c machine;
    for (int session = 0; session < 2; ++session) {
      SCOPED_TRACE("session " + std::to_string(session + 1));
      const bool hosts = session == 0 ? road.firstHosts : road.secondHosts;
      test_peer_c other, filler;
      machine.messages.clear();
      if (hosts) {
        hostAndJoin(machine);
        if (session == 0) connectAndJoin(machine, filler, "Filler");
        connectAndJoin(machine, other, "Other");
        const uint16_t otherId = other.net.getOwnId();
        EXPECT_NE(machine.net.getOwnId(), otherId);
        net_message_c chat;
        chat.writeInt(session);
        other.net.send(300, chat, false, false, false);
        ASSERT_TRUE(pumpUntil({&machine, &other}, [&] { return machine.count(300) > 0; }));
        EXPECT_EQ(int(otherId), machine.last(300)->sender);
        ASSERT_NE(nullptr, machine.net.findPlayer(machine.net.getOwnId()));
        EXPECT_EQ("Host", machine.net.findPlayer(machine.net.getOwnId())->name);
      } else {
        hostAndJoin(other);
        if (session == 0) connectAndJoin(other, filler, "Filler");
        connectAndJoin(other, machine, "Machine");
        const uint16_t ownId = machine.net.getOwnId();
        ASSERT_NE(nullptr, other.net.findPlayer(ownId));
        EXPECT_EQ("Machine", other.net.findPlayer(ownId)->name);
        net_message_c chat;
        chat.writeInt(session);
        machine.net.send(300, chat, false, false, false);
        ASSERT_TRUE(pumpUntil({&machine, &other}, [&] { return other.count(300) > 0; }));
        EXPECT_EQ(int(ownId), other.last(300)->sender);
      }
      EXPECT_FALSE(machine.hasLog("Dropped"));
      EXPECT_FALSE(other.hasLog("Dropped"));
      if (road.closes) {
        machine.net.close();
        for (int i = 0; i < 10; ++i) machine.net.update(0.002f);
        EXPECT_EQ(0, machine.net.getOwnId());
      } else if (!hosts) {
        other.net.close();
        EXPECT_TRUE(pumpUntil({&machine}, [&] { return machine.count(6) > 0; }));
      }
    }
  }
}

// A client's session ends with the reason it tells its game (the byte of its type 6): the host
// closed it or dropped the player, or nothing came from the host for more than 16 s of the client's
// running (the host pings every 4 s). A host silent for 16 s, one heard again after 12, or a client
// that itself stood still 30 s keeps the session.
TEST_F(NetSessionTest, AClientsSessionEndsWithWhyWhenItsHostGoesOrFallsSilent) {
  manual_net_clock_c clock;
  setNetClock(&clock);
  // Seconds of the client's running, in steps of one, while the host is not run.
  const auto silence = [&](test_peer_c& _client, int _seconds) {
    for (int i = 0; i < _seconds; ++i) {
      clock.advance(1.0);
      _client.net.update(0.0f);
    }
  };
  const int kept = -1;
  struct row_s {
    const char* what;
    std::function<void(test_peer_c&, test_peer_c&)> act;
    int ended;
  };
  const row_s rows[] = {
      {"the host closes its session", [](test_peer_c& _host, test_peer_c&) { _host.net.close(); },
       directplay_net_c::ended_by_host},
      {"the host drops the player",
       [](test_peer_c& _host, test_peer_c& _client) { _host.net.dropPlayer(_client.net.getOwnId()); },
       directplay_net_c::ended_by_host},
      {"the host is silent 17 s", [&](test_peer_c&, test_peer_c& _client) { silence(_client, 17); },
       directplay_net_c::ended_host_silent},
      {"the host is silent 16 s", [&](test_peer_c&, test_peer_c& _client) { silence(_client, 16); }, kept},
      {"the host is heard again after 12 s of silence, then silent 12 s",
       [&](test_peer_c& _host, test_peer_c& _client) {
         silence(_client, 12);
         // The host runs again: it pings the client, whose answer shows the ping came.
         _host.net.update(0.0f);
         const net_player_c* seen = _host.net.findPlayer(_client.net.getOwnId());
         ASSERT_TRUE(seen && seen->missedPings == 1);
         ASSERT_TRUE(pumpUntil({&_host, &_client}, [&] { return seen->missedPings == 0; }));
         silence(_client, 12);
       },
       kept},
      {"the client stands still 30 s",
       [&](test_peer_c&, test_peer_c& _client) {
         clock.advance(30.0);
         _client.net.update(0.0f);
       },
       kept},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.what);
    test_peer_c host, client;
    hostAndJoin(host);
    connectAndJoin(host, client, "Client");
    client.messages.clear();
    row.act(host, client);
    if (row.ended == kept) {
      pumpUntil({&client}, [] { return false; }, 200);
      EXPECT_EQ(0u, client.count(6));
      EXPECT_NE(0, client.net.getOwnId());
    } else {
      ASSERT_TRUE(pumpUntil({&client}, [&] { return client.count(6) > 0; }));
      ASSERT_EQ(1u, client.last(6)->payload.size());
      EXPECT_EQ(0, client.last(6)->payload[0]);
      EXPECT_EQ(row.ended, client.net.sessionEnd());
    }
    EXPECT_EQ(row.ended == directplay_net_c::ended_host_silent ? 1u : 0u,
              client.logCount("The host stopped answering: nothing came from it for 17 s"));
  }
}

TEST_F(NetSessionTest, LeavingAndJoiningAgainBringsNoFreshChatBurst) {
  manual_net_clock_c clock;  // moves only when told: the limits are counted, not timed
  setNetClock(&clock);
  test_peer_c host, bystander;
  hostAndJoin(host);
  connectAndJoin(host, bystander, "Bystander");

  // Chat requests from a client, then a game message behind them on the same ordered channel:
  // once the host has it, it has handled every request before it. Answers the lines the host
  // sent out for that speaker.
  uint16_t marks = 0;
  auto chatter = [&](test_peer_c& _client, int _requests) {
    net_message_c line;
    line.appendString("hello");
    for (int i = 0; i < _requests; ++i) _client.net.send(11, line, false, false, false);
    net_message_c mark;
    mark.writeShort(++marks);
    _client.net.send(300, mark, false, false, false);
    uint16_t expected = marks;
    EXPECT_TRUE(pumpUntil({&host, &bystander, &_client}, [&] {
      const received_c* last = host.last(300);
      return last && payloadU16(*last, 0) == expected;
    }));
    size_t lines = 0;
    for (const received_c& r : host.messages) lines += r.type == 12 && payloadU16(r, 0) == _client.net.getOwnId();
    return lines;
  };

  uint16_t firstId;
  {
    test_peer_c flooder;
    connectAndJoin(host, flooder, "Flooder");
    firstId = flooder.net.getOwnId();
    EXPECT_EQ(chatter(flooder, 20), size_t(directplay_net_c::chat_burst));
    flooder.net.close();
  }
  ASSERT_TRUE(pumpUntil({&host, &bystander}, [&] { return host.net.findPlayer(firstId) == nullptr; }));

  // The same machine again, as a new player: the limit it used up stays used up.
  test_peer_c again;
  connectAndJoin(host, again, "Flooder");
  ASSERT_NE(again.net.getOwnId(), firstId);
  EXPECT_EQ(chatter(again, 20), 0u);
  // A player who stayed keeps its own limit, and time refills the returning one's.
  EXPECT_EQ(chatter(bystander, 1), 1u);
  clock.advance(1.0);
  EXPECT_EQ(chatter(again, 20), size_t(directplay_net_c::chat_per_second));

  // Coming back quickly, again and again, each time still brings the whole player list.
  again.net.close();
  for (int comeback = 0; comeback < 5; ++comeback) {
    test_peer_c back;
    connectAndJoin(host, back, "Back");
    EXPECT_TRUE(pumpUntil({&host, &bystander, &back}, [&] { return back.net.group(0).size() == 3; })) << comeback;
    back.net.close();
  }

  // A new session, hosted without closing this one, remembers no limit a player left in it: the
  // machine that used up its burst and left has the whole burst there.
  {
    test_peer_c flooder;
    connectAndJoin(host, flooder, "Flooder");
    const uint16_t id = flooder.net.getOwnId();
    clock.advance(1.0);
    EXPECT_EQ(chatter(flooder, 20), size_t(directplay_net_c::chat_per_second));
    flooder.net.close();
    ASSERT_TRUE(pumpUntil({&host, &bystander}, [&] { return host.net.findPlayer(id) == nullptr; }));
  }
  host.net.host("next session", 8, 0, 0);
  ASSERT_NE(host.net.hostPort(), 0);
  host.net.join("Host");
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.getOwnId() != 0; }));
  host.messages.clear();
  test_peer_c fresh;
  connectAndJoin(host, fresh, "Flooder");
  EXPECT_EQ(chatter(fresh, 20), size_t(directplay_net_c::chat_burst));
}
