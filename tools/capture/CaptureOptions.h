// What a capture is asked to do: the command line, the frame clock that replaces the wall clock,
// and the ffmpeg command that turns raw frames and the soundtrack into a video file.
#pragma once

#include "app/Timeline.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxFramesPerSecond = 240;

enum class VideoCodec { H264, Vp9 };
enum class AudioCodec { Vorbis, Opus };

struct CaptureOptions {
    int width = 640;
    int height = 480;
    int framesPerSecond = 60;
    VideoCodec videoCodec = VideoCodec::H264;
    AudioCodec audioCodec = AudioCodec::Vorbis;
    std::string output = "glimmerwick.mkv";
    std::string ffmpeg = "ffmpeg";
    uint32_t frameLimit = 0; // 0: the whole show
    bool help = false;
};

// Fills `options` from the arguments (without the program name). Returns an empty string when
// they make sense, otherwise one line saying what is wrong. Codecs left unnamed follow the output
// file's extension; pairs the container cannot hold are refused here rather than by ffmpeg later.
std::string parseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options);

std::string captureUsage(const std::string& program);

// Milliseconds after the end of loading at which frame `frame` is drawn: its place on a fixed
// frame grid, rounded down to the millisecond the show counts in.
uint32_t captureFrameTime(uint32_t frame, int framesPerSecond);

// Frames drawn before the show ends by itself: those whose time is below the show's length.
uint32_t captureFrameCount(int framesPerSecond);

// The whole ffmpeg command line, program first: raw RGB frames, bottom row first, on standard
// input; the soundtrack padded or cut to exactly `frames` frames' length; nothing in the file that
// changes from run to run.
std::vector<std::string> ffmpegCommand(const CaptureOptions& options, const std::string& musicPath,
                                       uint32_t frames);

const char* videoCodecName(VideoCodec codec);
const char* audioCodecName(AudioCodec codec);
