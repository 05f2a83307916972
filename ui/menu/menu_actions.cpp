// The key-binding rows of the controls page: their labels, generated scripts, highlight, the
// start of a capture and the texts of a row's binding.
#include "ui/menu/game_menu.h"

game_menu_c::action_row_s game_menu_c::lookupActionRow(widget_c*) const { return action_row_s(); }
game_menu_c::action_row_s* game_menu_c::findActionRow(const char*) { return nullptr; }
void game_menu_c::setupAction(const char*, int) {}
void game_menu_c::setActionHighlight(const char*, bool) {}
void game_menu_c::defineAction(const char*) {}
void game_menu_c::refreshAction(const char*) {}
int game_menu_c::getAction(const char*) const { return -1; }
