// One run of the built program from a private copy of the show's data/, watched as the
// end-to-end tests watch it: the files it opens (inotify), its windows and their pixels (the
// tests' own X connection), its exit, and the sound it played (SDL's disk audio driver).
#pragma once

#include "ScreenMatch.h"
#include "support/Process.h"
#include "support/TestWindow.h"
#include "support/XDisplay.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

// The program under test: the one built beside these tests, or another build of the same show
// named by GLIMMERWICK_E2E_PROGRAM (the Windows release, through a launcher that runs it under
// Wine). Each is started the same way and must pass the same checks.
inline const char* programPath() {
    const char* other = std::getenv("GLIMMERWICK_E2E_PROGRAM");
    return other != nullptr && *other != '\0' ? other : GLIMMERWICK_PROGRAM;
}
// Set for a Windows program: it ends its text lines with CR LF, and its launcher hands it the
// recording's path in Windows' spelling (drive Z: and backslashes, as Wine maps the Unix root).
inline bool windowsProgram() {
    const char* windows = std::getenv("GLIMMERWICK_E2E_WINDOWS");
    return windows != nullptr && *windows != '\0';
}
inline const std::string kProgram = programPath();
inline constexpr const char* kDataDir = GLIMMERWICK_DATA_DIR;

// The soundtrack as the device gets it: 16-bit stereo at 44.1 kHz passes SDL untouched.
inline constexpr long kSampleRate = 44100;
inline constexpr int kChannels = 2;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The files the program opens in its data/ folder, in order, each with the time it was seen.
class DataWatch {
public:
    explicit DataWatch(const std::string& folder) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~DataWatch() {
        if (fd >= 0)
            close(fd);
    }
    DataWatch(const DataWatch&) = delete;
    DataWatch& operator=(const DataWatch&) = delete;

    bool ok() const { return fd >= 0; }

    void poll() {
        alignas(inotify_event) char buffer[16384];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            const Clock::time_point now = Clock::now();
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                const std::string name = event->len ? event->name : "";
                if (event->mask & IN_OPEN)
                    opened.push_back(name);
                if (event->mask & (IN_CLOSE_NOWRITE | IN_CLOSE_WRITE))
                    closed[name] = now;
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    std::set<std::string> openedNames() const { return {opened.begin(), opened.end()}; }
    bool wasClosed(const std::string& name, Clock::time_point* when) const {
        const auto found = closed.find(name);
        if (found == closed.end())
            return false;
        *when = found->second;
        return true;
    }

private:
    int fd = -1;
    std::vector<std::string> opened;
    std::map<std::string, Clock::time_point> closed;
};

using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of the program, from a private working folder holding a copy of the show's data/,
// with SDL's disk audio driver recording what it plays. `changes` to its environment come last;
// `display` names the X server it and the test's X connection use (empty: the test's own).
class ProgramRun {
public:
    explicit ProgramRun(const Changes& changes = {}, const std::string& display = "") {
        std::filesystem::copy(kDataDir, dataDir(), std::filesystem::copy_options::recursive);
        watch = std::make_unique<DataWatch>(dataDir());
        x = std::make_unique<XDisplay>(display);
        // A runtime folder of its own: no Wayland compositor answers there.
        std::filesystem::create_directory(runtimeDir());
        std::filesystem::permissions(runtimeDir(), std::filesystem::perms::owner_all);

        ProcessOptions options;
        options.workingDirectory = folder.path();
        options.set("SDL12COMPAT_OPENGL_SCALING", "0")
            .set("SDL_AUDIODRIVER", "disk")
            .set("SDL_DISKAUDIOFILE", audioPath())
            .unset("SDL_DISKAUDIODELAY") // the disk driver plays in real time
            .unset("SDL_VIDEODRIVER")
            .unset("WAYLAND_DISPLAY")
            .set("XDG_RUNTIME_DIR", runtimeDir());
        if (!display.empty())
            options.set("DISPLAY", display);
        options.environment.insert(options.environment.end(), changes.begin(), changes.end());
        process = std::make_unique<Process>(std::vector<std::string>{kProgram}, options);
    }

    std::string dataDir() const { return folder.file("data"); }
    std::string runtimeDir() const { return folder.file("runtime"); }
    std::string audioPath() const { return folder.file("audio.raw"); }

    std::string standardError() const {
        std::string text = process->standardError();
        if (windowsProgram()) {
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                text.erase(at, 1);
        }
        return text;
    }
    std::string standardOutput() const { return process->standardOutput(); }

    bool running() { return process->running(); }
    int exitStatus() const { return process->exitStatus(); }
    Clock::time_point exitTime() const { return process->exitTime(); }

    // Reads what the watchers saw and whether the program has ended.
    void poll() {
        watch->poll();
        x->poll();
        process->running();
    }

    // Polls until `done` holds or `seconds` pass; returns whether it held.
    bool pollUntil(double seconds, const std::function<bool()>& done) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            poll();
            if (done())
                return true;
            if (secondsSince(start) > seconds)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool waitForExit(double seconds) {
        return pollUntil(seconds, [this] { return !running(); });
    }

    // The program's window that `accept` takes, once it has settled (0 if none in time).
    unsigned long waitForWindow(double seconds, double settle,
                                const std::function<bool(unsigned long)>& accept) {
        return ::waitForWindow(*x, *process, {seconds, settle, accept, [this] { poll(); }});
    }

    // The program's window of the given size, once it exists (0 if it does not come in time).
    unsigned long findWindow(int width, int height, double seconds) {
        return waitForWindow(seconds, 0, [&](unsigned long window) {
            int w = 0, h = 0;
            return x->size(window, &w, &h) && w == width && h == height;
        });
    }

    // The end of loading: the last thing `load` reads is the credits picture, and the show's
    // clock starts right after (the picture's upload lies between, a few milliseconds).
    bool waitForLoadingEnd(double seconds, Clock::time_point* end) {
        return pollUntil(seconds, [&] { return watch->wasClosed("credit.png", end); });
    }

    // The window's pixels now; an empty image if the window has gone.
    void capture(unsigned long window, Image* image) {
        *image = Image{};
        if (!x->capture(window, &image->width, &image->height, &image->bytes))
            *image = Image{};
    }

    void pressKeys(unsigned long window, const std::vector<std::string>& keys) {
        x->pressKeys(window, keys);
    }

    const DataWatch& files() const { return *watch; }
    const XDisplay& xDisplay() const { return *x; }

private:
    TempDir folder;
    std::unique_ptr<DataWatch> watch;
    std::unique_ptr<XDisplay> x;
    std::unique_ptr<Process> process;
};

// A screenshot of one window, with the span of show time over which it was taken.
struct Shot {
    Image image;
    double from = 0, to = 0; // seconds of show time
};

Shot takeShot(ProgramRun& run, unsigned long window, Clock::time_point showStart);

// Standard error with the disk audio driver's own lines taken out, once each.
std::string showStandardError(std::string text, const std::string& audioPath);

// The recording against the soundtrack's own decoding. SDL's device runs paused while the show
// loads and writes silence meanwhile; from the start of the music on, the recording must be the
// decoding byte for byte. Returns the seconds of soundtrack found in the recording.
double checkRecordedSoundtrack(ProgramRun& run);
