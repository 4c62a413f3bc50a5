// The start-up window in which the viewer picks the resolution, full screen and music. SDL is up
// for video only while the dialog exists; the window's pixels are written directly, no OpenGL.
#pragma once

#include <SDL.h>

#include "config/ConfigWidget.h"

struct Settings;
class Texture;

// The window's frame: 384 x 288 pixels of 3 bytes each.
constexpr int kFrameWidth = 384;
constexpr int kFrameHeight = 288;
constexpr int kFrameBytesPerPixel = 3;
constexpr int kFrameRowBytes = kFrameWidth * kFrameBytesPerPixel;
constexpr size_t kFrameBytes = size_t(kFrameRowBytes) * kFrameHeight;

// Byte positions of red, green and blue in a pixel of `format`, read from its colour masks.
// False for a format that is not 3 bytes a pixel with one whole byte per channel, which the
// dialog cannot paint.
bool channelOrderOf(const SDL_PixelFormat& format, ChannelOrder* order);

class ConfigDialog {
public:
    // Opens the window and shows the first frame. When no window can be opened it writes
    // "major fuckup" on standard error and leaves `screen` null; `run` then returns null.
    ConfigDialog();
    // Releases the background picture, and the record unless `run` handed it over, leaves the
    // widgets without an owner, then shuts SDL down.
    ~ConfigDialog();
    ConfigDialog(const ConfigDialog&) = delete;
    ConfigDialog& operator=(const ConfigDialog&) = delete;

    // Handles one event per pass, repainting after each, until accepted or cancelled. Returns
    // the record, now the caller's, or null when cancelled.
    Settings* run();
    // Paints the background and the widgets into the window surface and shows it.
    void redraw();
    // Ends the dialog without a record; the record is released here.
    void cancel();

    bool done = false;
    Settings* settings = nullptr;
    SDL_Surface* screen = nullptr; // owned by SDL
    // The background in the window's channel order; null when the picture was refused, and the
    // dialog paints a plain dark background instead.
    unsigned char* backgroundPixels = nullptr;
    Texture* backgroundTexture = nullptr;

private:
    void handleEvent(const SDL_Event& event);
    void pressKey(SDLKey key);
    void selectNextResolution();
    void paintFrame();

    bool canPaint = false;
    bool recordHandedOver = false;
};
