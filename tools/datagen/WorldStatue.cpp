// The stone head with snake locks that tumbles before the backdrop, and its stone texture.
//
// Built in the file's frame: z up, +y the face's front (after the fixed turn the face looks at the
// camera before it starts to tumble). The head is a sphere pushed out and in by a radius function
// (skull, jaw, brow, eye sockets, nose, lips, chin, ears, neck); the locks are tapering tubes that
// curl away from the scalp and end in a small snake head.
//
// The show draws it unlit, so its light is baked in the same way as the sand's: tingenmin.png
// holds the stone at every strength of light, darkest in its first row, and each vertex's v picks
// the row for the light and occlusion at that vertex; u runs around the head and repeats.
#include "World3ds.h"
#include "WorldParts.h"

#include <algorithm>
#include <cstdio>

namespace worldgen {

namespace {

constexpr int kStoneSize = 256;
constexpr int kHeadColumns = 48; // around the head
constexpr int kHeadRings = 40;   // pole to pole
constexpr int kSnakeCount = 22;
constexpr int kSnakeRings = 16;
constexpr int kSnakeSides = 6;
// How the show sees the statue from 15.5 s on: placed at kStatuePlace, looked at from kStatueEye
// toward kStatueLookAt, through a 54-degree (vertical) view on a 4:3 window.
const Vec3 kStatuePlace = {0.0f, -15.0f, 5.0f};
const Vec3 kStatueEye = {0.0f, 0.0f, 40.0f};
const Vec3 kStatueLookAt = {0.0f, -30.0f, -500.0f};
constexpr float kFieldOfViewDegrees = 54.0f;
constexpr float kAspect = 4.0f / 3.0f;
// Part of the room the statue's sphere may fill: a pixel to spare at 640 x 480, two at 1024 x 768.
constexpr float kFrameFill = 0.98f;
constexpr uint32_t kSeedSnakes = 0x5a4eu;
constexpr uint32_t kSeedStone = 0x570eu;
constexpr uint32_t kSeedGrainWarp = 0x6a17u;
constexpr uint32_t kSeedDither = 0x7199u;

float wrapAngle(float angle) {
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// A bump (or dent, for a negative height) centred on a direction given by azimuth and elevation.
float bump(float azimuth, float elevation, float atAzimuth, float atElevation, float widthAzimuth,
           float widthElevation, float height) {
    float a = wrapAngle(azimuth - atAzimuth) / widthAzimuth;
    float e = (elevation - atElevation) / widthElevation;
    return height * std::exp(-(a * a + e * e));
}

float smoothMax(float a, float b, float k) {
    float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::max(a, b) + h * h * k * 0.25f;
}

// Distance from the centre to the head's surface along the unit direction u.
float headRadius(Vec3 u) {
    const float elevation = std::asin(clampf(u.z, -1.0f, 1.0f));
    const float azimuth = std::atan2(u.x, u.y); // 0 straight ahead, toward +x positive

    // Skull and jaw: an egg, narrower at the jaw, longer at the back, reaching lower at the chin.
    float rx = 6.1f * (1.0f - 0.24f * smoothstep(-0.05f, -0.8f, u.z));
    float ry = lerp(7.7f, 7.0f, smoothstep(-0.3f, 0.3f, u.y));
    float rz = lerp(9.0f, 7.7f, smoothstep(-0.2f, 0.2f, u.z));
    float r = 1.0f / std::sqrt((u.x / rx) * (u.x / rx) + (u.y / ry) * (u.y / ry) +
                               (u.z / rz) * (u.z / rz));

    // The face, only on the front half.
    float front = smoothstep(0.0f, 0.35f, u.y);
    float face = 0.0f;
    float browSpan = wrapAngle(azimuth) / 0.45f;
    face += 0.6f * std::exp(-browSpan * browSpan * browSpan * browSpan) *
            std::exp(-((elevation - 0.30f) / 0.075f) * ((elevation - 0.30f) / 0.075f));
    for (float side : {-1.0f, 1.0f}) {
        face += bump(azimuth, elevation, side * 0.37f, 0.14f, 0.16f, 0.10f, -1.15f); // socket
        face += bump(azimuth, elevation, side * 0.37f, 0.13f, 0.085f, 0.06f, 0.8f);  // eyeball
        face += bump(azimuth, elevation, side * 0.62f, 0.0f, 0.22f, 0.12f, 0.45f);   // cheekbone
        face += bump(azimuth, elevation, side * 0.52f, -0.24f, 0.2f, 0.12f, -0.28f); // hollow
        face +=
            bump(azimuth, elevation, side * 0.09f, -0.11f, 0.045f, 0.045f, 0.35f); // nostril wing
        face += bump(azimuth, elevation, side * 0.95f, 0.32f, 0.2f, 0.15f, -0.2f); // temple
    }
    // Nose: a ridge from between the eyes that grows toward the tip.
    float ridge = 1.05f * smoothstep(0.26f, -0.06f, elevation);
    ridge *= 1.0f - smoothstep(-0.09f, -0.15f, elevation);
    ridge *= std::exp(-(azimuth / 0.09f) * (azimuth / 0.09f));
    face += ridge;
    face += bump(azimuth, elevation, 0.0f, -0.085f, 0.11f, 0.055f, 0.45f);
    // Lips either side of the mouth's line, and the chin.
    float mouthSpan = std::exp(-std::pow(std::fabs(azimuth) / 0.26f, 4.0f));
    face += mouthSpan *
            (0.38f * std::exp(-((elevation + 0.25f) / 0.04f) * ((elevation + 0.25f) / 0.04f)) -
             0.5f * std::exp(-((elevation + 0.30f) / 0.022f) * ((elevation + 0.30f) / 0.022f)) +
             0.35f * std::exp(-((elevation + 0.35f) / 0.04f) * ((elevation + 0.35f) / 0.04f)));
    face += bump(azimuth, elevation, 0.0f, -0.56f, 0.2f, 0.12f, 0.7f);
    r += front * face;

    // Carved hair under the locks: a swell of strands from the hairline up to the crown. The
    // strand count is whole, so the carving closes up round the back.
    float hairline = lerp(0.5f, -0.3f, smoothstep(0.6f, 2.4f, std::fabs(azimuth)));
    float hair = smoothstep(hairline, hairline + 0.12f, elevation);
    float strands =
        std::fabs(std::sin(azimuth * 9.0f + 1.6f * std::sin(elevation * 5.0f + azimuth * 2.0f)));
    // The grooves fade out before the crown, where the strands would crowd into a star.
    r += hair * (0.3f + 0.28f * strands * (1.0f - smoothstep(1.0f, 1.35f, elevation)));

    // Ears, half hidden by the locks.
    for (float side : {-1.0f, 1.0f})
        r += bump(azimuth, elevation, side * 1.55f, 0.05f, 0.1f, 0.2f, 0.9f);

    // The neck: a cylinder down to a flat cut, merged smoothly into the head.
    if (u.z < 0.0f) {
        const float neckRadius = 3.9f, neckBack = -0.6f, neckBottom = 12.5f;
        float across = u.x * u.x + u.y * u.y;
        float tCap = neckBottom / -u.z;
        float tSide = tCap;
        if (across > 1e-6f) {
            float b = u.y * neckBack;
            float c = neckBack * neckBack - neckRadius * neckRadius;
            tSide = (b + std::sqrt(b * b - across * c)) / across;
        }
        r = smoothMax(r, std::min(tSide, tCap), 0.8f);
    }
    return r;
}

// Roughly the distance to the head's surface (negative inside); good enough for occlusion.
float headDistance(Vec3 p) {
    float len = length(p);
    if (len < 1e-4f)
        return -5.0f;
    return (len - headRadius(p * (1.0f / len))) * 0.75f;
}

struct Snake {
    std::vector<Vec3> centres;
    std::vector<float> radii;
};

float snakeRadius(float t, float base) {
    constexpr float kHeadStart = 0.76f;
    if (t < kHeadStart)
        return base * (1.0f - 0.3f * t);
    float g = (t - kHeadStart) / (1.0f - kHeadStart);
    float neck = base * (1.0f - 0.3f * kHeadStart);
    return neck * (1.0f + 0.45f * std::sin(kPi * g * 0.75f)) * (1.0f - g * g * g * g) + 0.02f;
}

// A lock's path: starts buried in the scalp, leaves along the surface's outward direction and
// tilted up, then curls with a curvature that swings side to side and an axis that slowly turns.
// It is pushed off the head wherever it comes too close, and kept out of the face.
Snake growSnake(Vec3 rootDirection, uint32_t seed) {
    Snake snake;
    const float lockLength = 10.0f + 4.0f * hashUnit(0, 0, 0, seed);
    const float step = lockLength / float(kSnakeRings - 1);
    const float base = 0.72f + 0.18f * hashUnit(1, 0, 0, seed);
    const float curl = 0.22f + 0.16f * hashUnit(2, 0, 0, seed);
    const float twist = (hashUnit(3, 0, 0, seed) - 0.5f) * 0.5f;
    const float swing = 2.0f + 3.0f * hashUnit(4, 0, 0, seed);
    const float swingPhase = 6.2832f * hashUnit(5, 0, 0, seed);
    // Locks from high on the scalp rear up; the lower ones fall about the head and neck.
    const float height = rootDirection.z;
    const float droop = height > 0.55f ? 0.0f : 0.05f + 0.05f * hashUnit(6, 0, 0, seed);

    Vec3 position = rootDirection * (headRadius(rootDirection) - 0.6f);
    Vec3 up = vec3(0.0f, 0.0f, 1.0f);
    Vec3 direction =
        normalize(rootDirection + up * (height > 0.55f ? 0.55f : -0.2f) + vec3(0.0f, -0.35f, 0.0f));
    Vec3 axis = normalize(cross(direction, std::fabs(direction.z) < 0.9f ? up : vec3(1, 0, 0)));
    axis = rotateAbout(axis, direction, 6.2832f * hashUnit(7, 0, 0, seed));

    for (int ring = 0; ring < kSnakeRings; ++ring) {
        float t = float(ring) / float(kSnakeRings - 1);
        snake.centres.push_back(position);
        snake.radii.push_back(snakeRadius(t, base));

        float bend = curl * std::sin(swingPhase + swing * t) * (0.4f + t);
        direction = normalize(rotateAbout(direction, axis, bend * step * 2.2f));
        axis = normalize(rotateAbout(axis, direction, twist * step));
        direction = normalize(direction + vec3(0.0f, 0.0f, -droop));

        Vec3 next = position + direction * step;
        float len = std::max(length(next), 1e-3f);
        Vec3 radial = next * (1.0f / len);
        float clearance = headRadius(radial) + snakeRadius(t, base) + 0.25f;
        if (ring > 2 && len < clearance) {
            next = radial * clearance;
            direction = normalize(direction + radial * 0.6f);
        }
        // Keep the face clear: in front of the face, steer up and outward to the side.
        float faceAzimuth = std::atan2(radial.x, radial.y);
        if (radial.y > 0.0f && std::fabs(faceAzimuth) < 0.8f && radial.z < 0.55f &&
            len < headRadius(radial) + 3.0f) {
            Vec3 aside = normalize(vec3(faceAzimuth >= 0.0f ? 1.0f : -1.0f, -0.3f, 0.8f));
            direction = normalize(direction + aside * 0.5f);
        }
        axis = normalize(axis - direction * dot(axis, direction));
        position = next;
    }
    return snake;
}

std::vector<Snake> growSnakes() {
    std::vector<Snake> snakes;
    // Roots spread over the scalp by a golden-angle spiral, skipping the forehead.
    for (int k = 0; int(snakes.size()) < kSnakeCount && k < 200; ++k) {
        float z = lerp(0.97f, -0.3f, (float(k) + 0.5f) / 34.0f);
        if (z < -0.3f)
            break;
        float azimuth =
            wrapAngle(float(k) * 2.39996f + 0.3f + 0.25f * (hashUnit(k, 1, 0, kSeedSnakes) - 0.5f));
        float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
        Vec3 direction = vec3(std::sin(azimuth) * ring, std::cos(azimuth) * ring, z);
        if ((std::fabs(azimuth) < 0.85f && z < 0.8f) || (std::fabs(azimuth) < 1.7f && z < 0.25f))
            continue; // the face and the cheeks stay clear
        snakes.push_back(growSnake(direction, kSeedSnakes + uint32_t(k) * 977U));
    }
    return snakes;
}

float segmentDistance(Vec3 p, Vec3 a, Vec3 b, float ra, float rb) {
    Vec3 ab = b - a;
    float t = saturate(dot(p - a, ab) / std::max(dot(ab, ab), 1e-8f));
    return length(p - (a + ab * t)) - lerp(ra, rb, t);
}

float statueDistance(Vec3 p, const std::vector<Snake>& snakes) {
    float d = headDistance(p);
    for (const Snake& snake : snakes) {
        for (size_t i = 0; i + 1 < snake.centres.size(); ++i) {
            d = std::min(d, segmentDistance(p, snake.centres[i], snake.centres[i + 1],
                                            snake.radii[i], snake.radii[i + 1]));
        }
    }
    return d;
}

Vec3 statueNormal(Vec3 p, const std::vector<Snake>& snakes) {
    const float e = 0.05f;
    return normalize(vec3(
        statueDistance(p + vec3(e, 0, 0), snakes) - statueDistance(p - vec3(e, 0, 0), snakes),
        statueDistance(p + vec3(0, e, 0), snakes) - statueDistance(p - vec3(0, e, 0), snakes),
        statueDistance(p + vec3(0, 0, e), snakes) - statueDistance(p - vec3(0, 0, e), snakes)));
}

// Light (0..1) at a surface point: occlusion found by stepping out along the normal, times a soft
// light from above and in front.
float statueShade(Vec3 p, Vec3 n, const std::vector<Snake>& snakes) {
    float occlusion = 0.0f, weight = 1.0f;
    for (int i = 1; i <= 5; ++i) {
        float reach = 0.45f * float(i);
        occlusion += weight * std::max(0.0f, reach - statueDistance(p + n * reach, snakes));
        weight *= 0.6f;
    }
    float open = saturate(1.0f - 0.5f * occlusion);
    if (statueDistance(p, snakes) < -0.35f)
        open = 0.0f; // buried, as at the roots of the locks
    static const Vec3 key = normalize(vec3(0.35f, 0.6f, 0.75f));
    float light = std::max(0.0f, (dot(n, key) + 0.35f) / 1.35f);
    return saturate(std::pow(open, 1.1f) * (0.4f + 0.6f * light));
}

float shadeToRow(float shade) {
    return (0.5f + shade * float(kStoneSize - 1)) / float(kStoneSize);
}

// The head as a grid of rings, closer together over the face (middle elevations, front).
void addHead(Mesh& mesh) {
    auto spread = [](float q) { return 0.6f * q + 0.4f * q * q * q; };
    auto grain = [](Vec3 p) {
        return 0.12f * fbm(p.x * 0.15f, p.y * 0.15f, p.z * 0.15f, kSeedGrainWarp, 3);
    };
    const uint32_t first = uint32_t(mesh.positions.size());
    for (int ring = 1; ring < kHeadRings; ++ring) {
        float elevation = 0.5f * kPi * spread(-1.0f + 2.0f * float(ring) / float(kHeadRings));
        for (int column = 0; column <= kHeadColumns; ++column) {
            float azimuth = kPi * spread(-1.0f + 2.0f * float(column) / float(kHeadColumns));
            Vec3 u = vec3(std::sin(azimuth) * std::cos(elevation),
                          std::cos(azimuth) * std::cos(elevation), std::sin(elevation));
            Vec3 p = u * headRadius(u);
            mesh.addVertex(p, 2.0f * float(column) / float(kHeadColumns) + grain(p), 0.0f);
        }
    }
    const uint32_t stride = kHeadColumns + 1;
    auto at = [&](int ring, int column) {
        return first + uint32_t(ring - 1) * stride + uint32_t(column);
    };
    // Columns grow toward +x, which a viewer in front sees to the left; rings grow upward. So
    // (here, above, beside) turns counter-clockwise seen from outside.
    for (int ring = 1; ring + 1 < kHeadRings; ++ring) {
        for (int column = 0; column < kHeadColumns; ++column) {
            mesh.addFace(at(ring, column), at(ring + 1, column), at(ring, column + 1));
            mesh.addFace(at(ring, column + 1), at(ring + 1, column), at(ring + 1, column + 1));
        }
    }
    Vec3 down = vec3(0.0f, 0.0f, -1.0f), up = vec3(0.0f, 0.0f, 1.0f);
    uint32_t bottom = mesh.addVertex(down * headRadius(down), 1.0f, 0.0f);
    uint32_t top = mesh.addVertex(up * headRadius(up), 1.0f, 0.0f);
    for (int column = 0; column < kHeadColumns; ++column) {
        mesh.addFace(bottom, at(1, column), at(1, column + 1));
        mesh.addFace(top, at(kHeadRings - 1, column + 1), at(kHeadRings - 1, column));
    }
}

void addSnake(Mesh& mesh, const Snake& snake, float uOffset) {
    const uint32_t first = uint32_t(mesh.positions.size());
    const size_t count = snake.centres.size();
    Vec3 normal;
    for (size_t k = 0; k < count; ++k) {
        Vec3 tangent =
            normalize(snake.centres[std::min(k + 1, count - 1)] - snake.centres[k > 0 ? k - 1 : 0]);
        if (k == 0)
            normal = normalize(
                cross(tangent, std::fabs(tangent.z) < 0.9f ? vec3(0, 0, 1) : vec3(1, 0, 0)));
        normal = normalize(normal - tangent * dot(normal, tangent)); // carried along, no twist
        Vec3 binormal = cross(tangent, normal);
        for (int side = 0; side <= kSnakeSides; ++side) {
            float angle = 2.0f * kPi * float(side) / float(kSnakeSides);
            Vec3 out = normal * std::cos(angle) + binormal * std::sin(angle);
            mesh.addVertex(snake.centres[k] + out * snake.radii[k],
                           uOffset + 0.5f * float(side) / float(kSnakeSides), 0.0f);
        }
    }
    const uint32_t stride = kSnakeSides + 1;
    // Ring k's frame is (tangent, normal, binormal = tangent x normal), right-handed; sides turn
    // from normal toward binormal, so (here, next side, next ring) faces outward.
    for (size_t k = 0; k + 1 < count; ++k) {
        for (int side = 0; side < kSnakeSides; ++side) {
            uint32_t here = first + uint32_t(k) * stride + uint32_t(side);
            mesh.addFace(here, here + 1, here + stride);
            mesh.addFace(here + 1, here + stride + 1, here + stride);
        }
    }
    Vec3 last = snake.centres[count - 1];
    Vec3 tip = last + normalize(last - snake.centres[count - 2]) * 0.35f;
    uint32_t tipIndex = mesh.addVertex(tip, uOffset + 0.25f, 0.0f);
    uint32_t lastRing = first + uint32_t(count - 1) * stride;
    for (int side = 0; side < kSnakeSides; ++side)
        mesh.addFace(lastRing + uint32_t(side), lastRing + uint32_t(side) + 1, tipIndex);
}

struct Sphere {
    Vec3 centre;
    float radius = 0.0f;
};

// Nearly the smallest sphere around the points (Badoiu and Clarkson: step toward the farthest
// point by ever smaller fractions), within about a hundredth of its radius; the radius is then
// measured exactly about the centre found, so every point is inside.
Sphere enclosingSphere(const std::vector<Vec3>& points) {
    auto farthestFrom = [&](Vec3 centre) {
        size_t farthest = 0;
        float best = -1.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            Vec3 d = points[i] - centre;
            if (dot(d, d) > best) {
                best = dot(d, d);
                farthest = i;
            }
        }
        return points[farthest];
    };
    Vec3 centre = points[0];
    for (int step = 1; step <= 4000; ++step)
        centre += (farthestFrom(centre) - centre) * (1.0f / float(step + 1));
    return {centre, length(farthestFrom(centre) - centre)};
}

// The largest radius of a sphere about the statue's placement that stays inside the view from
// the eye it is seen from, at the show's 4:3 window sizes, less a few pixels of margin.
float framedRadius() {
    const Vec3 forward = normalize(kStatueLookAt - kStatueEye);
    const Vec3 side = normalize(cross(forward, vec3(0.0f, 1.0f, 0.0f)));
    const Vec3 up = cross(side, forward);
    const Vec3 toCentre = kStatuePlace - kStatueEye;
    const float across = dot(toCentre, side), height = dot(toCentre, up),
                ahead = dot(toCentre, forward);
    const float halfHeight = radians(0.5f * kFieldOfViewDegrees);
    const float halfWidth = std::atan(std::tan(halfHeight) * kAspect);
    // Distances from the centre to the four side planes of the view, all through the eye.
    const float room = std::min({ahead * std::sin(halfHeight) - height * std::cos(halfHeight),
                                 ahead * std::sin(halfHeight) + height * std::cos(halfHeight),
                                 ahead * std::sin(halfWidth) - across * std::cos(halfWidth),
                                 ahead * std::sin(halfWidth) + across * std::cos(halfWidth)});
    return room * kFrameFill;
}

Mesh buildStatue() {
    std::vector<Snake> snakes = growSnakes();
    Mesh mesh;
    addHead(mesh);
    for (size_t i = 0; i < snakes.size(); ++i)
        addSnake(mesh, snakes[i], hashUnit(int(i), 0, 0, kSeedStone));

    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        Vec3 p = mesh.positions[i];
        mesh.v[i] = shadeToRow(statueShade(p, statueNormal(p, snakes), snakes));
    }

    // The origin is the point it tumbles about, so it goes to the centre of the smallest sphere
    // around the statue: the sphere every angle stays inside. Then the statue is scaled so that
    // sphere just fits the frame from the fixed eye.
    const Sphere bound = enclosingSphere(mesh.positions);
    const float scale = framedRadius() / bound.radius;
    for (Vec3& p : mesh.positions)
        p = (p - bound.centre) * scale;
    return mesh;
}

// The stone's colour turned into the flicker's blue: the same carving and light, as brightness
// along a ramp from deep night blue through the flash's own blue (#2f6bff) to a pale ice blue.
Vec3 blueStone(Vec3 stone) {
    const float brightness = 0.2126f * stone.x + 0.7152f * stone.y + 0.0722f * stone.z;
    const float t = saturate(brightness / 0.72f);
    const Vec3 night = vec3(0.01f, 0.02f, 0.09f), flash = vec3(0.184f, 0.42f, 1.0f),
               ice = vec3(0.72f, 0.85f, 1.0f);
    return t < 0.7f ? lerp(night, flash, t / 0.7f) : lerp(flash, ice, (t - 0.7f) / 0.3f);
}

// The stone at every strength of light; `blue` paints the same texels in the flicker's blue.
std::vector<Vec3> paintStone(bool blue) {
    std::vector<Vec3> colours(size_t(kStoneSize) * kStoneSize);
    const int period = 8;
    const float toLattice = float(period) / float(kStoneSize);
    for (int row = 0; row < kStoneSize; ++row) {
        float shade = float(row) / float(kStoneSize - 1);
        for (int column = 0; column < kStoneSize; ++column) {
            // The pattern changes only slowly down the rows: rows are strengths of light, and a
            // pattern that followed them would draw contour lines over the face.
            float x = float(column) * toLattice, y = float(row) * toLattice * 0.15f;
            float mottle = fbm(x, y, 0.5f, kSeedStone, 5, 0.55f, period, period);
            float warpX = x + 0.6f * fbm(x, y, 3.5f, kSeedStone + 1, 3, 0.5f, period, period);
            float veinField =
                fbm(warpX * 0.5f, y * 0.5f, 7.5f, kSeedStone + 2, 4, 0.5f, period / 2, period / 2);
            float vein = std::pow(saturate(1.0f - std::fabs(veinField) * 10.0f), 3.0f);
            float fleck = hashUnit(column, row, 0, kSeedStone + 3);
            Vec3 stone =
                lerp(vec3(0.53f, 0.59f, 0.50f), vec3(0.63f, 0.67f, 0.57f), saturate(0.5f + mottle));
            stone = lerp(stone, vec3(0.78f, 0.82f, 0.72f), vein * 0.28f);
            stone = stone * (1.0f + 0.08f * (fleck - 0.5f));
            if (fleck > 0.985f)
                stone = stone * 0.75f;
            // Shadows go a little cooler and greener, light a little warmer.
            Vec3 tint = lerp(vec3(0.85f, 1.0f, 0.95f), vec3(1.05f, 1.0f, 0.94f), shade);
            float light = 0.12f + 0.98f * shade;
            const Vec3 lit = vec3(stone.x * tint.x, stone.y * tint.y, stone.z * tint.z) * light;
            colours[size_t(row) * kStoneSize + column] = blue ? blueStone(lit) : lit;
        }
    }
    return colours;
}

} // namespace

bool generateStatue(const std::string& outDir) {
    Mesh mesh = buildStatue();
    if (!write3dsFile(outDir + "/medusa.3ds", "Medusa", mesh))
        return false;
    // blue.png is the flicker's second texture: the statue keeps it from 18.5 s to the end, so
    // it carries the statue's own layout rather than one flat colour.
    return writeRgbPicture(outDir + "/tingenmin.png", kStoneSize, kStoneSize, paintStone(false),
                           kSeedDither) &&
           writeRgbPicture(outDir + "/blue.png", kStoneSize, kStoneSize, paintStone(true),
                           kSeedDither);
}

} // namespace worldgen
