// Small vector maths and our own deterministic noise for the world generator. Nothing here reads
// a clock or a global random state: every value is a pure function of its inputs and a seed, so
// the same build writes the same bytes on every run.
#pragma once

#include <cmath>
#include <cstdint>

namespace worldgen {

constexpr float kPi = 3.14159265358979f;

inline float degrees(float radians) {
    return radians * (180.0f / kPi);
}
inline float radians(float degrees) {
    return degrees * (kPi / 180.0f);
}

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 vec3(float x, float y, float z) {
    return Vec3{x, y, z};
}
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, Vec3 a) {
    return a * s;
}
inline Vec3& operator+=(Vec3& a, Vec3 b) {
    return a = a + b;
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalize(Vec3 a) {
    float len = length(a);
    return len > 0.0f ? a * (1.0f / len) : a;
}
// Rotates v about the unit axis by angle (radians), right-handed.
inline Vec3 rotateAbout(Vec3 v, Vec3 axis, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1.0f - c));
}

inline float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float saturate(float v) {
    return clampf(v, 0.0f, 1.0f);
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}
inline float smoothstep(float edge0, float edge1, float v) {
    float t = saturate((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Integer hashing (xorshift-multiply finaliser); all noise is built on this.
inline uint32_t mixBits(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}
inline uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = mixBits(seed ^ 0x9e3779b9U);
    h = mixBits(h ^ uint32_t(x));
    h = mixBits(h ^ (uint32_t(y) * 0x85ebca6bU));
    h = mixBits(h ^ (uint32_t(z) * 0xc2b2ae35U));
    return h;
}
// Uniform in [0, 1).
inline float hashUnit(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    return float(hash(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

// Gradient noise in about [-1, 1]. A period of 0 means none; otherwise the lattice wraps in that
// axis, which makes textures tile.
float gradientNoise(float x, float y, float z, uint32_t seed, int periodX = 0, int periodY = 0);

// Sum of octaves of gradientNoise; each octave doubles the frequency (and the periods).
float fbm(float x, float y, float z, uint32_t seed, int octaves, float gain = 0.5f, int periodX = 0,
          int periodY = 0);

} // namespace worldgen
