#pragma once
// What the script host needs of the application's loading bar. The application frame implements
// the sink and installs it; until then (and whenever no sink is installed) progress goes nowhere,
// as it does while no loading bar is shown.

class loading_progress_c {
public:
  virtual ~loading_progress_c();
  // Adds to the progress of the loading bar being shown; does nothing when none is shown.
  virtual void addLoadingProgress(float _amount) = 0;

  // The installed sink, or null.
  static loading_progress_c* getCurrent();
  // Installs a sink (null removes it). The sink is not owned.
  static void setCurrent(loading_progress_c* _sink);
};

// Adds to the installed sink's progress; nothing when no sink is installed.
void addLoadingProgress(float _amount);
