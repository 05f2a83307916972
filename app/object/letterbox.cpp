/*
 * Fits the largest centred 4:3 rectangle into a window, rounds its edges to whole pixels and
 * returns them as fractions of the window.
 */
#include "app/object/letterbox.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double pictureAspect = 4.0 / 3.0;
constexpr double aspectTolerance = 0.0001;
}  // namespace

letterbox_s computeLetterbox(int _width, int _height) {
  letterbox_s box;
  if (_width <= 0 || _height <= 0) return box;
  const double w = _width;
  const double h = _height;
  const double aspect = w / h;
  if (std::fabs(pictureAspect - aspect) <= aspectTolerance) return box;
  if (aspect < pictureAspect) {
    // A window of 1000 x 1000 needs 750 rows: y0 is 125 and y1 is 875, so y is 0.125 and height
    // 0.75.
    const double rows = 0.75 * w;
    const double y0 = std::max(0.0, std::round((h - rows) / 2.0));
    const double y1 = std::min(h, std::round(y0 + rows));
    box.y = float(y0 / h);
    box.height = float((y1 - y0) / h);
  } else {
    // At 1920 x 1080 the picture takes 1440 columns, from 240 to 1680: x is 0.125 and width 0.75.
    const double columns = h * pictureAspect;
    const double x0 = std::max(0.0, std::round((w - columns) / 2.0));
    const double x1 = std::min(w, std::round(x0 + columns));
    box.x = float(x0 / w);
    box.width = float((x1 - x0) / w);
  }
  return box;
}
