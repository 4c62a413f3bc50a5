// Every top-level window created on the X display while it listens, kept apart from the tests so
// that Xlib's macros stay out of their headers.
#pragma once

#include <vector>

class WindowLog {
public:
    // Listens from construction on: the root window's substructure events are selected and the
    // selection has reached the server before this returns.
    WindowLog();
    ~WindowLog();
    WindowLog(const WindowLog&) = delete;
    WindowLog& operator=(const WindowLog&) = delete;

    bool ok() const { return display != nullptr; }

    struct Created {
        unsigned long window;
        int width, height; // when created
        bool mapped;       // shown at any time since
    };

    // Takes the events that arrived since the last call.
    void poll();

    std::vector<Created> created;

private:
    void* display = nullptr;
};
