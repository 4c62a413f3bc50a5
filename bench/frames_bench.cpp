// frames_bench: the time of a real frame in every scene of the show, at 640x480 and 1024x768,
// beside the floor: a frame that only clears and presents at the same size. On a busy machine
// both rise together, so the distance between them still means something.
//
// The show's clock is stepped a fixed amount per frame, so every scene is held for its own length
// and the camera travels its own path however slow a frame is; each real Demo::frame (glFinish,
// drawing, buffer swap) is timed from outside. Each window size runs in a fresh child process.
#include "support/BenchShow.h"
#include "support/Child.h"
#include "support/Machine.h"
#include "support/Statistics.h"

#include "app/Demo.h"
#include "app/Timeline.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// A scene whose median frame is above this is slower than 60 fps and is marked "(missed)" by
// printCells.
constexpr double kSixtyFpsMs = 1000.0 / 60.0;
constexpr double kSlowestTenthGoalMs = 20.0;
// Number of clear-and-swap frames timed for the floor row.
constexpr int kFloorFrames = 240;
constexpr WindowSize kSizes[] = {{640, 480}, {1024, 768}};

// Example: scene 3 gives "scene.3.", to which childFrames appends count, median, p90, max, cpu and
// cpu_main. main builds the same keys to read them back from the child's results.
std::string sceneKey(uint32_t scene) {
    return "scene." + std::to_string(scene) + ".";
}

// The show once through on the stepped clock, then the floor in the same window.
int childFrames(int width, int height, int framesPerSecond) {
    Settings settings = benchSettings(width, height);
    // A null show makes the child exit 1, which the parent sees as a failed run for this size.
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    emitNote("renderer: " + rendererName());

    // What each scene draws, as the show itself names its parts.
    std::map<uint32_t, std::string> drawnParts;
    std::string parts;
    // The show calls this with each part's name as it draws. Parts "a" then "b" leave "a, b" in
    // parts.
    demo->afterDraw = [&](const char* part) {
        parts += parts.empty() ? part : std::string(", ") + part;
    };

    std::map<uint32_t, std::vector<double>> wallMs, processor, mainThread;
    const BenchClock::time_point walkStart = BenchClock::now();
    // The loop ends only when the show sets quit. The frame that sets it is not recorded.
    for (uint32_t frame = 0;; ++frame) {
        // The show clock is set before each frame from the frame number alone, so a slow frame
        // does not skip show time.
        setBenchClock(frameTimeMs(frame, framesPerSecond));
        // Cleared per frame, so drawnParts ends up holding the parts of the last frame seen in
        // each scene.
        parts.clear();
        // Three clocks run over the same frame: processor time of all threads, of this thread
        // alone, and wall time.
        const double processorStart = processorMs();
        const double mainStart = threadProcessorMs();
        const BenchClock::time_point start = BenchClock::now();
        demo->frame();
        const double ms = millisecondsSince(start);
        if (demo->quit)
            break;
        // Times are grouped by the scene the show reports after drawing, so a frame that changes
        // scene counts toward the new one.
        wallMs[demo->scene].push_back(ms);
        processor[demo->scene].push_back(processorMs() - processorStart);
        mainThread[demo->scene].push_back(threadProcessorMs() - mainStart);
        drawnParts[demo->scene] = parts;
    }
    emitResult("walk_ms", millisecondsSince(walkStart));
    // std::map visits scenes in ascending number, so the keys are emitted in scene order.
    for (const auto& [scene, times] : wallMs) {
        const std::string key = sceneKey(scene);
        emitResult(key + "count", double(times.size()));
        emitResult(key + "median", median(times));
        emitResult(key + "p90", percentile(times, 0.9));
        emitResult(key + "max", maximum(times));
        emitResult(key + "cpu", median(processor[scene]));
        emitResult(key + "cpu_main", median(mainThread[scene]));
        // main reads these notes from the largest size's run to fill the table's draws column.
        emitNote("scene " + std::to_string(scene) + ": " + drawnParts[scene]);
    }

    // The floor: the frame's own frame with nothing drawn, in the same window and state.
    std::vector<double> floorMs;
    for (int frame = 0; frame < kFloorFrames; ++frame) {
        const BenchClock::time_point start = BenchClock::now();
        // Timed the way a real frame is: a glFinish, a clear and a buffer swap. A scene's time
        // minus this floor is what its drawing adds.
        glFinish();
        glFlush();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        SDL_GL_SwapBuffers();
        floorMs.push_back(millisecondsSince(start));
    }
    // Emitted under the "floor." prefix so printCells can read the floor with the same suffixes as
    // a scene.
    emitResult("floor.median", median(floorMs));
    emitResult("floor.p90", percentile(floorMs, 0.9));
    emitResult("floor.max", maximum(floorMs));
    delete demo;
    emitDone();
    return 0;
}

struct Options {
    int framesPerSecond = 30;
    bool scaled = false;
};

int usage() {
    std::fprintf(stderr, "usage: frames_bench [--fps N] [--scaled]\n"
                         "  --fps N    show clock steps of 1/N s per frame (30)\n"
                         "  --scaled   leave sdl12-compat's OpenGL scaling at its default, as a\n"
                         "             full-screen run of the program has it\n");
    return 2;
}

// One row: the scene's cells at each size.
void printCells(const std::map<std::string, ChildResult>& runs, const std::string& key,
                bool judge) {
    for (const WindowSize& size : kSizes) {
        const ChildResult& run = runs.at(sizeName(size));
        // A failed run, or a scene that one size never reached, prints three dashes for that size.
        if (!run.ok || !run.has(key + "median")) {
            std::printf(" - | - | - |");
            continue;
        }
        const double medianMs = run.first(key + "median");
        const double tenthMs = run.first(key + "p90");
        const char* slowMedian = judge && medianMs > kSixtyFpsMs ? " (missed)" : "";
        const char* slowTenth = judge && tenthMs > kSlowestTenthGoalMs ? " (missed)" : "";
        // The fps in brackets comes from the median. Example: 12.5 ms gives 1000 / 12.5 = 80 fps.
        std::printf(" %.2f (%.0f fps)%s | %.2f%s | %.2f |", medianMs, 1000.0 / medianMs, slowMedian,
                    tenthMs, slowTenth, run.first(key + "max"));
    }
}

} // namespace

int main(int argc, char** argv) {
    // In a child, arguments 2 to 4 are width, height and fps, as the parent passes them to
    // runChild below. A non-negative result from prepareBench counts as a failure here.
    if (isChildRun(argc, argv)) {
        if (prepareBench(argc, argv, "frames_bench") >= 0)
            return 1;
        return childFrames(childNumber(argc, argv, 2), childNumber(argc, argv, 3),
                           childNumber(argc, argv, 4));
    }
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--fps" && i + 1 < argc)
            options.framesPerSecond = std::atoi(argv[++i]);
        else if (argument == "--scaled")
            options.scaled = true;
        else
            return usage();
    }
    // Rejects 0 and negatives, which include non-numeric text, since std::atoi returns 0 for it.
    if (options.framesPerSecond < 1)
        return usage();
    const int prepared = prepareBench(argc, argv, "frames_bench");
    if (prepared >= 0)
        return prepared;
    // Set before any child starts, so every child inherits it. The final 1 overwrites a value
    // already set.
    if (options.scaled)
        setenv("SDL12COMPAT_OPENGL_SCALING", "1", 1);

    std::printf("# Frame times per scene\n\n");
    printMachineLine();
    std::map<std::string, ChildResult> runs;
    // Each size runs in its own child process. A failed run is still stored, so the table shows
    // dashes for it.
    for (const WindowSize& size : kSizes) {
        ChildResult run = runChild(selfPath(), {"--child", std::to_string(size.width),
                                                std::to_string(size.height),
                                                std::to_string(options.framesPerSecond)});
        if (!run.ok)
            printFailure("frames at " + sizeName(size), run);
        else if (!run.notes.empty())
            std::printf("%s: %s\n", sizeName(size).c_str(), run.notes.front().c_str());
        runs[sizeName(size)] = std::move(run);
    }
    std::printf("\nWall ms of a real frame, in a window%s, show clock stepped at %d fps, music "
                "off: median (fps), 90th percentile (where the slowest tenth begins), worst. "
                "(missed): a median above %.2f ms (below 60 fps), a 90th percentile above %.0f "
                "ms. The floor is a frame that only clears and presents, in the same window."
                "\n\n",
                options.scaled ? " with sdl12-compat's scaling" : "", options.framesPerSecond,
                kSixtyFpsMs, kSlowestTenthGoalMs);
    const std::vector<WindowSize> sizes(std::begin(kSizes), std::end(kSizes));
    printTableHead({"scene", "draws", "frames"}, sizes, {"%s median", "p90", "worst"});

    // The last and largest size is the reference. Its notes give the draws column, and its frame
    // counts give the frames column.
    const ChildResult& reference = runs.at(sizeName(kSizes[std::size(kSizes) - 1]));
    for (const SceneSpan& span : sceneSpans()) {
        const std::string key = sceneKey(span.scene);
        std::string draws = "-";
        const std::string prefix = "scene " + std::to_string(span.scene) + ": ";
        // rfind at position 0 is a prefix test. If more than one note matches, the last one wins.
        for (const std::string& note : reference.notes) {
            if (note.rfind(prefix, 0) == 0)
                draws = note.substr(prefix.size());
        }
        std::printf("| %u (%.1f-%.1f s) | %s | %.0f |", span.scene, span.fromMs / 1000.0,
                    span.untilMs / 1000.0, draws.c_str(), reference.first(key + "count"));
        printCells(runs, key, true);
        std::printf("\n");
    }
    std::printf("| floor | clear, swap | %d |", kFloorFrames);
    // The floor row is not judged against the goals.
    printCells(runs, "floor.", false);
    std::printf("\n\nProcessor ms per frame (medians), steady whatever else runs: all threads / "
                "the show's thread alone.\n\n");
    printTableHead({"scene"}, sizes, {"%s"});
    for (const SceneSpan& span : sceneSpans()) {
        std::printf("| %u |", span.scene);
        for (const WindowSize& size : kSizes) {
            const ChildResult& run = runs.at(sizeName(size));
            const std::string key = sceneKey(span.scene);
            // Each cell shows the median processor ms of all threads, then of the show's thread
            // alone.
            std::printf(" %.2f / %.2f |", run.first(key + "cpu"), run.first(key + "cpu_main"));
        }
        std::printf("\n");
    }
    std::printf("\n");
    for (const WindowSize& size : kSizes) {
        const ChildResult& run = runs.at(sizeName(size));
        // The whole-show wall time is printed only for sizes whose child succeeded.
        if (run.ok)
            std::printf("Whole show at %s: %.1f s of wall time for %.0f s of show clock.\n",
                        sizeName(size).c_str(), run.first("walk_ms") / 1000.0,
                        kShowLengthMs / 1000.0);
    }
    std::printf("Load average at the end: %s.\n", loadAverage().c_str());
    return 0;
}
