// The show as the benchmarks drive it: a window of an exact size, music off, and the show's clock
// stepped by the benchmark so that every scene is held for its own length however slow a frame.
#pragma once

#include "app/Settings.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

class Demo;

struct WindowSize {
    int width;
    int height;
};
inline constexpr WindowSize kWindowSizes[] = {{640, 480}, {800, 600}, {1024, 768}};
std::string sizeName(const WindowSize& size);

// A scene of the script and the show-clock milliseconds it is on screen, from the show's own
// rules, in the order they are played.
struct SceneSpan {
    uint32_t scene;
    int32_t fromMs;
    int32_t untilMs;
};
std::vector<SceneSpan> sceneSpans();

// Sets up a benchmark's process: exact window sizes (no scaled framebuffer), an audio device that
// exists everywhere, a display (restarting the same command under xvfb-run when there is none)
// and the show's data folder. Returns -1 to go on, else the exit status to end with.
int prepareBench(int argc, char** argv, const char* name);

// For a benchmark whose one option is `name` N: N, or `fallback` without arguments; 0 after
// printing `usage` when the arguments are anything else or N is below 1.
int onlyOption(int argc, char** argv, const char* name, int fallback, const char* usage);

// Whether this process is a child run of the benchmark ("--child" first), and its numeric
// arguments after that (0 where absent).
bool isChildRun(int argc, char** argv);
int childNumber(int argc, char** argv, int index);

// This program's own file, to start children of it.
std::string selfPath();

// Null (after saying why) unless the show's window opened at exactly the size asked for.
Demo* openShow(Settings& settings);
// Opened and loaded, music off, on the benchmark's clock at 0.
Demo* loadClockedShow(Settings& settings);
Settings benchSettings(int width, int height, bool music = false);

// The clock a clocked show reads.
void setBenchClock(Uint32 ms);
// Milliseconds of show at which frame `frame` is drawn when the clock steps at `framesPerSecond`.
Uint32 frameTimeMs(uint32_t frame, int framesPerSecond);

// The renderer, for the report: "llvmpipe (...), OpenGL 4.5 ...". Needs a current context.
std::string rendererName();

// A table's head in Markdown: the given leading columns, then `perSize` for each window size
// (each entry of `perSize` may hold "%s", replaced by the size's name), then the trailing ones.
void printTableHead(const std::vector<std::string>& leading, const std::vector<WindowSize>& sizes,
                    const std::vector<std::string>& perSize,
                    const std::vector<std::string>& trailing = {});

// Paths under data/ that a benchmark reads and that are missing, for a warning.
std::vector<std::string> missingFiles(const std::vector<std::string>& paths);
