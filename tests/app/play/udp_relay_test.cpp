// The play tests' laggy, lossy link (udp_relay.h): datagrams of both directions pass it no sooner
// than its delay, the ones the seeded drop streams name are lost and only those, the target sees
// the relay's socket and the sender the relay's port, SIGTERM ends it with its counts written, and
// senders past its limit are refused. Needs no display.

#include "tests/app/play/udp_relay.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/scratch_home.h"

namespace {
namespace udp_relay_cases {

using game_process::drop_stream_c;
using game_process::udp_relay_c;

uint64_t steadyNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// One end of the link: a datagram socket on 127.0.0.1.
class end_c {
public:
  end_c() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = to(0);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      socklen_t size = sizeof(address);
      if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) port_ = ntohs(address.sin_port);
    }
  }
  ~end_c() {
    if (fd_ >= 0) close(fd_);
  }
  end_c(const end_c&) = delete;
  end_c& operator=(const end_c&) = delete;
  uint16_t port() const { return port_; }
  static sockaddr_in to(uint16_t _port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(_port);
    return address;
  }
  // A datagram of the index _index and the time it was sent, to _port of 127.0.0.1.
  bool send(uint16_t _port, uint32_t _index) const {
    uint8_t data[12];
    const uint64_t now = steadyNs();
    std::memcpy(data, &_index, 4);
    std::memcpy(data + 4, &now, 8);
    const sockaddr_in address = to(_port);
    return sendto(fd_, data, sizeof(data), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
           ssize_t(sizeof(data));
  }
  // The next datagram within _wait: its index, when it was sent and the port it came from; false
  // when none came.
  bool receive(std::chrono::milliseconds _wait, uint32_t& _index, uint64_t& _sent, uint16_t& _from) const {
    pollfd watched{fd_, POLLIN, 0};
    if (poll(&watched, 1, int(_wait.count())) <= 0) return false;
    uint8_t data[64];
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    if (recvfrom(fd_, data, sizeof(data), 0, reinterpret_cast<sockaddr*>(&from), &size) != 12) return false;
    std::memcpy(&_index, data, 4);
    std::memcpy(&_sent, data + 4, 8);
    _from = ntohs(from.sin_port);
    return true;
  }

private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class udp_relay_test : public ::testing::Test {
protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = boost::filesystem::path(testScratchDir()) / (std::string("udp_relay-") + info->name());
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    ASSERT_NE(0, target.port());
  }
  udp_relay_c::settings_s link(uint32_t _seed, double _drop) const {
    udp_relay_c::settings_s settings;
    settings.target = target.port();
    settings.delay = DELAY;
    settings.drop = _drop;
    settings.seed = _seed;
    settings.summary = (folder / "relay.txt").string();
    return settings;
  }
  // The indices of _count datagrams (0.._count-1) that _stream keeps, in order.
  static std::vector<uint32_t> kept(drop_stream_c _stream, uint32_t _count) {
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < _count; ++i)
      if (!_stream.next()) indices.push_back(i);
    return indices;
  }

  static constexpr auto DELAY = std::chrono::milliseconds(150);
  // A datagram through the relay comes within this (a busy machine's scheduling); the bound only
  // ends the wait for one that does not.
  static constexpr auto ARRIVAL_WAIT = std::chrono::milliseconds(5000);
  static constexpr auto STOP_TIMEOUT = std::chrono::seconds(10);
  boost::filesystem::path folder;
  end_c target;
};

// The drop streams: a seed and a direction give one sequence, whatever machine; another seed or the
// other direction another; the share dropped is the one asked for, 0 drops none and 1 all.
TEST_F(udp_relay_test, ASeedAndADirectionDropTheSameDatagramsAtTheShareAskedFor) {
  const uint32_t count = 100000;
  const std::vector<uint32_t> once = kept(drop_stream_c(162, 0.05, 0), count);
  EXPECT_EQ(once, kept(drop_stream_c(162, 0.05, 0), count));
  EXPECT_NE(once, kept(drop_stream_c(163, 0.05, 0), count));
  EXPECT_NE(once, kept(drop_stream_c(162, 0.05, 1), count));
  struct share_s {
    double drop;
    uint32_t fewest, most;
  } const shares[] = {
      // 5 % of 100,000 is 5,000, its standard deviation some 69: four of them either side.
      {0.05, 4724, 5276},
      {0.5, 49368, 50632},
      {0.0, 0, 0},
      {1.0, count, count},
      {-1.0, 0, 0},
  };
  for (const share_s& share : shares) {
    const uint32_t dropped = count - uint32_t(kept(drop_stream_c(162, share.drop, 0), count).size());
    EXPECT_GE(dropped, share.fewest) << share.drop;
    EXPECT_LE(dropped, share.most) << share.drop;
  }
}

// 400 datagrams each way, one every 2 ms, the target answering each as it comes to the address it
// came from: the target gets those the first stream keeps, each no sooner than the delay after it
// was sent, from the relay's socket (not the sender's); the answers reach the sender from the
// relay's port, those the second stream keeps of them, no sooner than the delay. The relay's
// summary tells the same counts.
TEST_F(udp_relay_test, EachDirectionIsDelayedAndLosesTheSeededDatagramsOnly) {
  const uint32_t count = 400, seed = 7;
  udp_relay_c relay;
  std::string why;
  ASSERT_TRUE(relay.start(link(seed, 0.05), why)) << why;
  end_c sender;

  const std::vector<uint32_t> toTarget = kept(drop_stream_c(seed, 0.05, 0), count);
  // The k-th answer is the k-th datagram the target took.
  drop_stream_c back(seed, 0.05, 1);
  std::vector<uint32_t> answersKept;
  for (uint32_t k : toTarget)
    if (!back.next()) answersKept.push_back(k);

  std::vector<uint32_t> arrived, answered;
  std::set<uint16_t> relaySides, answerPorts;
  uint32_t early = 0, next = 0;
  const uint64_t delay = uint64_t(std::chrono::nanoseconds(DELAY).count());
  auto lastProgress = std::chrono::steady_clock::now();
  auto nextSend = lastProgress;
  while (next < count || arrived.size() < toTarget.size() || answered.size() < answersKept.size()) {
    const auto now = std::chrono::steady_clock::now();
    ASSERT_LT(now - lastProgress, ARRIVAL_WAIT) << "nothing came for " << ARRIVAL_WAIT.count() << " ms: "
                                                 << arrived.size() << " of " << toTarget.size() << " to the target, "
                                                 << answered.size() << " of " << answersKept.size() << " back";
    if (next < count && now >= nextSend) {
      ASSERT_TRUE(sender.send(relay.port(), next++));
      nextSend += std::chrono::milliseconds(2);
      lastProgress = now;
    }
    uint32_t index = 0;
    uint64_t sent = 0;
    uint16_t from = 0;
    if (target.receive(std::chrono::milliseconds(0), index, sent, from)) {
      early += steadyNs() - sent < delay ? 1 : 0;
      arrived.push_back(index);
      relaySides.insert(from);
      ASSERT_TRUE(target.send(from, index));
      lastProgress = now;
    }
    if (sender.receive(std::chrono::milliseconds(1), index, sent, from)) {
      // The answer carries the time the target sent it.
      early += steadyNs() - sent < delay ? 1 : 0;
      answered.push_back(index);
      answerPorts.insert(from);
      lastProgress = now;
    }
  }
  EXPECT_EQ(toTarget, arrived);
  EXPECT_EQ(answersKept, answered);
  EXPECT_EQ(0u, early);
  ASSERT_EQ(1u, relaySides.size());
  EXPECT_NE(sender.port(), *relaySides.begin());
  EXPECT_NE(relay.port(), *relaySides.begin());
  EXPECT_EQ(std::set<uint16_t>{relay.port()}, answerPorts);

  ASSERT_TRUE(relay.stop(STOP_TIMEOUT, why)) << why;
  const udp_relay_c::counts_s counts = udp_relay_c::readSummary((folder / "relay.txt").string());
  ASSERT_TRUE(counts.read) << counts.text;
  EXPECT_EQ(count, counts.fromSenders) << counts.text;
  EXPECT_EQ(count - toTarget.size(), counts.droppedToTarget) << counts.text;
  EXPECT_EQ(toTarget.size(), counts.toTarget) << counts.text;
  EXPECT_EQ(toTarget.size(), counts.fromTarget) << counts.text;
  EXPECT_EQ(toTarget.size() - answersKept.size(), counts.droppedToSenders) << counts.text;
  EXPECT_EQ(answersKept.size(), counts.toSenders) << counts.text;
  EXPECT_EQ(1u, counts.senders) << counts.text;
  EXPECT_EQ(0u, counts.refused + counts.overflow + counts.unsent + counts.held) << counts.text;
}

// SIGTERM ends a relay at once, with datagrams still held: it writes its counts (those held are
// neither handed on nor dropped) and ends with status 0. A relay stopped twice says it was not
// running.
TEST_F(udp_relay_test, SigtermEndsItWithItsCountsWrittenWhileDatagramsAreHeld) {
  udp_relay_c relay;
  std::string why;
  udp_relay_c::settings_s settings = link(1, 0.0);
  settings.delay = std::chrono::milliseconds(60000);
  ASSERT_TRUE(relay.start(settings, why)) << why;
  end_c sender;
  for (uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(sender.send(relay.port(), i));
  // The relay ends long before the datagrams it read would be due.
  ASSERT_TRUE(relay.stop(STOP_TIMEOUT, why)) << why;
  EXPECT_FALSE(relay.running());
  const udp_relay_c::counts_s counts = udp_relay_c::readSummary((folder / "relay.txt").string());
  ASSERT_TRUE(counts.read) << counts.text;
  EXPECT_EQ(0u, counts.toTarget) << counts.text;
  EXPECT_EQ(0u, counts.droppedToTarget) << counts.text;
  EXPECT_EQ(counts.fromSenders, counts.held) << counts.text;
  uint32_t index = 0;
  uint64_t sent = 0;
  uint16_t from = 0;
  EXPECT_FALSE(target.receive(std::chrono::milliseconds(300), index, sent, from));
  EXPECT_FALSE(relay.stop(STOP_TIMEOUT, why));
  EXPECT_EQ("the relay was not running", why);
}

// A relay that keeps sockets for two senders refuses a third's datagrams and counts them; the
// first two still reach the target.
TEST_F(udp_relay_test, SendersPastItsLimitAreRefused) {
  udp_relay_c relay;
  std::string why;
  udp_relay_c::settings_s settings = link(1, 0.0);
  settings.maxSenders = 2;
  settings.delay = std::chrono::milliseconds(0);
  ASSERT_TRUE(relay.start(settings, why)) << why;
  end_c first, second, third;
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(first.send(relay.port(), i));
    ASSERT_TRUE(second.send(relay.port(), 100 + i));
  }
  // The third sends once the first two are known to the relay: their datagrams have come.
  std::set<uint32_t> arrived;
  std::set<uint16_t> relaySides;
  uint32_t index = 0;
  uint64_t sent = 0;
  uint16_t from = 0;
  while (arrived.size() < 10 && target.receive(ARRIVAL_WAIT, index, sent, from)) {
    arrived.insert(index);
    relaySides.insert(from);
  }
  EXPECT_EQ(10u, arrived.size());
  EXPECT_EQ(2u, relaySides.size());
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(third.send(relay.port(), 200 + i));
  EXPECT_FALSE(target.receive(std::chrono::milliseconds(500), index, sent, from)) << index;
  ASSERT_TRUE(relay.stop(STOP_TIMEOUT, why)) << why;
  const udp_relay_c::counts_s counts = udp_relay_c::readSummary((folder / "relay.txt").string());
  ASSERT_TRUE(counts.read) << counts.text;
  EXPECT_EQ(2u, counts.senders) << counts.text;
  EXPECT_EQ(5u, counts.refused) << counts.text;
  EXPECT_EQ(10u, counts.toTarget) << counts.text;
}

}  // namespace udp_relay_cases
}  // namespace
