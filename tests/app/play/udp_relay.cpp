#include "tests/app/play/udp_relay.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace game_process {

namespace relay_detail {

volatile sig_atomic_t stopAsked = 0;
void askStop(int) { stopAsked = 1; }

uint64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

sockaddr_in loopback(uint16_t _port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(_port);
  return address;
}

// A datagram socket bound to 127.0.0.1 at _port (0: any free one); -1 when it could not be made.
int loopbackSocket(uint16_t _port) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Room for a burst while the relay waits for the processor (best effort: as far as the system
  // lets it, more for the superuser).
  const int room = 1 << 20;
  if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof(room)) != 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
  const sockaddr_in address = loopback(_port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// A datagram on its way: sent on _socket when due, to _to unless the socket is connected.
struct held_s {
  uint64_t due = 0;
  int socket = -1;
  bool connected = false;
  sockaddr_in to{};
  std::vector<uint8_t> data;
};

// An address that sent to the relay and the relay's socket toward the target for it.
struct sender_s {
  sockaddr_in address{};
  int socket = -1;
};

bool sameAddress(const sockaddr_in& _a, const sockaddr_in& _b) {
  return _a.sin_addr.s_addr == _b.sin_addr.s_addr && _a.sin_port == _b.sin_port;
}

// Datagrams read from one socket in a round, so that a flood on one side cannot keep the other
// waiting.
constexpr int READS_A_ROUND = 256;

}  // namespace relay_detail

drop_stream_c::drop_stream_c(uint32_t _seed, double _drop, int _direction) {
  std::seed_seq seeds{_seed, uint32_t(_direction)};
  generator_.seed(seeds);
  const double share = std::isfinite(_drop) ? std::min(1.0, std::max(0.0, _drop)) : 0.0;
  threshold_ = uint64_t(std::llround(share * 4294967296.0));
}

udp_relay_c::~udp_relay_c() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

bool udp_relay_c::start(const settings_s& _settings, std::string& _why) {
  using namespace relay_detail;
  if (pid_ > 0) {
    _why = "the relay runs already";
    return false;
  }
  const int listen = loopbackSocket(0);
  if (listen < 0) {
    _why = std::string("no socket for the relay: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in bound{};
  socklen_t size = sizeof(bound);
  if (getsockname(listen, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    _why = std::string("the relay's port unknown: ") + std::strerror(errno);
    close(listen);
    return false;
  }
  // SIGTERM stays blocked across the fork: the relay takes it only in its wait for datagrams,
  // once its handler is set, so that a stop asked at any moment ends it at once.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &before);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The relay ends with the test's process, whatever ends that.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    sigset_t waiting = before;
    sigdelset(&waiting, SIGTERM);
    serve(listen, _settings, waiting);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(listen);
  if (pid < 0) {
    _why = std::string("the relay's process did not start: ") + std::strerror(errno);
    return false;
  }
  pid_ = pid;
  port_ = ntohs(bound.sin_port);
  return true;
}

bool udp_relay_c::stop(std::chrono::steady_clock::duration _timeout, std::string& _why) {
  if (pid_ <= 0) {
    _why = "the relay was not running";
    return false;
  }
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + _timeout;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended != pid_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    _why = "the relay did not end within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(_timeout).count()) +
           " s of SIGTERM and was killed";
    return false;
  }
  pid_ = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  _why = WIFEXITED(status) ? "the relay ended with status " + std::to_string(WEXITSTATUS(status))
                           : std::string("the relay ended by signal ") + strsignal(WTERMSIG(status));
  return false;
}

void udp_relay_c::serve(int _listen, const settings_s& _settings, const sigset_t& _waiting) {
  using namespace relay_detail;
  struct sigaction action {};
  action.sa_handler = askStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);

  counts_s counts;
  std::vector<sender_s> senders;
  std::deque<held_s> held;
  drop_stream_c toTarget(_settings.seed, _settings.drop, 0), toSenders(_settings.seed, _settings.drop, 1);
  const sockaddr_in target = loopback(_settings.target);
  const uint64_t delay = uint64_t(std::max<int64_t>(0, int64_t(_settings.delay.count()))) * 1000000ull;
  std::vector<uint8_t> buffer(65536);
  const auto hold = [&](int _socket, bool _connected, const sockaddr_in& _to, ssize_t _size) {
    if (held.size() >= _settings.maxHeld) {
      ++counts.overflow;
      return;
    }
    held_s datagram;
    datagram.due = nowNs() + delay;
    datagram.socket = _socket;
    datagram.connected = _connected;
    datagram.to = _to;
    datagram.data.assign(buffer.begin(), buffer.begin() + _size);
    held.push_back(std::move(datagram));
  };

  std::vector<pollfd> watched;
  while (!stopAsked) {
    watched.assign(1, pollfd{_listen, POLLIN, 0});
    for (const sender_s& sender : senders) watched.push_back(pollfd{sender.socket, POLLIN, 0});
    // Until the first held datagram is due; a second at most when none is held.
    timespec wait{1, 0};
    if (!held.empty()) {
      const uint64_t now = nowNs(), due = held.front().due;
      const uint64_t left = due > now ? due - now : 0;
      wait.tv_sec = time_t(left / 1000000000ull);
      wait.tv_nsec = long(left % 1000000000ull);
    }
    const int ready = ppoll(watched.data(), watched.size(), &wait, &_waiting);
    if (stopAsked) break;
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      // From the senders, on to the target.
      if (watched[0].revents & POLLIN) {
        for (int read = 0; read < READS_A_ROUND; ++read) {
          sockaddr_in from{};
          socklen_t size = sizeof(from);
          const ssize_t got = recvfrom(_listen, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
          if (got < 0) break;
          auto sender = std::find_if(senders.begin(), senders.end(),
                                     [&](const sender_s& _s) { return sameAddress(_s.address, from); });
          if (sender == senders.end()) {
            const int socket = senders.size() < _settings.maxSenders ? loopbackSocket(0) : -1;
            if (socket >= 0 && connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0) {
              close(socket);
              ++counts.refused;
              continue;
            }
            if (socket < 0) {
              ++counts.refused;
              continue;
            }
            senders.push_back(sender_s{from, socket});
            ++counts.senders;
            sender = senders.end() - 1;
          }
          ++counts.fromSenders;
          if (toTarget.next()) {
            ++counts.droppedToTarget;
            continue;
          }
          hold(sender->socket, true, target, got);
        }
      }
      // From the target, back to the sender each socket stands for.
      for (size_t i = 0; i < senders.size() && i + 1 < watched.size(); ++i) {
        if (!(watched[i + 1].revents & (POLLIN | POLLERR))) continue;
        for (int read = 0; read < READS_A_ROUND; ++read) {
          // An error (the target's port closed) is taken by the read and ends the round.
          const ssize_t got = recv(senders[i].socket, buffer.data(), buffer.size(), 0);
          if (got < 0) break;
          ++counts.fromTarget;
          if (toSenders.next()) {
            ++counts.droppedToSenders;
            continue;
          }
          hold(_listen, false, senders[i].address, got);
        }
      }
    }
    // Every datagram that is due goes out.
    const uint64_t now = nowNs();
    while (!held.empty() && held.front().due <= now) {
      const held_s& datagram = held.front();
      const ssize_t sent =
          datagram.connected
              ? send(datagram.socket, datagram.data.data(), datagram.data.size(), 0)
              : sendto(datagram.socket, datagram.data.data(), datagram.data.size(), 0,
                       reinterpret_cast<const sockaddr*>(&datagram.to), sizeof(datagram.to));
      if (sent != ssize_t(datagram.data.size())) ++counts.unsent;
      else if (datagram.connected) ++counts.toTarget;
      else ++counts.toSenders;
      held.pop_front();
    }
  }

  if (!_settings.summary.empty()) {
    std::ofstream out(_settings.summary, std::ios::trunc);
    out << "seed " << _settings.seed << "\n"
        << "delay_ms " << _settings.delay.count() << "\n"
        << "drop " << _settings.drop << "\n"
        << "from_senders " << counts.fromSenders << "\n"
        << "dropped_to_target " << counts.droppedToTarget << "\n"
        << "to_target " << counts.toTarget << "\n"
        << "from_target " << counts.fromTarget << "\n"
        << "dropped_to_senders " << counts.droppedToSenders << "\n"
        << "to_senders " << counts.toSenders << "\n"
        << "senders " << counts.senders << "\n"
        << "refused " << counts.refused << "\n"
        << "overflow " << counts.overflow << "\n"
        << "unsent " << counts.unsent << "\n"
        << "held_at_end " << held.size() << "\n"
        << "end\n";
  }
  // The test's process's exit handlers (its leak check, its test framework's) are not the relay's.
  _exit(0);
}

udp_relay_c::counts_s udp_relay_c::readSummary(const std::string& _path) {
  counts_s counts;
  std::ifstream in(_path);
  std::ostringstream text;
  for (std::string line; std::getline(in, line);) {
    text << line << "\n";
    std::istringstream words(line);
    std::string key;
    uint64_t value = 0;
    words >> key;
    if (key == "end") counts.read = true;
    if (!(words >> value)) continue;
    if (key == "from_senders") counts.fromSenders = value;
    else if (key == "dropped_to_target") counts.droppedToTarget = value;
    else if (key == "to_target") counts.toTarget = value;
    else if (key == "from_target") counts.fromTarget = value;
    else if (key == "dropped_to_senders") counts.droppedToSenders = value;
    else if (key == "to_senders") counts.toSenders = value;
    else if (key == "senders") counts.senders = value;
    else if (key == "refused") counts.refused = value;
    else if (key == "overflow") counts.overflow = value;
    else if (key == "unsent") counts.unsent = value;
    else if (key == "held_at_end") counts.held = value;
  }
  counts.text = text.str();
  return counts;
}

}  // namespace game_process
