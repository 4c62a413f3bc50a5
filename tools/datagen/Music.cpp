// The soundtrack: compose, master to a fixed loudness under a peak ceiling, encode.
#include "Generators.h"
#include "MusicEncode.h"
#include "MusicScore.h"
#include "MusicSynth.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kTargetLufs = -14.0;
// Vorbis adds a little overshoot of its own (about half a decibel on this mix), so the mix is held
// below the -1 dBFS limit with room to spare.
constexpr double kCeilingDb = -2.0;
constexpr int kLoudnessPasses = 4;
constexpr float kVorbisQuality = 0.45f;

bool allFinite(const music::StereoBuffer& buffer) {
    for (size_t i = 0; i < buffer.frames(); ++i)
        if (!std::isfinite(buffer.left[i]) || !std::isfinite(buffer.right[i]))
            return false;
    return true;
}

} // namespace

bool generateMusic(const std::string& outDir) {
    using namespace music;
    StereoBuffer mix = composeSoundtrack();
    if (!allFinite(mix) || samplePeak(mix) <= 0.0f) {
        std::fprintf(stderr, "generateMusic: the mix is silent or not finite\n");
        return false;
    }
    // Limiting lowers the loudness a little, so gain and limiter are settled together over a
    // fixed number of passes; every pass starts again from the unlimited mix.
    const float ceiling = float(std::pow(10.0, kCeilingDb / 20.0));
    double gainDb = kTargetLufs - integratedLoudness(mix);
    double appliedGainDb = 0.0, loudness = 0.0, reductionDb = 0.0;
    StereoBuffer master;
    for (int pass = 0; pass < kLoudnessPasses; ++pass) {
        master = mix;
        appliedGainDb = gainDb;
        float gain = float(std::pow(10.0, appliedGainDb / 20.0));
        for (size_t i = 0; i < master.frames(); ++i) {
            master.left[i] *= gain;
            master.right[i] *= gain;
        }
        reductionDb = limitPeaks(master, ceiling, 0.004, 0.08);
        loudness = integratedLoudness(master);
        gainDb += kTargetLufs - loudness;
    }
    std::printf(
        "music: %.1f s, gain %+.2f dB, limiter at most %.2f dB, %.2f LUFS, peak %.2f dBFS\n",
        double(master.frames()) / kSampleRate, appliedGainDb, reductionDb, loudness,
        20.0 * std::log10(double(samplePeak(master))));
    return writeOggVorbis(outDir + "/music.ogg", master, kVorbisQuality);
}
