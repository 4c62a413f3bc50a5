/*
 * Writes a PNG file through libpng after checking that the packed rows match the declared size.
 * The colour type decides the samples per pixel, palette pictures get a grey ramp palette, and
 * optional gAMA and sRGB chunks are written before the image. The RGB and RGBA helpers call
 * writePng with 8-bit options.
 */
#include "support/PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {
// Samples per pixel: a palette pixel is one index sample, and any type not listed counts as four.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}
} // namespace

void writePng(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<uint8_t>& rows, const PngOptions& options) {
    // Bits per row, rounded up to whole bytes: 5 one-bit grey pixels need 1 byte, and 10
    // sixteen-bit RGB pixels need 60.
    const size_t rowBytes =
        (size_t(width) * channelsOf(options.colourType) * options.bitDepth + 7) / 8;
    if (rows.size() != rowBytes * height)
        throw std::runtime_error("writePng: pixel data does not match the picture size");

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw std::runtime_error("writePng: cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any later error; the FILE is still closed by the unique_ptr as the
    // exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("writePng: libpng failed on " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, options.bitDepth, options.colourType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        // One entry per possible index, forming a grey ramp from 0 to 255; depth 2 gives 0, 85,
        // 170 and 255.
        const int entries = 1 << options.bitDepth;
        for (int i = 0; i < entries; ++i) {
            const png_byte grey = png_byte(i * 255 / (entries - 1));
            palette[i] = {grey, grey, grey};
        }
        png_set_PLTE(png, info, palette, entries);
    }
    if (options.gamma > 0.0)
        png_set_gAMA(png, info, options.gamma);
    if (options.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    std::vector<png_bytep> rowPointers(height);
    for (uint32_t i = 0; i < height; ++i)
        rowPointers[i] = const_cast<png_bytep>(rows.data() + i * rowBytes);
    // png_write_image runs the interlace passes itself, so full rows are passed either way.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

void writeRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& pixels) {
    writePng(path, width, height, pixels, PngOptions{PNG_COLOR_TYPE_RGB, 8});
}

void writeRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& pixels) {
    writePng(path, width, height, pixels, PngOptions{PNG_COLOR_TYPE_RGB_ALPHA, 8});
}
