/*
 * A deterministic software painter. Masks are float coverage grids, built by sampling a signed
 * distance or an inside test at pixel positions, then blurred, grown, shifted or combined. Canvas
 * keeps premultiplied float RGBA: paint composites a colour over it through a mask with the "over"
 * rule, and addLight adds colour on top. Values may exceed 1 until the byte export clamps them.
 * Noise and dither come from an integer hash of coordinates and a seed, so results depend only on
 * their inputs.
 */
#include "PicturesPaint.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t hash32(uint32_t x) {
    // A well-mixed integer hash (lowbias32): no state, the same result everywhere.
    x ^= x >> 16;
    // Unsigned multiplication wraps modulo 2^32, which the mixing relies on.
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t hashPoint(int x, int y, uint32_t seed) {
    // Hashing y with the seed before combining it with x keeps the (x, y) and (y, x) results
    // apart.
    return hash32(uint32_t(x) * 0x9e3779b1U ^ hash32(uint32_t(y) + 0x632be5abU * seed) ^ seed);
}

float latticeValue(int x, int y, uint32_t seed) {
    // Only the top 24 bits are kept because a float holds 24 significant bits, so every value in
    // [0, 1) is exact and 1 is never reached.
    return float(hashPoint(x, y, seed) >> 8) / float(1 << 24);
}

float quintic(float t) {
    // This is 6t^5 - 15t^4 + 10t^3. Its first and second derivatives vanish at 0 and 1, so noise
    // has no visible creases at lattice lines; t = 0.5 maps to 0.5.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

uint8_t quantise(float v, float dither) {
    // Adding 0.5 rounds to nearest and the dither moves the rounding point. For v = 0.5, scaled is
    // 128 plus dither: +0.2 gives 128, -0.3 gives 127.
    const float scaled = v * 255.0f + 0.5f + dither;
    if (scaled <= 0.0f)
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(scaled);
}

std::vector<float> gaussianKernel(float sigma) {
    // The radius is ceil(3 sigma), at least 1. Sigma 0.6 gives radius 2, or 5 taps; sigma must be
    // above zero, which blurred checks first.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<float> kernel(size_t(radius) * 2 + 1);
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        const float weight = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        kernel[size_t(i + radius)] = weight;
        sum += weight;
    }
    // Normalising to a sum of 1 keeps flat areas at their value after blurring.
    for (float& weight : kernel)
        weight /= sum;
    return kernel;
}

} // namespace

Rgba hexColour(uint32_t rgb, float alpha) {
    return Rgba{float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
                float(rgb & 0xff) / 255.0f, alpha};
}

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    // t is not clamped, so values outside 0..1 extrapolate past a or b.
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                a.a + (b.a - a.a) * t};
}

Rgba withAlpha(Rgba colour, float alpha) {
    colour.a = alpha;
    return colour;
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float smoothstep(float edge0, float edge1, float v) {
    // Hermite easing of the clamped position: smoothstep(0.35, 1, 0.675) has t = 0.5 and returns
    // 0.5.
    const float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

Mask maskFromDistance(int width, int height, const DistanceField& distance) {
    Mask mask(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mask(x, y) = clamp01(0.5f - distance(float(x) + 0.5f, float(y) + 0.5f));
    return mask;
}

Mask maskFromInside(int width, int height, int samples,
                    const std::function<bool(float x, float y)>& inside) {
    Mask mask(width, height);
    // Samples sit at the centres of an n x n grid of sub-cells; n = 4 tests 16 points, each worth
    // 1/16.
    const float step = 1.0f / float(samples);
    const float share = 1.0f / float(samples * samples);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float covered = 0.0f;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    if (inside(float(x) + (float(sx) + 0.5f) * step,
                               float(y) + (float(sy) + 0.5f) * step))
                        covered += share;
            mask(x, y) = covered;
        }
    return mask;
}

float distanceRoundedBox(float x, float y, float left, float top, float right, float bottom,
                         float radius) {
    const float cx = (left + right) * 0.5f;
    const float cy = (top + bottom) * 0.5f;
    // q is how far the point lies beyond a box shrunk by radius. Example: box 0..10 on both axes,
    // radius 2, point (15, 5) gives qx = 10 - 3 = 7 and qy = -3. The distance is 7 + 0 - 2 = 5,
    // five pixels right of the edge at x = 10.
    const float qx = std::fabs(x - cx) - ((right - left) * 0.5f - radius);
    const float qy = std::fabs(y - cy) - ((bottom - top) * 0.5f - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float distanceEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Scaled circle distance, corrected by the gradient length: close enough for soft edges of
    // ellipses that are not extremely flat.
    const float u = (x - cx) / rx;
    const float v = (y - cy) / ry;
    const float k = std::sqrt(u * u + v * v);
    // At the exact centre the gradient would divide by zero, so the inner radius is returned
    // instead.
    if (k == 0.0f)
        return -std::min(rx, ry);
    const float gradient = std::sqrt(u * u / (rx * rx) + v * v / (ry * ry)) / k;
    // Dividing by the gradient length turns the scaled radius error into pixels. For a circle (rx
    // = ry = r) the gradient is 1/r and the result (k - 1) * r is exact.
    return (k - 1.0f) / gradient;
}

float distanceSegment(float x, float y, float ax, float ay, float bx, float by, float halfWidth) {
    const float px = x - ax;
    const float py = y - ay;
    const float dx = bx - ax;
    const float dy = by - ay;
    const float lengthSquared = dx * dx + dy * dy;
    // The projection onto the segment is clamped to its ends, giving round caps; a zero-length
    // segment measures from point a alone.
    const float t = lengthSquared > 0.0f ? clamp01((px * dx + py * dy) / lengthSquared) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

Mask blurred(const Mask& mask, float sigma) {
    // A sigma of zero or less returns an unblurred copy.
    if (sigma <= 0.0f)
        return mask;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    // The Gaussian is separable: a horizontal pass then a vertical pass cost 2(2r + 1) reads per
    // pixel instead of (2r + 1)^2. Reads past the border count as 0, so shapes fade near the
    // picture's edges.
    Mask across(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += mask.at(x + i, y) * kernel[size_t(i + radius)];
            across(x, y) = sum;
        }
    Mask result(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += across.at(x, y + i) * kernel[size_t(i + radius)];
            result(x, y) = sum;
        }
    return result;
}

Mask grown(const Mask& mask, float radius) {
    struct Offset {
        int dx, dy;
        float weight;
    };
    std::vector<Offset> disc;
    // Each offset's weight is 1 up to radius - 0.5 from the centre and falls linearly to 0 at
    // radius + 0.5. For radius 2, (2, 0) weighs 0.5 and (2, 1) about 0.26; (3, 0) is dropped.
    const int reach = int(std::ceil(radius + 0.5f));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float weight = clamp01(radius + 0.5f - std::hypot(float(dx), float(dy)));
            if (weight > 0.0f)
                disc.push_back({dx, dy, weight});
        }
    Mask result(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float best = 0.0f;
            // Taking the largest weighted neighbour dilates without summing overlaps, so coverage
            // never exceeds the source's maximum.
            for (const Offset& offset : disc)
                best = std::max(best, mask.at(x + offset.dx, y + offset.dy) * offset.weight);
            result(x, y) = best;
        }
    return result;
}

Mask maxOf(const Mask& a, const Mask& b) {
    // Both masks must have the same dimensions, because values are paired by index over a's size.
    Mask result = a;
    for (size_t i = 0; i < result.values.size(); ++i)
        result.values[i] = std::max(a.values[i], b.values[i]);
    return result;
}

Mask without(const Mask& a, const Mask& b) {
    Mask result = a;
    for (size_t i = 0; i < result.values.size(); ++i)
        result.values[i] = a.values[i] * (1.0f - b.values[i]);
    return result;
}

Mask scaled(const Mask& mask, float factor) {
    Mask result = mask;
    for (float& value : result.values)
        value = clamp01(value * factor);
    return result;
}

Mask shifted(const Mask& mask, int dx, int dy) {
    Mask result(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            result(x, y) = mask.at(x - dx, y - dy);
    return result;
}

float valueNoise(float x, float y, uint32_t seed) {
    // floor, not int truncation, gives the right cell for negative coordinates. The result
    // interpolates four lattice values in [0, 1), so it stays in that range.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = int(fx);
    const int iy = int(fy);
    const float tx = quintic(x - fx);
    const float ty = quintic(y - fy);
    const float top = latticeValue(ix, iy, seed) +
                      (latticeValue(ix + 1, iy, seed) - latticeValue(ix, iy, seed)) * tx;
    const float bottom = latticeValue(ix, iy + 1, seed) +
                         (latticeValue(ix + 1, iy + 1, seed) - latticeValue(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        // Each octave uses its own seed, a 2.03 times higher frequency and an offset, so lattices
        // of different octaves do not line up.
        sum += valueNoise(x, y, seed + uint32_t(octave) * 101U) * amplitude;
        total += amplitude;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the result in 0..1: three octaves have total 0.875.
    return sum / total;
}

float pixelHash(int x, int y, uint32_t seed) {
    // Same 24-bit scaling as the lattice values, centred on zero for use as dither.
    return float(hashPoint(x, y, seed) >> 8) / float(1 << 24) - 0.5f;
}

Canvas::Canvas(int width, int height, const Rgba& fill)
    : w(width), h(height), premultiplied(size_t(width) * size_t(height) * 4) {
    // The fill is stored premultiplied, matching what paint and addLight expect.
    for (size_t i = 0; i < premultiplied.size(); i += 4) {
        premultiplied[i] = fill.r * fill.a;
        premultiplied[i + 1] = fill.g * fill.a;
        premultiplied[i + 2] = fill.b * fill.a;
        premultiplied[i + 3] = fill.a;
    }
}

void Canvas::paint(const Mask& mask, const Rgba& colour) {
    paint(mask, [&colour](float, float) { return colour; });
}

void Canvas::paint(const Mask& mask, const ColourField& colour) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float coverage = mask.at(x, y);
            // Uncovered pixels are skipped, so the colour field is never evaluated there.
            if (coverage <= 0.0f)
                continue;
            const Rgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
            // Coverage scales the colour's own alpha: alpha 0.5 at coverage 0.5 paints at 0.25.
            const float alpha = clamp01(c.a * coverage);
            float* p = &premultiplied[(size_t(y) * w + x) * 4];
            p[0] = c.r * alpha + p[0] * (1.0f - alpha);
            p[1] = c.g * alpha + p[1] * (1.0f - alpha);
            p[2] = c.b * alpha + p[2] * (1.0f - alpha);
            p[3] = alpha + p[3] * (1.0f - alpha);
        }
}

void Canvas::paintEverywhere(const ColourField& colour) {
    Mask full(w, h);
    // Full coverage everywhere, so only the field's alpha controls opacity.
    std::fill(full.values.begin(), full.values.end(), 1.0f);
    paint(full, colour);
}

void Canvas::addLight(const Mask& mask, const Rgba& colour, float strength) {
    // Alpha rises with the colour's brightest channel, so light added to a transparent pixel
    // becomes visible.
    const float brightest = std::max(colour.r, std::max(colour.g, colour.b));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float amount = mask.at(x, y) * strength;
            if (amount <= 0.0f)
                continue;
            float* p = &premultiplied[(size_t(y) * w + x) * 4];
            // The sums are not capped, so channels can exceed 1 or the alpha; quantise clamps them
            // when bytes are written.
            p[0] += colour.r * amount;
            p[1] += colour.g * amount;
            p[2] += colour.b * amount;
            p[3] = std::min(1.0f, p[3] + brightest * amount);
        }
}

void Canvas::addLightEverywhere(const ColourField& colour) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
            float* p = &premultiplied[(size_t(y) * w + x) * 4];
            // The field's alpha acts as the light's strength.
            p[0] += c.r * c.a;
            p[1] += c.g * c.a;
            p[2] += c.b * c.a;
            p[3] = std::min(1.0f, p[3] + std::max(c.r, std::max(c.g, c.b)) * c.a);
        }
}

Rgba Canvas::pixel(int x, int y) const {
    const float* p = &premultiplied[(size_t(y) * w + x) * 4];
    // Transparent pixels have no defined colour, so transparent black is returned instead of
    // dividing by zero.
    if (p[3] <= 0.0f)
        return Rgba{0, 0, 0, 0};
    return Rgba{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

std::vector<uint8_t> Canvas::rgbBytes(uint32_t ditherSeed) const {
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Opaque pictures are composited over black, which is what premultiplied colour is.
            const float* p = &premultiplied[(size_t(y) * w + x) * 4];
            // One dither value per pixel is shared by all three channels, so dithering shifts
            // brightness without tinting.
            const float dither = pixelHash(x, y, ditherSeed);
            uint8_t* out = &bytes[(size_t(y) * w + x) * 3];
            for (int c = 0; c < 3; ++c)
                out[c] = quantise(p[c], dither);
        }
    return bytes;
}

std::vector<uint8_t> Canvas::rgbaBytes(const Rgba& matte, uint32_t ditherSeed) const {
    std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &premultiplied[(size_t(y) * w + x) * 4];
            const float dither = pixelHash(x, y, ditherSeed);
            uint8_t* out = &bytes[(size_t(y) * w + x) * 4];
            // Alpha is quantised first, so a pixel whose alpha rounds to 0 takes the undithered
            // matte colour.
            const uint8_t alpha = quantise(p[3], dither);
            if (alpha == 0) {
                out[0] = quantise(matte.r, 0.0f);
                out[1] = quantise(matte.g, 0.0f);
                out[2] = quantise(matte.b, 0.0f);
                out[3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out[c] = quantise(p[c] / p[3], dither);
            out[3] = alpha;
        }
    return bytes;
}
