/*
 * Looks for hosts by sending a query datagram to each pair of search host and search port, then
 * passes the answers it can read to the handler until a time window closes. enumHosts resolves the
 * targets and sets up the socket on the caller's thread, then starts a thread in run, which takes
 * over the socket and calls the handler from there. That thread reads the application description
 * and the handle without a lock, so enumHosts joins the previous search before changing them.
 */
#include "platform/dplay8/enet_service.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace dplay8 {

namespace {

const char* const loopback = "127.0.0.1";
const uint32_t receive_slice_ms = 20;

// The broadcast address of every IPv4 interface that is up, and the loopback address.
std::vector<std::string> defaultSearchHosts() {
  std::vector<std::string> hosts;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
      char text[INET_ADDRSTRLEN] = {};
      const sockaddr_in* b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr);
      if (inet_ntop(AF_INET, &b->sin_addr, text, sizeof(text))) hosts.push_back(text);
    }
    freeifaddrs(list);
  }
  // Added even when the interfaces cannot be read, so the list is never empty.
  hosts.push_back(loopback);
  return hosts;
}

}  // namespace

struct peer_c::impl_c {
  explicit impl_c(handler_t _handler) : handler(std::move(_handler)) {}
  ~impl_c() { cancel(); }

  // Returns once the search thread has ended, which a wait in progress can delay by up to one
  // slice. It must not be called from the handler during a search: the handler runs on the search
  // thread, and a thread cannot join itself.
  void cancel() {
    stopping = true;
    if (thread.joinable()) thread.join();
  }

  void run(std::vector<ENetAddress> _targets, ENetSocket _socket, uint32_t _windowMs) {
    std::vector<uint8_t> query = makeQuery(desc.application);
    auto sendQuery = [&] {
      for (const ENetAddress& target : _targets) {
        ENetBuffer buffer;
        buffer.data = query.data();
        buffer.dataLength = query.size();
        enet_socket_send(_socket, &target, &buffer, 1);
      }
    };
    // The query goes out twice, so that one lost datagram does not hide a host.
    uint64_t start = nowMs(), resend = start + _windowMs / 2, end = start + _windowMs;
    // With a window of 1000 ms the second query is due at 500 ms and the loop ends at 1000 ms;
    // both are checked between waits, so they can come a slice late.
    bool resent = false;
    sendQuery();
    uint8_t data[2048];
    while (!stopping) {
      uint64_t now = nowMs();
      if (now >= end) break;
      if (!resent && now >= resend) {
        sendQuery();
        resent = true;
      }
      enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(_socket, &condition, receive_slice_ms) != 0 || !(condition & ENET_SOCKET_WAIT_RECEIVE))
        continue;
      ENetAddress from;
      ENetBuffer buffer;
      buffer.data = data;
      buffer.dataLength = sizeof(data);
      int received = enet_socket_receive(_socket, &from, &buffer, 1);
      if (received <= 0) continue;
      message_c answer;
      if (!readAnswer(data, size_t(received), desc.application, answer)) continue;
      char ip[64] = {};
      if (enet_address_get_host_ip(&from, ip, sizeof(ip)) != 0) continue;
      // The URL is built from the datagram's source address and port, not from the answer's
      // contents.
      address_c address;
      address.setProvider(address_c::provider_tcpip);
      address.setHostname(ip);
      address.setPort(from.port);
      answer.url = address.url();
      handler(answer);
    }
    enet_socket_destroy(_socket);
    // A search that was cancelled by now ends without a completion message.
    if (!stopping) {
      message_c done;
      done.id = msgid_e::async_op_complete;
      done.handle = handle;
      done.result = result_ok;
      handler(done);
    }
  }

  handler_t handler;
  app_desc_c desc;
  uint32_t handle = 0;
  std::thread thread;
  std::atomic<bool> stopping{false};
};

peer_c::peer_c(handler_t _handler) : impl(new impl_c(std::move(_handler))) {}

peer_c::~peer_c() { close(); }

uint32_t peer_c::enumHosts(const app_desc_c& _desc, const address_c& _device, uint32_t& _handle) {
  if (!startEnet()) return result_generic;
  impl->cancel();
  settings_c s = settings();
  std::vector<std::string> hosts = s.searchHosts.empty() ? defaultSearchHosts() : s.searchHosts;
  std::vector<ENetAddress> targets;
  for (const std::string& h : hosts)
    for (uint16_t port : s.searchPorts) {
      ENetAddress a;
      if (resolve(h, port, a)) targets.push_back(a);
    }
  if (targets.empty()) return result_invalid_address;

  ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (socket == ENET_SOCKET_NULL) return result_generic;
  if (s.searchHosts.empty()) enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
  enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
  ENetAddress local;
  local.host = ENET_HOST_ANY;
  local.port = 0;
  if (enet_socket_bind(socket, &local) != 0) {
    enet_socket_destroy(socket);
    return result_generic;
  }
  static std::atomic<uint32_t> nextHandle{1};
  impl->desc = _desc;
  impl->handle = nextHandle++;
  // Cleared before the thread starts: cancel left it set, and run would otherwise skip its loop
  // and its completion message.
  impl->stopping = false;
  _handle = impl->handle;
  impl->thread = std::thread(&impl_c::run, impl.get(), targets, socket, s.searchWindowMs);
  return result_pending;
}

void peer_c::cancelEnum() { impl->cancel(); }

void peer_c::close() { impl->cancel(); }

}  // namespace dplay8
