// The network facade. The application core makes one and opens it; the game's multiplayer code,
// the lobby and the server browser drive it. Every operation except setting the time, asking
// whether it is open and sending to a group throws "GameNetManager not initialized." until a
// transport is open. The transport (directplay_net_c) derives from this class and does the work.
#pragma once

#include "app/net/net_message.h"
#include "app/net/net_rate_limit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class directplay_net_c;

class net_player_c {
 public:
  std::string name;
  uint16_t id = 0;
  uint32_t connection = 0xFFFFFFFFu;  // the transport's connection; -1 for this machine's player
  uint64_t lastHeard = 0;             // network-clock counters
  uint64_t lastPing = 0;
  uint32_t missedPings = 0;
  // How fast the host lets this player ask for work that goes out to everybody.
  net_rate_limit_c chatRate;
  net_rate_limit_c listRate;
  net_rate_limit_c renameRate;
  // A host's: the network address the player's connection comes from (empty when unknown).
  std::string remoteHost;
};

// A replicated object: its owner sends updates, every other machine mirrors it.
class net_object_c {
 public:
  virtual ~net_object_c() = default;
  uint32_t objectId = 0;
  uint16_t owner = 0;
  bool remote = false;
  float age = 0.0f;

  virtual void onRemoved(net_message_c& _message) {}
  virtual void writeUpdate(float _elapsed, net_message_c& _message) {}
  virtual void remoteTick(float _elapsed) {}
  virtual void readUpdate(float _age, net_message_c& _message) {}
};

typedef std::vector<net_player_c*> net_group_t;

typedef void (*net_message_callback_t)(int _type, net_message_c& _message, net_player_c* _sender, void* _user);
typedef void (*net_log_callback_t)(int _level, const char* _text, void* _user);
// The game's check of a game message that a client sent to the host, called before the host
// relays it or hands it on: _relay tells whether the client asked for a relay. Answers whether
// the message is accepted (the game checks which types a client may send or have relayed, and
// that the sender the body names is _sender). The check may rewrite the body in its own layout:
// what it leaves is what is relayed and handed on. A message it answers false for and marks held
// it keeps, to relay and hand on itself later.
typedef bool (*net_peer_check_t)(int _type, bool _relay, net_message_c& _payload, const net_player_c& _sender,
                                 void* _user);

namespace net_state {
const int closed = 0;
const int client = 4;
const int host = 5;
}  // namespace net_state

class GameNetManager {
 public:
  static const char* const not_initialized;  // "GameNetManager not initialized."

  GameNetManager();
  virtual ~GameNetManager();
  GameNetManager(const GameNetManager&) = delete;
  GameNetManager& operator=(const GameNetManager&) = delete;

  // Kind 1 makes the transport and answers 0; any other kind answers kind - 1 and makes none.
  int open(int _kind);

  virtual void init();
  virtual void setTime(float _seconds);
  virtual void update(float _elapsed);
  virtual void host(const std::string& _sessionName, int _maxPlayers, int _ignored, int _port);
  virtual void close();
  virtual void connect(const std::string& _address);
  virtual void enumHosts();
  virtual void reserved() {}
  virtual bool isOpen() const;
  virtual void sendTo(net_player_c* _player, uint16_t _word, const net_message_c& _message, bool _scramble,
                      bool _flag4000);
  virtual void send(uint16_t _word, const net_message_c& _message, bool _relay, bool _scramble, bool _flag4000);
  virtual void sendToGroup(int _group, uint16_t _word, const net_message_c& _message, net_player_c* _exceptA,
                           net_player_c* _exceptB, bool _scramble, bool _flag4000);
  virtual void dropPlayer(uint16_t _id);

  void join(const std::string& _playerName);

  void setCallback(net_message_callback_t _callback, void* _user);
  // Log lines reach the callback on the main thread only (lines from the session layer's thread
  // wait for the next update).
  void setLogCallback(net_log_callback_t _callback, void* _user);
  // Installed by the game's message layer; until then the host accepts and relays any game type.
  void setPeerCheck(net_peer_check_t _check, void* _user);

  net_player_c* findPlayer(uint16_t _id);
  const net_group_t& group(size_t _index) const;
  int getState() const;
  uint16_t getOwnId() const;
  // Why this machine's last session ended (directplay_net_c::ended_here, ended_by_host or
  // ended_host_silent), for the game to tell when type 6 (disconnected) comes.
  virtual uint8_t sessionEnd() const;
  // A host's: the round trip of the player's link (seconds), as the transport measures it; 0 when
  // unknown.
  virtual double roundTrip(uint16_t _player) const;
  float getTime() const { return time; }
  std::vector<net_object_c*>& objects() { return replicated; }
  directplay_net_c* getTransport() { return transport.get(); }
  // The port a hosted session listens on (useful when hosting on port 0).
  uint16_t hostPort() const;

 protected:
  void log(int _level, const char* _format, ...) const;
  void requireTransport() const;
  // The copy of a message that goes out: scrambled, with its seed, when the word asks for it.
  bool outgoingCopy(uint16_t _word, const net_message_c& _message, net_message_c& _out) const;

  net_player_c* findPlayerIn(uint16_t _id) const;

  std::unique_ptr<directplay_net_c> transport;
  net_log_callback_t logCallback = nullptr;
  void* logUser = nullptr;
  uint64_t createdAt = 0;
  net_message_callback_t messageCallback = nullptr;
  void* messageUser = nullptr;
  net_peer_check_t peerCheck = nullptr;
  void* peerCheckUser = nullptr;
  GameNetManager* owner = nullptr;
  std::string name;
  float time = 0.0f;
  std::vector<net_object_c*> replicated;
  std::vector<net_group_t> groups;
  int state = net_state::closed;
  uint16_t ownId = 0;
};
