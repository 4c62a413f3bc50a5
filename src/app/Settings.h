// The viewer's choices from the configuration window, read by the show.
#pragma once

#include <cstdint>

struct Settings {
    bool music = true;
    int32_t width = 640;
    int32_t height = 480;
    int32_t depth = 32; // bits per pixel; the dialog offers no choice of depth
    bool fullscreen = true;
};
