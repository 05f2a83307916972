#include "platform/dplay8/enet_service.h"
#include "platform/dplay8/handshakes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

namespace dplay8 {

namespace {

// Seat count kept free beyond the session's limit, so that one more client can be refused with
// a reason instead of being ignored.
const size_t spare_peers = 4;
// Search answers are larger than queries; a host answers at most this many per second, so that
// it cannot be used to multiply traffic towards a forged sender.
const uint32_t answers_per_second = 32;
// The handshakes under way are reviewed (finished ones forgotten, old ones dropped) this often.
const uint64_t review_every_ms = 10;

}  // namespace

struct server_c::impl_c : enet_service_c {
  explicit impl_c(handler_t _handler) : enet_service_c(std::move(_handler)) {}
  ~impl_c() override { stop(); }

  struct peer_state_c {
    dpnid_t id = 0;
    bool leaving = false;
    bool seated = false;  // its player joined: it holds a seat of the session
    uint64_t arrival = 0;  // order of arrival, so that the oldest unjoined connection is known
  };

  static bool isPending(const ENetPeer& _peer) {
    return !_peer.data && (_peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                           _peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                           _peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED);
  }

  uint64_t handshakeNowMs() const { return clock ? clock() : nowMs(); }

  // Drops a slot's unfinished handshake; a slot whose handshake finished meanwhile is left alone.
  void dropHandshake(handshakes_c::slot_t _slot) {
    ENetPeer* peer = const_cast<ENetPeer*>(static_cast<const ENetPeer*>(_slot));
    if (!isPending(*peer)) return;
    enet_peer_reset(peer);
    mayBeFree(peer);
    ++droppedHandshakes;
  }

  // The slots that may be free: every slot is put here when its connection ends (by this server, by
  // ENet with an event, or without one: see lastAddressed and reviewHandshakes), so that the first
  // free slot, the one ENet gives the next connect, is found without a walk through all of them. A
  // slot taken since it was put here is left out when met.
  void mayBeFree(const ENetPeer* _peer) { freeSlots.insert(size_t(_peer - host->peers)); }
  ENetPeer* firstFreeSlot() {
    noteAddressedSlot();
    while (!freeSlots.empty()) {
      ENetPeer* peer = &host->peers[*freeSlots.begin()];
      if (peer->state == ENET_PEER_STATE_DISCONNECTED) return peer;
      freeSlots.erase(freeSlots.begin());
    }
    return nullptr;
  }
  // ENet ends an unfinished handshake without an event when a datagram to its slot tells it to (a
  // disconnect): the slot the last datagram went to is looked at before the next one is read. Its
  // own time-out of a handshake (5 s at the least) comes after the server's (2 s, unless the
  // settings say otherwise); a slot it frees so is put here by the next review.
  void noteAddressedSlot() {
    if (lastAddressed < host->peerCount && host->peers[lastAddressed].state == ENET_PEER_STATE_DISCONNECTED)
      freeSlots.insert(lastAddressed);
    lastAddressed = SIZE_MAX;
  }

  // Handshakes that finished or are gone are forgotten, those older than the settings' handshake
  // time-out dropped.
  void reviewHandshakes() {
    const uint64_t now = handshakeNowMs();
    std::vector<handshakes_c::slot_t> gone;
    pending.forEach([&](handshakes_c::slot_t _slot) {
      if (!isPending(*static_cast<const ENetPeer*>(_slot))) gone.push_back(_slot);
    });
    for (handshakes_c::slot_t slot : gone) {
      pending.forget(slot);
      mayBeFree(static_cast<const ENetPeer*>(slot));
    }
    for (handshakes_c::slot_t slot : pending.expire(now, settings().handshakeTimeoutMs)) dropHandshake(slot);
  }

  // A connect from _address: room is made for it in the slot ENet will give it (the first free
  // one), and it is noted there; false when it is refused.
  bool admitHandshake(const ENetAddress& _address, enet_uint32 _connectId) {
    if (pending.knows(_address.host, _address.port, _connectId)) return true;  // resent: ENet ignores it
    const uint64_t now = handshakeNowMs();
    std::vector<handshakes_c::slot_t> drop;
    const bool room = pending.makeRoom(_address.host, now, drop);
    for (handshakes_c::slot_t slot : drop) dropHandshake(slot);
    ENetPeer* slot = firstFreeSlot();
    if (!room || !slot) {
      ++droppedHandshakes;
      return false;
    }
    pending.note(slot, _address.host, _address.port, _connectId, now);
    return true;
  }

  // The slot a datagram is addressed to; SIZE_MAX for none.
  static size_t addressedSlot(const uint8_t* _data, size_t _size) {
    if (_size < 2) return SIZE_MAX;
    const size_t peer = size_t(enet_uint16(_data[0] << 8 | _data[1]) & ENET_PROTOCOL_MAXIMUM_PEER_ID);
    return peer == ENET_PROTOCOL_MAXIMUM_PEER_ID ? SIZE_MAX : peer;
  }

  // Whether a datagram asks for a new connection: it is addressed to no connection and its first
  // command is a connect. _connectId is the attempt's id as ENet keeps it.
  static bool isConnectAttempt(const uint8_t* _data, size_t _size, enet_uint32& _connectId) {
    if (_size < 2) return false;
    const enet_uint16 word = enet_uint16(_data[0] << 8 | _data[1]);
    if ((word & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || (word & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
      return false;
    const size_t header = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (_size <= header || (_data[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
    _connectId = 0;
    const size_t at = header + offsetof(ENetProtocolConnect, connectID);
    if (_size >= at + sizeof(_connectId)) std::memcpy(&_connectId, _data + at, sizeof(_connectId));
    return true;
  }

  // Every round at most every few milliseconds: under a flood the rounds come fast, and a review
  // goes through every handshake under way.
  void onTick(std::vector<message_c>&) override {
    noteAddressedSlot();
    const uint64_t t = dplay8::nowMs();
    if (t - lastReview < review_every_ms) return;
    lastReview = t;
    reviewHandshakes();
  }

  void onEvent(ENetEvent& _event, std::vector<message_c>& _out) override {
    ENetPeer* peer = _event.peer;
    peer_state_c* state = static_cast<peer_state_c*>(peer->data);
    switch (_event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        pending.forget(peer);
        accept(peer, _event.data, _out);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (state && !state->leaving && _event.channelID != channel_control) {
          message_c m;
          m.id = msgid_e::receive;
          m.player = state->id;
          m.data.assign(_event.packet->data, _event.packet->data + _event.packet->dataLength);
          _out.push_back(std::move(m));
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        pending.forget(peer);
        forgetPeer(peer, _out);
        mayBeFree(peer);  // ENet has reset it
        break;
      default:
        break;
    }
  }

  void accept(ENetPeer* _peer, uint32_t _token, std::vector<message_c>& _out) {
    if (_token != connectToken(desc.application)) {
      enet_peer_disconnect(_peer, reason_wrong_application);
      return;
    }
    // Only players who joined hold seats; connections that have not joined yet take none, so that
    // connections which never join cannot keep a player out. They are bounded instead: so many from
    // one address, so many in all. At a bound the oldest of them (from this address, or in all) is
    // closed to make room: refusing the newcomer would let connections that never join, from his
    // own address or from a few others, keep him out for good.
    if (!seatFree()) {
      enet_peer_disconnect(_peer, reason_session_full);
      return;
    }
    if (unseatedFrom(_peer->address.host) >= max_unjoined_per_address) {
      closeOldestUnseated(&_peer->address.host, _out);
    }
    if (players.size() - seated >= max_unjoined_connections) closeOldestUnseated(nullptr, _out);
    peer_state_c* state = new peer_state_c;
    state->arrival = nextArrival++;
    state->id = nextId++;
    if (nextId == 0xFFFFFFFFu) nextId = server_player_id + 1;
    _peer->data = state;
    players[state->id] = _peer;
    uint32_t timeout = settings().peerTimeoutMs;
    enet_peer_timeout(_peer, 0, timeout, timeout);
    enet_peer_ping_interval(_peer, std::max<uint32_t>(50, std::min<uint32_t>(500, timeout / 4)));
    std::vector<uint8_t> greeting = makeWelcome(desc.maxPlayers);
    ENetPacket* welcome = enet_packet_create(greeting.data(), greeting.size(), ENET_PACKET_FLAG_RELIABLE);
    if (welcome && enet_peer_send(_peer, channel_control, welcome) != 0) enet_packet_destroy(welcome);

    message_c indicate;
    indicate.id = msgid_e::indicate_connect;
    _out.push_back(indicate);
    message_c created;
    created.id = msgid_e::create_player;
    created.player = state->id;
    char ip[64] = {};
    if (enet_address_get_host_ip(&_peer->address, ip, sizeof(ip)) == 0) created.remoteHost = ip;
    _out.push_back(created);
  }

  // The connection is gone: the session is told its player is destroyed.
  void forgetPeer(ENetPeer* _peer, std::vector<message_c>& _out) {
    peer_state_c* state = static_cast<peer_state_c*>(_peer->data);
    if (!state) return;
    players.erase(state->id);
    if (state->seated) --seated;
    message_c m;
    m.id = msgid_e::destroy_player;
    m.player = state->id;
    _out.push_back(m);
    delete state;
    _peer->data = nullptr;
  }

  // Closes the unjoined connection that arrived first (from _host when given) at once, so that
  // its room is free for the newcomer; ENet reports no disconnect for it, so it is forgotten here.
  void closeOldestUnseated(const enet_uint32* _host, std::vector<message_c>& _out) {
    ENetPeer* oldest = nullptr;
    uint64_t oldestArrival = 0;
    for (const auto& p : players) {
      const peer_state_c* state = static_cast<const peer_state_c*>(p.second->data);
      if (!state || state->seated || (_host && p.second->address.host != *_host)) continue;
      if (!oldest || state->arrival < oldestArrival) {
        oldest = p.second;
        oldestArrival = state->arrival;
      }
    }
    if (!oldest) return;
    enet_peer_disconnect_now(oldest, reason_session_full);
    forgetPeer(oldest, _out);
    mayBeFree(oldest);
  }

  bool seatFree() const { return desc.maxPlayers == 0 || seated + 1 < desc.maxPlayers; }

  size_t unseatedFrom(enet_uint32 _host) const {
    size_t count = 0;
    for (const auto& p : players) {
      const peer_state_c* state = static_cast<const peer_state_c*>(p.second->data);
      count += state && !state->seated && p.second->address.host == _host;
    }
    return count;
  }

  void shutdownHost() override {
    for (size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer* peer = &host->peers[i];
      if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer, reason_host_closed);
      delete static_cast<peer_state_c*>(peer->data);
      peer->data = nullptr;
    }
    players.clear();
    pending.clear();
    freeSlots.clear();
    lastAddressed = SIZE_MAX;
    seated = 0;
    forget(host);
  }

  static int ENET_CALLBACK intercept(ENetHost* _host, ENetEvent*) {
    impl_c* self = find(_host);
    if (!self) return 0;
    // Called by the service thread within enet_host_service, under the lock.
    enet_uint32 connectId;
    if (isConnectAttempt(_host->receivedData, _host->receivedDataLength, connectId))
      return self->admitHandshake(_host->receivedAddress, connectId) ? 0 : 1;
    self->noteAddressedSlot();
    self->lastAddressed = addressedSlot(_host->receivedData, _host->receivedDataLength);
    if (!isQuery(_host->receivedData, _host->receivedDataLength, self->desc.application)) return 0;
    uint64_t second = nowMs() / 1000;
    if (second != self->answerSecond) {
      self->answerSecond = second;
      self->answersSent = 0;
    }
    if (self->answersSent >= answers_per_second) return 1;
    ++self->answersSent;
    std::vector<uint8_t> answer = makeAnswer(self->desc.application, self->instance,
                                             uint32_t(self->seated + 1), self->desc.maxPlayers,
                                             self->desc.sessionName);
    ENetBuffer buffer;
    buffer.data = answer.data();
    buffer.dataLength = answer.size();
    enet_socket_send(_host->socket, &_host->receivedAddress, &buffer, 1);
    return 1;
  }

  // The intercept callback has no user data: servers are found by their host. The registry and its
  // lock are never destroyed: a service thread still running while the process exits may look a
  // host up after the static destructors have run.
  static std::mutex& registryLock() {
    static std::mutex* m = new std::mutex;
    return *m;
  }
  static std::map<ENetHost*, impl_c*>& registry() {
    static auto* r = new std::map<ENetHost*, impl_c*>;
    return *r;
  }
  static impl_c* find(ENetHost* _host) {
    std::lock_guard<std::mutex> guard(registryLock());
    auto it = registry().find(_host);
    return it == registry().end() ? nullptr : it->second;
  }
  void remember(ENetHost* _host) {
    std::lock_guard<std::mutex> guard(registryLock());
    registry()[_host] = this;
  }
  static void forget(ENetHost* _host) {
    std::lock_guard<std::mutex> guard(registryLock());
    registry().erase(_host);
  }

  app_desc_c desc;
  guid_c instance;
  std::map<dpnid_t, ENetPeer*> players;
  size_t seated = 0;  // players that hold a seat
  dpnid_t nextId = server_player_id + 1;
  uint64_t nextArrival = 0;
  std::vector<ENetPeer*> sendPeers;  // sendToEach's connections, kept for their storage
  uint64_t answerSecond = 0;
  uint32_t answersSent = 0;
  handshakes_c pending{max_pending_per_address, max_pending_handshakes};
  std::set<size_t> freeSlots;  // ordered: the first is the one ENet gives
  size_t lastAddressed = SIZE_MAX;
  uint64_t droppedHandshakes = 0;
  uint64_t lastReview = 0;
  std::function<uint64_t()> clock;  // milliseconds for handshake ages; empty: the steady clock
};

server_c::server_c(handler_t _handler) : impl(new impl_c(std::move(_handler))) {}

server_c::~server_c() { close(); }

uint32_t server_c::host(const app_desc_c& _desc, const address_c& _device) {
  if (!startEnet()) return result_generic;
  if (impl->running()) return result_already_open;
  ENetAddress address;
  address.host = ENET_HOST_ANY;
  address.port = _device.getPort();
  std::string bind = settings().bindHost;
  if (!bind.empty() && !resolve(bind, _device.getPort(), address)) return result_invalid_address;

  // Room for the seats, the connections that have not joined yet, the handshakes under way, and a
  // few to refuse with a reason. ENet numbers its slots with 12 bits: the handshakes get what the
  // others leave of that, at most their bound.
  const size_t others = std::min<size_t>(_desc.maxPlayers == 0 ? unlimited_session_players : _desc.maxPlayers,
                                         max_session_players) +
                        max_unjoined_connections + spare_peers;
  const size_t handshakes = std::min<size_t>(max_pending_handshakes, ENET_PROTOCOL_MAXIMUM_PEER_ID - others);
  const size_t peers = others + handshakes;
  ENetHost* host = enet_host_create(&address, peers, channel_count, 0, 0);
  if (!host) return result_host_failed;
  host->maximumPacketSize = max_payload;
  host->intercept = &impl_c::intercept;
  {
    std::lock_guard<std::mutex> guard(impl->lock);
    impl->desc = _desc;
    impl->instance = guid_c::random();
    impl->players.clear();
    impl->pending.clear();
    impl->pending.setBound(handshakes);
    impl->freeSlots.clear();
    for (size_t i = 0; i < peers; ++i) impl->freeSlots.insert(i);
    impl->lastAddressed = SIZE_MAX;
    impl->droppedHandshakes = 0;
    impl->seated = 0;
    impl->nextId = server_player_id + 1;
  }
  impl->remember(host);
  impl->start(host);
  return result_ok;
}

uint16_t server_c::port() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->host ? impl->host->address.port : 0;
}

uint32_t server_c::sendTo(dpnid_t _player, const void* _data, size_t _size, delivery_e _delivery) {
  std::lock_guard<std::mutex> guard(impl->lock);
  if (!impl->host) return result_not_connected;
  auto it = impl->players.find(_player);
  if (it == impl->players.end()) return result_invalid_player;
  return impl->sendOn(it->second, _data, _size, _delivery);
}

uint32_t server_c::sendToEach(const std::vector<dpnid_t>& _players, const void* _data, size_t _size,
                              delivery_e _delivery) {
  std::lock_guard<std::mutex> guard(impl->lock);
  if (!impl->host) return result_not_connected;
  std::vector<ENetPeer*>& peers = impl->sendPeers;
  peers.clear();
  for (dpnid_t player : _players) {
    auto it = impl->players.find(player);
    peers.push_back(it == impl->players.end() ? nullptr : it->second);
  }
  return impl->sendOnEach(peers, _data, _size, _delivery);
}

void server_c::holdSends() { impl->holdSends(); }

void server_c::releaseSends() { impl->releaseSends(); }

uint32_t server_c::destroyClient(dpnid_t _player) {
  std::lock_guard<std::mutex> guard(impl->lock);
  if (!impl->host) return result_not_connected;
  auto it = impl->players.find(_player);
  if (it == impl->players.end()) return result_invalid_player;
  static_cast<impl_c::peer_state_c*>(it->second->data)->leaving = true;
  enet_peer_disconnect(it->second, reason_destroyed);
  enet_host_flush(impl->host);
  return result_ok;
}

bool server_c::seat(dpnid_t _player) {
  std::lock_guard<std::mutex> guard(impl->lock);
  auto it = impl->players.find(_player);
  if (!impl->host || it == impl->players.end()) return true;
  impl_c::peer_state_c* state = static_cast<impl_c::peer_state_c*>(it->second->data);
  if (state->seated) return true;
  if (!impl->seatFree()) return false;
  state->seated = true;
  ++impl->seated;
  return true;
}

uint32_t server_c::seatedCount() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return uint32_t(impl->seated);
}

uint64_t server_c::droppedHandshakes() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return impl->droppedHandshakes;
}

void server_c::setClock(std::function<uint64_t()> _ms) {
  std::lock_guard<std::mutex> guard(impl->lock);
  impl->clock = std::move(_ms);
}

uint32_t server_c::pendingHandshakeBound() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return uint32_t(impl->pending.bound());
}

uint32_t server_c::pendingHandshakes() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return uint32_t(impl->pending.size());
}

uint32_t server_c::roundTripMs(dpnid_t _player) const {
  std::lock_guard<std::mutex> guard(impl->lock);
  auto it = impl->players.find(_player);
  return impl->host && it != impl->players.end() ? it->second->roundTripTime : 0;
}

uint32_t server_c::playerCount() const {
  std::lock_guard<std::mutex> guard(impl->lock);
  return uint32_t(impl->players.size());
}

void server_c::close() { impl->stop(); }

}  // namespace dplay8
