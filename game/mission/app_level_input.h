#pragma once
// The level's input actions over the application object's action table; nothing while no
// application object exists.

#include "game/mission/level_bridges.h"

class app_level_input_c : public level_input_c {
public:
  void update(double _now) override;
  bool isPressed(int _slot) const override;
  void hold(int _slot) override;
  void flushAndDrain() override;
  void clearLook() override;
};
