// The capture tool: its frame clock and command line, and short real captures checked with
// ffprobe (run under Xvfb with Mesa, from the repository root where the show's data/ lives).
#include "CaptureOptions.h"
#include "ProgressBar.h"
#include "support/Process.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(CaptureClock, FrameTimesFollowTheFrameGridRoundedDown) {
    struct Case {
        uint32_t frame;
        int fps;
        uint32_t ms;
    };
    const Case cases[] = {{0, 60, 0},      {1, 60, 16},       {2, 60, 33},       {3, 60, 50},
                          {60, 60, 1000},  {1739, 60, 28983}, {1740, 60, 29000}, {1, 7, 142},
                          {203, 7, 29000}, {1, 240, 4},       {6959, 240, 28995}};
    for (const Case& c : cases)
        EXPECT_EQ(captureFrameTime(c.frame, c.fps), c.ms) << c.frame << " at " << c.fps << " fps";
}

TEST(CaptureClock, LastFrameIsTheLastOneBeforeTheShowEnds) {
    EXPECT_EQ(captureFrameCount(60), 1740u);
    EXPECT_EQ(captureFrameCount(25), 725u);
    const uint32_t showLengthMs = kShowLengthMs;
    for (int fps = 1; fps <= kMaxFramesPerSecond; ++fps) {
        const uint32_t frames = captureFrameCount(fps);
        EXPECT_LT(captureFrameTime(frames - 1, fps), showLengthMs) << fps << " fps";
        EXPECT_GE(captureFrameTime(frames, fps), showLengthMs) << fps << " fps";
    }
}

TEST(CaptureOptionsParse, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int width, height, fps;
        VideoCodec video;
        AudioCodec audio;
        std::string output;
        uint32_t frameLimit;
    };
    const Case cases[] = {
        {{}, 640, 480, 60, VideoCodec::H264, AudioCodec::Vorbis, "glimmerwick.mkv", 0},
        {{"--size", "800x600", "--fps", "30", "-o", "a.webm"},
         800,
         600,
         30,
         VideoCodec::Vp9,
         AudioCodec::Opus,
         "a.webm",
         0},
        {{"--size=1024x768", "--output=out/b.MP4", "--frames=12"},
         1024,
         768,
         60,
         VideoCodec::H264,
         AudioCodec::Opus,
         "out/b.MP4",
         12},
        {{"--codec", "vp9", "--audio", "opus", "--output", "c.mkv"},
         640,
         480,
         60,
         VideoCodec::Vp9,
         AudioCodec::Opus,
         "c.mkv",
         0},
        {{"-o", "d.webm", "--audio", "vorbis", "--fps", "240"},
         640,
         480,
         240,
         VideoCodec::Vp9,
         AudioCodec::Vorbis,
         "d.webm",
         0},
        {{"-o", "dir.v2/e.mkv", "--codec=h264", "--fps=1"},
         640,
         480,
         1,
         VideoCodec::H264,
         AudioCodec::Vorbis,
         "dir.v2/e.mkv",
         0},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        ASSERT_EQ(parseCaptureOptions(c.args, options), "") << joined;
        EXPECT_EQ(options.width, c.width) << joined;
        EXPECT_EQ(options.height, c.height) << joined;
        EXPECT_EQ(options.framesPerSecond, c.fps) << joined;
        EXPECT_EQ(options.videoCodec, c.video) << joined;
        EXPECT_EQ(options.audioCodec, c.audio) << joined;
        EXPECT_EQ(options.output, c.output) << joined;
        EXPECT_EQ(options.frameLimit, c.frameLimit) << joined;
        EXPECT_FALSE(options.help) << joined;
    }
}

TEST(CaptureOptionsParse, RefusedCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{"--size", "640x481"}, "640x481"},
        {{"--size", "1280x1024"}, "not one of"},
        {{"--fps", "0"}, "frame rate '0'"},
        {{"--fps", "241"}, "frame rate '241'"},
        {{"--fps", "-5"}, "frame rate '-5'"},
        {{"--fps", "25.5"}, "frame rate '25.5'"},
        {{"--fps", "99999999999999999999"}, "frame rate"},
        {{"--fps"}, "needs a value"},
        {{"--frames", "0"}, "frame count '0'"},
        {{"--codec", "av1"}, "video codec 'av1'"},
        {{"--audio", "aac"}, "audio codec 'aac'"},
        {{"-o", "show.avi"}, "name it .mkv, .mp4 or .webm"},
        {{"-o", "show"}, "name it .mkv"},
        {{"-o", "dir.mkv/show"}, "name it .mkv"},
        {{"-o", ""}, "empty"},
        {{"-o", "a.webm", "--codec", "h264"}, "cannot hold h264 video"},
        {{"-o", "a.mp4", "--codec", "vp9"}, "cannot hold vp9 video"},
        {{"-o", "a.mp4", "--audio", "vorbis"}, "cannot hold vorbis audio"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"out.mkv"}, "unknown option 'out.mkv'"},
        {{"--help=yes"}, "takes no value"},
    };
    for (const Case& c : cases) {
        CaptureOptions options;
        const std::string error = parseCaptureOptions(c.args, options);
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << c.args[0] << ": got '" << error << "'";
    }
}

TEST(CaptureOptionsParse, HelpNeedsNoValidOutput) {
    CaptureOptions options;
    EXPECT_EQ(parseCaptureOptions({"-o", "x.avi", "--help"}, options), "");
    EXPECT_TRUE(options.help);
}

TEST(CaptureProgress, LineShowsCountsPercentBarAndTimes) {
    EXPECT_EQ(progressLine(870, 1740, 42.0, 10),
              "[#####-----]  870/1740  50%  0:42 elapsed, 0:42 left");
    EXPECT_EQ(progressLine(0, 1740, 0.0, 4), "[----]    0/1740   0%  0:00 elapsed");
    EXPECT_EQ(progressLine(1740, 1740, 3725.0, 4), "[####] 1740/1740 100%  1:02:05 elapsed");
}

// ---- Real captures through the built tool and ffmpeg ----

struct ToolRun {
    int status;
    std::string errors;
};

// Long enough for a whole capture at 60 frames a second on a loaded machine.
constexpr double kCommandSeconds = 600;

// Standard output of a command run to its end.
std::string outputOf(const std::vector<std::string>& argv) {
    return runCommand(argv, kCommandSeconds).output;
}

// Runs the capture tool, inside `wrapper` (a command that runs the words after it) if any.
ToolRun runCapture(const std::vector<std::string>& args, const ProcessOptions& options = {},
                   const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(GLIMMERWICK_CAPTURE_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = runCommand(argv, kCommandSeconds, options);
    return {result.status, result.errors};
}

// "key=value" lines of ffprobe for the first stream of a kind. A one-frame-a-second video needs
// a long look before its first picture decodes.
std::map<std::string, std::string> probe(const std::string& file, const char* stream) {
    const std::string out = outputOf(
        {"ffprobe", "-v", "error", "-analyzeduration", "60M", "-count_frames", "-select_streams",
         stream, "-show_entries", "stream=codec_name,width,height,nb_read_frames,pix_fmt,duration",
         "-of", "default=nw=1", file});
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Signed 16-bit stereo samples at 44.1 kHz of the first `seconds` of a file's sound, as ffmpeg
// decodes it.
std::vector<int16_t> decodedSound(const std::string& file, double seconds) {
    const std::string raw =
        outputOf({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a:0", "-t",
                  std::to_string(seconds), "-f", "s16le", "-ac", "2", "-ar", "44100", "-"});
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// How closely `copy` follows `reference` sample for sample from the first, in dB: a lossy
// re-encoding stays well above 15, a copy shifted by a fraction of a second or silent near 0.
double matchDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& copy) {
    const size_t count = std::min(reference.size(), copy.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(reference[i]) - copy[i]) * (double(reference[i]) - copy[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

struct Rgb {
    double r, g, b;
};

// The mean colour of rows [top, bottom) of picture number `frame` of a video.
Rgb meanColour(const std::string& file, int frame, int width, int height, int top, int bottom) {
    const std::string raw = outputOf({"ffmpeg", "-v", "error", "-i", file, "-vf",
                                      "select=eq(n\\," + std::to_string(frame) + ")", "-vframes",
                                      "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    Rgb sum{0, 0, 0};
    if (raw.size() != size_t(width) * height * 3)
        return sum;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 3;
            sum.r += uint8_t(raw[at]);
            sum.g += uint8_t(raw[at + 1]);
            sum.b += uint8_t(raw[at + 2]);
        }
    const double pixels = double(width) * (bottom - top);
    return {sum.r / pixels, sum.g / pixels, sum.b / pixels};
}

// An ffmpeg of the user's own: notes that it ran, then hands over to the real one.
constexpr char kFfmpegWrapper[] = "#!/bin/sh\n"
                                  "touch \"$(dirname \"$0\")/wrapper-ran\"\n"
                                  "exec ffmpeg \"$@\"\n";

TEST(CaptureRun, ShortCapturesHoldTheAskedSizeCodecsAndLength) {
    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* width;
        const char* height;
        const char* video;
        const char* audio;
        const char* frames;
        double seconds;
    };
    const Case cases[] = {
        // The whole show at one frame a second: 29 frames, the soundtrack cut to 29 s.
        {{"--fps", "1"}, "whole.mkv", "640", "480", "h264", "vorbis", "29", 29.0},
        {{"--frames", "5", "--size", "800x600", "--fps", "25"},
         "b.webm",
         "800",
         "600",
         "vp9",
         "opus",
         "5",
         0.2},
        {{"--frames", "4", "--size", "1024x768", "--fps", "30"},
         "c.mp4",
         "1024",
         "768",
         "h264",
         "opus",
         "4",
         4.0 / 30},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", file});
        const ToolRun run = runCapture(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
        EXPECT_NE(run.errors.find(std::string("wrote ") + file), std::string::npos) << run.errors;

        auto video = probe(file, "v");
        EXPECT_EQ(video["codec_name"], c.video) << c.name;
        EXPECT_EQ(video["width"], c.width) << c.name;
        EXPECT_EQ(video["height"], c.height) << c.name;
        EXPECT_EQ(video["pix_fmt"], "yuv420p") << c.name;
        EXPECT_EQ(video["nb_read_frames"], c.frames) << c.name;
        auto audio = probe(file, "a");
        EXPECT_EQ(audio["codec_name"], c.audio) << c.name;
        // The soundtrack is cut to the video's length, give or take one audio packet.
        const std::string format = outputOf(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
        EXPECT_NEAR(std::atof(format.c_str()), c.seconds, 0.03) << c.name;

        if (c.seconds < 29.0)
            continue;
        // The whole show: its soundtrack from the first sample, and its pictures upright (at
        // 3 s the dusk sky above, the sand below).
        EXPECT_GT(matchDb(decodedSound("data/music.ogg", 14), decodedSound(file, 14)), 15.0);
        const Rgb sky = meanColour(file, 3, 640, 480, 0, 96);
        const Rgb sand = meanColour(file, 3, 640, 480, 384, 480);
        EXPECT_GT(sky.b, sky.r + 10) << "sky " << sky.r << "," << sky.g << "," << sky.b;
        EXPECT_GT(sand.r, sand.b + 30) << "sand " << sand.r << "," << sand.g << "," << sand.b;
    }
}

// The whole show, twice, at two frames a second: every scene, the statue's flicker included.
TEST(CaptureRun, TwoCapturesAreTheSameFrameForFrameAndByteForByte) {
    TempDir dir;
    const std::string first = dir.file("first.mkv");
    const std::string second = dir.file("second.mkv");
    for (const std::string& file : {first, second}) {
        const ToolRun run = runCapture({"--fps", "2", "-o", file});
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    const std::string firstFrames =
        outputOf({"ffmpeg", "-v", "error", "-i", first, "-map", "0:v", "-f", "framemd5", "-"});
    const std::string secondFrames =
        outputOf({"ffmpeg", "-v", "error", "-i", second, "-map", "0:v", "-f", "framemd5", "-"});
    EXPECT_EQ(firstFrames, secondFrames);
    EXPECT_EQ(readFile(first), readFile(second));
    // Frames half a second apart move the camera: they are not all one picture.
    std::vector<std::string> hashes;
    std::istringstream lines(firstFrames);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.rfind(',') + 1));
    ASSERT_EQ(hashes.size(), 58u);
    EXPECT_NE(hashes[0], hashes[1]);
}

TEST(CaptureRun, FailuresExitWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        ProcessOptions options;
        int status;
        std::string reason;
    };
    TempDir dir;
    const Case cases[] = {
        {{"--size", "320x200"}, {}, 2, "size '320x200'"},
        {{"--frames", "3", "--ffmpeg", dir.file("no-ffmpeg")}, {}, 1, "was not found"},
        {{"--frames", "3"},
         ProcessOptions().set("PATH", "/nonexistent"),
         1,
         "ffmpeg was not found on PATH"},
        // ffmpeg that stops reading at once: the capture must not report success.
        {{"--frames", "3", "--ffmpeg", "false", "-o", dir.file("f.mkv")},
         {},
         1,
         "ffmpeg failed with exit status 1"},
        // ffmpeg's own message is passed on.
        {{"--frames", "3", "-o", dir.file("missing/g.mkv")}, {}, 1, "No such file or directory"},
        {{"--frames", "3", "-o", dir.file("h.mkv")},
         ProcessOptions().set("SDL_VIDEODRIVER", "nowhere"),
         1,
         "no window could be opened"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runCapture(c.args, c.options);
        EXPECT_EQ(run.status, c.status) << c.reason << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
    for (const char* name : {"f.mkv", "h.mkv"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
}

// What the user already has is never lost: a failing ffmpeg or an interrupt leaves an existing
// output file as it was, and an ffmpeg named by a relative path is the one that runs.
TEST(CaptureRun, LeavesTheUsersFilesAlone) {
    TempDir dir;
    const std::string keep = dir.file("keep.mkv");
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeFile(keep, earlier);

    const ToolRun failed = runCapture({"--frames", "3", "--ffmpeg", "false", "-o", keep});
    EXPECT_EQ(failed.status, 1) << failed.errors;
    EXPECT_EQ(readFile(keep), earlier);

    // SIGINT a few seconds into a whole capture at 60 frames a second, which takes far longer.
    const ToolRun interrupted =
        runCapture({"-o", keep}, {}, {"timeout", "--preserve-status", "-s", "INT", "4"});
    EXPECT_EQ(interrupted.status, 128 + SIGINT) << interrupted.errors;
    EXPECT_NE(interrupted.errors.find("interrupted after"), std::string::npos)
        << interrupted.errors;
    EXPECT_EQ(readFile(keep), earlier);

    const std::string wrapper = dir.file("my-ffmpeg");
    writeFile(wrapper,
              std::vector<uint8_t>(std::begin(kFfmpegWrapper), std::end(kFfmpegWrapper) - 1));
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    ProcessOptions inDir;
    inDir.workingDirectory = dir.path();
    const ToolRun relative =
        runCapture({"--frames", "2", "--ffmpeg", "./my-ffmpeg", "-o", keep}, inDir);
    EXPECT_EQ(relative.status, 0) << relative.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.file("wrapper-ran")));
    EXPECT_NE(readFile(keep), earlier);

    // Only the files this test made: no half-written video left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keep.mkv", "my-ffmpeg", "wrapper-ran"}));
}

} // namespace
