// The message and objective queue of the heads-up display: queueing by wait limit, the frame
// update that shows, expires and drops messages with their speech and talking heads, wrapping,
// and the drawing of the message on screen with its fades.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "app/object/app_object.h"
#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "foundation/text/utf.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_support.h"

namespace {

constexpr double BYTES_PER_SECOND = 14.0;
// The smallest duration taken as given; shorter ones come from the text's length.
constexpr float MIN_GIVEN_DURATION = 0.01f;
using hud_support::MIN_SHADOW_OFFSET;

using hud_support::clamp01;

}  // namespace

double hud_c::messageDuration(const char* _text)
{
  if (!_text || !*_text) return 0.0;
  return double(std::strlen(_text)) * (1.0 / BYTES_PER_SECOND) + 1.0;
}

size_t hud_c::messageBytes(const hud_message_c& _message)
{
  return sizeof(hud_message_c) + _message.text.size() * sizeof(char16_t) + _message.speech.size() +
         _message.onEnd.size();
}

bool hud_c::queueHasRoom(const char* _call, size_t _bytes)
{
  if (messages_.size() < MAX_QUEUED_MESSAGES && queuedBytes_ + _bytes <= MAX_QUEUED_BYTES) return true;
  messagesRefused_.say([&] {
    return std::string(
        formatString(TOO_MANY_MESSAGES, scriptName().c_str(), _call, messages_.size(), queuedBytes_,
                     MAX_QUEUED_MESSAGES, MAX_QUEUED_BYTES));
  });
  return false;
}

bool hud_c::objectivesHaveRoom(size_t _bytes)
{
  if (objectives_.size() < MAX_OBJECTIVES && objectiveBytes_ + _bytes <= MAX_OBJECTIVE_BYTES) return true;
  objectivesRefused_.say([&] {
    return std::string(formatString(TOO_MANY_OBJECTIVES, scriptName().c_str(), objectives_.size(), objectiveBytes_,
                                    MAX_OBJECTIVES, MAX_OBJECTIVE_BYTES));
  });
  return false;
}

void hud_c::queueMessage(std::list<hud_message_c>::iterator _place, hud_message_c _message)
{
  queuedBytes_ += messageBytes(_message);
  messages_.insert(_place, std::move(_message));
}

std::list<hud_message_c>::iterator hud_c::dropMessage(std::list<hud_message_c>::iterator _message)
{
  queuedBytes_ -= messageBytes(*_message);
  return messages_.erase(_message);
}

void hud_c::addObjective(hud_message_c _objective)
{
  objectiveBytes_ += messageBytes(_objective);
  objectives_.push_back(std::move(_objective));
}

void hud_c::dropObjective(std::list<hud_message_c>::iterator _objective)
{
  objectiveBytes_ -= messageBytes(*_objective);
  objectives_.erase(_objective);
}

int hud_c::message(int _textId, const char* _text, int _panel, int _style, int _head, const char* _speech,
                   float _duration, int _kind, int _repeatLimit, const char* _onEnd, double _waitLimit,
                   game_object_c* _speaker)
{
  if (!_text || !*_text) return 0;
  if (_kind == KIND_IF_EMPTY && !messages_.empty()) return 0;
  if (panels_.empty() || textStyles_.empty()) return 0;
  // A full list refuses before anything is made; the bytes of the record are weighed once it is.
  if (!queueHasRoom("message", sizeof(hud_message_c))) return 0;
  if (_kind == KIND_OBJECTIVE && !objectivesHaveRoom(sizeof(hud_message_c))) return 0;

  // A longer text is cut before anything is made of it, at the start of a character.
  bool cut = false;
  std::string narrow;
  if (strnlen(_text, MAX_MESSAGE_TEXT + 1) > MAX_MESSAGE_TEXT) {
    size_t end = MAX_MESSAGE_TEXT;
    while (end > 0 && (static_cast<unsigned char>(_text[end]) & 0xC0) == 0x80) --end;
    narrow.assign(_text, end);
    _text = narrow.c_str();
    cut = true;
  }
  wstring_c text;
  const app_c* app = app_c::getInstance();
  if (const char16_t* found = _textId != 0 && app ? app->findString(_textId) : nullptr) {
    // Read no further than is kept, not between the halves of a surrogate pair.
    const size_t end = keptUtf16Units(found, MAX_MESSAGE_TEXT);
    cut = cut || found[end] != 0;
    text = wstring_c(found, end);
  } else {
    text = wstring_c(_text);
  }
  if (cut)
    textsCut_.say([&] { return std::string(formatString(TEXT_TOO_LONG, scriptName().c_str(), MAX_MESSAGE_TEXT)); });
  if (_speaker && !_speaker->getMissionName().empty()) text = wstring_c(_speaker->getMissionName() + u": " + text);

  hud_message_c record;
  record.keep = (_kind & KIND_KEEP_BIT) != 0;
  record.panel = _panel >= 0 && _panel < int(panels_.size()) ? _panel : 0;
  record.style = _style >= 0 && _style < int(textStyles_.size()) ? _style : 0;
  // Wrapped once the record is taken: wrapping changes no length, and a full queue refuses without
  // measuring the text.
  record.text = std::move(text);
  // A string id does not change the length rule: the narrow text argument is measured.
  record.duration = _duration > MIN_GIVEN_DURATION ? double(_duration) : messageDuration(_text);
  record.start = 0.0;
  // A negative head shows none, as one past the heads does: the number is tested before 1 is taken
  // from it when the message is shown.
  record.head = _head >= 0 && _head <= countHeads() ? _head : 0;
  // A name longer than a file or function name may be is left out: no file or function has it.
  const auto nameFits = [&](const char* _name) {
    if (strnlen(_name, MAX_MESSAGE_NAME + 1) <= MAX_MESSAGE_NAME) return true;
    namesLeftOut_.say([&] { return std::string(formatString(NAME_TOO_LONG, scriptName().c_str(), MAX_MESSAGE_NAME)); });
    return false;
  };
  if (_speech && !nameFits(_speech)) _speech = nullptr;
  if (_onEnd && !nameFits(_onEnd)) _onEnd = nullptr;
  if (_speech && *_speech && _speech[0] != '-') record.speech = _speech;
  record.objective = _kind == KIND_OBJECTIVE;
  record.onEnd = _onEnd ? _onEnd : "";
  const size_t bytes = messageBytes(record);
  if (!queueHasRoom("message", bytes) || (record.objective && !objectivesHaveRoom(bytes))) return 0;
  record.text = wrapText(record.text, record.panel, record.style);
  record.id = nextMessageId_++;

  // A speech name plays at most _repeatLimit times per display. Past MAX_COUNTED_SPEECHES names
  // counted, a new name is not played, so that the limit holds.
  if (_repeatLimit > 0 && _speech && *_speech) {
    const auto counted = speechCounts_.find(_speech);
    if (counted == speechCounts_.end() && speechCounts_.size() >= MAX_COUNTED_SPEECHES) {
      record.speech.clear();
      speechesRefused_.say([&] {
        return std::string(formatString(TOO_MANY_SPEECHES, scriptName().c_str(), MAX_COUNTED_SPEECHES));
      });
    } else if (counted == speechCounts_.end()) {
      speechCounts_[_speech] = _repeatLimit - 1;
    } else if (counted->second > 0) {
      --counted->second;
    } else {
      record.speech.clear();
    }
  }
  record.created = now();
  record.waitLimit = _waitLimit;

  // Descending wait limits, arrival order among equals; the message on screen stays first.
  auto place = messages_.begin();
  if (messageShown_ && place != messages_.end()) ++place;
  while (place != messages_.end() && place->waitLimit >= record.waitLimit) ++place;
  const int id = record.id;
  if (record.objective) addObjective(record);
  queueMessage(place, std::move(record));
  return id;
}

wstring_c hud_c::wrapText(const wstring_c& _text, int _panel, int _style)
{
  if (_panel < 0 || _panel >= int(panels_.size()) || _style < 0 || _style >= int(textStyles_.size())) return _text;
  const hud_panel_c& panel = panels_[_panel];
  const int font = textStyles_[_style].font;
  if (font < 0 || font >= int(fonts_.size())) return _text;
  screen_text_c& drawer = *fonts_[font];
  const auto fits = [&](const std::u16string& _line) {
    return drawer.getWidth(_line) + (1.0f - panel.extent.x) + panel.position.x <= WRAP_LIMIT;
  };
  if (fits(_text)) return _text;

  wstring_c wrapped = _text;
  size_t lineStart = 0;
  size_t wordStart = 0;
  while (wordStart <= wrapped.size()) {
    size_t wordEnd = wrapped.find(u' ', wordStart);
    if (wordEnd == std::u16string::npos) wordEnd = wrapped.size();
    // The first word of a line stays on it, however wide.
    if (wordStart > lineStart && !fits(wrapped.substr(lineStart, wordEnd - lineStart))) {
      wrapped[wordStart - 1] = u'\n';
      lineStart = wordStart;
    }
    if (wordEnd >= wrapped.size()) break;
    wordStart = wordEnd + 1;
  }
  return wrapped;
}

void hud_c::clearCurrentMessages()
{
  for (auto it = messages_.begin(); it != messages_.end();) {
    if (it->start == 0.0 || it->keep) {
      ++it;
      continue;
    }
    if (it == messages_.begin() && messageShown_) {
      // The speech of the message on screen plays on.
      messageShown_ = false;
      headIndex_ = -1;
    }
    it = dropMessage(it);
  }
}

void hud_c::removeObjective(int _id)
{
  const auto objective =
      std::find_if(objectives_.begin(), objectives_.end(), [&](const hud_message_c& _m) { return _m.id == _id; });
  if (objective != objectives_.end()) dropObjective(objective);
  auto from = messages_.begin();
  if (messageShown_ && from != messages_.end()) ++from;
  const auto queued = std::find_if(from, messages_.end(), [&](const hud_message_c& _m) { return _m.id == _id; });
  if (queued != messages_.end()) dropMessage(queued);
}

void hud_c::removeAllObjectives()
{
  objectives_.clear();
  objectiveBytes_ = 0;
}

void hud_c::repeatObjectives(bool _force)
{
  if (level_.getTickCount() < FIRST_REPEAT_TICK) return;
  if (messageShown_ && !_force) return;
  for (const hud_message_c& objective : objectives_) {
    if (!queueHasRoom("repeatObjectives", messageBytes(objective))) return;
    queueMessage(messages_.end(), objective);
  }
}

void hud_c::setSpeechGain(sound_source_c& _source, float _gain)
{
  const app_c* app = app_c::getInstance();
  _source.setGain(_gain * (app ? app->getSpeechVolume() : 1.0f));
}

void hud_c::updateMessages()
{
  if (level_.getTickCount() < FIRST_MESSAGE_TICK || messages_.empty()) return;
  const double time = now();

  // Waiting messages past their wait limit are dropped.
  auto waiting = messages_.begin();
  if (messageShown_) ++waiting;
  while (waiting != messages_.end()) {
    if (time >= waiting->created + waiting->waitLimit)
      waiting = dropMessage(waiting);
    else
      ++waiting;
  }
  if (messages_.empty()) {
    messageShown_ = false;
    return;
  }

  if (fadingSpeech_) {
    const double faded = time - fadeStart_;
    if (faded > SPEECH_FADE)
      fadingSpeech_.reset();
    else
      setSpeechGain(*fadingSpeech_, float(1.0 - faded));
  }

  if (messageShown_) {
    hud_message_c& shown = messages_.front();
    if (time >= shown.start + shown.duration) {
      messageShown_ = false;
      headIndex_ = -1;
      // A message's end event is scheduled like a script's; one the level refuses (its bounds) is
      // named on the error stream and the message ends all the same.
      if (!shown.onEnd.empty()) {
        try {
          level_.timeEvent(shown.onEnd.c_str(), 0.0, 0);
        } catch (const std::exception& _refused) {
          std::cerr << _refused.what() << std::endl;
        }
      }
      dropMessage(messages_.begin());
      return;
    }
  } else {
    for (hud_message_c& queued : messages_) queued.start = -1.0;
    hud_message_c& shown = messages_.front();
    messageShown_ = true;
    shown.start = time;
    headIndex_ = -1;
    if (shown.head != 0) {
      headStart_ = 0.0;
      headIndex_ = shown.head - 1;
      headDuration_ = shown.duration;
    }
    startSpeech(shown, time);
  }

  if (headIndex_ >= 0 && headIndex_ < countHeads()) {
    if (headStart_ == 0.0) headStart_ = time;
    if (heads_[headIndex_]) heads_[headIndex_]->setTime(float(time));
    if (time > headStart_ + headDuration_) headIndex_ = -1;
  }
}

void hud_c::startSpeech(const hud_message_c& _message, double _now)
{
  if (speech_) {
    fadingSpeech_ = std::move(speech_);
    fadeStart_ = _now;
  }
  app_c* app = app_c::getInstance();
  if (!app || !app->getSoundSystem() || !app->getEnvironment() || _message.speech.empty()) return;
  // A file that cannot be read gives a silent source, never an exception.
  auto source = std::make_unique<sound_source_c>(_message.speech, true, true);
  source->setPriority(1.0f);
  if (!app->getEnvironment()->addSource(source.get())) return;
  setSpeechGain(*source, 1.0f);
  source->play();
  speech_ = std::move(source);
}

void hud_c::pauseSpeech()
{
  if (speech_) speech_->pause();
  if (fadingSpeech_) fadingSpeech_->pause();
}

void hud_c::resumeSpeech()
{
  if (speech_) {
    setSpeechGain(*speech_, 1.0f);
    speech_->resume();
  }
  if (fadingSpeech_) fadingSpeech_->resume();
}

void hud_c::releaseSounds()
{
  for (sound_source_c* source : {speech_.get(), fadingSpeech_.get()})
    if (source && source->getRoom()) source->getRoom()->removeSource(source);
}

void hud_c::renderMessage()
{
  if (!messageShown_ || messages_.empty()) return;
  if (headIndex_ >= 0 && headIndex_ < countHeads() && heads_[headIndex_])
    heads_[headIndex_]->render(heads_[headIndex_]->getCamera(0));
  const hud_message_c& shown = messages_.front();
  if (shown.panel >= 0 && shown.panel < int(panels_.size())) drawMessageText(shown, panels_[shown.panel]);
}

void hud_c::drawMessageText(const hud_message_c& _message, const hud_panel_c& _panel)
{
  if (_message.text.empty() || _message.text[0] == u'-') return;
  if (_message.style < 0 || _message.style >= int(textStyles_.size())) return;
  const double time = now();
  double fade = 1.0;
  if (time <= _message.start + MESSAGE_FADE)
    fade = (time - _message.start) / MESSAGE_FADE;
  else if (time >= _message.start + _message.duration - MESSAGE_FADE)
    fade = (_message.start + _message.duration - time) / MESSAGE_FADE;

  const hud_text_style_c& style = textStyles_[_message.style];
  if (style.font < 0 || style.font >= int(fonts_.size())) return;
  screen_text_c& drawer = *fonts_[style.font];
  drawer.color = colorAlternate_ ? style.alternateColor : style.color;
  drawer.opacity = clamp01(float(style.opacity * fade));
  drawer.shadowColor = style.shadowColor;
  drawer.shadowOpacity = clamp01(float(style.shadowOpacity * fade));
  drawer.shadowOffset = std::min(std::max(style.shadowOffset, MIN_SHADOW_OFFSET), 1.0f);
  drawer.draw(_message.text, _panel.position.x, _panel.position.y);
}
