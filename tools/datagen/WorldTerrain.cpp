// The dune field under the gliding camera and its sand texture.
//
// The show draws the terrain without lighting, so the light is baked in: sand.png holds the sand
// at every strength of light, darkest in its first row and brightest in its last, with the wind
// ripples running down its columns. Each vertex's v picks the row for the light that falls on it
// (and the haze of distance), u runs across the ripples and repeats. Without this the dunes would
// read as one flat colour.
#include "World3ds.h"
#include "WorldParts.h"

#include <algorithm>
#include <cstdio>

namespace worldgen {

namespace {

constexpr int kSandSize = 256;
constexpr int kRipplesPerTile = 4;
constexpr uint32_t kSeedWarp = 0xd0e5u;
constexpr uint32_t kSeedDunes = 0xd1e5u;
constexpr uint32_t kSeedRipples = 0x819bu;
constexpr uint32_t kSeedGrain = 0x62a1u;
constexpr uint32_t kSeedDither = 0x5a4du;

// Placement of the terrain model and the fixed turn of every model: file (x, y, z) is drawn at
// world (placeX - x, placeY + z, placeZ + y), so file z is the height.
constexpr float kPlaceX = 20.0f, kPlaceY = -50.0f, kPlaceZ = -100.0f;

// Extent in world units. The camera glides from z -30 to about -107.5 with its eye at y -20 and
// looks toward -z; the sky's faces hide everything beyond 250 units ahead of the eye, where the
// view at 4:3 is about 170 units to each side.
constexpr float kNearZ = 15.0f, kFarZ = -400.0f;
constexpr float kHalfWidth = 215.0f;
constexpr float kFirstEyeZ = -30.0f, kLastEyeZ = -107.5f;
// Each row spans the width the view can reach at its distance, so the cells are about as wide on
// the screen near as far, and the rows are spaced for about the same height on the screen:
// llvmpipe's cost grows with the number of triangles, and slivers of a pixel or two near the
// horizon cost as much as large ones while showing nothing.
constexpr int kColumns = 51, kRows = 61; // 2 x 50 x 60 = 6000 triangles, 3111 vertices

// The stretch of ground the eye passes over, kept lower so the view never grazes a dune.
constexpr float kPathNearZ = -20.0f, kPathFarZ = -120.0f;
// Reference point for the haze of distance: the middle of the eye's path.
const Vec3 kHazeCentre = {0.0f, -20.0f, -70.0f};

float profile(float f, float crest) {
    float t = f < crest ? f / crest : (1.0f - f) / (1.0f - crest);
    return t * t * (3.0f - 2.0f * t);
}

float distanceToPath(float x, float z) {
    float dz = z > kPathNearZ ? z - kPathNearZ : (z < kPathFarZ ? kPathFarZ - z : 0.0f);
    return std::sqrt(x * x + dz * dz);
}

// Ground height above the model's base (world y -50) at world (x, z).
float duneHeight(float x, float z) {
    // Bent crests across the view. The wind blows toward +z: the steep slip faces turn toward the
    // camera and away from the afterglow, so each crest stands as a lit edge over a dark face.
    float wx = x + 22.0f * fbm(x / 110.0f, z / 110.0f, 0.3f, kSeedWarp, 3);
    float wz = z + 16.0f * fbm(x / 80.0f + 5.2f, z / 80.0f - 1.3f, 0.7f, kSeedWarp + 1, 3);
    float across = (wz + 0.22f * wx) / 58.0f;
    float strength = 0.55f + 0.45f * fbm(x / 140.0f, z / 140.0f, 2.5f, kSeedDunes, 3) +
                     0.25f * std::sin(across * 0.9f);
    float main = profile(across - std::floor(across), 0.72f) * 9.5f * strength;

    float across2 = (-wz * 0.6f - wx * 0.8f) / 31.0f + 0.4f;
    float second = profile(across2 - std::floor(across2), 0.7f) * 3.0f *
                   (0.5f + 0.5f * fbm(x / 60.0f, z / 60.0f, 4.1f, kSeedDunes + 1, 2));

    float swell = 4.5f * fbm(x / 170.0f, z / 170.0f, 8.3f, kSeedDunes + 2, 3);
    float detail = 0.35f * fbm(x / 9.0f, z / 9.0f, 1.9f, kSeedDunes + 3, 3);

    float distance = std::sqrt(x * x + (z + 70.0f) * (z + 70.0f));
    float growth = lerp(0.75f, 1.35f, smoothstep(90.0f, 300.0f, distance));
    float height = (main + second) * growth + swell + detail + 4.0f;

    float nearPath = smoothstep(20.0f, 110.0f, distanceToPath(x, z));
    return std::max(0.0f, height * lerp(0.6f, 1.0f, nearPath));
}

Vec3 groundNormal(float x, float z) {
    const float e = 0.4f;
    float dx = (duneHeight(x + e, z) - duneHeight(x - e, z)) / (2.0f * e);
    float dz = (duneHeight(x, z + e) - duneHeight(x, z - e)) / (2.0f * e);
    return normalize(vec3(-dx, 1.0f, -dz));
}

Vec3 raised(Vec3 direction, float elevationDegrees) {
    Vec3 flat = normalize(vec3(direction.x, 0.0f, direction.z));
    float e = radians(elevationDegrees);
    return normalize(flat * std::cos(e) + vec3(0.0f, std::sin(e), 0.0f));
}

// Light (0..1) on the ground at a point: the wide afterglow low ahead-left, the moon, the open
// sky, less in the troughs; then the haze of distance draws it to the distant sand's shade.
float groundShade(Vec3 point) {
    static const Vec3 afterglow = raised(glowDirection(), 24.0f);
    static const Vec3 moon = raised(moonDirection(), 30.0f);
    Vec3 n = groundNormal(point.x, point.z);
    float glowLight = std::max(0.0f, (dot(n, afterglow) + 0.25f) / 1.25f);
    float moonLight = std::max(0.0f, dot(n, moon));
    float light = 0.10f + 0.62f * glowLight + 0.16f * moonLight + 0.14f * n.y;

    const float e = 3.0f;
    float h = duneHeight(point.x, point.z);
    float hollow =
        (duneHeight(point.x + e, point.z) + duneHeight(point.x - e, point.z) +
         duneHeight(point.x, point.z + e) + duneHeight(point.x, point.z - e) - 4.0f * h) /
        (e * e);
    light *= 1.0f - saturate(hollow * 0.9f);

    float haze = 0.92f * smoothstep(70.0f, 260.0f, length(point - kHazeCentre));
    return saturate(lerp(light, kDistantSandShade, haze));
}

// Ripple coordinate: ripples across the wind, their spacing growing with the distance ahead so
// that far away they stay a few pixels apart on screen (the show samples without mipmaps).
float rippleCoordinate(float x, float z) {
    constexpr float kNearPeriod = 1.7f;
    constexpr float kGrowth = 85.0f;
    float ahead =
        -z * 0.966f + x * 0.259f + 3.0f * fbm(x / 22.0f, z / 22.0f, 0.2f, kSeedRipples, 3);
    ahead = std::max(ahead, -0.75f * kGrowth);
    return kGrowth / (kNearPeriod * float(kRipplesPerTile)) * std::log(1.0f + ahead / kGrowth);
}

float shadeToRow(float shade) {
    // Keep v on texel centres of the first and last row, so wrapping never blends them.
    return (0.5f + shade * float(kSandSize - 1)) / float(kSandSize);
}

// Positions along one axis, closer together where `spacing` is small, from `from` to `to`.
std::vector<float> graded(float from, float to, int count, float (*spacing)(float)) {
    const int steps = 4000;
    float total = 0.0f;
    std::vector<float> at(steps + 1);
    for (int i = 0; i <= steps; ++i)
        at[i] = lerp(from, to, float(i) / steps);
    std::vector<float> weight(steps + 1, 0.0f);
    for (int i = 1; i <= steps; ++i) {
        total += std::fabs(at[i] - at[i - 1]) / spacing(0.5f * (at[i] + at[i - 1]));
        weight[i] = total;
    }
    std::vector<float> result(count);
    int k = 0;
    for (int i = 0; i < count; ++i) {
        float target = total * float(i) / float(count - 1);
        while (k < steps && weight[k + 1] < target)
            ++k;
        float span = weight[k + 1] - weight[k];
        float t = span > 0.0f ? (target - weight[k]) / span : 0.0f;
        result[i] = lerp(at[k], at[std::min(k + 1, steps)], saturate(t));
    }
    result.front() = from;
    result.back() = to;
    return result;
}

// Half the width of the row at z: what the view (about 34 degrees to each side at 4:3) takes in
// from the farthest eye that sees it, with a margin, and never less than the ground under the eye.
float rowHalfWidth(float z) {
    return clampf(0.68f * (kFirstEyeZ - z) + 14.0f, 30.0f, kHalfWidth);
}

// Ground between rows spaced like this stands about as tall on the screen everywhere: the nearest
// any eye comes to a row is its distance ahead of the last eye, and the bottom of the view meets
// the ground some 47 units ahead. Behind that the ground is never seen, and neither is it past
// the sky for the last eye.
float rowSpacing(float z) {
    if (z > -50.0f)
        return 8.0f;
    if (z < kLastEyeZ - 255.0f)
        return 12.0f;
    const float ahead = std::max(kLastEyeZ - z, 47.0f);
    return clampf(0.00032f * ahead * ahead, 2.4f, 8.0f);
}

Mesh buildTerrain() {
    std::vector<float> zs = graded(kNearZ, kFarZ, kRows, rowSpacing);
    Mesh mesh;
    auto across = [](int row, int column, const std::vector<float>& zs) {
        return rowHalfWidth(zs[row]) * (-1.0f + 2.0f * float(column) / float(kColumns - 1));
    };
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            float x = across(row, column, zs), z = zs[row];
            float h = duneHeight(x, z);
            Vec3 world = vec3(x, kPlaceY + h, z);
            Vec3 file = vec3(kPlaceX - x, z - kPlaceZ, h);
            mesh.addVertex(file, rippleCoordinate(x, z), shadeToRow(groundShade(world)));
        }
    }
    // Rows run toward -z and columns toward +x; (here, right, ahead) winds counter-clockwise seen
    // from above, and the fixed turn is a rotation, so the file keeps that winding. Each cell is
    // split along the diagonal that better follows the ground at its centre.
    for (int row = 0; row + 1 < kRows; ++row) {
        for (int column = 0; column + 1 < kColumns; ++column) {
            uint32_t here = uint32_t(row * kColumns + column);
            uint32_t right = here + 1, ahead = here + kColumns, aheadRight = ahead + 1;
            float centreX = 0.25f * (across(row, column, zs) + across(row, column + 1, zs) +
                                     across(row + 1, column, zs) + across(row + 1, column + 1, zs));
            float centre = duneHeight(centreX, 0.5f * (zs[row] + zs[row + 1]));
            float alongMain = 0.5f * (mesh.positions[here].z + mesh.positions[aheadRight].z);
            float alongOther = 0.5f * (mesh.positions[right].z + mesh.positions[ahead].z);
            if (std::fabs(alongMain - centre) <= std::fabs(alongOther - centre)) {
                mesh.addFace(here, right, aheadRight);
                mesh.addFace(here, aheadRight, ahead);
            } else {
                mesh.addFace(here, right, ahead);
                mesh.addFace(right, aheadRight, ahead);
            }
        }
    }
    return mesh;
}

// One ripple: a long gentle lit slope, a narrow shaded lee side. Periodic in f (0..1).
float rippleLight(float f, float crest, float leeShadow) {
    float lee = smoothstep(crest - 0.04f, crest + 0.03f, f) * (1.0f - smoothstep(0.9f, 1.0f, f));
    float rise = f < crest ? std::sin(kPi * f / crest) : 0.0f;
    return 0.06f * rise - leeShadow * lee;
}

std::vector<Vec3> paintSand() {
    std::vector<Vec3> colours(size_t(kSandSize) * kSandSize);
    for (int column = 0; column < kSandSize; ++column) {
        float phase = float(column) * float(kRipplesPerTile) / float(kSandSize);
        int ripple = int(std::floor(phase));
        float f = phase - float(ripple);
        float crest = 0.62f + 0.16f * hashUnit(ripple, 0, 0, kSeedRipples);
        float shadow = 0.10f + 0.06f * hashUnit(ripple, 1, 0, kSeedRipples);
        float rippleTerm = rippleLight(f, crest, shadow);
        for (int row = 0; row < kSandSize; ++row) {
            float shade = float(row) / float(kSandSize - 1);
            // Grain tiles across (columns) and changes only slowly down the rows, because rows
            // are strengths of light and neighbouring vertices pick neighbouring rows.
            float grain = 0.045f * fbm(float(column) / 8.0f, float(row) / 24.0f, 0.5f, kSeedGrain,
                                       3, 0.5f, kSandSize / 8) +
                          0.03f * (hashUnit(column, row / 8, 0, kSeedGrain + 9) - 0.5f);
            colours[size_t(row) * kSandSize + column] =
                sandColour(shade) * (1.0f + rippleTerm * (0.4f + 0.6f * shade) + grain);
        }
    }
    return colours;
}

} // namespace

Vec3 sandColour(float shade) {
    struct Stop {
        float shade;
        Vec3 colour;
    };
    static const Stop stops[] = {
        {0.0f, {0.09f, 0.07f, 0.115f}}, {0.30f, {0.35f, 0.235f, 0.245f}},
        {0.60f, {0.66f, 0.43f, 0.32f}}, {0.85f, {0.88f, 0.60f, 0.40f}},
        {1.0f, {0.98f, 0.72f, 0.50f}},
    };
    shade = saturate(shade);
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i) {
        if (shade <= stops[i].shade) {
            float t = (shade - stops[i - 1].shade) / (stops[i].shade - stops[i - 1].shade);
            return lerp(stops[i - 1].colour, stops[i].colour, t);
        }
    }
    return stops[4].colour;
}

bool generateTerrain(const std::string& outDir) {
    Mesh mesh = buildTerrain();
    if (!write3dsFile(outDir + "/terrain.3ds", "Terrain", mesh))
        return false;
    return writeRgbPicture(outDir + "/sand.png", kSandSize, kSandSize, paintSand(), kSeedDither);
}

} // namespace worldgen
