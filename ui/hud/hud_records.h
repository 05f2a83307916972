#pragma once
// The small records of the heads-up display: text styles and panels from the hud script, the
// nodes of a weapon slot, and one queued message or objective.

#include <string>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class entity_c;

// How a message is drawn: which text drawer, its colours (normal and alternate set), opacity and
// shadow.
struct hud_text_style_c {
  int font = 0;
  color_c color{0, 0, 0};
  color_c alternateColor{0, 0, 0};
  float opacity = 0.0f;
  color_c shadowColor{0, 0, 0};
  float shadowOpacity = 0.0f;
  float shadowOffset = 0.0f;
};

// Where a message is drawn: the top-left corner in viewport fractions; extent.x is the right edge
// that wrapping keeps to (extent.y is not used).
struct hud_panel_c {
  vec2_c position{0, 0};
  vec2_c extent{0, 0};
};

// The nodes of one weapon slot in the heads-up model.
struct hud_weapon_nodes_c {
  entity_c* idle = nullptr;
  entity_c* selected = nullptr;
  entity_c* alternate = nullptr;
};

// One queued message or objective (copied by value between the queue and the objective list).
struct hud_message_c {
  int id = 0;
  // As displayed, already wrapped; a text beginning with '-' is never drawn.
  wstring_c text;
  int panel = 0;
  int style = 0;
  double duration = 0.0;
  // Game time it appeared; 0 never shown; -1 waiting when another message appeared.
  double start = 0.0;
  // Talking head, counted from 1; 0 none.
  int head = 0;
  std::string speech;
  bool objective = false;
  // clearCurrentMessages leaves it.
  bool keep = false;
  double created = 0.0;
  // How long it may wait; also the queue's ordering key.
  double waitLimit = 0.0;
  // The level script event scheduled when it leaves the screen; empty for none.
  std::string onEnd;
};
