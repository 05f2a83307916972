// Helpers of the network tests: a manager that records what it receives and logs, and pumping
// several managers until a condition holds (bounded by a time-out).
#pragma once

#include "app/net/directplay_net.h"
#include "app/net/game_net_manager.h"
#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "platform/dplay8/dplay8.h"

#include <chrono>
#include <functional>
#include <initializer_list>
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
                      int _ms = 4000) {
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
    if (dplay8::failed(client.connect(desc, host, device))) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!isConnected()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
  bool connected = false;
  std::vector<std::vector<uint8_t>> packets;
  dplay8::client_c client{[this](const dplay8::message_c& _m) {
    std::lock_guard<std::mutex> guard(lock);
    if (_m.id == dplay8::msgid_e::connect_complete) connected = _m.result == dplay8::result_ok;
    if (_m.id == dplay8::msgid_e::receive) packets.push_back(_m.data);
  }};  // last, so that it stops first
};
