// Connection attempts whose handshake has not finished: which ones a server keeps, which it drops
// to make room for a newcomer, and which it refuses. Kept apart from the sockets so that the rules
// can be followed with any clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dplay8 {

// An unfinished handshake younger than this is never pushed out by a newer attempt: an honest one
// finishes within a round trip or two, a lost answer resent included.
const uint64_t handshake_keep_ms = 1000;

class handshakes_c {
 public:
  // The slot an attempt holds (the server's connection object); only compared, never followed.
  typedef const void* slot_t;

  struct entry_c {
    uint32_t connectId = 0;
    uint32_t host = 0;
    uint16_t port = 0;
    uint64_t since = 0;
  };

  // At most _perAddress attempts from one address and _inAll in all.
  handshakes_c(size_t _perAddress, size_t _inAll) : perAddress(_perAddress), inAll(_inAll) {}

  void setBound(size_t _inAll) { inAll = _inAll; }
  size_t bound() const { return inAll; }
  size_t size() const { return entries.size(); }
  void clear();

  // The slot holds the attempt (host, port, connectId) now; an attempt it held before is replaced
  // (its age starts at _now), the one it still holds keeps its age.
  void note(slot_t _slot, uint32_t _host, uint16_t _port, uint32_t _connectId, uint64_t _now);
  void forget(slot_t _slot);
  bool holds(slot_t _slot) const { return entries.count(_slot) != 0; }
  template <class F>
  void forEach(F _f) const {
    for (const auto& e : entries) _f(e.first);
  }
  // Whether the attempt is under way in some slot (a resent connect).
  bool knows(uint32_t _host, uint16_t _port, uint32_t _connectId) const;

  // The slots whose attempt is older than _timeoutMs at _now, forgotten here.
  std::vector<slot_t> expire(uint64_t _now, uint64_t _timeoutMs);

  // Room for a new attempt from _host at _now: the slots to drop for it (forgotten here) are
  // appended to _drop. At the address's bound its own oldest attempt goes; at the bound in all the
  // oldest attempt goes if it is older than handshake_keep_ms. False when the attempt is to be
  // refused: every slot holds one too young to drop.
  bool makeRoom(uint32_t _host, uint64_t _now, std::vector<slot_t>& _drop);

 private:
  typedef std::tuple<uint32_t, uint16_t, uint32_t> attempt_t;  // address, port, attempt id

  void add(slot_t _slot, const entry_c& _entry);

  size_t perAddress, inAll;
  // Every attempt is found by its slot, by its age, by its address and by what it is, so that a
  // flood costs no walk through all of them for each newcomer.
  std::map<slot_t, entry_c> entries;
  std::set<std::pair<uint64_t, slot_t>> byAge;
  std::unordered_map<uint32_t, std::vector<slot_t>> byHost;  // in the order noted: the oldest first
  std::map<attempt_t, slot_t> byAttempt;
};

}  // namespace dplay8
