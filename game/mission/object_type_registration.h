#pragma once
// The registration of every game-object class in the process-wide type registry. Each class has
// its own once-flag, so start-up may call this on each of its roads without effect after the
// first.

void registerGameObjectTypes();
