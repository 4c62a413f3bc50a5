/*
 * Prepares a benchmark process and the show it measures: the environment, a relaunch under a
 * virtual X server when there is no display, the data folder, the command line and the report's
 * table head. prepareBench comes first. A show from loadClockedShow then reads its time from
 * benchClockMs, which the benchmark sets with setBenchClock before each frame, so scene timing
 * follows the frames stepped, not how long they took to draw.
 */
#include "BenchShow.h"

#include "app/DataRoot.h"
#include "app/Demo.h"
#include "app/Timeline.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifndef GLIMMERWICK_SOURCE_ROOT
#define GLIMMERWICK_SOURCE_ROOT ""
#endif

namespace {

// Set just before relaunching and inherited by the relaunch, so a relaunch that still has no
// display gives up instead of starting xvfb-run again.
constexpr const char* kXvfbGuard = "GLIMMERWICK_BENCH_UNDER_XVFB";

Uint32 benchClockMs = 0;
Uint32 readBenchClock() {
    return benchClockMs;
}

// Without a display, the same command again under a virtual X server.
int restartUnderXvfb(int argc, char** argv, const char* name) {
    if (std::getenv(kXvfbGuard) != nullptr) {
        std::fprintf(stderr, "%s: no display even under xvfb-run\n", name);
        return 1;
    }
    setenv(kXvfbGuard, "1", 1);
    const std::string self = selfPath();
    // argv[0] becomes this program's own file and every other argument passes unchanged; execvp
    // needs the closing null pointer.
    std::vector<char*> command = {
        const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
        const_cast<char*>("-screen 0 1280x1024x24 -noreset"), const_cast<char*>(self.c_str())};
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    execvp("xvfb-run", command.data());
    // Reached only when execvp failed, since a successful exec never returns.
    std::fprintf(stderr,
                 "%s: there is no display and xvfb-run could not be started; run it under "
                 "xvfb-run -a -s \"-screen 0 1280x1024x24\"\n",
                 name);
    return 1;
}

} // namespace

std::string sizeName(const WindowSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::vector<SceneSpan> sceneSpans() {
    std::vector<SceneSpan> spans;
    // Runs of equal scenes share a span, with untilMs one past its last millisecond: if sceneAt
    // gives 4 for 0..2 and 7 from 3, the spans start {4, 0, 3}, {7, 3, ...}. A scene that returns
    // later gets a new span.
    for (int32_t ms = 0; ms < kShowLengthMs; ++ms) {
        const uint32_t scene = sceneAt(ms);
        if (spans.empty() || spans.back().scene != scene)
            spans.push_back({scene, ms, ms + 1});
        else
            spans.back().untilMs = ms + 1;
    }
    return spans;
}

int prepareBench(int argc, char** argv, const char* name) {
    // Overwrite flag 0 keeps a scaling value already set, while the audio driver is always forced.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* display = std::getenv("DISPLAY");
    // Checked before the data folder, so a relaunch happens before any work the relaunched process
    // would redo.
    if (display == nullptr || *display == '\0')
        return restartUnderXvfb(argc, argv, name);
    if (enterDataRoot(GLIMMERWICK_SOURCE_ROOT).empty()) {
        std::fprintf(stderr, "%s: no data/ folder with the show's files found\n", name);
        return 1;
    }
    return -1;
}

int onlyOption(int argc, char** argv, const char* name, int fallback, const char* usage) {
    int value = fallback;
    if (argc == 3 && std::strcmp(argv[1], name) == 0)
        value = std::atoi(argv[2]);
    // With name "--frames", "--frames 5" gives 5 and no arguments give fallback. Any other count
    // of arguments, another option, or a value atoi reads as 0 or less prints usage and returns 0.
    if ((argc != 1 && argc != 3) || value < 1 || (argc == 3 && std::strcmp(argv[1], name) != 0)) {
        std::fprintf(stderr, "%s\n", usage);
        return 0;
    }
    return value;
}

bool isChildRun(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "--child") == 0;
}

int childNumber(int argc, char** argv, int index) {
    return index < argc ? std::atoi(argv[index]) : 0;
}

std::string selfPath() {
    return executablePath().string();
}

Settings benchSettings(int width, int height, bool music) {
    Settings settings;
    settings.music = music;
    settings.fullscreen = false;
    settings.width = width;
    settings.height = height;
    return settings;
}

Demo* openShow(Settings& settings) {
    Demo* demo = new Demo(&settings);
    const SDL_Surface* screen = SDL_GetVideoSurface();
    // Only an exact size counts. On a mismatch the demo is deleted; otherwise the caller owns the
    // returned demo.
    if (!demo->windowOpen() || screen == nullptr || screen->w != settings.width ||
        screen->h != settings.height) {
        std::fprintf(stderr, "no %dx%d window\n", settings.width, settings.height);
        delete demo;
        return nullptr;
    }
    return demo;
}

Demo* loadClockedShow(Settings& settings) {
    Demo* demo = openShow(settings);
    if (demo == nullptr)
        return nullptr;
    // Hooked and zeroed before load, so anything load reads of the time already sees 0.
    demo->tickSource = readBenchClock;
    benchClockMs = 0;
    demo->load();
    return demo;
}

void setBenchClock(Uint32 ms) {
    benchClockMs = ms;
}

Uint32 frameTimeMs(uint32_t frame, int framesPerSecond) {
    // Widened to 64 bits so frame * 1000 cannot wrap, then truncated: frame 7 at 30 fps is 7000 /
    // 30 = 233 ms. framesPerSecond must not be 0.
    return Uint32(uint64_t(frame) * 1000u / uint64_t(framesPerSecond));
}

std::string rendererName() {
    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    return std::string(renderer ? reinterpret_cast<const char*>(renderer) : "?") + ", OpenGL " +
           (version ? reinterpret_cast<const char*>(version) : "?");
}

void printTableHead(const std::vector<std::string>& leading, const std::vector<WindowSize>& sizes,
                    const std::vector<std::string>& perSize,
                    const std::vector<std::string>& trailing) {
    std::vector<std::string> columns = leading;
    for (const WindowSize& size : sizes) {
        // A copy for each size, so perSize keeps its "%s": "%s ms" becomes "640x480 ms". Only the
        // first "%s" is replaced.
        for (std::string column : perSize) {
            const size_t mark = column.find("%s");
            if (mark != std::string::npos)
                column.replace(mark, 2, sizeName(size));
            columns.push_back(column);
        }
    }
    columns.insert(columns.end(), trailing.begin(), trailing.end());
    std::string head = "|", rule = "|";
    for (const std::string& column : columns) {
        head += " " + column + " |";
        rule += "---|";
    }
    std::printf("%s\n%s\n", head.c_str(), rule.c_str());
}

std::vector<std::string> missingFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> missing;
    std::error_code error;
    for (const std::string& path : paths) {
        // The error_code overload does not throw, so unreadable paths and folders count as
        // missing.
        if (!std::filesystem::is_regular_file(path, error))
            missing.push_back(path);
    }
    return missing;
}
