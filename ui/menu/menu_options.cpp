// The options of the menu pages: the user settings of the application object read and changed as
// the pages show them, the display-mode chooser and the pending display and sound apply.
#include "ui/menu/game_menu.h"

void game_menu_c::setGamma(float) {}
float game_menu_c::getGamma() const { return 0; }
void game_menu_c::setFCP(float) {}
float game_menu_c::getFCP() const { return 0; }
void game_menu_c::setTreesDist(float) {}
float game_menu_c::getTreesDist() const { return 0; }
void game_menu_c::setObjectsLOD(int) {}
int game_menu_c::getObjectsLOD() const { return 0; }
void game_menu_c::setTexturesLOD(int) {}
int game_menu_c::getTexturesLOD() const { return 0; }
void game_menu_c::setWaterLOD(int) {}
int game_menu_c::getWaterLOD() const { return 0; }
void game_menu_c::setTerrainLOD(int) {}
int game_menu_c::getTerrainLOD() const { return 0; }
void game_menu_c::setMusicVolume(float) {}
float game_menu_c::getMusicVolume() const { return 0; }
void game_menu_c::setSoundsVolume(float) {}
float game_menu_c::getSoundsVolume() const { return 0; }
void game_menu_c::setSpeechVolume(float) {}
float game_menu_c::getSpeechVolume() const { return 0; }
void game_menu_c::setVerticalSync(bool) {}
bool game_menu_c::getVerticalSync() const { return false; }
void game_menu_c::setBerserk(bool) {}
bool game_menu_c::getBerserk() const { return false; }
void game_menu_c::setGlow(bool) {}
bool game_menu_c::getGlow() const { return false; }
void game_menu_c::setBlur(bool) {}
bool game_menu_c::getBlur() const { return false; }
void game_menu_c::setHeat(bool) {}
bool game_menu_c::getHeat() const { return false; }
void game_menu_c::setShadows(bool) {}
bool game_menu_c::getShadows() const { return false; }
void game_menu_c::setAntialias(int) {}
int game_menu_c::getAntialias() const { return 0; }
void game_menu_c::setWeaponCamera(bool) {}
bool game_menu_c::getWeaponCamera() const { return false; }
void game_menu_c::setMouseSensitivity(float) {}
float game_menu_c::getMouseSensitivity() const { return 0; }
void game_menu_c::setFlipX(bool) {}
bool game_menu_c::getFlipX() const { return false; }
void game_menu_c::setFlipY(bool) {}
bool game_menu_c::getFlipY() const { return false; }
void game_menu_c::setSteersMode(int, bool) {}
int game_menu_c::getSteersMode() const { return 0; }
bool game_menu_c::getSteersSMC() const { return false; }
bool game_menu_c::isSystemOpenAL() const { return false; }
void game_menu_c::setOpenAL(int) {}
bool game_menu_c::isOpenALchanged() const { return false; }

void game_menu_c::setupVideoModeChooser(const char*) {}
int game_menu_c::getCurrentVideoMode() const { return -1; }
void game_menu_c::changeVideoMode(int) {}
void game_menu_c::restoreVideoMode() {}
void game_menu_c::changeSpecialSettings(const char*) {}
void game_menu_c::setDefaultOptions(bool) {}
void game_menu_c::saveOptions() {}
void game_menu_c::setDefaultActions() {}
void game_menu_c::saveActions() {}
void game_menu_c::setSpeechGain(sound_source_c&, float) {}
void game_menu_c::applyPendingSettings() {}
