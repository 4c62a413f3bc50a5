// One picture: the pixels decoded from a PNG file, kept for the object's life, and the OpenGL
// texture they were uploaded into.
#pragma once

#include <cstdint>

class Texture {
public:
    explicit Texture(const char* path);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Writable: the configuration window reorders its pictures' bytes in place.
    unsigned char* pixelData() { return pixels; }
    // Binds glName; with 0 that is OpenGL's default texture.
    void bind() const;

    // Rows top to bottom, width * (bitsPerPixel / 8) bytes each, no gaps; null when the file
    // could not be opened, its header was refused or its buffers could not be allocated.
    unsigned char* pixels = nullptr;
    uint32_t glName = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // 24 for RGB, 32 for RGBA; for other colour types the PNG bit depth.
    int32_t bitsPerPixel = 0;

private:
    bool loadPng(const char* path);
    void upload();
};
