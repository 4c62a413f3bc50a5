// glimmerwick-capture: the show rendered frame by frame on a fixed clock and encoded with its
// soundtrack into a video file by ffmpeg.
#include "CaptureOptions.h"
#include "FfmpegPipe.h"
#include "ProgressBar.h"

#include "app/DataRoot.h"
#include "app/Demo.h"
#include "app/Settings.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef GLIMMERWICK_SOURCE_ROOT
#define GLIMMERWICK_SOURCE_ROOT ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "glimmerwick-capture";
constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;

// The show's clock during a capture: set before each frame from the frame number, so the show
// sees exactly the time of its place on the frame grid however long drawing takes.
Uint32 captureClock = 0;
Uint32 readCaptureClock() {
    return captureClock;
}

// Set by SIGINT or SIGTERM: the capture stops between frames and cleans up after itself.
volatile std::sig_atomic_t interruptedBy = 0;
extern "C" void onInterrupt(int signal) {
    interruptedBy = signal;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return kExitFailed;
}

class ProgressReport {
public:
    explicit ProgressReport(uint32_t total)
        : total(total), started(std::chrono::steady_clock::now()), terminal(isatty(2) == 1) {}

    // On a terminal the line is redrawn in place; into a file or pipe, one line per tenth.
    void show(uint32_t done) {
        const int tenth = total > 0 ? static_cast<int>(uint64_t{done} * 10 / total) : 10;
        if (!terminal && tenth == lastTenth && done != total)
            return;
        lastTenth = tenth;
        std::fprintf(stderr, terminal ? "\r%s" : "%s\n",
                     progressLine(done, total, seconds()).c_str());
        std::fflush(stderr);
    }
    void end() {
        if (terminal)
            std::fputc('\n', stderr);
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

private:
    uint32_t total;
    std::chrono::steady_clock::time_point started;
    bool terminal;
    int lastTenth = -1;
};

// ffmpeg writes beside the output under a name of its own, which becomes the output only once
// the video is whole: a failed or interrupted capture leaves whatever file was there before.
// The extension stays last, since ffmpeg picks the container by it.
fs::path partialPathFor(const fs::path& output) {
    return output.parent_path() / ("." + output.stem().string() + "-" + std::to_string(getpid()) +
                                   ".partial" + output.extension().string());
}

// Renders every frame into ffmpeg. Returns the exit status.
int capture(const CaptureOptions& options, const fs::path& output, const fs::path& musicPath) {
    const uint32_t showFrames = captureFrameCount(options.framesPerSecond);
    const uint32_t frames =
        options.frameLimit > 0 ? std::min(options.frameLimit, showFrames) : showFrames;

    // Exact window size for the read-back (no scaled framebuffer), and no sound device: the
    // soundtrack goes from its file into the video.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    Settings settings;
    settings.music = false;
    settings.fullscreen = false;
    settings.width = options.width;
    settings.height = options.height;

    Demo* demo = new Demo(&settings);
    const SDL_Surface* screen = SDL_GetVideoSurface();
    if (!demo->windowOpen()) {
        delete demo;
        const char* display = std::getenv("DISPLAY");
        return fail(std::string("no window could be opened") +
                    (display && *display ? " on display " + std::string(display)
                                         : ": there is no display (DISPLAY is not set)") +
                    "; run it under xvfb-run -a -s \"-screen 0 1280x1024x24\"");
    }
    if (screen == nullptr || screen->w != options.width || screen->h != options.height) {
        delete demo;
        return fail("the window did not open at " + std::to_string(options.width) + "x" +
                    std::to_string(options.height));
    }
    demo->tickSource = readCaptureClock;
    captureClock = 0;
    demo->load();

    std::vector<unsigned char> picture(static_cast<size_t>(options.width) * options.height * 3);
    bool pictureTaken = false;
    // Set only now: the loading screens are not part of the video.
    demo->beforePresent = [&] {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, options.width, options.height, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
        pictureTaken = true;
    };

    const fs::path partial = partialPathFor(output);
    CaptureOptions toPartial = options;
    toPartial.output = partial.string();
    FfmpegPipe ffmpeg;
    std::string error;
    if (!ffmpeg.start(ffmpegCommand(toPartial, musicPath.string(), frames), error)) {
        delete demo;
        return fail(error);
    }

    ProgressReport progress(frames);
    progress.show(0);
    uint32_t done = 0;
    bool ffmpegGone = false;
    while (done < frames && interruptedBy == 0) {
        captureClock = captureFrameTime(done, options.framesPerSecond);
        pictureTaken = false;
        demo->frame();
        if (!pictureTaken)
            break; // the show ended, or Escape was pressed in its window
        if (!ffmpeg.write(picture.data(), picture.size())) {
            ffmpegGone = true;
            break;
        }
        ++done;
        progress.show(done);
    }
    progress.end();
    // The frame after the last one captured must be the one that ends the show; otherwise the
    // show's length and the capture's idea of it have drifted apart.
    bool showEnded = true;
    if (!ffmpegGone && interruptedBy == 0 && done == showFrames) {
        captureClock = captureFrameTime(done, options.framesPerSecond);
        pictureTaken = false;
        demo->frame();
        showEnded = demo->quit && !pictureTaken;
    }
    delete demo;

    std::string messages;
    const int status = ffmpeg.finish(messages);
    std::error_code ignored;
    if (interruptedBy != 0) {
        // ffmpeg, in the same process group, may have had the terminal's interrupt too.
        fs::remove(partial, ignored);
        fail("interrupted after " + std::to_string(done) + " of " + std::to_string(frames) +
             " frames; no video was written");
        return 128 + interruptedBy;
    }
    if (!messages.empty())
        std::fputs(messages.c_str(), stderr);
    if (status != 0 || ffmpegGone) {
        fs::remove(partial, ignored); // a cut-off encode is no video
        return fail("ffmpeg failed" +
                    (status > 0 ? " with exit status " + std::to_string(status)
                                : std::string(status < 0 ? " (ended by a signal)" : "")) +
                    " after " + std::to_string(done) + " of " + std::to_string(frames) +
                    " frames; no video was written");
    }
    std::error_code renamed;
    fs::rename(partial, output, renamed);
    if (renamed) {
        fs::remove(partial, ignored);
        return fail("cannot put the video in place as " + output.string() + ": " +
                    renamed.message());
    }
    if (!showEnded)
        return fail("the show did not end at " + std::to_string(kShowLengthMs) +
                    " ms as expected; the video is cut there");
    if (done < frames)
        return fail("the show stopped after " + std::to_string(done) + " of " +
                    std::to_string(frames) + " frames (Escape in its window?); " + output.string() +
                    " holds only those (its sound runs on to the planned length)");

    std::fprintf(stderr, "%s: wrote %s: %u frames (%.3f s) at %dx%d, %d fps, %s with %s, in %s\n",
                 kProgram, output.c_str(), done,
                 static_cast<double>(done) / options.framesPerSecond, options.width, options.height,
                 options.framesPerSecond, videoCodecName(options.videoCodec),
                 audioCodecName(options.audioCodec), clockText(progress.seconds()).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CaptureOptions options;
    const std::string problem = parseCaptureOptions(args, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
        return kExitBadArguments;
    }
    if (options.help) {
        std::fputs(captureUsage(kProgram).c_str(), stdout);
        return 0;
    }

    // Paths the user gave count from where the tool was started, before it moves to the data.
    std::error_code error;
    const fs::path output = fs::absolute(options.output, error);
    if (error)
        return fail("cannot resolve " + options.output + ": " + error.message());
    options.output = output.string();

    // Run from its build tree, it finds the data in the sources it was built from.
    const fs::path root = findDataRoot(GLIMMERWICK_SOURCE_ROOT);
    if (root.empty())
        return fail("no data/ folder found here or in " + std::string(GLIMMERWICK_SOURCE_ROOT) +
                    "; start it from the folder that holds the show's data/");
    const fs::path musicPath = fs::absolute(root / "data" / "music.ogg", error);
    if (!fs::is_regular_file(musicPath, error))
        return fail("the soundtrack " + musicPath.string() + " is missing");

    const std::string ffmpegPath = findProgram(options.ffmpeg);
    if (ffmpegPath.empty())
        return fail(options.ffmpeg == "ffmpeg"
                        ? "ffmpeg was not found on PATH; install it (Debian: apt-get install "
                          "ffmpeg)"
                        : "the ffmpeg program " + options.ffmpeg + " was not found");
    // Absolute, since a path found from here would no longer be found from the data folder.
    options.ffmpeg = fs::absolute(ffmpegPath, error).string();

    fs::current_path(root, error);
    if (error)
        return fail("cannot enter " + root.string() + ": " + error.message());

    // A failing ffmpeg closes its end of the pipe: that must show as a failed write, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // SDL would turn an interrupt into a window-close request, which the show does not heed;
    // the capture handles them itself, between frames.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return capture(options, output, musicPath);
}
