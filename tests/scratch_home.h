#pragma once
// The scratch folder of this test process (tests/scratch_home.cpp): every test executable makes
// one folder of its own when it starts and removes it when it ends, and whatever its tests write
// goes below it. Two runs of one executable, side by side, never share a file; a test program that
// starts another test program (a peer of a network test) gets a folder inside the starter's, which
// the starter removes with its own even when it had to kill the peer.

// The folder, existing for as long as the process runs.
const char* testScratchDir();
