#pragma once
// A horizontal or vertical track with a draggable thumb and optional arrows at both ends that
// step the value by one and repeat while held. Pages use it as a value control; list and text
// boxes make two of them their scroll bars. The thumb is held in track units and the value is
// derived from it through the range, so a new range leaves the thumb where it is. Its look is a
// skin: a strip of 19 cells of 16 x 16 pixels.

#include <boost/shared_ptr.hpp>
#include <climits>
#include <memory>
#include <string>

#include "app/clock/timer.h"
#include "ui/gui/render_image.h"
#include "ui/gui/widget.h"

class image_c;
class texture_res_c;

class slider_c : public widget_c {
public:
  enum style_e { STYLE_ARROWS = 1, STYLE_CORNER = 2 };
  // Skin cells.
  enum cell_e {
    CELL_UP = 0,            // and 1 pressed
    CELL_DOWN = 2,          // and 3 pressed
    CELL_LEFT = 4,          // and 5 pressed
    CELL_RIGHT = 6,         // and 7 pressed
    CELL_VERTICAL_THUMB = 8,     // start, middle, end
    CELL_VERTICAL_THUMB_16 = 11,
    CELL_HORIZONTAL_THUMB = 12,  // start, middle, end
    CELL_HORIZONTAL_THUMB_16 = 15,
    CELL_VERTICAL_TRACK = 16,
    CELL_HORIZONTAL_TRACK = 17,
    CELL_CORNER = 18,
  };
  static constexpr int CELL_SIZE = 16;
  static constexpr int SKIN_CELLS = 19;
  static constexpr int SKIN_WIDTH = 304;
  static constexpr int SKIN_HEIGHT = 16;
  static constexpr int NOT_DRAGGING = INT_MIN;
  // The largest side of the rendered slider; a longer one is not drawn.
  static constexpr int MAX_RENDER_SIDE = render_image_c::MAX_SIDE;
  // The value event "On PosChange", the global that carries the value to its script "e_Pos", the
  // texture source "(slider)", and the name of the built-in skin's byte range "0,%u".
  static const char* const POS_CHANGE_EVENT;
  static const char* const POS_GLOBAL;
  static const char* const TEXTURE_NAME;
  static const char* const BUILT_IN_SKIN_NAME_FORMAT;

  slider_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~slider_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  // With auto size the short side becomes 16.
  void setRect(int _left, int _top, int _right, int _bottom) override;
  bool mouseMove(int _x, int _y) override;
  void mouseUp(int _button) override;
  void mouseDown(int _button) override;
  void update() override;
  void draw() override;
  // Runs "On PosChange" with e_Pos set to the value, while the application is started and the
  // slider active.
  virtual void valueChanged();

  bool isAutoSize() const { return autoSize_; }
  void setAutoSize(bool _autoSize) { autoSize_ = _autoSize; }
  int getStyle() const { return style_; }
  void setStyle(int _style);
  double getSliderSize() const { return sliderSize_; }
  // The thumb's length as a fraction of the track, 0..1.
  void setSliderSize(double _fraction);
  // Skin from the shared cache at 304 x 16; an empty path removes it.
  void setImage(const char* _path);
  // The skin in use: its own, else the application's default (which it adopts), else the
  // built-in one.
  const image_c& getSkin();
  bool hasOwnSkin() const { return bool(skin_); }
  const std::string& getSkinName() const { return skinName_; }

  int getMinimum() const { return minimum_; }
  int getMaximum() const { return maximum_; }
  void setMinimum(int _minimum) { minimum_ = _minimum; }
  void setMaximum(int _maximum) { maximum_ = _maximum; }
  void setRange(int _minimum, int _maximum) {
    minimum_ = _minimum;
    maximum_ = _maximum;
  }
  // The value of the thumb's place; the minimum when the range is empty.
  int getPosition() const;
  void setPosition(int _value);
  void setRelativePosition(double _fraction);
  // The thumb's offset from the track's start, in track units.
  double getThumbPosition() const { return position_; }

  bool isHorizontal() const { return getHeight() < getWidth(); }
  // Lengths along the track in page units.
  int getLongSide() const;
  int getTrackLength() const;
  int getThumbLength() const;
  int getFreeTrack() const;

  bool isDragging() const { return dragOffset_ != NOT_DRAGGING; }
  // 0 the decrease arrow, 1 the increase arrow.
  bool isArrowHovered(int _arrow) const { return _arrow >= 0 && _arrow < 2 && arrowHovered_[_arrow]; }
  bool isArrowPressed(int _arrow) const { return _arrow >= 0 && _arrow < 2 && arrowPressed_[_arrow]; }

  // The rendered slider; null before the first drawing.
  texture_res_c* getTexture() const { return renderImage_.get(); }
  // Reads the repeat time from this counter from now on (tests drive it by hand).
  void setRepeatCounter(const timer_counter_c& _counter);

  // The built-in skin, decoded once and kept for the rest of the run.
  static boost::shared_ptr<const image_c> getBuiltInSkin();

protected:
  slider_c(const slider_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  struct lengths_s {
    int track, thumb, free;
  };
  lengths_s lengthsFor(int _long) const;
  double fraction() const;
  void step(int _arrow, int _count);
  void restartRepeat();
  double repeatElapsed();
  void render(int _width, int _height);

  bool autoSize_ = true;
  int style_ = 0;
  boost::shared_ptr<const image_c> skin_;
  std::string skinName_;
  double sliderSize_ = 0.0;
  double position_ = 0.0;
  int minimum_ = 0;
  int maximum_ = 100;
  render_image_c renderImage_{TEXTURE_NAME};
  bool dirty_ = true;
  int trackCoordinate_ = INT_MIN;
  int dragOffset_ = NOT_DRAGGING;
  bool arrowHovered_[2] = {false, false};
  bool arrowPressed_[2] = {false, false};
  std::unique_ptr<timer_c> timer_;
  double repeatStart_ = 0.0;
  double repeatInterval_ = 0.0;
};
