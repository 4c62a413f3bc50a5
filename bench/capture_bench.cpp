// capture_bench: how fast the capture tool turns the show into a video, in seconds of wall time
// per second of show, at 640x480 and 1024x768 (the goal is under 1.0: a capture no slower than
// watching). The real tool is run, ffmpeg and all, into a file that is thrown away.
#include "support/BenchShow.h"
#include "support/Child.h"
#include "support/Machine.h"

#include "app/Timeline.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef GLIMMERWICK_CAPTURE_PROGRAM
#define GLIMMERWICK_CAPTURE_PROGRAM ""
#endif

namespace {

namespace fs = std::filesystem;

// Frame rate passed to the tool with --fps, and also the rate that turns a frame count into
// seconds of show.
constexpr int kFramesPerSecond = 60;
constexpr WindowSize kSizes[] = {{640, 480}, {1024, 768}};
constexpr double kGoalSecondsPerSecond = 1.0;

int usage() {
    std::fprintf(stderr,
                 "usage: capture_bench [--frames N]\n"
                 "  --frames N  capture only the first N frames (default: the whole show)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Zero means the whole show. std::atoi gives 0 for text that is not a number, so "--frames
    // abc" also captures the whole show. Negative counts are rejected below.
    int frameLimit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing "--frames" with no value falls through to usage, as does any other argument.
        if (argument == "--frames" && i + 1 < argc)
            frameLimit = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (frameLimit < 0)
        return usage();
    // A non-negative result from prepareBench is an exit code to return at once; a negative one
    // lets the benchmark go on.
    const int prepared = prepareBench(argc, argv, "capture_bench");
    if (prepared >= 0)
        return prepared;

    const std::string tool = GLIMMERWICK_CAPTURE_PROGRAM;
    std::printf("# Capture speed\n\n");
    printMachineLine();
    if (tool.empty() || !fs::is_regular_file(tool)) {
        std::printf("No capture tool at '%s': nothing measured.\n", tool.c_str());
        return 1;
    }
    // Example: with --frames 300 the show is taken as 300 frames, and 300 / 60 gives 5.0 s of
    // show. With no limit, the show length in ms times 60 / 1000 gives its frame count at 60 fps.
    const double showFrames =
        frameLimit > 0 ? frameLimit : kShowLengthMs * kFramesPerSecond / 1000.0;
    const double showSeconds = showFrames / kFramesPerSecond;
    std::printf("\n%s, %.0f frames (%.1f s of show) at %d fps, h264 and vorbis into .mkv; "
                "wall and processor seconds (this tool and ffmpeg together) per second of show. "
                "Goal: wall under %.1f.\n\n",
                tool.c_str(), showFrames, showSeconds, kFramesPerSecond, kGoalSecondsPerSecond);
    std::printf("| window | wall s | wall s per s of show | processor s per s of show |\n");
    std::printf("|---|---|---|---|\n");
    // The process id in the name keeps two benchmarks running at once from writing the same file.
    const fs::path output = fs::temp_directory_path() /
                            ("glimmerwick-capture-bench-" + std::to_string(getpid()) + ".mkv");
    bool allOk = true;
    for (const WindowSize& size : kSizes) {
        std::vector<std::string> arguments = {"--size", sizeName(size),
                                              "--fps",  std::to_string(kFramesPerSecond),
                                              "-o",     output.string()};
        if (frameLimit > 0) {
            arguments.push_back("--frames");
            arguments.push_back(std::to_string(frameLimit));
        }
        // Children's processor time is read on both sides of the run, so the difference is this
        // capture's share alone.
        const double childrenBefore = childrenProcessorMs();
        const BenchClock::time_point start = BenchClock::now();
        const ChildResult run = runChild(tool, arguments, false);
        const double wallS = millisecondsSince(start) / 1000.0;
        const double processorS = (childrenProcessorMs() - childrenBefore) / 1000.0;
        // The output is removed whether the run worked or not. The error_code overload keeps a
        // missing file from throwing.
        std::error_code ignored;
        fs::remove(output, ignored);
        if (!run.ok) {
            printFailure("capture at " + sizeName(size), run);
            allOk = false;
            continue;
        }
        // Example: 5.0 s of show captured in 6.0 s of wall time gives 1.20 and "(above goal)"; 4.0
        // s gives 0.80 and no mark.
        std::printf("| %s | %.1f | %.2f%s | %.2f |\n", sizeName(size).c_str(), wallS,
                    wallS / showSeconds,
                    wallS / showSeconds > kGoalSecondsPerSecond ? " (above goal)" : "",
                    processorS / showSeconds);
    }
    std::printf("\nLoad average at the end: %s.\n", loadAverage().c_str());
    // One failed size makes the exit code 1, though the sizes that worked still print their rows.
    return allOk ? 0 : 1;
}
