// Rules of the transport that each show in one exchange on 127.0.0.1: names from peers are made fit
// for one line, dropping player 0 or oneself, chat lines on the wire, what the end of a failed
// connection or of a search gives back, the time a joined client keeps, a one-byte scrambled
// payload, the arrival stamp a game message keeps through a stalled frame, the lines of connections
// closed for no join, connection attempts that never finish their handshake, and joins over a
// slow, lossy link.
#include "net_test_support.h"
#include "../../platform/dplay8/delay_proxy.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <memory>

using namespace wire_bytes;

namespace {

class TransportRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { useTestNetworkSettings(); }

  std::string address(test_peer_c& _host) { return "127.0.0.1:" + std::to_string(_host.net.hostPort()); }
  void connectAndJoin(test_peer_c& _host, test_peer_c& _client, const std::string& _name) {
    _client.net.connect(address(_host));
    ASSERT_TRUE(pumpUntil({&_host, &_client}, [&] { return _client.count(7) > 0; }));
    _client.net.join(_name);
    ASSERT_TRUE(pumpUntil({&_host, &_client}, [&] {
      return _client.net.getOwnId() != 0 && _host.net.findPlayer(_client.net.getOwnId()) != nullptr;
    }));
  }
};

// Control characters (C0, DEL, C1) become spaces and an ill-formed byte U+FFFD.
const std::string dirty = "Evil\x01\x7F\xC2\x85Name\xFF";
const std::string cleaned = "Evil   Name\xEF\xBF\xBD";

}  // namespace

TEST_F(TransportRulesTest, ARenameAndAPlayerListEntryCarryCleanNames) {
  test_peer_c host, client;
  ASSERT_TRUE(hostAndJoin(host, 8));
  connectAndJoin(host, client, "Client");
  const uint16_t id = client.net.getOwnId();

  // A client renames itself: the host keeps, logs and passes on the cleaned name.
  net_message_c rename;
  rename.appendString(dirty);
  rename.writeShort(id);
  client.net.send(13, rename, false, false, false);
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return host.hasLog("changed his name to"); }));
  EXPECT_EQ(host.net.findPlayer(id)->name, cleaned);
  EXPECT_TRUE(host.hasLog("Player Client changed his name to " + cleaned));

  // A player list entry from the host names a player: the client keeps the cleaned name.
  const std::vector<uint8_t> exists = packet(net_word::no_time | 2, cstr("Gh\x1b" "ost\xC0") + u16(4242));
  client.transport().receive(dplay8::server_player_id, exists.data(), exists.size());
  client.net.update(0.0f);
  ASSERT_NE(client.net.findPlayer(4242), nullptr);
  EXPECT_EQ(client.net.findPlayer(4242)->name, "Gh ost\xEF\xBF\xBD");
}

TEST_F(TransportRulesTest, DroppingPlayerZeroDoesNothingAndDroppingOneselfCloses) {
  test_peer_c host, client;
  ASSERT_TRUE(hostAndJoin(host, 8));
  connectAndJoin(host, client, "Client");
  const uint16_t id = client.net.getOwnId();

  host.net.dropPlayer(0);
  client.net.dropPlayer(0);
  pumpUntil({&host, &client}, [] { return false; }, 200);
  EXPECT_EQ(host.count(4) + host.count(6) + client.count(4) + client.count(6), 0u);
  EXPECT_EQ(host.net.group(0).size(), 2u);
  EXPECT_TRUE(client.transport().hasClient());

  // A client that drops itself closes its connection: the host sees it go.
  client.net.dropPlayer(id);
  EXPECT_FALSE(client.transport().hasClient());
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return host.net.findPlayer(id) == nullptr; }));

  // A host that drops itself closes the session.
  host.net.dropPlayer(host.net.getOwnId());
  EXPECT_EQ(host.transport().serverPort(), 0);
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.count(6) > 0; }));
  EXPECT_EQ(host.count(4), 1u);  // the client's leave only
}

TEST_F(TransportRulesTest, ChatLinesGoOutScrambled) {
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  raw_player_c listener;
  ASSERT_TRUE(listener.connectAndJoin(host.net.hostPort(), "Listener"));
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.group(0).size() == 2; }));
  net_message_c text;
  text.appendString("hello");
  host.net.send(11, text, false, false, false);
  ASSERT_TRUE(pumpUntil({&host}, [&] { return !listener.packetsOf(12).empty(); }));
  std::vector<uint8_t> p = listener.packetsOf(12)[0];
  const uint16_t word = uint16_t(p[4] | p[5] << 8);
  EXPECT_EQ(word, net_word::no_time | net_word::scrambled | 12);
  // The body is the speaker and the line, scrambled, then the seed.
  const std::vector<uint8_t> body = u16(host.net.getOwnId()) + cstr("hello");
  ASSERT_EQ(p.size(), 6 + body.size() + 2);
  const uint16_t seed = uint16_t(p[p.size() - 2] | p[p.size() - 1] << 8);
  netScrambleBytes(p.data() + 6, body.size(), seed);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 6, p.end() - 2), body);
}

TEST_F(TransportRulesTest, AFailedConnectionAndAFinishedSearchGiveBackTheirObjects) {
  test_peer_c host, refused, searcher;
  ASSERT_TRUE(hostAndJoin(host, 1));  // the host alone: every connection is refused as the session being full
  refused.net.connect(address(host));
  ASSERT_TRUE(refused.transport().hasClient());
  ASSERT_TRUE(pumpUntil({&host, &refused}, [&] { return refused.count(8) > 0; }));
  EXPECT_EQ(refused.last(8)->payload, std::vector<uint8_t>{directplay_net_c::reason_session_full});
  EXPECT_FALSE(refused.transport().hasClient());

  searcher.net.enumHosts();
  ASSERT_TRUE(searcher.transport().hasSearchPeer());
  ASSERT_TRUE(pumpUntil({&host, &searcher}, [&] { return searcher.count(10) > 0; }));
  EXPECT_FALSE(searcher.transport().hasSearchPeer());
}

// The join answer carries the host's network time: a joined client's clock, and the time stamps
// of what it sends, go on from there.
TEST_F(TransportRulesTest, AJoinedClientTakesTheHostsNetworkTime) {
  test_peer_c host, client;
  ASSERT_TRUE(hostAndJoin(host, 8));
  host.net.update(100.0f);
  connectAndJoin(host, client, "Client");
  // Both clocks moved by the same small steps since the answer (a pump adds 2 ms a round).
  EXPECT_GT(client.net.getTime(), 100.0f);
  EXPECT_NEAR(client.net.getTime(), host.net.getTime(), 1.0);
  net_message_c m;
  m.writeShort(1);
  client.net.send(300, m, false, false, false);
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return host.count(300) > 0; }));
  EXPECT_GT(host.last(300)->time, 100.0f);
  EXPECT_NEAR(host.last(300)->time, host.net.getTime(), 1.0);
}

// A payload of one byte, scrambled, travels as time, word, the byte and the seed, and comes back
// as it was sent, whatever the seed.
TEST(WireRules, AOneByteScrambledPayloadRoundTrips) {
  size_t changed = 0;
  for (uint16_t seed : {0x0000, 0x0001, 0x1234, 0x8000, 0xBEEF, 0xFFFF}) {
    net_message_c m;
    const uint8_t byte = 0x5A;
    m.appendBytes(&byte, 1);
    ASSERT_TRUE(netScramble(m, seed));
    ASSERT_EQ(m.length, 3u);
    changed += m.data[0] != byte;
    std::vector<uint8_t> wire;
    ASSERT_TRUE(netEncodePacket(2.0f, net_word::scrambled | 300, m, wire));
    ASSERT_EQ(wire.size(), 9u);
    net_message_c record;
    ASSERT_TRUE(netReceivedRecord(wire.data(), wire.size(), 77, record));
    uint8_t sender[4];
    ASSERT_TRUE(record.removeBytes(sender, 4));
    ASSERT_TRUE(netUnscrambleRecord(record)) << seed;
    ASSERT_EQ(record.length, 3u) << seed;
    EXPECT_EQ(record.data[2], byte) << seed;
  }
  EXPECT_GT(changed, 0u);  // the byte was scrambled on the wire
}

// A game message keeps the time it arrived through the queue to the game's check, however late the
// host's frame reads it: two sent 2.5 s apart and read together 1 s after the second are stamped
// with the times they came.
TEST_F(TransportRulesTest, AGameMessageKeepsItsArrivalStampToTheGamesCheck) {
  manual_net_clock_c clock;
  net_clock_guard_c clockGuard(&clock);
  test_peer_c host, client;
  ASSERT_TRUE(hostAndJoin(host, 8));
  connectAndJoin(host, client, "Client");
  const uint16_t id = client.net.getOwnId();
  const uint32_t connection = host.net.findPlayer(id)->connection;
  std::vector<uint64_t> stamps;
  host.net.setPeerCheck(
      [](int _type, bool, net_message_c& _payload, const net_player_c&, void* _user) {
        if (_type == 267) static_cast<std::vector<uint64_t>*>(_user)->push_back(_payload.arrived);
        return true;
      },
      &stamps);
  net_message_c body;
  body.writeShort(id);
  const uint64_t first = clock.counter();
  const size_t waiting = host.transport().queuedFrom(connection);
  client.net.send(267, body, false, false, false);
  // Only the client is pumped: the host's frame does not read its queue meanwhile.
  // (The client's own messages of the transport may come along.)
  ASSERT_TRUE(pumpUntil({&client}, [&] { return host.transport().queuedFrom(connection) > waiting; }));
  pumpUntil({&client}, [] { return false; }, 100);
  const size_t before = host.transport().queuedFrom(connection);
  clock.advance(2.5);
  client.net.send(267, body, false, false, false);
  ASSERT_TRUE(pumpUntil({&client}, [&] { return host.transport().queuedFrom(connection) > before; }));
  clock.advance(1.0);
  ASSERT_TRUE(pumpUntil({&host, &client}, [&] { return stamps.size() == 2; }));
  EXPECT_EQ(stamps, (std::vector<uint64_t>{first, first + 2500000}));
}

// Connections closed for sending no join in time are told three by three a period, the rest in one
// line: four squatters, closed together, leave three lines of their own and one of "1 more".
TEST(SilentConnectionLines, ThreeAreToldAndTheRestSummarised) {
  useTestNetworkSettings(5000);
  manual_net_clock_c clock;
  net_clock_guard_c clockGuard(&clock);
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  const uint16_t port = host.transport().serverPort();
  // Updates the host until the condition holds, or for at most _ms of wall time.
  auto pumpAll = [&](const std::function<bool()>& _done, int _ms = patient_wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      host.net.update(0.0f);
      if (_done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return _done();
  };
  // Bare connections that wait for the host's answer as long as it takes (one that gave up on a slow
  // machine and tried again would leave the host a fifth connection), opened one after the other
  // (so that the host drops none of their handshakes to make room for the next). A squatter the
  // host refused or closed ends a wait at once.
  std::vector<std::unique_ptr<squatter_c>> squatters;
  auto ended = [&] { return sumOf(squatters, &squatter_c::refused) + sumOf(squatters, &squatter_c::closed) > 0; };
  for (size_t i = 0; i < 4; ++i) {
    squatters.push_back(std::make_unique<squatter_c>("127.0.0.1"));
    squatters.back()->open(port);
    ASSERT_TRUE(pumpAll([&] { return ended() || sumOf(squatters, &squatter_c::admitted) == i + 1; })) << i;
    ASSERT_FALSE(ended()) << i;
  }
  // Each says something other than its join: once the host has dropped all four, it has taken all
  // four in, within this period of its log lines.
  for (auto& s : squatters) ASSERT_TRUE(s->send(notAJoinPacket()));
  ASSERT_TRUE(pumpAll([&] { return ended() || host.logCount(notAJoinDropLine()) == 4; }));
  ASSERT_FALSE(ended());
  // Its "Received" lines come three a period too, the fourth in the summary line at the period's end.
  EXPECT_EQ(host.logCount("DPN_MSGID_CREATE_PLAYER"), 3u);
  clock.advance(directplay_net_c::drop_summary_period);
  ASSERT_TRUE(pumpAll([&] { return host.hasLog("DPN_MSGID_CREATE_PLAYER\" (1 more)"); }));
  clock.advance(directplay_net_c::join_timeout + 0.1);
  ASSERT_TRUE(pumpAll([&] { return host.logCount("Closed connection ") >= 3; }));
  pumpAll([] { return false; }, 200);
  EXPECT_EQ(host.logCount("Closed connection "), 3u);
  clock.advance(directplay_net_c::drop_summary_period);
  ASSERT_TRUE(pumpAll([&] { return host.hasLog("Closed 1 more connections: no join within 8 s"); }));
  EXPECT_EQ(host.logCount("Closed connection "), 3u);
  EXPECT_EQ(host.logCount("more connections"), 1u);
}

namespace {

// Connection attempts that never finish their handshake: raw ENet hosts, one per address, that send
// a connect and never read the answer.
class half_open_flood_c {
 public:
  half_open_flood_c(int _firstAddress, int _addresses, uint16_t _port) {
    enet_address_set_host(&server_, "127.0.0.1");
    server_.port = _port;
    for (int a = _firstAddress; a < _firstAddress + _addresses; ++a) {
      ENetAddress address;
      enet_address_set_host(&address, ("127.0.0." + std::to_string(a)).c_str());
      address.port = 0;
      if (ENetHost* host = enet_host_create(&address, 16, 3, 0, 0)) hosts_.push_back(host);
    }
  }
  ~half_open_flood_c() {
    for (ENetHost* host : hosts_) enet_host_destroy(host);
  }
  size_t size() const { return hosts_.size(); }
  // _count attempts, the addresses in turn; earlier ones are forgotten here without a word.
  void wave(int _count) {
    for (ENetHost* host : hosts_)
      for (size_t i = 0; i < host->peerCount; ++i) enet_peer_reset(&host->peers[i]);
    for (int i = 0; i < _count; ++i) {
      ENetHost* host = hosts_[size_t(i) % hosts_.size()];
      enet_host_connect(host, &server_, 3, 0);
      enet_host_flush(host);
    }
  }

 private:
  ENetAddress server_;
  std::vector<ENetHost*> hosts_;
};

}  // namespace

// Sixty connection attempts from 127.0.0.60 to 127.0.0.67 every half second that never finish
// their handshake: an honest player still connects and joins while they go on, and the host tells
// what it dropped in a summary line.
TEST_F(TransportRulesTest, AJoinerGetsInThroughUnfinishedHandshakes) {
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  half_open_flood_c flood(60, 8, host.transport().serverPort());
  ASSERT_EQ(flood.size(), 8u);
  flood.wave(60);
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.hasLog("connection attempts: handshake not finished"); }));
  auto nextWave = std::chrono::steady_clock::now();
  auto flooding = [&] {
    if (std::chrono::steady_clock::now() < nextWave) return;
    nextWave += std::chrono::milliseconds(500);
    flood.wave(60);
  };
  test_peer_c joiner;
  joiner.net.connect(address(host));
  ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] {
    flooding();
    return joiner.count(7) > 0;
  }));
  joiner.net.join("Joiner");
  ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] {
    flooding();
    return joiner.net.getOwnId() != 0 && host.net.findPlayer(joiner.net.getOwnId()) != nullptr;
  }));
  EXPECT_EQ(host.net.group(0).size(), 2u);
}

// Players joining through a relay that holds each datagram 150 ms each way (300 ms round trip)
// and loses 5 % of them, with the game's connect settings: each connects and joins, none is told
// the host did not answer.
TEST_F(TransportRulesTest, JoinsOverASlowLossyLinkComplete) {
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  uint64_t lost = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    delay_proxy_c relay(host.transport().serverPort(), 150, 5, seed);
    ASSERT_NE(relay.port, 0);
    test_peer_c joiner;
    joiner.net.connect("127.0.0.1:" + std::to_string(relay.port));
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] { return joiner.count(7) > 0 || joiner.count(8) > 0; }));
    ASSERT_EQ(joiner.count(8), 0u) << "the join failed, reason " << int(joiner.last(8)->payload.at(0));
    joiner.net.join("Joiner " + std::to_string(seed));
    ASSERT_TRUE(pumpUntil({&host, &joiner}, [&] {
      return joiner.net.getOwnId() != 0 && host.net.findPlayer(joiner.net.getOwnId()) != nullptr;
    }));
    joiner.net.close();
    lost += relay.dropped;
  }
  EXPECT_GT(lost, 0u);  // the link did lose datagrams
}

// The connection attempts a host dropped are told in one line a second: the first drop at once,
// those after it once a second has passed since that line (not at nine tenths of it).
TEST(DroppedHandshakeLines, OneLineASecond) {
  useTestNetworkSettings();
  dplay8::settings_c s = dplay8::settings();
  s.handshakeTimeoutMs = 600000;  // only the address's bound drops them
  dplay8::setSettings(s);
  manual_net_clock_c clock;
  net_clock_guard_c clockGuard(&clock);
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  half_open_flood_c flood(90, 1, host.transport().serverPort());
  ASSERT_EQ(flood.size(), 1u);
  flood.wave(3);  // two kept, the first dropped
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.hasLog("Dropped 1 connection attempts: handshake not finished"); }));
  flood.wave(4);  // each pushes out the oldest of its address
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.transport().droppedHandshakes() == 5; }));
  clock.advance(0.9);
  pumpUntil({&host}, [] { return false; }, 100);
  EXPECT_EQ(host.logCount("connection attempts: handshake not finished"), 1u);
  clock.advance(0.1);
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.hasLog("Dropped 4 connection attempts: handshake not finished"); }));
  EXPECT_EQ(host.logCount("connection attempts: handshake not finished"), 2u);
  EXPECT_EQ(host.transport().droppedHandshakes(), 5u);
}
