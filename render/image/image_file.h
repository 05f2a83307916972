#pragma once
// Image file kinds: recognition by content and choice by file name.

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/image/image.h"

// The kind of an image file from its first bytes; TYPE_NONE when no kind matches.
image_base_c::type_e recogniseImageFile(const uint8_t* _data, size_t _size);
// The kind a file name asks for: by its extension, PNG when it has none or an unknown one.
image_base_c::type_e imageTypeOfPath(const std::string& _path);
