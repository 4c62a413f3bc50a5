// A small software painter for the generator's pictures: coverage masks, a premultiplied float
// canvas, anti-aliased shapes, blurs and value noise. Everything is plain arithmetic on fixed
// inputs with no clock or global random state, so the same build paints the same bytes every run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A straight (not premultiplied) colour, each channel 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an opacity.
Rgba hexColour(uint32_t rgb, float alpha = 1.0f);
Rgba mix(const Rgba& a, const Rgba& b, float t);
Rgba withAlpha(Rgba colour, float alpha);

float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);

// Coverage 0..1 per pixel; reads outside the mask give 0.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Mask() = default;
    Mask(int w, int h) : width(w), height(h), values(size_t(w) * size_t(h), 0.0f) {}
    float at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0.0f;
        return values[size_t(y) * width + x];
    }
    float& operator()(int x, int y) { return values[size_t(y) * width + x]; }
};

// Shapes. Coordinates are in pixels with (0, 0) the top-left corner of the top-left pixel, so a
// pixel's centre lies at (x + 0.5, y + 0.5). Edges are anti-aliased over one pixel.
using DistanceField =
    std::function<float(float x, float y)>; // signed distance in pixels, < 0 inside
Mask maskFromDistance(int width, int height, const DistanceField& distance);
// Fraction of an n x n grid of samples per pixel for which inside(x, y) holds: for shapes that
// have no handy distance function.
Mask maskFromInside(int width, int height, int samples,
                    const std::function<bool(float x, float y)>& inside);

float distanceRoundedBox(float x, float y, float left, float top, float right, float bottom,
                         float radius);
float distanceEllipse(float x, float y, float cx, float cy, float rx, float ry);
float distanceSegment(float x, float y, float ax, float ay, float bx, float by, float halfWidth);

// Mask operations.
Mask blurred(const Mask& mask, float sigma);
// Grows the shape by radius pixels (dilation by a disc), keeping soft edges soft.
Mask grown(const Mask& mask, float radius);
Mask maxOf(const Mask& a, const Mask& b);
// a where b is absent: a * (1 - b).
Mask without(const Mask& a, const Mask& b);
Mask scaled(const Mask& mask, float factor);
// Moves the mask by whole pixels.
Mask shifted(const Mask& mask, int dx, int dy);

// Lattice value noise in 0..1 with smooth interpolation, seeded; fbm sums octaves.
float valueNoise(float x, float y, uint32_t seed);
float fractalNoise(float x, float y, int octaves, uint32_t seed);
// A fixed per-pixel hash in -0.5..0.5, used to dither gradients before they are quantised.
float pixelHash(int x, int y, uint32_t seed);

using ColourField = std::function<Rgba(float x, float y)>;

class Canvas {
public:
    Canvas(int width, int height, const Rgba& fill);

    int width() const { return w; }
    int height() const { return h; }

    // Paints colour over the canvas where the mask covers it (Porter-Duff "over").
    void paint(const Mask& mask, const Rgba& colour);
    void paint(const Mask& mask, const ColourField& colour);
    // Paints a colour field over every pixel, weighted by its own alpha.
    void paintEverywhere(const ColourField& colour);
    // Adds light: brightens colour channels by colour * strength * coverage and raises alpha by
    // the same amount of the colour's brightest channel, so glows on transparent cards stay
    // visible.
    void addLight(const Mask& mask, const Rgba& colour, float strength);
    void addLightEverywhere(const ColourField& colour);
    // Straight colour of one pixel.
    Rgba pixel(int x, int y) const;

    // 8-bit output, rows top to bottom. Opaque output dithers by half a step with a fixed
    // hash; RGBA output stores fully transparent pixels with the matte colour so that linear
    // texture filtering blends edges toward it instead of toward black.
    std::vector<uint8_t> rgbBytes(uint32_t ditherSeed) const;
    std::vector<uint8_t> rgbaBytes(const Rgba& matte, uint32_t ditherSeed) const;

private:
    int w;
    int h;
    std::vector<float> premultiplied; // r, g, b, a per pixel, colour already multiplied by a
};
