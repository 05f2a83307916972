// Rules of the transport that each show in one exchange on 127.0.0.1: names from peers are made fit
// for one line, dropping player 0 or oneself, chat lines on the wire, what the end of a failed
// connection or of a search gives back, the time a joined client keeps, and a one-byte scrambled
// payload.
#include "net_test_support.h"

#include <gtest/gtest.h>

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
