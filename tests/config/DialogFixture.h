// Shared by the configuration window's tests: a temporary data/ folder with the dialog's pictures
// written by the test, reading colours back from the window surface, and pushing events into
// SDL's own queue.
#pragma once

#include "config/ConfigDialog.h"
#include "config/ConfigWidget.h"
#include "support/PngFile.h"
#include "support/TestWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Every pixel of the background differs from its neighbours and has red != blue, so a shifted
// row or swapped channels show.
inline Rgb backgroundColourAt(int x, int y) {
    return {uint8_t(x), uint8_t(y), uint8_t(x * 3 + y * 5 + 17)};
}

enum class Picture { CheckSelected, CheckUnselected, RadioSelected, RadioUnselected };

inline const char* pictureFile(Picture p) {
    switch (p) {
    case Picture::CheckSelected:
        return "data/checkbox_selected.png";
    case Picture::CheckUnselected:
        return "data/checkbox_unselected.png";
    case Picture::RadioSelected:
        return "data/radio_button_selected.png";
    default:
        return "data/radio_button_unselected.png";
    }
}

// Each widget picture has its own colours; alpha is 0 on the diagonal and otherwise cycles
// through 1, 128 and 255, so both the transparency rule and the absence of blending show.
inline Rgb pictureColourAt(Picture p, int x, int y) {
    const int base = int(p) * 50;
    return {uint8_t(200 - base + x), uint8_t(30 + base + y), uint8_t(90 + base + 7 * x)};
}
inline uint8_t pictureAlphaAt(int x, int y) {
    if (x == y)
        return 0;
    static const uint8_t cycle[3] = {1, 128, 255};
    return cycle[(x + 2 * y) % 3];
}

inline std::vector<uint8_t> widgetPictureBytes(Picture p, int side = 15) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const Rgb c = pictureColourAt(p, x, y);
            bytes.insert(bytes.end(), {c.r, c.g, c.b, pictureAlphaAt(x, y)});
        }
    return bytes;
}

inline void writeBackground(const std::string& path, int width = kFrameWidth,
                            int height = kFrameHeight) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = backgroundColourAt(x, y);
            bytes.insert(bytes.end(), {c.r, c.g, c.b});
        }
    writeRgbPng(path, width, height, bytes);
}

// Colour of one pixel of a 3-byte surface, decoded through the surface's own masks, so it is
// right whatever byte order the surface uses.
inline Rgb surfaceColourAt(const SDL_Surface* surface, int x, int y) {
    const auto* p =
        static_cast<const uint8_t*>(surface->pixels) + size_t(y) * surface->pitch + size_t(x) * 3;
    const Uint32 value = SDL_BYTEORDER == SDL_LIL_ENDIAN
                             ? Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16
                             : Uint32(p[2]) | Uint32(p[1]) << 8 | Uint32(p[0]) << 16;
    Rgb c;
    SDL_GetRGB(value, surface->format, &c.r, &c.g, &c.b);
    return c;
}

inline bool pushEvent(SDL_Event event) {
    return SDL_PushEvent(&event) == 0;
}
inline SDL_Event keyEvent(SDLKey key, Uint8 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    return e;
}
inline SDL_Event buttonEvent(int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                             Uint8 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}
inline SDL_Event motionEvent(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    return e;
}
inline SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Works inside a temporary folder holding data/ with valid pictures; a test may overwrite any of
// them before it opens the dialog. The widget table lives for the whole process and is built
// from the pictures at first use, so every case must run in a process of its own, as ctest runs
// them.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static bool usedInThisProcess = false;
        ASSERT_FALSE(usedInThisProcess)
            << "the widget table keeps its state for the process: run one case per process "
               "(ctest does), e.g. with --gtest_filter";
        usedInThisProcess = true;

        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        savedFolder = buffer;
        ASSERT_EQ(mkdir(temp.file("data").c_str(), 0755), 0);
        ASSERT_EQ(chdir(temp.path().c_str()), 0);
        writeBackground("data/config.png");
        for (Picture p : {Picture::CheckSelected, Picture::CheckUnselected, Picture::RadioSelected,
                          Picture::RadioUnselected})
            writeRgbaPng(pictureFile(p), 15, 15, widgetPictureBytes(p));
    }

    void TearDown() override {
        delete dialog;
        if (!savedFolder.empty()) {
            EXPECT_EQ(chdir(savedFolder.c_str()), 0);
        }
    }

    // Pushes `events`, then the key that ends the dialog the other way than `accepted`: events
    // that fail to end the loop make the case fail instead of hang.
    void pushEvents(const std::vector<SDL_Event>& events, bool accepted = true) {
        for (const SDL_Event& event : events)
            ASSERT_TRUE(pushEvent(event)) << SDL_GetError();
        ASSERT_TRUE(pushEvent(keyEvent(accepted ? SDLK_ESCAPE : SDLK_RETURN)));
    }

    void openDialog() {
        dialog = new ConfigDialog();
        ASSERT_NE(dialog->screen, nullptr) << "no window: " << SDL_GetError();
    }

    TempDir temp;
    std::string savedFolder;
    ConfigDialog* dialog = nullptr;
};
