#pragma once
// What the generated bindings of the pilot-profile script class call besides the manager's own
// operations.

#include "game/mission/profile/players.h"

// The pilot-profile manager while it holds a profile (nil to scripts otherwise).
players_c* playersInstance();
