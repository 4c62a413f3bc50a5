// How long the music player takes to fill one audio buffer, against the time that buffer plays.
// The callback decodes straight into SDL's buffer on the audio thread, so a fill slower than the
// buffer's playing time is an audible gap.
#include "audio/VorbisMusic.h"

#include "support/OggEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr long kRate = 44100;
constexpr int kBufferFrames = 4096;
constexpr int kBufferBytes = kBufferFrames * kChannels * 2;
constexpr long kStreamSeconds = 20;
constexpr double kBufferPlayMs = 1000.0 * kBufferFrames / kRate; // 92.9 ms

} // namespace

int main() {
    // The device is opened paused and never played: the benchmark calls fillBuffer itself.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "music_bench: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }

    // A tone with noise, which costs the decoder about what music does at this quality.
    OggTone tone;
    tone.channels = kChannels;
    tone.rate = kRate;
    tone.frames = kStreamSeconds * kRate;
    tone.amplitude = 0.3f;
    tone.noise = 0.2f;
    const std::string path =
        (std::filesystem::temp_directory_path() / "glimmerwick-music-bench.ogg").string();
    writeOggTone(path, tone);

    std::vector<double> fillMs;
    long silentBuffers = 0; // a fill that came back silent did not decode: the figure would lie
    {
        VorbisMusic music(path.c_str());
        if (!music.streamOpen) {
            std::fprintf(stderr, "music_bench: the player could not open its stream\n");
            return 1;
        }
        std::vector<Uint8> buffer(kBufferBytes);
        const long buffers = tone.frames / kBufferFrames; // whole buffers only, none past the end
        for (long i = 0; i < buffers; ++i) {
            const auto start = std::chrono::steady_clock::now();
            music.fillBuffer(buffer.data(), kBufferBytes);
            const auto end = std::chrono::steady_clock::now();
            fillMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (std::all_of(buffer.begin(), buffer.end(), [](Uint8 b) { return b == 0; }))
                ++silentBuffers;
        }
    }
    SDL_Quit();
    std::filesystem::remove(path);
    if (silentBuffers > 0) {
        std::fprintf(stderr, "music_bench: %ld buffers came back silent\n", silentBuffers);
        return 1;
    }

    double total = 0.0;
    for (double ms : fillMs)
        total += ms;
    const double mean = total / static_cast<double>(fillMs.size());
    std::vector<double> sorted = fillMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = sorted.back();
    std::printf(
        "music: fill one %d-frame stereo buffer at %ld Hz (%zu buffers of a %ld s stream)\n",
        kBufferFrames, kRate, fillMs.size(), kStreamSeconds);
    std::printf("  mean %.3f ms, median %.3f ms, worst %.3f ms, against %.1f ms of playing time\n",
                mean, median, worst, kBufferPlayMs);
    std::printf("  real-time factor %.0fx (mean), %.0fx (median), %.0fx (worst buffer)\n",
                kBufferPlayMs / mean, kBufferPlayMs / median, kBufferPlayMs / worst);
    return 0;
}
