// The tests' own connection to the X display: it logs every top-level window created while it
// listens, and reads a window's pixels. Kept apart from the tests so that Xlib's macros stay out
// of their headers.
#pragma once

#include <cstdint>
#include <vector>

class XClient {
public:
    // Listens from construction on: the root window's substructure events are selected and the
    // selection has reached the server before this returns.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return display != nullptr; }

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

    // The window's pixels as 8-bit red, green, blue, rows from the top, as the server holds them
    // (what ImageMagick's import -window reads, without its start-up time). False if the window
    // has gone.
    bool capture(unsigned long window, int* width, int* height, std::vector<uint8_t>* rgb);

private:
    void* display = nullptr;
    std::vector<Created> windows;
};
