// Writes small PNG files for tests, in any colour type, bit depth and interlacing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngOptions {
    int colourType = 2; // PNG_COLOR_TYPE_RGB
    int bitDepth = 8;
    bool interlaced = false;
    double gamma = 0.0; // writes a gAMA chunk with this file gamma when above 0
    bool srgb = false;  // writes an sRGB chunk
};

// `rows` holds height rows of packed samples in the file's own format (for 16-bit samples,
// big-endian as PNG stores them). Palette pictures get a 256-entry grey palette.
void writePng(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& rows, const PngOptions& options = {});

// Convenience: an 8-bit RGB (3 bytes a pixel) or RGBA (4 bytes a pixel) picture.
void writeRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& pixels);
void writeRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& pixels);
