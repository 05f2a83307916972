#include "platform/dplay8/enet_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dplay8 {

namespace {

const uint32_t protocol_version = 2;
const uint8_t query_magic[4] = {'V', 'O', 'q', '1'};
const uint8_t answer_magic[4] = {'V', 'O', 'a', '1'};
// With nothing arriving the service thread still runs ENet's own timers (pings, no faster than
// every 50 ms; resends; timeouts) at least this often. Arrivals and a stop wake it at once, so the
// wait only sets how late a timer may be served; each idle round wakes a processor, which a busy
// machine running many sessions feels.
const int idle_wait_ms = 20;

void put32(std::vector<uint8_t>& _out, uint32_t _v) {
  for (int i = 0; i < 4; ++i) _out.push_back(uint8_t(_v >> (8 * i)));
}

uint32_t get32(const uint8_t* _p) {
  return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24;
}

}  // namespace

bool startEnet() {
  static bool started = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return started;
}

uint64_t nowNs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t nowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool resolve(const std::string& _host, uint16_t _port, ENetAddress& _address) {
  if (!address_c::validHostname(_host)) return false;
  if (enet_address_set_host(&_address, _host.c_str()) != 0) return false;
  _address.port = _port;
  return true;
}

enet_service_c::~enet_service_c() {
  if (wake >= 0) close(wake);
}

void enet_service_c::start(ENetHost* _host) {
  host = _host;
  stopping = false;
  sendsHeld = false;
  // Without the wake-up descriptor a stop waits for the thread's next idle round.
  if (wake < 0) wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread = std::thread([this] { run(); });
}

void enet_service_c::stop() {
  if (thread.joinable()) {
    stopping = true;
    if (wake >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }
    thread.join();
  }
  std::lock_guard<std::mutex> guard(lock);
  if (host) {
    shutdownHost();
    enet_host_flush(host);
    enet_host_destroy(host);
    host = nullptr;
  }
}

void enet_service_c::run() {
  // The last moment the thread found nothing more to read, and the last arrival it stamped: what a
  // round reads came after the one and is stamped after the other.
  uint64_t emptyAt = nowNs(), lastStamp = 0;
  while (!stopping) {
    std::vector<message_c> out;
    uint64_t readAt;
    bool drained = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      ENetEvent event;
      for (int handled = 0; handled < events_per_round; ++handled) {
        if (enet_host_service(host, &event, 0) <= 0) {
          drained = true;
          break;
        }
        onEvent(event, out);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
      readAt = nowNs();
      onTick(out);
      enet_host_flush(host);
    }
    stampArrivals(out, std::max(emptyAt, lastStamp), readAt, lastStamp);
    if (drained) emptyAt = readAt;
    for (const message_c& m : out) handler(m);
    if (out.empty()) waitForWork();
  }
}

void stampArrivals(std::vector<message_c>& _messages, uint64_t _from, uint64_t _to, uint64_t& _last) {
  size_t count = 0;
  for (const message_c& m : _messages) count += m.id == msgid_e::receive;
  if (count == 0) return;
  // Read at once after a while away, they came some time in between: evenly spread over it, the
  // last one at the reading. A packet read as it came (the thread waiting for it) waited for nothing.
  const uint64_t span = _to > _from ? _to - _from : 0;
  size_t index = 0;
  for (message_c& m : _messages) {
    if (m.id != msgid_e::receive) continue;
    ++index;
    m.waited = span - uint64_t(double(span) * double(index) / double(count));
  }
  _last = std::max(_last, _to);
}

void enet_service_c::waitForWork() {
  pollfd waits[2] = {{host->socket, POLLIN, 0}, {wake, POLLIN, 0}};
  if (poll(waits, wake >= 0 ? 2 : 1, idle_wait_ms) > 0 && (waits[1].revents & POLLIN)) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake, &count, sizeof count);
  }
}

uint32_t enet_service_c::sendOn(ENetPeer* _peer, const void* _data, size_t _size, delivery_e _delivery) {
  if (_size > max_payload) return result_too_large;
  bool reliable = _delivery == delivery_e::reliable;
  ENetPacket* packet = enet_packet_create(_data, _size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return result_generic;
  if (enet_peer_send(_peer, reliable ? channel_reliable : channel_unreliable, packet) != 0) {
    enet_packet_destroy(packet);
    return result_not_connected;
  }
  if (!sendsHeld) enet_host_flush(host);
  return result_ok;
}

uint32_t enet_service_c::sendOnEach(const std::vector<ENetPeer*>& _peers, const void* _data, size_t _size,
                                    delivery_e _delivery) {
  if (_size > max_payload) return result_too_large;
  bool reliable = _delivery == delivery_e::reliable;
  ENetPacket* packet = enet_packet_create(_data, _size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return result_generic;
  uint32_t result = result_ok;
  for (ENetPeer* peer : _peers) {
    if (!peer) {
      result = result_invalid_player;
      continue;
    }
    // A connection that takes the packet holds a reference to it; one that refuses holds none.
    if (enet_peer_send(peer, reliable ? channel_reliable : channel_unreliable, packet) != 0)
      result = result_not_connected;
  }
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
  if (!sendsHeld) enet_host_flush(host);
  return result;
}

void enet_service_c::holdSends() {
  std::lock_guard<std::mutex> guard(lock);
  sendsHeld = true;
}

void enet_service_c::releaseSends() {
  std::lock_guard<std::mutex> guard(lock);
  sendsHeld = false;
  if (host) enet_host_flush(host);
}

uint32_t connectToken(const guid_c& _application) {
  // FNV-1a over the application and the protocol version.
  uint32_t h = 2166136261u;
  auto mix = [&h](uint8_t _b) { h = (h ^ _b) * 16777619u; };
  for (uint8_t b : _application.bytes) mix(b);
  for (int i = 0; i < 4; ++i) mix(uint8_t(protocol_version >> (8 * i)));
  return h;
}

std::vector<uint8_t> makeWelcome(uint32_t _maxPlayers) {
  std::vector<uint8_t> out(1, control_welcome);
  put32(out, _maxPlayers);
  return out;
}

bool readWelcome(const uint8_t* _data, size_t _size, uint32_t& _seats) {
  if (_size != welcome_size || _data[0] != control_welcome) return false;
  uint32_t limit = get32(_data + 1);
  // The host's own player and every connection the server admits: all its connection slots when
  // the session has no limit, never more slots than the most a server opens.
  _seats = limit == 0 ? unlimited_session_players + 1 : std::min(limit, max_session_players + 1);
  return true;
}

std::vector<uint8_t> makeQuery(const guid_c& _application) {
  std::vector<uint8_t> out(query_size);
  std::memcpy(out.data(), query_magic, 4);
  std::memcpy(out.data() + 4, _application.bytes, 16);
  return out;
}

bool isQuery(const uint8_t* _data, size_t _size, const guid_c& _application) {
  return _size == query_size && std::memcmp(_data, query_magic, 4) == 0 &&
         std::memcmp(_data + 4, _application.bytes, 16) == 0;
}

std::vector<uint8_t> makeAnswer(const guid_c& _application, const guid_c& _instance, uint32_t _current,
                                uint32_t _max, const std::string& _name) {
  std::string name = _name.substr(0, max_session_name);
  std::vector<uint8_t> out(answer_magic, answer_magic + 4);
  out.insert(out.end(), _application.bytes, _application.bytes + 16);
  out.insert(out.end(), _instance.bytes, _instance.bytes + 16);
  put32(out, _current);
  put32(out, _max);
  out.push_back(uint8_t(name.size()));
  out.push_back(uint8_t(name.size() >> 8));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

bool readAnswer(const uint8_t* _data, size_t _size, const guid_c& _application, message_c& _out) {
  if (_size < answer_header_size || std::memcmp(_data, answer_magic, 4) != 0 ||
      std::memcmp(_data + 4, _application.bytes, 16) != 0)
    return false;
  size_t nameLength = size_t(_data[44]) | size_t(_data[45]) << 8;
  if (nameLength > max_session_name || _size != answer_header_size + nameLength) return false;
  _out.id = msgid_e::enum_hosts_response;
  std::memcpy(_out.instance.bytes, _data + 20, 16);
  _out.currentPlayers = get32(_data + 36);
  _out.maxPlayers = get32(_data + 40);
  _out.sessionName.assign(reinterpret_cast<const char*>(_data + answer_header_size), nameLength);
  return true;
}

}  // namespace dplay8
