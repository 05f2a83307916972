// The network transport: sessions through the platform's session layer. Notifications arrive on
// the layer's thread and are only queued there (their log lines too); processMessages drains the queue on the main
// thread, checks every message against its sender, relays, answers the transport's own messages
// and hands every message to the game's callback.
#pragma once

#include "app/net/game_net_manager.h"
#include "app/net/net_log_lines.h"
#include "app/net/net_wire.h"
#include "platform/dplay8/dplay8.h"

#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

class directplay_net_c : public GameNetManager {
 public:
  // Transport message types.
  enum type_e {
    join_request = 1,
    player_exists = 2,
    join_accepted = 3,
    player_left = 4,
    list_request = 5,
    disconnected = 6,
    connected = 7,
    connect_failed = 8,
    session_found = 9,
    search_finished = 10,
    chat_request = 11,
    chat_line = 12,
    name_change = 13,
    object_removed = 15,
    object_update = 16,
    ping = 17,
    ping_answer = 18,
    first_game_type = 257,
  };

  // Connection-failure reasons (type 8).
  static constexpr uint8_t reason_other = 1;
  static constexpr uint8_t reason_session_full = 2;
  static constexpr uint8_t reason_no_response = 3;
  static constexpr uint8_t reason_wrong_password = 4;
  // Why a client's session ended (sessionEnd, asked when type 6 comes): it was closed here, the
  // host ended it (or dropped this player), or the host sent nothing for host_silence_timeout seconds.
  static constexpr uint8_t ended_here = 0;
  static constexpr uint8_t ended_by_host = 1;
  static constexpr uint8_t ended_host_silent = 2;

  static constexpr uint16_t default_connect_port = 20320;
  static constexpr uint32_t connect_timeout_ms = 500;
  static constexpr uint32_t connect_retries = 5;
  static constexpr size_t max_session_name = 300;
  // Bounds of the receive queue: records waiting from any one client of a host, from all
  // connections, and messages this machine delivered to itself. What arrives beyond them is
  // dropped (and counted in a summary line, see drop_summary_period). A client's only peer is its
  // host, which may fill the whole queue.
  static constexpr size_t max_queued_per_peer = 256;
  static constexpr size_t max_queued = 4096;
  static constexpr size_t max_queued_local = 4096;
  // Records handled by one update; the rest wait for the next.
  static constexpr size_t message_budget = 256;
  // Log lines of the layer's thread waiting for the main thread; further ones are only counted.
  static constexpr size_t max_pending_logs = 256;
  // Sessions one search reports; further answers are ignored.
  static constexpr size_t max_found_sessions = 64;
  // Longest player name kept (bytes; a longer one is cut at a character boundary).
  static constexpr size_t max_player_name = 64;
  // Chat and rename limits of players who left, kept for a player who joins next from the same
  // address, so that leaving and joining again does not bring a fresh burst: how many are kept,
  // and for how long (seconds; by then every limit has refilled anyway).
  static constexpr size_t max_departed = 64;
  static const double departed_memory;
  // Requests per second a host accepts from one client, and the burst it lets through at once.
  static const double chat_per_second, chat_burst;
  static const double list_per_second, list_burst;
  static const double rename_per_second, rename_burst;
  // Longest chat line passed on: packet header, sender id, seed and terminator leave this much.
  static constexpr size_t max_chat_text = net_max_packet - net_packet_header - 2 - 2 - 1;
  static const double ping_interval;  // seconds
  // A joined client from which nothing (no ping answer, no other message) came for this many ping
  // intervals is dropped: about 160 seconds, so that a client that stalls for a while keeps its
  // game. (Connections that never join are closed by the join time-out instead.)
  static constexpr uint32_t max_missed_pings = 40;
  // A connection that has not sent its join within this many seconds is closed: it holds a seat
  // of the session without playing.
  static const double join_timeout;
  // A joined client that heard nothing from its host (which pings it every ping_interval) for this
  // many seconds gives the session up: a host stalled a few seconds keeps its players. Time this
  // machine itself stood still (more than a ping interval between two updates) is not counted.
  static const double host_silence_timeout;
  // Refused messages of a connection and type logged one by one; further ones (and every
  // message the game's check refused, which the game logs itself) are counted and told in a
  // summary line per connection, type and reason at most every drop_summary_period seconds.
  static constexpr size_t logged_drops = 3;
  static const double drop_summary_period;
  // Counters kept for those lines; past them, drops are counted under no type.
  static constexpr size_t max_drop_keys = 4096;
  // Types of one connection told by name: logged_drop_types types one by one (logged_drops lines
  // each), max_drop_types_per_connection in summaries a period; its further types are counted under
  // no type, so that a peer that sends every type there is gets a few lines, not some for each type.
  static constexpr size_t logged_drop_types = 16;
  static constexpr size_t max_drop_types_per_connection = 4;
  static const dplay8::guid_c application;

  explicit directplay_net_c(GameNetManager* _owner);
  ~directplay_net_c() override;

  void setTime(float _seconds) override;
  void update(float _elapsed) override;
  void host(const std::string& _sessionName, int _maxPlayers, int _ignored, int _port) override;
  void close() override;
  void connect(const std::string& _address) override;
  // The address connect takes, as a player types it: host and port. A search's list gives the
  // host's address in the transport's own form ("x-net:/...;hostname=...;port=..."); any other
  // text is what the player typed, and is kept.
  static std::string typedAddress(const std::string& _address);
  // The most players a session this machine joins holds, its own player and the host's included, as
  // this machine's settings know it (0: the transport's bound for a session without a limit). A
  // client keeps no more players, whatever the host claims its session holds.
  void setPlayerLimit(int _players);
  void enumHosts() override;
  bool isOpen() const override { return true; }
  void sendTo(net_player_c* _player, uint16_t _word, const net_message_c& _message, bool _scramble,
              bool _flag4000) override;
  void send(uint16_t _word, const net_message_c& _message, bool _relay, bool _scramble, bool _flag4000) override;
  void dropPlayer(uint16_t _id) override;

  void processMessages();
  // The layer's receive path: queues an arriving packet from a connection, stamped with its
  // arrival: _waited nanoseconds before now.
  void receive(uint32_t _connection, const uint8_t* _packet, size_t _size, uint64_t _waited = 0);
  uint16_t serverPort() const;
  // A host's: connection attempts its server dropped, their handshake unfinished.
  uint64_t droppedHandshakes() const;
  size_t queued() const;
  // Records waiting from one connection (net_local_sender: delivered to this machine itself).
  size_t queuedFrom(uint32_t _connection) const;
  // Records the last update took from the queue.
  size_t handledInLastUpdate() const { return lastHandled; }
  // Whether a client connection, or a search, is held.
  bool hasClient() const { return client != nullptr; }
  bool hasSearchPeer() const { return peer != nullptr; }
  // What a client's connection has received on its socket; zero on a host or without a connection.
  dplay8::traffic_c receivedTraffic() const { return client ? client->received() : dplay8::traffic_c(); }

  // Used by the facade.
  void clearPlayers();
  void setCallbacks(net_message_callback_t _message, void* _messageUser, net_log_callback_t _log, void* _logUser);
  void setPeerCheckFrom(net_peer_check_t _check, void* _user);
  // The facade's network time, which stamps the messages delivered locally.
  void setLocalStampTime(float _seconds);
  int transportState() const { return state; }
  uint16_t transportOwnId() const { return ownId; }
  uint8_t transportSessionEnd() const { return sessionEnded; }
  // A host's: the round trip of the player's link (seconds), as the session layer measures it; 0 for
  // an unknown player, on a client, and when the network clock does not follow the real time.
  double transportRoundTrip(uint16_t _id) const;
  const net_group_t& players() const { return groups[0]; }
  net_player_c* player(uint16_t _id) const { return findPlayerIn(_id); }

 private:
  void onMessage(const dplay8::message_c& _message);
  // Log lines from the layer's thread wait for the main thread, so that the log callback is only
  // ever called there.
  void deferLog(int _level, const char* _format, ...);
  // Log lines of the layer's thread; with _withDrops also the count of dropped messages (once an
  // update).
  void flushLogs(bool _withDrops = false);
  void queueLocal(uint16_t _word, const net_message_c& _payload);
  void queueInternal(uint8_t _kind, uint32_t _connection);
  void queueRecord(uint32_t _connection, const net_message_c& _record);
  bool takeRecord(net_message_c& _record);
  // Forgets the records waiting from every connection (those this machine delivered to itself
  // stay).
  void dropQueuedFromPeers();
  // Whether a line of the kind (a static text) is told now: a few lines of a kind a period are, the
  // rest are counted and told in one summary line at the period's end (flushLogs).
  bool tellNow(const char* _kind);
  // A message of the type from the connection was dropped for the reason (a static text).
  void countDrop(uint32_t _connection, int _type, const char* _why);
  // Closes the connections that have not joined in time.
  void closeSilentConnections();
  // A line, once a period at most, of the connection attempts the server dropped unfinished.
  void tellDroppedHandshakes();
  // The summary period in network-clock ticks.
  uint64_t summaryPeriod() const;
  uint64_t handshakesCounted = 0;  // of the server's count
  net_log_lines_c<const char*, uint64_t> handshakeLines{net_log_rule_e::summary_begins_period, 1, 1};

  void handleRecord(net_message_c& _record);
  bool acceptFromClient(int _type, uint16_t _word, net_player_c* _sender) const;
  bool acceptFromHost(int _type) const;
  // Null when handled; else why the message is dropped.
  const char* handleTransportType(int _type, net_message_c& _payload, net_player_c*& _sender, uint32_t _connection,
                                  bool _local);
  // Whether the host lets a client's request of this type through now.
  bool withinRate(int _type, net_player_c& _sender);
  size_t rosterCap() const;
  void handleInternal(net_message_c& _payload);
  // _why: the byte of type 6 when it is this machine's player that left.
  void handlePlayerLeft(uint16_t _id, bool _sessionLost, uint8_t _why);
  void keepAlive();
  // A client's: gives the session up when the host has been silent too long.
  void watchHost();

  // The packet of an outgoing message and how it travels; false (logged) when it is too long.
  bool wirePacket(uint16_t _word, const net_message_c& _message, std::vector<uint8_t>& _packet,
                  dplay8::delivery_e& _delivery);
  void sendToPlayer(net_player_c* _player, uint16_t _word, const net_message_c& _payload);
  // The same message to each of the players (a host's); it is copied and encoded once, unless it is
  // scrambled: then each player gets a copy scrambled with a seed of its own.
  void sendToEach(const std::vector<net_player_c*>& _players, uint16_t _word, const net_message_c& _payload);
  void sendToHost(uint16_t _word, const net_message_c& _payload);
  net_player_c* addPlayer(const std::string& _name, uint16_t _id, uint32_t _connection);
  void removePlayer(net_player_c* _player);
  // A host's new player from a connection: where it comes from, and the limits a player who left
  // from there still had.
  void restoreLimits(net_player_c* _player);
  void rememberLimits(const net_player_c& _player);
  net_player_c* findByConnection(uint32_t _connection) const;
  uint16_t newPlayerId();
  uint64_t now() const;
  void releaseServer();
  void releaseClient();
  void releasePeer();
  // This machine has no player (of a session closed, or before a new one).
  void forgetOwnPlayer();
  void dropRecord(const char* _why, int _type, uint32_t _connection);

  std::string sessionName;  // at most 300 characters
  int maxPlayers = 0;
  std::unique_ptr<dplay8::server_c> server;
  std::unique_ptr<dplay8::client_c> client;
  std::unique_ptr<dplay8::peer_c> peer;
  uint32_t enumHandle = 0;
  uint32_t idState = 0;
  std::unordered_set<dplay8::guid_c, dplay8::guid_hash_c> reported;
  struct departed_c {
    std::string remoteHost;
    uint64_t left;
    net_rate_limit_c chat, rename;
  };
  std::deque<departed_c> departed;  // newest last
  std::unordered_map<uint32_t, std::string> connectionHosts;  // under queueLock
  mutable std::recursive_mutex queueLock;
  struct queued_c {
    uint32_t connection;
    net_message_c record;
  };
  std::deque<queued_c> queue;
  std::unordered_map<uint32_t, size_t> queuedPerConnection;
  size_t queuedRemote = 0;
  size_t peerQueueCap = max_queued;  // what one connection may fill (set by host and connect)
  // Drops by connection, type and reason (a static text), counted and told in summary lines; past
  // max_drop_keys kinds, under no type. Under queueLock.
  using drop_kind_t = std::tuple<uint32_t, int, const char*>;
  net_log_lines_c<drop_kind_t, uint64_t> dropCounts{net_log_rule_e::summary_begins_period, 1, max_drop_keys};
  std::map<std::pair<uint32_t, int>, size_t> loggedDrops;
  std::unordered_map<uint32_t, uint64_t> connectionSince;  // under queueLock: when it connected
  // Notifications by kind (a static text): logged_drops lines a period. Under queueLock.
  net_log_lines_c<const char*, uint64_t> toldLines{net_log_rule_e::summary_ends_period, logged_drops, max_drop_keys};
  std::vector<std::pair<const char*, size_t>> heldNotices;
  size_t silentSummary = 0;
  std::vector<std::pair<int, std::string>> pendingLogs;
  size_t droppedLogs = 0;
  size_t lastHandled = 0;
  uint32_t sessionSeats = 0;  // a client's: the seats of the session it joined, as its host claims
  uint32_t playerLimit = 0;   // see setPlayerLimit
  bool joined = false;
  bool sessionLost = false;
  // A client's watch over its host: when it was last heard from, when the watch last ran, and
  // whether the session was given up for its silence.
  uint64_t hostHeard = 0;
  uint64_t hostWatched = 0;
  bool hostSilent = false;
  // Why the last session ended, told by the transport's type 6, which carries only its zero byte.
  uint8_t sessionEnded = ended_here;
  // The facade's network time as the layer's thread reads it (under queueLock): local deliveries
  // carry the time the game sets on the facade, not the transport's own count.
  float timeShadow = 0.0f;
  std::vector<std::unique_ptr<net_player_c>> records;
  // Storage kept between relays: the players a message goes on to, and their connections.
  std::vector<net_player_c*> relayTargets;
  std::vector<uint32_t> eachConnection;
  std::mt19937 chatRandom;
};
