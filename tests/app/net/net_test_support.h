// Helpers of the network tests: a manager that records what it receives and logs, pumping several
// managers until a condition holds (bounded by a time-out), and bare connections of the transport.
#pragma once

#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "platform/dplay8/dplay8.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Raw message bodies built byte by byte: little-endian words, zero-ended texts, and + to join
// the pieces.
namespace wire_bytes {
inline std::vector<uint8_t> cstr(const std::string& _s) {
  std::vector<uint8_t> v(_s.begin(), _s.end());
  v.push_back(0);
  return v;
}
inline std::vector<uint8_t> u16(uint16_t _v) { return {uint8_t(_v), uint8_t(_v >> 8)}; }
inline std::vector<uint8_t> u32(uint32_t _v) {
  return {uint8_t(_v), uint8_t(_v >> 8), uint8_t(_v >> 16), uint8_t(_v >> 24)};
}
inline std::vector<uint8_t> operator+(std::vector<uint8_t> _a, const std::vector<uint8_t>& _b) {
  _a.insert(_a.end(), _b.begin(), _b.end());
  return _a;
}
// A wire packet of the word and payload, sent at network time 1.
inline std::vector<uint8_t> packet(uint16_t _word, const std::vector<uint8_t>& _payload) {
  net_message_c m;
  m.appendBytes(_payload.data(), _payload.size());
  std::vector<uint8_t> out;
  netEncodePacket(1.0f, _word, m, out);
  return out;
}
}  // namespace wire_bytes

// Puts a test's clock in place for the scope and the process-wide one back at its end, however the
// scope is left (a failed assertion returns at once).
class net_clock_guard_c {
 public:
  explicit net_clock_guard_c(net_clock_c* _clock) { setNetClock(_clock); }
  ~net_clock_guard_c() { setNetClock(nullptr); }
  net_clock_guard_c(const net_clock_guard_c&) = delete;
  net_clock_guard_c& operator=(const net_clock_guard_c&) = delete;
};

struct received_c {
  int type = 0;
  std::vector<uint8_t> payload;
  int sender = -1;  // the sender record's id, -1 for none
  float time = 0;
};

// How long a wait for something the peers are bound to do may take, in wall time: far beyond what
// the exchange needs on any machine, however slow or busy, so that running it out means the thing
// never came. Each wait still ends by then.
const int patient_wait_ms = 60000;

// The connect of the tests' own bare connections (squatter_c, raw_player_c): each attempt waits this
// long for the host's answer, and is made again this many times after the transport lost it. An
// attempt then ends by the host's act (or by the transport finding the host silent), never by the
// connecting side giving up first on a slow machine, which would also leave the host a connection
// that its peer has already forgotten.
const uint32_t patient_connect_ms = 60000;
const uint32_t patient_connect_retries = 20;

// Loopback only, short time-outs.
inline void useTestNetworkSettings(uint32_t _peerTimeoutMs = 1000) {
  dplay8::settings_c s;
  s.searchHosts = {"127.0.0.1"};
  s.bindHost = "127.0.0.1";
  s.peerTimeoutMs = _peerTimeoutMs;
  s.searchWindowMs = 400;
  dplay8::setSettings(s);
}

class test_peer_c {
 public:
  test_peer_c() {
    net.setCallback(&onMessage, this);
    net.setLogCallback(&onLog, this);
    net.open(1);
  }

  std::vector<int> types() const {
    std::vector<int> t;
    for (const received_c& r : messages) t.push_back(r.type);
    return t;
  }
  size_t count(int _type) const {
    size_t n = 0;
    for (const received_c& r : messages) n += r.type == _type;
    return n;
  }
  const received_c* last(int _type) const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->type == _type) return &*it;
    return nullptr;
  }
  bool hasLog(const std::string& _text) {
    std::lock_guard<std::mutex> guard(logLock);
    for (const std::string& l : logs)
      if (l.find(_text) != std::string::npos) return true;
    return false;
  }
  size_t logCount(const std::string& _text) {
    std::lock_guard<std::mutex> guard(logLock);
    size_t n = 0;
    for (const std::string& l : logs) n += l.find(_text) != std::string::npos;
    return n;
  }
  directplay_net_c& transport() { return *net.getTransport(); }

 private:
  std::mutex logLock;
  std::vector<std::string> logs;

 public:
  std::vector<received_c> messages;
  GameNetManager net;  // last, so that it goes first

 private:
  static void onMessage(int _type, net_message_c& _message, net_player_c* _sender, void* _user) {
    test_peer_c* self = static_cast<test_peer_c*>(_user);
    received_c r;
    r.type = _type;
    r.payload.assign(_message.data, _message.data + _message.length);
    r.sender = _sender ? _sender->id : -1;
    r.time = _message.time;
    self->messages.push_back(r);
  }
  static void onLog(int _level, const char* _text, void* _user) {
    test_peer_c* self = static_cast<test_peer_c*>(_user);
    std::lock_guard<std::mutex> guard(self->logLock);
    self->logs.push_back(_text);
  }
};

// Updates every peer until the condition holds; false when it did not within the time.
inline bool pumpUntil(std::initializer_list<test_peer_c*> _peers, const std::function<bool()>& _condition,
                      int _ms = patient_wait_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    for (test_peer_c* p : _peers) p->net.update(0.002f);
    if (_condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Hosts a session of _seats on a free port and joins it as "Host"; false when the join did not come.
inline bool hostAndJoin(test_peer_c& _host, int _seats, const std::string& _session = "test session") {
  _host.net.host(_session, _seats, 0, 0);
  _host.net.join("Host");
  return pumpUntil({&_host}, [&] { return _host.net.getOwnId() != 0; });
}

inline std::string payloadString(const received_c& _r, size_t _offset = 0) {
  std::string s;
  for (size_t i = _offset; i < _r.payload.size() && _r.payload[i]; ++i) s += char(_r.payload[i]);
  return s;
}

inline uint16_t payloadU16(const received_c& _r, size_t _offset) {
  return _offset + 2 <= _r.payload.size() ? uint16_t(_r.payload[_offset] | _r.payload[_offset + 1] << 8) : 0xFFFF;
}

// A bare connection to a host that joins under a name and keeps every packet it receives as it
// came off the wire.
class raw_player_c {
 public:
  bool connectAndJoin(uint16_t _port, const std::string& _name) {
    dplay8::address_c host, device;
    host.setProvider(dplay8::address_c::provider_tcpip);
    host.setHostname("127.0.0.1");
    host.setPort(_port);
    device.setProvider(dplay8::address_c::provider_tcpip);
    dplay8::app_desc_c desc;
    desc.application = directplay_net_c::application;
    client.setCaps(patient_connect_ms, patient_connect_retries);
    if (dplay8::failed(client.connect(desc, host, device))) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patient_wait_ms);
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (answered) break;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!isConnected()) return false;  // refused
    net_message_c name;
    name.appendString(_name);
    std::vector<uint8_t> packet;
    netEncodePacket(0.0f, net_word::no_time | directplay_net_c::join_request, name, packet);
    return client.send(packet.data(), packet.size(), dplay8::delivery_e::reliable) == dplay8::result_ok;
  }
  // Sends a packet as it is on the connection.
  bool send(const std::vector<uint8_t>& _packet) {
    return client.send(_packet.data(), _packet.size(), dplay8::delivery_e::reliable) == dplay8::result_ok;
  }
  bool isConnected() {
    std::lock_guard<std::mutex> guard(lock);
    return connected;
  }
  // The packets of one message type.
  std::vector<std::vector<uint8_t>> packetsOf(int _type) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::vector<uint8_t>> found;
    for (const std::vector<uint8_t>& p : packets)
      if (p.size() >= 6 && net_word::type(uint16_t(p[4] | p[5] << 8)) == _type) found.push_back(p);
    return found;
  }

 private:
  std::mutex lock;
  bool answered = false;  // the connect has its outcome
  bool connected = false;
  std::vector<std::vector<uint8_t>> packets;
  dplay8::client_c client{[this](const dplay8::message_c& _m) {
    std::lock_guard<std::mutex> guard(lock);
    if (_m.id == dplay8::msgid_e::connect_complete) {
      answered = true;
      connected = _m.result == dplay8::result_ok;
    }
    if (_m.id == dplay8::msgid_e::receive) packets.push_back(_m.data);
  }};  // last, so that it stops first
};

// A connection that never joins, from a local address of its own choosing; opened again, once it
// ended (closed by the host, or refused), by whoever tends it.
class squatter_c {
 public:
  explicit squatter_c(const std::string& _from) : from(_from) {}

  void open(uint16_t _port) {
    client.reset();  // the old connection's thread is gone before the new one starts
    {
      std::lock_guard<std::mutex> guard(lock);
      live = true;
      answered = false;
      ++opened;
    }
    client.reset(new dplay8::client_c([this](const dplay8::message_c& _m) { onMessage(_m); }));
    client->setCaps(patient_connect_ms, patient_connect_retries);
    dplay8::app_desc_c desc;
    desc.application = directplay_net_c::application;
    dplay8::address_c host, device;
    host.setProvider(dplay8::address_c::provider_tcpip);
    host.setHostname("127.0.0.1");
    host.setPort(_port);
    device.setProvider(dplay8::address_c::provider_tcpip);
    device.setHostname(from);
    if (dplay8::failed(client->connect(desc, host, device))) {
      std::lock_guard<std::mutex> guard(lock);
      live = false;
      ++unanswered;
    }
  }
  // Whether a connection is open or being opened (false before the first, and once one ended).
  bool isLive() {
    std::lock_guard<std::mutex> guard(lock);
    return live;
  }
  // Whether the connection's attempt still waits for the host's answer.
  bool isConnecting() {
    std::lock_guard<std::mutex> guard(lock);
    return live && !answered;
  }
  // Sends a packet as it is on the connection; false when it is not open.
  bool send(const std::vector<uint8_t>& _packet) {
    return client && client->send(_packet.data(), _packet.size(), dplay8::delivery_e::reliable) == dplay8::result_ok;
  }

  std::mutex lock;
  // Connections opened; admitted by the host; refused by it (it ended the attempt with a reason, or
  // answered it with something that is no welcome); ended unanswered (the transport found the host
  // silent, or the attempt could not start), which is no act of the host's; and closed by the host
  // after it admitted them.
  size_t opened = 0, admitted = 0, refused = 0, unanswered = 0, closed = 0;

 private:
  void onMessage(const dplay8::message_c& _m) {
    std::lock_guard<std::mutex> guard(lock);
    if (_m.id == dplay8::msgid_e::connect_complete) {
      answered = true;
      if (_m.result == dplay8::result_ok) {
        ++admitted;
        return;
      }
      if (_m.result == dplay8::result_session_full || _m.result == dplay8::result_generic) ++refused;
      else ++unanswered;
      live = false;
    } else if (_m.id == dplay8::msgid_e::terminate_session) {
      ++closed;
      live = false;
    }
  }

  bool live = false, answered = false;
  std::string from;
  std::unique_ptr<dplay8::client_c> client;  // last, so that it stops first
};

// A packet that a host drops from a connection that has not joined (a ping answer), and the start of
// the line the host logs for the drop. The host's network thread is done with a connection's
// arrival (its join clock started, its arrival counted in the log lines) before it reads anything
// that came on that connection: once the host has logged the drop of this packet, sent after the
// connection was admitted, it has taken the connection in. (The connecting side sees itself
// admitted a moment before that.)
inline std::vector<uint8_t> notAJoinPacket() {
  return wire_bytes::packet(net_word::no_time | directplay_net_c::ping_answer, {});
}
inline std::string notAJoinDropLine() {
  return "Dropped message " + std::to_string(int(directplay_net_c::ping_answer)) + " from connection";
}

// A count summed over the squatters (their connections admitted, refused or closed so far).
inline size_t sumOf(std::vector<std::unique_ptr<squatter_c>>& _squatters, size_t squatter_c::*_count) {
  size_t n = 0;
  for (auto& s : _squatters) {
    std::lock_guard<std::mutex> guard(s->lock);
    n += (*s).*_count;
  }
  return n;
}
