// Drives a command that runs the show (the program itself, or the program under a checker such
// as valgrind, which keeps its process id) as a viewer would: the dialog accepted windowed, the
// loading waited out, a few seconds of show, then Escape. Exits with the command's own status,
// or 1 when the show cannot be driven that far.
//   drive_show SECONDS COMMAND [ARGUMENT...]
#include "support/Process.h"
#include "support/XDisplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Everything is slow under a checker: OpenGL is drawn by llvmpipe on the checker's one core.
constexpr double kWindowSeconds = 600;
constexpr double kExitSeconds = 600;
// The loading screen changes only when a loading step is done, the show on every frame: the
// show runs once the picture has changed at each of this many looks in a row.
constexpr int kChangesInARow = 3;
constexpr std::chrono::seconds kLookInterval{2};
constexpr int kLooks = 600;

int fail(const char* what) {
    std::fprintf(stderr, "drive_show: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return fail("usage: drive_show SECONDS COMMAND [ARGUMENT...]");
    const double showSeconds = std::atof(argv[1]);
    ProcessOptions options;
    options.captureOutput = false;
    options.captureErrors = false;
    Process program(std::vector<std::string>(argv + 2, argv + argc), options);
    if (!program.started())
        return fail(program.error().c_str());
    XDisplay x;
    if (!x.ok())
        return fail("no X display");

    const unsigned long dialog = waitForWindow(x, program, {kWindowSeconds, 0.6, {}, {}});
    if (dialog == 0)
        return fail("no dialog window came up");
    x.pressKeys(dialog, {"f", "Return"});
    const unsigned long show = waitForWindow(
        x, program, {kWindowSeconds, 0.6, [&](unsigned long w) { return w != dialog; }, {}});
    if (show == 0)
        return fail("no show window came up");
    std::printf("drive_show: loading\n");
    std::fflush(stdout);

    std::vector<uint8_t> last, now;
    int width = 0, height = 0, changes = 0;
    x.capture(show, &width, &height, &last);
    for (int look = 0; look < kLooks && changes < kChangesInARow; ++look) {
        std::this_thread::sleep_for(kLookInterval);
        if (!program.running())
            return fail("the program ended before the show");
        x.capture(show, &width, &height, &now);
        changes = now != last ? changes + 1 : 0;
        last.swap(now);
    }
    if (changes < kChangesInARow)
        return fail("the show never started");
    std::printf("drive_show: the show runs; Escape in %g s\n", showSeconds);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(showSeconds));
    x.pressKeys(show, {"Escape"});
    if (!program.wait(kExitSeconds))
        return fail("still running after Escape");
    return program.exitStatus();
}
