// How long the music player takes to fill one audio buffer, against the time that buffer plays.
// The callback decodes straight into SDL's buffer on the audio thread, so a fill slower than the
// buffer's playing time is an audible gap.
#include "app/ShowFiles.h"
#include "audio/VorbisMusic.h"

#include "support/OggEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kBufferFrames = 4096;
constexpr long kStreamSeconds = 20;

// Fills every whole buffer of the stream at `path` and prints the times. False when the player
// could not open the stream, or when a buffer of a stream that is sound throughout came back
// silent: it was not decoded, and the figures would lie.
bool benchFill(const std::string& path, const char* label, bool soundThroughout) {
    std::vector<double> fillMs;
    long rate = 0;
    int channels = 0;
    long silentBuffers = 0;
    {
        VorbisMusic music(path.c_str());
        if (!music.streamOpen) {
            std::fprintf(stderr, "music_bench: the player could not open %s\n", path.c_str());
            return false;
        }
        rate = music.info->rate;
        channels = music.info->channels;
        const int bufferBytes = kBufferFrames * channels * 2;
        std::vector<Uint8> buffer(static_cast<size_t>(bufferBytes));
        // Whole buffers only: none that reaches past the end of the stream.
        const long buffers = ov_pcm_total(&music.vorbisFile, -1) / kBufferFrames;
        for (long i = 0; i < buffers; ++i) {
            const auto start = std::chrono::steady_clock::now();
            music.fillBuffer(buffer.data(), bufferBytes);
            const auto end = std::chrono::steady_clock::now();
            fillMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (std::all_of(buffer.begin(), buffer.end(), [](Uint8 b) { return b == 0; }))
                ++silentBuffers;
        }
    }
    if (fillMs.empty() || (soundThroughout && silentBuffers > 0)) {
        std::fprintf(stderr, "music_bench: %s: %zu buffers, %ld of them silent\n", label,
                     fillMs.size(), silentBuffers);
        return false;
    }

    double total = 0.0;
    for (double ms : fillMs)
        total += ms;
    const double mean = total / static_cast<double>(fillMs.size());
    std::sort(fillMs.begin(), fillMs.end());
    const double median = fillMs[fillMs.size() / 2];
    const double worst = fillMs.back();
    const double playMs = 1000.0 * kBufferFrames / static_cast<double>(rate);
    std::printf("music, %s: fill one %d-frame buffer, %d channels at %ld Hz (%zu buffers)\n", label,
                kBufferFrames, channels, rate, fillMs.size());
    std::printf("  mean %.3f ms, median %.3f ms, worst %.3f ms, against %.1f ms of playing time\n",
                mean, median, worst, playMs);
    std::printf("  real-time factor %.0fx (mean), %.0fx (median), %.0fx (worst buffer)\n",
                playMs / mean, playMs / median, playMs / worst);
    return true;
}

} // namespace

int main() {
    // The device is opened paused and never played: the benchmark calls fillBuffer itself.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "music_bench: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }

    // A stereo 44.1 kHz tone with noise, which costs the decoder about what music does.
    OggTone tone;
    tone.frames = kStreamSeconds * tone.rate;
    tone.amplitude = 0.3f;
    tone.noise = 0.2f;
    const std::string path =
        (std::filesystem::temp_directory_path() / "glimmerwick-music-bench.ogg").string();
    writeOggTone(path, tone);
    bool ok = benchFill(path, "encoded tone with noise", true);
    std::filesystem::remove(path);

    // The show's own soundtrack, when the benchmark runs from the repository root. It has quiet
    // passages, so a silent buffer there proves nothing.
    if (std::filesystem::exists(kMusic))
        ok = benchFill(kMusic, kMusic, false) && ok;

    SDL_Quit();
    return ok ? 0 : 1;
}
