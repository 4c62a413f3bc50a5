/*
 * Logs the windows created as children of the default X display's root window, with their size and
 * whether they have been mapped since, by draining SubstructureNotify events on each poll.
 */
#include "WindowLog.h"

#include <X11/Xlib.h>

WindowLog::WindowLog() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    // XSync makes the server apply the selection before construction returns, so windows created
    // afterwards are reported.
    XSync(x, False);
    display = x;
}

WindowLog::~WindowLog() {
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

void WindowLog::poll() {
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return;
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == CreateNotify)
            created.push_back({event.xcreatewindow.window, event.xcreatewindow.width,
                               event.xcreatewindow.height, false});
        // A MapNotify for a window not logged as created changes nothing.
        if (event.type == MapNotify)
            for (Created& window : created)
                if (window.window == event.xmap.window)
                    window.mapped = true;
    }
}
