// Writes the seed corpus of the PNG harness: small pictures of every colour type the decoder
// treats differently, into the folder named by the first argument.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One seed picture's header choices; the pixels themselves are generated in writeSeed.
struct Seed {
    const char* name;
    uint32_t width, height;
    int colourType, bitDepth;
    bool interlaced;
    double gamma; // a gAMA chunk when above 0
    bool srgb;
};

// Each name becomes the file "seed_<name>" in the corpus folder. The 9 x 7 and 5 x 3 sizes are the
// interlaced seeds.
const Seed kSeeds[] = {
    {"rgb.png", 8, 8, PNG_COLOR_TYPE_RGB, 8, false, 0.0, false},
    {"rgba.png", 8, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.0, false},
    {"grey.png", 8, 8, PNG_COLOR_TYPE_GRAY, 8, false, 0.0, false},
    {"grey1.png", 16, 4, PNG_COLOR_TYPE_GRAY, 1, false, 0.0, false},
    {"grey_alpha.png", 4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0.0, false},
    {"palette.png", 8, 8, PNG_COLOR_TYPE_PALETTE, 4, false, 0.0, false},
    {"interlaced.png", 9, 7, PNG_COLOR_TYPE_RGB, 8, true, 0.0, false},
    {"rgb16.png", 4, 4, PNG_COLOR_TYPE_RGB, 16, false, 0.0, false},
    {"rgba16_interlaced.png", 5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 0.0, false},
    {"gamma.png", 4, 4, PNG_COLOR_TYPE_RGB, 8, false, 1.0, false},
    {"srgb.png", 4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.0, true},
};

// Palette and grey both give one channel, since a palette index is a single sample.
int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    default:
        return 1;
    }
}

bool writeSeed(const std::string& path, const Seed& seed) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Rows are packed to whole bytes. For example, grey1 is (16 * 1 * 1 + 7) / 8 = 2 bytes, and
    // rgb16 is (4 * 3 * 16 + 7) / 8 = 24 bytes.
    const size_t rowBytes =
        (size_t(seed.width) * channelsOf(seed.colourType) * seed.bitDepth + 7) / 8;
    std::vector<png_byte> pixels(rowBytes * seed.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = png_byte(i * 29 + i / 5);
    std::vector<png_bytep> rows(seed.height);
    for (uint32_t i = 0; i < seed.height; ++i)
        rows[i] = pixels.data() + i * rowBytes;

    // After this, any libpng error jumps back here. The write struct is released and the file
    // closed, so no seed leaks on failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, seed.width, seed.height, seed.bitDepth, seed.colourType,
                 seed.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (seed.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = {png_byte(i * 17), png_byte(255 - i * 17), png_byte(i * 5)};
        // 1 << 4 = 16 entries, exactly the array's size, for the only palette seed.
        png_set_PLTE(png, info, palette, 1 << seed.bitDepth);
    }
    if (seed.gamma > 0.0)
        png_set_gAMA(png, info, seed.gamma);
    if (seed.srgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The result of fclose decides success, so a failed final flush also counts as a failure.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (const Seed& seed : kSeeds) {
        // For example, argument "corpus" gives "corpus/seed_rgb.png".
        const std::string path = std::string(argv[1]) + "/seed_" + seed.name;
        if (!writeSeed(path, seed)) {
            std::fprintf(stderr, "png_seeds: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // A failed seed does not stop the others; any failure makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
