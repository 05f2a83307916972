// The "fx.txt" save stream of the effects manager.

#include <algorithm>
#include <iostream>
#include <limits>

#include "foundation/save/save_archive.h"
#include "foundation/save/text_stream.h"
#include "foundation/text/told_line.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/once_line.h"

namespace {

// A visual that a save keeps: one that outlives its start (kept when finished, cached, endless
// or practically endless).
constexpr float LASTING_TIME = 100000.0f;

// A visual that unloads itself after 5 seconds and is not precached is left out, so it does not
// come back after a load. A time of 0 has to be tested apart, because it means endless and would
// otherwise look like the shortest of all.
bool isSaved(const vfx_instance_c& _instance)
{
  return !_instance.unload_on_finish || _instance.precached || _instance.time == 0.0f ||
         _instance.time > LASTING_TIME;
}

// A one-shot that deletes itself is dropped from the save; a loop is kept even when auto_delete is
// set.
bool isSaved(const sfx_instance_c& _instance) { return !_instance.auto_delete || _instance.loop; }

void logDuplicate(int _uid)
{
  levelLogLines().tell(fx_manager_c::DUPLICATE_UID_TEXT + std::to_string(_uid));
}

}  // namespace

// Writes records that each begin with a word fx_load matches on: running visuals, running sounds,
// the uid counter, then the definitions and the pool. Field order within a record is the format,
// so any change here needs the same change in fx_load.
void fx_manager_c::fx_save(std::ostream& _out) const
{
  for (const auto& entry : visuals_) {
    const vfx_instance_c& instance = *entry.second;
    if (!isSaved(instance)) continue;
    _out << VFX_WORD << ' ' << entry.first << ' ';
    // An instance that has not started is written with -1, and fx_load compares the value read
    // with -1.0 exactly to leave it unstarted.
    writeDouble(_out, instance.start_time) << ' ';
    writeDouble(_out, instance.stop_time) << ' ';
    _out << (instance.precached ? 1 : 0) << ' ';
    instance.writeRecord(_out);
    _out << '\n';
  }
  for (const auto& entry : sounds_) {
    const sfx_instance_c& instance = *entry.second;
    if (!isSaved(instance)) continue;
    _out << SFX_WORD << ' ' << entry.first << ' ';
    writeDouble(_out, instance.start_time) << ' ';
    instance.writeRecord(_out);
    _out << '\n';
  }
  _out << NEXT_UID_WORD << ' ' << nextUid_ << '\n';
  // Each of the three lists is preceded by its size, which is how fx_load knows where one ends and
  // the next begins.
  _out << CACHE_WORD << ' ' << visualDefs_.size() << ' ';
  for (const vfx_def_c& def : visualDefs_) def.writeRecord(_out);
  _out << soundDefs_.size() << ' ';
  for (const sfx_def_c& def : soundDefs_) def.writeRecord(_out);
  _out << pool_.size() << ' ';
  for (const auto& instance : pool_) {
    instance->writeRecord(_out);
    _out << '\n';
  }
}

void fx_manager_c::fx_load(std::istream& _in)
{
  // A word that matches none of the four is passed over and reading goes on with the next one.
  std::string word;
  // The stream is outside input: a record cut short ends the load with what was read so far.
  while (_in >> word) {
    if (equalsNoCase(word, VFX_WORD)) {
      int uid = 0;
      double start = -1.0, stop = -1.0;
      bool cached = false;
      vfx_def_c def;
      _in >> uid >> start >> stop >> cached;
      def.readRecord(_in);
      if (!_in) break;
      // Two instances under one uid would own one entry twice.
      if (uid <= 0 || isUidUsed(uid)) {
        // The record has been read to its end by now, so skipping it leaves the stream at the next
        // word. A uid of 0 must not get through, since createVisual would take it as a request for
        // the next free uid.
        logDuplicate(uid);
        continue;
      }
      createVisual(def, true, uid);
      if (start == -1.0) continue;
      playVisual(uid, nullptr, nullptr, nullptr, nullptr);
      // Looked up again because playVisual may have removed the instance as out of range or view.
      // The saved times go in after the start, replacing those of this moment.
      if (vfx_instance_c* instance = findVisual(uid)) {
        instance->start_time = start;
        instance->stop_time = stop;
        instance->precached = cached;
      }
    } else if (equalsNoCase(word, SFX_WORD)) {
      int uid = 0;
      double start = -1.0;
      sfx_def_c def;
      _in >> uid >> start;
      def.readRecord(_in);
      if (!_in) break;
      if (uid <= 0 || isUidUsed(uid)) {
        logDuplicate(uid);
        continue;
      }
      createSound(def, true, uid);
      if (start == -1.0) continue;
      playSound(uid, nullptr, 1.0f);
      if (sfx_instance_c* instance = findSound(uid)) instance->start_time = start;
    } else if (equalsNoCase(word, NEXT_UID_WORD)) {
      int next = 0;
      if (!(_in >> next)) break;
      nextUid_ = next;
    } else if (equalsNoCase(word, CACHE_WORD)) {
      clearDefinitions();
      int count = 0;
      _in >> count;
      for (int i = 0; i < count && _in; ++i) {
        vfx_def_c def;
        def.readRecord(_in);
        if (_in) visualDefs_.push_back(def);
      }
      _in >> count;
      for (int i = 0; i < count && _in; ++i) {
        sfx_def_c def;
        def.readRecord(_in);
        if (_in) soundDefs_.push_back(def);
      }
      _in >> count;
      for (int i = 0; i < count && _in; ++i) {
        vfx_def_c def;
        def.readRecord(_in);
        // Pool entries are not restored as such: each record has one new instance prepared from
        // its definition.
        if (_in) precache(def, 1);
      }
      if (!_in) break;
    }
  }
  // Whatever the stream said, new instances never take a uid that is alive.
  long long highest = std::max(nextUid_, int(FIRST_UID)) - 1LL;
  if (!visuals_.empty()) highest = std::max<long long>(highest, visuals_.rbegin()->first);
  if (!sounds_.empty()) highest = std::max<long long>(highest, sounds_.rbegin()->first);
  // With a saved counter of 12 and a live uid 15, highest is 15 and the next uid 16. The sum is
  // made in long long so that a uid at the top of int cannot overflow it.
  nextUid_ = int(std::min<long long>(highest + 1, std::numeric_limits<int>::max()));
}

void fx_manager_c::fx_save(save_archive_c& _archive) const { fx_save(_archive.getOutputStream(STREAM_NAME)); }

void fx_manager_c::fx_load(save_archive_c& _archive) { fx_load(_archive.getInputStream(STREAM_NAME)); }
