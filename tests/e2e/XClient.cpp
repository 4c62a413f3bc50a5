/*
 * Opens the tests' own X connection, listens to the root window's substructure events and turns
 * them into a log of created windows, with each one's size at creation, at its first showing and
 * now. It also reads a window's pixels back as red, green, blue bytes. The constructor installs
 * Xlib's process-wide error handler, which only records the last error code, so capture clears
 * that code, syncs and checks it around each request that may hit a vanished window. Events are
 * only taken when poll drains the queue.
 */
#include "XClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows of the program under test may vanish at any moment; a request on one that has gone
// must fail that request, not end the test through Xlib's default handler.
int lastError = 0;
int recordError(Display*, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

// Counts the mask's trailing zero bits: 0xff00 gives 8, and a zero mask gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

XClient::XClient() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return;
    XSetErrorHandler(recordError);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    // The connection is stored only after the sync, so ok() is false whenever the display could
    // not be opened.
    XSync(x, False);
    display = x;
}

XClient::~XClient() {
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

void XClient::poll() {
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return;
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == CreateNotify) {
            const XCreateWindowEvent& made = event.xcreatewindow;
            // The current size starts at the creation size, and the shown size stays 0 x 0 until
            // the window is mapped.
            windows.push_back(
                {made.window, made.width, made.height, false, 0, 0, made.width, made.height});
        }
        if (event.type == ConfigureNotify)
            for (Created& window : windows)
                if (window.window == event.xconfigure.window) {
                    window.currentWidth = event.xconfigure.width;
                    window.currentHeight = event.xconfigure.height;
                }
        if (event.type == MapNotify)
            for (Created& window : windows)
                if (window.window == event.xmap.window && !window.mapped) {
                    window.mapped = true;
                    window.shownWidth = window.currentWidth;
                    window.shownHeight = window.currentHeight;
                }
    }
}

bool XClient::capture(unsigned long window, int* width, int* height, std::vector<uint8_t>* rgb) {
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return false;
    // Errors from earlier requests arrive here, before lastError is cleared, so they are not
    // blamed on this capture.
    XSync(x, False);
    lastError = 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes) || lastError != 0)
        return false;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Makes any error from XGetImage reach recordError before lastError is read.
    XSync(x, False);
    if (image == nullptr || lastError != 0) {
        if (image != nullptr)
            XDestroyImage(image);
        return false;
    }
    // With a red mask of 0xff0000 the shift is 16, so pixel 0x123456 yields red 0x12.
    const int red = shiftOf(image->red_mask);
    const int green = shiftOf(image->green_mask);
    const int blue = shiftOf(image->blue_mask);
    *width = image->width;
    *height = image->height;
    // Three bytes per pixel, written row by row from the top.
    rgb->resize(static_cast<size_t>(image->width) * image->height * 3);
    uint8_t* out = rgb->data();
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            *out++ = static_cast<uint8_t>((pixel & image->red_mask) >> red);
            *out++ = static_cast<uint8_t>((pixel & image->green_mask) >> green);
            *out++ = static_cast<uint8_t>((pixel & image->blue_mask) >> blue);
        }
    XDestroyImage(image);
    return true;
}
