#include "app/Program.h"

#include "app/DataRoot.h"
#include "app/Demo.h"
#include "app/Settings.h"
#include "config/ConfigDialog.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Without a display SDL falls back to an off-screen window that nobody can see or answer, and
// the dialog would wait for ever. Say so once and give up instead.
bool displayAvailable() {
#if defined(__unix__) && !defined(__APPLE__)
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((driver == nullptr || *driver == '\0') && (x11 == nullptr || *x11 == '\0') &&
        (wayland == nullptr || *wayland == '\0')) {
        std::fprintf(stderr, "Glimmerwick: no display to show the show on (DISPLAY is not set)\n");
        return false;
    }
#endif
    return true;
}

bool windowIsVisible() {
    char driver[64] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        std::fprintf(stderr,
                     "Glimmerwick: no display to show the show on (SDL chose its %s driver)\n",
                     driver);
        return false;
    }
    return true;
}

} // namespace

int runProgram() {
    // Interrupting the program from its terminal ends it; SDL would otherwise turn the signal
    // into a window-close request, which the dialog and the show ignore.
#ifndef _WIN32
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
#endif
    if (!displayAvailable())
        return 1;
    // Started from elsewhere (a desktop menu, another folder), the show still finds its files; with
    // none found it stays put and shows what it can.
    enterDataRoot();

    ConfigDialog* dialog = new ConfigDialog();
    const bool dialogShown = dialog->screen != nullptr && windowIsVisible();
    if (dialog->screen != nullptr && !dialogShown) {
        delete dialog;
        return 1;
    }
    Settings* settings = dialog->run();
    delete dialog;
    if (!dialogShown)
        return 1; // nothing was shown: not a cancel
    if (settings == nullptr)
        return 0;

#ifndef _WIN32
    // A window is exactly the size asked for, so the SDL 1.2 layer's scaled copy of every frame
    // buys nothing there and costs milliseconds a frame. Full screen keeps it: the display may
    // not offer the chosen size.
    if (!settings->fullscreen)
        setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
#endif
    Demo* demo = new Demo(settings);
    const bool showShown = demo->windowOpen();
    if (showShown) {
        demo->load();
        demo->run();
    }
    delete demo;
    // The show reads the music flag again in its teardown, so the record outlives it.
    delete settings;
    return showShown ? 0 : 1;
}
