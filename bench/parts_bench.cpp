// parts_bench: where a frame's time goes. The real frame of the show, with a glFinish after each
// of its parts through the show's own draw hook, so that each part is timed alone: the time its
// calls take to return (vertex work and binning on a software renderer), then the time glFinish
// waits (rasterising), and the processor time of all threads over both. Three window sizes tell
// the part of a cost that grows with the pixel count from the part that does not.
#include "support/BenchShow.h"
#include "support/Child.h"
#include "support/Machine.h"
#include "support/Statistics.h"

#include "app/Demo.h"
#include "model/Model.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Marks where the current part began, in wall and processor time. Each part is measured from the
// last reset.
struct PartClock {
    BenchClock::time_point mark;
    double processorMark = 0.0;
    void reset() {
        mark = BenchClock::now();
        processorMark = processorMs();
    }
};

int childParts(int width, int height, int framesPerSecond) {
    Settings settings = benchSettings(width, height);
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    std::map<std::string, std::vector<double>> times;
    std::map<uint32_t, std::vector<std::string>> order;
    std::vector<std::string> parts;
    PartClock clock;
    // Submit is the wall time from the mark to now, and finish is the glFinish wait after it.
    // Processor time since the mark covers both. The reset at the end starts the next part after
    // this glFinish, so no wait is counted twice.
    auto record = [&](const std::string& part) {
        // Example: a part "x" in scene 2 gives "parts.2.x", with .submit, .finish and .cpu
        // appended.
        const std::string key = "parts." + std::to_string(demo->scene) + "." + part;
        times[key + ".submit"].push_back(millisecondsSince(clock.mark));
        const BenchClock::time_point finishStart = BenchClock::now();
        glFinish();
        times[key + ".finish"].push_back(millisecondsSince(finishStart));
        times[key + ".cpu"].push_back(processorMs() - clock.processorMark);
        parts.push_back(part);
        clock.reset();
    };
    demo->afterDraw = record;
    // Resets the clock just before presenting, so the "swap" recorded after the frame covers only
    // the present and its glFinish.
    demo->beforePresent = [&] { clock.reset(); };

    for (uint32_t frame = 0;; ++frame) {
        setBenchClock(frameTimeMs(frame, framesPerSecond));
        parts.clear();
        // The glFinish before frameStart keeps earlier queued work out of this frame's time.
        glFinish();
        const BenchClock::time_point frameStart = BenchClock::now();
        const double frameProcessorStart = processorMs();
        clock.reset();
        demo->frame();
        if (demo->quit)
            break;
        record("swap");
        times["parts." + std::to_string(demo->scene) + ".frame"].push_back(
            millisecondsSince(frameStart));
        times["parts." + std::to_string(demo->scene) + ".frame.cpu"].push_back(processorMs() -
                                                                               frameProcessorStart);
        // Keeps the part order of the last frame in each scene. main builds its table rows from
        // it.
        order[demo->scene] = parts;
    }
    // Only the median of each key leaves the child.
    for (const auto& [key, values] : times)
        emitResult(key, median(values));
    for (const auto& [scene, names] : order) {
        std::string line = "order " + std::to_string(scene);
        for (const std::string& name : names)
            line += " " + name;
        emitNote(line);
    }
    emitResult("statue_faces", demo->statue->faceCount);
    emitResult("terrain_faces", demo->terrain->faceCount);
    delete demo;
    emitDone();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (isChildRun(argc, argv)) {
        if (prepareBench(argc, argv, "parts_bench") >= 0)
            return 1;
        return childParts(childNumber(argc, argv, 2), childNumber(argc, argv, 3),
                          childNumber(argc, argv, 4));
    }
    const int framesPerSecond = onlyOption(argc, argv, "--fps", 15,
                                           "usage: parts_bench [--fps N]  (show clock steps per "
                                           "second, 15)");
    if (framesPerSecond == 0)
        return 2;
    const int prepared = prepareBench(argc, argv, "parts_bench");
    if (prepared >= 0)
        return prepared;

    std::printf("# Where a frame's time goes (each part followed by glFinish; medians; show clock "
                "stepped at %d fps)\n\n",
                framesPerSecond);
    printMachineLine();
    std::map<std::string, ChildResult> runs;
    std::vector<double> pixels;
    // Any failed size ends the benchmark with 1, since the fit needs all sizes.
    for (const WindowSize& size : kWindowSizes) {
        runs[sizeName(size)] =
            runChild(selfPath(), {"--child", std::to_string(size.width),
                                  std::to_string(size.height), std::to_string(framesPerSecond)});
        if (!runs[sizeName(size)].ok) {
            printFailure("parts at " + sizeName(size), runs[sizeName(size)]);
            return 1;
        }
        // The pixel count of each size, paired with the processor times in the same order for the
        // least-squares fit.
        pixels.push_back(double(size.width) * size.height);
    }
    const WindowSize& largest = kWindowSizes[std::size(kWindowSizes) - 1];
    const double largestPixels = double(largest.width) * largest.height;
    const ChildResult& reference = runs[sizeName(largest)];

    std::printf("\nEach cell: wall ms until the calls return + wall ms the glFinish after them "
                "waits / processor ms of all threads. fixed and per-pixel: least-squares fit of "
                "the processor time over the window sizes, the per-pixel share at %s. The "
                "glFinish between parts costs a little itself, so the parts add up to more than "
                "a real frame.\n\n",
                sizeName(largest).c_str());
    printTableHead({"scene", "part"}, {std::begin(kWindowSizes), std::end(kWindowSizes)}, {"%s"},
                   {"fixed cpu ms", "per-pixel cpu ms"});
    // Only notes of the form "order <scene> <part>..." from the largest size make rows. Other
    // notes are skipped.
    for (const std::string& note : reference.notes) {
        std::istringstream fields(note);
        std::string word, scene, part;
        if (!(fields >> word >> scene) || word != "order")
            continue;
        // With split set, a part's cells show submit + finish / cpu. The whole-frame row shows its
        // wall time / cpu.
        auto row = [&](const std::string& label, const std::string& key, bool split) {
            std::vector<double> cpu;
            std::printf("| %s | %s |", scene.c_str(), label.c_str());
            for (const WindowSize& size : kWindowSizes) {
                const ChildResult& run = runs[sizeName(size)];
                cpu.push_back(run.first(key + ".cpu"));
                if (split)
                    std::printf(" %.2f + %.2f / %.2f |", run.first(key + ".submit"),
                                run.first(key + ".finish"), cpu.back());
                else
                    std::printf(" %.2f / %.2f |", run.first(key), cpu.back());
            }
            const PixelFit fit = fitPixels(pixels, cpu);
            // The per-pixel share at the largest size. Example: 0.5 ms per megapixel at 1024x768,
            // which is 786432 pixels, prints 0.39.
            std::printf(" %.2f | %.2f |\n", fit.fixedMs, fit.perMegapixelMs * largestPixels / 1e6);
        };
        const std::string prefix = "parts." + scene + ".";
        while (fields >> part)
            row(part, prefix + part, true);
        row("whole instrumented frame", prefix + "frame", false);
    }
    // Face counts come from the largest size's run. They do not depend on the window.
    std::printf("\nMeshes as drawn: terrain %.0f triangles, statue %.0f triangles.\n",
                reference.first("terrain_faces"), reference.first("statue_faces"));
    std::printf("Load average at the end: %s.\n", loadAverage().c_str());
    return 0;
}
