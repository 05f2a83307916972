#pragma once
// The process-wide progress callback that loaders call once per step while the menu state
// loads its pages. The menu state installs addLoadingStep (which adds 0.2 to the application
// core's loading progress) and removes it when it is done.

typedef void (*loading_step_callback_t)();

void setLoadingStepCallback(loading_step_callback_t _callback);
loading_step_callback_t getLoadingStepCallback();
// Calls the installed callback; nothing when none is installed.
void reportLoadingStep();
