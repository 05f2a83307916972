#include "platform/dplay8/dplay8.h"
#include "platform/dplay8/enet_service.h"
#include "delay_proxy.h"
#include "handshake_flood.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace dplay8;

namespace {

// The longest wait for a notification: it ends when the notification comes, and a layer thread on
// a busy machine may take seconds to give it.
constexpr int MESSAGE_WAIT_MS = 30000;

// Collects notifications from the layer's thread.
class inbox_c {
 public:
  handler_t handler() {
    return [this](const message_c& _m) {
      std::lock_guard<std::mutex> guard(lock);
      messages.push_back(_m);
      changed.notify_all();
    };
  }

  // Waits (bounded) for a notification of the kind; answers it, or null.
  bool waitFor(msgid_e _id, message_c& _out, int _ms = MESSAGE_WAIT_MS) {
    std::unique_lock<std::mutex> guard(lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (true) {
      for (size_t i = taken; i < messages.size(); ++i)
        if (messages[i].id == _id) {
          _out = messages[i];
          taken = i + 1;
          return true;
        }
      if (changed.wait_until(guard, deadline) == std::cv_status::timeout) return false;
    }
  }

  // The players named by the notifications of the kind so far, in order.
  std::vector<dpnid_t> playersOf(msgid_e _id) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<dpnid_t> players;
    for (const message_c& m : messages)
      if (m.id == _id) players.push_back(m.player);
    return players;
  }

  // Waits (bounded) until so many notifications of the kind have come.
  bool waitForCount(msgid_e _id, size_t _count, int _ms = MESSAGE_WAIT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
    while (count(_id) < _count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  size_t count(msgid_e _id) {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const message_c& m : messages) n += m.id == _id;
    return n;
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  std::vector<message_c> messages;
  size_t taken = 0;
};

app_desc_c testApp(uint32_t _max = 0) {
  app_desc_c d;
  for (int i = 0; i < 16; ++i) d.application.bytes[i] = uint8_t(0xA0 + i);
  d.maxPlayers = _max;
  d.sessionName = "test session";
  return d;
}

address_c device(uint16_t _port = 0) {
  address_c a;
  a.setProvider(address_c::provider_tcpip);
  a.setPort(_port);
  return a;
}

address_c hostAt(uint16_t _port) {
  address_c a;
  a.setProvider(address_c::provider_tcpip);
  a.setHostname("127.0.0.1");
  a.setPort(_port);
  return a;
}

class Dplay8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_c s;
    s.searchHosts = {"127.0.0.1"};
    s.bindHost = "127.0.0.1";
    s.peerTimeoutMs = 1000;
    s.searchWindowMs = 400;
    setSettings(s);
  }
};

}  // namespace

// Packets a round reads at once after the thread was away are spread evenly over the time since it
// last found nothing to read, in their order, the last at the reading; other notifications keep no
// stamp. Read as they come (no time away), none waited.
TEST(Dplay8Arrivals, ARoundsPacketsAreSpreadOverTheTimeAway) {
  std::vector<message_c> round(4);
  round[2].id = msgid_e::create_player;
  uint64_t last = 0;
  stampArrivals(round, 1000, 4000, last);
  EXPECT_EQ(2000u, round[0].waited);
  EXPECT_EQ(1000u, round[1].waited);
  EXPECT_EQ(0u, round[2].waited);
  EXPECT_EQ(0u, round[3].waited);
  EXPECT_EQ(4000u, last);

  std::vector<message_c> next(2);
  stampArrivals(next, 4000, 4000, last);
  EXPECT_EQ(0u, next[0].waited);
  EXPECT_EQ(0u, next[1].waited);
  std::vector<message_c> none(1);
  none[0].id = msgid_e::destroy_player;
  stampArrivals(none, 4000, 9000, last);
  EXPECT_EQ(4000u, last);
}

TEST(Dplay8Address, UrlRoundTripAndRejects) {
  address_c a = hostAt(3000);
  EXPECT_EQ(a.url(), "x-net:/provider=tcpip;hostname=127.0.0.1;port=3000");
  address_c b;
  ASSERT_TRUE(b.fromUrl(a.url()));
  EXPECT_EQ(b.getHostname(), "127.0.0.1");
  EXPECT_EQ(b.getPort(), 3000);
  EXPECT_EQ(b.url(), a.url());
  EXPECT_EQ(device().url(), "x-net:/provider=tcpip;port=0");

  for (const char* bad : {"x-net:/port=0", "x-net:/port=70000", "x-net:/hostname=a b", "x-net:/colour=red",
                          "x-net:/hostname", "y-net:/port=1", "x-net:/provider=ipx", "x-net:/hostname=a;b"}) {
    address_c c = hostAt(1);
    EXPECT_FALSE(c.fromUrl(bad)) << bad;
    EXPECT_EQ(c.getPort(), 1) << bad;
  }
}

TEST_F(Dplay8Test, ClientConnectsExchangesAndIsDestroyed) {
  inbox_c serverBox, clientBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(4), device(0)), result_ok);
  uint16_t port = server.port();
  ASSERT_NE(port, 0);

  client_c client(clientBox.handler());
  client.setCaps(500, 5);
  EXPECT_EQ(client.received().bytes, 0u);
  ASSERT_EQ(client.connect(testApp(), hostAt(port), device()), result_pending);
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_EQ(m.result, result_ok);
  const traffic_c welcomed = client.received();
  EXPECT_GE(welcomed.bytes, welcome_size);
  EXPECT_GE(welcomed.datagrams, 1u);
  ASSERT_TRUE(serverBox.waitFor(msgid_e::create_player, m));
  dpnid_t id = m.player;
  EXPECT_EQ(server.playerCount(), 1u);

  const uint8_t up[3] = {1, 2, 3};
  ASSERT_EQ(client.send(up, 3, delivery_e::reliable), result_ok);
  ASSERT_TRUE(serverBox.waitFor(msgid_e::receive, m));
  EXPECT_EQ(m.player, id);
  EXPECT_EQ(m.data, std::vector<uint8_t>(up, up + 3));

  const uint8_t down[2] = {9, 8};
  ASSERT_EQ(server.sendTo(id, down, 2, delivery_e::unreliable), result_ok);
  ASSERT_TRUE(clientBox.waitFor(msgid_e::receive, m));
  EXPECT_EQ(m.player, server_player_id);
  EXPECT_EQ(m.data, std::vector<uint8_t>(down, down + 2));
  // The socket's count holds the payload and the layer's headers around it.
  const traffic_c after = client.received();
  EXPECT_GT(after.bytes, welcomed.bytes + 2);
  EXPECT_GT(after.datagrams, welcomed.datagrams);
  EXPECT_EQ(server.sendTo(id + 100, down, 2, delivery_e::reliable), result_invalid_player);

  ASSERT_EQ(server.destroyClient(id), result_ok);
  EXPECT_TRUE(clientBox.waitFor(msgid_e::terminate_session, m));
  EXPECT_TRUE(serverBox.waitFor(msgid_e::destroy_player, m));
  EXPECT_EQ(m.player, id);
}

TEST_F(Dplay8Test, OneMessageToEachPlayerAndHeldSendsLeaveTogether) {
  inbox_c serverBox, aBox, bBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(4), device(0)), result_ok);
  client_c a(aBox.handler()), b(bBox.handler());
  message_c m;
  dpnid_t ids[2] = {};
  client_c* clients[2] = {&a, &b};
  inbox_c* boxes[2] = {&aBox, &bBox};
  for (int i = 0; i < 2; ++i) {
    clients[i]->connect(testApp(), hostAt(server.port()), device());
    ASSERT_TRUE(boxes[i]->waitFor(msgid_e::connect_complete, m));
    ASSERT_EQ(m.result, result_ok);
    ASSERT_TRUE(serverBox.waitFor(msgid_e::create_player, m));
    ids[i] = m.player;
  }

  // Each player gets the message once, whatever the delivery; a player not connected is reported
  // and does not keep it from the others.
  const uint8_t each[3] = {4, 5, 6};
  EXPECT_EQ(server.sendToEach({ids[0], ids[0] + ids[1] + 100, ids[1]}, each, 3, delivery_e::reliable),
            result_invalid_player);
  EXPECT_EQ(server.sendToEach({ids[1], ids[0]}, each, 3, delivery_e::unreliable), result_ok);
  EXPECT_EQ(server.sendToEach({}, each, 3, delivery_e::reliable), result_ok);
  for (inbox_c* box : boxes)
    for (int copy = 0; copy < 2; ++copy) {
      ASSERT_TRUE(box->waitFor(msgid_e::receive, m)) << copy;
      EXPECT_EQ(m.data, std::vector<uint8_t>(each, each + 3));
    }

  // Held sends wait, in order, and leave together: a few datagrams instead of one a message.
  const traffic_c before = a.received();
  server.holdSends();
  for (uint8_t i = 0; i < 20; ++i) ASSERT_EQ(server.sendTo(ids[0], &i, 1, delivery_e::reliable), result_ok);
  server.releaseSends();
  for (uint8_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(aBox.waitFor(msgid_e::receive, m)) << int(i);
    EXPECT_EQ(m.data, std::vector<uint8_t>(1, i));
  }
  EXPECT_LT(a.received().datagrams - before.datagrams, 10u);
  // After the release, sends go out as before.
  const uint8_t after = 99;
  ASSERT_EQ(server.sendTo(ids[0], &after, 1, delivery_e::unreliable), result_ok);
  ASSERT_TRUE(aBox.waitFor(msgid_e::receive, m));
  EXPECT_EQ(m.data, std::vector<uint8_t>(1, after));
  EXPECT_EQ(bBox.count(msgid_e::receive), 2u);
}

TEST_F(Dplay8Test, ClientLearnsTheSessionsSeats) {
  struct case_c {
    uint32_t limit, seats;
  };
  // The seats count the host's own player and every connection the server admits: 256 slots
  // without a limit, at most 4000 slots with any limit.
  const case_c cases[] = {{4, 4}, {0, 257}, {4000, 4000}, {100000, 4001}};
  for (const case_c& c : cases) {
    inbox_c serverBox, clientBox;
    server_c server(serverBox.handler());
    ASSERT_EQ(server.host(testApp(c.limit), device(0)), result_ok);
    client_c client(clientBox.handler());
    EXPECT_EQ(client.sessionMaxPlayers(), 0u);
    client.connect(testApp(), hostAt(server.port()), device());
    message_c m;
    ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m));
    ASSERT_EQ(m.result, result_ok);
    EXPECT_EQ(client.sessionMaxPlayers(), c.seats) << c.limit;
  }
}

TEST_F(Dplay8Test, FullSessionAndWrongApplicationAreRefused) {
  inbox_c serverBox, aBox, bBox, cBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(2), device(0)), result_ok);  // the host and one client
  uint16_t port = server.port();
  message_c m;

  client_c a(aBox.handler());
  a.connect(testApp(), hostAt(port), device());
  ASSERT_TRUE(aBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_EQ(m.result, result_ok);
  ASSERT_TRUE(serverBox.waitFor(msgid_e::create_player, m));
  ASSERT_TRUE(server.seat(m.player));  // its player joined

  client_c b(bBox.handler());
  b.connect(testApp(), hostAt(port), device());
  ASSERT_TRUE(bBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_EQ(m.result, result_session_full);

  app_desc_c other = testApp();
  other.application.bytes[0] ^= 1;
  client_c c(cBox.handler());
  c.connect(other, hostAt(port), device());
  ASSERT_TRUE(cBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_TRUE(failed(m.result));
  EXPECT_NE(m.result, result_session_full);
  EXPECT_EQ(server.playerCount(), 1u);
}

namespace {

address_c deviceAt(const char* _local) {
  address_c a = device();
  a.setHostname(_local);
  return a;
}

}  // namespace

// Connections hold a seat only once their players join (seat); until then they take none, but a
// server keeps at most four of them from one address: a fifth from that address is admitted and
// the oldest of the four closed (its player destroyed), so that squatters on an address cannot
// keep a newcomer from it out. The seats still bound the players: a seat is refused when all are
// taken, and then every connection is.
TEST_F(Dplay8Test, UnjoinedConnectionsTakeNoSeatAndAreBoundedPerAddress) {
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(2), device(0)), result_ok);  // the host and one player
  const uint16_t port = server.port();
  std::vector<std::unique_ptr<inbox_c>> boxes;
  std::vector<std::unique_ptr<client_c>> clients;
  auto connectFrom = [&](const char* _local) {
    boxes.emplace_back(new inbox_c);
    clients.emplace_back(new client_c(boxes.back()->handler()));
    clients.back()->connect(testApp(), hostAt(port), deviceAt(_local));
    message_c m;
    if (!boxes.back()->waitFor(msgid_e::connect_complete, m)) return result_generic;
    return m.result;
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(connectFrom("127.0.0.2"), result_ok) << i;
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 4));
  const std::vector<dpnid_t> firstFour = serverBox.playersOf(msgid_e::create_player);
  EXPECT_EQ(serverBox.count(msgid_e::destroy_player), 0u);
  // A fifth and a sixth from the address: each is admitted, and the oldest left is closed.
  EXPECT_EQ(connectFrom("127.0.0.2"), result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 1));
  EXPECT_EQ(connectFrom("127.0.0.2"), result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 2));
  EXPECT_EQ(serverBox.playersOf(msgid_e::destroy_player), (std::vector<dpnid_t>{firstFour[0], firstFour[1]}));
  EXPECT_EQ(server.playerCount(), 4u);
  ASSERT_TRUE(boxes[0]->waitForCount(msgid_e::terminate_session, 1));
  ASSERT_TRUE(boxes[1]->waitForCount(msgid_e::terminate_session, 1));
  for (size_t i = 2; i < boxes.size(); ++i) EXPECT_EQ(boxes[i]->count(msgid_e::terminate_session), 0u) << i;
  // Another address has room of its own.
  EXPECT_EQ(connectFrom("127.0.0.1"), result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 7));
  EXPECT_EQ(server.playerCount(), 5u);
  EXPECT_EQ(serverBox.count(msgid_e::destroy_player), 2u);
  const std::vector<dpnid_t> ids = serverBox.playersOf(msgid_e::create_player);
  EXPECT_EQ(server.seatedCount(), 0u);
  EXPECT_TRUE(server.seat(ids.back()));
  EXPECT_TRUE(server.seat(ids.back()));  // held already
  EXPECT_EQ(server.seatedCount(), 1u);
  EXPECT_FALSE(server.seat(ids[2]));
  EXPECT_TRUE(server.seat(ids.front()));  // gone: takes nothing
  EXPECT_TRUE(server.seat(12345));        // never was: takes nothing
  EXPECT_EQ(server.seatedCount(), 1u);
  // Every seat is held by a joined player: a newcomer is refused, and no connection is closed.
  EXPECT_EQ(connectFrom("127.0.0.3"), result_session_full);
  EXPECT_EQ(connectFrom("127.0.0.2"), result_session_full);
  EXPECT_EQ(server.playerCount(), 5u);
  EXPECT_EQ(serverBox.count(msgid_e::destroy_player), 2u);
}

// Connections that have not joined, from many addresses: the server keeps 32 of them in all, four
// from each address; the next, from a fresh address, is admitted and the oldest of all closed, so
// that a few addresses full of squatters cannot lock every newcomer out.
TEST_F(Dplay8Test, UnjoinedConnectionsAreBoundedInAll) {
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  const uint16_t port = server.port();
  std::vector<std::unique_ptr<inbox_c>> boxes;
  std::vector<std::unique_ptr<client_c>> clients;
  auto connectFrom = [&](const std::string& _local) {
    boxes.emplace_back(new inbox_c);
    clients.emplace_back(new client_c(boxes.back()->handler()));
    clients.back()->connect(testApp(), hostAt(port), deviceAt(_local.c_str()));
    message_c m;
    if (!boxes.back()->waitFor(msgid_e::connect_complete, m)) return result_generic;
    return m.result;
  };
  for (int address = 2; address < 10; ++address)
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(connectFrom("127.0.0." + std::to_string(address)), result_ok) << address << " " << i;
  EXPECT_EQ(server.playerCount(), max_unjoined_connections);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, max_unjoined_connections));
  const std::vector<dpnid_t> ids = serverBox.playersOf(msgid_e::create_player);
  EXPECT_EQ(serverBox.count(msgid_e::destroy_player), 0u);
  EXPECT_EQ(connectFrom("127.0.0.10"), result_ok);
  EXPECT_EQ(connectFrom("127.0.0.11"), result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 2));
  EXPECT_EQ(serverBox.playersOf(msgid_e::destroy_player), (std::vector<dpnid_t>{ids[0], ids[1]}));
  EXPECT_EQ(server.playerCount(), max_unjoined_connections);
  ASSERT_TRUE(boxes[0]->waitForCount(msgid_e::terminate_session, 1));
  EXPECT_EQ(boxes[2]->count(msgid_e::terminate_session), 0u);
}

// At the bound of one address it is that address's oldest unjoined connection that is closed, not
// the oldest of all: one connection from 127.0.0.1, then five from 127.0.0.2; the fifth closes the
// first of 127.0.0.2 and the one from 127.0.0.1 stays open.
TEST_F(Dplay8Test, TheBoundOfOneAddressClosesThatAddresssOldest) {
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  const uint16_t port = server.port();
  std::vector<std::unique_ptr<inbox_c>> boxes;
  std::vector<std::unique_ptr<client_c>> clients;
  auto connectFrom = [&](const char* _local) {
    boxes.emplace_back(new inbox_c);
    clients.emplace_back(new client_c(boxes.back()->handler()));
    clients.back()->connect(testApp(), hostAt(port), deviceAt(_local));
    message_c m;
    if (!boxes.back()->waitFor(msgid_e::connect_complete, m)) return result_generic;
    return m.result;
  };
  ASSERT_EQ(connectFrom("127.0.0.1"), result_ok);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(connectFrom("127.0.0.2"), result_ok) << i;
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 6));
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 1));
  const std::vector<dpnid_t> ids = serverBox.playersOf(msgid_e::create_player);
  EXPECT_EQ(serverBox.playersOf(msgid_e::destroy_player), (std::vector<dpnid_t>{ids[1]}));
  ASSERT_TRUE(boxes[1]->waitForCount(msgid_e::terminate_session, 1));
  EXPECT_EQ(boxes[0]->count(msgid_e::terminate_session), 0u);
  EXPECT_EQ(server.playerCount(), 5u);
}

// A search answer counts the host and the players who joined, not connections that have not: three
// connections, one of them seated, answer 2 of 8.
TEST_F(Dplay8Test, TheSearchAnswerCountsOnlyJoinedPlayers) {
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  settings_c s = settings();
  s.searchPorts = {server.port()};
  setSettings(s);
  std::vector<std::unique_ptr<inbox_c>> boxes;
  std::vector<std::unique_ptr<client_c>> clients;
  for (int i = 0; i < 3; ++i) {
    boxes.emplace_back(new inbox_c);
    clients.emplace_back(new client_c(boxes.back()->handler()));
    clients.back()->connect(testApp(), hostAt(server.port()), device());
    message_c m;
    ASSERT_TRUE(boxes.back()->waitFor(msgid_e::connect_complete, m)) << i;
    ASSERT_EQ(m.result, result_ok) << i;
  }
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 3));
  ASSERT_TRUE(server.seat(serverBox.playersOf(msgid_e::create_player)[0]));
  inbox_c peerBox;
  peer_c peer(peerBox.handler());
  uint32_t handle = 0;
  ASSERT_EQ(peer.enumHosts(testApp(), device(), handle), result_pending);
  message_c m;
  ASSERT_TRUE(peerBox.waitFor(msgid_e::enum_hosts_response, m));
  EXPECT_EQ(m.currentPlayers, 2u);
  EXPECT_EQ(m.maxPlayers, 8u);
}

namespace {

// Connection attempts that never finish their handshake: raw ENet hosts, one per address, that send
// a connect and never read the answer.
class half_open_flood_c {
 public:
  half_open_flood_c(const std::vector<std::string>& _addresses, uint16_t _port) {
    enet_address_set_host(&server, "127.0.0.1");
    server.port = _port;
    for (const std::string& local : _addresses) {
      ENetAddress address;
      enet_address_set_host(&address, local.c_str());
      address.port = 0;
      if (ENetHost* host = enet_host_create(&address, 16, channel_count, 0, 0)) hosts.push_back(host);
    }
  }
  ~half_open_flood_c() {
    for (ENetHost* host : hosts) enet_host_destroy(host);
  }
  bool ready(size_t _count) const { return hosts.size() == _count; }
  // _count attempts, spread over the addresses in turn; each address's earlier ones are forgotten
  // here (nothing is sent for them).
  void wave(int _count) {
    for (ENetHost* host : hosts)
      for (size_t i = 0; i < host->peerCount; ++i) enet_peer_reset(&host->peers[i]);
    for (int i = 0; i < _count; ++i) {
      ENetHost* host = hosts[size_t(i) % hosts.size()];
      enet_host_connect(host, &server, channel_count, 0);
      enet_host_flush(host);
    }
  }

 private:
  ENetAddress server;
  std::vector<ENetHost*> hosts;
};

// Waits (bounded) until _done holds.
bool waitUntil(const std::function<bool()>& _done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!_done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return _done();
}

// _count connection attempts from _local to the server on 127.0.0.1, never finished: the sender is
// gone once they are sent.
void attemptsFrom(const std::string& _local, int _count, uint16_t _port) {
  ENetAddress local, server;
  enet_address_set_host(&local, _local.c_str());
  local.port = 0;
  enet_address_set_host(&server, "127.0.0.1");
  server.port = _port;
  ENetHost* host = enet_host_create(&local, size_t(_count), channel_count, 0, 0);
  ASSERT_TRUE(host) << _local;
  for (int i = 0; i < _count; ++i) enet_host_connect(host, &server, channel_count, 0);
  enet_host_flush(host);
  enet_host_destroy(host);
}

}  // namespace

// Attempts that never finish their handshake are kept two from an address, each for a while only:
// three from one address leave two of it (the first is dropped); a wave of sixty more from eight
// other addresses leaves two of each, 44 of the 60 dropped. With the time-out short, the rest go too.
TEST_F(Dplay8Test, UnfinishedHandshakesAreBoundedPerAddress) {
  settings_c s = settings();
  s.handshakeTimeoutMs = 600000;
  setSettings(s);
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  half_open_flood_c one({"127.0.0.70"}, server.port());
  ASSERT_TRUE(one.ready(1));
  one.wave(3);
  ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() >= 1 && server.pendingHandshakes() >= 2; }));
  EXPECT_EQ(server.droppedHandshakes(), 1u);
  EXPECT_EQ(server.pendingHandshakes(), 2u);
  std::vector<std::string> addresses;
  for (int a = 60; a < 68; ++a) addresses.push_back("127.0.0." + std::to_string(a));
  half_open_flood_c flood(addresses, server.port());
  ASSERT_TRUE(flood.ready(8));
  flood.wave(60);
  ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() >= 45; }));
  EXPECT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 18; }));
  EXPECT_EQ(server.droppedHandshakes(), 45u);
  EXPECT_EQ(server.playerCount(), 0u);
  EXPECT_EQ(serverBox.count(msgid_e::create_player), 0u);
  s.handshakeTimeoutMs = 100;
  setSettings(s);
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 0; }));
  EXPECT_EQ(server.droppedHandshakes(), 63u);
}

// A joiner whose handshake is under way keeps it however many attempts other addresses make
// meanwhile: a hundred from fifty addresses, then the joiner reads the server's answer and is in.
TEST_F(Dplay8Test, AttemptsFromOtherAddressesDoNotPushOutAJoinersHandshake) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([] { return uint64_t(5000); });  // however slowly the attempts come, none times out
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  ENetAddress local, target;
  enet_address_set_host(&local, "127.0.0.1");
  local.port = 0;
  enet_address_set_host(&target, "127.0.0.1");
  target.port = server.port();
  std::unique_ptr<ENetHost, void (*)(ENetHost*)> joiner(enet_host_create(&local, 1, channel_count, 0, 0),
                                                         &enet_host_destroy);
  ASSERT_TRUE(joiner);
  enet_host_connect(joiner.get(), &target, channel_count, connectToken(testApp().application));
  enet_host_flush(joiner.get());
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  for (int a = 0; a < 50; ++a) {
    attemptsFrom("127.0.2." + std::to_string(a + 1), 2, server.port());
    ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == uint32_t(1 + 2 * (a + 1)); })) << a;
  }
  bool connected = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    ENetEvent event;
    while (enet_host_service(joiner.get(), &event, 10) > 0) {
      connected |= event.type == ENET_EVENT_TYPE_CONNECT;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  ASSERT_TRUE(connected);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 1));
  EXPECT_EQ(server.droppedHandshakes(), 0u);
}

namespace {

// A UDP socket on _address (port 0: any); -1 when it cannot be made. Its port in _port.
int udpSocket(const char* _address, uint16_t _wanted, uint16_t& _port) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(_wanted);
  inet_pton(AF_INET, _address, &a.sin_addr);
  socklen_t size = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(s);
    return -1;
  }
  _port = ntohs(a.sin_port);
  return s;
}

}  // namespace

// A connect sent again (its answer lost, say) is the attempt already under way, not a new one: five
// copies of one attempt from 127.0.0.83 in a burst neither push out that attempt nor count as
// dropped, and the attempt is still there after them.
TEST_F(Dplay8Test, AResentConnectIsTheAttemptUnderWayNotANewOne) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([] { return uint64_t(5000); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  // An ENet connect as it goes out, caught on its way to a socket of the test's own.
  uint16_t catchPort = 0, senderPort = 0;
  const int catcher = udpSocket("127.0.0.1", 0, catchPort);
  ASSERT_GE(catcher, 0);
  std::vector<uint8_t> connect(2048);
  {
    ENetAddress local, target;
    enet_address_set_host(&local, "127.0.0.83");
    local.port = 0;
    enet_address_set_host(&target, "127.0.0.1");
    target.port = catchPort;
    ENetHost* sender = enet_host_create(&local, 1, channel_count, 0, 0);
    ASSERT_TRUE(sender);
    senderPort = sender->address.port;
    enet_host_connect(sender, &target, channel_count, connectToken(testApp().application));
    enet_host_flush(sender);
    enet_host_destroy(sender);
  }
  pollfd wait = {catcher, POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 5000), 1);
  const ssize_t size = recv(catcher, connect.data(), connect.size(), 0);
  ::close(catcher);
  ASSERT_GT(size, 0);
  connect.resize(size_t(size));
  // The same datagram, from the same address and port, to the server: once, then five times.
  uint16_t bound = 0;
  const int resender = udpSocket("127.0.0.83", senderPort, bound);
  ASSERT_GE(resender, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.port());
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  auto sendCopies = [&](int _copies) {
    for (int i = 0; i < _copies; ++i)
      sendto(resender, connect.data(), connect.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  };
  sendCopies(1);
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  sendCopies(5);
  // An attempt from another address after the copies: once it is under way, they have been read.
  attemptsFrom("127.0.0.84", 1, server.port());
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 2 || server.droppedHandshakes() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reviews forget what is not under way
  EXPECT_EQ(server.pendingHandshakes(), 2u);
  EXPECT_EQ(server.droppedHandshakes(), 0u);
  ::close(resender);
}

// The server has slots for as many handshakes as its bound, 3072 beside a session of eight; when
// all are taken by ones younger than a second a newcomer is refused, and once the oldest is a
// second old a newcomer takes its place. A session of 4000 seats leaves 59 (ENet's 4095 slots, less
// the seats, 32 unjoined connections and 4 to refuse with a reason).
TEST_F(Dplay8Test, HandshakeSlotsFillToTheBoundThenOnlyOldOnesMakeRoom) {
  ASSERT_TRUE(startEnet());
  {
    server_c big([](const message_c&) {});
    ASSERT_EQ(big.host(testApp(4000), device(0)), result_ok);
    EXPECT_EQ(big.pendingHandshakeBound(), 59u);
  }
  std::atomic<uint64_t> clock{5000};
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([&] { return clock.load(); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  ASSERT_EQ(server.pendingHandshakeBound(), 3072u);
  auto addressOf = [](int _i) { return "127.0." + std::to_string(10 + _i / 250) + "." + std::to_string(1 + _i % 250); };
  for (int a = 0; a < 1536; ++a) {
    attemptsFrom(addressOf(a), 2, server.port());
    if (a % 32 == 31 || a == 1535)
      ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == uint32_t(2 * (a + 1)); })) << a;
  }
  EXPECT_EQ(server.droppedHandshakes(), 0u);
  clock += 999;
  {
    // The refused attempt gets no slot: nothing answers it (an answer on loopback would come at once).
    ENetAddress local, target;
    enet_address_set_host(&local, addressOf(2000).c_str());
    local.port = 0;
    enet_address_set_host(&target, "127.0.0.1");
    target.port = server.port();
    ENetHost* probe = enet_host_create(&local, 1, channel_count, 0, 0);
    ASSERT_TRUE(probe);
    enet_host_connect(probe, &target, channel_count, 0);
    enet_host_flush(probe);
    ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() == 1; }));
    bool answered = false;
    for (int i = 0; i < 10 && !answered; ++i) {
      enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
      answered = enet_socket_wait(probe->socket, &wait, 20) == 0 && (wait & ENET_SOCKET_WAIT_RECEIVE);
    }
    enet_host_destroy(probe);
    EXPECT_FALSE(answered);
  }
  EXPECT_EQ(server.pendingHandshakes(), 3072u);
  clock += 1;
  attemptsFrom(addressOf(2001), 1, server.port());
  ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() == 2; }));
  EXPECT_EQ(server.pendingHandshakes(), 3072u);
  EXPECT_EQ(serverBox.count(msgid_e::create_player), 0u);
}

// A slot is free again for the next attempt however its last connection ended: closed at its
// address's bound of unjoined connections, closed by its client, lost when its client fell silent,
// or its handshake dropped when it timed out. After each, two attempts from two addresses that
// never finish are both under way: the first takes the slot freed (the first free one, as ENet
// gives it), the second the next one, and each is noted where it is (one noted in another slot
// would be forgotten, or replaced by the second, and not counted).
TEST_F(Dplay8Test, AnAttemptIsNotedInTheSlotFreedByAnyEnd) {
  ASSERT_TRUE(startEnet());
  std::atomic<uint64_t> clock{5000};
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([&] { return clock.load(); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  const uint16_t port = server.port();
  std::vector<std::unique_ptr<inbox_c>> boxes;
  std::vector<std::unique_ptr<client_c>> clients;
  auto connectFrom = [&](const char* _local) {
    boxes.emplace_back(new inbox_c);
    clients.emplace_back(new client_c(boxes.back()->handler()));
    clients.back()->connect(testApp(), hostAt(port), deviceAt(_local));
    message_c m;
    if (!boxes.back()->waitFor(msgid_e::connect_complete, m)) return result_generic;
    return m.result;
  };
  int attempt = 0;
  auto twoAttempts = [&](uint32_t _pending) {
    for (int i = 0; i < 2; ++i, ++attempt) attemptsFrom("127.0.3." + std::to_string(attempt + 1), 1, port);
    return waitUntil([&] { return server.pendingHandshakes() == _pending; });
  };
  // Five from one address: the fifth closes the first, in the first slot.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(connectFrom("127.0.0.2"), result_ok) << i;
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 1));
  ASSERT_TRUE(twoAttempts(2));
  // The second client closes its connection.
  clients[1]->close();
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 2));
  ASSERT_TRUE(twoAttempts(4));
  // A connection whose sender is gone without a word is lost at the end of its time-out (a second),
  // after two attempts have come past its slot.
  ENetAddress local, target;
  enet_address_set_host(&local, "127.0.0.5");
  local.port = 0;
  enet_address_set_host(&target, "127.0.0.1");
  target.port = port;
  ENetHost* silent = enet_host_create(&local, 1, channel_count, 0, 0);
  ASSERT_TRUE(silent);
  enet_host_connect(silent, &target, channel_count, connectToken(testApp().application));
  bool connected = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    ENetEvent event;
    while (enet_host_service(silent, &event, 10) > 0) {
      connected |= event.type == ENET_EVENT_TYPE_CONNECT;
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
  ASSERT_TRUE(connected);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 6));
  ASSERT_TRUE(twoAttempts(6));
  enet_host_destroy(silent);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::destroy_player, 3));
  ASSERT_TRUE(twoAttempts(8));
  // The eight handshakes time out and are dropped.
  clock += 3000;
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 0; }));
  ASSERT_TRUE(twoAttempts(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reviews forget what is not under way
  EXPECT_EQ(server.pendingHandshakes(), 2u);
  EXPECT_EQ(server.droppedHandshakes(), 8u);
}

// A handshake its sender ends with a disconnect before it finishes is ended by ENet without a word:
// its slot is the next attempt's all the same. C's handshake takes the first slot and Z's the
// second; C sends its disconnect (its answer read, its acknowledgement not sent) and X's attempt
// follows at once. X is noted in C's slot, where ENet puts it: two more attempts from X's address
// push X's out, the oldest of that address.
TEST_F(Dplay8Test, AnAttemptIsNotedInTheSlotOfAHandshakeItsSenderEnded) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([] { return uint64_t(5000); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  auto rawHost = [&](const char* _local) {
    ENetAddress local, target;
    enet_address_set_host(&local, _local);
    local.port = 0;
    enet_address_set_host(&target, "127.0.0.1");
    target.port = server.port();
    ENetHost* host = enet_host_create(&local, 1, channel_count, 0, 0);
    if (host) enet_host_connect(host, &target, channel_count, connectToken(testApp().application));
    return host;
  };
  ENetHost* c = rawHost("127.0.0.6");
  ASSERT_TRUE(c);
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  ENetEvent event;
  while (!answered && std::chrono::steady_clock::now() < deadline)
    answered = enet_host_service(c, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  attemptsFrom("127.0.4.1", 1, server.port());
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 2; }));
  ENetHost* x = rawHost("127.0.4.2");
  ASSERT_TRUE(x);
  enet_peer_disconnect_now(&c->peers[0], 0);
  enet_host_flush(x);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reviews forget what is not under way
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 2; }));
  attemptsFrom("127.0.4.2", 2, server.port());
  ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() >= 1 && server.pendingHandshakes() == 3; }));
  EXPECT_EQ(server.droppedHandshakes(), 1u);
  EXPECT_EQ(serverBox.count(msgid_e::create_player), 0u);
  enet_host_destroy(x);
  enet_host_destroy(c);
}

// Every way a connection can end gives its slot back: ten thousand attempts that connect and close,
// end their own handshake, never finish it (dropped at the address's bound or at the time-out), or
// squat unjoined from one address (the oldest closed at its bound), and a few that fall silent once
// connected (lost at the end of their time-out).
// Afterwards every handshake slot is free: as many unfinished attempts as the server keeps, two from
// each of as many addresses, are all under way, none refused; and an honest client joins.
TEST_F(Dplay8Test, TenThousandConnectionsOfEveryEndLeaveEverySlotFree) {
  settings_c s = settings();
  s.peerTimeoutMs = 2000;
  setSettings(s);
  ASSERT_TRUE(startEnet());
  std::atomic<uint64_t> clock{5000};
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([&] { return clock.load(); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  const uint16_t port = server.port();
  ENetAddress target;
  enet_address_set_host(&target, "127.0.0.1");
  target.port = port;
  enum end_e { ATTEMPT, OWN_END, CLOSED, SQUAT, SILENT };
  // One connection from _local that ends as _end says; false when it was not answered in time.
  const auto connection = [&](const std::string& _local, end_e _end) {
    ENetAddress local;
    enet_address_set_host(&local, _local.c_str());
    local.port = 0;
    ENetHost* host = enet_host_create(&local, 1, channel_count, 0, 0);
    if (!host) return false;
    ENetPeer* peer = enet_host_connect(host, &target, channel_count, connectToken(testApp().application));
    bool answered = _end == ATTEMPT;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ENetEvent event;
    const auto service = [&](enet_uint32 _wait) {
      const int got = enet_host_service(host, &event, _wait);
      if (got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      return got > 0 ? event.type : ENET_EVENT_TYPE_NONE;
    };
    while (!answered && std::chrono::steady_clock::now() < deadline) answered = service(5) == ENET_EVENT_TYPE_CONNECT;
    if (_end == CLOSED || _end == SQUAT || _end == SILENT) {
      enet_host_flush(host);  // its acknowledgement: the server has the connection
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      while (service(0) != ENET_EVENT_TYPE_NONE) {
      }
    }
    if (_end == OWN_END || _end == CLOSED) enet_peer_disconnect_now(peer, 0);
    if (_end != SQUAT) enet_host_flush(host);
    if (_end == SQUAT) enet_peer_reset(peer);  // silent: the server closes it at the address's bound
    enet_host_destroy(host);
    return answered;
  };
  for (int i = 0; i < 10000; ++i) {
    // The squatters of a thousand connections come from one address, the others from two hundred.
    const end_e end = i % 2000 == 1999 ? SILENT : end_e(i % 4);
    const std::string local =
        end == SQUAT ? "127.0.7." + std::to_string(1 + i / 1000) : "127.0.5." + std::to_string(1 + i % 200);
    ASSERT_TRUE(connection(local, end)) << i;
    if (i % 1000 == 999) clock += 3000;  // the unfinished ones time out
  }
  clock += 3000;
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 0 && server.playerCount() == 0; }))
      << server.pendingHandshakes() << " " << server.playerCount();
  EXPECT_GE(serverBox.count(msgid_e::create_player), 5000u);
  EXPECT_EQ(serverBox.count(msgid_e::destroy_player), serverBox.count(msgid_e::create_player));
  const uint64_t dropped = server.droppedHandshakes();
  const uint32_t bound = max_pending_handshakes;
  for (uint32_t a = 0; a < bound / 2; ++a)
    attemptsFrom("127.0." + std::to_string(6 + a / 250) + "." + std::to_string(1 + a % 250), 2, port);
  EXPECT_TRUE(waitUntil([&] { return server.pendingHandshakes() == bound; })) << server.pendingHandshakes();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reviews forget what is not under way
  EXPECT_EQ(server.pendingHandshakes(), bound);
  EXPECT_EQ(server.droppedHandshakes(), dropped);
  clock += 3000;
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 0; }));
  inbox_c clientBox;
  client_c client(clientBox.handler());
  ASSERT_EQ(client.connect(testApp(), hostAt(port), device()), result_pending);
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_EQ(m.result, result_ok);
}

// The handshake time-out is read from the server's clock: a handshake two seconds old is kept, one
// a millisecond older dropped.
TEST_F(Dplay8Test, AHandshakeOlderThanTwoSecondsIsDropped) {
  ASSERT_TRUE(startEnet());
  std::atomic<uint64_t> clock{5000};
  inbox_c serverBox;
  server_c server(serverBox.handler());
  server.setClock([&] { return clock.load(); });
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  attemptsFrom("127.0.0.80", 1, server.port());
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  clock += 2000;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // reviews run meanwhile
  EXPECT_EQ(server.pendingHandshakes(), 1u);
  EXPECT_EQ(server.droppedHandshakes(), 0u);
  clock += 1;
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 0; }));
  EXPECT_EQ(server.droppedHandshakes(), 1u);
}

// Sixty connection attempts from eight addresses every half second that never finish their
// handshake keep no joiner out: one from 127.0.0.1 connects while they go on.
TEST_F(Dplay8Test, AJoinerGetsInThroughAFloodOfUnfinishedHandshakes) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  std::vector<std::string> addresses;
  for (int a = 60; a < 68; ++a) addresses.push_back("127.0.0." + std::to_string(a));
  half_open_flood_c flood(addresses, server.port());
  ASSERT_TRUE(flood.ready(8));
  flood.wave(60);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  flood.wave(60);
  inbox_c clientBox;
  client_c client(clientBox.handler());
  client.setCaps(500, 5);
  ASSERT_EQ(client.connect(testApp(), hostAt(server.port()), deviceAt("127.0.0.1")), result_pending);
  message_c m;
  bool done = false;
  for (int wave = 0; wave < 40 && !done; ++wave) {
    done = clientBox.waitFor(msgid_e::connect_complete, m, 500);
    flood.wave(60);
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(m.result, result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 1));
  // The server read both waves before the joiner's attempt: two of each address's were kept of
  // the first wave (44 dropped), and each of the second pushed out one of its address (60).
  EXPECT_GE(server.droppedHandshakes(), 104u);
}

// A joiner 50 ms away (25 ms each way through a relay) gets in with the game's connect settings
// while eight other addresses send 200 attempts a second that never finish their handshake.
TEST_F(Dplay8Test, AJoinerFiftyMillisecondsAwayGetsInThroughATrickleOfAttempts) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  handshake_flood_c flood(server.port(), 60, 8, 200);
  // Under way once every flooding address is at its bound.
  ASSERT_TRUE(waitUntil([&] { return server.droppedHandshakes() >= 8; }));
  delay_proxy_c proxy(server.port(), 25);
  ASSERT_NE(proxy.port, 0);
  inbox_c clientBox;
  client_c client(clientBox.handler());
  client.setCaps(500, 5);
  ASSERT_EQ(client.connect(testApp(), hostAt(proxy.port), device()), result_pending);
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m, 15000));
  EXPECT_EQ(m.result, result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 1));
}

// Each attempt of a connect waits twice as long as the one before, up to four seconds; a first
// wait of four seconds or more is kept. The game's connect (500 ms, 5 more attempts) gives up
// after 15.5 s.
TEST(Dplay8Connect, AttemptsWaitLongerEachTimeUpToFourSeconds) {
  const struct {
    uint32_t first;
    std::vector<uint32_t> waits;
  } rows[] = {
      {500, {500, 1000, 2000, 4000, 4000, 4000, 4000}},
      {100, {100, 200, 400, 800, 1600, 3200, 4000, 4000}},
      {3000, {3000, 4000, 4000}},
      {4000, {4000, 4000}},
      {60000, {60000, 60000, 60000}},
  };
  for (const auto& row : rows)
    for (uint32_t a = 0; a < row.waits.size(); ++a)
      EXPECT_EQ(connectAttemptMs(row.first, a), row.waits[a]) << row.first << " attempt " << a;
  EXPECT_EQ(connectAttemptMs(500, 4000000000u), 4000u);
  uint32_t game = 0;
  for (uint32_t a = 0; a <= 5; ++a) game += connectAttemptMs(500, a);
  EXPECT_EQ(game, 15500u);
}

// A joiner 600 ms round trip away (300 ms each way through a relay) with the game's connect
// settings: the first attempt gives up at 0.5 s, before the host's answer comes; that answer,
// arriving during the second attempt, is not taken for the second's (which would end it, and
// each later attempt would be ended by the one before it), and the second, waiting 1 s, gets in.
TEST_F(Dplay8Test, AJoinerSixHundredMillisecondsAwayGetsIn) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  delay_proxy_c proxy(server.port(), 300);
  ASSERT_NE(proxy.port, 0);
  inbox_c clientBox;
  client_c client(clientBox.handler());
  client.setCaps(500, 5);
  ASSERT_EQ(client.connect(testApp(), hostAt(proxy.port), device()), result_pending);
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m, 60000));
  ASSERT_EQ(m.result, result_ok);
  ASSERT_TRUE(serverBox.waitForCount(msgid_e::create_player, 1, 60000));
}

// Joins over a link of 300 ms round trip (150 ms each way through a relay) that loses 5 % of the
// datagrams, with the game's connect settings: each of twelve joiners, their losses drawn from
// twelve sequences, gets in.
TEST_F(Dplay8Test, JoinersOverASlowLossyLinkGetIn) {
  ASSERT_TRUE(startEnet());
  inbox_c serverBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(16), device(0)), result_ok);
  uint64_t lost = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    delay_proxy_c proxy(server.port(), 150, 5, seed);
    ASSERT_NE(proxy.port, 0);
    inbox_c clientBox;
    client_c client(clientBox.handler());
    client.setCaps(500, 5);
    ASSERT_EQ(client.connect(testApp(), hostAt(proxy.port), device()), result_pending);
    message_c m;
    ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m, 60000));
    EXPECT_EQ(m.result, result_ok);
    client.close();
    lost += proxy.dropped;
  }
  EXPECT_GT(lost, 0u);  // the link did lose datagrams
}

TEST_F(Dplay8Test, ClosedPortGivesNoResponse) {
  // Take a free port by hosting on it, then close the host.
  inbox_c serverBox, clientBox;
  uint16_t port;
  {
    server_c server(serverBox.handler());
    ASSERT_EQ(server.host(testApp(), device(0)), result_ok);
    port = server.port();
  }
  client_c client(clientBox.handler());
  client.setCaps(100, 2);
  auto start = std::chrono::steady_clock::now();
  client.connect(testApp(), hostAt(port), device());
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m));
  EXPECT_EQ(m.result, result_no_response);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST_F(Dplay8Test, SearchFindsHostAndEnds) {
  inbox_c serverBox, peerBox;
  server_c server(serverBox.handler());
  ASSERT_EQ(server.host(testApp(8), device(0)), result_ok);
  settings_c s = settings();
  s.searchPorts = {server.port()};
  setSettings(s);

  peer_c peer(peerBox.handler());
  uint32_t handle = 0;
  ASSERT_EQ(peer.enumHosts(testApp(), device(), handle), result_pending);
  message_c m;
  ASSERT_TRUE(peerBox.waitFor(msgid_e::enum_hosts_response, m));
  EXPECT_EQ(m.sessionName, "test session");
  EXPECT_EQ(m.currentPlayers, 1u);
  EXPECT_EQ(m.maxPlayers, 8u);
  address_c url;
  ASSERT_TRUE(url.fromUrl(m.url));
  EXPECT_EQ(url.getHostname(), "127.0.0.1");
  EXPECT_EQ(url.getPort(), server.port());
  ASSERT_TRUE(peerBox.waitFor(msgid_e::async_op_complete, m));
  EXPECT_EQ(m.handle, handle);

  // Another application's search is not answered.
  inbox_c otherBox;
  peer_c other(otherBox.handler());
  app_desc_c d = testApp();
  d.application.bytes[5] ^= 0x40;
  ASSERT_EQ(other.enumHosts(d, device(), handle), result_pending);
  ASSERT_TRUE(otherBox.waitFor(msgid_e::async_op_complete, m));
  EXPECT_EQ(otherBox.count(msgid_e::enum_hosts_response), 0u);
}

TEST_F(Dplay8Test, ClosingServerEndsTheSession) {
  inbox_c serverBox, clientBox;
  auto server = std::make_unique<server_c>(serverBox.handler());
  ASSERT_EQ(server->host(testApp(), device(0)), result_ok);
  client_c client(clientBox.handler());
  client.connect(testApp(), hostAt(server->port()), device());
  message_c m;
  ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m));
  ASSERT_EQ(m.result, result_ok);
  server->close();  // says goodbye: the client sees the end at once
  EXPECT_TRUE(clientBox.waitFor(msgid_e::terminate_session, m, 3000));
}

TEST_F(Dplay8Test, UnreadableWelcomeIsARefusalNotASilence) {
  // A host that accepts the connection but greets in a form this client does not read: the
  // welcome of the first protocol (the control byte alone), one too long, another control byte.
  const std::vector<std::vector<uint8_t>> welcomes = {
      {control_welcome}, {control_welcome, 4, 0, 0, 0, 0}, {control_welcome + 1, 4, 0, 0, 0}, {}};
  ASSERT_TRUE(startEnet());
  for (const std::vector<uint8_t>& welcome : welcomes) {
    ENetAddress address;
    ASSERT_EQ(enet_address_set_host(&address, "127.0.0.1"), 0);
    address.port = 0;
    ENetHost* fake = enet_host_create(&address, 4, channel_count, 0, 0);
    ASSERT_NE(fake, nullptr);

    inbox_c clientBox;
    client_c client(clientBox.handler());
    client.setCaps(200, 2);
    client.connect(testApp(), hostAt(fake->address.port), device());
    int connects = 0;
    for (int round = 0; round < 500 && clientBox.count(msgid_e::connect_complete) == 0; ++round) {
      ENetEvent event;
      while (enet_host_service(fake, &event, 5) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
          ++connects;
          ENetPacket* p = enet_packet_create(welcome.data(), welcome.size(), ENET_PACKET_FLAG_RELIABLE);
          enet_peer_send(event.peer, channel_control, p);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          enet_packet_destroy(event.packet);
        }
      }
    }
    message_c m;
    ASSERT_TRUE(clientBox.waitFor(msgid_e::connect_complete, m, 0)) << welcome.size();
    EXPECT_EQ(m.result, result_generic) << welcome.size();
    EXPECT_EQ(connects, 1) << welcome.size();  // refused on the first answer, not asked again
    EXPECT_EQ(client.sessionMaxPlayers(), 0u);
    client.close();
    enet_host_destroy(fake);
  }
}
