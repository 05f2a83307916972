#pragma once
// A laggy, lossy link on the loopback for the play tests: a relay of UDP datagrams that listens on
// 127.0.0.1 at a port of its own and hands what each sender sends it to one target port (from a
// socket of that sender's own, so the target answers the relay), and the target's answers back to
// that sender, each after a fixed delay, dropping a seeded share of them in each direction. It runs
// as a process of its own (a fork of the test's), which ends within a moment on SIGTERM and writes
// what it did into a summary file; it also ends when the test's process does.
//
// The k-th datagram of a direction (to the target, or back to the senders) is dropped or kept
// by the k-th number of that direction's generator, seeded by the seed: the same seed drops the
// same datagrams of each direction's order, whatever the pace.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace game_process {

// Which datagrams of one direction a relay drops, in their order: each takes the next number of a
// generator seeded by the seed and the direction (0 to the target, 1 back to the senders), and is
// dropped when the number falls in the share _drop of its range. The generator and the seeding
// are the standard's own, so a seed drops the same datagrams on any machine.
class drop_stream_c {
public:
  drop_stream_c(uint32_t _seed, double _drop, int _direction);
  // Whether the next datagram is dropped.
  bool next() { return generator_() < threshold_; }

private:
  std::mt19937 generator_;
  uint64_t threshold_ = 0;
};

class udp_relay_c {
public:
  struct settings_s {
    // The port on 127.0.0.1 the datagrams go on to.
    uint16_t target = 0;
    // How long each datagram is held after the relay read it.
    std::chrono::milliseconds delay{150};
    // The share of each direction's datagrams dropped.
    double drop = 0.05;
    uint32_t seed = 1;
    // Senders (addresses that sent to the relay) it keeps a socket for; a datagram of any further
    // one is refused. A search opens a socket of its own, a connection another.
    size_t maxSenders = 64;
    // Datagrams held at once, of both directions; one more is dropped as an overflow.
    size_t maxHeld = 16384;
    // The file the relay writes its counts into as it ends.
    std::string summary;
  };

  // What the relay did, read from its summary.
  struct counts_s {
    // Datagrams read from the senders, and of them dropped (the seeded share) and handed on.
    uint64_t fromSenders = 0, droppedToTarget = 0, toTarget = 0;
    // Datagrams read from the target, dropped, handed on.
    uint64_t fromTarget = 0, droppedToSenders = 0, toSenders = 0;
    // Senders seen, datagrams of senders past the limit, datagrams past the hold limit or that
    // could not be sent.
    uint64_t senders = 0, refused = 0, overflow = 0, unsent = 0;
    // Datagrams still held when it ended (neither handed on nor dropped).
    uint64_t held = 0;
    // The summary was read whole.
    bool read = false;
    std::string text;
  };

  udp_relay_c() = default;
  udp_relay_c(const udp_relay_c&) = delete;
  udp_relay_c& operator=(const udp_relay_c&) = delete;
  // Stops a relay still running.
  ~udp_relay_c();

  // Binds the relay's port and starts its process; false (with the reason in _why) when it could
  // not.
  bool start(const settings_s& _settings, std::string& _why);
  // The relay's port on 127.0.0.1; 0 before start.
  uint16_t port() const { return port_; }
  bool running() const { return pid_ > 0; }
  // Sends SIGTERM and waits for the end, at most _timeout, then kills it. True when it ended by
  // itself with status 0; else _why says how it ended.
  bool stop(std::chrono::steady_clock::duration _timeout, std::string& _why);
  // The counts of the summary file _path.
  static counts_s readSummary(const std::string& _path);

private:
  // The relay's own loop, in its process, waiting with the signal mask _waiting (SIGTERM open):
  // never returns.
  [[noreturn]] static void serve(int _listen, const settings_s& _settings, const sigset_t& _waiting);

  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

}  // namespace game_process
