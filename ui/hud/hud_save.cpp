// The display's share of a saved level, the stream "hud.txt": the message queue and objectives,
// the marked frames with the lock state, and the cockpit rotors. Automatic frames are left out:
// the next update rebuilds them from the reported units.

#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "foundation/save/text_stream.h"
#include "foundation/text/string.h"
#include "game/mission/state_game.h"
#include "ui/hud/hud.h"

namespace {

void writeMessage(std::ostream& _out, const char* _tag, const hud_message_c& _m, double _saveTime)
{
  _out << _tag << _m.id << ' ';
  // The wide form ends in its own space.
  writeWideString(_out, _m.text);
  _out << _m.panel << ' ' << _m.style << ' ';
  writeDouble(_out, _m.duration) << ' ';
  writeDouble(_out, _m.start) << ' ';
  _out << static_cast<unsigned>(_m.head) << ' ';
  writeQuotedString(_out, _m.speech) << ' ';
  _out << _m.objective << ' ' << _m.keep << ' ';
  writeDouble(_out, _m.created) << ' ';
  writeDouble(_out, _m.waitLimit) << ' ';
  writeQuotedString(_out, _m.onEnd) << ' ';
  writeDouble(_out, _saveTime) << '\n';
}

// The fourteen values of a message line; `created` is moved from the save's clock to _now.
hud_message_c readMessage(std::istream& _in, double _now)
{
  hud_message_c m;
  unsigned head = 0;
  double saveTime = 0.0;
  _in >> m.id;
  readWideString(_in, m.text);
  _in >> m.panel >> m.style >> m.duration >> m.start >> head;
  // A head past any int shows none, as one past the heads does (its number less 1 is taken when
  // the message is shown).
  m.head = head <= unsigned(std::numeric_limits<int>::max()) ? static_cast<int>(head) : 0;
  readQuotedString(_in, m.speech);
  _in >> m.objective >> m.keep >> m.created >> m.waitLimit;
  readQuotedString(_in, m.onEnd);
  _in >> saveTime;
  m.created = _now - saveTime + m.created;
  if (m.text.size() > hud_c::MAX_MESSAGE_TEXT) m.text.resize(hud_c::MAX_MESSAGE_TEXT);
  if (m.speech.size() > hud_c::MAX_MESSAGE_NAME) m.speech.clear();
  if (m.onEnd.size() > hud_c::MAX_MESSAGE_NAME) m.onEnd.clear();
  // A speech name that leaves the data root plays as a missing file would: not at all.
  if (!m.speech.empty() && !isDataRelativePath(m.speech)) {
    try {
      requireDataPath(m.speech);
    } catch (const std::exception&) {
    }
    m.speech.clear();
  }
  return m;
}

bool isSavedKind(int _kind)
{
  return _kind == hud_c::KIND_OBJECTIVE_GROUND || _kind == hud_c::KIND_FRIEND || _kind == hud_c::KIND_AREA ||
         _kind == hud_c::KIND_OBJECTIVE_AIR;
}

}  // namespace

void hud_c::save(std::ostream& _out, int _flags)
{
  const double saveTime = now();
  _out << "MSGOPT " << messageShown_ << ' ' << nextMessageId_ << '\n';
  for (const hud_message_c& m : messages_) writeMessage(_out, "MESSAGE ", m, saveTime);
  for (const hud_message_c& m : objectives_) writeMessage(_out, "OBJECTIVE ", m, saveTime);
  _out << "FRAMESOPT " << nextAreaId_ << ' ' << candidateId_ << ' ' << lockedId_ << '\n';
  for (const auto& entry : frames_) {
    const hud_frame_c& frame = *entry.second;
    if (!isSavedKind(frame.kind)) continue;
    _out << "FRAME " << frame.kind << ' ' << frame.variant << ' ' << entry.first << ' ';
    writeVec3(_out, frame.position) << ' ';
    writeFloat(_out, frame.radius) << ' ';
    writeFloat(_out, frame.distance) << ' ';
    _out << frame.showLabel << ' ';
    writeVec2(_out, frame.labelPosition) << '\n';
  }
  _out << "ROTORS ";
  rotors_.save(_out, _flags);
  _out << '\n';
}

void hud_c::restore(std::istream& _in, int _flags)
{
  const double restoreTime = now();
  for (;;) {
    std::string word;
    _in >> word;
    if (word.empty()) return;
    if (equalsNoCase(word, "MSGOPT")) {
      _in >> messageShown_ >> nextMessageId_;
    } else if (equalsNoCase(word, "MESSAGE")) {
      // A saved display holds what a running one may: past a bound the rest is read and left out.
      hud_message_c m = readMessage(_in, restoreTime);
      if (queueHasRoom("message", messageBytes(m))) queueMessage(messages_.end(), std::move(m));
    } else if (equalsNoCase(word, "OBJECTIVE")) {
      hud_message_c m = readMessage(_in, restoreTime);
      if (objectivesHaveRoom(messageBytes(m))) addObjective(std::move(m));
    } else if (equalsNoCase(word, "FRAMESOPT")) {
      _in >> nextAreaId_ >> candidateId_ >> lockedId_;
    } else if (equalsNoCase(word, "FRAME")) {
      restoreFrame(_in);
    } else if (equalsNoCase(word, "ROTORS")) {
      rotors_.load(_in, _flags);
      rotors_.bindNodes(cockpitScene_.get());
    }
  }
}

void hud_c::restoreFrame(std::istream& _in)
{
  int kind = 0, variant = 0, id = 0;
  auto frame = std::make_unique<hud_frame_c>();
  _in >> kind >> variant >> id >> frame->position >> frame->radius >> frame->distance >> frame->showLabel >>
      frame->labelPosition;
  // The kind and the variant pick the frame's models by their numbers less 1: a frame of neither
  // is left out, as a frame of an unknown kind is.
  if (kind < 1 || kind > FRAME_KINDS || variant < VARIANT_NORMAL || variant > VARIANT_LOCKED) return;
  // Areas have negative ids, at most MAX_AREA_MARKS of them.
  if (kind == KIND_AREA && (id >= 0 || (!findFrame(id) && countAreaMarks() >= MAX_AREA_MARKS))) return;
  if (kind != KIND_AREA) {
    frame->object = id != 0 ? level_.getGameObject(static_cast<uint32_t>(id)) : nullptr;
    // A unit frame whose unit is gone goes too, as the frame of a removed unit does.
    if (!frame->object) return;
  }
  hud_frame_c* existing = findFrame(id);
  if (existing) {
    updateFrame(*existing, kind, variant);
    return;
  }
  hud_frame_c& placed = *frame;
  frames_[id] = std::move(frame);
  updateFrame(placed, kind, variant);
}
