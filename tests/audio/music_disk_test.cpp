// What reaches the audio device while the player plays, as recorded by SDL's disk audio driver:
// the callback's bytes after SDL's own conversion to the device's format.
#include "audio/VorbisMusic.h"

#include "CerrCapture.h"
#include "support/OggEncoder.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// sdl12-compat opens the SDL 2 device in stereo at 44.1 kHz or more and converts to it. Stereo
// at 44.1 kHz passes untouched. Any other format goes through floats scaled by 32767/32768, so
// samples beyond half scale may move by one: a mono sample goes to both sides, and 22.05 kHz is
// resampled to twice as many frames, whose even frames carry the stream's samples give or take
// the resampler's ripple.
constexpr long kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr long kBufferFrames = 4096;
constexpr long kResamplerTailFrames = 64; // the resampler's filter rings this long past the end
// Milliseconds the disk driver waits between buffers instead of a buffer's playing time, so the
// tests do not play in real time.
constexpr const char* kDiskDelayMs = "2";
constexpr Uint32 kRecordTimeoutMs = 10000;

std::vector<int16_t> readSamples(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The first `bytes` bytes only: a recording that is still growing is never read to its end,
// which a slow build (the sanitizer run) might never reach while the device writes faster.
std::vector<int16_t> readSamples(const std::string& path, size_t bytes) {
    std::vector<int16_t> samples(bytes / 2);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<size_t>(in.gcount()) / 2);
    return samples;
}

long firstNonZero(const std::vector<int16_t>& samples, size_t from = 0) {
    for (size_t i = from; i < samples.size(); ++i)
        if (samples[i] != 0)
            return static_cast<long>(i);
    return -1;
}

size_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

class MusicDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", kDiskDelayMs, 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    // Lets the device run until the recording holds `frames` device frames from its first sound
    // on, or the time-out passes. The device may run paused for a while before play, and that
    // leading silence is SDL's, not the player's.
    void recordFromFirstSound(long frames) const {
        const Uint32 start = SDL_GetTicks();
        const size_t bytes = static_cast<size_t>(frames) * kDeviceChannels * 2;
        while (SDL_GetTicks() - start < kRecordTimeoutMs) {
            const size_t size = fileSize(recording);
            if (size >= bytes) {
                const std::vector<int16_t> recorded = readSamples(recording, size);
                const long sound = firstNonZero(recorded);
                if (sound >= 0 && recorded.size() >= static_cast<size_t>(sound) + bytes / 2)
                    return;
            }
            SDL_Delay(5);
        }
    }

    TempDir dir;
    const std::string recording = dir.file("recording.raw");
};

struct DiskCase {
    int channels;
    long rate;
    int tolerance; // largest difference allowed between a device sample and the stream's
};

void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.channels << " channels " << c.rate << " Hz";
}

class MusicDiskFormatTest : public MusicDiskTest, public ::testing::WithParamInterface<DiskCase> {};

// The device gets the stream's own decoding from its first sample on, a buffer that spans the
// end gets the last samples then silence, and the device plays silence after it, with no line
// written.
TEST_P(MusicDiskFormatTest, RecordsTheStreamThenSilence) {
    const DiskCase c = GetParam();
    OggTone tone;
    tone.channels = c.channels;
    tone.rate = c.rate;
    tone.frames = 2 * kBufferFrames + 1500;
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    const std::vector<int16_t> reference = decodeOgg(bytes);
    ASSERT_EQ(reference.size(), static_cast<size_t>(tone.frames * c.channels));
    const std::string path = dir.file("music.ogg");
    writeFile(path, bytes);

    const long ratio = kDeviceRate / c.rate;
    const long streamFrames = tone.frames * ratio; // in device frames
    // The stream and four buffers of the silence after it.
    const long wantedFrames = streamFrames + 4 * kBufferFrames;
    CerrCapture capture;
    {
        VorbisMusic music(path.c_str());
        ASSERT_TRUE(music.deviceOpen);
        music.play();
        recordFromFirstSound(wantedFrames);
    }
    EXPECT_EQ(capture.text(), "");

    const std::vector<int16_t> recorded = readSamples(recording);
    const long start =
        firstNonZero(recorded) / kDeviceChannels - firstNonZero(reference) / c.channels * ratio;
    ASSERT_GE(start, 0);
    const long recordedFrames = static_cast<long>(recorded.size()) / kDeviceChannels;
    ASSERT_GE(recordedFrames, start + wantedFrames) << "the recording stopped early";

    auto device = [&](long frame, int side) {
        return static_cast<int>(
            recorded[static_cast<size_t>((start + frame) * kDeviceChannels + side)]);
    };
    auto stream = [&](long frame, int side) {
        return static_cast<int>(
            reference[static_cast<size_t>(frame * c.channels + (c.channels == 2 ? side : 0))]);
    };
    long mismatches = 0;
    long firstMismatch = -1;
    for (long frame = 0; frame < tone.frames; ++frame)
        for (int side = 0; side < kDeviceChannels; ++side) {
            const int difference = std::abs(device(frame * ratio, side) - stream(frame, side));
            if (difference > c.tolerance) {
                ++mismatches;
                if (firstMismatch < 0)
                    firstMismatch = frame;
            }
        }
    EXPECT_EQ(mismatches, 0) << "first at stream frame " << firstMismatch;
    if (c.channels == 1) {
        long unequalSides = 0;
        for (long frame = 0; frame < recordedFrames - start; ++frame)
            unequalSides += device(frame, 0) != device(frame, 1);
        EXPECT_EQ(unequalSides, 0);
    }

    const long silenceFrom = start + streamFrames + (ratio == 1 ? 0 : kResamplerTailFrames);
    EXPECT_EQ(firstNonZero(recorded, static_cast<size_t>(silenceFrom * kDeviceChannels)), -1)
        << "sound after the end of the stream";
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicDiskFormatTest,
                         ::testing::Values(DiskCase{2, 44100, 0}, DiskCase{1, 44100, 1},
                                           // the tone's ripple measured about 25 of 32768
                                           DiskCase{2, 22050, 64}, DiskCase{1, 22050, 64}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) {
                             return std::string(info.param.channels == 1 ? "Mono" : "Stereo") +
                                    std::to_string(info.param.rate);
                         });

// Destroying the player mid-stream stops the device before the decoder goes: the recording
// holds the stream's start and grows no more afterwards.
TEST_F(MusicDiskTest, TeardownWhilePlayingStopsTheDevice) {
    OggTone tone;
    tone.frames = 10 * kDeviceRate;
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    const std::vector<int16_t> reference = decodeOgg(bytes);
    const std::string path = dir.file("music.ogg");
    writeFile(path, bytes);

    const long playedFrames = 8 * kBufferFrames;
    {
        VorbisMusic music(path.c_str());
        ASSERT_TRUE(music.deviceOpen);
        music.play();
        recordFromFirstSound(playedFrames);
    }
    const size_t sizeAtTeardown = fileSize(recording);
    SDL_Delay(100);
    EXPECT_EQ(fileSize(recording), sizeAtTeardown);

    const std::vector<int16_t> recorded = readSamples(recording);
    const long start = firstNonZero(recorded);
    ASSERT_GE(start, 0);
    const size_t compared =
        std::min(recorded.size() - static_cast<size_t>(start), reference.size());
    ASSERT_GE(compared, static_cast<size_t>(4 * kBufferFrames * kDeviceChannels));
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(compared),
                           recorded.begin() + start));
}

} // namespace
