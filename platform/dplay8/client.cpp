/*
 * Connects a client to a host over ENet and passes what happens on as messages. connect() only
 * prepares the ENet host and the first phase; onTick() then resolves the name and starts attempts,
 * and onEvent() moves from the ENet connection to the host's welcome, after which game data flows.
 * An attempt that goes unanswered is repeated with a longer wait until the retries run out. The
 * public methods take the service's lock before they touch the state shared with that work.
 */
#include "platform/dplay8/enet_service.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dplay8 {

// The wait doubles with each attempt up to the cap: from 500 ms, attempts 0, 1 and 2 wait 500,
// 1000 and 2000 ms, as far as the cap allows. A first wait at or above the cap is used unchanged.
// The sum is kept in 64 bits so that doubling cannot wrap.
uint32_t connectAttemptMs(uint32_t _firstMs, uint32_t _attempt) {
  if (_firstMs >= max_connect_attempt_ms) return _firstMs;
  uint64_t wait = _firstMs;
  for (uint32_t i = 0; i < _attempt && wait < max_connect_attempt_ms; ++i) wait *= 2;
  return uint32_t(std::min<uint64_t>(wait, max_connect_attempt_ms));
}

namespace {

// The attempt id of a handshake answer (a verify-connect command) in a datagram; false when it
// holds none or cannot be read (compressed).
bool verifiedAttempt(const uint8_t* _data, size_t _size, enet_uint32& _connectId) {
  if (_size < 2) return false;
  const enet_uint16 word = enet_uint16(_data[0] << 8 | _data[1]);
  if (word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  // The header is 2 bytes, or 4 with the sent time. ENet would add a checksum field if the host
  // had one enabled, and this offset would then have to grow.
  size_t at = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  while (at + sizeof(ENetProtocolCommandHeader) <= _size) {
    const enet_uint8 command = _data[at] & ENET_PROTOCOL_COMMAND_MASK;
    const size_t size = enet_protocol_command_size(command);
    // The whole command must lie inside the datagram before its fields are read. A size of 0 marks
    // an unknown command, behind which nothing can be located.
    if (size == 0 || at + size > _size) return false;
    if (command == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
      // Copied bytewise because the field may be unaligned, and without a byte swap, since ENet
      // sends this id as it is stored.
      std::memcpy(&_connectId, _data + at + offsetof(ENetProtocolVerifyConnect, connectID), sizeof(_connectId));
      return true;
    }
    size_t lengthAt = 0;
    switch (command) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: lengthAt = offsetof(ENetProtocolSendReliable, dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE: lengthAt = offsetof(ENetProtocolSendUnreliable, dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: lengthAt = offsetof(ENetProtocolSendUnsequenced, dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: lengthAt = offsetof(ENetProtocolSendFragment, dataLength); break;
      default: break;
    }
    // A command that carries a packet is followed by its data.
    if (lengthAt != 0) at += size_t(_data[at + lengthAt] << 8 | _data[at + lengthAt + 1]);
    at += size;
  }
  return false;
}

// The host's answer to an attempt this client gave up (resent by the host until its own time-out)
// is not taken for an answer to the attempt under way: ENet would end that one for it, and over a
// slow link every attempt would be ended by the one before it.
int ENET_CALLBACK dropStaleAnswers(ENetHost* _host, ENetEvent*) {
  const ENetPeer& peer = _host->peers[0];
  if (peer.state != ENET_PEER_STATE_CONNECTING) return 0;
  enet_uint32 connectId = 0;
  if (!verifiedAttempt(_host->receivedData, _host->receivedDataLength, connectId)) return 0;
  return connectId == peer.connectID ? 0 : 1;
}

}  // namespace

struct client_c::impl_c : enet_service_c {
  explicit impl_c(handler_t _handler) : enet_service_c(std::move(_handler)) {}
  // Called here and not left to the base destructor, where virtual calls would no longer reach
  // this class's overrides.
  ~impl_c() override { stop(); }

  enum class phase_e { resolving, connecting, awaiting_welcome, connected, ended };

  void onEvent(ENetEvent& _event, std::vector<message_c>& _out) override {
    // Once peer has been cleared, late events of an abandoned attempt stop here.
    if (_event.peer != peer) return;
    switch (_event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (phase == phase_e::connecting) {
          phase = phase_e::awaiting_welcome;
          // The connection alone is not enough, so the welcome gets a fresh wait. attempt() has
          // already raised the counter, hence the minus one to get the wait of this same attempt.
          deadline = nowMs() + connectAttemptMs(timeoutMs, attempts - 1);
          uint32_t timeout = settings().peerTimeoutMs;
          enet_peer_timeout(peer, 0, timeout, timeout);
          // Pings go out at a quarter of the time-out, held between 50 and 500 ms: a time-out of
          // 1000 ms gives 250, and one of 10000 gives 500.
          enet_peer_ping_interval(peer, std::max<uint32_t>(50, std::min<uint32_t>(500, timeout / 4)));
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (_event.channelID == channel_control) {
          // Only the first welcome counts; later control packets are ignored, as is game data that
          // arrives before the welcome.
          if (phase != phase_e::awaiting_welcome) break;
          // A host that answers with a welcome this client cannot read (another protocol, or a
          // broken one) refuses at once; asking it again would only bring the same answer.
          if (!readWelcome(_event.packet->data, _event.packet->dataLength, seats)) {
            fail(result_generic, _out);
            break;
          }
          phase = phase_e::connected;
          complete(result_ok, _out);
        } else if (phase == phase_e::connected) {
          message_c m;
          m.id = msgid_e::receive;
          m.player = server_player_id;
          // The payload is copied, so the message does not depend on how long the packet lives.
          m.data.assign(_event.packet->data, _event.packet->data + _event.packet->dataLength);
          _out.push_back(std::move(m));
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        // ENet has already reset the peer by now. Clearing the pointer first keeps fail() from
        // resetting it again.
        peer = nullptr;
        if (phase == phase_e::connected) {
          phase = phase_e::ended;
          message_c m;
          m.id = msgid_e::terminate_session;
          _out.push_back(m);
        } else if (phase == phase_e::connecting || phase == phase_e::awaiting_welcome) {
          // A reason other than 0 was sent by the host and is final; ENet reports 0 for a
          // time-out, which is worth another attempt.
          if (_event.data == reason_session_full) fail(result_session_full, _out);
          else if (_event.data != 0) fail(result_generic, _out);
          else retry(_out);
        }
        break;
      default:
        break;
    }
  }

  void onTick(std::vector<message_c>& _out) override {
    // The name is resolved here, not in connect(), so a slow lookup does not hold up that call.
    // Retries reuse the address found.
    if (phase == phase_e::resolving) {
      if (!resolve(hostName, hostPort, target)) {
        fail(result_invalid_address, _out);
        return;
      }
      attempt(_out);
    } else if ((phase == phase_e::connecting || phase == phase_e::awaiting_welcome) && nowMs() >= deadline) {
      // The reset frees the host's only peer slot, without which enet_host_connect() would find no
      // room for the next attempt.
      if (peer) enet_peer_reset(peer);
      peer = nullptr;
      retry(_out);
    }
  }

  void attempt(std::vector<message_c>& _out) {
    phase = phase_e::connecting;
    // The counter is raised after use, so the first attempt waits timeoutMs itself.
    deadline = nowMs() + connectAttemptMs(timeoutMs, attempts++);
    peer = enet_host_connect(host, &target, channel_count, connectToken(desc.application));
    if (!peer) fail(result_generic, _out);
  }

  // The first attempt is not counted as a retry: 5 retries allow 6 attempts in all.
  void retry(std::vector<message_c>& _out) {
    if (retriesLeft == 0) {
      fail(result_no_response, _out);
      return;
    }
    --retriesLeft;
    attempt(_out);
  }

  void fail(uint32_t _result, std::vector<message_c>& _out) {
    if (peer) enet_peer_reset(peer);
    peer = nullptr;
    phase = phase_e::ended;
    complete(_result, _out);
  }

  void complete(uint32_t _result, std::vector<message_c>& _out) {
    message_c m;
    m.id = msgid_e::connect_complete;
    m.result = _result;
    _out.push_back(m);
  }

  void shutdownHost() override {
    // An established session is told of the departure at once, without waiting for queued packets.
    // An unfinished attempt is dropped without notice.
    if (peer && phase == phase_e::connected) enet_peer_disconnect_now(peer, 0);
    else if (peer) enet_peer_reset(peer);
    peer = nullptr;
    phase = phase_e::ended;
  }

  app_desc_c desc;
  std::string hostName;
  uint16_t hostPort = 0;
  ENetAddress target{};
  ENetPeer* peer = nullptr;
  phase_e phase = phase_e::ended;
  uint64_t deadline = 0;
  uint32_t timeoutMs = 500;
  uint32_t retries = 5;
  uint32_t retriesLeft = 0;
  uint32_t attempts = 0;  // made by this connect
  uint32_t seats = 0;
};

client_c::client_c(handler_t _handler) : impl(new impl_c(std::move(_handler))) {}

client_c::~client_c() { close(); }

// A new time-out applies from the next wait that is set, even during a connect; the number of
// retries is copied by connect() and so applies from the next one.
void client_c::setCaps(uint32_t _connectTimeoutMs, uint32_t _connectRetries) {
  std::lock_guard<std::mutex> guard(impl->lock);
  impl->timeoutMs = _connectTimeoutMs;
  impl->retries = _connectRetries;
}

uint32_t client_c::connect(const app_desc_c& _desc, const address_c& _host, const address_c& _device) {
  if (!startEnet()) return result_generic;
  if (impl->running()) return result_already_open;
  if (_host.getHostname().empty() || _host.getPort() == 0) return result_invalid_address;
  ENetAddress local{};
  const bool bound = !_device.getHostname().empty();
  if (bound && !resolve(_device.getHostname(), _device.getPort(), local)) return result_invalid_address;
  ENetHost* host = enet_host_create(bound ? &local : nullptr, 1, channel_count, 0, 0);
  if (!host) return result_generic;
  host->maximumPacketSize = max_payload;
  // Set before start(), so that no datagram is handled without the filter.
  host->intercept = &dropStaleAnswers;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->desc = _desc;
    impl->hostName = _host.getHostname();
    impl->hostPort = _host.getPort();
    impl->retriesLeft = impl->retries;
    impl->attempts = 0;
    impl->phase = impl_c::phase_e::resolving;
    impl->peer = nullptr;
    impl->seats = 0;
  }
  impl->start(host);
  // Only says that the attempt has begun; the outcome follows as a connect_complete message.
  return result_pending;
}

uint32_t client_c::send(const void* _data, size_t _size, delivery_e _delivery) {
  std::lock_guard<std::mutex> guard(impl->lock);
  if (!impl->host || !impl->peer || impl->phase != impl_c::phase_e::connected) return result_not_connected;
  return impl->sendOn(impl->peer, _data, _size, _delivery);
}

// 0 until a welcome has been read, and again from the next connect() on.
uint32_t client_c::sessionMaxPlayers() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->seats;
}

traffic_c client_c::received() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  traffic_c traffic;
  if (impl->host) {
    traffic.bytes = impl->host->totalReceivedData;
    traffic.datagrams = impl->host->totalReceivedPackets;
  }
  return traffic;
}

void client_c::close() { impl->stop(); }

}  // namespace dplay8
