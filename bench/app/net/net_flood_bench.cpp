// One host update while a joined client floods it with 4 KB chat requests full of filtered words,
// over 127.0.0.1. Goal: an update stays under 50 ms however long the flood lasts.
//   Queued: before each update the flooder's share of the receive queue is full (the worst case
//           of one update).
//   Socket: a real client floods from a thread of its own while the host updates once a frame.
// Counters: handled (records one update took), max_ms (the slowest update), rss_growth_MB.
// And one search update while a rogue machine answers with thousands of sessions: the time is
// that of the slowest update during a whole search.

#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "app/net/net_wire.h"
#include "platform/dplay8/dplay8.h"
#include "tests/app/net/rogue_answerer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const uint32_t flooder_connection = 100;

void loopbackOnly() {
  dplay8::settings_c s;
  s.searchHosts = {"127.0.0.1"};
  s.bindHost = "127.0.0.1";
  dplay8::setSettings(s);
}

std::string filthyText() {
  std::string text;
  while (text.size() + 10 <= 4000) text += "fuck SHIT ";
  return text;
}

double residentMegabytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0.0;
  char line[256];
  double kb = 0.0;
  while (std::fgets(line, sizeof(line), f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb / 1024.0;
}

double millisecondsSince(std::chrono::steady_clock::time_point _start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count();
}

// A host that joined itself, with an eight-seat session.
void startHost(GameNetManager& _host) {
  _host.open(1);
  _host.host("flood", 8, 0, 0);
  _host.join("Host");
  for (int i = 0; i < 100 && _host.getOwnId() == 0; ++i) _host.update(0.0f);
}

void BM_HostUpdateUnderChatFlood_Queued(benchmark::State& _state) {
  loopbackOnly();
  GameNetManager host;
  startHost(host);
  directplay_net_c& t = *host.getTransport();

  net_message_c join;
  join.appendString("Flooder");
  std::vector<uint8_t> packet;
  netEncodePacket(0.0f, net_word::no_time | directplay_net_c::join_request, join, packet);
  t.receive(flooder_connection, packet.data(), packet.size());
  host.update(0.0f);

  net_message_c chat;
  chat.appendString(filthyText());
  netEncodePacket(0.0f, directplay_net_c::chat_request, chat, packet);

  double rssBefore = residentMegabytes(), slowest = 0.0, handled = 0.0;
  for (auto _ : _state) {
    _state.PauseTiming();
    while (t.queuedFrom(flooder_connection) < directplay_net_c::max_queued_per_peer)
      t.receive(flooder_connection, packet.data(), packet.size());
    _state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    host.update(0.016f);
    slowest = std::max(slowest, millisecondsSince(start));
    handled += double(t.handledInLastUpdate());
  }
  _state.counters["handled"] = benchmark::Counter(handled, benchmark::Counter::kAvgIterations);
  _state.counters["max_ms"] = slowest;
  _state.counters["rss_growth_MB"] = residentMegabytes() - rssBefore;
}
BENCHMARK(BM_HostUpdateUnderChatFlood_Queued)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_HostUpdateUnderChatFlood_Socket(benchmark::State& _state) {
  loopbackOnly();
  GameNetManager host;
  startHost(host);

  GameNetManager flooder;
  bool connected = false;
  flooder.setCallback(
      [](int _type, net_message_c&, net_player_c*, void* _connected) {
        if (_type == directplay_net_c::connected) *static_cast<bool*>(_connected) = true;
      },
      &connected);
  flooder.open(1);
  flooder.connect("127.0.0.1:" + std::to_string(host.hostPort()));
  bool asked = false;
  for (int i = 0; i < 2000 && host.group(0).size() < 2; ++i) {
    host.update(0.0f);
    flooder.update(0.0f);
    if (connected && !asked) {
      flooder.join("Flooder");
      asked = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (host.group(0).size() < 2) {
    _state.SkipWithError("the flooder did not join");
    return;
  }

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread flood([&] {
    net_message_c chat;
    chat.appendString(filthyText());
    while (!stop) {
      // About 32 requests a millisecond, far beyond what a host handles in a frame.
      for (int i = 0; i < 32; ++i) flooder.send(directplay_net_c::chat_request, chat, false, false, false);
      sent += 32;
      flooder.update(0.001f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  double rssBefore = residentMegabytes(), slowest = 0.0, handled = 0.0;
  for (auto _ : _state) {
    auto start = std::chrono::steady_clock::now();
    host.update(0.016f);
    slowest = std::max(slowest, millisecondsSince(start));
    handled += double(host.getTransport()->handledInLastUpdate());
    _state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));  // the rest of the frame
    _state.ResumeTiming();
  }
  stop = true;
  flood.join();
  _state.counters["handled"] = benchmark::Counter(handled, benchmark::Counter::kAvgIterations);
  _state.counters["max_ms"] = slowest;
  _state.counters["sent_per_update"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
  _state.counters["rss_growth_MB"] = residentMegabytes() - rssBefore;
}
BENCHMARK(BM_HostUpdateUnderChatFlood_Socket)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

void BM_SearchUpdateUnderRogueAnswers(benchmark::State& _state) {
  loopbackOnly();
  struct seen_c {
    size_t found = 0, finished = 0;
  } seen;
  GameNetManager searcher;
  searcher.setCallback(
      [](int _type, net_message_c&, net_player_c*, void* _seen) {
        seen_c* counts = static_cast<seen_c*>(_seen);
        counts->found += _type == directplay_net_c::session_found;
        counts->finished += _type == directplay_net_c::search_finished;
      },
      &seen);
  searcher.open(1);

  double slowest = 0.0, updates = 0.0;
  for (auto _ : _state) {
    // A fresh answerer for each search, so that no query of an earlier one is answered.
    rogue_answerer_c rogue;
    if (!rogue.bound) {
      _state.SkipWithError("no socket on 127.0.0.1");
      return;
    }
    dplay8::settings_c s = dplay8::settings();
    s.searchPorts = {rogue.port};
    s.searchWindowMs = 1500;
    dplay8::setSettings(s);
    seen = seen_c();
    searcher.enumHosts();
    std::thread answers([&] { rogue.answer(8000); });
    double slowestHere = 0.0;
    for (int i = 0; i < 5000 && seen.finished == 0; ++i) {
      auto start = std::chrono::steady_clock::now();
      searcher.update(0.001f);
      slowestHere =
          std::max(slowestHere, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      updates += 1.0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    answers.join();
    _state.SetIterationTime(slowestHere);
    slowest = std::max(slowest, slowestHere);
  }
  _state.counters["found"] = double(seen.found);
  _state.counters["max_ms"] = slowest * 1000.0;
  _state.counters["updates"] = benchmark::Counter(updates, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchUpdateUnderRogueAnswers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
