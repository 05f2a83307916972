// Network sessions for the game's transport: a server that hosts a client/server session, a client
// that connects to one, and a search peer that finds sessions. Notifications (a connection made
// or lost, data received, a session found, a search finished) are delivered to one handler on the
// layer's own thread; the handler must not call back into the object that delivered them.
//
// Back end: ENet over UDP. A search is a small UDP query sent to the game port of every search
// target; a host answers it on the same socket that carries its session.
//
// Addresses are handed out and taken back as text of the form
//     x-net:/provider=tcpip;hostname=<host>;port=<port>
// with the components in the order they were added; any component may be missing (a device
// address holds only the provider). Host names are letters, digits, '.', '-' and ':'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dplay8 {

typedef uint32_t dpnid_t;

// Result codes. Failures have the top bit set.
const uint32_t result_ok = 0x00000000u;
const uint32_t result_pending = 0x0015800eu;
const uint32_t result_generic = 0x80004005u;
const uint32_t result_invalid_param = 0x80070057u;
const uint32_t result_invalid_address = 0x80158200u;
const uint32_t result_host_failed = 0x80158300u;
const uint32_t result_already_open = 0x80158400u;
const uint32_t result_invalid_password = 0x80158410u;
const uint32_t result_no_response = 0x80158510u;
const uint32_t result_session_full = 0x80158610u;
const uint32_t result_not_connected = 0x80158700u;
const uint32_t result_invalid_player = 0x80158800u;
const uint32_t result_too_large = 0x80158900u;

inline bool failed(uint32_t _result) { return (_result & 0x80000000u) != 0; }

// The id a client sees for the server; clients get ids from 2 up.
const dpnid_t server_player_id = 1;

// Largest payload the layer carries in one send.
const size_t max_payload = 65536;

// Connections a server admits: this many when its session has no limit, and never more than the
// most, whatever the limit says. The host's own player comes on top.
const uint32_t unlimited_session_players = 256;
const uint32_t max_session_players = 4000;
// Connections that have not joined (see server_c::seat) hold no seat; a server admits at most this
// many of them from one address, and this many in all.
const uint32_t max_unjoined_per_address = 4;
const uint32_t max_unjoined_connections = 32;
// Connection attempts whose handshake has not finished yet: a server keeps at most this many from
// one address and this many in all, each for at most settings_c::handshakeTimeoutMs. At the
// address's bound its own oldest attempt is dropped for the newcomer; at the bound in all the oldest
// is dropped only when it is older than a few round trips (handshake_keep_ms), else the newcomer is
// refused. A slot costs about a kilobyte. ENet numbers a server's connections with 12 bits: a
// session with thousands of seats leaves fewer slots for handshakes (server_c::pendingHandshakeBound).
const uint32_t max_pending_per_address = 2;
const uint32_t max_pending_handshakes = 3072;

struct guid_c {
  uint8_t bytes[16] = {};
  bool operator==(const guid_c& _other) const;
  bool operator!=(const guid_c& _other) const { return !(*this == _other); }
  static guid_c random();
};

struct guid_hash_c {
  size_t operator()(const guid_c& _guid) const;
};

enum class msgid_e {
  add_player_to_group,
  async_op_complete,
  client_info,
  connect_complete,
  create_group,
  create_player,
  destroy_group,
  destroy_player,
  enum_hosts_query,
  enum_hosts_response,
  group_info,
  host_migrate,
  indicate_connect,
  indicated_connect_aborted,
  peer_info,
  receive,
  remove_player_from_group,
  return_buffer,
  server_info,
  terminate_session,
};

// The notification's name as logged ("DPN_MSGID_RECEIVE", ...).
const char* msgidName(msgid_e _id);

struct message_c {
  msgid_e id = msgid_e::receive;
  dpnid_t player = 0;           // receive: the sender; create and destroy player: the player
  std::vector<uint8_t> data;    // receive
  uint32_t result = result_ok;  // connect complete, async operation complete
  uint32_t handle = 0;          // async operation complete: the operation
  guid_c instance;              // enum hosts response: the session instance
  std::string sessionName;      // enum hosts response
  std::string url;              // enum hosts response: the host's address
  uint32_t currentPlayers = 0;  // enum hosts response (the host counts)
  uint32_t maxPlayers = 0;      // enum hosts response
  std::string remoteHost;       // create player: the client's network address, without the port
  // receive: how long (nanoseconds) the packet is taken to have waited before the session's thread
  // read it. A thread that was held up (its process not scheduled, a busy handler) finds what came
  // meanwhile waiting at once; those packets are spread evenly over the time it was away, in the
  // order they are read, the last one read as it came, instead of all counting as just arrived.
  uint64_t waited = 0;
};

typedef std::function<void(const message_c&)> handler_t;

// How a payload travels: reliable and ordered, or unreliable (late ones are dropped).
enum class delivery_e { reliable, unreliable };

class address_c {
 public:
  static const char* const provider_tcpip;  // "tcpip"

  void setProvider(const std::string& _provider) { provider = _provider; addOrder("provider"); }
  bool setHostname(const std::string& _hostname);
  void setPort(uint16_t _port) { port = _port; addOrder("port"); }

  const std::string& getProvider() const { return provider; }
  const std::string& getHostname() const { return hostname; }
  uint16_t getPort() const { return port; }

  std::string url() const;
  // Parses the text form; false (and the address unchanged) when it is not one.
  bool fromUrl(const std::string& _url);

  static bool validHostname(const std::string& _hostname);

 private:
  void addOrder(const char* _name);

  std::string provider;
  std::string hostname;
  uint16_t port = 0;
  std::vector<std::string> order;
};

struct app_desc_c {
  guid_c application;
  uint32_t maxPlayers = 0;  // counts the host's own player; 0 means no limit
  std::string sessionName;
};

// Process-wide settings of the layer.
struct settings_c {
  // Where a search sends its query; empty means the broadcast address of every interface that
  // is up, and 127.0.0.1.
  std::vector<std::string> searchHosts;
  std::vector<uint16_t> searchPorts = {20202};
  uint32_t searchWindowMs = 1500;  // how long a search waits for answers
  uint32_t peerTimeoutMs = 10000;  // a connection silent this long is lost
  uint32_t handshakeTimeoutMs = 2000;  // a connection attempt unfinished this long is dropped
  std::string bindHost;            // the local address a server binds to; empty for every one
};
settings_c settings();
void setSettings(const settings_c& _settings);

class server_c {
 public:
  explicit server_c(handler_t _handler);
  ~server_c();
  server_c(const server_c&) = delete;
  server_c& operator=(const server_c&) = delete;

  // Starts the session on the device address's port (0: any free port).
  uint32_t host(const app_desc_c& _desc, const address_c& _device);
  uint16_t port() const;
  uint32_t sendTo(dpnid_t _player, const void* _data, size_t _size, delivery_e _delivery);
  // The same message to each of the players: one packet, shared by their connections. Answers
  // result_ok, or the last failure (result_invalid_player for a player not connected); every other
  // player still gets the message.
  uint32_t sendToEach(const std::vector<dpnid_t>& _players, const void* _data, size_t _size, delivery_e _delivery);
  // While sends are held they only queue with their connections; the release sends everything
  // queued, one datagram per connection as far as it fits, instead of one per message. (The
  // session's own thread may send them earlier, never later than its next round.)
  void holdSends();
  void releaseSends();
  // The connection's player joined: from now on it holds a seat of the session. False (and no seat
  // taken) when every seat is taken; true for a connection that holds one already or that the
  // server does not know (it is gone, and takes nothing).
  bool seat(dpnid_t _player);
  uint32_t seatedCount() const;
  // Ends a client's connection; it sees the session terminated.
  uint32_t destroyClient(dpnid_t _player);
  uint32_t playerCount() const;  // connected clients, without the host
  // The round trip of the player's connection (milliseconds): the time from a reliable packet to
  // its acknowledgement, as the connection's pings and packets measure it, smoothed; 0 for a player
  // not connected.
  uint32_t roundTripMs(dpnid_t _player) const;
  // Connection attempts dropped since the server started, their handshake unfinished (timed out,
  // pushed out by newer ones at a bound, or refused at the bound in all).
  uint64_t droppedHandshakes() const;
  // Connection attempts whose handshake is under way now, and the most that may be.
  uint32_t pendingHandshakes() const;
  uint32_t pendingHandshakeBound() const;
  // The clock (milliseconds) that handshake ages are read from; empty for the steady clock.
  void setClock(std::function<uint64_t()> _ms);
  void close();

 private:
  struct impl_c;
  std::unique_ptr<impl_c> impl;
};

// What a connection's socket has received: UDP payloads (the layer's own headers included) and
// their number.
struct traffic_c {
  uint64_t bytes = 0;
  uint64_t datagrams = 0;
};

class client_c {
 public:
  explicit client_c(handler_t _handler);
  ~client_c();
  client_c(const client_c&) = delete;
  client_c& operator=(const client_c&) = delete;

  void setCaps(uint32_t _connectTimeoutMs, uint32_t _connectRetries);
  // Starts connecting; answers result_pending, and later a connect-complete notification. A device
  // address with a host name binds the connection to that local address.
  uint32_t connect(const app_desc_c& _desc, const address_c& _host, const address_c& _device);
  uint32_t send(const void* _data, size_t _size, delivery_e _delivery);
  // The most players the connected session holds, the host's own included, as its welcome said;
  // 0 before the welcome.
  uint32_t sessionMaxPlayers() const;
  // Received since the connection began; zero when not connecting or connected.
  traffic_c received() const;
  void close();

 private:
  struct impl_c;
  std::unique_ptr<impl_c> impl;
};

// Searches for sessions of one application.
class peer_c {
 public:
  explicit peer_c(handler_t _handler);
  ~peer_c();
  peer_c(const peer_c&) = delete;
  peer_c& operator=(const peer_c&) = delete;

  // Starts a search; answers result_pending and the operation's handle. Each answer arrives as
  // an enum-hosts-response (as often as hosts answer); the end as async-op-complete.
  uint32_t enumHosts(const app_desc_c& _desc, const address_c& _device, uint32_t& _handle);
  void cancelEnum();
  void close();

 private:
  struct impl_c;
  std::unique_ptr<impl_c> impl;
};

}  // namespace dplay8
