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
// The sky: the cloud sprites' atlas, a cloud mask, and the border's height image and wall texture.
void generateSky(data_writer_c& _writer);
// The patrol boat and the carrier with its lift and carriages, their wrecks and engine loops.
void generateDemoBoats(data_writer_c& _writer);
// The dogfight level's scene files: the player's placement over the demo terrain, its wingmen
// and the enemy jets.
void generateDogfightLevel(data_writer_c& _writer);
// The ground vehicle: its model with the gun turret and the cargo null, and the engine's sound loop.
void generateDemoVehicle(data_writer_c& _writer);
// The forest scenery: its terrain, forest, grass and garden scene file, the tree, grass and plant
// models and their maps.
void generateForestScenery(data_writer_c& _writer);
// The world level: land, beach and sea with its forest, grass, garden, airfield, road and walk paths,
// and the soldiers' passability map.
void generateWorldLevel(data_writer_c& _writer);
// The main menu's background scene with its camera path and waving flags, the lit scene of the
// plane preview and the spoken briefings' tones.
void generateMenuScene(data_writer_c& _writer);
// The arena of network games: flat ground and the player's placement, no other unit.
void generateArenaLevel(data_writer_c& _writer);
