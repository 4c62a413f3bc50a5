/*
 * Checks the pixel buffer against the stated size, then streams it row by row through libpng into
 * an 8-bit RGB or RGBA PNG at the highest compression level. Any failure prints to stderr and
 * returns false.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdio>

bool writePngFile(const std::string& path, int width, int height, int channels,
                  const std::vector<uint8_t>& pixels) {
    // Only 3 or 4 channels are accepted, and the buffer must hold exactly width*height*channels
    // bytes; for example, a 2x2 RGB picture needs 12.
    if ((channels != 3 && channels != 4) ||
        pixels.size() != size_t(width) * size_t(height) * size_t(channels)) {
        std::fprintf(stderr, "writePngFile: %s: pixel data does not match %dx%dx%d\n", path.c_str(),
                     width, height, channels);
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp back to this setjmp, which then returns nonzero, so a
    // libpng error runs the same cleanup as a failed allocation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "writePngFile: libpng failed on %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + size_t(y) * width * channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A failing close counts as a failed write.
    return std::fclose(file) == 0;
}
