// The six sky faces: one dusk sky shaded per view direction, so neighbouring faces meet without a
// seam. The face placement mirrors the sky cube's corner and texture-coordinate tables.
#include "WorldParts.h"

#include <cstdio>

namespace worldgen {

namespace {

constexpr int kSkyFaceSize = 512;
constexpr int kSkyFaceCount = 6;
constexpr uint32_t kSeedHorizon = 0x51a7u;
constexpr uint32_t kSeedStars = 0x5ea5u;
constexpr uint32_t kSeedClouds = 0xc10du;
constexpr uint32_t kSeedMoon = 0x3007u;
constexpr uint32_t kSeedGround = 0x6a0du;
constexpr uint32_t kSeedDither = 0xd17eu;

// Star lattice: cells per unit of direction space; one star at most per cell.
constexpr float kStarCellsPerUnit = 60.0f;
constexpr float kStarChance = 0.11f;
constexpr float kStarSpread = 0.0022f; // radians, about a pixel of a 512 face

// Direction from the cube's centre through the point (s, t) of picture `face` (1..6), the first
// picture row being t = 0. Read off the corner table with each face's texture-coordinate table:
// 1 ahead (z = -250), 2 right (x = +250), 3 behind (z = +250), 4 left (x = -250), each with t = 0
// on its top edge; 5 up with t = 0 along z = +250, 6 down with t = 0 along z = -250; s = 0 on
// the left as seen from inside.
Vec3 skyFaceDirection(int face, float s, float t) {
    const float a = 2.0f * s - 1.0f, b = 2.0f * t - 1.0f;
    switch (face) {
    case 1:
        return vec3(a, -b, -1.0f);
    case 2:
        return vec3(1.0f, -b, a);
    case 3:
        return vec3(-a, -b, 1.0f);
    case 4:
        return vec3(-1.0f, -b, -a);
    case 5:
        return vec3(a, 1.0f, -b);
    default:
        return vec3(a, -1.0f, b);
    }
}

float azimuthOf(Vec3 d) {
    return std::atan2(d.x, -d.z);
}

float wrapAngle(float angle) {
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// Elevation of the far dune line for an azimuth: a little below the true horizon, uneven.
float horizonElevation(float azimuth) {
    constexpr int kPeriod = 28;
    float x = (azimuth / (2.0f * kPi) + 0.5f) * float(kPeriod);
    float ridge = fbm(x, 0.37f, 0.71f, kSeedHorizon, 4, 0.5f, kPeriod);
    return radians(-0.9f) + radians(1.1f) * ridge;
}

Vec3 skyGradient(float elevation) {
    struct Stop {
        float degrees;
        Vec3 colour;
    };
    static const Stop stops[] = {
        {0.0f, {0.46f, 0.31f, 0.42f}},     {5.0f, {0.33f, 0.25f, 0.42f}},
        {16.0f, {0.16f, 0.15f, 0.34f}},    {38.0f, {0.065f, 0.075f, 0.20f}},
        {90.0f, {0.022f, 0.028f, 0.085f}},
    };
    float deg = clampf(degrees(elevation), 0.0f, 90.0f);
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i) {
        if (deg <= stops[i].degrees) {
            float t = (deg - stops[i - 1].degrees) / (stops[i].degrees - stops[i - 1].degrees);
            return lerp(stops[i - 1].colour, stops[i].colour, smoothstep(0.0f, 1.0f, t));
        }
    }
    return stops[4].colour;
}

// How strongly the afterglow of the set sun lights a direction at this azimuth (0..1).
float glowAlongAzimuth(float azimuth) {
    float away = wrapAngle(azimuth - azimuthOf(glowDirection()));
    return std::exp(-(away / 0.55f) * (away / 0.55f));
}

float starLight(Vec3 d, Vec3& tint) {
    Vec3 p = d * kStarCellsPerUnit;
    int cx = int(std::floor(p.x)), cy = int(std::floor(p.y)), cz = int(std::floor(p.z));
    float light = 0.0f;
    tint = vec3(1.0f, 1.0f, 1.0f);
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int x = cx + dx, y = cy + dy, z = cz + dz;
                if (hashUnit(x, y, z, kSeedStars) >= kStarChance)
                    continue;
                Vec3 at = vec3(float(x) + hashUnit(x, y, z, kSeedStars + 1),
                               float(y) + hashUnit(x, y, z, kSeedStars + 2),
                               float(z) + hashUnit(x, y, z, kSeedStars + 3)) *
                          (1.0f / kStarCellsPerUnit);
                // Only stars whose lattice point lies in a thin shell around the sphere: then every
                // direction near a star finds it among its neighbour cells, so no star is cut.
                if (std::fabs(length(at) - 1.0f) > 0.5f / kStarCellsPerUnit)
                    continue;
                float brightnessSeed = hashUnit(x, y, z, kSeedStars + 4);
                float brightness = 0.25f + 2.6f * std::pow(brightnessSeed, 12.0f);
                float spread = kStarSpread * (1.0f + 0.7f * std::pow(brightnessSeed, 8.0f));
                Vec3 offset = d - normalize(at);
                float contribution =
                    brightness * std::exp(-dot(offset, offset) / (spread * spread));
                if (contribution > light * 0.5f) {
                    float warmth = hashUnit(x, y, z, kSeedStars + 5);
                    tint = lerp(vec3(0.75f, 0.85f, 1.0f), vec3(1.0f, 0.9f, 0.75f), warmth);
                }
                light += contribution;
            }
        }
    }
    return light;
}

// Cover (0..1) of thin streaks of cloud on a flat layer above the desert.
float cloudCover(Vec3 d, float elevation) {
    if (elevation <= 0.0f)
        return 0.0f;
    float toLayer = 1.0f / (d.y + 0.07f);
    float px = d.x * toLayer * 0.55f, pz = d.z * toLayer * 0.55f;
    // Stretched across the view: long streaks lying along the horizon.
    float density = fbm(px * 0.45f + 3.1f, pz * 1.6f - 1.7f, 0.5f, kSeedClouds, 6, 0.55f);
    float cover = smoothstep(-0.02f, 0.36f, density);
    cover *= smoothstep(radians(1.0f), radians(6.0f), elevation);
    cover *= 1.0f - smoothstep(radians(35.0f), radians(70.0f), elevation);
    return cover * 0.9f;
}

Vec3 skyColour(Vec3 d) {
    const float elevation = std::asin(clampf(d.y, -1.0f, 1.0f));
    const float azimuth = azimuthOf(d);
    const float horizon = horizonElevation(azimuth);
    const float glow = glowAlongAzimuth(azimuth);
    const Vec3 warm = vec3(1.0f, 0.55f, 0.26f);

    if (elevation < horizon) {
        // Distant dunes: haze at the dune line, then the sand colour that the terrain's far part
        // fades to, then dark ground straight down.
        float below = horizon - elevation;
        Vec3 haze = skyGradient(0.0f) * 0.62f + warm * (0.22f * glow);
        Vec3 ground =
            lerp(haze, sandColour(kDistantSandShade), smoothstep(0.0f, radians(3.5f), below));
        ground = lerp(ground, vec3(0.055f, 0.04f, 0.055f),
                      smoothstep(radians(9.0f), radians(75.0f), below));
        ground = ground * (1.0f + 0.05f * fbm(d.x * 9.0f, d.y * 9.0f, d.z * 9.0f, kSeedGround, 4));
        ground += vec3(1.0f, 0.62f, 0.32f) * (0.35f * glow * std::exp(-below / 0.004f));
        return ground;
    }

    const float above = std::max(elevation, 0.0f);
    Vec3 colour = skyGradient(above);
    colour += warm * (0.78f * glow * std::exp(-above / 0.13f));
    colour += vec3(1.0f, 0.78f, 0.5f) * (0.45f * glow * std::exp(-above / 0.025f));
    float wideGlow = wrapAngle(azimuth - azimuthOf(glowDirection())) / 1.4f;
    colour += vec3(0.75f, 0.32f, 0.38f) *
              (0.22f * std::exp(-wideGlow * wideGlow) * std::exp(-above / 0.35f));

    const Vec3 moon = moonDirection();
    const float moonAngle = std::acos(clampf(dot(d, moon), -1.0f, 1.0f));
    const float moonRadius = radians(2.1f);

    Vec3 starTint;
    float stars = starLight(d, starTint);
    float starVisibility = smoothstep(radians(2.0f), radians(22.0f), above) *
                           (1.0f - 0.85f * glow * std::exp(-above / 0.35f)) *
                           (1.0f - std::exp(-moonAngle / 0.12f));
    colour += starTint * (stars * starVisibility * 0.85f);

    // The moon with faint darker seas, softly edged.
    float disc = 1.0f - smoothstep(moonRadius - 0.0012f, moonRadius + 0.0012f, moonAngle);
    if (disc > 0.0f) {
        Vec3 local = (d - moon) * (1.0f / moonRadius);
        float seas = fbm(local.x * 1.6f, local.y * 1.6f, local.z * 1.6f, kSeedMoon, 4);
        float limb = 1.0f - 0.18f * (moonAngle / moonRadius) * (moonAngle / moonRadius);
        Vec3 surface =
            vec3(0.98f, 0.95f, 0.86f) * (limb * (0.88f - 0.2f * smoothstep(0.05f, 0.4f, seas)));
        colour = lerp(colour, surface, disc);
    }

    float cover = cloudCover(d, elevation);
    if (cover > 0.0f) {
        float lit = glow * std::exp(-above / 0.22f);
        Vec3 cloud =
            lerp(vec3(0.2f, 0.16f, 0.28f), vec3(0.98f, 0.52f, 0.42f), saturate(lit * 1.3f));
        cloud += vec3(0.5f, 0.55f, 0.7f) * (0.35f * std::exp(-moonAngle / 0.15f));
        colour = lerp(colour, cloud, cover);
    }

    colour += vec3(0.55f, 0.6f, 0.78f) *
              (0.30f * std::exp(-moonAngle / 0.045f) + 0.10f * std::exp(-moonAngle / 0.22f)) *
              (1.0f - disc);
    return colour;
}

} // namespace

bool generateSky(const std::string& outDir) {
    // Four samples a pixel keep the stars, the moon's rim and the dune line smooth.
    const float offsets[2] = {0.25f, 0.75f};
    std::vector<Vec3> colours(size_t(kSkyFaceSize) * kSkyFaceSize);
    for (int face = 1; face <= kSkyFaceCount; ++face) {
        for (int row = 0; row < kSkyFaceSize; ++row) {
            for (int column = 0; column < kSkyFaceSize; ++column) {
                Vec3 sum;
                for (float oy : offsets) {
                    for (float ox : offsets) {
                        float s = (float(column) + ox) / float(kSkyFaceSize);
                        float t = (float(row) + oy) / float(kSkyFaceSize);
                        sum += skyColour(normalize(skyFaceDirection(face, s, t)));
                    }
                }
                colours[size_t(row) * kSkyFaceSize + column] = sum * 0.25f;
            }
        }
        std::string path = outDir + "/skybox" + std::to_string(face) + ".png";
        if (!writeRgbPicture(path, kSkyFaceSize, kSkyFaceSize, colours,
                             kSeedDither + uint32_t(face))) {
            std::fprintf(stderr, "sky: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace worldgen
