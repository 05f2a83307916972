#pragma once
// The 4:3 picture inside a window of any shape: bars above and below a taller window, at the
// sides of a wider one.

struct letterbox_s {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

// The viewport as fractions of a window of _width x _height pixels. Rows and columns are whole
// pixels; a window of (nearly) 4:3 or without area gets the whole window.
letterbox_s computeLetterbox(int _width, int _height);
