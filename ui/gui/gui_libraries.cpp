#include "ui/gui/gui_application.h"

// The script library of the pages (the tables of the application, its pages and its widgets)
// is not there yet: the state stays bare.
void registerGuiLibraries(lua_State*, gui_application_c*) {}
