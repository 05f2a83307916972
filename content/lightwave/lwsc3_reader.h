#pragma once
// The LightWave scene reader: the text of a scene file ("LWSC" version 3) read as whitespace-
// separated tokens into a scene, with its items, motions, envelopes, lights, cameras, fog and the
// Lua chunks of its "//" lines; the importer's assembly then builds the hierarchy.

class ifs_file_c;
class scene_c;

extern const char* const LWSC3_ENVELOPE_IGNORED;     // "[%s] Envelope ignored\n"
extern const char* const LWSC3_UNSUPPORTED_CURVE;    // "[%s] Unsupported curve\n"
extern const char* const LWSC3_UNSUPPORTED_BEHAVIOR; // "[%s] Unsupported behavior\n"
extern const char* const LWSC3_UNSUPPORTED_LIGHT;    // "[%s] Unsupported light type\n"
extern const char* const LWSC3_UNSUPPORTED_FALLOFF;  // "[%s] Unsupported intensity falloff type\n"
extern const char* const LWSC3_SCRIPT_ERROR;         // "[%s] %s\n"

// Longest rest of a line the reader takes; a longer one ends the reading.
constexpr int LWSC3_MAX_LINE = 1023;

// Names the scene after the file, empties it, reads the whole file into it and assembles it.
// Nothing happens for a null scene. Problems go to the error and log streams; none stops the
// import.
void importLightwaveScene(ifs_file_c& _file, scene_c* _scene);

// True when the file begins "LWSC", CR, LF, "3" or "LWSC", LF, "3" (whatever the read position).
bool isLightwaveScene(const ifs_file_c& _file);
