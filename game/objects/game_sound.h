#pragma once
// The application's sound as the game's sound owners use it: whether there is a sound system,
// the master volume, and sources handed to the application's environment for mixing and taken
// back from it. A source left in the environment is deleted with it when the application
// releases its sound system, so owners take theirs back and delete them before that.

#include <memory>
#include <string>

class sound_source_c;

// Whether the application has a sound system (none without an application object).
bool hasGameSoundSystem();
// The application's sound volume setting (1 without an application object).
float getGameSoundVolume();
// A new source of the sound file, not yet handed over; null without a sound system. A missing,
// unreadable or refused file gives a silent source and one log line.
std::unique_ptr<sound_source_c> makeGameSoundSource(const std::string& _file, bool _ambient, bool _stream);
// Hands the source to the application's environment (nothing when it is already in a room or
// there is no environment).
void handToSoundSystem(sound_source_c& _source);
// Takes the source back from the room that holds it.
void takeBackFromSoundSystem(sound_source_c& _source);
