/*
 * Keeps one Xlib connection through which tests watch and drive the windows of a program under
 * test. The constructor installs an error handler that only records the last error code, and it
 * subscribes to the root window's substructure events. poll then drains those events into a log
 * holding each window's size at creation, its latest configured size and its size when first
 * mapped. windowsOf walks the window tree for viewable windows whose _NET_WM_PID matches, and
 * waitForWindow repeats that until one window has stayed the choice for the settle time. size,
 * capture and pressKeys act on a chosen window and return false when it has gone, as every member
 * does after a failed connection.
 */
#include "support/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace {

// Windows of the program under test may vanish at any moment; a request on one that has gone
// must fail that request, not end the test through Xlib's default handler.
int lastError = 0;
// Returning lets Xlib carry on. Callers set lastError to 0 just before a request and read it just
// after, so a nonzero value blames only that request.
int recordError(Display*, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

// Counts trailing zero bits, which is how far a channel mask must be shifted down to reach bit 0:
// 0xff0000 gives 16, and a zero mask gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Asks for one 32-bit CARDINAL. Xlib hands format-32 data back as C longs whatever their width,
// hence the unsigned long read. A missing property or one of another type or format gives false.
bool ownedBy(Display* x, Window window, Atom pidAtom, pid_t pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool owned = false;
    if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        owned = format == 32 && count == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    }
    // Xlib may return data even when the property did not match, so it is freed on every path.
    if (data != nullptr)
        XFree(data);
    return owned;
}

// Depth first below `parent`: a window manager would put each top-level window in a frame.
void collectOwned(Display* x, Window parent, Atom pidAtom, pid_t pid,
                  std::vector<unsigned long>* found) {
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A parent that has gone yields no children, so its subtree is skipped.
    if (!XQueryTree(x, parent, &root, &parentOfParent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A child destroyed since XQueryTree fails here and is skipped together with everything
        // below it.
        lastError = 0;
        if (!XGetWindowAttributes(x, children[i], &attributes) || lastError != 0)
            continue;
        if (attributes.map_state == IsViewable && ownedBy(x, children[i], pidAtom, pid))
            found->push_back(children[i]);
        // Recursion goes into every child, matched or not. Results come depth first, a window
        // before its descendants, in the bottom-to-top order XQueryTree gives.
        collectOwned(x, children[i], pidAtom, pid, found);
    }
    if (children != nullptr)
        XFree(children);
}

} // namespace

XDisplay::XDisplay(const std::string& name) {
    Display* x = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (x == nullptr)
        return;
    // The handler is process-wide, so it covers every Xlib connection in the test process.
    XSetErrorHandler(recordError);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    // Without this round trip, windows created right after the constructor returns could be
    // missed.
    XSync(x, False);
    display = x;
    // DisplayString gives the name the server was reached by, even when `name` was empty.
    displayName = DisplayString(x);
}

XDisplay::~XDisplay() {
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

void XDisplay::poll() {
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return;
    // XPending never blocks, so poll returns as soon as the queue is empty.
    while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == CreateNotify) {
            const XCreateWindowEvent& made = event.xcreatewindow;
            // The current size starts as the creation size, and the shown size stays 0 until a
            // MapNotify arrives.
            windows.push_back(
                {made.window, made.width, made.height, false, 0, 0, made.width, made.height});
        }
        // Events for windows created before this connection listened match no entry and are
        // dropped.
        if (event.type == ConfigureNotify)
            for (Created& window : windows)
                if (window.window == event.xconfigure.window) {
                    window.currentWidth = event.xconfigure.width;
                    window.currentHeight = event.xconfigure.height;
                }
        // Only the first map records the shown size. For example, a window created 100x100,
        // configured to 640x480 and then mapped logs width 100 and shown width 640.
        if (event.type == MapNotify)
            for (Created& window : windows)
                if (window.window == event.xmap.window && !window.mapped) {
                    window.mapped = true;
                    window.shownWidth = window.currentWidth;
                    window.shownHeight = window.currentHeight;
                }
    }
}

std::vector<unsigned long> XDisplay::windowsOf(pid_t pid) {
    std::vector<unsigned long> found;
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return found;
    // A window that goes while the tree is walked is passed over: its requests fail quietly.
    collectOwned(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WM_PID", False), pid, &found);
    return found;
}

bool XDisplay::size(unsigned long window, int* width, int* height) {
    Display* x = static_cast<Display*>(display);
    if (x == nullptr)
        return false;
    // Pending errors from earlier requests are handled before lastError is cleared, so they are
    // not charged to this query.
    XSync(x, False);
    lastError = 0;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes) || lastError != 0)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

bool XDisplay::capture(unsigned long window, int* width, int* height, std::vector<uint8_t>* rgb) {
    Display* x = static_cast<Display*>(display);
    int w = 0, h = 0;
    if (!size(window, &w, &h))
        return false;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    // Any error from XGetImage is reported through the handler before lastError is checked.
    XSync(x, False);
    if (image == nullptr || lastError != 0) {
        if (image != nullptr)
            XDestroyImage(image);
        return false;
    }
    // Each channel is shifted down to its low bits and kept to 8 bits. With 24-bit masks, pixel
    // 0x336699 gives red 0x33, green 0x66 and blue 0x99.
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

bool XDisplay::pressKeys(unsigned long window, const std::vector<std::string>& keys) const {
    if (display == nullptr)
        return false;
    // The keys are sent with 30 ms between them, once the window holds the focus.
    std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", std::to_string(window),
                                     "key",     "--delay",     "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    // --sync waits for as long as the window takes to get the focus; one that has gone never
    // does.
    ProcessOptions options;
    // This points xdotool at the same server as this connection rather than at the test's own
    // $DISPLAY.
    options.set("DISPLAY", displayName);
    // The 10-second limit ends a --sync that never returns; only exit status 0 counts as success.
    return runCommand(args, 10, options).status == 0;
}

// Each look takes the first accepted window in windowsOf order. Any change of that window,
// including to none, restarts the settle clock. With settle 0.6 and looks every 50 ms, if A
// appears at 1.0 s and B replaces it at 1.2 s, B is returned at the first look at or after 1.8 s.
unsigned long waitForWindow(XDisplay& x, Process& process, const WindowWait& wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(wait.seconds);
    const auto settle = std::chrono::duration<double>(wait.settle);
    unsigned long candidate = 0;
    auto seenSince = Clock::now();
    while (Clock::now() < deadline && process.running()) {
        if (wait.meanwhile)
            wait.meanwhile();
        unsigned long found = 0;
        for (unsigned long window : x.windowsOf(process.id()))
            if (!wait.accept || wait.accept(window)) {
                found = window;
                break;
            }
        const auto now = Clock::now();
        if (found != candidate) {
            candidate = found;
            seenSince = now;
        }
        if (found != 0 && now - seenSince >= settle)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
