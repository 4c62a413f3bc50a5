/*
 * Holds the helpers that the world generator's parts share: the fixed afterglow and moon
 * directions, and the step that dithers and quantises 0..1 colours into PNG bytes. generateWorld
 * runs the sky, terrain and statue generators in that order.
 */
#include "Generators.h"
#include "PngWriter.h"
#include "WorldParts.h"

#include <cstdint>

namespace worldgen {

// Azimuth turns from -z toward +x, and zero angles give (0, 0, -1). So -16 degrees lies left of
// straight ahead and -4 degrees lies below the horizon, and the result is a unit vector.
Vec3 glowDirection() {
    const float azimuth = radians(-16.0f), elevation = radians(-4.0f);
    return vec3(std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                -std::cos(azimuth) * std::cos(elevation));
}

Vec3 moonDirection() {
    const float azimuth = radians(17.0f), elevation = radians(13.0f);
    return vec3(std::sin(azimuth) * std::cos(elevation), std::sin(elevation),
                -std::cos(azimuth) * std::cos(elevation));
}

bool writeRgbPicture(const std::string& path, int width, int height,
                     const std::vector<Vec3>& colours, uint32_t ditherSeed) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // colours is read row-major and must hold at least width*height entries.
            const Vec3& c = colours[size_t(y) * width + x];
            const float channels[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) {
                // Triangular dither of about one step: hides banding, keeps the mean.
                float dither =
                    hashUnit(x, y, k, ditherSeed) + hashUnit(x, y, k, ditherSeed + 7U) - 1.0f;
                // The dither lies in -1..1 and is halved, so a value moves by less than half a
                // step before rounding. For example, 0.5 scales to 127.5 and lands on 127 or 128
                // depending on the pixel.
                float value = saturate(channels[k]) * 255.0f + dither * 0.5f;
                pixels[(size_t(y) * width + x) * 3 + k] =
                    uint8_t(clampf(std::floor(value + 0.5f), 0.0f, 255.0f));
            }
        }
    }
    return writePngFile(path, width, height, 3, pixels);
}

} // namespace worldgen

bool generateWorld(const std::string& outDir) {
    // The && chain stops at the first generator that fails, and then the whole run fails.
    return worldgen::generateSky(outDir) && worldgen::generateTerrain(outDir) &&
           worldgen::generateStatue(outDir);
}
