/*
 * Operates and draws a slider whose thumb offset is kept in track pixels, in position_; the value
 * between minimum and maximum is worked out from it when asked for. Arrow steps go through
 * setPosition(), a drag writes position_ itself, and both end in valueChanged(), which runs the
 * value script. mouseMove() leaves the hover flags and track coordinate that mouseDown() judges a
 * press by, and update() repeats a held arrow. Changes only mark the picture dirty; draw() has
 * render() rebuild it from the skin's cells and then shows the texture.
 */
#include "ui/gui/slider.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/mem_fs.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "render/image/image.h"
#include "render/image/shared_image.h"
#include "render/renderer.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/slider_skin.h"
#include "ui/gui/widget_texts.h"
#include "ui/gui/widget_types.h"

using namespace control_drawing;

const char* const slider_c::POS_CHANGE_EVENT = "On PosChange";
const char* const slider_c::POS_GLOBAL = "e_Pos";
const char* const slider_c::TEXTURE_NAME = "(slider)";
const char* const slider_c::BUILT_IN_SKIN_NAME_FORMAT = "0,%u";

namespace {

// Sets e_Pos to a number, or to nil, inside a protected call: running out of memory is then an
// error to report and not a panic.
struct pos_global_s {
  // False stands for nil; the value is then not read.
  bool set;
  double value;
};

int setPosGlobal(lua_State* _state) {
  // lua_cpcall hands its pointer over as a light userdata, the only argument on the stack.
  const pos_global_s* global = static_cast<const pos_global_s*>(lua_touserdata(_state, 1));
  if (global->set) {
    lua_pushnumber(_state, global->value);
  } else {
    lua_pushnil(_state);
  }
  lua_setglobal(_state, slider_c::POS_GLOBAL);
  return 0;
}

void setPosGlobal(lua_State* _state, bool _set, double _value) {
  pos_global_s global{_set, _value};
  // On failure Lua leaves one error value on the stack, which is popped below; on success it
  // leaves nothing. The message is null when the error value is neither a string nor a number.
  if (lua_cpcall(_state, setPosGlobal, &global) != 0) {
    const char* message = lua_tostring(_state, -1);
    menuScriptErrorLines().tell(message ? toldText(message, TOLD_LINE_BYTES) : "e_Pos could not be set");
    lua_pop(_state, 1);
  }
}

// A skin pixel as B, G, R, A bytes; alpha 255 for a skin without alpha. Pixels outside the skin
// (a skin of another size) read as transparent black.
uint32_t skinPixel(const image_c& _skin, int _cell, int _x, int _y) {
  // The cells lie side by side in one row, so the cell number only shifts x.
  const int x = _cell * slider_c::CELL_SIZE + _x;
  if (x < 0 || _y < 0 || x >= _skin.getWidth() || _y >= _skin.getHeight() || !_skin.getPixels() ||
      _skin.getBitsPerPixel() != 32)
    return 0;
  uint32_t pixel;
  // memcpy reads the four bytes without asking anything of the alignment of the row.
  std::memcpy(&pixel, _skin.getPixels() + size_t(_y) * _skin.getRowSize() + size_t(x) * 4, 4);
  if (!_skin.hasAlpha()) pixel |= 0xFF000000u;
  return pixel;
}

// The thumb's pixel over the track's: each channel, alpha included, mixed by the thumb's alpha
// (a weight of alpha + 1 from 128 up, so that 255 covers fully).
uint32_t blendOver(uint32_t _thumb, uint32_t _track) {
  const uint32_t a = _thumb >> 24;
  // The extra 1 makes alpha 255 weigh 256, which yields the thumb's channel exactly, while alpha 0
  // keeps the track's. With alpha 128, a thumb channel of 200 over 100 gives (200 * 129 + 100 *
  // 127) / 256 = 150. The weights sum to 256, so no channel exceeds 255 and spills into the next.
  const uint32_t weight = a >= 128 ? a + 1 : a;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = (_thumb >> shift) & 0xFF, d = (_track >> shift) & 0xFF;
    result |= ((s * weight + d * (256 - weight)) / 256) << shift;
  }
  return result;
}

}  // namespace

slider_c::slider_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : widget_c(_name, _page, _parent), timer_(new timer_c()) {}

// Copies the look and the value but not the interaction: hovering, pressed arrows, a drag and the
// rendered picture stay with the source, and the clone gets its own timer.
slider_c::slider_c(const slider_c& _source, gui_page_c* _page, widget_c* _parent)
    : widget_c(_source, _page, _parent),
      autoSize_(_source.autoSize_),
      style_(_source.style_),
      skin_(_source.skin_),
      skinName_(_source.skinName_),
      sliderSize_(_source.sliderSize_),
      position_(_source.position_),
      minimum_(_source.minimum_),
      maximum_(_source.maximum_),
      timer_(new timer_c()) {}

slider_c::~slider_c() = default;

const char* slider_c::getClassName() const { return "slider_c"; }

uint32_t slider_c::getTypeId() const { return makeWidgetTypeId("SLDR"); }

widget_c* slider_c::clone(gui_page_c* _page, widget_c* _parent) const { return new slider_c(*this, _page, _parent); }

void slider_c::setRect(int _left, int _top, int _right, int _bottom) {
  if (autoSize_) {
    // The direction comes from the rectangle passed in, before it is changed; a square counts as
    // vertical. The side across the track then becomes one cell.
    const bool horizontal = int64_t(_bottom) - _top < int64_t(_right) - _left;
    if (horizontal) {
      _bottom = saturate(int64_t(_top) + CELL_SIZE);
    } else {
      _right = saturate(int64_t(_left) + CELL_SIZE);
    }
  }
  widget_c::setRect(_left, _top, _right, _bottom);
}

void slider_c::setStyle(int _style) {
  // Keeps the two low bits, so 5 is stored as 1.
  const int style = _style & 3;
  if (style == style_) return;
  style_ = style;
  dirty_ = true;
}

void slider_c::setSliderSize(double _fraction) {
  const double size = std::isnan(_fraction) ? 0.0 : std::max(0.0, std::min(_fraction, 1.0));
  if (size == sliderSize_) return;
  sliderSize_ = size;
  dirty_ = true;
}

void slider_c::setImage(const char* _path) {
  // The old skin goes first, so an empty path leaves none and the next rendering falls back
  // through getSkin().
  skin_.reset();
  skinName_.clear();
  if (_path && *_path) {
    const shared_image_c image(_path, SKIN_WIDTH, SKIN_HEIGHT, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8);
    skin_ = image.getSharedImage();
    skinName_ = image.getName();
  }
  dirty_ = true;
}

boost::shared_ptr<const image_c> slider_c::getBuiltInSkin() {
  // Built on the first call and shared by later ones; the language makes this initialisation run
  // once even with several threads.
  static const boost::shared_ptr<const image_c> skin = [] {
    boost::shared_ptr<image_c> image(new image_c());
    try {
      mem_fs_c block(SLIDER_SKIN_BMP, SLIDER_SKIN_BMP_SIZE);
      const string_c name = formatString(BUILT_IN_SKIN_NAME_FORMAT, unsigned(SLIDER_SKIN_BMP_SIZE));
      ibuf_file_c file(name.c_str(), &block);
      image->load(file);
      // skinPixel() reads only 32-bit pixels, so another format is converted here.
      if (image->getFormat() != FORMAT_X8R8G8B8) image->changeFormat(FORMAT_X8R8G8B8, 1.0f);
    } catch (const std::exception& e) {
      // Never expected of the program's own bytes; a plain grey strip keeps sliders usable.
      std::clog << e.what() << '\n';
      image->create(SKIN_WIDTH, SKIN_HEIGHT, FORMAT_X8R8G8B8);
      image->fill(bgra_c(128, 128, 128, 255));
    }
    return boost::shared_ptr<const image_c>(image);
  }();
  return skin;
}

const image_c& slider_c::getSkin() {
  // The application's default is adopted on first need and then kept as this slider's own skin.
  // The built-in one is not stored, so a default set later is still found at the next rendering.
  if (!skin_) {
    const shared_image_c* fallback = getApplication()->getDefaultSliderImage();
    if (fallback) {
      skin_ = fallback->getSharedImage();
      skinName_ = fallback->getName();
    }
  }
  if (skin_) return *skin_;
  return *getBuiltInSkin();
}

int slider_c::getLongSide() const { return std::max(getWidth(), getHeight()); }

// Splits the long side into arrows, corner and track. A side of 10 cells with arrows and corner
// leaves a track of 7 cells; a slider size of 0.5 makes the thumb 3.5 cells and leaves 3.5 free.
// Track and thumb never fall below one cell, even when the widget is shorter.
slider_c::lengths_s slider_c::lengthsFor(int _long) const {
  lengths_s l;
  int64_t track = _long;
  if (style_ & STYLE_ARROWS) track -= 2 * CELL_SIZE;
  if (style_ & STYLE_CORNER) track -= CELL_SIZE;
  l.track = int(std::max<int64_t>(track, CELL_SIZE));
  l.thumb = std::max(roundToInt(sliderSize_ * l.track), CELL_SIZE);
  l.free = std::max(0, l.track - l.thumb);
  return l;
}

int slider_c::getTrackLength() const { return lengthsFor(getLongSide()).track; }

int slider_c::getThumbLength() const { return lengthsFor(getLongSide()).thumb; }

int slider_c::getFreeTrack() const { return lengthsFor(getLongSide()).free; }

double slider_c::fraction() const {
  const int free = getFreeTrack();
  // A thumb that fills the track leaves nothing to divide by, and the slider then stands at its
  // minimum.
  return free < 1 ? 0.0 : position_ / free;
}

int slider_c::getPosition() const {
  if (minimum_ >= maximum_) return minimum_;
  // Subtracted as doubles, since the difference of two ints may not fit an int.
  const double range = double(maximum_) - double(minimum_);
  // With a range of 10 to 110 and the thumb at 30 of 60 free pixels, this is 0.5 * 100 + 10 = 60.
  return saturate(int64_t(roundToInt(fraction() * range)) + minimum_);
}

void slider_c::setRelativePosition(double _fraction) {
  if (fraction() == _fraction) return;
  const double free = getFreeTrack();
  // Turns the fraction into track pixels: 0.25 of 200 free pixels is 50. The next line holds it
  // within the free track, so callers may pass fractions below 0 or above 1.
  const double wanted = std::isnan(_fraction) ? 0.0 : free * _fraction;
  position_ = std::max(0.0, std::min(wanted, free));
  dirty_ = true;
  valueChanged();
}

void slider_c::setPosition(int _value) {
  if (minimum_ < maximum_) {
    // The value 35 in a range of 10 to 110 becomes 0.25. An empty or reversed range would divide
    // by zero or flip the direction, so it goes to 0 instead.
    setRelativePosition((double(_value) - minimum_) / (double(maximum_) - minimum_));
  } else {
    setRelativePosition(0.0);
  }
}

void slider_c::valueChanged() {
  gui_application_c* application = getApplication();
  // Values set while the application is not started or the slider is inactive are kept, but run no
  // script.
  if (!application->isStarted() || !isActive()) return;
  lua_State* state = application->getScriptState();
  setPosGlobal(state, true, double(getPosition()));
  // The script may change this slider's scripts: run a copy.
  const string_c script = getScript(EVENT_VALUE);
  application->runEventScript(getName().c_str(), POS_CHANGE_EVENT, script.c_str());
  // Back to nil, so that scripts run later do not see this slider's position.
  setPosGlobal(state, false, 0.0);
}

void slider_c::setRepeatCounter(const timer_counter_c& _counter) {
  timer_.reset(new timer_c(_counter));
  // The start time was measured on the old timer and means nothing on the new one.
  repeatStart_ = 0.0;
}

void slider_c::restartRepeat() { repeatStart_ = timer_->getSeconds(); }

double slider_c::repeatElapsed() { return timer_->getSeconds() - repeatStart_; }

void slider_c::step(int _arrow, int _count) {
  // Arrow 0 decreases and arrow 1 increases. The sum is made in 64 bits, since a value near the
  // int limits could overflow; setPosition() then holds it within the range.
  const int64_t value = int64_t(getPosition()) + (_arrow == 0 ? -int64_t(_count) : int64_t(_count));
  setPosition(saturate(value));
}

bool slider_c::mouseMove(int _x, int _y) {
  const bool hit = widget_c::mouseMove(_x, _y);
  int px = _x, py = _y;
  toPage(px, py);
  // Hovering is worked out afresh on each move, so leaving the widget clears both flags.
  arrowHovered_[0] = arrowHovered_[1] = false;
  int64_t coordinate = isHorizontal() ? int64_t(px) - getAbsoluteX() : int64_t(py) - getAbsoluteY();

  if (style_ & STYLE_ARROWS) {
    const int64_t length = getLongSide();
    if (hit) {
      if (coordinate < CELL_SIZE) {
        arrowHovered_[0] = true;
      } else if (!(style_ & STYLE_CORNER)) {
        arrowHovered_[1] = coordinate >= length - CELL_SIZE;
      } else {
        // The corner takes the last cell, which puts the increase arrow in the last but one.
        arrowHovered_[1] = coordinate >= length - 2 * CELL_SIZE && coordinate < length - CELL_SIZE;
      }
    }
    coordinate -= CELL_SIZE;  // from the end of the decrease arrow
  }
  // Kept for mouseDown(), which is told the button but no position. Over the decrease arrow it is
  // negative, so a press there cannot grab the thumb.
  trackCoordinate_ = saturate(coordinate);

  for (int i = 0; i < 2; ++i) {
    // Sliding off a pressed arrow ends the press; coming back does not resume it, as only
    // mouseDown() sets the flag.
    if (arrowPressed_[i] && !arrowHovered_[i]) {
      arrowPressed_[i] = false;
      dirty_ = true;
    }
  }

  // Does not ask for a hit, so a drag goes on while the mouse is outside the slider.
  if (isDragging()) {
    const int wanted = saturate(int64_t(trackCoordinate_) - dragOffset_);
    const int position = std::max(0, std::min(wanted, getFreeTrack()));
    // Compared in whole pixels, so a fractional position left by setPosition() survives until the
    // thumb really moves.
    if (position != roundToInt(position_)) {
      position_ = position;
      dirty_ = true;
      valueChanged();
    }
  }
  return hit;
}

void slider_c::mouseDown(int _button) {
  widget_c::mouseDown(_button);
  if (_button != LEFT_BUTTON || !isHovered() || isDragging()) return;

  const int start = roundToInt(position_);
  // Remembers where in the thumb it was grabbed: a press at 47 on a thumb starting at 40 stores 7,
  // and mouseMove() subtracts it so that the thumb does not jump. A press on the bare track grabs
  // nothing.
  if (trackCoordinate_ >= start && int64_t(trackCoordinate_) < int64_t(start) + getThumbLength())
    dragOffset_ = trackCoordinate_ - start;

  for (int i = 0; i < 2; ++i) {
    if (!arrowHovered_[i] || arrowPressed_[i]) continue;
    arrowPressed_[i] = true;
    dirty_ = true;
    step(i, 1);
    // The delay counts from the end of the step, so a slow value event does not eat into it.
    restartRepeat();
    const double delay = getApplication()->getKeyRepeatDelay(), rate = getApplication()->getKeyRepeatRate();
    // The first wait is never shorter than one repeat: a delay of 0.5 at rate 10 waits 0.5, a
    // delay of 0.05 waits 0.1. Without a positive rate update() does not repeat at all.
    repeatInterval_ = rate > 0.0 ? std::max(delay, 1.0 / rate) : delay;
  }
}

void slider_c::mouseUp(int _button) {
  widget_c::mouseUp(_button);
  if (_button != LEFT_BUTTON) return;
  // Ends the drag wherever the button is released, over the slider or not.
  dragOffset_ = NOT_DRAGGING;
  for (int i = 0; i < 2; ++i) {
    if (arrowHovered_[i] && arrowPressed_[i]) {
      arrowPressed_[i] = false;
      dirty_ = true;
    }
  }
}

void slider_c::update() {
  // Sliders have no children to update.
  const double rate = getApplication()->getKeyRepeatRate();
  for (int i = 0; i < 2; ++i) {
    // Also keeps the divisions by the rate below from meeting zero.
    if (!arrowPressed_[i] || !(rate > 0.0)) continue;
    const double elapsed = repeatElapsed();
    if (elapsed < repeatInterval_) continue;
    // The first expiry, at the key-repeat delay, only starts the repeat phase; then slow frames
    // make several steps at once. The timer restarts after the step and its value event.
    if (repeatInterval_ == 1.0 / rate) step(i, roundToInt(rate * elapsed));
    restartRepeat();
    // The same expression as in the test above, so the exact comparison recognises the repeat
    // phase. At rate 10, 0.32 seconds since the last restart then make 3 steps.
    repeatInterval_ = 1.0 / rate;
  }
}

void slider_c::draw() {
  renderer_c* renderer = renderer_c::getCurrent();
  const float opacity = getOpacity();
  if (!renderer || !isVisible() || !(opacity > 0.0f)) return;

  const bool horizontal = isHorizontal();
  int width = std::max(getWidth(), CELL_SIZE), height = std::max(getHeight(), CELL_SIZE);
  // The shortest picture with room for the arrows, the corner and one cell of track: four cells
  // with both styles. A smaller widget is drawn larger than its rectangle rather than with
  // overlapping parts.
  int minimumLong = CELL_SIZE;
  if (style_ & STYLE_ARROWS) minimumLong += 2 * CELL_SIZE;
  if (style_ & STYLE_CORNER) minimumLong += CELL_SIZE;
  if (horizontal) {
    width = std::max(width, minimumLong);
  } else {
    height = std::max(height, minimumLong);
  }

  // Must come before the texture is fetched, since it may make the texture or, when the budget
  // refuses the size, drop it.
  render(width, height);
  if (texture_res_c* texture = renderImage_.get()) {
    const int left = getAbsoluteX(), top = getAbsoluteY();
    const screen_rect_s rect =
        toScreen(*this, left, top, saturate(int64_t(left) + width), saturate(int64_t(top) + height));
    renderer->drawTexturedRect(texture, rect.x, rect.y, rect.width, rect.height, opacity, false, false, true);
  }
  widget_c::draw();
}

void slider_c::render(int _width, int _height) {
  image_c* image = renderImage_.begin(_width, _height, dirty_);
  if (!image) return;
  image_c& target = *image;
  // The image is reused, and arrow and corner cells cover only one cell across, so a thicker
  // slider needs the rest cleared to transparent.
  target.fill(bgra_c(0, 0, 0, 0));
  uint8_t* pixels = target.getPixels();
  if (!pixels) return;
  const size_t stride = target.getRowSize();

  const image_c& skin = getSkin();
  const bool horizontal = isHorizontal();
  const int length = horizontal ? _width : _height, across = horizontal ? _height : _width;
  // Pixels are addressed along and across the track; cells are read the same way, so one
  // drawing serves both directions.
  auto at = [&](int _along, int _across) -> uint32_t* {
    // Swaps the axes for a vertical slider and returns null outside the image, which spares the
    // loops below any clipping.
    const int x = horizontal ? _along : _across, y = horizontal ? _across : _along;
    if (x < 0 || y < 0 || x >= _width || y >= _height) return nullptr;
    return reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride + size_t(x) * 4);
  };
  auto cellPixel = [&](int _cell, int _along, int _across) {
    return horizontal ? skinPixel(skin, _cell, _along, _across) : skinPixel(skin, _cell, _across, _along);
  };
  auto copyCell = [&](int _cell, int _start) {
    for (int a = 0; a < CELL_SIZE; ++a)
      for (int c = 0; c < CELL_SIZE; ++c)
        if (uint32_t* p = at(_start + a, c)) *p = cellPixel(_cell, a, c);
  };

  const bool arrows = style_ & STYLE_ARROWS, corner = style_ & STYLE_CORNER;
  if (arrows) {
    const int decrease = horizontal ? CELL_LEFT : CELL_UP, increase = horizontal ? CELL_RIGHT : CELL_DOWN;
    // The pressed look of an arrow is the cell right after its normal one.
    copyCell(decrease + (arrowPressed_[0] ? 1 : 0), 0);
    copyCell(increase + (arrowPressed_[1] ? 1 : 0), length - (corner ? 2 : 1) * CELL_SIZE);
  }
  if (corner) copyCell(CELL_CORNER, length - CELL_SIZE);

  const int trackStart = arrows ? CELL_SIZE : 0;
  const int trackEnd = length - (arrows ? CELL_SIZE : 0) - (corner ? CELL_SIZE : 0);
  const int trackCell = horizontal ? CELL_HORIZONTAL_TRACK : CELL_VERTICAL_TRACK;
  // The track cell is repeated in both directions, counted from the start of the track so that the
  // pattern does not depend on the arrows.
  for (int a = trackStart; a < trackEnd; ++a)
    for (int c = 0; c < across; ++c)
      if (uint32_t* p = at(a, c)) *p = cellPixel(trackCell, (a - trackStart) % CELL_SIZE, c % CELL_SIZE);

  // The stored position is not rescaled when the thumb grows or the track shrinks, so it may lie
  // past the free track (a list scrolled down whose rows then fit keeps it under a full-length
  // thumb): the thumb is shown at the end of its track then, never over the arrow or the corner.
  const lengths_s lengths = lengthsFor(length);
  const int thumbStart = trackStart + std::min(roundToInt(position_), lengths.free);
  const int thumbCell = horizontal ? CELL_HORIZONTAL_THUMB : CELL_VERTICAL_THUMB;
  const int half = CELL_SIZE / 2;
  for (int k = 0; k < lengths.thumb; ++k) {
    int cell = 0, along = 0;
    // A thumb of exactly one cell has a cell of its own. A longer one takes half a cell from each
    // end piece and repeats the middle piece between them.
    if (lengths.thumb == CELL_SIZE) {
      cell = horizontal ? CELL_HORIZONTAL_THUMB_16 : CELL_VERTICAL_THUMB_16;
      along = k;
    } else if (k < half) {
      cell = thumbCell, along = k;
    } else if (k >= lengths.thumb - half) {
      // Counts back from the thumb's end, so that its last pixel is the last of the end cell. With
      // a cell of 16 and a thumb of 40, k from 32 to 39 reads pixels 8 to 15.
      cell = thumbCell + 2, along = CELL_SIZE - (lengths.thumb - k);
    } else {
      cell = thumbCell + 1, along = (k - half) % CELL_SIZE;
    }
    // Blends with the pixel already in the image, so the track must be drawn before the thumb.
    for (int c = 0; c < across; ++c)
      if (uint32_t* p = at(thumbStart + k, c)) *p = blendOver(cellPixel(cell, along, c % CELL_SIZE), *p);
  }

  renderImage_.finish();
  // Cleared only after a finished rendering; the early returns above leave the mark for the next
  // draw().
  dirty_ = false;
}
