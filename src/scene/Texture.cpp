// PNG decoding through libpng's read interface, and the upload of RGB and RGBA pictures into
// OpenGL texture objects.
#include "scene/Texture.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
constexpr uint32_t kPlaceholderSide = 256;
constexpr int32_t kPlaceholderBitsPerPixel = 24;
// The buffer size is a 32-bit quantity everywhere it is used; a picture whose pixel buffer or
// decoding rows would need more is refused.
constexpr uint64_t kMaxPixelBytes = 0xFFFFFFFFull;
constexpr double kScreenGamma = 2.2;
// What libpng is told a picture without gAMA or sRGB chunk was stored with; against the
// screen gamma of 2.2 it cancels, so such pictures keep their stored sample values.
constexpr double kAssumedFileGamma = 0.45455;

// Zeroed, so that a decode that fails part-way leaves defined bytes behind. calloc keeps large
// untouched buffers lazy; the destructor releases with free to match.
unsigned char* allocatePixels(size_t bytes) {
    void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (memory == nullptr)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(memory);
}

// Row storage in the file's own row format; owned outside the function that holds the
// recovery point so that a libpng error (a longjmp) never skips a destructor.
struct RowStorage {
    std::vector<std::unique_ptr<png_byte[]>> buffers;
    std::vector<png_bytep> pointers;
};

// Everything between the header and the end of the image, with the recovery point of libpng's
// default error handler. Only trivially destructible locals live here.
bool decode(png_structp png, png_infop info, FILE* file, Texture& texture, RowStorage& rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_init_io(png, file);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlaceType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlaceType, nullptr,
                 nullptr);
    int32_t bitsPerPixel = bitDepth;
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA)
        bitsPerPixel = 32;
    else if (colourType == PNG_COLOR_TYPE_RGB)
        bitsPerPixel = 24;

    // Both buffers are judged before either exists. The row storage counts too: a picture of
    // sub-byte samples has an empty pixel buffer but still one file-sized buffer per row.
    const uint64_t stride = uint64_t(width) * uint64_t(bitsPerPixel / 8);
    const uint64_t pixelBytes = stride * uint64_t(height);
    const size_t fileRowBytes = png_get_rowbytes(png, info);
    const uint64_t rowStorageBytes = uint64_t(fileRowBytes) * uint64_t(height);
    if (pixelBytes > kMaxPixelBytes || rowStorageBytes > kMaxPixelBytes || fileRowBytes < stride)
        return false;

    texture.width = width;
    texture.height = height;
    texture.bitsPerPixel = bitsPerPixel;
    texture.pixels = allocatePixels(size_t(pixelBytes));

    double fileGamma = 0.0;
    int intent = 0;
    if (png_get_sRGB(png, info, &intent) != 0) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else if (png_get_gAMA(png, info, &fileGamma) != 0) {
        png_set_gamma(png, kScreenGamma, fileGamma);
    } else {
        png_set_gamma(png, kScreenGamma, kAssumedFileGamma);
    }
    // Truecolour pictures are uploaded as 8-bit samples, so 16-bit ones are reduced here and
    // the buffer holds the whole picture. Other colour types keep their raw samples.
    if (bitDepth == 16 && (bitsPerPixel == 24 || bitsPerPixel == 32))
        png_set_strip_16(png);

    // Decoded rows are never longer than the file's rows (the only size-changing request
    // shrinks them), so buffers of the file's row size are always large enough.
    rows.buffers.resize(height);
    rows.pointers.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        rows.buffers[i].reset(new png_byte[fileRowBytes]);
        rows.pointers[i] = rows.buffers[i].get();
    }
    png_read_image(png, rows.pointers.data());

    for (png_uint_32 i = 0; i < height; ++i)
        std::memcpy(texture.pixels + size_t(i) * stride, rows.pointers[i], size_t(stride));
    rows = RowStorage();

    png_read_end(png, info);
    return true;
}

// True when the show's OpenGL window exists, which is the only place a context can be current:
// the configuration window decodes its pictures into a plain SDL surface before any exists.
bool openGlContextIsCurrent() {
    const SDL_Surface* screen = SDL_GetVideoSurface();
    return screen != nullptr && (screen->flags & SDL_OPENGL) != 0;
}
} // namespace

Texture::Texture(const char* path) {
    if (std::strstr(path, ".png") != nullptr) {
        if (loadPng(path))
            upload();
        return;
    }
    // Not a picture this loader reads: a black stand-in, never uploaded.
    width = kPlaceholderSide;
    height = kPlaceholderSide;
    bitsPerPixel = kPlaceholderBitsPerPixel;
    pixels = allocatePixels(size_t(width) * height * (bitsPerPixel / 8));
}

Texture::~Texture() {
    std::free(pixels);
}

void Texture::bind() const {
    glBindTexture(GL_TEXTURE_2D, glName);
}

bool Texture::loadPng(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Null handlers: libpng's defaults print their own lines on stderr and jump back on error.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        std::fclose(file);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::fclose(file);
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    RowStorage rows;
    bool decoded = false;
    try {
        decoded = decode(png, info, file, *this, rows);
    } catch (const std::bad_alloc&) {
        // A picture larger than the memory the machine grants is a bad picture like any other:
        // nothing of it is kept.
        std::free(pixels);
        pixels = nullptr;
        width = 0;
        height = 0;
        bitsPerPixel = 0;
        decoded = false;
    }
    rows = RowStorage();
    std::fclose(file);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

void Texture::upload() {
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return;
    if (!openGlContextIsCurrent())
        return;
    const GLenum format = bitsPerPixel == 32 ? GL_RGBA : GL_RGB;
    GLuint name = 0;
    glGenTextures(1, &name);
    glName = name;
    glBindTexture(GL_TEXTURE_2D, glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Rows are tightly packed. With the default alignment of 4, an RGB picture whose row is not
    // a multiple of 4 bytes would be read with padding that is not there, past the buffer's
    // end; the caller's alignment is put back afterwards.
    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(width), GLsizei(height), 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}
