// Screenshots of the program's windows against the show's own pictures: where a flat picture
// the show places in front of the eye lands on the window, and how closely the window shows it.
#pragma once

#include "app/GlState.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    int channels = 3; // 3: RGB, 4: RGBA
    std::vector<uint8_t> bytes;

    const uint8_t* at(int x, int y) const {
        return &bytes[(static_cast<size_t>(y) * width + x) * channels];
    }
};

// The picture as 8-bit RGBA; an empty image (width 0) when it cannot be read.
Image readPng(const std::string& path);

// Where a flat picture of `width` x `height` units, centred on the line of sight `depth` units in
// front of the eye and facing it, lands on a window of the show's perspective: the picture texel
// position (in texels, rows from the top) seen through the centre of window pixel (x, y).
struct Placement {
    double width, height, depth;

    bool texelAt(const Image& picture, int windowWidth, int windowHeight, int x, int y, double* tx,
                 double* ty) const {
        const double halfHeight =
            depth * std::tan(kFieldOfViewDegrees / 2.0 * 3.14159265358979323846 / 180.0);
        const double halfWidth = halfHeight * windowWidth / windowHeight;
        const double worldX = ((x + 0.5) / windowWidth * 2.0 - 1.0) * halfWidth;
        const double worldY = (1.0 - (y + 0.5) / windowHeight * 2.0) * halfHeight;
        const double u = (worldX + width / 2.0) / width;
        const double v = (height / 2.0 - worldY) / height;
        if (u < 0 || u >= 1 || v < 0 || v >= 1)
            return false;
        *tx = u * picture.width - 0.5;
        *ty = v * picture.height - 0.5;
        return true;
    }
};

struct Region {
    int x0, y0, x1, y1; // window pixels, x1 and y1 excluded
};
Region wholeOf(const Image& shot);
Region topBandOf(const Image& shot, double fraction);
Region bottomBandOf(const Image& shot, double fraction);

// How well a screenshot shows a picture placed as given, over the window pixels of `region`
// whose texels are all fully opaque (transparent and blended edges show what lies behind).
struct Match {
    long compared = 0;
    long close = 0; // pixels within kCloseLevels of the filtered texel in every channel
    double fraction() const { return compared ? static_cast<double>(close) / compared : 0.0; }
};
constexpr int kCloseLevels = 20;

Match matchOpaque(const Image& shot, const Image& picture, const Placement& placement,
                  const Region& region);
// Window pixels of `region` whose texels are all fully transparent, and how many of them are
// black: there, nothing but the clear colour lies behind the picture.
Match matchTransparentIsBlack(const Image& shot, const Image& picture, const Placement& placement,
                              const Region& region);
std::string describe(const Match& match);
// Prints a figure as it is taken, so that the log of a passing run shows its margins too.
Match noted(const std::string& what, Match match);
void meanColour(const Image& image, const Region& region, double mean[3]);
