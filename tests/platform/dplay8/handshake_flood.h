// Connection attempts that never finish their handshake, sent at a steady rate from a thread of
// their own: raw ENet hosts on loopback addresses, taking turns, each forgetting its attempt as
// soon as it is sent.
#pragma once

#include "platform/dplay8/enet_service.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class handshake_flood_c {
 public:
  // _perSecond attempts a second to 127.0.0.1:_port from _addresses: 127.0.0.<_first + i>, or with
  // _first 0, 127.1.<i / 250>.<1 + i % 250>.
  handshake_flood_c(uint16_t _port, int _first, int _addresses, int _perSecond) : perSecond(_perSecond) {
    enet_address_set_host(&server, "127.0.0.1");
    server.port = _port;
    for (int a = 0; a < _addresses; ++a) {
      const std::string name = _first ? "127.0.0." + std::to_string(_first + a)
                                      : "127.1." + std::to_string(a / 250) + "." + std::to_string(1 + a % 250);
      ENetAddress local;
      enet_address_set_host(&local, name.c_str());
      local.port = 0;
      if (ENetHost* host = enet_host_create(&local, 1, dplay8::channel_count, 0, 0)) hosts.push_back(host);
    }
    if (perSecond > 0 && !hosts.empty()) thread = std::thread([this] { run(); });
  }
  ~handshake_flood_c() {
    stopping = true;
    if (thread.joinable()) thread.join();
    for (ENetHost* host : hosts) enet_host_destroy(host);
  }
  handshake_flood_c(const handshake_flood_c&) = delete;
  handshake_flood_c& operator=(const handshake_flood_c&) = delete;

  uint64_t sent() const { return count; }

 private:
  void run() {
    const auto start = std::chrono::steady_clock::now();
    size_t turn = 0;
    while (!stopping) {
      // Catch up with the rate, then sleep a millisecond.
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const uint64_t due = uint64_t(elapsed * perSecond);
      while (count < due && !stopping) {
        ENetHost* host = hosts[turn++ % hosts.size()];
        enet_peer_reset(&host->peers[0]);
        enet_host_connect(host, &server, dplay8::channel_count, 0);
        enet_host_flush(host);
        ++count;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int perSecond;
  ENetAddress server;
  std::vector<ENetHost*> hosts;
  std::atomic<uint64_t> count{0};
  std::atomic<bool> stopping{false};
  std::thread thread;
};
