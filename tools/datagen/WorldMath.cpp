/*
 * Builds gradient noise on the header's integer hash. Each lattice corner gets one of twelve
 * gradient directions, and the eight corner contributions are blended with a quintic fade. fbm
 * sums octaves of that noise at doubling frequency and divides by the total amplitude.
 */
#include "WorldMath.h"

namespace worldgen {

namespace {

// Maps an index into 0..period-1 so the noise repeats; for example, -1 with period 28 becomes 27.
// A period of 0 or less leaves the index as it is.
int wrapLattice(int i, int period) {
    if (period <= 0)
        return i;
    int m = i % period;
    return m < 0 ? m + period : m;
}

// This is 6t^5 - 15t^4 + 10t^3: it is 0 at t=0 and 1 at t=1, with zero slope and curvature at both
// ends, so neighbouring cells join without creases.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// One of twelve cube-edge directions, picked by the lattice point's hash.
float gradientDot(int ix, int iy, int iz, uint32_t seed, float dx, float dy, float dz) {
    switch (hash(ix, iy, iz, seed) % 12U) {
    case 0:
        return dx + dy;
    case 1:
        return -dx + dy;
    case 2:
        return dx - dy;
    case 3:
        return -dx - dy;
    case 4:
        return dx + dz;
    case 5:
        return -dx + dz;
    case 6:
        return dx - dz;
    case 7:
        return -dx - dz;
    case 8:
        return dy + dz;
    case 9:
        return -dy + dz;
    case 10:
        return dy - dz;
    default:
        return -dy - dz;
    }
}

} // namespace

// Only x and y wrap, and z never does. At a lattice point every offset is 0, so all the weight
// falls on n000, which is 0, and the noise there is 0.
float gradientNoise(float x, float y, float z, uint32_t seed, int periodX, int periodY) {
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = int(fx), iy = int(fy), iz = int(fz);
    float dx = x - fx, dy = y - fy, dz = z - fz;
    float u = fade(dx), v = fade(dy), w = fade(dz);
    int x0 = wrapLattice(ix, periodX), x1 = wrapLattice(ix + 1, periodX);
    int y0 = wrapLattice(iy, periodY), y1 = wrapLattice(iy + 1, periodY);
    float n000 = gradientDot(x0, y0, iz, seed, dx, dy, dz);
    float n100 = gradientDot(x1, y0, iz, seed, dx - 1.0f, dy, dz);
    float n010 = gradientDot(x0, y1, iz, seed, dx, dy - 1.0f, dz);
    float n110 = gradientDot(x1, y1, iz, seed, dx - 1.0f, dy - 1.0f, dz);
    float n001 = gradientDot(x0, y0, iz + 1, seed, dx, dy, dz - 1.0f);
    float n101 = gradientDot(x1, y0, iz + 1, seed, dx - 1.0f, dy, dz - 1.0f);
    float n011 = gradientDot(x0, y1, iz + 1, seed, dx, dy - 1.0f, dz - 1.0f);
    float n111 = gradientDot(x1, y1, iz + 1, seed, dx - 1.0f, dy - 1.0f, dz - 1.0f);
    float nx00 = lerp(n000, n100, u), nx10 = lerp(n010, n110, u);
    float nx01 = lerp(n001, n101, u), nx11 = lerp(n011, n111, u);
    return lerp(lerp(nx00, nx10, v), lerp(nx01, nx11, v), w);
}

float fbm(float x, float y, float z, uint32_t seed, int octaves, float gain, int periodX,
          int periodY) {
    float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum +=
            amplitude * gradientNoise(x, y, z, seed + uint32_t(octave) * 1013U, periodX, periodY);
        norm += amplitude;
        amplitude *= gain;
        x *= 2.0f;
        y *= 2.0f;
        z *= 2.0f;
        // The periods double along with the coordinates, so every octave tiles at the same size; a
        // period of 0 stays 0.
        periodX *= 2;
        periodY *= 2;
    }
    // For example, four octaves at gain 0.5 give a norm of 1 + 0.5 + 0.25 + 0.125 = 1.875, so the
    // result stays on the scale of a single octave.
    return sum / norm;
}

} // namespace worldgen
