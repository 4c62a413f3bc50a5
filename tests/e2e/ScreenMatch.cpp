/*
 * Reads the show's PNG pictures as RGBA and scores a window screenshot against one of them. For
 * each window pixel of a region, the Placement gives the picture texel position it shows; the 4 x
 * 4 texels around that position decide whether the pixel is counted at all (all opaque, or all
 * transparent). A counted pixel is then tested against the bilinear-filtered texel, or against
 * black, and the tallies go into a Match for describe and noted to report. meanColour averages a
 * region's colour.
 */
#include "ScreenMatch.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

Image readPng(const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    Image image;
    // If the file cannot be opened or read as a PNG, the default image comes back, with width 0.
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    // Asking libpng for RGBA has it convert whatever the file holds, so channels is always 4 here.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.channels = 4;
    image.bytes = std::move(bytes);
    return image;
}

namespace {

// The 4 x 4 texels around a sample position: every one that linear filtering could touch, with a
// texel to spare for rounding.
template <typename Predicate>
bool allTexelsAround(const Image& picture, double tx, double ty, Predicate predicate) {
    // Example: tx = 5.3 gives x0 = 4, so texels 4 to 7 are checked; bilinear reads only 5 and 6,
    // leaving one spare texel on each side.
    const int x0 = static_cast<int>(std::floor(tx)) - 1;
    const int y0 = static_cast<int>(std::floor(ty)) - 1;
    for (int y = y0; y < y0 + 4; ++y)
        for (int x = x0; x < x0 + 4; ++x) {
            // Clamping repeats the edge texels, so positions near the border test the border
            // texels instead of reading outside the image.
            const int cx = std::clamp(x, 0, picture.width - 1);
            const int cy = std::clamp(y, 0, picture.height - 1);
            if (!predicate(picture.at(cx, cy)))
                return false;
        }
    return true;
}

void bilinear(const Image& picture, double tx, double ty, double rgb[3]) {
    const int x0 = static_cast<int>(std::floor(tx));
    const int y0 = static_cast<int>(std::floor(ty));
    // Example: tx = 5.25 weights texel 5 by 0.75 and texel 6 by 0.25.
    const double fx = tx - x0;
    const double fy = ty - y0;
    for (int c = 0; c < 3; ++c)
        rgb[c] = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            // The four weights always sum to 1.
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t* texel = picture.at(std::clamp(x0 + dx, 0, picture.width - 1),
                                              std::clamp(y0 + dy, 0, picture.height - 1));
            for (int c = 0; c < 3; ++c)
                rgb[c] += weight * texel[c];
        }
}

} // namespace

Region wholeOf(const Image& shot) {
    return {0, 0, shot.width, shot.height};
}
Region topBandOf(const Image& shot, double fraction) {
    // The band's height truncates: 0.25 of 601 rows gives 150 rows.
    return {0, 0, shot.width, static_cast<int>(shot.height * fraction)};
}
Region bottomBandOf(const Image& shot, double fraction) {
    // The band starts at the truncated row: 0.25 of 600 rows starts at row 450 and runs to the
    // bottom.
    return {0, static_cast<int>(shot.height * (1 - fraction)), shot.width, shot.height};
}

namespace {

// Over the window pixels of `region` whose texels all pass `texels`, how many pass `close`, which
// sees the window's pixel and the texel position it shows.
template <typename Texels, typename Close>
Match matchWhere(const Image& shot, const Image& picture, const Placement& placement,
                 const Region& region, Texels texels, Close close) {
    Match match;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            double tx, ty;
            // Pixels outside the picture are skipped, counting as neither compared nor close.
            if (!placement.texelAt(picture, shot.width, shot.height, x, y, &tx, &ty))
                continue;
            // Pixels whose neighbourhood mixes texels that pass and fail are left out of both
            // counts.
            if (!allTexelsAround(picture, tx, ty, texels))
                continue;
            ++match.compared;
            // The bool from `close` adds 0 or 1.
            match.close += close(shot.at(x, y), tx, ty);
        }
    return match;
}

} // namespace

Match matchOpaque(const Image& shot, const Image& picture, const Placement& placement,
                  const Region& region) {
    return matchWhere(
        shot, picture, placement, region, [](const uint8_t* t) { return t[3] == 255; },
        [&](const uint8_t* seen, double tx, double ty) {
            double expected[3];
            bilinear(picture, tx, ty, expected);
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(seen[c] - expected[c]) <= kCloseLevels;
            return close;
        });
}

Match matchTransparentIsBlack(const Image& shot, const Image& picture, const Placement& placement,
                              const Region& region) {
    return matchWhere(
        shot, picture, placement, region, [](const uint8_t* t) { return t[3] == 0; },
        [](const uint8_t* seen, double, double) {
            // Exact black is required here, with no tolerance.
            return seen[0] == 0 && seen[1] == 0 && seen[2] == 0;
        });
}

std::string describe(const Match& match) {
    std::ostringstream out;
    out << match.close << " of " << match.compared << " pixels match (" << match.fraction() << ")";
    return out.str();
}

// Prints a figure as it is taken, so that the log of a passing run shows its margins too.
Match noted(const std::string& what, Match match) {
    std::cout << "  " << what << ": " << describe(match) << std::endl;
    return match;
}

void meanColour(const Image& image, const Region& region, double mean[3]) {
    double sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            const uint8_t* p = image.at(x, y);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    for (int c = 0; c < 3; ++c)
        mean[c] = count ? sum[c] / count : 0;
}
