#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

const uint32_t mallory_connection = 100;
const uint32_t victim_connection = 101;

std::vector<uint8_t> str(const std::string& _s) { return std::vector<uint8_t>(_s.begin(), _s.end() + 0); }
using namespace wire_bytes;

typedef std::vector<std::tuple<uint16_t, std::string, uint32_t>> roster_t;

roster_t roster(GameNetManager& _net) {
  roster_t r;
  for (const net_player_c* p : _net.group(0)) r.emplace_back(p->id, p->name, p->connection);
  return r;
}

// A host with two clients joined through the receive path (their connections are not real, so
// what the host sends them goes nowhere).
class HostilePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestNetworkSettings();
    host.net.host("hostile", 8, 0, 0);
    host.net.join("Host");
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.getOwnId() != 0; }));
    inject(mallory_connection, packet(net_word::no_time | 1, cstr("Mallory")));
    inject(victim_connection, packet(net_word::no_time | 1, cstr("Victim")));
    ASSERT_EQ(host.net.group(0).size(), 3u);
    mallory = host.net.group(0)[1]->id;
    victim = host.net.group(0)[2]->id;
  }

  void inject(uint32_t _connection, const std::vector<uint8_t>& _packet) {
    host.transport().receive(_connection, _packet.data(), _packet.size());
    host.net.update(0.0f);
  }

  test_peer_c host;
  uint16_t mallory = 0, victim = 0;
};

// The same host on a clock that moves only when told, so that rate limits are counted, not timed.
class HostFloodTest : public HostilePeerTest {
 protected:
  void SetUp() override {
    setNetClock(&clock);
    HostilePeerTest::SetUp();
  }
  void TearDown() override { setNetClock(nullptr); }

  // Chat lines the host sent to itself for one speaker.
  size_t linesFrom(uint16_t _speaker) const {
    size_t n = 0;
    for (const received_c& r : host.messages) n += r.type == 12 && payloadU16(r, 0) == _speaker;
    return n;
  }

  manual_net_clock_c clock;
};

// A chat request as large as one can arrive, full of filtered words.
std::vector<uint8_t> filthyChat() {
  std::string text;
  while (text.size() + 10 <= 4000) text += "fuck SHIT ";
  return packet(11, cstr(text));
}

}  // namespace

TEST_F(HostilePeerTest, RefusedMessagesChangeNothing) {
  struct case_c {
    const char* what;
    uint32_t connection;
    std::vector<uint8_t> packet;
  };
  const std::vector<case_c> cases = {
      {"another player's leave", mallory_connection, packet(4, u16(victim))},
      {"a relayed transport type", mallory_connection, packet(net_word::relay | 11, cstr("hello all"))},
      {"a relayed name change", mallory_connection, packet(net_word::relay | 13, cstr("Mal") + u16(mallory))},
      {"a second join", mallory_connection, packet(net_word::no_time | 1, cstr("Mallory again"))},
      {"another player's name change", mallory_connection, packet(13, cstr("Evil") + u16(victim))},
      {"an unterminated string", mallory_connection, packet(13, str("Mallory2"))},
      {"a truncated integer", mallory_connection, packet(13, cstr("Mallory2") + std::vector<uint8_t>{1})},
      {"a player list entry", mallory_connection, packet(2, cstr("Ghost") + u16(999))},
      {"a join acceptance", mallory_connection, packet(3, u16(7) + std::vector<uint8_t>(4, 0))},
      {"a chat line", mallory_connection, packet(12, u16(victim) + cstr("forged"))},
      {"a ping", mallory_connection, packet(17, std::vector<uint8_t>(4, 0))},
      {"an internal message", mallory_connection, packet(0, std::vector<uint8_t>{1, 101, 0, 0, 0})},
      {"an unterminated join", 102, packet(1, str("Nameless"))},
      {"a game message before joining", 103, packet(300, u16(0))},
      {"a truncated scrambled payload", mallory_connection, packet(net_word::scrambled | 300, {7})},
      {"a packet without a word", mallory_connection, std::vector<uint8_t>{0, 0, 0x80, 0x3f, 1}},
  };
  for (const case_c& c : cases) {
    roster_t before = roster(host.net);
    size_t received = host.messages.size();
    size_t dropped = host.logCount("Dropped message");
    inject(c.connection, c.packet);
    EXPECT_EQ(roster(host.net), before) << c.what;
    EXPECT_EQ(host.messages.size(), received) << c.what;
    EXPECT_EQ(host.logCount("Dropped message"), dropped + 1) << c.what;
  }
}

TEST_F(HostilePeerTest, AllowedMessagesStillWork) {
  inject(mallory_connection, packet(13, cstr("Mal") + u16(mallory)));
  EXPECT_EQ(host.net.findPlayer(mallory)->name, "Mal");
  EXPECT_TRUE(host.hasLog("Player Mallory changed his name to Mal"));

  inject(mallory_connection, packet(net_word::relay | 300, u16(mallory)));
  ASSERT_EQ(host.messages.back().type, 300);
  EXPECT_EQ(host.messages.back().sender, mallory);  // the sender comes from the connection

  inject(mallory_connection, packet(11, cstr("oh shit")));
  ASSERT_NE(host.last(12), nullptr);  // the host's own copy of the chat line
  EXPECT_EQ(payloadU16(*host.last(12), 0), mallory);
  EXPECT_EQ(payloadString(*host.last(12), 2).substr(0, 3), "oh ");
  EXPECT_EQ(payloadString(*host.last(12), 2).find("shit"), std::string::npos);

  // The longest chat request that can arrive still goes out, shortened to fit a scrambled line.
  size_t lines = host.count(12);
  inject(mallory_connection, packet(11, cstr(std::string(4089, 'a'))));
  ASSERT_EQ(host.count(12), lines + 1);
  EXPECT_EQ(payloadString(*host.last(12), 2).size(), directplay_net_c::max_chat_text);
}

TEST_F(HostilePeerTest, GameCheckDecidesOverGameMessages) {
  // The game accepts a message only when the sender it names is the connection's player.
  host.net.setPeerCheck(
      [](int _type, bool _relay, net_message_c& _payload, const net_player_c& _sender, void*) {
        return _payload.length >= 2 && getU16(_payload.data) == _sender.id;
      },
      nullptr);
  size_t received = host.messages.size();
  inject(mallory_connection, packet(net_word::relay | 267, u16(victim)));
  EXPECT_EQ(host.messages.size(), received);
  EXPECT_TRUE(host.hasLog("rejected by the game's check"));
  inject(mallory_connection, packet(net_word::relay | 267, u16(mallory)));
  ASSERT_EQ(host.messages.size(), received + 1);
  EXPECT_EQ(host.messages.back().type, 267);
}

// A game message that the layer's thread found after it was away 2 s is stamped as come when it
// guesses (here 2 s before it was read), and keeps when it was read: it came no later than that.
// One read as it came is stamped then, once.
TEST_F(HostilePeerTest, AMessageThatWaitedKeepsWhenItWasRead) {
  std::vector<std::pair<uint64_t, uint64_t>> stamps;
  host.net.setPeerCheck(
      [](int, bool, net_message_c& _payload, const net_player_c&, void* _user) {
        static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(_user)->emplace_back(_payload.arrived, _payload.latest);
        return true;
      },
      &stamps);
  const std::vector<uint8_t> game = packet(267, u16(mallory));
  for (const uint64_t waited : {uint64_t(2000000000), uint64_t(0)}) {
    const uint64_t before = netClock().counter();
    host.transport().receive(mallory_connection, game.data(), game.size(), waited);
    const uint64_t after = netClock().counter();
    host.net.update(0.0f);
    ASSERT_EQ(1u, stamps.size()) << waited;
    const uint64_t arrived = stamps.front().first, latest = stamps.front().second;
    EXPECT_GE(latest, before) << waited;
    EXPECT_LE(latest, after) << waited;
    EXPECT_NEAR(double(waited) * 1e-9, double(latest - arrived) / double(netClock().frequency()), 1e-6) << waited;
    stamps.clear();
  }
}

TEST_F(HostilePeerTest, HostDropsAPlayer) {
  host.net.dropPlayer(victim);
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.findPlayer(victim) == nullptr; }));
  EXPECT_EQ(payloadU16(*host.last(4), 0), victim);
  EXPECT_EQ(host.net.group(0).size(), 2u);
  EXPECT_NE(host.net.findPlayer(mallory), nullptr);
}

TEST_F(HostFloodTest, FloodIsHandledABudgetAtATime) {
  directplay_net_c& t = host.transport();
  const std::vector<uint8_t> flood = filthyChat();
  // The flood arrives faster than the host updates: whatever exceeds the sender's share of the
  // queue is dropped on arrival.
  for (size_t i = 0; i < 3 * directplay_net_c::max_queued_per_peer; ++i) {
    t.receive(mallory_connection, flood.data(), flood.size());
    ASSERT_LE(t.queuedFrom(mallory_connection), directplay_net_c::max_queued_per_peer);
  }
  EXPECT_EQ(t.queuedFrom(mallory_connection), directplay_net_c::max_queued_per_peer);
  // Another player's messages still find room behind the flood.
  const std::vector<uint8_t> hello = packet(11, cstr("hello")), game = packet(300, u16(victim));
  t.receive(victim_connection, hello.data(), hello.size());
  t.receive(victim_connection, game.data(), game.size());
  EXPECT_EQ(t.queuedFrom(victim_connection), 2u);

  size_t updates = 0;
  while (t.queued() > 0 && updates < 100) {
    host.net.update(0.0f);
    ++updates;
    EXPECT_LE(t.handledInLastUpdate(), directplay_net_c::message_budget);
    EXPECT_LE(t.queuedFrom(mallory_connection), directplay_net_c::max_queued_per_peer);
  }
  EXPECT_EQ(t.queued(), 0u);
  EXPECT_GT(updates, 1u);  // the rest waited for later updates
  EXPECT_TRUE(host.hasLog("receive queue full"));

  // The flooder's chat went out at its burst; the other player's line and message arrived.
  EXPECT_EQ(linesFrom(mallory), size_t(directplay_net_c::chat_burst));
  EXPECT_EQ(linesFrom(victim), 1u);
  EXPECT_EQ(host.count(300), 1u);
  ASSERT_NE(host.last(12), nullptr);
  EXPECT_EQ(payloadString(*host.last(12), 2), "hello");

  // A second later the flooder may speak again, at the allowed rate.
  clock.advance(1.0);
  for (int i = 0; i < 10; ++i) t.receive(mallory_connection, flood.data(), flood.size());
  host.net.update(0.0f);
  EXPECT_EQ(linesFrom(mallory), size_t(directplay_net_c::chat_burst + directplay_net_c::chat_per_second));
}

TEST_F(HostFloodTest, ManyConnectionsTogetherStayWithinTheWholeQueue) {
  // The figures the host promises, written out: a change of a bound must be a decision, not a
  // side effect. 256 records from one connection, 4096 from all, 256 handled an update.
  const size_t per_connection = 256, whole = 4096, budget = 256;
  directplay_net_c& t = host.transport();
  const std::vector<uint8_t> game = packet(300, u16(0));
  const uint32_t first = 1000, connections = 20;
  for (uint32_t c = first; c < first + connections; ++c)
    for (size_t i = 0; i < per_connection + 10; ++i) t.receive(c, game.data(), game.size());
  for (uint32_t c = first; c < first + connections; ++c) EXPECT_LE(t.queuedFrom(c), per_connection) << c;
  EXPECT_EQ(t.queuedFrom(first), per_connection);
  EXPECT_EQ(t.queued(), whole);
  // A message of this machine to itself still finds room.
  net_message_c line;
  line.appendString("host speaking");
  host.net.send(11, line, false, false, false);
  EXPECT_EQ(t.queued(), whole + 1);

  host.net.update(0.0f);
  EXPECT_EQ(t.handledInLastUpdate(), budget);
  EXPECT_EQ(t.queued(), whole + 1 - budget);
  size_t updates = 1;
  while (t.queued() > 0 && updates < 100) {
    host.net.update(0.0f);
    ++updates;
  }
  EXPECT_EQ(updates, (whole + 1 + budget - 1) / budget);
  EXPECT_EQ(linesFrom(host.net.getOwnId()), 1u);
}

TEST_F(HostFloodTest, PerFrameMotionIsNeitherLimitedNorLost) {
  // Two players send their unit state (relayed) many times between two host updates, on a clock
  // that does not move: none of it may be refused.
  const std::vector<uint8_t> unitState = packet(net_word::relay | 260, u16(mallory) + std::vector<uint8_t>(86, 7));
  const size_t frames = 100;
  for (size_t i = 0; i < frames; ++i)
    for (uint32_t c : {mallory_connection, victim_connection})
      host.transport().receive(c, unitState.data(), unitState.size());
  host.net.update(0.0f);
  EXPECT_EQ(host.count(260), 2 * frames);
  EXPECT_FALSE(host.hasLog("Dropped"));
}

TEST_F(HostFloodTest, RequestsThatReachEverybodyAreRateLimited) {
  // The limits written out: a burst at once, then so many a second.
  struct case_c {
    const char* what;
    std::vector<uint8_t> packet;
    int burst, perSecond;
  };
  const std::vector<case_c> cases = {
      {"chat", packet(11, cstr("hi")), 8, 4},
      {"player list", packet(net_word::no_time | 5, std::vector<uint8_t>(4, 0)), 3, 1},
      {"name change", packet(13, cstr("Mal") + u16(mallory)), 3, 1},
  };
  const int sent = 40;
  for (int second = 0; second < 2; ++second) {
    for (const case_c& c : cases) {
      int allowed = second == 0 ? c.burst : c.perSecond;
      std::string dropped = "sent faster than allowed (" + std::to_string(sent - allowed) + " of them)";
      size_t before = host.logCount(dropped);
      for (int i = 0; i < sent; ++i) host.transport().receive(mallory_connection, c.packet.data(), c.packet.size());
      host.net.update(0.0f);
      EXPECT_EQ(host.logCount(dropped), before + 1) << c.what << " " << second;
    }
    clock.advance(1.0);
  }
  EXPECT_EQ(linesFrom(mallory), 8u + 4u);
  EXPECT_EQ(host.logCount("changed his name"), 3u + 1u);
  // The host itself is never limited.
  net_message_c line;
  line.appendString("host speaking");
  for (int i = 0; i < 20; ++i) host.net.send(11, line, false, false, false);
  host.net.update(0.0f);
  EXPECT_EQ(linesFrom(host.net.getOwnId()), 20u);
}

TEST_F(HostilePeerTest, NamesAreBounded) {
  const std::string huge(4000, 'N');
  inject(104, packet(net_word::no_time | 1, cstr(huge)));
  ASSERT_EQ(host.net.group(0).size(), 4u);
  EXPECT_EQ(host.net.group(0)[3]->name, std::string(directplay_net_c::max_player_name, 'N'));

  // A cut never splits a character.
  std::string accented;
  while (accented.size() < 100) accented += "\xC3\xA9";
  inject(mallory_connection, packet(13, cstr(accented) + u16(mallory)));
  const std::string& renamed = host.net.findPlayer(mallory)->name;
  EXPECT_EQ(renamed, accented.substr(0, directplay_net_c::max_player_name));
  inject(mallory_connection, packet(13, cstr("x" + accented) + u16(mallory)));
  EXPECT_EQ(host.net.findPlayer(mallory)->name, "x" + accented.substr(0, directplay_net_c::max_player_name - 2));
}

TEST_F(HostFloodTest, AJoinedClientThatAnswersNoPingIsDroppedAfterFortyIntervals) {
  // The victim answers every ping; Mallory, joined, answers none. Forty intervals of 4 s without a
  // word from it (about 160 seconds) and it is dropped; after 39 (half a minute and more) it still
  // plays.
  const int intervals = 40;
  const std::vector<uint8_t> answer = packet(net_word::no_time | 18, std::vector<uint8_t>(4, 0));
  for (int interval = 1; interval <= intervals; ++interval) {
    clock.advance(4.0 + 0.1);
    inject(victim_connection, answer);
    if (interval < intervals) ASSERT_NE(host.net.findPlayer(mallory), nullptr) << interval;
  }
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.findPlayer(mallory) == nullptr; }));
  EXPECT_NE(host.net.findPlayer(victim), nullptr);
}

TEST_F(HostFloodTest, RefusalsOfAConnectionAndTypeAreToldThreeTimesThenSummarised) {
  // 50 player list entries from a client: three lines one by one, the rest in one summary while
  // the clock stands, and the next summary a second later.
  const std::vector<uint8_t> refused = packet(2, cstr("Ghost") + u16(999));
  for (int i = 0; i < 50; ++i) host.transport().receive(mallory_connection, refused.data(), refused.size());
  host.net.update(0.0f);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("Dropped message 2 from connection 00000064: not allowed from this sender"), 3u);
  EXPECT_EQ(host.logCount("Dropped messages 2 from connection 00000064: not allowed from this sender (47 of them)"), 1u);
  for (int i = 0; i < 5; ++i) host.transport().receive(mallory_connection, refused.data(), refused.size());
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("Dropped messages 2 from connection"), 1u);
  // The next summary no sooner than a second after the first, and at once then.
  clock.advance(0.9);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("Dropped messages 2 from connection"), 1u);
  clock.advance(0.1);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("Dropped messages 2 from connection 00000064: not allowed from this sender (5 of them)"), 1u);
  EXPECT_EQ(host.net.group(0).size(), 3u);
}

TEST_F(HostFloodTest, AFullQueueNamesTheTypeDroppedInOneLineASecond) {
  // A connection that never joined sends 20,000 unit states in a second, 1,000 between two
  // updates 50 ms apart. Each batch finds room for 256 (the connection's share of the queue); the
  // other 744 are dropped on arrival. The bodies differ from one state to the next: the line names
  // the message's type, 260, whatever the bytes behind the word.
  const uint32_t stranger = 200;
  const size_t batches = 20, batch = 1000, dropped = batch - directplay_net_c::max_queued_per_peer;
  const std::string full = "Dropped messages 260 from connection 000000c8: receive queue full";
  for (size_t b = 0; b < batches; ++b) {
    for (size_t i = 0; i < batch; ++i) {
      const uint16_t n = uint16_t(b * batch + i);
      const std::vector<uint8_t> state = packet(net_word::relay | 260, u16(n) + u16(n) + std::vector<uint8_t>(84, 7));
      host.transport().receive(stranger, state.data(), state.size());
    }
    host.net.update(0.0f);
    clock.advance(0.05);
  }
  // The first batch's drops are told at once; the rest wait for the second to be over.
  EXPECT_EQ(host.logCount("receive queue full"), 1u);
  EXPECT_EQ(host.logCount(full + " (" + std::to_string(dropped) + " of them)"), 1u);
  clock.advance(1.0);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("receive queue full"), 2u);
  EXPECT_EQ(host.logCount(full + " (" + std::to_string((batches - 1) * dropped) + " of them)"), 1u);
}

TEST_F(HostFloodTest, AConnectionCyclingTypesGetsAFewLinesNotOneAType) {
  // A connection that never joined sends 20 batches of 1,000 messages 50 ms apart, each of a type
  // of its own (24 to 1023). Each batch finds room for 256 (types 24 to 279), taken and dropped as
  // not allowed before a join; the other 744 (types 280 to 1023) are dropped on arrival. A few of
  // the connection's types are told by name: 16 one by one (24 to 39, 3 times each), 4 in summaries
  // (280 to 283). Every other type is counted under no type (-1).
  const uint32_t stranger = 200;
  const size_t batches = 20, batch = 1000;
  const size_t taken = directplay_net_c::max_queued_per_peer, full = batch - taken;
  for (size_t b = 0; b < batches; ++b) {
    for (size_t i = 0; i < batch; ++i) {
      const std::vector<uint8_t> message = packet(uint16_t(24 + i), u16(uint16_t(i)) + std::vector<uint8_t>(8, 7));
      host.transport().receive(stranger, message.data(), message.size());
    }
    host.net.update(0.0f);
    clock.advance(0.05);
  }
  const std::string from = " from connection 000000c8: ";
  const std::string notAllowed = "not allowed from this sender", queueFull = "receive queue full";
  auto summary = [&](const std::string& _type, const std::string& _why, size_t _count) {
    return host.logCount("Dropped messages " + _type + from + _why + " (" + std::to_string(_count) + " of them)");
  };
  // The first batch's: 16 lines one by one and 6 summaries told at once; the next two batches' 16
  // lines one by one each.
  const size_t oneByOne = directplay_net_c::logged_drop_types;
  ASSERT_EQ(16u, oneByOne);
  EXPECT_EQ(host.logCount("Dropped message 39" + from + notAllowed), directplay_net_c::logged_drops);
  EXPECT_EQ(host.logCount("Dropped message 40"), 0u);
  for (const char* type : {"280", "281", "282", "283"}) EXPECT_EQ(summary(type, queueFull, 1), 1u) << type;
  EXPECT_EQ(summary("-1", queueFull, full - 4), 1u);
  EXPECT_EQ(summary("-1", notAllowed, taken - oneByOne), 1u);
  EXPECT_EQ(host.logCount(from), oneByOne * directplay_net_c::logged_drops + 6);
  // A second later, one summary of each kind for the other 19 batches: 6 lines more.
  clock.advance(1.0);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount(from), oneByOne * directplay_net_c::logged_drops + 12);
  EXPECT_EQ(summary("280", queueFull, batches - 1), 1u);
  EXPECT_EQ(summary("-1", queueFull, (batches - 1) * (full - 4)), 1u);
  EXPECT_EQ(summary("-1", notAllowed, (batches - 1) * taken - oneByOne * (directplay_net_c::logged_drops - 1)), 1u);
}

TEST(SeatSquattingTest, ConnectionsThatNeverJoinAreClosedAfterTheJoinTimeout) {
  useTestNetworkSettings(5000);
  manual_net_clock_c clock;
  // A failed assertion returns at once: the clock is given back all the same, before it goes.
  net_clock_guard_c clockGuard(&clock);
  {
    test_peer_c host;
    ASSERT_TRUE(hostAndJoin(host, 3));
    const uint16_t port = host.transport().serverPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // Two connections take both seats of the clients and never join. They wait for the host's
    // answer as long as it takes: one that gave up on a slow machine and tried again would leave
    // the host a third connection.
    std::vector<std::unique_ptr<squatter_c>> squatters;
    for (int i = 0; i < 2; ++i) {
      squatters.emplace_back(new squatter_c("127.0.0.1"));
      squatters.back()->open(port);
    }
    ASSERT_TRUE(pumpUntil({&host}, [&] {
      return sumOf(squatters, &squatter_c::admitted) == 2 || sumOf(squatters, &squatter_c::refused) > 0;
    }));
    ASSERT_EQ(sumOf(squatters, &squatter_c::refused), 0u);
    // The host's clock for a connection starts when its layer's thread takes the connection in,
    // which on a busy machine can come after the client sees itself connected: the clock moves
    // only once the host has dropped a message that each sent after it was admitted.
    for (auto& s : squatters) ASSERT_TRUE(s->send(notAJoinPacket()));
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.logCount(notAJoinDropLine()) == 2; }));
    EXPECT_EQ(host.logCount("DPN_MSGID_CREATE_PLAYER"), 2u);
    // Just before the time-out they are still there; just after it both are closed.
    clock.advance(directplay_net_c::join_timeout - 0.1);
    pumpUntil({&host}, [] { return false; }, 200);
    EXPECT_EQ(host.logCount("no join within"), 0u);
    clock.advance(0.2);
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.logCount("no join within 8 s") == 2; }));
    // The seats are free: a player who joins now plays.
    test_peer_c late;
    late.net.connect(address);
    ASSERT_TRUE(pumpUntil({&host, &late}, [&] { return late.count(7) + late.count(8) > 0; }));
    ASSERT_EQ(late.count(8), 0u);
    late.net.join("Late");
    ASSERT_TRUE(pumpUntil({&host, &late}, [&] { return late.net.getOwnId() != 0; }));
    EXPECT_EQ(host.net.group(0).size(), 2u);
    // A joined player is never closed for its join time.
    clock.advance(directplay_net_c::join_timeout + 1.0);
    pumpUntil({&host, &late}, [] { return false; }, 200);
    EXPECT_NE(host.net.findPlayer(late.net.getOwnId()), nullptr);
  }
}
