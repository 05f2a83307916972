// Seats of a hosted session on the real transport over 127.0.0.1: connections that never join take
// no seat, however often they come back.
#include "net_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opens the first squatter without a connection, unless one is still waiting for the host's
// answer: their attempts come one at a time. (The host keeps two unfinished handshakes from an
// address; a third would push out the oldest, and its squatter would wait for the transport's
// time-out to try again.)
void tendInTurn(std::vector<std::unique_ptr<squatter_c>>& _squatters, uint16_t _port) {
  for (auto& s : _squatters)
    if (s->isConnecting()) return;
  for (auto& s : _squatters)
    if (!s->isLive()) {
      s->open(_port);
      return;
    }
}

// Updates the peers and keeps the squatters coming back, for _ms milliseconds or until the
// condition holds.
bool pumpWithSquatters(std::initializer_list<test_peer_c*> _peers, std::vector<std::unique_ptr<squatter_c>>& _squatters,
                       uint16_t _port, const std::function<bool()>& _condition, int _ms = patient_wait_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    for (test_peer_c* p : _peers) p->net.update(0.002f);
    tendInTurn(_squatters, _port);
    if (_condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Connects the player to the host's session and joins it under the name, updating both; fails when
// the connection is refused or an answer does not come.
::testing::AssertionResult joinAs(test_peer_c& _host, test_peer_c& _player, const std::string& _name) {
  _player.net.connect("127.0.0.1:" + std::to_string(_host.transport().serverPort()));
  if (!pumpUntil({&_host, &_player}, [&] { return _player.count(7) + _player.count(8) > 0; }))
    return ::testing::AssertionFailure() << "no answer to the connection";
  if (_player.count(8) > 0) return ::testing::AssertionFailure() << "connection refused";
  _player.net.join(_name);
  if (!pumpUntil({&_host, &_player}, [&] { return _player.net.getOwnId() != 0; }))
    return ::testing::AssertionFailure() << "no answer to the join";
  return ::testing::AssertionSuccess();
}

}  // namespace

// Five connections that never join, each opened again as soon as the host closes it at the join
// time-out: the host and its joined player play on, and a late player gets the last seat at his
// first try. The squatters come from one address, of which the host keeps four unjoined
// connections at a time; each newcomer from it closes the oldest of them.
TEST(SeatSquattingTest, ConnectionsThatReconnectInALoopKeepNoSeat) {
  useTestNetworkSettings(5000);
  manual_net_clock_c clock;
  net_clock_guard_c clockGuard(&clock);
  test_peer_c host, first, late, extra;
  ASSERT_TRUE(hostAndJoin(host, 3));  // the host and two players
  const uint16_t port = host.transport().serverPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  first.net.connect(address);
  ASSERT_TRUE(pumpUntil({&host, &first}, [&] { return first.count(7) > 0; }));
  first.net.join("First");
  ASSERT_TRUE(pumpUntil({&host, &first}, [&] { return first.net.getOwnId() != 0; }));

  std::vector<std::unique_ptr<squatter_c>> squatters;
  for (int i = 0; i < 5; ++i) squatters.emplace_back(new squatter_c("127.0.0.2"));
  // The squatters' connections admitted, refused or closed by the host so far. (A squatter that
  // the host leaves unanswered keeps trying far longer than any wait here: only the host's answer
  // ends its attempt.)
  auto admitted = [&] { return sumOf(squatters, &squatter_c::admitted); };
  auto refused = [&] { return sumOf(squatters, &squatter_c::refused); };
  auto closed = [&] { return sumOf(squatters, &squatter_c::closed); };
  // All five are admitted in turn, each closing the oldest from the address; none is refused.
  ASSERT_TRUE(pumpWithSquatters({&host, &first}, squatters, port,
                                [&] { return (admitted() >= 5 && closed() >= 1) || refused() > 0; }));
  EXPECT_EQ(refused(), 0u);
  // Three rounds of the join time-out: the host closes the four, and they (and the fifth) come back.
  for (int round = 0; round < 3; ++round) {
    const size_t before = host.logCount("no join within");
    const size_t admittedBefore = admitted();
    clock.advance(directplay_net_c::join_timeout + 0.5);
    ASSERT_TRUE(pumpWithSquatters({&host, &first}, squatters, port,
                                  [&] { return host.logCount("no join within") >= before + 1; }))
        << round;
    ASSERT_TRUE(pumpWithSquatters({&host, &first}, squatters, port, [&] { return admitted() >= admittedBefore + 4; }))
        << round;
  }
  EXPECT_GE(admitted(), 8u);

  // The late player, from another address, gets the last seat at his first try.
  late.net.connect(address);
  ASSERT_TRUE(
      pumpWithSquatters({&host, &first, &late}, squatters, port, [&] { return late.count(7) + late.count(8) > 0; }));
  ASSERT_EQ(late.count(8), 0u);
  late.net.join("Late");
  ASSERT_TRUE(pumpWithSquatters({&host, &first, &late}, squatters, port, [&] { return late.net.getOwnId() != 0; }));
  EXPECT_EQ(host.net.group(0).size(), 3u);
  EXPECT_NE(host.net.findPlayer(first.net.getOwnId()), nullptr);

  // The seats are all taken now: one more player is refused as the session being full, while the
  // squatters still come and go.
  extra.net.connect(address);
  ASSERT_TRUE(pumpWithSquatters({&host, &first, &late, &extra}, squatters, port,
                                [&] { return extra.count(7) + extra.count(8) > 0; }));
  ASSERT_EQ(extra.count(7), 0u);
  ASSERT_GT(extra.count(8), 0u);
  EXPECT_EQ(extra.last(8)->payload, std::vector<uint8_t>{directplay_net_c::reason_session_full});

  // The players who joined still play: a chat line of the first reaches the late one.
  net_message_c line;
  line.appendString("still here");
  first.net.send(11, line, false, false, false);
  ASSERT_TRUE(pumpWithSquatters({&host, &first, &late}, squatters, port, [&] { return late.count(12) > 0; }));
  EXPECT_EQ(host.net.group(0).size(), 3u);
  squatters.clear();
}

// Two connections are in while one seat is free; the first to join takes it, and the other's join
// is refused and its connection closed.
TEST(SeatSquattingTest, AJoinFindingEverySeatTakenIsRefused) {
  useTestNetworkSettings(5000);
  test_peer_c host, a, b;
  ASSERT_TRUE(hostAndJoin(host, 2));  // the host and one player
  const std::string address = "127.0.0.1:" + std::to_string(host.transport().serverPort());
  a.net.connect(address);
  b.net.connect(address);
  ASSERT_TRUE(pumpUntil({&host, &a, &b}, [&] { return a.count(7) > 0 && b.count(7) > 0; }));
  a.net.join("A");
  ASSERT_TRUE(pumpUntil({&host, &a, &b}, [&] { return a.net.getOwnId() != 0; }));
  b.net.join("B");
  ASSERT_TRUE(pumpUntil({&host, &a, &b}, [&] { return b.count(6) > 0; }));
  EXPECT_EQ(b.net.getOwnId(), 0u);
  EXPECT_TRUE(host.hasLog("Dropped message 1 from connection"));
  EXPECT_TRUE(host.hasLog("more players than the session holds"));
  ASSERT_EQ(host.net.group(0).size(), 2u);
  EXPECT_NE(host.net.findPlayer(a.net.getOwnId()), nullptr);
}

// A peer that opens connection after connection and closes each at once: of each kind of
// notification the host tells three a second, and the rest in one line when the second is over.
TEST(SeatSquattingTest, AReconnectLoopLeavesAFewLinesASecond) {
  useTestNetworkSettings(5000);
  manual_net_clock_c clock;
  net_clock_guard_c clockGuard(&clock);
  test_peer_c host;
  ASSERT_TRUE(hostAndJoin(host, 8));
  const uint16_t port = host.transport().serverPort();
  for (int i = 0; i < 12; ++i) {
    squatter_c once("127.0.0.1");
    once.open(port);
    ASSERT_TRUE(pumpUntil({&host}, [&] {
      std::lock_guard<std::mutex> guard(once.lock);
      return once.admitted > 0;
    })) << i;
  }
  pumpUntil({&host}, [] { return false; }, 300);
  EXPECT_EQ(host.logCount("Received: \"DPN_MSGID_CREATE_PLAYER\""), 3u);
  EXPECT_EQ(host.logCount("Received: \"DPN_MSGID_INDICATE_CONNECT\""), 3u);
  EXPECT_LE(host.logCount("Received: \"DPN_MSGID_DESTROY_PLAYER\""), 3u);
  clock.advance(directplay_net_c::drop_summary_period);
  host.net.update(0.0f);
  EXPECT_EQ(host.logCount("Received: \"DPN_MSGID_CREATE_PLAYER\" (9 more)"), 1u);
  EXPECT_EQ(host.logCount("Received: \"DPN_MSGID_INDICATE_CONNECT\" (9 more)"), 1u);
  EXPECT_EQ(host.logCount("Received: \"DPN_MSGID_CREATE_PLAYER\""), 4u);
}

// A player who sends his join again and again on one connection, as fast as he can: the host keeps
// one record and one seat for him (the second player still finds the last seat free) and tells a
// few of the refused joins, not every one.
TEST(SeatSquattingTest, AConnectionThatJoinsAgainAndAgainHoldsOneSeat) {
  useTestNetworkSettings(5000);
  test_peer_c host, honest;
  ASSERT_TRUE(hostAndJoin(host, 3));  // the host and two players
  const uint16_t port = host.transport().serverPort();
  raw_player_c mallory;
  ASSERT_TRUE(mallory.connectAndJoin(port, "Mallory"));
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.group(0).size() == 2; }));
  net_message_c again;
  again.appendString("Mallory again");
  std::vector<uint8_t> packet;
  netEncodePacket(0.0f, net_word::no_time | directplay_net_c::join_request, again, packet);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(mallory.send(packet));
  ASSERT_TRUE(pumpUntil({&host}, [&] { return host.logCount("Dropped message 1 from connection") >= 3; }));
  pumpUntil({&host}, [] { return false; }, 300);
  ASSERT_EQ(host.net.group(0).size(), 2u);
  EXPECT_EQ(host.net.group(0)[1]->name, "Mallory");
  EXPECT_EQ(host.logCount("Dropped message 1 from connection"), 3u);
  EXPECT_EQ(mallory.packetsOf(directplay_net_c::join_accepted).size(), 1u);

  ASSERT_TRUE(joinAs(host, honest, "Honest"));
  EXPECT_EQ(host.net.group(0).size(), 3u);
}

// A joiner whose name is as long as a packet holds, with line breaks, control bytes and bytes that
// are no UTF-8: the host keeps, and tells the others, one line of at most 64 bytes, each bad
// byte replaced and each control character made a space.
TEST(SeatSquattingTest, AHugeOddNameArrivesCleanAndBounded) {
  useTestNetworkSettings(5000);
  test_peer_c host, first;
  ASSERT_TRUE(hostAndJoin(host, 4));
  const uint16_t port = host.transport().serverPort();
  ASSERT_TRUE(joinAs(host, first, "First"));

  const std::string odd = std::string("A\nB\x01\xFF") + std::string(4000, 'N');
  raw_player_c mallory;
  ASSERT_TRUE(mallory.connectAndJoin(port, odd));
  ASSERT_TRUE(pumpUntil({&host, &first}, [&] { return first.count(2) >= 3; }));
  const std::string clean = std::string("A B \xEF\xBF\xBD") + std::string(directplay_net_c::max_player_name - 7, 'N');
  ASSERT_EQ(host.net.group(0).size(), 3u);
  EXPECT_EQ(host.net.group(0)[2]->name, clean);
  EXPECT_EQ(payloadString(*first.last(2)), clean);
  EXPECT_NE(first.net.findPlayer(host.net.group(0)[2]->id), nullptr);
  EXPECT_EQ(first.net.findPlayer(host.net.group(0)[2]->id)->name, clean);
  EXPECT_TRUE(host.hasLog("Welcome new player: \"" + clean + "\""));
}

// Four connections from the joiner's own address that never join fill what the host keeps from
// that address, and each comes back as soon as it is closed: the joiner is still admitted at his
// first try (the oldest squatter is closed to make room for him), and gets his seat.
TEST(SeatSquattingTest, SquattersOnTheJoinersAddressDoNotHoldHimOff) {
  useTestNetworkSettings(5000);
  test_peer_c host, honest;
  ASSERT_TRUE(hostAndJoin(host, 3));
  const uint16_t port = host.transport().serverPort();
  std::vector<std::unique_ptr<squatter_c>> squatters;
  for (int i = 0; i < 4; ++i) squatters.emplace_back(new squatter_c("127.0.0.1"));
  ASSERT_TRUE(
      pumpWithSquatters({&host}, squatters, port, [&] { return sumOf(squatters, &squatter_c::admitted) == 4; }));

  honest.net.connect("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(pumpWithSquatters({&host, &honest}, squatters, port,
                                [&] { return honest.count(7) + honest.count(8) > 0; }));
  ASSERT_EQ(honest.count(8), 0u);
  // The oldest squatter was closed to admit him (its own side learns of it a moment later), not
  // for having sent no join in time.
  EXPECT_TRUE(pumpWithSquatters({&host, &honest}, squatters, port,
                                [&] { return sumOf(squatters, &squatter_c::closed) >= 1; }));
  EXPECT_FALSE(host.hasLog("no join within"));
  honest.net.join("Honest");
  ASSERT_TRUE(pumpWithSquatters({&host, &honest}, squatters, port, [&] { return honest.net.getOwnId() != 0; }));
  EXPECT_EQ(host.net.group(0).size(), 2u);
  EXPECT_EQ(honest.count(8), 0u);
  squatters.clear();
}

// A session of one seat beside the host's: players who join and leave in a loop each give the seat
// back, so that after ten of them the next player still takes it.
TEST(SeatSquattingTest, PlayersWhoJoinAndLeaveInALoopGiveTheirSeatBack) {
  useTestNetworkSettings(5000);
  test_peer_c host, last;
  ASSERT_TRUE(hostAndJoin(host, 2));
  const uint16_t port = host.transport().serverPort();
  for (int i = 0; i < 10; ++i) {
    {
      raw_player_c churn;
      ASSERT_TRUE(churn.connectAndJoin(port, "Churn")) << i;
      ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.group(0).size() == 2; })) << i;
    }
    ASSERT_TRUE(pumpUntil({&host}, [&] { return host.net.group(0).size() == 1; })) << i;
  }
  ASSERT_TRUE(joinAs(host, last, "Last"));
  EXPECT_EQ(host.net.group(0).size(), 2u);
}
