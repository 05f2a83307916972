#pragma once
// Decoding of DXT1, DXT3 and DXT5 blocks by the engine's own rules, and encoding through the
// platform's block compressor.

#include <cstdint>

#include "render/image/format.h"

// Decodes a whole DXT image into 32-bit B, G, R, A pixels (rows `_dstPadding` pixels longer than
// the image). Only the covered pixels of blocks at the right and bottom edges are written.
void decodeDxt(uint8_t* _dst, int _dstPadding, const uint8_t* _src, format_e _srcFormat, int _width,
               int _height);

// Decodes one 4x4 block into 16 pixels (B, G, R, A each), row by row.
void decodeDxtBlock(const uint8_t* _block, format_e _format, uint8_t _out[64]);

// Compresses a 32-bit image (X8R8G8B8 or A8R8G8B8) into DXT1, DXT3 or DXT5; throws
// std::invalid_argument with the conversion's text when the compressor fails.
void encodeDxt(uint8_t* _dst, format_e _dstFormat, const uint8_t* _src, int _srcPadding,
               format_e _srcFormat, int _width, int _height, float _quality);
