// Shared inner workings of the session objects: ENet start-up, the service thread that drains
// an ENet host and hands notifications to the handler, and the search query format.
#pragma once

#include "platform/dplay8/dplay8.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace dplay8 {

// Starts ENet once per process.
bool startEnet();

uint64_t nowMs();

// The steady clock in nanoseconds.
uint64_t nowNs();

// Sets how long each received message of a round waited, in their order, their arrivals spread
// evenly over (_from, _to]: the thread last found nothing to read at _from (or stamped up to it)
// and read them by _to. _last becomes _to.
void stampArrivals(std::vector<message_c>& _messages, uint64_t _from, uint64_t _to, uint64_t& _last);

// Resolves a host name or dotted address (blocking).
bool resolve(const std::string& _host, uint16_t _port, ENetAddress& _address);

// Runs an ENet host on a thread of its own. Subclasses handle events under the lock and collect
// notifications, which are delivered after the lock is released.
class enet_service_c {
 public:
  explicit enet_service_c(handler_t _handler) : handler(std::move(_handler)) {}
  // The thread must have been stopped.
  virtual ~enet_service_c();

 // Used by the session objects that own the service.
  // Starts the thread over an already created host.
  void start(ENetHost* _host);
  // Stops the thread; then, under the lock, calls shutdownHost and destroys the host.
  void stop();
  bool running() const { return host != nullptr; }

  virtual void onEvent(ENetEvent& _event, std::vector<message_c>& _out) = 0;
  virtual void onTick(std::vector<message_c>& _out) {}
  virtual void shutdownHost() {}

  // Under the lock: queues the message with the connection and, unless sends are held, sends it.
  uint32_t sendOn(ENetPeer* _peer, const void* _data, size_t _size, delivery_e _delivery);
  // Under the lock: one packet shared by the connections (null ones are skipped); result_ok, or the
  // last failure (the other connections still have it).
  uint32_t sendOnEach(const std::vector<ENetPeer*>& _peers, const void* _data, size_t _size, delivery_e _delivery);
  // Sends held: they only queue with their connections, and go out together (one datagram per
  // connection as far as they fit) when released, or with the thread's next round.
  void holdSends();
  void releaseSends();

  // Under the lock.
  bool sendsHeld = false;

  mutable std::mutex lock;
  ENetHost* host = nullptr;

 private:
  void run();
  // Until something arrives, a stop is asked for or the idle wait is over.
  void waitForWork();

  // Events handled in one round under the lock, so that a flood of arrivals cannot keep the
  // sending side waiting for it.
  static const int events_per_round = 256;

  handler_t handler;
  std::thread thread;
  std::atomic<bool> stopping{false};
  // An event descriptor that wakes the thread for a stop (-1: none could be made).
  int wake = -1;
};

// Channels of a session.
const uint8_t channel_reliable = 0;
const uint8_t channel_unreliable = 1;
const uint8_t channel_control = 2;
const size_t channel_count = 3;

// Control bytes on the control channel.
const uint8_t control_welcome = 1;

// The welcome a server sends an accepted client: the control byte and the session's player limit
// (32 bits, 0 for none).
const size_t welcome_size = 5;
std::vector<uint8_t> makeWelcome(uint32_t _maxPlayers);
// False when the packet is not a welcome; else the seats of the session (see sessionMaxPlayers).
bool readWelcome(const uint8_t* _data, size_t _size, uint32_t& _seats);

// Reasons given when the server ends a connection (the disconnect's data).
const uint32_t reason_session_full = 1;
const uint32_t reason_wrong_application = 2;
const uint32_t reason_host_closed = 3;
const uint32_t reason_destroyed = 4;

// A connect request carries this check of the application and protocol.
uint32_t connectToken(const guid_c& _application);

// Search query and answer.
const size_t query_size = 20;
const size_t answer_header_size = 4 + 16 + 16 + 4 + 4 + 2;
const size_t max_session_name = 1024;

std::vector<uint8_t> makeQuery(const guid_c& _application);
bool isQuery(const uint8_t* _data, size_t _size, const guid_c& _application);
std::vector<uint8_t> makeAnswer(const guid_c& _application, const guid_c& _instance, uint32_t _current,
                                uint32_t _max, const std::string& _name);
bool readAnswer(const uint8_t* _data, size_t _size, const guid_c& _application, message_c& _out);

}  // namespace dplay8
