#pragma once
// The groups of generated demo data. Each group is one source file with one function writing its
// files through the data writer; a new group adds its function to the list in generators.cpp and
// its files to the outputs in CMakeLists.txt.

#include <vector>

class data_writer_c;

struct data_generator_s {
  const char* name;
  void (*generate)(data_writer_c& _writer);
};

const std::vector<data_generator_s>& dataGenerators();

// --- The groups.
// The hangar and its wreck, the explosion, hit-spark and smoke effects and their sounds.
void generateMilestoneA(data_writer_c& _writer);
// The background and button pictures of the menus and the menu music.
void generateMenus(data_writer_c& _writer);
// The loading scene, the heads-up display's frames scene, gunsights and target frames, and the
// demo fighter's heads-up model.
void generateInterface(data_writer_c& _writer);
// The demo level's scene files, terrain maps, ambient scene and the player's stand-in fighter.
void generateDemoLevel(data_writer_c& _writer);
// The engine loop of the player's fighter and its gear and flaps motors.
void generatePlayerFighter(data_writer_c& _writer);
// The soldier on foot: its model with the animation ranges and the passability map of its field.
void generateDemoSoldier(data_writer_c& _writer);
// The computer-flown demo jet with its launchers, and its wreck.
void generateDemoJet(data_writer_c& _writer);
// The dropped bomb and torpedo, the parachute with its opening canopy, the crate and pontoon it
// lands, the torpedo's wake and its sound.
void generateOrdnance(data_writer_c& _writer);
// The helicopter: its model with the slow and fast rotor nodes and the rotor's sound loop.
void generateDemoHelicopter(data_writer_c& _writer);
// The arena of network games: flat ground and the player's placement, no other unit.
void generateArenaLevel(data_writer_c& _writer);
