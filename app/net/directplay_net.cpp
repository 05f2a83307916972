#include "app/net/directplay_net.h"

#include "app/net/chat_filter.h"
#include "app/net/net_clock.h"
#include "app/net/net_wire.h"
#include "foundation/text/utf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Log texts.
const char* const log_starting = "Starting session ...";
const char* const log_running = "... server is running!.";
const char* const log_searching = "Searching for sessions ...";
const char* const log_connecting = "Connecting to session ...";
const char* const log_error = "Error: \"%s\" [%08x]";
const char* const log_server_closed = "Server has closed your connection!";
const char* const log_received = "Received: \"%s\"";
const char* const log_renamed = "Player %s changed his name to %s";
const char* const log_server_url = "SetServerUrl: \"%s\"";
const char* const log_local_url = "SetLocalUrl: \"%s\"";
const char* const log_host_url = "SetHostUrl: \"%s\"";
const char* const log_welcome = "Welcome new player: \"%s\"";
const char* const log_dropped = "Dropped message %d from connection %08x: %s";
const char* const log_dropped_many = "Dropped messages %d from connection %08x: %s (%zu of them)";
const char* const log_closed_silent = "Closed connection %08x: no join within %g s";
const char* const log_lines_lost = "%zu log lines of the network thread were dropped";
const char* const log_received_many = "Received: \"%s\" (%zu more)";
const char* const log_closed_silent_many = "Closed %zu more connections: no join within %g s";
const char* const log_host_silent = "The host stopped answering: nothing came from it for %.0f s";
const char* const log_dropped_handshakes = "Dropped %llu connection attempts: handshake not finished";

// Failing steps named in the error line.
const char* const step_host = "Couldn't start host.";
const char* const step_connect = "Couldn't connect to server.";
const char* const step_address = "Couldn't initialize DirectPlayAddress interface";
const char* const step_create = "Couldn't create DirectPlay Interface";
const char* const step_send = "Couldn't send message";

// Why a message was dropped.
const char* const drop_malformed = "malformed";
const char* const drop_refused = "not allowed from this sender";
const char* const drop_rejected = "rejected by the game's check";
const char* const drop_queue_full = "receive queue full";
const char* const drop_rate = "sent faster than allowed";
const char* const drop_roster_full = "more players than the session holds";

// Messages the transport queues for itself to resolve on the main thread what the layer's
// thread reported. Type 0 is never sent on the wire and never reaches the game.
const int internal_type = 0;
const uint8_t internal_connection_lost = 1;
const uint8_t internal_session_lost = 2;

const uint16_t no_player = 0xFFFF;

net_message_c zeroBytes(size_t _count) {
  net_message_c m;
  const uint8_t zero[4] = {};
  m.appendBytes(zero, _count);
  return m;
}

// UTF-8 text cut to at most _limit bytes, at a character boundary.
std::string firstBytes(const std::string& _text, size_t _limit) {
  if (_text.size() <= _limit) return _text;
  size_t end = _limit;
  while (end > 0 && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) --end;
  return _text.substr(0, end);
}

// The first _limit characters of UTF-8 text.
std::string firstCharacters(const std::string& _text, size_t _limit) {
  size_t count = 0, i = 0;
  for (; i < _text.size(); ++i) {
    if ((static_cast<unsigned char>(_text[i]) & 0xC0) != 0x80) {
      if (count == _limit) break;
      ++count;
    }
  }
  return _text.substr(0, i);
}

}  // namespace

const double directplay_net_c::ping_interval = 4.0;
const double directplay_net_c::join_timeout = 8.0;
const double directplay_net_c::host_silence_timeout = 16.0;
const double directplay_net_c::drop_summary_period = 1.0;
const double directplay_net_c::chat_per_second = 4.0;
const double directplay_net_c::chat_burst = 8.0;
const double directplay_net_c::list_per_second = 1.0;
const double directplay_net_c::list_burst = 3.0;
const double directplay_net_c::rename_per_second = 1.0;
const double directplay_net_c::rename_burst = 3.0;
const double directplay_net_c::departed_memory = 10.0;
const dplay8::guid_c directplay_net_c::application = {{0x5b, 0x0e, 0x61, 0xd2, 0x8c, 0x3a, 0x4f, 0x97, 0xa1, 0x26, 0x7e,
                                                       0x44, 0xc9, 0x0b, 0x35, 0xf8}};

directplay_net_c::directplay_net_c(GameNetManager* _owner) : chatRandom(std::random_device{}()) {
  owner = _owner;
  init();
}

directplay_net_c::~directplay_net_c() {
  releasePeer();
  releaseClient();
  releaseServer();
}

uint64_t directplay_net_c::now() const { return netClock().counter(); }

void directplay_net_c::setCallbacks(net_message_callback_t _message, void* _messageUser, net_log_callback_t _log,
                                    void* _logUser) {
  messageCallback = _message;
  messageUser = _messageUser;
  logCallback = _log;
  logUser = _logUser;
}

void directplay_net_c::setPeerCheckFrom(net_peer_check_t _check, void* _user) {
  peerCheck = _check;
  peerCheckUser = _user;
}

void directplay_net_c::setTime(float _seconds) { time = _seconds; }

void directplay_net_c::setLocalStampTime(float _seconds) {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  timeShadow = _seconds;
}

void directplay_net_c::update(float _elapsed) {
  setTime(time + _elapsed);
  processMessages();
}

// --- sessions -------------------------------------------------------------------------------

void directplay_net_c::host(const std::string& _sessionName, int _maxPlayers, int _ignored, int _port) {
  forgetOwnPlayer();
  idState = 0;
  departed.clear();
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    peerQueueCap = max_queued_per_peer;
  }
  log(0, log_starting);
  releaseServer();
  dropQueuedFromPeers();
  {
    // Connections of an earlier session: its server said no goodbyes when it closed.
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    connectionHosts.clear();
    connectionSince.clear();
  }
  server.reset(new dplay8::server_c([this](const dplay8::message_c& _m) { onMessage(_m); }));

  dplay8::address_c device;
  device.setProvider(dplay8::address_c::provider_tcpip);
  device.setPort(uint16_t(std::clamp(_port, 0, 65535)));
  log(4, log_server_url, device.url().c_str());

  sessionName = firstCharacters(_sessionName, max_session_name);
  maxPlayers = std::max(_maxPlayers, 0);
  dplay8::app_desc_c desc;
  desc.application = application;
  desc.maxPlayers = uint32_t(maxPlayers);
  desc.sessionName = sessionName;
  uint32_t result = server->host(desc, device);
  if (dplay8::failed(result)) {
    log(2, log_error, step_host, unsigned(result));
    server.reset();
  }
  state = net_state::host;
  log(0, log_running);
  setTime(0.0f);
  owner->setTime(0.0f);
}

std::string directplay_net_c::typedAddress(const std::string& _address) {
  dplay8::address_c parsed;
  if (_address.empty() || _address[0] != 'x' || !parsed.fromUrl(_address) || parsed.getHostname().empty())
    return _address;
  return parsed.getPort() != 0 ? parsed.getHostname() + ":" + std::to_string(parsed.getPort()) : parsed.getHostname();
}

void directplay_net_c::connect(const std::string& _address) {
  log(0, log_connecting);
  releaseClient();
  forgetOwnPlayer();
  client.reset(new dplay8::client_c([this](const dplay8::message_c& _m) { onMessage(_m); }));
  state = net_state::client;
  sessionSeats = 0;
  hostSilent = false;
  sessionEnded = ended_here;
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    peerQueueCap = max_queued;
  }

  dplay8::address_c device;
  device.setProvider(dplay8::address_c::provider_tcpip);
  log(4, log_local_url, device.url().c_str());

  dplay8::address_c hostAddress;
  bool valid;
  if (!_address.empty() && _address[0] == 'x') {
    valid = hostAddress.fromUrl(_address);
  } else {
    std::string hostName = _address;
    uint16_t port = default_connect_port;
    size_t colon = _address.rfind(':');
    if (colon != std::string::npos) {
      hostName = _address.substr(0, colon);
      std::string digits = _address.substr(colon + 1);
      if (!digits.empty() && digits.size() <= 5 &&
          digits.find_first_not_of("0123456789") == std::string::npos) {
        unsigned long p = std::stoul(digits);
        if (p > 0 && p <= 65535) port = uint16_t(p);
      }
    }
    valid = hostAddress.setHostname(hostName);
    hostAddress.setProvider(dplay8::address_c::provider_tcpip);
    hostAddress.setPort(port);
  }
  if (!valid) {
    log(2, log_error, step_address, unsigned(dplay8::result_invalid_address));
    releaseClient();
    return;
  }
  log(4, log_host_url, hostAddress.url().c_str());

  client->setCaps(connect_timeout_ms, connect_retries);
  dplay8::app_desc_c desc;
  desc.application = application;
  uint32_t result = client->connect(desc, hostAddress, device);
  if (result != dplay8::result_pending) log(2, log_error, step_connect, unsigned(result));
  setTime(0.0f);
  owner->setTime(0.0f);
}

void directplay_net_c::enumHosts() {
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    reported.clear();
  }
  releasePeer();
  log(0, log_searching);
  peer.reset(new dplay8::peer_c([this](const dplay8::message_c& _m) { onMessage(_m); }));
  dplay8::address_c device;
  device.setProvider(dplay8::address_c::provider_tcpip);
  log(4, log_local_url, device.url().c_str());
  dplay8::app_desc_c desc;
  desc.application = application;
  uint32_t handle = 0;
  uint32_t result = peer->enumHosts(desc, device, handle);
  if (dplay8::failed(result)) {
    log(2, log_error, step_create, unsigned(result));
    releasePeer();
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  enumHandle = handle;
}

void directplay_net_c::close() {
  if (state == net_state::host) {
    releaseServer();
    // What the players sent before the end (their last unit states) has no player to come from
    // any more: it goes unread, as a late message does.
    dropQueuedFromPeers();
    net_message_c one = zeroBytes(1);
    queueLocal(disconnected, one);
  } else if (client) {
    releaseClient();
    if (net_player_c* self = findPlayerIn(ownId)) removePlayer(self);
  }
  forgetOwnPlayer();
}

void directplay_net_c::forgetOwnPlayer() {
  // This machine's player belongs to the session it joined: the next session hands out its ids
  // from the start again, and a joiner given the id this machine had would be taken for itself.
  ownId = 0;
  joined = false;
}

void directplay_net_c::clearPlayers() {
  for (net_group_t& g : groups) g.clear();
  groups.clear();
  init();
  records.clear();
}

void directplay_net_c::releaseServer() {
  if (server) server->close();
  server.reset();
  handshakesCounted = 0;
  handshakeLines.forget([](const char*) { return true; });
}

void directplay_net_c::releaseClient() {
  if (client) client->close();
  client.reset();
}

void directplay_net_c::releasePeer() {
  if (peer) {
    peer->cancelEnum();
    peer->close();
  }
  peer.reset();
}

uint16_t directplay_net_c::serverPort() const { return server ? server->port() : 0; }

uint64_t directplay_net_c::droppedHandshakes() const { return server ? server->droppedHandshakes() : 0; }

double directplay_net_c::transportRoundTrip(uint16_t _id) const {
  // The session layer measures in real time: a clock that stands still between its readings has
  // no round trip to set beside its own.
  const net_player_c* p = findPlayerIn(_id);
  if (!server || !p || !netClock().followsRealTime()) return 0.0;
  return double(server->roundTripMs(p->connection)) / 1000.0;
}

// --- sending --------------------------------------------------------------------------------

bool directplay_net_c::wirePacket(uint16_t _word, const net_message_c& _message, std::vector<uint8_t>& _packet,
                                  dplay8::delivery_e& _delivery) {
  if (!netEncodePacket(time, _word, _message, _packet)) {
    log(2, log_error, step_send, unsigned(dplay8::result_too_large));
    return false;
  }
  _delivery = netReliable(net_word::type(_word)) ? dplay8::delivery_e::reliable : dplay8::delivery_e::unreliable;
  return true;
}

void directplay_net_c::send(uint16_t _word, const net_message_c& _message, bool, bool, bool) {
  if (!client) {
    queueLocal(_word, _message);
    return;
  }
  std::vector<uint8_t> packet;
  dplay8::delivery_e delivery;
  if (wirePacket(_word, _message, packet, delivery)) client->send(packet.data(), packet.size(), delivery);
}

void directplay_net_c::sendTo(net_player_c* _player, uint16_t _word, const net_message_c& _message, bool, bool) {
  if (state != net_state::host || !_player) return;
  if (_player->connection == net_local_sender) {
    queueLocal(_word, _message);
    return;
  }
  std::vector<uint8_t> packet;
  dplay8::delivery_e delivery;
  if (server && wirePacket(_word, _message, packet, delivery))
    server->sendTo(_player->connection, packet.data(), packet.size(), delivery);
}

void directplay_net_c::sendToPlayer(net_player_c* _player, uint16_t _word, const net_message_c& _payload) {
  net_message_c copy;
  if (outgoingCopy(_word, _payload, copy)) sendTo(_player, _word, copy, false, false);
}

void directplay_net_c::sendToEach(const std::vector<net_player_c*>& _players, uint16_t _word,
                                  const net_message_c& _payload) {
  if (state != net_state::host || _players.empty()) return;
  if (_word & net_word::scrambled) {
    // Each player gets a scramble of its own, with a fresh seed.
    for (net_player_c* p : _players) sendToPlayer(p, _word, _payload);
    return;
  }
  // One copy and one packet for all of them: the message is the same for every player.
  net_message_c copy;
  if (!outgoingCopy(_word, _payload, copy)) return;
  eachConnection.clear();
  bool local = false;
  for (net_player_c* p : _players) {
    if (!p) continue;
    if (p->connection == net_local_sender) local = true;
    else eachConnection.push_back(p->connection);
  }
  if (local) queueLocal(_word, copy);
  std::vector<uint8_t> packet;
  dplay8::delivery_e delivery;
  if (!eachConnection.empty() && server && wirePacket(_word, copy, packet, delivery))
    server->sendToEach(eachConnection, packet.data(), packet.size(), delivery);
}

void directplay_net_c::sendToHost(uint16_t _word, const net_message_c& _payload) {
  net_message_c copy;
  if (outgoingCopy(_word, _payload, copy)) send(_word, copy, false, false, false);
}

void directplay_net_c::dropPlayer(uint16_t _id) {
  if (state == net_state::host) {
    net_message_c message;
    message.writeShort(_id);
    net_group_t targets = groups[0];
    for (net_player_c* p : targets) sendToPlayer(p, player_left, message);
  } else if (_id == ownId) {
    net_message_c message;
    message.writeShort(_id);
    queueLocal(player_left, message);
  }
}

// --- the receive queue ------------------------------------------------------------------------

void directplay_net_c::deferLog(int _level, const char* _format, ...) {
  char text[1024];
  va_list args;
  va_start(args, _format);
  std::vsnprintf(text, sizeof(text), _format, args);
  va_end(args);
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  if (pendingLogs.size() < max_pending_logs) pendingLogs.emplace_back(_level, text);
  else ++droppedLogs;
}

void directplay_net_c::flushLogs(bool _withDrops) {
  std::vector<std::pair<int, std::string>> lines;
  struct summary_c {
    uint32_t connection;
    int type;
    const char* why;
    size_t count;
  };
  std::vector<summary_c> drops;
  size_t lost;
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    lines.swap(pendingLogs);
    if (_withDrops) {
      // A kind of drop is told at once the first time, then at most once a period: a flood leaves
      // a line now and then, not one per update.
      dropCounts.summarise(now(), summaryPeriod(), [&](const drop_kind_t& _kind, size_t _count) {
        drops.push_back(summary_c{std::get<0>(_kind), std::get<1>(_kind), std::get<2>(_kind), _count});
      });
    }
    lost = droppedLogs;
    droppedLogs = 0;
    if (_withDrops) {
      // Lines held back for their kind are told as one line a period.
      toldLines.summarise(now(), summaryPeriod(), [&](const char* _kind, size_t _count) {
        if (_kind == log_closed_silent) silentSummary = _count;
        else heldNotices.emplace_back(_kind, _count);
      });
    }
  }
  for (const auto& n : heldNotices) log(3, log_received_many, n.first, n.second);
  heldNotices.clear();
  if (silentSummary) log(2, log_closed_silent_many, silentSummary, join_timeout);
  silentSummary = 0;
  for (const auto& l : lines) log(l.first, "%s", l.second.c_str());
  if (lost) log(2, log_lines_lost, lost);
  for (const summary_c& d : drops) log(2, log_dropped_many, d.type, unsigned(d.connection), d.why, d.count);
}

uint64_t directplay_net_c::summaryPeriod() const {
  return uint64_t(drop_summary_period * double(netClock().frequency()));
}

bool directplay_net_c::tellNow(const char* _kind) {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  return toldLines.tell(_kind, now(), summaryPeriod());
}

void directplay_net_c::countDrop(uint32_t _connection, int _type, const char* _why) {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  const drop_kind_t kind(_connection, _type, _why), untyped(_connection, -1, _why);
  // The connection's kinds are next to each other in the keys' order: its types told by name are
  // counted from its first key on.
  size_t named = 0;
  if (_type >= 0 && !dropCounts.kept(kind))
    dropCounts.visitFrom(drop_kind_t(_connection, std::numeric_limits<int>::min(), nullptr),
                         [&](const drop_kind_t& _k) {
                           if (std::get<0>(_k) != _connection) return false;
                           named += std::get<1>(_k) >= 0;
                           return true;
                         });
  dropCounts.count(named < max_drop_types_per_connection ? kind : untyped, untyped);
}

void directplay_net_c::queueRecord(uint32_t _connection, const net_message_c& _record) {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  size_t& waiting = queuedPerConnection[_connection];
  bool local = _connection == net_local_sender;
  bool full = local ? waiting >= max_queued_local : waiting >= peerQueueCap || queuedRemote >= max_queued;
  if (full) {
    if (waiting == 0) queuedPerConnection.erase(_connection);
    // The record holds the message word, the payload, then the sender.
    const int type = _record.length >= 2 + net_sender_size ? net_word::type(getU16(_record.data)) : -1;
    countDrop(_connection, type, drop_queue_full);
    return;
  }
  ++waiting;
  if (!local) ++queuedRemote;
  queue.push_back(queued_c{_connection, _record});
}

void directplay_net_c::queueLocal(uint16_t _word, const net_message_c& _payload) {
  net_message_c record;
  float stamp;
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    stamp = timeShadow;
  }
  if (!netLocalRecord(_word, _payload, stamp, record)) {
    deferLog(2, log_error, step_send, unsigned(dplay8::result_too_large));
    return;
  }
  queueRecord(net_local_sender, record);
}

void directplay_net_c::queueInternal(uint8_t _kind, uint32_t _connection) {
  net_message_c payload;
  payload.appendBytes(&_kind, 1);
  payload.writeInt(_connection);
  queueLocal(internal_type, payload);
}

void directplay_net_c::dropQueuedFromPeers() {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](const queued_c& _queued) { return _queued.connection != net_local_sender; }),
              queue.end());
  for (auto it = queuedPerConnection.begin(); it != queuedPerConnection.end();)
    it = it->first != net_local_sender ? queuedPerConnection.erase(it) : std::next(it);
  queuedRemote = 0;
}

bool directplay_net_c::takeRecord(net_message_c& _record) {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  if (queue.empty()) return false;
  uint32_t connection = queue.front().connection;
  _record = queue.front().record;
  queue.pop_front();
  auto it = queuedPerConnection.find(connection);
  if (it != queuedPerConnection.end() && --it->second == 0) queuedPerConnection.erase(it);
  if (connection != net_local_sender) --queuedRemote;
  return true;
}

size_t directplay_net_c::queued() const {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  return queue.size();
}

size_t directplay_net_c::queuedFrom(uint32_t _connection) const {
  std::lock_guard<std::recursive_mutex> guard(queueLock);
  auto it = queuedPerConnection.find(_connection);
  return it == queuedPerConnection.end() ? 0 : it->second;
}

void directplay_net_c::receive(uint32_t _connection, const uint8_t* _packet, size_t _size, uint64_t _waited) {
  net_message_c record;
  if (!netReceivedRecord(_packet, _size, _connection, record)) {
    countDrop(_connection, -1, drop_malformed);
    return;
  }
  // The network clock's reading when the packet came: the session layer tells how long it waited
  // to be read (a thread held up finds a while's packets at once); never before the clock's start.
  // A clock that moves only when told to has no reading for a moment in the real world's past.
  record.arrived = record.latest = netClock().counter();
  if (_waited != 0 && record.arrived > 1 && netClock().followsRealTime()) {
    const double ticks = double(_waited) * 1e-9 * double(netClock().frequency());
    record.arrived -= std::min(record.arrived - 1, uint64_t(ticks));
  }
  queueRecord(_connection, record);
}

// Runs on the layer's thread: only logs and queues.
void directplay_net_c::onMessage(const dplay8::message_c& _message) {
  // A peer that connects again and again must not fill the log: each kind of notification is told
  // a few times a period, the rest in a summary line.
  if (_message.id != dplay8::msgid_e::receive && tellNow(dplay8::msgidName(_message.id)))
    deferLog(3, log_received, dplay8::msgidName(_message.id));
  net_message_c one = zeroBytes(1);
  switch (_message.id) {
    case dplay8::msgid_e::receive:
      receive(_message.player, _message.data.data(), _message.data.size(), _message.waited);
      break;
    case dplay8::msgid_e::connect_complete: {
      if (_message.result == dplay8::result_ok) {
        queueLocal(connected, one);
        break;
      }
      uint8_t reason = reason_other;
      if (_message.result == dplay8::result_invalid_password) reason = reason_wrong_password;
      else if (_message.result == dplay8::result_no_response) reason = reason_no_response;
      else if (_message.result == dplay8::result_session_full) reason = reason_session_full;
      net_message_c failure;
      failure.appendBytes(&reason, 1);
      queueLocal(connect_failed, failure);
      break;
    }
    case dplay8::msgid_e::async_op_complete: {
      std::lock_guard<std::recursive_mutex> guard(queueLock);
      if (_message.handle == enumHandle && enumHandle != 0) {
        enumHandle = 0;
        queueLocal(search_finished, one);
      }
      break;
    }
    case dplay8::msgid_e::enum_hosts_response: {
      // Answers come from anyone on the network: a session is reported once per search, and a
      // search reports a bounded number of them.
      std::lock_guard<std::recursive_mutex> guard(queueLock);
      if (reported.size() >= max_found_sessions || !reported.insert(_message.instance).second) break;
      net_message_c found;
      found.appendString(_message.sessionName);
      found.appendString(_message.url);
      found.writeInt(_message.currentPlayers);
      found.writeInt(_message.maxPlayers);
      uint8_t zero = 0;
      found.appendBytes(&zero, 1);
      queueLocal(session_found, found);
      break;
    }
    case dplay8::msgid_e::create_player: {
      std::lock_guard<std::recursive_mutex> guard(queueLock);
      connectionHosts[_message.player] = _message.remoteHost;
      connectionSince[_message.player] = now();
      break;
    }
    case dplay8::msgid_e::destroy_player: {
      std::lock_guard<std::recursive_mutex> guard(queueLock);
      connectionHosts.erase(_message.player);
      connectionSince.erase(_message.player);
      queueInternal(internal_connection_lost, _message.player);
      break;
    }
    case dplay8::msgid_e::terminate_session:
      queueInternal(internal_session_lost, 0);
      break;
    default:
      break;
  }
}

// --- processing -------------------------------------------------------------------------------

void directplay_net_c::processMessages() {
  // What a host sends while it works through the queue (relays above all: every message a client
  // sends goes on to every other player) waits with each connection and leaves in one datagram
  // per connection at the end, instead of one datagram and system call for every message.
  struct held_sends_c {
    explicit held_sends_c(directplay_net_c& _net) : net(_net) {
      if (net.server) net.server->holdSends();
    }
    // The server this update began with may be gone (a callback closed the session); a new one
    // is not held, and releasing it only sends what it has queued.
    ~held_sends_c() {
      if (net.server) net.server->releaseSends();
    }
    directplay_net_c& net;
  } held(*this);
  net_message_c record;
  flushLogs();
  lastHandled = 0;
  while (lastHandled < message_budget && takeRecord(record)) {
    ++lastHandled;
    handleRecord(record);
    flushLogs();
  }
  keepAlive();
  flushLogs(true);
}

void directplay_net_c::dropRecord(const char* _why, int _type, uint32_t _connection) {
  // The first few of a connection and type are told one by one, the rest counted. What the game's
  // check refused the game has told already, with its reason.
  if (_why != drop_rejected) {
    auto key = std::make_pair(_connection, _type);
    auto found = loggedDrops.find(key);
    // A connection has a few types told one by one: past them its drops are only counted.
    auto typesOf = [&] {
      size_t n = 0;
      for (auto it = loggedDrops.lower_bound(std::make_pair(_connection, std::numeric_limits<int>::min()));
           it != loggedDrops.end() && it->first.first == _connection; ++it)
        ++n;
      return n;
    };
    if (found == loggedDrops.end() && loggedDrops.size() < max_drop_keys && typesOf() < logged_drop_types)
      found = loggedDrops.emplace(key, 0).first;
    if (found != loggedDrops.end() && found->second < logged_drops) {
      ++found->second;
      log(2, log_dropped, _type, unsigned(_connection), _why);
      return;
    }
  }
  countDrop(_connection, _type, _why);
}

bool directplay_net_c::acceptFromClient(int _type, uint16_t _word, net_player_c* _sender) const {
  if (!_sender) return _type == join_request;  // a connection speaks first with its join
  if ((_word & net_word::relay) && _type < first_game_type) return false;
  switch (_type) {
    case list_request:
    case ping_answer:
    case name_change:
    case chat_request:
      return true;
    default:
      return _type >= first_game_type;
  }
}

bool directplay_net_c::acceptFromHost(int _type) const {
  switch (_type) {
    case join_request:
    case list_request:
    case chat_request:
    case ping_answer:
    // Made only by this machine: connected, disconnected, connection failed, session found and
    // search finished never come from the wire.
    case disconnected:
    case connected:
    case connect_failed:
    case session_found:
    case search_finished:
      return false;
    default:
      return true;
  }
}

void directplay_net_c::handleRecord(net_message_c& _record) {
  uint8_t senderBytes[4];
  if (!_record.removeBytes(senderBytes, 4) || _record.length < 2) {
    dropRecord(drop_malformed, -1, net_local_sender);
    return;
  }
  uint32_t connection = getU32(senderBytes);
  bool local = connection == net_local_sender;
  uint16_t word = getU16(_record.data);
  int type = net_word::type(word);
  if ((word & net_word::scrambled) && !netUnscrambleRecord(_record)) {
    dropRecord(drop_malformed, type, connection);
    return;
  }

  net_message_c payload;
  payload.time = _record.time;
  payload.arrived = _record.arrived;
  payload.latest = _record.latest;
  payload.appendBytes(_record.data + 2, _record.length - 2u);

  if (type == internal_type) {
    if (local) handleInternal(payload);
    else dropRecord(drop_refused, type, connection);
    return;
  }

  net_player_c* sender = local ? findPlayerIn(ownId) : findByConnection(connection);
  if (!local && state == net_state::host) {
    if (!acceptFromClient(type, word, sender)) {
      dropRecord(drop_refused, type, connection);
      return;
    }
    if (type >= first_game_type && peerCheck &&
        !peerCheck(type, (word & net_word::relay) != 0, payload, *sender, peerCheckUser)) {
      if (!payload.held && !payload.quiet) dropRecord(drop_rejected, type, connection);
      return;
    }
  }
  if (!local && state == net_state::client && !acceptFromHost(type)) {
    dropRecord(drop_refused, type, connection);
    return;
  }

  // Game messages flagged for relay go on to every other player before anything else sees them.
  if ((word & net_word::relay) && state == net_state::host && type >= first_game_type) {
    uint16_t relayed = uint16_t(word & ~net_word::relay);
    net_player_c* self = findPlayerIn(ownId);
    relayTargets.clear();
    for (net_player_c* p : groups[0])
      if (p != sender && p != self) relayTargets.push_back(p);
    sendToEach(relayTargets, relayed, payload);
  }

  if (sender) {
    sender->lastHeard = now();
    sender->missedPings = 0;
  }
  if (!local && state == net_state::client) hostHeard = now();

  // Requests that make the host send to everybody come at a bounded rate from each client; the
  // rest are dropped, and counted in one log line per update.
  if (!local && state == net_state::host && sender && !withinRate(type, *sender)) {
    countDrop(connection, type, drop_rate);
    return;
  }

  net_player_c* callbackSender = sender;
  if (const char* why = handleTransportType(type, payload, callbackSender, connection, local)) {
    dropRecord(why, type, connection);
    return;
  }

  uint16_t leaving = no_player;
  if (type == player_left) {
    payload.readPos = 0;
    payload.readShort(leaving);
  }
  payload.readPos = 0;
  payload.readBitIndex = 0;
  if (messageCallback) messageCallback(type, payload, callbackSender, messageUser);
  if (type == player_left) {
    bool lost = sessionLost && local;
    sessionLost = false;
    // The session layer closes a connection silent for a while itself: lost after more than two
    // pings' time without a word, the host stopped answering rather than ending the session.
    const double quiet = double(now() - std::min(now(), hostHeard)) / double(netClock().frequency());
    const bool silent = hostSilent || (lost && joined && quiet > 2 * ping_interval);
    const uint8_t why = silent ? ended_host_silent : lost || !local ? ended_by_host : ended_here;
    if (silent) log(2, log_host_silent, quiet);
    handlePlayerLeft(leaving, lost, why);
  }
}

const char* directplay_net_c::handleTransportType(int _type, net_message_c& _payload, net_player_c*& _sender,
                                                  uint32_t _connection, bool _local) {
  switch (_type) {
    case join_request: {
      if (state != net_state::host) return nullptr;
      std::string playerName;
      if (!_payload.readString(playerName)) return drop_malformed;
      // A connection holds a seat only once it joins; when the seats went to others meanwhile, it
      // is closed.
      if (!_local && server && !server->seat(_connection)) {
        server->destroyClient(_connection);
        return drop_roster_full;
      }
      net_player_c* joining = addPlayer(firstBytes(oneLineUtf8(playerName), max_player_name), newPlayerId(), _connection);
      restoreLimits(joining);
      net_message_c accepted;
      accepted.writeShort(joining->id);
      accepted.writeFloat(time);
      sendToPlayer(joining, net_word::no_time | join_accepted, accepted);
      net_message_c exists;
      exists.appendString(joining->name);
      exists.writeShort(joining->id);
      net_group_t targets = groups[0];
      for (net_player_c* p : targets)
        if (p != joining) sendToPlayer(p, net_word::no_time | player_exists, exists);
      _sender = joining;
      return nullptr;
    }
    case player_exists: {
      std::string playerName;
      uint16_t id;
      if (!_payload.readString(playerName) || !_payload.readShort(id)) return drop_malformed;
      if (_local) return nullptr;
      if (id == 0 || id == no_player) return drop_malformed;
      playerName = firstBytes(oneLineUtf8(playerName), max_player_name);
      if (net_player_c* known = findPlayerIn(id)) {
        known->name = playerName;
        return nullptr;
      }
      // The host decides who plays, but not beyond the seats of the session it announced, nor
      // beyond this machine's own limit.
      if (groups[0].size() >= rosterCap()) return drop_roster_full;
      addPlayer(playerName, id, _connection);
      return nullptr;
    }
    case join_accepted: {
      uint16_t id;
      float hostTime;
      if (!_payload.readShort(id) || !_payload.readFloat(hostTime)) return drop_malformed;
      if (id == 0 || id == no_player) return drop_malformed;
      ownId = id;
      setTime(hostTime);
      owner->setTime(hostTime);
      sendToHost(net_word::no_time | list_request, zeroBytes(4));
      joined = true;
      return nullptr;
    }
    case player_left: {
      uint16_t id;
      return _payload.readShort(id) ? nullptr : drop_malformed;
    }
    case list_request: {
      if (state != net_state::host || !_sender) return nullptr;
      net_group_t targets = groups[0];
      for (net_player_c* p : targets) {
        net_message_c exists;
        exists.appendString(p->name);
        exists.writeShort(p->id);
        sendToPlayer(_sender, net_word::no_time | player_exists, exists);
      }
      return nullptr;
    }
    case connected:
      if (_local && client) sessionSeats = client->sessionMaxPlayers();
      return nullptr;
    case connect_failed:
      if (_local) releaseClient();
      return nullptr;
    case search_finished:
      if (_local) releasePeer();
      return nullptr;
    case chat_request: {
      if (state != net_state::host || !_sender) return nullptr;
      std::string text;
      if (!_payload.readString(text)) return drop_malformed;
      // The line must still fit a scrambled packet with the sender id in front.
      text.resize(std::min(text.size(), max_chat_text));
      net_message_c line;
      line.writeShort(_sender->id);
      if (!line.appendString(filterChat(text, chatRandom))) return drop_malformed;
      net_group_t targets = groups[0];
      for (net_player_c* p : targets) sendToPlayer(p, net_word::no_time | net_word::scrambled | chat_line, line);
      return nullptr;
    }
    case name_change: {
      std::string newName;
      uint16_t id;
      if (!_payload.readString(newName) || !_payload.readShort(id)) return drop_malformed;
      newName = firstBytes(oneLineUtf8(newName), max_player_name);
      // A client may rename only itself.
      if (!_local && state == net_state::host && (!_sender || _sender->id != id)) return drop_malformed;
      net_player_c* renamed = findPlayerIn(id);
      if (!renamed) return nullptr;
      log(3, log_renamed, renamed->name.c_str(), newName.c_str());
      renamed->name = newName;
      if (state == net_state::host) {
        net_message_c change;
        change.appendString(newName);
        change.writeShort(id);
        net_group_t targets = groups[0];
        net_player_c* self = findPlayerIn(ownId);
        for (net_player_c* p : targets)
          if (p != self) sendToPlayer(p, name_change, change);
      }
      return nullptr;
    }
    case object_removed:
    case object_update: {
      if (!_sender) return nullptr;
      net_message_c body = _payload;
      uint8_t idBytes[4], ageBytes[4];
      if (_type == object_update && !body.removeBytes(ageBytes, 4)) return drop_malformed;
      if (!body.removeBytes(idBytes, 4)) return drop_malformed;
      uint32_t objectId = getU32(idBytes);
      std::vector<net_object_c*>& list = owner->objects();
      for (auto it = list.begin(); it != list.end(); ++it) {
        net_object_c* o = *it;
        if (!o->remote || o->owner != _sender->id || o->objectId != objectId) continue;
        if (_type == object_removed) {
          list.erase(it);
          o->onRemoved(body);
        } else {
          float age;
          uint32_t bits = getU32(ageBytes);
          std::memcpy(&age, &bits, 4);
          o->readUpdate(age, body);
        }
        break;
      }
      return nullptr;
    }
    case ping:
      if (_sender) sendToHost(net_word::no_time | ping_answer, zeroBytes(4));
      return nullptr;
    default:
      return nullptr;
  }
}

bool directplay_net_c::withinRate(int _type, net_player_c& _sender) {
  uint64_t t = now(), frequency = netClock().frequency();
  switch (_type) {
    case chat_request:
      return _sender.chatRate.take(chat_per_second, chat_burst, t, frequency);
    case list_request:
      return _sender.listRate.take(list_per_second, list_burst, t, frequency);
    case name_change:
      return _sender.renameRate.take(rename_per_second, rename_burst, t, frequency);
    default:
      return true;
  }
}

void directplay_net_c::setPlayerLimit(int _players) { playerLimit = uint32_t(std::max(_players, 0)); }

size_t directplay_net_c::rosterCap() const {
  // The host's claim bounds it, but only below this machine's own limit: a hostile host claiming
  // thousands of seats gets no more players (and fighters) made than an honest session could hold.
  const size_t own = playerLimit ? playerLimit : dplay8::unlimited_session_players;
  return sessionSeats ? std::min<size_t>(sessionSeats, own) : own;
}

void directplay_net_c::handleInternal(net_message_c& _payload) {
  uint8_t kind;
  uint32_t connection;
  if (!_payload.readByte(kind) || !_payload.readInt(connection)) return;
  if (kind == internal_connection_lost) {
    if (state == net_state::host && !server) return;
    net_player_c* gone = findByConnection(connection);
    if (!gone) return;
    net_message_c left;
    left.writeShort(gone->id);
    queueLocal(player_left, left);
  } else if (kind == internal_session_lost && state == net_state::client) {
    sessionLost = true;
    net_message_c left;
    left.writeShort(ownId);
    queueLocal(player_left, left);
  }
}

void directplay_net_c::handlePlayerLeft(uint16_t _id, bool _sessionLost, uint8_t _why) {
  bool own = _sessionLost || (_id != 0 && _id == ownId);
  net_player_c* gone = findPlayerIn(_id);
  if (gone && state == net_state::host && server && gone->connection != net_local_sender)
    server->destroyClient(gone->connection);
  if (own && state == net_state::client) releaseClient();
  if (gone) removePlayer(gone);
  if (own) {
    joined = false;
    log(2, log_server_closed);
    sessionEnded = _why;
    queueLocal(disconnected, zeroBytes(1));
  }
}

void directplay_net_c::closeSilentConnections() {
  if (!server) return;
  const uint64_t t = now();
  const uint64_t timeout = uint64_t(join_timeout * double(netClock().frequency()));
  std::vector<uint32_t> silent;
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    for (const auto& c : connectionSince)
      if (t >= c.second && t - c.second > timeout) silent.push_back(c.first);
  }
  for (uint32_t connection : silent) {
    {
      std::lock_guard<std::recursive_mutex> guard(queueLock);
      connectionSince.erase(connection);
    }
    // A connection that joined keeps its seat; it is watched by its pings from here on.
    if (findByConnection(connection)) continue;
    if (tellNow(log_closed_silent)) log(2, log_closed_silent, unsigned(connection), join_timeout);
    server->destroyClient(connection);
  }
}

void directplay_net_c::tellDroppedHandshakes() {
  if (!server) return;
  // A flood of attempts leaves one line a period.
  const uint64_t dropped = server->droppedHandshakes();
  if (dropped > handshakesCounted) handshakeLines.count(log_dropped_handshakes, size_t(dropped - handshakesCounted));
  handshakesCounted = dropped;
  handshakeLines.summarise(now(), summaryPeriod(), [&](const char*, size_t _count) {
    log(2, log_dropped_handshakes, static_cast<unsigned long long>(_count));
  });
}

void directplay_net_c::watchHost() {
  const uint64_t t = now();
  const uint64_t frequency = netClock().frequency();
  // This machine stood still (it was not run for a while): what the host sent meanwhile may still
  // be on its way in, so the host gets a whole time-out from now.
  const bool stood = t < hostWatched || t - hostWatched > uint64_t(ping_interval * double(frequency));
  hostWatched = t;
  if (hostSilent) return;
  if (!client || !joined || stood || t < hostHeard) {
    hostHeard = t;
    return;
  }
  if (t - hostHeard <= uint64_t(host_silence_timeout * double(frequency))) return;
  hostSilent = true;
  queueInternal(internal_session_lost, 0);
}

void directplay_net_c::keepAlive() {
  if (state == net_state::client) watchHost();
  if (state != net_state::host) return;
  closeSilentConnections();
  tellDroppedHandshakes();
  uint64_t t = now();
  uint64_t interval = uint64_t(ping_interval * double(netClock().frequency()));
  net_group_t targets = groups[0];
  for (net_player_c* p : targets) {
    if (t - p->lastPing <= interval) continue;
    p->missedPings += 1;
    if (p->missedPings < max_missed_pings) {
      p->lastPing = t;
      sendToPlayer(p, net_word::no_time | ping, zeroBytes(4));
    } else {
      dropPlayer(p->id);
    }
  }
}

// --- players ----------------------------------------------------------------------------------

net_player_c* directplay_net_c::addPlayer(const std::string& _name, uint16_t _id, uint32_t _connection) {
  records.emplace_back(new net_player_c);
  net_player_c* p = records.back().get();
  p->name = _name;
  p->id = _id;
  p->connection = _connection;
  p->lastHeard = p->lastPing = now();
  groups[0].push_back(p);
  log(4, log_welcome, _name.c_str());
  return p;
}

void directplay_net_c::restoreLimits(net_player_c* _player) {
  {
    std::lock_guard<std::recursive_mutex> guard(queueLock);
    auto it = connectionHosts.find(_player->connection);
    if (it == connectionHosts.end()) return;
    _player->remoteHost = it->second;
  }
  if (_player->remoteHost.empty()) return;
  for (auto it = departed.rbegin(); it != departed.rend(); ++it) {
    if (it->remoteHost != _player->remoteHost) continue;
    // The list limit starts afresh: every join asks for the list once, and a player who comes
    // back quickly must still learn who plays.
    _player->chatRate = it->chat;
    _player->renameRate = it->rename;
    departed.erase(std::next(it).base());
    return;
  }
}

void directplay_net_c::rememberLimits(const net_player_c& _player) {
  uint64_t t = now();
  uint64_t memory = uint64_t(departed_memory * double(netClock().frequency()));
  // Limits older than the memory have refilled: a new player is as well off without them.
  while (!departed.empty() && (departed.size() >= max_departed ||
                               (t >= departed.front().left && t - departed.front().left > memory)))
    departed.pop_front();
  departed.push_back(departed_c{_player.remoteHost, t, _player.chatRate, _player.renameRate});
}

void directplay_net_c::removePlayer(net_player_c* _player) {
  if (state == net_state::host && _player->connection != net_local_sender && !_player->remoteHost.empty())
    rememberLimits(*_player);
  for (auto it = loggedDrops.begin(); it != loggedDrops.end();)
    it = it->first.first == _player->connection ? loggedDrops.erase(it) : std::next(it);
  for (net_group_t& g : groups) g.erase(std::remove(g.begin(), g.end(), _player), g.end());
  records.erase(std::remove_if(records.begin(), records.end(),
                               [_player](const std::unique_ptr<net_player_c>& r) { return r.get() == _player; }),
                records.end());
}

net_player_c* directplay_net_c::findByConnection(uint32_t _connection) const {
  for (net_player_c* p : groups[0])
    if (p->connection == _connection) return p;
  return nullptr;
}

uint16_t directplay_net_c::newPlayerId() {
  // A fixed linear congruential step, so a host hands out the same ids every session.
  while (true) {
    idState = idState * 1103515245u + 12345u;
    uint16_t candidate = uint16_t(idState);
    if (candidate != 0 && candidate != no_player && !findPlayerIn(candidate)) return candidate;
    idState += 1;
  }
}
