// Joins through a flood of connection attempts that never finish their handshake: eight loopback
// addresses (127.0.0.60-67), or 4000 (127.1.x.y: senders that forge theirs), send attempts at a steady rate to a host of an eight-seat session, and
// a joiner 50 ms away (a relay holding every datagram 25 ms each way) tries to connect with the
// game's connect settings (500 ms, 5 tries), ten times one after another.
// Counters: joined (tries that connected), tries, sent_per_s (attempts the flood sent a second),
// dropped_per_s (attempts the host dropped or refused a second: what it read of them).
// frame_ms_mean, frame_ms_p99: the host's frames meanwhile, 60 a second, each as long as a game's
// host spends with its session: its sends held, one state to a player who joined before the flood,
// the sends released, its counts read (every call waits for the session's thread, which handles
// the flood under the same lock).

#include "platform/dplay8/dplay8.h"
#include "tests/platform/dplay8/delay_proxy.h"
#include "tests/platform/dplay8/handshake_flood.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

dplay8::app_desc_c benchApp() {
  dplay8::app_desc_c d;
  for (int i = 0; i < 16; ++i) d.application.bytes[i] = uint8_t(0xB0 + i);
  d.maxPlayers = 8;
  d.sessionName = "flood";
  return d;
}

dplay8::address_c at(const char* _host, uint16_t _port) {
  dplay8::address_c a;
  a.setProvider(dplay8::address_c::provider_tcpip);
  if (_host) a.setHostname(_host);
  a.setPort(_port);
  return a;
}

// One connect: true when it completed with success within the client's own tries.
bool joinOnce(uint16_t _port) {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false, joined = false;
  dplay8::client_c client([&](const dplay8::message_c& _m) {
    if (_m.id != dplay8::msgid_e::connect_complete) return;
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    joined = _m.result == dplay8::result_ok;
    done.notify_all();
  });
  client.setCaps(500, 5);
  if (client.connect(benchApp(), at("127.0.0.1", _port), at(nullptr, 0)) != dplay8::result_pending) return false;
  std::unique_lock<std::mutex> guard(lock);
  done.wait_for(guard, std::chrono::seconds(10), [&] { return finished; });
  return joined;
}

// The host's frames at 60 a second until stopped: how long each spent with the session, in ms.
class host_frames_c {
 public:
  explicit host_frames_c(dplay8::server_c& _server) : server(_server) {
    thread = std::thread([this] { run(); });
  }
  ~host_frames_c() { stop(); }
  void setPlayer(dplay8::dpnid_t _player) { player = _player; }
  // The frames from now on only.
  void restart() {
    std::lock_guard<std::mutex> guard(lock);
    frames.clear();
  }
  std::vector<double> stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> guard(lock);
    return frames;
  }

 private:
  void run() {
    const std::vector<uint8_t> state(96, 0x5A);
    auto next = std::chrono::steady_clock::now();
    while (!stopping) {
      const auto start = std::chrono::steady_clock::now();
      server.holdSends();
      const dplay8::dpnid_t to = player;
      if (to != 0) server.sendToEach({to}, state.data(), state.size(), dplay8::delivery_e::unreliable);
      server.releaseSends();
      benchmark::DoNotOptimize(server.playerCount() + server.pendingHandshakes());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back(ms);
      }
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  }

  dplay8::server_c& server;
  std::atomic<dplay8::dpnid_t> player{0};
  std::atomic<bool> stopping{false};
  std::mutex lock;
  std::vector<double> frames;
  std::thread thread;
};

double percentile(std::vector<double> _values, double _share) {
  if (_values.empty()) return 0.0;
  std::sort(_values.begin(), _values.end());
  return _values[std::min(_values.size() - 1, size_t(_share * double(_values.size())))];
}

void BM_JoinsThroughHandshakeFlood(benchmark::State& _state) {
  dplay8::settings_c s;
  s.bindHost = "127.0.0.1";
  s.searchHosts = {"127.0.0.1"};
  dplay8::setSettings(s);
  const int rate = int(_state.range(0));
  const int addresses = int(_state.range(1));
  const int tries = 10;
  for (auto _ : _state) {
    std::atomic<dplay8::dpnid_t> joinedPlayer{0};
    dplay8::server_c server([&](const dplay8::message_c& _m) {
      if (_m.id == dplay8::msgid_e::create_player && joinedPlayer == 0) joinedPlayer = _m.player;
    });
    if (server.host(benchApp(), at(nullptr, 0)) != dplay8::result_ok) {
      _state.SkipWithError("no host");
      return;
    }
    // A player who joined before the flood, whom every frame sends its state.
    dplay8::client_c player([](const dplay8::message_c&) {});
    player.setCaps(500, 5);
    player.connect(benchApp(), at("127.0.0.1", server.port()), at(nullptr, 0));
    for (int wait = 0; wait < 500 && joinedPlayer == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server.seat(joinedPlayer);
    host_frames_c frames(server);
    frames.setPlayer(joinedPlayer);
    delay_proxy_c proxy(server.port(), 25);
    handshake_flood_c flood(server.port(), addresses == 8 ? 60 : 0, addresses, rate);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // past the handshake time-out: the steady state
    frames.restart();
    const uint64_t sent0 = flood.sent(), dropped0 = server.droppedHandshakes();
    const auto start = std::chrono::steady_clock::now();
    int joined = 0;
    for (int i = 0; i < tries; ++i) joined += joinOnce(proxy.port);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    _state.counters["joined"] = joined;
    _state.counters["tries"] = tries;
    _state.counters["sent_per_s"] = double(flood.sent() - sent0) / seconds;
    _state.counters["dropped_per_s"] = double(server.droppedHandshakes() - dropped0) / seconds;
    _state.counters["pending"] = server.pendingHandshakes();
    const std::vector<double> frameMs = frames.stop();
    double sum = 0.0;
    for (double ms : frameMs) sum += ms;
    _state.counters["frame_ms_mean"] = frameMs.empty() ? 0.0 : sum / double(frameMs.size());
    _state.counters["frame_ms_p99"] = percentile(frameMs, 0.99);
  }
}

}  // namespace

BENCHMARK(BM_JoinsThroughHandshakeFlood)
    ->ArgsProduct({{0, 200, 2000, 5000, 10000, 20000, 50000}, {8, 4000}})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
