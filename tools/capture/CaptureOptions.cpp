// Command line, frame clock and ffmpeg command of the capture tool.
#include "CaptureOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

struct Resolution {
    const char* name;
    int width;
    int height;
};
// The show's own three choices: its pictures and cards are laid out for 4:3.
constexpr Resolution kResolutions[] = {
    {"640x480", 640, 480}, {"800x600", 800, 600}, {"1024x768", 1024, 768}};

// Which codecs each container may hold, and which it gets when the user names none. Vorbis in
// MP4 is refused because ffmpeg only writes it as an experimental mapping few players read.
struct Container {
    const char* extension;
    bool h264;
    bool vp9;
    bool vorbis;
    bool opus;
    VideoCodec defaultVideo;
    AudioCodec defaultAudio;
};
constexpr Container kContainers[] = {
    {".mkv", true, true, true, true, VideoCodec::H264, AudioCodec::Vorbis},
    {".mp4", true, false, false, true, VideoCodec::H264, AudioCodec::Opus},
    {".webm", false, true, true, true, VideoCodec::Vp9, AudioCodec::Opus},
};

// Digits only, no sign or spaces, and within [low, high].
std::optional<long> parseCount(const std::string& text, long low, long high) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

const char* videoCodecName(VideoCodec codec) {
    return codec == VideoCodec::H264 ? "h264" : "vp9";
}

const char* audioCodecName(AudioCodec codec) {
    return codec == AudioCodec::Vorbis ? "vorbis" : "opus";
}

std::string parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options) {
    std::optional<VideoCodec> video;
    std::optional<AudioCodec> audio;

    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "-h" || name == "--help") {
            if (value)
                return "option " + name + " takes no value";
            options.help = true;
            continue;
        }

        static const char* const kValued[] = {"-o",      "--output", "--size",   "--fps",
                                              "--codec", "--audio",  "--frames", "--ffmpeg"};
        if (std::find_if(std::begin(kValued), std::end(kValued),
                         [&](const char* known) { return name == known; }) == std::end(kValued))
            return "unknown option '" + args[i] + "'";
        if (!value) {
            if (i + 1 >= args.size())
                return "option " + name + " needs a value";
            value = args[++i];
        }

        if (name == "-o" || name == "--output") {
            if (value->empty())
                return "the output file name is empty";
            options.output = *value;
        } else if (name == "--size") {
            const Resolution* found =
                std::find_if(std::begin(kResolutions), std::end(kResolutions),
                             [&](const Resolution& r) { return *value == r.name; });
            if (found == std::end(kResolutions))
                return "size '" + *value + "' is not one of 640x480, 800x600, 1024x768";
            options.width = found->width;
            options.height = found->height;
        } else if (name == "--fps") {
            const auto fps = parseCount(*value, 1, kMaxFramesPerSecond);
            if (!fps)
                return "frame rate '" + *value + "' is not a whole number from 1 to " +
                       std::to_string(kMaxFramesPerSecond);
            options.framesPerSecond = static_cast<int>(*fps);
        } else if (name == "--codec") {
            if (*value == "h264")
                video = VideoCodec::H264;
            else if (*value == "vp9")
                video = VideoCodec::Vp9;
            else
                return "video codec '" + *value + "' is not h264 or vp9";
        } else if (name == "--audio") {
            if (*value == "vorbis")
                audio = AudioCodec::Vorbis;
            else if (*value == "opus")
                audio = AudioCodec::Opus;
            else
                return "audio codec '" + *value + "' is not vorbis or opus";
        } else if (name == "--frames") {
            const auto frames = parseCount(*value, 1, 100000000);
            if (!frames)
                return "frame count '" + *value + "' is not a whole number above 0";
            options.frameLimit = static_cast<uint32_t>(*frames);
        } else { // --ffmpeg
            if (value->empty())
                return "the ffmpeg program name is empty";
            options.ffmpeg = *value;
        }
    }
    if (options.help)
        return "";

    const std::string extension = lowerExtension(options.output);
    const Container* container =
        std::find_if(std::begin(kContainers), std::end(kContainers),
                     [&](const Container& c) { return extension == c.extension; });
    if (container == std::end(kContainers))
        return "cannot tell the container from '" + options.output +
               "': name it .mkv, .mp4 or .webm";
    options.videoCodec = video.value_or(container->defaultVideo);
    options.audioCodec = audio.value_or(container->defaultAudio);
    const bool videoFits =
        options.videoCodec == VideoCodec::H264 ? container->h264 : container->vp9;
    const bool audioFits =
        options.audioCodec == AudioCodec::Vorbis ? container->vorbis : container->opus;
    if (!videoFits)
        return std::string("a ") + container->extension + " file cannot hold " +
               videoCodecName(options.videoCodec) + " video";
    if (!audioFits)
        return std::string("a ") + container->extension + " file cannot hold " +
               audioCodecName(options.audioCodec) + " audio";
    return "";
}

std::string captureUsage(const std::string& program) {
    return "Usage: " + program +
           " [options]\n"
           "Renders the Glimmerwick show frame by frame at a fixed frame rate and encodes it with\n"
           "its soundtrack into a video file through ffmpeg. Draws in a window on the display "
           "(under\n"
           "xvfb-run when there is none; scripts/capture.sh does that) and reads the show's "
           "data/.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE    video file to write (default glimmerwick.mkv); the extension\n"
           "                       picks the container: .mkv, .mp4 or .webm\n"
           "      --size WxH       640x480 (default), 800x600 or 1024x768\n"
           "      --fps N          frames per second, 1 to 240 (default 60)\n"
           "      --codec NAME     h264 or vp9 (default: vp9 for .webm, h264 otherwise)\n"
           "      --audio NAME     vorbis or opus (default: vorbis for .mkv, opus otherwise)\n"
           "      --frames N       stop after the first N frames (for trying settings out)\n"
           "      --ffmpeg PROGRAM ffmpeg program to run (default: ffmpeg from PATH)\n"
           "  -h, --help           show this help and exit\n"
           "\n"
           "Containers: .mkv holds h264 or vp9 with vorbis or opus; .mp4 holds h264 with opus;\n"
           ".webm holds vp9 with vorbis or opus. An existing output file is replaced once the new\n"
           "video is complete.\n"
           "\n"
           "Exit status: 0 when the file was written, 1 when the capture failed (no window, no\n"
           "data, ffmpeg missing or failing, stopped with Escape), 2 for bad arguments, 128 plus\n"
           "the signal's number when interrupted. A failed or interrupted capture leaves an\n"
           "existing output file as it was.\n";
}

uint32_t captureFrameTime(uint32_t frame, int framesPerSecond) {
    return static_cast<uint32_t>(uint64_t{frame} * 1000u / static_cast<uint64_t>(framesPerSecond));
}

uint32_t captureFrameCount(int framesPerSecond) {
    // Frame n is drawn while n * 1000 / fps < length, that is while n < length * fps / 1000,
    // rounded up for rates that do not divide a second evenly.
    const uint64_t scaled = uint64_t{kShowLengthMs} * static_cast<uint64_t>(framesPerSecond);
    return static_cast<uint32_t>((scaled + 999u) / 1000u);
}

std::vector<std::string> ffmpegCommand(const CaptureOptions& options, const std::string& musicPath,
                                       uint32_t frames) {
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    const std::string fps = std::to_string(options.framesPerSecond);
    // Exactly the video's length, rounded up to the microsecond so the last frame stays in.
    const uint64_t micros =
        (uint64_t{frames} * 1000000u + static_cast<uint64_t>(options.framesPerSecond) - 1) /
        static_cast<uint64_t>(options.framesPerSecond);

    std::vector<std::string> command = {
        options.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        // OpenGL hands rows bottom first; vflip below turns them upright.
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r", fps, "-i", "-", "-i", musicPath,
        "-map", "0:v:0", "-map", "1:a:0",
        // Converted with the HD matrix and tagged as such, so players show the colours that were
        // rendered whatever the size.
        "-vf", "vflip,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace",
        "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};

    // A fixed thread count: the encoders' decisions may depend on it, and the same show must give
    // the same file on any machine. ultrafast at CRF 16 rather than medium at 18: a quarter of
    // the encoding time, which is what lets a 2-core machine capture about as fast as the show
    // plays, with frames as close to what was drawn (measured against the raw frames) in a file
    // about six times as large.
    if (options.videoCodec == VideoCodec::H264)
        command.insert(command.end(),
                       {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-threads", "2"});
    // VP9 likewise: libvpx's realtime mode at its fastest setting and CRF 24 measures as close to
    // what was drawn as "good" at speed 4 and CRF 30, for an eighth of the encoding time.
    else
        command.insert(command.end(),
                       {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "realtime",
                        "-cpu-used", "8", "-row-mt", "1", "-threads", "2"});
    if (options.audioCodec == AudioCodec::Vorbis)
        command.insert(command.end(), {"-c:a", "libvorbis", "-q:a", "6"});
    else
        command.insert(command.end(), {"-c:a", "libopus", "-b:a", "160k"});

    // apad: a soundtrack shorter than the show is filled with silence up to the cut.
    command.insert(command.end(), {"-af", "apad", "-t", std::to_string(micros) + "us"});
    // No dates, library versions or random identifiers in the file.
    command.insert(command.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a",
                                   "+bitexact", "-map_metadata", "-1", "-map_chapters", "-1"});
    if (lowerExtension(options.output) == ".mp4")
        command.insert(command.end(), {"-movflags", "+faststart"});
    command.push_back(options.output);
    return command;
}
