// A few lines, then a summary: what a flood of peer messages can make us log, bounded. Lines are of
// kinds (a reason, a sender, a notification); of each kind a few are told as they come, the rest are
// only counted and told in one summary line now and then. Not thread-safe: the owner guards it.
//
// Times are whatever clock the owner reads (counter ticks or seconds), with the period in the same
// unit. A clock that went back counts as a period that is over.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>

// How the lines of a kind are told.
enum class net_log_rule_e {
  // _lines lines of a kind a period are told; the rest are counted and told in one summary once
  // the period is over. The kind's next line then begins a new period.
  summary_ends_period,
  // The same, but the summary is told as soon as the period is over, as the first line of the next
  // period. A kind that is only counted has its first summary told at once, then one a period.
  summary_begins_period,
  // The first _lines lines of a kind are told, for as long as the kind is kept; the rest are
  // counted and told in summaries, the first at once, then one a period at most.
  first_lines,
};

template <class Key, class Time>
class net_log_lines_c {
 public:
  // At most _maxKinds kinds are kept; past them a line of a new kind goes to the kind given as its
  // stand-in, or, without one, is neither told nor counted.
  net_log_lines_c(net_log_rule_e _rule, size_t _lines, size_t _maxKinds)
      : rule(_rule), lines(_lines), maxKinds(_maxKinds) {}

  // Whether a line of the kind is told now; if not, it is counted for the kind's summary. A stand-in
  // takes the line when the kind is new and the bound is reached (the stand-ins must be few: they are
  // kept past the bound).
  bool tell(const Key& _kind, Time _now, Time _period) { return tellIn(find(_kind, nullptr), _now, _period); }
  bool tell(const Key& _kind, const Key& _standIn, Time _now, Time _period) {
    return tellIn(find(_kind, &_standIn), _now, _period);
  }

  // Lines of the kind only counted, for its summary.
  void count(const Key& _kind, size_t _lines = 1) { countIn(find(_kind, nullptr), _lines); }
  void count(const Key& _kind, const Key& _standIn, size_t _lines = 1) { countIn(find(_kind, &_standIn), _lines); }

  // Calls _summary(kind, count) for each kind, in the order of the keys, whose counted lines are due
  // at _now (with _all: every kind with counted lines). Kinds with nothing counted whose period is
  // over are let go (they behave as new ones would), except under first_lines, where a kind keeps
  // the count of its lines told until it is forgotten. _summary must not call this object.
  template <class Summary>
  void summarise(Time _now, Time _period, Summary&& _summary, bool _all = false) {
    for (auto it = kinds.begin(); it != kinds.end();) {
      kind_s& k = it->second;
      const bool over = periodOver(k, _now, _period);
      if (k.pending > 0 && (_all || over)) {
        const size_t counted = k.pending;
        k.pending = 0;
        afterSummary(k, _now);
        _summary(it->first, counted);
      } else if (k.pending == 0 && over && rule != net_log_rule_e::first_lines) {
        it = kinds.erase(it);
        continue;
      }
      ++it;
    }
  }

  // Forgets the kinds for which _which(kind) holds, their counts with them.
  template <class Which>
  void forget(Which&& _which) {
    for (auto it = kinds.begin(); it != kinds.end();) it = _which(it->first) ? kinds.erase(it) : std::next(it);
  }

  // Lines of the kind counted and not told yet.
  size_t pending(const Key& _kind) const {
    auto it = kinds.find(_kind);
    return it == kinds.end() ? 0 : it->second.pending;
  }
  size_t kindsKept() const { return kinds.size(); }
  bool kept(const Key& _kind) const { return kinds.count(_kind) != 0; }
  // Calls _visit(kind) for the kinds kept from _first on, in the order of the keys, until it
  // returns false.
  template <class Visit>
  void visitFrom(const Key& _first, Visit&& _visit) const {
    for (auto it = kinds.lower_bound(_first); it != kinds.end() && _visit(it->first); ++it) {
    }
  }

 private:
  // Of each kind: lines told in its current period (for first_lines: ever), lines counted and not
  // told yet, and when the period began (for first_lines: the last summary).
  struct kind_s {
    size_t told = 0;
    size_t pending = 0;
    bool started = false;
    Time since = Time();
  };

  static bool periodOver(const kind_s& _kind, Time _now, Time _period) {
    return !_kind.started || _now < _kind.since || _now - _kind.since >= _period;
  }

  kind_s* find(const Key& _kind, const Key* _standIn) {
    auto it = kinds.find(_kind);
    if (it != kinds.end()) return &it->second;
    if (kinds.size() < maxKinds) return &kinds[_kind];
    return _standIn ? &kinds[*_standIn] : nullptr;
  }

  bool tellIn(kind_s* _kind, Time _now, Time _period) {
    if (!_kind) return false;
    // A period of lines begins with the first line after the last one is over and summarised.
    if (rule != net_log_rule_e::first_lines && _kind->pending == 0 && periodOver(*_kind, _now, _period)) {
      _kind->told = 0;
      _kind->started = true;
      _kind->since = _now;
    }
    if (_kind->told < lines) {
      ++_kind->told;
      return true;
    }
    ++_kind->pending;
    return false;
  }

  static void countIn(kind_s* _kind, size_t _lines) {
    if (_kind) _kind->pending += _lines;
  }

  void afterSummary(kind_s& _kind, Time _now) const {
    switch (rule) {
      case net_log_rule_e::summary_ends_period:
        _kind.told = 0;
        _kind.started = false;
        break;
      case net_log_rule_e::summary_begins_period:
        _kind.told = 1;
        _kind.started = true;
        _kind.since = _now;
        break;
      case net_log_rule_e::first_lines:
        _kind.started = true;
        _kind.since = _now;
        break;
    }
  }

  net_log_rule_e rule;
  size_t lines;
  size_t maxKinds;
  std::map<Key, kind_s> kinds;
};
