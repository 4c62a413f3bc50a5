// The pieces of the world generator and what they share: the light of the scene and the colour
// of the sand, so that the terrain's far edge melts into the sky's distant ground.
#pragma once

#include "WorldMath.h"

#include <string>
#include <vector>

namespace worldgen {

bool generateSky(const std::string& outDir);     // skybox1.png .. skybox6.png
bool generateTerrain(const std::string& outDir); // terrain.3ds, sand.png
bool generateStatue(const std::string& outDir);  // medusa.3ds, tingenmin.png

// Directions in the sky's frame (x right, y up, looking toward -z), which is also the world's
// frame for the terrain scenes: the sky is drawn unturned.
Vec3 glowDirection(); // the sun, just set ahead-left
Vec3 moonDirection(); // the moon, ahead-right

// Colour (0..1) of sand in light `shade`, 0 deep dusk shadow .. 1 lit by the afterglow. The rows of
// sand.png carry this ramp; the sky paints its distant ground with kDistantSandShade.
Vec3 sandColour(float shade);
constexpr float kDistantSandShade = 0.30f;

// Writes colours (0..1, rows top to bottom) as an 8-bit RGB PNG, with a fixed dither so that the
// smooth dusk gradients do not band.
bool writeRgbPicture(const std::string& path, int width, int height,
                     const std::vector<Vec3>& colours, uint32_t ditherSeed);

} // namespace worldgen
