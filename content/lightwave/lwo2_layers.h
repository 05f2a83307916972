#pragma once
// What other importers ask of a LightWave object file before loading it: whether it is one, the
// names of its layers and the names of its weight maps; and the object name of a file name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/lightwave/lwo2_chunk.h"

class ifs_file_c;

// True when the file's chunk is "FORM" and its body begins with "LWO2".
bool isLwo2File(const uint8_t* _data, size_t _size, const std::string& _fileName);
bool isLwo2File(const ifs_file_c& _file);

// Reads a "LAYR" chunk: the layer number, its name ("Layer%u" of number + 1 when the name is empty)
// and its pivot. -1, leaving name and pivot as they were, when the chunk ends inside the record.
int readLwo2Layer(lwo2_chunk_c& _chunk, std::string& _name, vec3_c& _pivot);

// Fills _names with the layer names indexed by layer number (numbers without a "LAYR" keep an
// empty name; a later "LAYR" of the same number replaces the name) and returns how many "LAYR"
// chunks there are.
unsigned listLwo2Layers(const uint8_t* _data, size_t _size, const std::string& _fileName,
                        std::vector<std::string>& _names);
unsigned listLwo2Layers(const ifs_file_c& _file, std::vector<std::string>& _names);

// Fills _names with the distinct names (ignoring case, first spelling kept) of the weight maps
// ("WGHT" of dimension 1 in "VMAP" or "VMAD") of all layers.
void listLwo2WeightMaps(const uint8_t* _data, size_t _size, const std::string& _fileName,
                        std::vector<std::string>& _names);
void listLwo2WeightMaps(const ifs_file_c& _file, std::vector<std::string>& _names);

// The file name after its last backslash, cut at its last "."; forward slashes do not separate.
std::string objectBaseName(const std::string& _fileName);
