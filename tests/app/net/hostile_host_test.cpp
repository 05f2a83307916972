// A client facing a hostile host and hostile search answers. The host is the bare session layer
// driven by the test, so it can send anything a real host could put on the wire.
#include "app/net/net_wire.h"
#include "net_test_support.h"
#include "rogue_answerer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace {

using namespace wire_bytes;

const uint16_t client_id = 0x0101;
const uint16_t rogue_id = 0x0202;
const uint16_t sentinel_type = 300;

class HostileHostTest : public ::testing::Test {
 protected:
  static const uint32_t seats = 4;

  void SetUp() override { open(seats, 0); }

  // The rogue claims _seats; the client knows its own limit (0: none set).
  void open(uint32_t _seats, int _clientLimit) {
    useTestNetworkSettings();
    rogue.reset(new dplay8::server_c([this](const dplay8::message_c& _m) {
      if (_m.id == dplay8::msgid_e::create_player) connection = _m.player;
    }));
    dplay8::app_desc_c desc;
    desc.application = directplay_net_c::application;
    desc.maxPlayers = _seats;
    desc.sessionName = "rogue";
    dplay8::address_c device;
    device.setProvider(dplay8::address_c::provider_tcpip);
    device.setPort(0);
    ASSERT_EQ(rogue->host(desc, device), dplay8::result_ok);

    client->transport().setPlayerLimit(_clientLimit);
    client->net.connect("127.0.0.1:" + std::to_string(rogue->port()));
    ASSERT_TRUE(pumpUntil({client.get()}, [&] { return client->count(7) > 0 && connection != 0; }));
    client->net.join("Client");
    // The rogue accepts the join the way a host would, and names itself and the client.
    send(net_word::no_time | 3, u16(client_id) + u32(0));
    send(net_word::no_time | 2, cstr("Rogue") + u16(rogue_id));
    send(net_word::no_time | 2, cstr("Client") + u16(client_id));
    ASSERT_EQ(client->net.getOwnId(), client_id);
    ASSERT_EQ(client->net.group(0).size(), 2u);
  }

  // Sends a packet from the rogue, then a game message after it; answers once the client has
  // handled both (the session is ordered).
  bool send(uint16_t _word, const std::vector<uint8_t>& _payload) {
    net_message_c m;
    m.appendBytes(_payload.data(), _payload.size());
    std::vector<uint8_t> packet, sentinel;
    netEncodePacket(0.0f, _word, m, packet);
    net_message_c mark;
    mark.writeShort(++sentinels);
    netEncodePacket(0.0f, sentinel_type, mark, sentinel);
    if (rogue->sendTo(connection, packet.data(), packet.size(), dplay8::delivery_e::reliable) != dplay8::result_ok)
      return false;
    rogue->sendTo(connection, sentinel.data(), sentinel.size(), dplay8::delivery_e::reliable);
    uint16_t expected = sentinels;
    return pumpUntil({client.get()}, [&] {
      const received_c* last = client->last(sentinel_type);
      return last && payloadU16(*last, 0) == expected;
    });
  }

  // Announces players _first.. (_count of them), each with a short name, and a sentinel after them.
  bool announce(uint16_t _first, int _count) {
    for (int i = 0; i < _count; ++i) {
      net_message_c m;
      m.appendString("Ghost" + std::to_string(i));
      m.writeShort(uint16_t(_first + i));
      std::vector<uint8_t> packet;
      netEncodePacket(0.0f, net_word::no_time | 2, m, packet);
      rogue->sendTo(connection, packet.data(), packet.size(), dplay8::delivery_e::reliable);
    }
    return send(net_word::no_time | 17, u32(0));
  }

  std::unique_ptr<dplay8::server_c> rogue;
  std::atomic<dplay8::dpnid_t> connection{0};
  uint16_t sentinels = 0;
  std::unique_ptr<test_peer_c> client{new test_peer_c};
};

}  // namespace

TEST_F(HostileHostTest, MessagesOnlyThisMachineMakesAreRefusedFromTheWire) {
  struct case_c {
    const char* what;
    uint16_t word;
    std::vector<uint8_t> payload;
  };
  const std::vector<case_c> cases = {
      {"disconnected", 6, {0}},
      {"connected", 7, {0}},
      {"connection failed", 8, {2}},
      {"session found", 9,
       cstr("Fake") + cstr("x-net:/provider=tcpip;hostname=127.0.0.1;port=1") + u32(1) + u32(8) + std::vector<uint8_t>{0}},
      {"search finished", 10, {0}},
      {"a player with id 0", net_word::no_time | 2, cstr("Nobody") + u16(0)},
  };
  for (const case_c& c : cases) {
    size_t received = client->messages.size();
    size_t dropped = client->logCount("Dropped message");
    ASSERT_TRUE(send(c.word, c.payload)) << c.what;
    // Only the sentinel arrived; the refusal was logged and the session goes on.
    EXPECT_EQ(client->messages.size(), received + 1) << c.what;
    EXPECT_EQ(client->logCount("Dropped message"), dropped + 1) << c.what;
    EXPECT_EQ(client->net.group(0).size(), 2u) << c.what;
  }
  EXPECT_EQ(client->count(6), 0u);
  EXPECT_EQ(client->count(9), 0u);
}

TEST_F(HostileHostTest, RosterStaysWithinTheSessionsSeatsAndNamesAreBounded) {
  const std::string huge(4000, 'R');
  for (uint16_t id = 1000; id < 1100; ++id) {
    net_message_c m;
    m.appendString(huge);
    m.writeShort(id);
    std::vector<uint8_t> packet;
    netEncodePacket(0.0f, net_word::no_time | 2, m, packet);
    rogue->sendTo(connection, packet.data(), packet.size(), dplay8::delivery_e::reliable);
  }
  ASSERT_TRUE(send(13, cstr(huge) + u16(rogue_id)));  // a rename of a known player, after the flood

  EXPECT_EQ(client->net.group(0).size(), size_t(seats));
  for (const net_player_c* p : client->net.group(0)) EXPECT_LE(p->name.size(), directplay_net_c::max_player_name);
  EXPECT_EQ(client->net.findPlayer(rogue_id)->name, std::string(directplay_net_c::max_player_name, 'R'));
  EXPECT_TRUE(client->hasLog("more players than the session holds"));
  // Only the entries that were kept reach the game.
  EXPECT_EQ(client->count(2), size_t(seats));
}

// A host claiming 4000 seats and announcing a thousand players gets no more of them kept (nor
// handed to the game, which makes fighters only for players it knows) than the client's own player
// limit; an honest host's smaller session bounds them as it claims, and without a limit of its own
// the client keeps the transport's bound for a session without one.
TEST_F(HostileHostTest, TheRosterIsBoundedByTheClientsOwnLimitWhateverTheHostClaims) {
  struct case_c {
    uint32_t claimed;
    int ownLimit;
    size_t kept;
  };
  const case_c cases[] = {{4000, 16, 16}, {4000, 32, 32}, {8, 16, 8}, {4000, 0, 256}};
  for (const case_c& c : cases) {
    rogue.reset();
    client.reset(new test_peer_c);
    connection = 0;
    sentinels = 0;
    open(c.claimed, c.ownLimit);
    ASSERT_FALSE(HasFatalFailure()) << c.claimed << "/" << c.ownLimit;
    ASSERT_TRUE(announce(1000, 1000)) << c.claimed << "/" << c.ownLimit;
    EXPECT_EQ(client->net.group(0).size(), c.kept) << c.claimed << "/" << c.ownLimit;
    EXPECT_EQ(client->count(2), c.kept) << c.claimed << "/" << c.ownLimit;
    EXPECT_TRUE(client->hasLog("more players than the session holds")) << c.claimed << "/" << c.ownLimit;
  }
}

TEST_F(HostileHostTest, PerFrameMotionFromTheHostIsNeitherLimitedNorLost) {
  // Object updates and unit states, more than a whole budget of them between two updates.
  const size_t frames = 200;
  for (size_t i = 0; i < frames; ++i) {
    net_message_c update, state;
    uint8_t body[48] = {};
    update.appendBytes(body, sizeof(body));
    state.writeShort(rogue_id);
    state.appendBytes(body, sizeof(body));
    std::vector<uint8_t> a, b;
    netEncodePacket(0.0f, 16, update, a);
    netEncodePacket(0.0f, 260, state, b);
    rogue->sendTo(connection, a.data(), a.size(), dplay8::delivery_e::reliable);
    rogue->sendTo(connection, b.data(), b.size(), dplay8::delivery_e::reliable);
  }
  ASSERT_TRUE(send(net_word::no_time | 17, u32(0)));  // a ping behind them
  EXPECT_EQ(client->count(16), frames);
  EXPECT_EQ(client->count(260), frames);
  EXPECT_FALSE(client->hasLog("Dropped"));
}

TEST(HostileSearchAnswer, OneSearchReportsABoundedNumberOfSessionsEachOnce) {
  useTestNetworkSettings();
  rogue_answerer_c rogue;
  ASSERT_TRUE(rogue.bound);
  dplay8::settings_c s = dplay8::settings();
  s.searchPorts = {rogue.port};
  dplay8::setSettings(s);

  test_peer_c searcher;
  searcher.net.enumHosts();
  ASSERT_TRUE(rogue.answer(256));
  ASSERT_TRUE(pumpUntil({&searcher}, [&] { return searcher.count(10) > 0; }));

  EXPECT_EQ(searcher.count(9), 64u);  // the bound a search promises, written out
  std::set<std::string> names;
  for (const received_c& r : searcher.messages)
    if (r.type == 9) names.insert(payloadString(r));
  EXPECT_EQ(names.size(), searcher.count(9));  // no session twice
}
