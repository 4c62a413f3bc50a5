// libFuzzer harness for the PNG decode: each input becomes a ".png" file and is loaded as a
// Texture. No OpenGL context exists, so nothing is uploaded; the decode must survive anything.
#include "scene/Texture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string picturePath;

// Offsets of the header fields in a PNG whose first chunk is IHDR, as libpng requires.
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeightOffset = 20;
constexpr size_t kBitDepthOffset = 24;
constexpr size_t kColourTypeOffset = 25;
// The decoder accepts pixel buffers up to 4 GiB, but libFuzzer reports any single allocation
// above its limit (2 GiB by default) as out-of-memory. Headers the decoder would accept with a
// buffer above this size are skipped; larger claims still reach it, to be refused.
constexpr uint64_t kMaxAcceptedPixelBytes = 1ull << 30;
constexpr uint64_t kDecoderLimitBytes = 0xFFFFFFFFull;

uint32_t bigEndian32(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

bool claimsTooMuchToTry(const uint8_t* data, size_t size) {
    if (size < kColourTypeOffset + 1)
        return false;
    const uint64_t width = bigEndian32(data + kWidthOffset);
    const uint64_t height = bigEndian32(data + kHeightOffset);
    const int bitDepth = data[kBitDepthOffset];
    const int colourType = data[kColourTypeOffset];
    const uint64_t bytesPerPixel = colourType == 6 ? 4 : colourType == 2 ? 3 : bitDepth / 8;
    const uint64_t pixelBytes = width * height * bytesPerPixel;
    return pixelBytes > kMaxAcceptedPixelBytes && pixelBytes <= kDecoderLimitBytes;
}

void removePicture() {
    std::remove(picturePath.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/png_fuzz-XXXXXX.png";
    const int fd = mkstemps(pattern, 4);
    if (fd < 0) {
        std::perror("png_fuzz: mkstemps");
        std::abort();
    }
    close(fd);
    picturePath = pattern;
    std::atexit(removePicture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (claimsTooMuchToTry(data, size))
        return -1;
    FILE* file = std::fopen(picturePath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    Texture texture(picturePath.c_str());
    if (texture.glName != 0)
        std::abort();
    // Reach both ends of the buffer the decoder says it holds, so a short one shows under ASan.
    const size_t bytes = size_t(texture.width) * texture.height * (texture.bitsPerPixel / 8);
    if (texture.pixels != nullptr && bytes > 0) {
        volatile uint8_t ends = uint8_t(texture.pixels[0] + texture.pixels[bytes - 1]);
        (void)ends;
    }
    return 0;
}
