// Deterministic PNG output for the generator: no time stamp or other varying chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// channels 3 (RGB) or 4 (RGBA), 8 bits a sample, rows top to bottom. False on failure.
bool writePngFile(const std::string& path, int width, int height, int channels,
                  const std::vector<uint8_t>& pixels);
