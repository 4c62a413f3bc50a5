// Test helpers: a real SDL OpenGL window with the show's fixed state, pixel read-back, and
// temporary folders for files that tests write themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens SDL video and an OpenGL window of the given size with the show's fixed OpenGL state;
// closes it (SDL_Quit) when destroyed. ok() is false when no window could be opened.
class TestWindow {
public:
    TestWindow(int width = 640, int height = 480);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return open; }
    int width() const { return w; }
    int height() const { return h; }
    // RGBA bytes of the back buffer, rows bottom to top as OpenGL returns them. Read before any
    // swap: llvmpipe's front buffer is not reliably readable.
    std::vector<uint8_t> readPixels() const;
    // RGB of one pixel, with (0, 0) at the top-left corner of the window.
    uint32_t pixelAt(int x, int y) const;

private:
    int w, h;
    bool open = false;
};

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object is destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// Sets an environment variable for as long as the object lives, then puts back what was there
// (or removes it), so that later tests in the same process see the environment they started
// with.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    bool hadValue;
    std::string oldValue;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
