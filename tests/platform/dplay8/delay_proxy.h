// A UDP relay on 127.0.0.1 that holds every datagram for a fixed time each way, and may lose some:
// a client sending to the relay's port talks to the target as if it were that much farther away,
// over a lossy link. One client at a time (the last one heard is the one answered).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

class delay_proxy_c {
 public:
  // _dropPercent of the datagrams each way are lost, drawn from a fixed sequence (seeded by
  // _seed), so that a run loses about that share whatever the machine's pace.
  delay_proxy_c(uint16_t _targetPort, int _delayMs, unsigned _dropPercent = 0, uint32_t _seed = 1)
      : delay(_delayMs), dropPercent(_dropPercent), draw(_seed) {
    front = bound();
    back = bound();
    target = loopback(_targetPort);
    if (front < 0 || back < 0) return;
    sockaddr_in own{};
    socklen_t size = sizeof own;
    if (getsockname(front, reinterpret_cast<sockaddr*>(&own), &size) != 0) return;
    port = ntohs(own.sin_port);
    thread = std::thread([this] { run(); });
  }
  ~delay_proxy_c() {
    stopping = true;
    if (thread.joinable()) thread.join();
    if (front >= 0) close(front);
    if (back >= 0) close(back);
  }
  delay_proxy_c(const delay_proxy_c&) = delete;
  delay_proxy_c& operator=(const delay_proxy_c&) = delete;

  uint16_t port = 0;  // where clients send; 0 when the relay could not be opened
  std::atomic<uint64_t> passed{0}, dropped{0};  // datagrams relayed and lost, both ways

 private:
  typedef std::chrono::steady_clock clock_t;
  struct held_c {
    clock_t::time_point due;
    bool toTarget;
    std::vector<uint8_t> data;
  };

  static sockaddr_in loopback(uint16_t _port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(_port);
    return a;
  }
  static int bound() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a = loopback(0);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return -1;
    }
    return s;
  }

  void run() {
    uint8_t buffer[65536];
    while (!stopping) {
      const auto now = clock_t::now();
      while (!held.empty() && held.front().due <= now) {
        const held_c& h = held.front();
        if (h.toTarget)
          sendto(back, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        else if (haveClient)
          sendto(front, h.data.data(), h.data.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
        held.pop_front();
      }
      int wait = 5;
      if (!held.empty())
        wait = int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - now).count()));
      pollfd waits[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
      if (poll(waits, 2, std::min(wait, 5)) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(waits[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t n;
        while ((n = recvfrom(waits[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size)) >= 0) {
          if (i == 0) {
            client = from;
            haveClient = true;
          }
          if (lose()) {
            ++dropped;
            size = sizeof from;
            continue;
          }
          ++passed;
          held.push_back(held_c{clock_t::now() + std::chrono::milliseconds(delay), i == 0,
                                std::vector<uint8_t>(buffer, buffer + n)});
          size = sizeof from;
        }
      }
    }
  }

  bool lose() {
    if (dropPercent == 0) return false;
    draw = draw * 1664525u + 1013904223u;
    return (draw >> 8) % 100 < dropPercent;
  }

  int delay;
  unsigned dropPercent;
  uint32_t draw;
  int front = -1, back = -1;
  sockaddr_in target{}, client{};
  bool haveClient = false;
  std::deque<held_c> held;  // in the order due: every datagram waits the same time
  std::atomic<bool> stopping{false};
  std::thread thread;
};
