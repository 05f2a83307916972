#pragma once
// Services of the scene-content subsystem that lower subsystems rely on. The two plain routines
// are complete here; the model-file dispatcher is installed by the scene-content subsystem and
// gives null until it is.

#include <string>

#include "foundation/math/vector.h"

class ibuf_file_c;
class ifs_file_c;
class null_object_c;

// Replaces _text with every remaining byte of the loaded file in order, dropping carriage returns
// (0x0D) and turning NUL bytes into spaces. A file with nothing left leaves _text unchanged.
void readTextWithoutCr(ibuf_file_c& _file, std::string& _text);

// (b - a) x (c - a) scaled to unit length; a triangle of zero area gives the zero vector.
vec3_c computeTriangleNormal(const vec3_c& _a, const vec3_c& _b, const vec3_c& _c);

// The model-file dispatcher: a new scene node with no owner built from the file's content, or
// null for content it does not recognise.
typedef null_object_c* (*model_loader_t)(ifs_file_c& _file);
// Installs the dispatcher (null removes it).
void setModelLoader(model_loader_t _loader);
// The installed dispatcher's answer; null while none is installed.
null_object_c* loadModel(ifs_file_c& _file);
