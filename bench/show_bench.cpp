// show_bench: what the show costs on this machine. Prints figures; it checks nothing.
//
//   loading   the show object's construction and load at each window size, music off and on,
//             against the bare decoding of the same pictures and meshes without any window;
//   memory    the peak resident size once everything is loaded;
//   frames    the time of the real frame (glFinish, drawing, buffer swap) in every scene, with the
//             show's clock driven at a fixed rate so that each scene is held for its own length;
//   parts     where a frame's time goes: each draw of a scene timed on its own, split into the
//             time its calls take to return (vertex work and binning on a software renderer) and
//             the time a glFinish after them then waits (rasterising), at three window sizes so
//             that the part that grows with the pixel count can be told from the part that does
//             not;
//   made of   bench-only experiments: one full-screen layer with each part of the fixed state
//             switched off in turn, and the meshes' vertex cost with nothing rasterised.
//
// Wall times on a shared machine follow whatever else runs, so processor times (all threads,
// and the show's thread alone) are printed beside them. The frame walk is also run once with
// sdl12-compat's OpenGL scaling at its default, as a viewer's run has it.
//
// Every measurement runs in a child process of this same program ("--child ..."), so a load
// always starts from a process that has never opened a window. Without a display it restarts
// itself under xvfb-run.
#include "show_process.h"

#include "app/DataRoot.h"
#include "app/Demo.h"
#include "app/Settings.h"
#include "model/Model.h"
#include "scene/Camera.h"
#include "scene/Skybox.h"
#include "scene/Sprite.h"
#include "scene/Texture.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

#ifndef GLIMMERWICK_SOURCE_ROOT
// Used only when the build defines no source root; both the report and every child pass it to
// enterDataRoot and stop when that returns an empty path.
#define GLIMMERWICK_SOURCE_ROOT ""
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Set just before re-running under xvfb-run. Finding it already set means the restarted process
// still has no display, so it gives up rather than restarting itself again and again.
constexpr const char* kXvfbGuard = "GLIMMERWICK_SHOW_BENCH_UNDER_XVFB";
// One frame's share of a second at 60 fps, about 16.67 ms. Any scene whose mean frame time is
// above it gets "(below 60)" in the tables and a line in the summary at the end of reportParts.
constexpr double kSixtyFpsMs = 1000.0 / 60.0;

// A window size in pixels. Its pixel count is the x value of the fits in reportParts.
struct WindowSize {
    int width;
    int height;
};
// Every table runs at all three sizes, except the scaled walk, which uses only the first and the
// last. The pixel counts 307200, 480000 and 786432 are all different, so the least-squares fit has
// a non-zero variance to divide by.
constexpr WindowSize kWindowSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

// Every picture the show uploads, in its loading order, and its two meshes: the bare decode
// reads exactly these.
constexpr const char* kPictures[] = {
    "data/loading.png",     "data/white.png",     "data/skybox1.png", "data/skybox2.png",
    "data/skybox3.png",     "data/skybox4.png",   "data/skybox5.png", "data/skybox6.png",
    "data/glimmerwick.png", "data/presents.png",  "data/tallow.png",  "data/bah.png",
    "data/backback.png",    "data/tingenmin.png", "data/blue.png",    "data/sand.png",
    "data/credit.png",
};
// The order matters: childDecode and the decode table treat index 0 as the statue and index 1 as
// the terrain.
constexpr const char* kMeshes[] = {"data/medusa.3ds", "data/terrain.3ds"};
// Only checked for presence in main. A missing file is reported as a warning.
constexpr const char* kMusic = "data/music.ogg";

// The script's scenes and the clock windows that hold them (from the end of loading).
struct SceneSpan {
    // The scene number as demo->scene holds it. These numbers become the keys "frames.N." and
    // "parts.N." between the children and the report.
    uint32_t scene;
    // The span is half-open, [fromMs, untilMs), which is the test sceneAt makes. Each span starts
    // exactly where the one before it ends.
    uint32_t fromMs;
    uint32_t untilMs;
    // Short text of what the scene draws, printed in the frame table's "shows" column and in the
    // summary of slow scenes.
    const char* shows;
};
// Rows of the frame and parts tables are printed in this order. A scene that a child never
// recorded prints "-" or, for first() lookups, whatever first() gives for a missing key.
constexpr SceneSpan kScenes[] = {
    {1, 0, 5000, "terrain, sky"},
    {2, 5000, 7000, "terrain, sky, logo card"},
    {3, 7000, 9000, "terrain, sky, presents card"},
    {4, 9000, 11000, "terrain, sky, title card"},
    {5, 11000, 15500, "terrain, sky"},
    {6, 15500, 20000, "statue, backdrop"},
    {7, 20000, 25000, "statue, credits, backdrop, bah"},
    {98, 25000, 29000, "black"},
};
// The end of the last span. In childParts a clock value at or past it is never rule-free, so from
// then on only the real frame() runs, until the show sets quit.
constexpr uint32_t kShowEndMs = 29000;
// The statue's texture is handed over in these frames; the parts walk leaves them to the show.
constexpr uint32_t kFlickerAfterMs = 16499;
// The two bounds form the interval (16499, 18499]: clock 16499 still counts as free, while 16500
// through 18499 are left to the real frame().
constexpr uint32_t kFlickerUntilMs = 18499;

// The scene the script should show at this clock reading. For example, 7000 gives scene 3, not
// scene 2, because untilMs is exclusive. Anything at or past 29000 gives 0, which no scene uses,
// so such a reading never equals demo->scene.
uint32_t sceneAt(uint32_t ms) {
    for (const SceneSpan& span : kScenes) {
        if (ms >= span.fromMs && ms < span.untilMs)
            return span.scene;
    }
    return 0;
}

// Wall milliseconds as a double, so sub-millisecond draws keep their fractions.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- statistics ---------------------------------------------------------------------------

double median(std::vector<double> values) {
    // An empty series gives 0 rather than failing, so a part or scene with no samples prints
    // zeros.
    if (values.empty())
        return 0.0;
    // The vector is taken by value, so sorting leaves the caller's samples in their recorded
    // order.
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // With an even count it averages the two middle values. For example, {4, 1, 3, 2} sorts to 1,
    // 2, 3, 4; middle is 2; the result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Gives 0 for an empty series, like the other statistics here.
double minimum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Gives 0 for an empty series.
double maximum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Gives 0 for an empty series. The sum starts from 0.0 so it is added up in double.
double mean(const std::vector<double>& values) {
    return values.empty() ? 0.0
                          : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Nearest rank, rounded. With 20 samples and fraction 0.95: 0.95 * 19 + 0.5 = 18.55, which
// truncates to index 18, the second largest.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // The min() keeps the index in range when the fraction is above 1.
    const size_t index = std::min(values.size() - 1, size_t(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

// Least squares of y = fixed + perPixel * pixels over the window sizes.
struct PixelFit {
    double fixedMs = 0.0;
    double perMegapixelMs = 0.0;
};
// pixels and ms must have the same length; the loop walks pixels.size() entries of both.
PixelFit fitPixels(const std::vector<double>& pixels, const std::vector<double>& ms) {
    PixelFit fit;
    const double meanPixels = mean(pixels);
    const double meanMs = mean(ms);
    double covariance = 0.0, variance = 0.0;
    // Sums of cross products and squares about the two means, which is ordinary least squares for
    // a single variable.
    for (size_t i = 0; i < pixels.size(); ++i) {
        covariance += (pixels[i] - meanPixels) * (ms[i] - meanMs);
        variance += (pixels[i] - meanPixels) * (pixels[i] - meanPixels);
    }
    // If every pixel count were equal the variance would be 0. The slope is then 0, and fixedMs
    // comes out as the plain mean.
    const double slope = variance > 0.0 ? covariance / variance : 0.0;
    // The slope is in ms per pixel; 1e6 turns it into ms per megapixel. For example, 2.0e-6 ms per
    // pixel is 2 ms per megapixel.
    fit.perMegapixelMs = slope * 1.0e6;
    // The fitted line passes through the two means, which gives the intercept. It can be negative
    // when the small sizes cost more than the trend predicts.
    fit.fixedMs = meanMs - slope * meanPixels;
    return fit;
}

// ---- process facts ------------------------------------------------------------------------

// A line of /proc/self/status such as "VmHWM:  1234 kB", in kB; 0 when absent.
double statusKilobytes(const char* field) {
    // If the file cannot be opened, getline fails at once and the function returns 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon check stops a field name from matching a longer name that shares its prefix.
        // For "VmHWM:  1234 kB", length is 5 and line[5] is ':'. atof then skips the spaces, stops
        // at " kB" and gives 1234.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atof(line.c_str() + length + 1);
    }
    return 0.0;
}

// Processor time of the whole process, every thread (the renderer's too), in ms. Unlike wall
// time it hardly changes when other programs share the processors.
double processorMs() {
    // Zero-initialised, so if getrusage failed the result would read as 0 ms.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time: seconds times 1000, plus microseconds divided by 1000.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Processor time of the calling thread alone: in a frame, the show's own calls, vertex work and
// triangle set-up, without the renderer's rasterising threads.
double threadProcessorMs() {
    rusage usage{};
    // RUSAGE_THREAD is a Linux extension. It counts only the thread that calls it, which is the
    // one that runs frame().
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double maxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes and is the process's peak so far. It never goes down, so
    // the figure taken after load is at least the one taken after construction.
    return double(usage.ru_maxrss);
}

std::string loadAverage() {
    // /proc/loadavg starts with the 1, 5 and 15 minute load averages. Only those three fields are
    // read.
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- the show's clock ---------------------------------------------------------------------

Uint32 benchClockMs = 0;
// loadClockedShow installs this as the show's tickSource, so the show reads this global instead of
// real time. Each walk sets benchClockMs before every frame.
Uint32 readBenchClock() {
    return benchClockMs;
}

// frame * 1000 / fps, computed in 64 bits so that large frame counts cannot overflow. The integer
// division truncates: at 30 fps frames 1, 2 and 3 read 33, 66 and 100 ms, so the steps vary by a
// millisecond but the total never drifts.
Uint32 frameTimeMs(uint32_t frame, int framesPerSecond) {
    return Uint32(uint64_t(frame) * 1000u / uint64_t(framesPerSecond));
}

// Windowed at exactly the size given, so that openShow's size check can pass and each figure
// belongs to the pixel count on its label.
Settings showSettings(int width, int height, bool music) {
    Settings settings;
    settings.music = music;
    settings.fullscreen = false;
    settings.width = width;
    settings.height = height;
    return settings;
}

// Null (after printing why) unless the show's window opened at exactly the size asked for.
Demo* openShow(Settings& settings) {
    // The constructor gets the settings' address. Every caller keeps its Settings alive as a local
    // for as long as the Demo exists.
    Demo* demo = new Demo(&settings);
    const SDL_Surface* screen = SDL_GetVideoSurface();
    // Checks the surface SDL actually opened, not the requested size. A show that came up at
    // another size is deleted and no figures are produced.
    if (!demo->windowOpen() || screen == nullptr || screen->w != settings.width ||
        screen->h != settings.height) {
        std::fprintf(stderr, "show_bench: no %dx%d window\n", settings.width, settings.height);
        delete demo;
        return nullptr;
    }
    return demo;
}

// ---- children -----------------------------------------------------------------------------

// Construction and load of one show, the resident sizes after each, and the teardown.
int childLoad(int width, int height, bool music) {
    Settings settings = showSettings(width, height, music);
    // The timed span includes openShow's own checks and, on failure, the delete. The failure is
    // only tested after timing, and nothing is emitted then.
    const double constructCpuStart = processorMs();
    const Clock::time_point constructStart = Clock::now();
    Demo* demo = openShow(settings);
    const double constructMs = millisecondsSince(constructStart);
    const double constructCpuMs = processorMs() - constructCpuStart;
    if (demo == nullptr)
        return 1;
    // Peak resident size after the window comes up, taken before load so the two can be told
    // apart.
    const double constructedMaxRss = maxResidentKilobytes();

    const double loadCpuStart = processorMs();
    const Clock::time_point loadStart = Clock::now();
    demo->load();
    const double loadMs = millisecondsSince(loadStart);
    const double loadCpuMs = processorMs() - loadCpuStart;
    const double loadedMaxRss = maxResidentKilobytes();
    // VmHWM is the peak and VmRSS the current resident size, both read from /proc. They sit beside
    // getrusage's peak.
    const double loadedHwm = statusKilobytes("VmHWM");
    const double loadedRss = statusKilobytes("VmRSS");

    const Clock::time_point teardownStart = Clock::now();
    // Teardown is timed on its own. The report prints it but leaves it out of every total.
    delete demo;
    const double teardownMs = millisecondsSince(teardownStart);

    // All results are written after the last timed span, so the cost of emitting falls into none
    // of them.
    emitResult("construct_ms", constructMs);
    emitResult("load_ms", loadMs);
    emitResult("construct_cpu_ms", constructCpuMs);
    emitResult("load_cpu_ms", loadCpuMs);
    emitResult("teardown_ms", teardownMs);
    emitResult("constructed_maxrss_kb", constructedMaxRss);
    emitResult("loaded_maxrss_kb", loadedMaxRss);
    emitResult("loaded_hwm_kb", loadedHwm);
    emitResult("loaded_rss_kb", loadedRss);
    emitResult("done", 1);
    return 0;
}

// The same files decoded with no window and no OpenGL: pictures into their pixel buffers (no
// context, so no upload), meshes into models whose own texture is the cheap black stand-in.
int childDecode(int repeats) {
    // Each repeat builds every object anew and frees it before the next. Later repeats therefore
    // decode the same files with warm file caches.
    for (int repeat = 0; repeat < repeats; ++repeat) {
        std::vector<Texture*> textures;
        double pixelBytes = 0.0;
        const double cpuStart = processorMs();
        const Clock::time_point picturesStart = Clock::now();
        for (const char* path : kPictures) {
            textures.push_back(new Texture(path));
            const Texture& texture = *textures.back();
            // Bytes of pixels use integer bitsPerPixel / 8: 24 bits gives 3, so a 256x256 RGB
            // picture counts 196608 bytes.
            pixelBytes += double(texture.width) * texture.height * (texture.bitsPerPixel / 8);
        }
        const double picturesMs = millisecondsSince(picturesStart);

        const Clock::time_point meshesStart = Clock::now();
        // Built in kMeshes order. Only construction lies inside the mesh timer; the face and
        // vertex counts are read later.
        Model* statue = new Model(kMeshes[0], "no picture", 0, 0, 0);
        Model* terrain = new Model(kMeshes[1], "no picture", 0, 0, 0);
        const double meshesMs = millisecondsSince(meshesStart);
        // Processor time covers pictures and meshes together, while the two wall times are
        // reported apart.
        emitResult("cpu_ms", processorMs() - cpuStart);

        emitResult("pictures_ms", picturesMs);
        emitResult("meshes_ms", meshesMs);
        // Counts and sizes are the same on every repeat, so they are written only once. The report
        // reads them with first().
        if (repeat == 0) {
            emitResult("pixel_bytes", pixelBytes);
            emitResult("statue_faces", statue->faceCount);
            emitResult("statue_vertices", statue->vertexCount);
            emitResult("terrain_faces", terrain->faceCount);
            emitResult("terrain_vertices", terrain->vertexCount);
        }
        // Freed before the next repeat, so resident memory does not build up over the repeats.
        delete statue;
        delete terrain;
        for (Texture* texture : textures)
            delete texture;
    }
    emitResult("done", 1);
    return 0;
}

// The window alone, as the show's construction brings it up: SDL, the OpenGL window and one
// cleared and presented picture (the first draw also starts the renderer's threads).
int childWindow(int width, int height) {
    // SDL_Init and SDL_SetVideoMode get separate wall and processor spans, so the report can show
    // them as separate columns.
    const double processorStart = processorMs();
    const Clock::time_point initStart = Clock::now();
    // A failed init returns 1 before any result is written.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0)
        return 1;
    const double initMs = millisecondsSince(initStart);
    const double initProcessorMs = processorMs() - processorStart;
    const double modeProcessorStart = processorMs();
    const Clock::time_point modeStart = Clock::now();
    // On failure SDL is shut down before returning. Nothing is emitted, so the parent sees a child
    // with no results.
    if (SDL_SetVideoMode(width, height, 32, SDL_HWSURFACE | SDL_OPENGL) == nullptr) {
        SDL_Quit();
        return 1;
    }
    const double modeMs = millisecondsSince(modeStart);
    const double modeProcessorMs = processorMs() - modeProcessorStart;
    const Clock::time_point drawStart = Clock::now();
    // No glFinish: the first picture's time is the clear call plus the swap, and covers whatever
    // the renderer does during those.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    const double firstPictureMs = millisecondsSince(drawStart);
    const Clock::time_point quitStart = Clock::now();
    // The quit span ends inside the emit call below, so it also covers writing the five results
    // before it.
    SDL_Quit();
    emitResult("sdl_init_ms", initMs);
    emitResult("video_mode_ms", modeMs);
    emitResult("sdl_init_cpu_ms", initProcessorMs);
    emitResult("video_mode_cpu_ms", modeProcessorMs);
    emitResult("first_picture_ms", firstPictureMs);
    emitResult("sdl_quit_ms", millisecondsSince(quitStart));
    emitResult("done", 1);
    return 0;
}

// What a load spends besides decoding, measured in a loaded show: one redraw of the loading
// screen, and the upload of every picture (the same calls as Texture's upload, on the pixel
// buffers just decoded).
int childLoadParts(int width, int height, int repeats) {
    // Music is off, as in every child except the load child with music on.
    Settings settings = showSettings(width, height, false);
    Demo* demo = openShow(settings);
    if (demo == nullptr)
        return 1;
    // The show is fully loaded first, so the loading screen's pictures are in place and the
    // renderer is running before anything is timed.
    demo->load();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const double processorStart = processorMs();
        const Clock::time_point start = Clock::now();
        // One loading-screen redraw per repeat. The report multiplies its median by 6 when taking
        // redraws out of the load time.
        demo->drawLoadingScreen();
        emitResult("redraw_ms", millisecondsSince(start));
        emitResult("redraw_cpu_ms", processorMs() - processorStart);
    }
    // Each repeat times the Texture constructors for all pictures, then the bare upload calls
    // again on the decoded buffers.
    for (int repeat = 0; repeat < repeats; ++repeat) {
        std::vector<Texture*> textures;
        const Clock::time_point start = Clock::now();
        for (const char* path : kPictures)
            textures.push_back(new Texture(path));
        emitResult("decode_and_upload_ms", millisecondsSince(start));

        const double uploadProcessorStart = processorMs();
        const Clock::time_point uploadStart = Clock::now();
        for (Texture* texture : textures) {
            // Only 24- and 32-bit buffers map onto GL_RGB and GL_RGBA. Any other depth is skipped
            // and adds nothing to upload_ms.
            if (texture->bitsPerPixel != 24 && texture->bitsPerPixel != 32)
                continue;
            const GLenum format = texture->bitsPerPixel == 32 ? GL_RGBA : GL_RGB;
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            // An alignment of 1 lets RGB rows have any length. For example, a width of 101 gives
            // 303-byte rows, which are not a multiple of 4. The default of 4 is restored after
            // each upload.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(texture->width),
                         GLsizei(texture->height), 0, format, GL_UNSIGNED_BYTE, texture->pixels);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
        // Without glFinish, upload_ms would measure only the calls returning, not the renderer
        // finishing the copies.
        glFinish();
        emitResult("upload_ms", millisecondsSince(uploadStart));
        emitResult("upload_cpu_ms", processorMs() - uploadProcessorStart);
        // Only the Texture objects are deleted here. The show itself is deleted after both loops.
        for (Texture* texture : textures)
            delete texture;
    }
    delete demo;
    emitResult("done", 1);
    return 0;
}

// Loads a show with music off, on the bench's clock.
Demo* loadClockedShow(Settings& settings) {
    // A null return means the window did not open at the size asked for; openShow has already
    // printed why.
    Demo* demo = openShow(settings);
    if (demo == nullptr)
        return nullptr;
    // The clock is installed and zeroed before load, so the load and the first frame both read 0
    // ms.
    demo->tickSource = readBenchClock;
    benchClockMs = 0;
    demo->load();
    return demo;
}

// The scene number as text, used in the keys "frames.N." and "parts.N." that connect the children
// to the report.
std::string sceneKey(uint32_t scene) {
    return std::to_string(scene);
}

// The whole show on a clock that moves 1/fps seconds per frame, whatever a frame really takes:
// every scene is held for its own length, the camera travels its own path, and each real frame()
// is timed, glFinish and buffer swap included.
int childFrames(int width, int height, int framesPerSecond, bool scaling) {
    // sdl12-compat's own default, which the tests turn off: the show then draws into an
    // offscreen buffer that is copied to the window at each swap.
    if (scaling)
        setenv("SDL12COMPAT_OPENGL_SCALING", "1", 1);
    // The environment variable is set before the show opens its window, because the scaling choice
    // must be in place when the video mode is set.
    Settings settings = showSettings(width, height, false);
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    // Written as a note. reportFrames prints the first note of each size's run above the table.
    emitNote(std::string("renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) +
             ", OpenGL " + reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // Each map holds one series per scene. The scene is read after frame() returns, so a frame
    // that switched scenes counts for the new one.
    std::map<uint32_t, std::vector<double>> frameMs;
    std::map<uint32_t, std::vector<double>> frameCpuMs;
    std::map<uint32_t, std::vector<double>> frameMainCpuMs;
    const Clock::time_point walkStart = Clock::now();
    // This loop has no bound of its own; it ends only when the show sets quit. Frame 0 reads clock
    // 0.
    for (uint32_t frame = 0;; ++frame) {
        benchClockMs = frameTimeMs(frame, framesPerSecond);
        const double cpuStart = processorMs();
        const double mainCpuStart = threadProcessorMs();
        const Clock::time_point start = Clock::now();
        demo->frame();
        const double ms = millisecondsSince(start);
        const double cpuMs = processorMs() - cpuStart;
        const double mainCpuMs = threadProcessorMs() - mainCpuStart;
        // The frame in which the show decides to quit is timed but not recorded.
        if (demo->quit)
            break;
        frameMs[demo->scene].push_back(ms);
        frameCpuMs[demo->scene].push_back(cpuMs);
        frameMainCpuMs[demo->scene].push_back(mainCpuMs);
    }
    const double walkMs = millisecondsSince(walkStart);

    // std::map visits scenes in ascending order. Every series here has at least one sample, so
    // front() is always valid.
    for (const auto& [scene, times] : frameMs) {
        const std::string key = "frames." + sceneKey(scene) + ".";
        emitResult(key + "count", double(times.size()));
        // The scene's first frame, reported apart from the median, which would hide a single slow
        // frame.
        emitResult(key + "first", times.front());
        emitResult(key + "median", median(times));
        emitResult(key + "mean", mean(times));
        emitResult(key + "min", minimum(times));
        emitResult(key + "p95", percentile(times, 0.95));
        emitResult(key + "max", maximum(times));
        // Processor times are reduced to medians only, next to the full set of wall statistics.
        emitResult(key + "cpu", median(frameCpuMs[scene]));
        emitResult(key + "cpu_main", median(frameMainCpuMs[scene]));
    }
    // The whole walk, the bench's own bookkeeping included. reportFrames compares it with the 29 s
    // of show clock.
    emitResult("walk_ms", walkMs);
    delete demo;
    emitResult("done", 1);
    return 0;
}

// One part of a frame: how long its calls took to return, then how long glFinish waited.
// The processor time covers both, on every thread: the calls on this one and the rasterising on
// the renderer's own.
struct PartTime {
    // Wall ms from the first call until the draw returned.
    double submitMs;
    // Wall ms the following glFinish waited.
    double finishMs;
    // Process-wide processor ms over both spans.
    double processorMs;
};

// The draw, then glFinish. The processor span covers both, so a draw whose work is deferred to
// other threads still shows up in processorMs.
PartTime timePart(const std::function<void()>& draw) {
    const double processorStart = processorMs();
    const Clock::time_point start = Clock::now();
    draw();
    const double submitMs = millisecondsSince(start);
    const Clock::time_point finishStart = Clock::now();
    glFinish();
    const double finishMs = millisecondsSince(finishStart);
    return {submitMs, finishMs, processorMs() - processorStart};
}

// The frame of Demo::frame and Demo::drawScene, draw for draw in the same order and state, with a
// glFinish after each draw so that each can be timed alone. Used only for frames in which no
// script rule fires, so the show's own state moves on exactly as in a real frame.
void instrumentedFrame(Demo& demo, std::map<std::string, std::vector<double>>& parts) {
    // The event is read into the show's own member, and the clock is read through its tickSource,
    // so the show's state after this frame matches a real one.
    SDL_PollEvent(&demo.event);
    demo.nowTicks = demo.tickSource();
    // The step is in seconds since the previous frame. At 15 fps the clock moves 66 or 67 ms, so
    // the camera gets 0.066 or 0.067.
    const float step = float(demo.nowTicks - demo.lastTicks) / 1000.0f;
    const std::string prefix = "parts." + sceneKey(demo.scene) + ".";
    // Each part gets three series, ".submit", ".finish" and ".cpu", under the scene's prefix.
    // Repeated frames of a scene add samples to the same series.
    auto record = [&](const char* name, const PartTime& time) {
        parts[prefix + name + ".submit"].push_back(time.submitMs);
        parts[prefix + name + ".finish"].push_back(time.finishMs);
        parts[prefix + name + ".cpu"].push_back(time.processorMs);
    };
    // A card first pops back to the saved matrix and pushes it again, then moves to its depth.
    // Cards are placed without the camera's motion.
    auto card = [&](const char* name, Sprite* sprite, float depth) {
        record(name, timePart([&] {
                   glPopMatrix();
                   glPushMatrix();
                   glTranslatef(0.0f, 0.0f, depth);
                   sprite->draw();
               }));
    };

    // Finishing and flushing before the frame's timer starts keeps the previous frame's queued
    // work out of the clear.
    glFinish();
    glFlush();
    const Clock::time_point frameStart = Clock::now();
    const double frameProcessorStart = processorMs();
    record("clear", timePart([] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }));
    // The identity is pushed before the camera changes the current matrix. Each later pop-and-push
    // returns to that identity and saves it again for the next draw.
    glLoadIdentity();
    glPushMatrix();
    demo.camera->update(step);
    // Scene 98 and any number not listed draw nothing, so their rows hold only clear, swap and the
    // whole frame.
    switch (demo.scene) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        record("terrain", timePart([&] { demo.terrain->draw(); }));
        record("skybox", timePart([&] {
                   glPopMatrix();
                   glPushMatrix();
                   demo.skybox->draw();
               }));
        // Scenes 2 to 4 each draw one card and all record it as "card", so the table has one card
        // row per scene.
        if (demo.scene == 2)
            card("card", demo.logoSprite, -5.86f);
        else if (demo.scene == 3)
            card("card", demo.presentsSprite, -5.86f);
        else if (demo.scene == 4)
            card("card", demo.titleSprite, -5.86f);
        break;
    case 6:
        record("statue", timePart([&] { demo.statue->draw(); }));
        // The backdrop sits at -65.86, far behind the cards at -5.86.
        card("backdrop", demo.backdropSprite, -65.86f);
        break;
    case 7:
        record("statue", timePart([&] { demo.statue->draw(); }));
        card("credit", demo.creditSprite, -5.86f);
        card("backdrop", demo.backdropSprite, -65.86f);
        card("bah", demo.bahSprite, -5.86f);
        break;
    default:
        break;
    }
    // This pop balances the push made before the camera update, leaving the stack as it was at the
    // start of the frame.
    glPopMatrix();
    glFlush();
    // The swap is timed as a part too. Its finish is a glFinish after the swap has returned.
    record("swap", timePart([] { SDL_GL_SwapBuffers(); }));
    // The whole frame includes every glFinish wait between parts, so it comes out above the real
    // frame's time.
    parts[prefix + "frame"].push_back(millisecondsSince(frameStart));
    parts[prefix + "frame.cpu"].push_back(processorMs() - frameProcessorStart);
    // lastTicks is updated last, so the next frame's step is measured from this frame's clock
    // reading.
    demo.lastTicks = demo.nowTicks;
}

// The show's walk again, with every frame that no script rule touches drawn by the
// instrumented copy of the frame instead of the real one.
int childParts(int width, int height, int framesPerSecond) {
    Settings settings = showSettings(width, height, false);
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    std::map<std::string, std::vector<double>> parts;
    for (uint32_t frame = 0;; ++frame) {
        benchClockMs = frameTimeMs(frame, framesPerSecond);
        // A frame is rule-free when the clock is before the end, the show is already in the scene
        // the script gives for this moment, and the clock is outside the statue's handover. For
        // example, at 15 fps frame 75 reads 5000 ms: sceneAt gives 2 while demo->scene is still 1,
        // so the real frame runs. Frame 76, at 5066 ms, can then be instrumented.
        const bool ruleFree = benchClockMs < kShowEndMs && sceneAt(benchClockMs) == demo->scene &&
                              !(benchClockMs > kFlickerAfterMs && benchClockMs <= kFlickerUntilMs);
        // Frame 0 always runs the real frame(), so the show's first-frame work happens as usual.
        if (frame > 0 && ruleFree) {
            instrumentedFrame(*demo, parts);
            continue;
        }
        demo->frame();
        // Only real frames are checked for quit. From 29000 ms on, no frame is rule-free, so the
        // walk always ends through here.
        if (demo->quit)
            break;
    }
    // Each series is reduced to its median. At 15 fps most scenes give dozens of samples.
    for (const auto& [key, times] : parts)
        emitResult(key, median(times));
    // Face counts of the drawn meshes, printed under the parts table.
    emitResult("statue_faces", demo->statue->faceCount);
    emitResult("terrain_faces", demo->terrain->faceCount);
    delete demo;
    emitResult("done", 1);
    return 0;
}

// ---- experiments: what the per-pixel and per-vertex costs are made of ------------------------
// These change OpenGL state that the show never changes, in a show that is thrown away after:
// they only tell which part of the fixed state costs what on this renderer.

// Model::draw's loop with the pointer forms of the same calls: the same vertices in the same
// immediate mode, fewer arguments to pass.
void drawMeshWithPointerCalls(const Model& model) {
    // All faces go into one immediate-mode triangle batch, with the same vertex and coordinate
    // data that the models hold.
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < model.faceCount; ++i) {
        // The texture coordinate is set before each vertex because immediate mode attaches the
        // current coordinate to the next vertex.
        for (uint32_t corner : model.faces[i]) {
            glTexCoord2fv(model.texCoords[corner]);
            glVertex3fv(model.vertices[corner]);
        }
    }
    glEnd();
}

// Built like the frame walks' show, so the textures and state the cases use are those of a loaded
// show.
int childExperiments(int width, int height, int repeats) {
    Settings settings = showSettings(width, height, false);
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    // One real frame so that every draw below runs with the renderer already warmed up.
    demo->frame();

    // One full-screen layer: the backdrop fills the window at its depth, as in scene 6.
    auto clearAll = [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };
    // The layer resets the modelview and leaves it there. The show is deleted afterwards, so no
    // later real frame depends on it.
    auto layer = [&] {
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -65.86f);
        demo->backdropSprite->draw();
    };
    auto nothing = [] {};
    // The meshes' vertex cost alone: drawn far behind the eye, every triangle is clipped away
    // after its vertices are transformed, so nothing is rasterised.
    auto behindTheEye = [] {
        // With the identity loaded, a translation of +5000 on z puts the mesh behind the eye,
        // since OpenGL's eye looks down negative z.
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, 5000.0f);
    };
    // Returns a closure for one model that places it at its own x, y, z, binds its texture and
    // draws it with the pointer calls. The matrix is pushed and popped around the draw.
    auto pointerCalls = [](Model* model) {
        return [model] {
            glPushMatrix();
            glTranslatef(model->x, model->y, model->z);
            model->texture->bind();
            drawMeshWithPointerCalls(*model);
            glPopMatrix();
        };
    };
    struct Case {
        // Result key written by the child. The report reads the same strings and adds ".cpu".
        const char* key;
        // The capability is disabled before prepare and re-enabled after the draw, so every other
        // case runs with it on.
        GLenum switchedOff; // 0: the show's own state
        // Untimed set-up, finished with glFinish before the timer starts.
        std::function<void()> prepare;
        // The timed work, also finished with glFinish inside the timed span.
        std::function<void()> draw;
    };
    // The order here is the order in which each round runs its cases.
    const std::vector<Case> cases = {
        {"clear_ms", 0, nothing, clearAll},
        {"layer_fixed_state", 0, clearAll, layer},
        {"layer_blend_off", GL_BLEND, clearAll, layer},
        {"layer_texture_off", GL_TEXTURE_2D, clearAll, layer},
        {"layer_depth_test_off", GL_DEPTH_TEST, clearAll, layer},
        // A layer behind a nearer one: what the depth test saves (scene 7's backdrop).
        {"layer_hidden_by_depth", 0,
         [&] {
             clearAll();
             glLoadIdentity();
             glTranslatef(0.0f, 0.0f, -5.86f);
             demo->creditSprite->draw();
         },
         layer},
        {"terrain_unseen_draw_ms", 0, behindTheEye, [&] { demo->terrain->draw(); }},
        {"terrain_unseen_pointer_calls_ms", 0, behindTheEye, pointerCalls(demo->terrain)},
        {"statue_unseen_draw_ms", 0, behindTheEye, [&] { demo->statue->draw(); }},
        {"statue_unseen_pointer_calls_ms", 0, behindTheEye, pointerCalls(demo->statue)},
    };
    // Round after round of every case, so that a busy moment of the machine spreads over all of
    // them instead of spoiling one.
    std::vector<std::vector<double>> times(cases.size());
    std::vector<std::vector<double>> processorTimes(cases.size());
    // Each round runs every case once and records one sample per case. Medians are taken over the
    // rounds.
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].switchedOff != 0)
                glDisable(cases[i].switchedOff);
            cases[i].prepare();
            // Finishing before the timer keeps prepare's clear or card out of the measured draw.
            glFinish();
            const double processorStart = processorMs();
            const Clock::time_point start = Clock::now();
            cases[i].draw();
            // The glFinish inside the span makes rasterising part of the figure, not only the
            // calls returning.
            glFinish();
            times[i].push_back(millisecondsSince(start));
            processorTimes[i].push_back(processorMs() - processorStart);
            if (cases[i].switchedOff != 0)
                glEnable(cases[i].switchedOff);
        }
    }
    // Each case writes its wall median under its key and its processor median under key plus
    // ".cpu".
    for (size_t i = 0; i < cases.size(); ++i) {
        emitResult(cases[i].key, median(times[i]));
        emitResult(std::string(cases[i].key) + ".cpu", median(processorTimes[i]));
    }
    delete demo;
    emitResult("done", 1);
    return 0;
}

// The expected layout is argv[1] = "--child", argv[2] = the mode, then numbers from argv[3]. A
// missing number reads as 0, and so does a non-numeric one, through atoi.
int runChildMode(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    auto number = [&](int index) { return index < argc ? std::atoi(argv[index]) : 0; };
    // Each child enters the data root itself, so the relative "data/..." paths resolve in the
    // child as they do in the parent.
    if (enterDataRoot(GLIMMERWICK_SOURCE_ROOT).empty()) {
        std::fprintf(stderr, "show_bench: no data/ folder found\n");
        return 1;
    }
    if (mode == "load")
        return childLoad(number(3), number(4), number(5) != 0);
    if (mode == "decode")
        return childDecode(number(3));
    if (mode == "experiments")
        return childExperiments(number(3), number(4), number(5));
    if (mode == "window")
        return childWindow(number(3), number(4));
    if (mode == "loadparts")
        return childLoadParts(number(3), number(4), number(5));
    if (mode == "frames")
        return childFrames(number(3), number(4), number(5), number(6) != 0);
    if (mode == "parts")
        return childParts(number(3), number(4), number(5));
    // An unknown mode exits with 2, the same code usage() returns.
    std::fprintf(stderr, "show_bench: unknown child mode '%s'\n", mode.c_str());
    return 2;
}

// ---- the report ---------------------------------------------------------------------------

struct Options {
    // Loads per window size and music setting, and the repeat count of the decode and load-parts
    // children.
    int repeats = 5;
    // Show clock rate of the frame walks.
    int framesPerSecond = 30;
    // Show clock rate of the parts walk. It is lower than the frame walk's because each
    // instrumented frame waits on a glFinish after every draw.
    int partsFramesPerSecond = 15;
};

std::string sizeName(const WindowSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The running program's own path, read from /proc/self/exe. The error_code overload gives an empty
// path instead of throwing.
std::string selfPath() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

// Printed in place of a table or line when a child fails.
void printFailure(const std::string& what, const ChildResult& result) {
    std::printf("  %s: FAILED: %s\n", what.c_str(), result.failure.c_str());
}

// One vector per measured value, with one entry per run, all filled in the same order.
struct Loads {
    std::vector<double> construct, load, total, constructCpu, loadCpu, teardown, constructedRss,
        loadedRss, loadedHwm, residentNow;
};

void reportLoading(const std::string& self, const Options& options) {
    std::printf("\n## Loading (%d runs each, every run in a fresh process)\n\n", options.repeats);

    // A single decode child runs all the repeats itself.
    const ChildResult decode =
        runChild(self, {"--child", "decode", std::to_string(options.repeats)});
    if (!decode.ok) {
        printFailure("bare decode", decode);
        return;
    }
    std::vector<double> decodeTotal;
    const std::vector<double>& pictures = decode.values.at("pictures_ms");
    const std::vector<double>& meshes = decode.values.at("meshes_ms");
    // Pictures and meshes are paired repeat by repeat, up to the shorter of the two series.
    for (size_t i = 0; i < pictures.size() && i < meshes.size(); ++i)
        decodeTotal.push_back(pictures[i] + meshes[i]);
    const double decodeCpu = median(decode.values.at("cpu_ms"));
    // The pixel bytes and face counts come from repeat 0 only, as the child writes them.
    std::printf("Bare decode, no window: %zu pictures (%.1f MB of pixels) %.1f ms median / %.1f "
                "min; 2 meshes (statue %.0f faces, terrain %.0f faces) %.1f / %.1f ms; "
                "together %.1f / %.1f ms, processor time %.1f ms\n\n",
                std::size(kPictures), decode.first("pixel_bytes") / 1.0e6, median(pictures),
                minimum(pictures), decode.first("statue_faces"), decode.first("terrain_faces"),
                median(meshes), minimum(meshes), median(decodeTotal), minimum(decodeTotal),
                decodeCpu);

    std::printf("Wall times as median / min; processor time (all threads) as median. The ratio "
                "is construct + load over the bare decode.\n\n");
    std::printf("| window | music | construct ms | load ms | total ms | total / bare decode | "
                "processor ms construct + load | processor / decode processor | teardown ms |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, Loads>> memory;
    for (const WindowSize& size : kWindowSizes) {
        // Music off and on for each size. Each setting gets its own fresh processes, and the first
        // failed run ends that setting.
        for (int music = 0; music <= 1; ++music) {
            Loads loads;
            std::string failure;
            for (int repeat = 0; repeat < options.repeats; ++repeat) {
                const ChildResult run =
                    runChild(self, {"--child", "load", std::to_string(size.width),
                                    std::to_string(size.height), std::to_string(music)});
                if (!run.ok) {
                    failure = run.failure;
                    break;
                }
                loads.construct.push_back(run.first("construct_ms"));
                loads.load.push_back(run.first("load_ms"));
                loads.total.push_back(run.first("construct_ms") + run.first("load_ms"));
                loads.constructCpu.push_back(run.first("construct_cpu_ms"));
                loads.loadCpu.push_back(run.first("load_cpu_ms"));
                loads.teardown.push_back(run.first("teardown_ms"));
                loads.constructedRss.push_back(run.first("constructed_maxrss_kb"));
                loads.loadedRss.push_back(run.first("loaded_maxrss_kb"));
                loads.loadedHwm.push_back(run.first("loaded_hwm_kb"));
                loads.residentNow.push_back(run.first("loaded_rss_kb"));
            }
            // "(dummy)" because main sets SDL_AUDIODRIVER to dummy, and the children inherit it.
            const char* musicName = music ? "on (dummy)" : "off";
            if (!failure.empty()) {
                std::printf("| %s | %s | FAILED: %s |\n", sizeName(size).c_str(), musicName,
                            failure.c_str());
                continue;
            }
            // The processor total is the sum of two medians, not the median of per-run sums.
            const double cpu = median(loads.constructCpu) + median(loads.loadCpu);
            // Ratios are median over median and min over min. For example, a 900 ms total against
            // a 450 ms decode prints 2.0x.
            std::printf("| %s | %s | %.1f / %.1f | %.1f / %.1f | %.1f / %.1f | %.1fx / %.1fx | "
                        "%.1f + %.1f | %.1fx | %.1f |\n",
                        sizeName(size).c_str(), musicName, median(loads.construct),
                        minimum(loads.construct), median(loads.load), minimum(loads.load),
                        median(loads.total), minimum(loads.total),
                        median(loads.total) / median(decodeTotal),
                        minimum(loads.total) / minimum(decodeTotal), median(loads.constructCpu),
                        median(loads.loadCpu), cpu / decodeCpu, median(loads.teardown));
            // The label "800x600 | off" is also the first two cells of a memory-table row. The
            // next table looks up the music-off entries by it.
            memory.emplace_back(sizeName(size) + (music ? " | on" : " | off"), loads);
        }
    }

    std::printf("\nWhere a load's time goes, music off: wall ms / processor ms, medians (window "
                "bring-up alone in separate processes, redraws and uploads in a loaded show). The "
                "last column is what is left of load once the bare decode, the uploads and its 6 "
                "loading-screen redraws are taken away.\n\n");
    std::printf("| window | SDL_Init | SDL_SetVideoMode | construct | one loading-screen redraw | "
                "upload of all pictures | load | load less decode, uploads, redraws |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // The decode median is computed once and taken away from every size's load.
    const double decodeMs = median(decodeTotal);
    for (const WindowSize& size : kWindowSizes) {
        const std::string width = std::to_string(size.width);
        const std::string height = std::to_string(size.height);
        std::map<std::string, std::vector<double>> window;
        std::string failure;
        // The loop stops after the first failed window run; that failure is printed for the size.
        for (int repeat = 0; repeat < options.repeats && failure.empty(); ++repeat) {
            const ChildResult run = runChild(self, {"--child", "window", width, height});
            if (!run.ok)
                failure = run.failure;
            for (const char* key :
                 {"sdl_init_ms", "sdl_init_cpu_ms", "video_mode_ms", "video_mode_cpu_ms"})
                window[key].push_back(run.first(key));
        }
        // One load-parts child per size, running all repeats inside.
        const ChildResult parts = runChild(
            self, {"--child", "loadparts", width, height, std::to_string(options.repeats)});
        if (!parts.ok)
            failure = parts.failure;
        // A size whose music-off loads failed has no entry, and its row then prints FAILED.
        const auto off = std::find_if(memory.begin(), memory.end(), [&](const auto& entry) {
            return entry.first == sizeName(size) + " | off";
        });
        if (!failure.empty() || off == memory.end()) {
            std::printf("| %s | FAILED: %s |\n", sizeName(size).c_str(), failure.c_str());
            continue;
        }
        auto partMedian = [&](const char* key) { return median(parts.values.at(key)); };
        const Loads& loads = off->second;
        std::printf(
            "| %s | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %.1f / %.1f | %.1f / %.1f | %.0f / "
            "%.0f | %.0f / %.0f |\n",
            sizeName(size).c_str(), median(window["sdl_init_ms"]),
            median(window["sdl_init_cpu_ms"]), median(window["video_mode_ms"]),
            median(window["video_mode_cpu_ms"]), median(loads.construct),
            median(loads.constructCpu), partMedian("redraw_ms"), partMedian("redraw_cpu_ms"),
            partMedian("upload_ms"), partMedian("upload_cpu_ms"), median(loads.load),
            median(loads.loadCpu),
            median(loads.load) - decodeMs - partMedian("upload_ms") - 6 * partMedian("redraw_ms"),
            median(loads.loadCpu) - decodeCpu - partMedian("upload_cpu_ms") -
                6 * partMedian("redraw_cpu_ms"));
    }

    // Memory rows follow the order of the loading table, music off before on at each size.
    std::printf("\n## Peak memory after loading (getrusage ru_maxrss; median of the runs)\n\n");
    std::printf("| window | music | after construction MB | after load MB | VmHWM after load MB "
                "| VmRSS after load MB |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& [name, loads] : memory) {
        // Kilobytes divided by 1024 give the MB figures.
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", name.c_str(),
                    median(loads.constructedRss) / 1024.0, median(loads.loadedRss) / 1024.0,
                    median(loads.loadedHwm) / 1024.0, median(loads.residentNow) / 1024.0);
    }
}

// Returns the frame walk at the largest window size, for the summary of the slow scenes.
ChildResult reportFrames(const std::string& self, const Options& options) {
    std::printf("\n## Time per frame (real frame(), show clock stepped at %d fps, music off)\n\n",
                options.framesPerSecond);
    std::map<std::string, ChildResult> runs;
    // The sizes are copied into a vector so the loops below can use front() and back().
    std::vector<WindowSize> sizes(std::begin(kWindowSizes), std::end(kWindowSizes));
    for (const WindowSize& size : sizes) {
        // Every size is walked before anything is printed, so failures and renderer notes appear
        // above the table.
        runs[sizeName(size)] =
            runChild(self, {"--child", "frames", std::to_string(size.width),
                            std::to_string(size.height), std::to_string(options.framesPerSecond)});
    }
    for (const WindowSize& size : sizes) {
        const ChildResult& run = runs[sizeName(size)];
        if (!run.ok)
            printFailure("frames at " + sizeName(size), run);
        else if (!run.notes.empty())
            std::printf("%s: %s\n", sizeName(size).c_str(), run.notes.front().c_str());
    }
    std::printf("\nWall ms per frame as median (min; mean; 95th percentile); fps = 1000 / mean. "
                "On a shared machine the minimum is the nearest to what an idle one would show."
                "\n\n| scene | shows | frames |");
    for (const WindowSize& size : sizes)
        std::printf(" %s ms | fps |", sizeName(size).c_str());
    std::printf("\n|---|---|---|");
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("---|---|");
    std::printf("\n");
    for (const SceneSpan& span : kScenes) {
        const std::string key = "frames." + sceneKey(span.scene) + ".";
        // The frame count is taken from the smallest size's run only.
        std::printf("| %u | %s | %.0f |", span.scene, span.shows,
                    runs[sizeName(sizes.front())].first(key + "count"));
        for (const WindowSize& size : sizes) {
            const ChildResult& run = runs[sizeName(size)];
            if (!run.ok || !run.has(key + "median")) {
                std::printf(" - | - |");
                continue;
            }
            const double meanMs = run.first(key + "mean");
            // fps comes from the mean, not the median. For example, a mean of 20 ms prints 50 with
            // "(below 60)".
            std::printf(" %.2f (%.2f; %.2f; %.2f) | %.0f%s |", run.first(key + "median"),
                        run.first(key + "min"), meanMs, run.first(key + "p95"), 1000.0 / meanMs,
                        meanMs > kSixtyFpsMs ? " (below 60)" : "");
        }
        std::printf("\n");
    }

    // The renderer rasterises on as many threads as there are processors unless told otherwise;
    // the calling thread waits for them (glFinish, buffer swap), so an idle machine would take
    // about the calling thread's time plus the rest shared out over those threads.
    const char* rendererThreads = std::getenv("LP_NUM_THREADS");
    // At least 1, so the division below always has a positive divisor. It falls back to the online
    // core count when LP_NUM_THREADS is unset.
    const double threads =
        std::max(1.0, rendererThreads != nullptr ? std::atof(rendererThreads)
                                                 : double(sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("\nProcessor ms per frame (medians), steady whatever else runs: all threads / "
                "the show's thread alone; and the frame time an idle machine would take, that "
                "thread's time plus the rest spread over %.0f rasterising threads, as ms and fps."
                "\n\n| scene |",
                threads);
    for (const WindowSize& size : sizes)
        std::printf(" %s cpu all / main | idle estimate |", sizeName(size).c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < sizes.size(); ++i)
        std::printf("---|---|");
    std::printf("\n");
    for (const SceneSpan& span : kScenes) {
        const std::string key = "frames." + sceneKey(span.scene) + ".";
        std::printf("| %u |", span.scene);
        for (const WindowSize& size : sizes) {
            const ChildResult& run = runs[sizeName(size)];
            if (!run.ok || !run.has(key + "cpu")) {
                std::printf(" - | - |");
                continue;
            }
            const double all = run.first(key + "cpu");
            const double main = run.first(key + "cpu_main");
            // The show's thread in full, plus the remaining processor time divided over the
            // threads. For example, all 24, main 8 and 4 threads give 8 + 16 / 4 = 12 ms, or 83
            // fps.
            const double idle = main + std::max(0.0, all - main) / threads;
            std::printf(" %.2f / %.2f | %.1f ms, %.0f fps%s |", all, main, idle, 1000.0 / idle,
                        idle > kSixtyFpsMs ? " (below 60)" : "");
        }
        std::printf("\n");
    }
    // The same walks with sdl12-compat's OpenGL scaling left at its default, as a viewer's run of
    // the program has it (the tests and the figures above turn it off).
    const WindowSize scaledSizes[] = {kWindowSizes[0], kWindowSizes[std::size(kWindowSizes) - 1]};
    std::map<std::string, ChildResult> scaledRuns;
    for (const WindowSize& size : scaledSizes) {
        // The extra "1" makes childFrames set SDL12COMPAT_OPENGL_SCALING to 1, overriding the 0
        // that main set.
        scaledRuns[sizeName(size)] = runChild(
            self, {"--child", "frames", std::to_string(size.width), std::to_string(size.height),
                   std::to_string(options.framesPerSecond), "1"});
        if (!scaledRuns[sizeName(size)].ok)
            printFailure("frames with scaling at " + sizeName(size), scaledRuns[sizeName(size)]);
    }
    std::printf("\nWith sdl12-compat's OpenGL scaling on (SDL12COMPAT_OPENGL_SCALING unset, the "
                "library's default: the show draws into an offscreen buffer copied to the window "
                "at each swap): processor ms all / main and idle estimate, scaling off -> on, and "
                "the minimum wall ms off -> on.\n\n| scene |");
    for (const WindowSize& size : scaledSizes)
        std::printf(" %s cpu all / main | idle estimate | min wall ms |", sizeName(size).c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < std::size(scaledSizes); ++i)
        std::printf("---|---|---|");
    std::printf("\n");
    for (const SceneSpan& span : kScenes) {
        const std::string key = "frames." + sceneKey(span.scene) + ".";
        std::printf("| %u |", span.scene);
        for (const WindowSize& size : scaledSizes) {
            // Each scaled run is compared with the unscaled walk at the same size from above. If
            // either run failed, the cells print "-".
            const ChildResult& off = runs[sizeName(size)];
            const ChildResult& on = scaledRuns[sizeName(size)];
            if (!off.ok || !on.ok) {
                std::printf(" - | - | - |");
                continue;
            }
            auto idle = [&](const ChildResult& run) {
                const double main = run.first(key + "cpu_main");
                return main + std::max(0.0, run.first(key + "cpu") - main) / threads;
            };
            std::printf(" %.2f / %.2f -> %.2f / %.2f | %.1f -> %.1f | %.2f -> %.2f |",
                        off.first(key + "cpu"), off.first(key + "cpu_main"), on.first(key + "cpu"),
                        on.first(key + "cpu_main"), idle(off), idle(on), off.first(key + "min"),
                        on.first(key + "min"));
        }
        std::printf("\n");
    }

    // walk_ms is wall time for the whole loop, set against the 29 s that kShowEndMs spans.
    for (const WindowSize& size : sizes) {
        const ChildResult& run = runs[sizeName(size)];
        if (run.ok)
            std::printf("\nWhole show at %s: %.1f s of wall time for 29 s of show clock",
                        sizeName(size).c_str(), run.first("walk_ms") / 1000.0);
    }
    std::printf("\n");
    // The largest size's run goes to reportParts, which uses it to pick the scenes below 60 fps.
    return runs[sizeName(sizes.back())];
}

void reportParts(const std::string& self, const Options& options, const ChildResult& frames) {
    std::printf("\n## Where the time goes (each draw followed by glFinish; medians; show clock "
                "stepped at %d fps)\n\n",
                options.partsFramesPerSecond);
    std::printf(
        "Each cell: wall ms until the calls return (vertex work, triangle set-up and binning, on "
        "the calling thread) + wall ms the glFinish after them waits (rasterising, on the "
        "renderer's threads) / processor ms of all threads over both. fixed and per-pixel: "
        "least-squares fit of the processor time over the three window sizes, the per-pixel "
        "share shown at the largest. The glFinish between draws costs a little itself, so the "
        "parts add up to more than a real frame.\n\n");
    std::map<std::string, ChildResult> runs;
    std::vector<double> pixels;
    for (const WindowSize& size : kWindowSizes) {
        runs[sizeName(size)] = runChild(self, {"--child", "parts", std::to_string(size.width),
                                               std::to_string(size.height),
                                               std::to_string(options.partsFramesPerSecond)});
        // Pixel counts are stored in the same order as the runs, because fitPixels pairs them by
        // index.
        pixels.push_back(double(size.width) * size.height);
    }
    bool allOk = true;
    for (const WindowSize& size : kWindowSizes) {
        const ChildResult& run = runs[sizeName(size)];
        if (!run.ok) {
            printFailure("parts at " + sizeName(size), run);
            allOk = false;
        }
    }
    // Any failed size stops the table, since every fit needs all three sizes.
    if (!allOk)
        return;
    const WindowSize& largest = kWindowSizes[std::size(kWindowSizes) - 1];
    const double largestPixels = double(largest.width) * largest.height;

    // The names used by instrumentedFrame's record and card calls. A part appears in a scene's
    // rows only if the largest size's run recorded it.
    const char* partNames[] = {"clear",  "terrain",  "skybox", "card", "statue",
                               "credit", "backdrop", "bah",    "swap"};
    std::printf("| scene | part |");
    for (const WindowSize& size : kWindowSizes)
        std::printf(" %s |", sizeName(size).c_str());
    std::printf(" fixed cpu ms | per-pixel cpu ms at %s |\n|---|---|", sizeName(largest).c_str());
    for (size_t i = 0; i < std::size(kWindowSizes); ++i)
        std::printf("---|");
    std::printf("---|---|\n");
    for (const SceneSpan& span : kScenes) {
        const std::string prefix = "parts." + sceneKey(span.scene) + ".";
        // An empty finishKey marks the whole-frame row, which has no split between submit and
        // finish.
        auto row = [&](const std::string& label, const std::string& wallKey,
                       const std::string& finishKey, const std::string& cpuKey) {
            std::vector<double> cpu;
            std::printf("| %u | %s |", span.scene, label.c_str());
            for (const WindowSize& size : kWindowSizes) {
                const ChildResult& run = runs[sizeName(size)];
                cpu.push_back(run.first(cpuKey));
                if (finishKey.empty())
                    std::printf(" %.2f / %.2f |", run.first(wallKey), cpu.back());
                else
                    std::printf(" %.2f + %.2f / %.2f |", run.first(wallKey), run.first(finishKey),
                                cpu.back());
            }
            const PixelFit fit = fitPixels(pixels, cpu);
            // The per-pixel share at the largest size is the per-megapixel slope times 0.786432.
            // For example, 2 ms per megapixel gives 1.57 ms.
            std::printf(" %.2f | %.2f |\n", fit.fixedMs, fit.perMegapixelMs * largestPixels / 1e6);
        };
        for (const char* part : partNames) {
            const std::string key = prefix + part;
            if (runs[sizeName(largest)].has(key + ".submit"))
                row(part, key + ".submit", key + ".finish", key + ".cpu");
        }
        // Every scene gets a whole-frame row, even when none of its parts were recorded.
        row("whole instrumented frame", prefix + "frame", "", prefix + "frame.cpu");
    }
    const ChildResult& run = runs[sizeName(largest)];
    std::printf("\nMeshes as drawn: terrain %.0f triangles, statue %.0f triangles.\n",
                run.first("terrain_faces"), run.first("statue_faces"));

    // The scenes that missed 60 fps at the largest size, with their draws by processor time.
    if (!frames.ok)
        return;
    std::printf("\nScenes below 60 fps (mean wall time) at %s, their draws by processor ms (fixed "
                "+ per-pixel), then the show's own thread:\n\n",
                sizeName(largest).c_str());
    for (const SceneSpan& span : kScenes) {
        const std::string frameKey = "frames." + sceneKey(span.scene) + ".";
        // Scenes at or below the 60 fps budget, judged by the mean wall time of the frame walk,
        // are skipped.
        if (frames.first(frameKey + "mean") <= kSixtyFpsMs)
            continue;
        const std::string prefix = "parts." + sceneKey(span.scene) + ".";
        std::vector<std::pair<double, std::string>> costs;
        for (const char* part : partNames) {
            const std::string key = prefix + part + ".cpu";
            if (!run.has(key))
                continue;
            std::vector<double> cpu;
            for (const WindowSize& size : kWindowSizes)
                cpu.push_back(runs[sizeName(size)].first(key));
            const PixelFit fit = fitPixels(pixels, cpu);
            // 96 bytes hold the part name and three numbers. snprintf cuts longer text rather than
            // overrunning.
            char text[96];
            std::snprintf(text, sizeof text, "%s %.1f (%.1f + %.1f)", part, run.first(key),
                          fit.fixedMs, fit.perMegapixelMs * largestPixels / 1e6);
            costs.emplace_back(run.first(key), text);
        }
        // Reverse iterators sort from the highest processor time down. Equal times fall back to
        // comparing the text.
        std::sort(costs.rbegin(), costs.rend());
        std::printf("- scene %u (%s): %.1f ms mean wall, %.1f ms processor:", span.scene,
                    span.shows, frames.first(frameKey + "mean"), frames.first(frameKey + "cpu"));
        for (size_t i = 0; i < costs.size(); ++i)
            std::printf("%s %s", i == 0 ? "" : ",", costs[i].second.c_str());
        std::printf("; show's thread %.1f ms\n", frames.first(frameKey + "cpu_main"));
    }
}

void reportExperiments(const std::string& self, const Options& options) {
    // At least 9 rounds, whatever --repeats says.
    const int repeats = std::max(options.repeats, 9);
    std::printf("\n## What the costs are made of (bench-only state changes, in rounds; wall ms / "
                "processor ms, medians of %d)\n\n",
                repeats);
    std::printf("A layer is the backdrop quad filling the window, drawn after a clear. The mesh "
                "columns draw the meshes far behind the eye, so every triangle is transformed and "
                "then clipped away: their vertex cost with no rasterising; in brackets the same "
                "loop with glTexCoord2fv/glVertex3fv.\n\n");
    std::printf("| window | clear colour + depth | layer, show's state | layer, blend off | "
                "layer, texture off | layer, depth test off | layer hidden by a nearer one | "
                "terrain vertices only | statue vertices only |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const WindowSize& size : kWindowSizes) {
        const ChildResult run =
            runChild(self, {"--child", "experiments", std::to_string(size.width),
                            std::to_string(size.height), std::to_string(repeats)});
        if (!run.ok) {
            printFailure("experiments at " + sizeName(size), run);
            continue;
        }
        std::printf("| %s |", sizeName(size).c_str());
        for (const char* key :
             {"clear_ms", "layer_fixed_state", "layer_blend_off", "layer_texture_off",
              "layer_depth_test_off", "layer_hidden_by_depth"})
            std::printf(" %.2f / %.2f |", run.first(key), run.first(std::string(key) + ".cpu"));
        for (const char* mesh : {"terrain", "statue"}) {
            const std::string draw = std::string(mesh) + "_unseen_draw_ms";
            const std::string pointer = std::string(mesh) + "_unseen_pointer_calls_ms";
            std::printf(" %.2f / %.2f (%.2f / %.2f) |", run.first(draw), run.first(draw + ".cpu"),
                        run.first(pointer), run.first(pointer + ".cpu"));
        }
        std::printf("\n");
    }
}

// Returns 2 for any unknown option or any value below 1.
int usage() {
    std::fprintf(stderr, "usage: show_bench [--repeats N] [--fps N] [--parts-fps N] [--quick]\n"
                         "  --repeats N    loads per window size and music setting (5)\n"
                         "  --fps N        show clock rate of the frame walk (30)\n"
                         "  --parts-fps N  show clock rate of the walk that times the parts (15)\n"
                         "  --quick        2 loads each, both walks at 10 fps\n");
    return 2;
}

// Without a display, the same command again under a virtual X server.
int restartUnderXvfb(int argc, char** argv) {
    if (std::getenv(kXvfbGuard) != nullptr) {
        std::fprintf(stderr, "show_bench: no display even under xvfb-run\n");
        return 1;
    }
    // Set before exec, so the restarted program inherits it.
    setenv(kXvfbGuard, "1", 1);
    const std::string self = selfPath();
    // "-a" lets xvfb-run pick a free server number. The 1280x1024 screen holds the largest window
    // of 1024x768.
    std::vector<char*> command = {
        const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
        const_cast<char*>("-screen 0 1280x1024x24"), const_cast<char*>(self.c_str())};
    // The original arguments are passed on unchanged, after the program's own path.
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    // execvp returns only if xvfb-run could not be started.
    execvp("xvfb-run", command.data());
    std::fprintf(stderr,
                 "show_bench: there is no display and xvfb-run could not be started; run it "
                 "under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Exact window sizes (no scaled framebuffer) and an audio device that exists everywhere.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Child dispatch comes before option parsing, because a child's arguments are not report
    // options. The environment variables set above apply in the child too.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChildMode(argc, argv);

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Reading a value moves i past it. A missing value reads as 0, which the check below
        // rejects.
        auto value = [&]() { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (argument == "--repeats")
            options.repeats = value();
        else if (argument == "--fps")
            options.framesPerSecond = value();
        else if (argument == "--parts-fps")
            options.partsFramesPerSecond = value();
        else if (argument == "--quick")
            options = {2, 10, 10};
        else
            return usage();
    }
    if (options.repeats < 1 || options.framesPerSecond < 1 || options.partsFramesPerSecond < 1)
        return usage();

    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY restarts the program under a virtual X server, so none of the code
    // below runs in this process.
    if (display == nullptr || *display == '\0')
        return restartUnderXvfb(argc, argv);
    if (enterDataRoot(GLIMMERWICK_SOURCE_ROOT).empty()) {
        std::fprintf(stderr, "show_bench: no data/ folder with the show's files found\n");
        return 1;
    }

    std::printf("# Glimmerwick show benchmark\n\n");
    std::printf("Machine: %ld cores, load average %s at the start. Build: %s.\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str(),
#ifdef NDEBUG
                "optimised, assertions off"
#else
                "ASSERTIONS ON (not a release build: figures are pessimistic)"
#endif
    );
    // Missing files only produce a warning. The figures are still measured and printed.
    std::vector<std::string> missing;
    for (const char* path : kPictures)
        if (!fs::is_regular_file(path))
            missing.push_back(path);
    for (const char* path : kMeshes)
        if (!fs::is_regular_file(path))
            missing.push_back(path);
    if (!fs::is_regular_file(kMusic))
        missing.push_back(kMusic);
    if (!missing.empty()) {
        std::printf("WARNING: missing data files, the figures are not the show's:");
        for (const std::string& path : missing)
            std::printf(" %s", path.c_str());
        std::printf("\n");
    }

    // The children are this same program, found by path.
    const std::string self = selfPath();
    reportLoading(self, options);
    // The frame walk at the largest size is handed on, so reportParts can list the scenes that
    // missed 60 fps.
    const ChildResult largestFrames = reportFrames(self, options);
    reportParts(self, options, largestFrames);
    reportExperiments(self, options);
    std::printf("\nLoad average at the end: %s (the machine is shared: busy neighbours slow every "
                "figure; compare within one run).\n",
                loadAverage().c_str());
    return 0;
}
