#pragma once
// What the game asks of the operating system besides windows, input and sound: the local time
// and the user's folders.

#include <string>

struct local_time_s {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
};

// The local time now.
local_time_s getLocalTime();

// The seconds since 1970 of a local time (the operating system's reading of it); -1 when it
// names no time.
long long localTimeToSeconds(const local_time_s& _time);

// The user's documents folder: XDG_DOCUMENTS_DIR as "$XDG_CONFIG_HOME/user-dirs.dirs" sets it
// (else ~/.config/user-dirs.dirs), else the environment variable of that name, else
// "$HOME/Documents". The folder is created when missing. False when there is no home to start
// from or the folder cannot be made.
bool getDocumentsFolder(std::string& _folder);

// The user's settings folder: $XDG_CONFIG_HOME when it is an absolute path, else
// "$HOME/.config". Not created. False when there is no home.
bool getConfigFolder(std::string& _folder);
