/*
 * Test fixtures for an SDL OpenGL window, temporary folders and environment variables, each
 * undoing its change in its destructor, plus whole-file read and write helpers.
 */
#include "support/TestWindow.h"

#include "app/GlState.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TestWindow::TestWindow(int width, int height) : w(width), h(height) {
    // On failure the message goes to stderr and open stays false, so ok() reports that no window
    // exists.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "TestWindow: SDL_Init failed: %s\n", SDL_GetError());
        return;
    }
    if (SDL_SetVideoMode(width, height, 32, SDL_HWSURFACE | SDL_OPENGL) == nullptr) {
        std::fprintf(stderr, "TestWindow: SDL_SetVideoMode failed: %s\n", SDL_GetError());
        return;
    }
    open = true;
    setFixedGlState(width, height);
}

TestWindow::~TestWindow() {
    SDL_Quit();
}

std::vector<uint8_t> TestWindow::readPixels() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glReadBuffer(GL_BACK);
    // Byte alignment 1 keeps the rows contiguous, matching the w * h * 4 buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint32_t TestWindow::pixelAt(int x, int y) const {
    uint8_t rgba[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Flips y because OpenGL counts rows from the bottom: in a 480-high window, y 0 reads row 479.
    // The result packs 0xRRGGBB and drops alpha.
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

ScopedVariable::ScopedVariable(const char* variable, const std::string& value) : name(variable) {
    const char* old = std::getenv(variable);
    hadValue = old != nullptr;
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    oldValue = hadValue ? old : "";
    setenv(variable, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (hadValue)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmerwick-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("TempDir: mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ignored);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("writeFile: cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("readFile: cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
