// load_bench: what bringing the show up costs. The show object's construction and load at each
// window size, music off and on, against the bare decoding of the same pictures and meshes with
// no window; then the peak memory once everything is loaded. Every run is a fresh process, so a
// load always starts from one that has never opened a window.
#include "support/BenchShow.h"
#include "support/Child.h"
#include "support/Machine.h"
#include "support/Statistics.h"

#include "app/Demo.h"
#include "app/ShowFiles.h"
#include "model/Model.h"
#include "scene/Texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Construction and load of one show, the resident sizes after each, and the teardown.
int childLoad(int width, int height, bool music) {
    // The music flag comes from the parent. main runs every size once with it off and once with it
    // on.
    Settings settings = benchSettings(width, height, music);
    double processorStart = processorMs();
    BenchClock::time_point start = BenchClock::now();
    // A null show ends the child with 1, which the parent reads as this run's failure.
    Demo* demo = openShow(settings);
    if (demo == nullptr)
        return 1;
    emitResult("construct_ms", millisecondsSince(start));
    emitResult("construct_cpu_ms", processorMs() - processorStart);
    // The peak resident size so far, so the later loaded figure includes whatever construction
    // already reached.
    emitResult("constructed_maxrss_kb", maxResidentKilobytes());

    // The clocks are restarted here, so load_ms and load_cpu_ms cover load() alone, without
    // construction.
    processorStart = processorMs();
    start = BenchClock::now();
    demo->load();
    emitResult("load_ms", millisecondsSince(start));
    emitResult("load_cpu_ms", processorMs() - processorStart);
    emitResult("loaded_maxrss_kb", maxResidentKilobytes());
    // VmRSS is what is resident now, beside the peak ru_maxrss value above. Memory freed during
    // loading lowers the first but not the second.
    emitResult("loaded_rss_kb", statusKilobytes("VmRSS"));

    start = BenchClock::now();
    delete demo;
    emitResult("teardown_ms", millisecondsSince(start));
    emitDone();
    return 0;
}

// The same files decoded with no window and no OpenGL: pictures into their pixel buffers, meshes
// into models whose own texture is the cheap stand-in of a missing picture.
int childDecode(int repeats) {
    // All repeats run in one process. Unlike the loads, every repeat after the first decodes in a
    // process that has already decoded once.
    for (int repeat = 0; repeat < repeats; ++repeat) {
        std::vector<Texture*> textures;
        double pixelBytes = 0.0;
        const double processorStart = processorMs();
        const BenchClock::time_point start = BenchClock::now();
        for (const char* path : kShowPictures) {
            textures.push_back(new Texture(path));
            const Texture& texture = *textures.back();
            // Example: a 512x512 picture at 24 bits per pixel adds 512 * 512 * 3 = 786432 bytes.
            // The division by 8 is integer.
            pixelBytes += double(texture.width) * texture.height * (texture.bitsPerPixel / 8);
        }
        // On the heap: a model's fixed lists are too large for a stack.
        Model* statue = new Model(kStatueMesh, "no picture", 0, 0, 0);
        Model* terrain = new Model(kTerrainMesh, "no picture", 0, 0, 0);
        emitResult("decode_ms", millisecondsSince(start));
        emitResult("decode_cpu_ms", processorMs() - processorStart);
        // Sizes and face counts are the same each repeat, so they are emitted once.
        if (repeat == 0) {
            emitResult("pixel_bytes", pixelBytes);
            emitResult("statue_faces", statue->faceCount);
            emitResult("terrain_faces", terrain->faceCount);
        }
        delete statue;
        delete terrain;
        for (Texture* texture : textures)
            delete texture;
    }
    emitDone();
    return 0;
}

// One vector per measure, with one entry per run of a size and music setting.
struct Loads {
    std::vector<double> construct, load, total, processor, teardown, constructedRss, loadedRss,
        residentNow;
};

} // namespace

int main(int argc, char** argv) {
    // A child needs a mode in argv[2]. "decode" takes a repeat count; any other value is a load
    // taking width, height and a music flag.
    if (isChildRun(argc, argv) && argc > 2) {
        if (prepareBench(argc, argv, "load_bench") >= 0)
            return 1;
        if (std::strcmp(argv[2], "decode") == 0)
            return childDecode(childNumber(argc, argv, 3));
        return childLoad(childNumber(argc, argv, 3), childNumber(argc, argv, 4),
                         childNumber(argc, argv, 5) != 0);
    }
    const int repeats =
        onlyOption(argc, argv, "--repeats", 5,
                   "usage: load_bench [--repeats N]  (loads per size and music, 5)");
    // onlyOption returning 0 ends the benchmark with exit code 2.
    if (repeats == 0)
        return 2;
    const int prepared = prepareBench(argc, argv, "load_bench");
    if (prepared >= 0)
        return prepared;

    std::printf("# Loading (%d runs each, every run in a fresh process)\n\n", repeats);
    printMachineLine();
    std::vector<std::string> files(std::begin(kShowPictures), std::end(kShowPictures));
    files.insert(files.end(), std::begin(kShowMeshes), std::end(kShowMeshes));
    // Missing files only raise a warning; the benchmark still runs.
    for (const std::string& path : missingFiles(files))
        std::printf("WARNING: %s is missing; the figures are not the show's.\n", path.c_str());

    // A single child does every decode repeat, and the median is taken over its decode_ms results.
    const ChildResult decode = runChild(selfPath(), {"--child", "decode", std::to_string(repeats)});
    if (!decode.ok) {
        printFailure("bare decode", decode);
        return 1;
    }
    const double decodeMs = median(decode.all("decode_ms"));
    const double decodeCpuMs = median(decode.all("decode_cpu_ms"));
    std::printf("\nBare decode, no window: %zu pictures (%.1f MB of pixels) and 2 meshes (statue "
                "%.0f faces, terrain %.0f faces): %.1f ms median, %.1f min; processor %.1f ms.\n\n",
                std::size(kShowPictures), decode.first("pixel_bytes") / 1.0e6,
                decode.first("statue_faces"), decode.first("terrain_faces"), decodeMs,
                minimum(decode.all("decode_ms")), decodeCpuMs);

    std::printf("Wall ms as median / min; processor ms (all threads) as median.\n\n");
    std::printf("| window | music | construct | load | total | total / bare decode | processor "
                "| processor / decode's | teardown |\n|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, Loads>> memory;
    for (const WindowSize& size : kWindowSizes) {
        for (int music = 0; music <= 1; ++music) {
            Loads loads;
            std::string failure;
            // The loop stops after the first failed run. That run's values are still pushed, but
            // the row then prints FAILED instead.
            for (int repeat = 0; repeat < repeats && failure.empty(); ++repeat) {
                const ChildResult run =
                    runChild(selfPath(), {"--child", "load", std::to_string(size.width),
                                          std::to_string(size.height), std::to_string(music)});
                failure = run.failure;
                loads.construct.push_back(run.first("construct_ms"));
                loads.load.push_back(run.first("load_ms"));
                // Total is summed run by run, so its median need not equal the median of construct
                // plus the median of load.
                loads.total.push_back(run.first("construct_ms") + run.first("load_ms"));
                loads.processor.push_back(run.first("construct_cpu_ms") + run.first("load_cpu_ms"));
                loads.teardown.push_back(run.first("teardown_ms"));
                loads.constructedRss.push_back(run.first("constructed_maxrss_kb"));
                loads.loadedRss.push_back(run.first("loaded_maxrss_kb"));
                loads.residentNow.push_back(run.first("loaded_rss_kb"));
            }
            const std::string row = sizeName(size) + " | " + (music ? "on (dummy)" : "off");
            if (!failure.empty()) {
                std::printf("| %s | FAILED: %s |\n", row.c_str(), failure.c_str());
                continue;
            }
            // Ratios against the bare decode. Example: a median total of 300 ms against a 100 ms
            // decode prints 3.0x.
            std::printf("| %s | %.1f / %.1f | %.1f / %.1f | %.1f / %.1f | %.1fx | %.1f | %.1fx | "
                        "%.1f |\n",
                        row.c_str(), median(loads.construct), minimum(loads.construct),
                        median(loads.load), minimum(loads.load), median(loads.total),
                        minimum(loads.total), median(loads.total) / decodeMs,
                        median(loads.processor), median(loads.processor) / decodeCpuMs,
                        median(loads.teardown));
            // Only rows that printed without failure reach the memory table.
            memory.emplace_back(row, loads);
        }
    }

    std::printf("\n## Peak memory (getrusage ru_maxrss; medians)\n\n| window | music | after "
                "construction MB | after load MB | VmRSS after load MB |\n|---|---|---|---|---|\n");
    // The kilobyte figures are divided by 1024 to print MB.
    for (const auto& [row, loads] : memory)
        std::printf("| %s | %.1f | %.1f | %.1f |\n", row.c_str(),
                    median(loads.constructedRss) / 1024.0, median(loads.loadedRss) / 1024.0,
                    median(loads.residentNow) / 1024.0);
    std::printf("\nLoad average at the end: %s.\n", loadAverage().c_str());
    return 0;
}
