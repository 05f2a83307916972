/*
 * Passes the game's network calls on to a transport that it owns. Time, callbacks and the peer
 * check are stored here first, so they can be set before open(), which hands them over. Game
 * messages go out through send() and sendTo(), which fold their flags into the word and send a
 * copy; sendToGroup() calls sendTo() once per target. Each update() moves the time on, runs the
 * transport, then sends or ticks the replicated objects.
 */
#include "app/net/game_net_manager.h"

#include "app/net/directplay_net.h"
#include "app/net/net_clock.h"
#include "app/net/net_wire.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

const char* const GameNetManager::not_initialized = "GameNetManager not initialized.";

GameNetManager::GameNetManager() : createdAt(netClock().counter()) {}

GameNetManager::~GameNetManager() {
  // The transport was given a pointer to this object, so it goes first, while the other members
  // still exist.
  transport.reset();
  groups.clear();
}

int GameNetManager::open(int _kind) {
  // Runs before the kind is looked at, so open(3) also appends a group, then answers 2.
  init();
  if (_kind != 1) return _kind - 1;
  transport.reset(new directplay_net_c(this));
  transport->setLocalStampTime(time);
  transport->setCallbacks(messageCallback, messageUser, logCallback, logUser);
  transport->setPeerCheckFrom(peerCheck, peerCheckUser);
  return 0;
}

void GameNetManager::init() { groups.emplace_back(); }

void GameNetManager::requireTransport() const {
  if (!transport) throw std::runtime_error(not_initialized);
}

// The transport stamps local deliveries with this time.
void GameNetManager::setTime(float _seconds) {
  time = _seconds;
  if (transport) transport->setLocalStampTime(time);
}

void GameNetManager::update(float _elapsed) {
  requireTransport();
  time += _elapsed;
  transport->setLocalStampTime(time);
  transport->update(_elapsed);

  uint16_t own = getOwnId();
  for (net_object_c* object : replicated) {
    object->age += _elapsed;
    if (object->remote) {
      object->remoteTick(_elapsed);
      continue;
    }
    net_message_c message;
    object->writeUpdate(_elapsed, message);
    if (message.length == 0) continue;
    // The id and the age go behind the object's own bytes: a 10-byte body becomes 18 bytes, with
    // the id at 10 and the age at 14. This machine's player is left out of the send.
    message.writeInt(object->objectId);
    message.writeFloat(object->age);
    net_player_c* self = findPlayer(own);
    sendToGroup(0, directplay_net_c::object_update, message, self, nullptr, false, false);
  }
}

void GameNetManager::host(const std::string& _sessionName, int _maxPlayers, int _ignored, int _port) {
  requireTransport();
  transport->clearPlayers();
  replicated.clear();
  transport->host(_sessionName, _maxPlayers, _ignored, _port);
  state = net_state::host;
}

void GameNetManager::connect(const std::string& _address) {
  requireTransport();
  // A new session starts with a new roster: players of an earlier one are not in it.
  transport->clearPlayers();
  transport->connect(_address);
  state = net_state::client;
}

void GameNetManager::enumHosts() {
  requireTransport();
  transport->enumHosts();
}

void GameNetManager::close() {
  requireTransport();
  // Only a host empties the roster here. The transport object outlives close(), so isOpen() still
  // answers true and host() or connect() needs no second open().
  if (getState() == net_state::host) transport->clearPlayers();
  transport->close();
}

bool GameNetManager::isOpen() const { return transport != nullptr; }

void GameNetManager::join(const std::string& _playerName) {
  requireTransport();
  net_message_c message;
  message.appendString(_playerName);
  transport->send(net_word::no_time | directplay_net_c::join_request, message, false, false, false);
}

// Scrambling changes the message, and sendToGroup() hands the same one to several targets, so the
// work is done on a copy. The seed is the low 16 bits of the clock's counter: 0x12345 gives
// 0x2345. On false nothing may be sent, since the word already says the body is scrambled.
bool GameNetManager::outgoingCopy(uint16_t _word, const net_message_c& _message, net_message_c& _out) const {
  _out = _message;
  if (!(_word & net_word::scrambled)) return true;
  if (netScramble(_out, uint16_t(netClock().counter()))) return true;
  log(2, "Error: \"%s\" [%08x]", "Message too long to scramble", unsigned(_word));
  return false;
}

void GameNetManager::send(uint16_t _word, const net_message_c& _message, bool _relay, bool _scramble,
                          bool _flag4000) {
  requireTransport();
  if (_relay) _word |= net_word::relay;
  if (_scramble) _word |= net_word::scrambled;
  if (_flag4000) _word |= net_word::carried;
  net_message_c copy;
  if (outgoingCopy(_word, _message, copy)) transport->send(_word, copy, false, false, false);
}

void GameNetManager::sendTo(net_player_c* _player, uint16_t _word, const net_message_c& _message, bool _scramble,
                            bool _flag4000) {
  requireTransport();
  if (!_player) return;
  if (_scramble) _word |= net_word::scrambled;
  if (_flag4000) _word |= net_word::carried;
  net_message_c copy;
  if (outgoingCopy(_word, _message, copy)) transport->sendTo(_player, _word, copy, false, false);
}

void GameNetManager::sendToGroup(int _group, uint16_t _word, const net_message_c& _message, net_player_c* _exceptA,
                                 net_player_c* _exceptB, bool _scramble, bool _flag4000) {
  // Negative groups stop here, before the cast to size_t. An index past the last group gives an
  // empty list, so nothing is sent.
  if (!transport || _group < 0) return;
  // A copy: sending may change the players.
  const net_group_t& members = _group == 0 ? transport->players() : group(size_t(_group));
  net_group_t targets = members;
  for (net_player_c* p : targets)
    if (p != _exceptA && p != _exceptB) sendTo(p, _word, _message, _scramble, _flag4000);
}

void GameNetManager::dropPlayer(uint16_t _id) {
  requireTransport();
  // 0 is also the starting value of the own id, so without this check dropping 0 before an id is
  // given could close the session.
  if (_id == 0) return;
  if (_id == getOwnId()) {
    close();
    return;
  }
  // A client can drop only itself; for another id the call does nothing.
  if (getState() != net_state::client) transport->dropPlayer(_id);
}

void GameNetManager::setCallback(net_message_callback_t _callback, void* _user) {
  messageCallback = _callback;
  messageUser = _user;
  if (transport) transport->setCallbacks(messageCallback, messageUser, logCallback, logUser);
}

void GameNetManager::setLogCallback(net_log_callback_t _callback, void* _user) {
  logCallback = _callback;
  logUser = _user;
  if (transport) transport->setCallbacks(messageCallback, messageUser, logCallback, logUser);
}

void GameNetManager::setPeerCheck(net_peer_check_t _check, void* _user) {
  peerCheck = _check;
  peerCheckUser = _user;
  if (transport) transport->setPeerCheckFrom(peerCheck, peerCheckUser);
}

net_player_c* GameNetManager::findPlayerIn(uint16_t _id) const {
  if (groups.empty()) return nullptr;
  for (net_player_c* p : groups[0])
    if (p->id == _id) return p;
  return nullptr;
}

net_player_c* GameNetManager::findPlayer(uint16_t _id) {
  return transport ? transport->player(_id) : findPlayerIn(_id);
}

const net_group_t& GameNetManager::group(size_t _index) const {
  // Static, so that the reference returned for an index out of range stays valid after the call.
  static const net_group_t empty;
  if (transport && _index == 0) return transport->players();
  return _index < groups.size() ? groups[_index] : empty;
}

int GameNetManager::getState() const { return transport ? transport->transportState() : state; }

uint16_t GameNetManager::getOwnId() const { return transport ? transport->transportOwnId() : ownId; }

uint8_t GameNetManager::sessionEnd() const { return transport ? transport->transportSessionEnd() : 0; }

double GameNetManager::roundTrip(uint16_t _player) const { return transport ? transport->transportRoundTrip(_player) : 0.0; }

uint16_t GameNetManager::hostPort() const { return transport ? transport->serverPort() : 0; }

void GameNetManager::log(int _level, const char* _format, ...) const {
  if (!logCallback) return;
  char text[1024];
  va_list args;
  va_start(args, _format);
  // A longer line is cut to 1023 characters and still ends with a zero.
  std::vsnprintf(text, sizeof(text), _format, args);
  va_end(args);
  logCallback(_level, text, logUser);
}
