/*
 * Holds the addresses of the network layer together with its identifiers, message names and shared
 * settings. An address remembers the order in which its parts were first set; url() writes them in
 * that order, and fromUrl() reads such a text back through the same setters and checks. The
 * settings are one copy for the whole process, read and replaced under a lock.
 */
#include "platform/dplay8/dplay8.h"

#include <cstdlib>
#include <mutex>
#include <random>

namespace dplay8 {

namespace {

const char* const url_scheme = "x-net:/";

std::mutex settingsLock;
settings_c currentSettings;

bool parsePort(const std::string& _text, uint16_t& _port) {
  // Five digits at most keep the sum at or below 99999, so it cannot overflow before the range
  // check. Leading zeros pass: "00080" is port 80.
  if (_text.empty() || _text.size() > 5) return false;
  unsigned long value = 0;
  for (char c : _text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  _port = uint16_t(value);
  return true;
}

}  // namespace

const char* const address_c::provider_tcpip = "tcpip";

bool guid_c::operator==(const guid_c& _other) const {
  for (int i = 0; i < 16; ++i)
    if (bytes[i] != _other.bytes[i]) return false;
  return true;
}

// On a platform with a 32-bit size_t only the low half of the hash is kept.
size_t guid_hash_c::operator()(const guid_c& _guid) const {
  // FNV-1a over the 16 bytes.
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : _guid.bytes) h = (h ^ b) * 1099511628211ull;
  return size_t(h);
}

// The generator is shared by all callers, hence the lock. Each 32-bit draw fills four bytes,
// lowest first; no bits are set aside for a version mark.
guid_c guid_c::random() {
  static std::mutex lock;
  static std::random_device device;
  std::lock_guard<std::mutex> guard(lock);
  guid_c g;
  for (int i = 0; i < 16; i += 4) {
    uint32_t v = device();
    for (int k = 0; k < 4; ++k) g.bytes[i + k] = uint8_t(v >> (8 * k));
  }
  return g;
}

// A value outside the enumeration drops through the switch to the unknown name. With no default
// label, compilers can warn about an enumerator left out.
const char* msgidName(msgid_e _id) {
  switch (_id) {
    case msgid_e::add_player_to_group: return "DPN_MSGID_ADD_PLAYER_TO_GROUP";
    case msgid_e::async_op_complete: return "DPN_MSGID_ASYNC_OP_COMPLETE";
    case msgid_e::client_info: return "DPN_MSGID_CLIENT_INFO";
    case msgid_e::connect_complete: return "DPN_MSGID_CONNECT_COMPLETE";
    case msgid_e::create_group: return "DPN_MSGID_CREATE_GROUP";
    case msgid_e::create_player: return "DPN_MSGID_CREATE_PLAYER";
    case msgid_e::destroy_group: return "DPN_MSGID_DESTROY_GROUP";
    case msgid_e::destroy_player: return "DPN_MSGID_DESTROY_PLAYER";
    case msgid_e::enum_hosts_query: return "DPN_MSGID_ENUM_HOSTS_QUERY";
    case msgid_e::enum_hosts_response: return "DPN_MSGID_ENUM_HOSTS_RESPONSE";
    case msgid_e::group_info: return "DPN_MSGID_GROUP_INFO";
    case msgid_e::host_migrate: return "DPN_MSGID_HOST_MIGRATE";
    case msgid_e::indicate_connect: return "DPN_MSGID_INDICATE_CONNECT";
    case msgid_e::indicated_connect_aborted: return "DPN_MSGID_INDICATED_CONNECT_ABORTED";
    case msgid_e::peer_info: return "DPN_MSGID_PEER_INFO";
    case msgid_e::receive: return "DPN_MSGID_RECEIVE";
    case msgid_e::remove_player_from_group: return "DPN_MSGID_REMOVE_PLAYER_FROM_GROUP";
    case msgid_e::return_buffer: return "DPN_MSGID_RETURN_BUFFER";
    case msgid_e::server_info: return "DPN_MSGID_SERVER_INFO";
    case msgid_e::terminate_session: return "DPN_MSGID_TERMINATE_SESSION";
  }
  return "DPN_MSGID_UNKNOWN";
}

// Returns a copy, so a caller keeps consistent values while another thread replaces the settings.
settings_c settings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return currentSettings;
}

void setSettings(const settings_c& _settings) {
  std::lock_guard<std::mutex> guard(settingsLock);
  currentSettings = _settings;
}

// The allowed characters leave out ';' and '=', which separate the parts of a URL, so a valid name
// survives url() and fromUrl(). The colon admits IPv6 addresses.
bool address_c::validHostname(const std::string& _hostname) {
  if (_hostname.empty() || _hostname.size() > 255) return false;
  for (char c : _hostname) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

bool address_c::setHostname(const std::string& _hostname) {
  if (!validHostname(_hostname)) return false;
  hostname = _hostname;
  addOrder("hostname");
  return true;
}

// A part set a second time keeps its first place, so url() writes it once.
void address_c::addOrder(const char* _name) {
  for (const std::string& o : order)
    if (o == _name) return;
  order.push_back(_name);
}

// With the provider set first and then port 2302, the scheme is followed by
// provider=tcpip;port=2302. An address with nothing set gives the scheme alone.
std::string address_c::url() const {
  std::string text = url_scheme;
  bool first = true;
  for (const std::string& o : order) {
    if (!first) text += ';';
    first = false;
    text += o + "=";
    if (o == "provider") text += provider;
    else if (o == "hostname") text += hostname;
    else if (o == "port") text += std::to_string(port);
  }
  return text;
}

bool address_c::fromUrl(const std::string& _url) {
  const std::string scheme = url_scheme;
  if (_url.compare(0, scheme.size(), scheme) != 0) return false;
  // Parts are gathered in a separate address and copied over only at the end, so a text refused
  // halfway leaves this object unchanged.
  address_c parsed;
  size_t pos = scheme.size();
  while (pos < _url.size()) {
    size_t end = _url.find(';', pos);
    if (end == std::string::npos) end = _url.size();
    std::string component = _url.substr(pos, end - pos);
    size_t eq = component.find('=');
    // An empty part, as between two semicolons, has no '=' and is refused. A single semicolon at
    // the end is accepted, because the loop is over by then.
    if (eq == std::string::npos) return false;
    std::string key = component.substr(0, eq), value = component.substr(eq + 1);
    if (key == "provider") {
      if (value != provider_tcpip) return false;
      parsed.setProvider(value);
    } else if (key == "hostname") {
      if (!parsed.setHostname(value)) return false;
    } else if (key == "port") {
      uint16_t p = 0;
      if (!parsePort(value, p)) return false;
      parsed.setPort(p);
    } else {
      return false;
    }
    pos = end + 1;
  }
  *this = parsed;
  return true;
}

}  // namespace dplay8
