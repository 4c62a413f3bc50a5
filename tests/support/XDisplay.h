// A connection of the tests' own to an X display: it logs every top-level window created while it
// listens, finds a process's windows, types keys into them and reads their pixels. Kept apart
// from the tests so that Xlib's macros stay out of their headers.
#pragma once

#include "support/Process.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class XDisplay {
public:
    // Connects to `name` (empty: $DISPLAY) and listens from then on: the root window's
    // substructure events are selected and the selection has reached the server before this
    // returns.
    explicit XDisplay(const std::string& name = "");
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return display != nullptr; }
    // The display as a client names it (for DISPLAY).
    const std::string& name() const { return displayName; }

    struct Created {
        unsigned long window;
        int width, height;           // when created
        bool mapped;                 // shown at any time since
        int shownWidth, shownHeight; // when first shown (a window may be resized before that)
        int currentWidth, currentHeight;
    };

    // Takes the events that arrived since the last call.
    void poll();
    const std::vector<Created>& created() const { return windows; }

    // The shown windows that the process with this id marks as its own (_NET_WM_PID, as SDL
    // sets it), in the server's stacking order.
    std::vector<unsigned long> windowsOf(pid_t pid);
    // False if the window has gone.
    bool size(unsigned long window, int* width, int* height);

    // The window's pixels as 8-bit red, green, blue, rows from the top, as the server holds them
    // (what ImageMagick's import -window reads, without its start-up time). False if the window
    // has gone.
    bool capture(unsigned long window, int* width, int* height, std::vector<uint8_t>* rgb);

    // Types keys (xdotool's names) into a window as a viewer would: the window gets the keyboard
    // focus and the keys come from the server's own test keyboard, each pressed and released.
    // (Sent to one window while another has the focus, xdotool posts events that change no key
    // state; and a key that closes its window could take the window away before its release, so
    // the server would hold it down for every later window on the display.)
    bool pressKeys(unsigned long window, const std::vector<std::string>& keys) const;

private:
    void* display = nullptr;
    std::string displayName;
    std::vector<Created> windows;
};

struct WindowWait {
    double seconds = 30;
    // SDL may put a window up and replace it at once, and keys sent to the first one are lost:
    // a window counts once it has stayed the one found for this long.
    double settle = 0.6;
    // Which of the process's windows count (all, when empty).
    std::function<bool(unsigned long window)> accept;
    // Called at every look, e.g. to read what else the test watches meanwhile.
    std::function<void()> meanwhile;
};

// The first window of `process` that `wait.accept` takes and that has settled; 0 when none came
// in time or the process ended first.
unsigned long waitForWindow(XDisplay& x, Process& process, const WindowWait& wait);
