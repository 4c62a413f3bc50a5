/*
 * Holds the signal-processing pieces behind the soundtrack: note-to-frequency conversion, noise
 * and anti-aliased oscillators, a state-variable filter, envelopes, and the Mix buses that placed
 * sounds are summed into. The reverb, ping-pong delay and DC removal then post-process a finished
 * buffer from those buses. A look-ahead limiter and an integrated-loudness measurement with a
 * sample peak are there for mastering. Except for the member types, each function works on whole
 * buffers and keeps no state between calls.
 */
#include "MusicSynth.h"

#include <algorithm>
#include <cmath>

namespace music {

// Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz and note 60 about 261.6 Hz.
double midiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

float Noise::next() {
    return unit() * 2.0f - 1.0f;
}

float Noise::unit() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The shifts form a xorshift step; with a 32-bit state the top 24 bits give a float in [0, 1),
    // so next() lies in [-1, 1).
    return float(state >> 8) * (1.0f / 16777216.0f);
}

namespace {

// Residual that cancels the step of a naive discontinuity spread over one sample on each side.
double polyBlep(double t, double dt) {
    // t is the phase in [0, 1) and dt the phase step per sample. Just after a wrap, x = t/dt runs
    // from 0 to 1 and the result rises from -1 to 0. Just before a wrap, it rises from 0 to 1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

} // namespace

float Oscillator::next(double frequency) {
    // Capping dt at 0.45 keeps the two polyBlep windows from overlapping and limits pitch to 0.45
    // of the sample rate, 19845 Hz at 44.1 kHz.
    double dt = std::min(frequency / kSampleRate, 0.45);
    double value = 0.0;
    switch (wave) {
    case Wave::Sine:
        value = std::sin(2.0 * kPi * phase);
        break;
    case Wave::Saw:
        value = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        break;
    // The square has two edges, a rise at phase 0 and a fall at phase 0.5, so it is corrected
    // twice, once with the phase shifted by half a cycle.
    case Wave::Square: {
        value = phase < 0.5 ? 1.0 : -1.0;
        value += polyBlep(phase, dt);
        double shifted = phase + 0.5;
        if (shifted >= 1.0)
            shifted -= 1.0;
        value -= polyBlep(shifted, dt);
        break;
    }
    }
    phase += dt;
    if (phase >= 1.0)
        phase -= 1.0;
    return float(value);
}

// The cutoff is clamped below half the rate because tan diverges there, and q is floored at 0.05,
// so the damping k is at most 20. Call set before process.
void Svf::set(double cutoffHz, double q) {
    cutoffHz = std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate);
    double g = std::tan(kPi * cutoffHz / kSampleRate);
    k = 1.0 / std::max(q, 0.05);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

// ic1 and ic2 are the two trapezoidal integrator states. All three outputs come from one update,
// and the high-pass is what remains after removing k times the band-pass and the low-pass.
void Svf::process(float input) {
    double v3 = input - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0 * v1 - ic1;
    ic2 = 2.0 * v2 - ic2;
    lowOut = float(v2);
    bandOut = float(v1);
    highOut = float(input - k * v1 - v2);
}

// A linear rise from 0 to 1 over attack, then an exponential fall towards sustain. With sustain
// 0.85 and decay 1.2, one decay after the attack the level is 0.85 + 0.15/e, about 0.905.
double Adsr::held(double t) const {
    if (t < attack)
        return t / attack;
    return sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
}

// The release starts from whatever level held reached at the gate, so a gate shorter than the
// attack releases from a partial level. It falls quadratically: halfway through the release it is
// a quarter of that level.
double Adsr::at(double t, double gate) const {
    if (t < 0.0)
        return 0.0;
    if (t < gate)
        return held(t);
    double r = (t - gate) / release;
    if (r >= 1.0)
        return 0.0;
    double remaining = 1.0 - r;
    return held(gate) * remaining * remaining;
}

// Linear ramp, then exponential decay, with the last tenth of length faded linearly so the hit
// reaches exactly 0. For length 1, the value at 0.95 s is halved.
double hitEnvelope(double t, double ramp, double tau, double length) {
    if (t < 0.0 || t >= length)
        return 0.0;
    double value = t < ramp ? t / ramp : std::exp(-(t - ramp) / tau);
    double fadeStart = 0.9 * length;
    if (t > fadeStart)
        value *= (length - t) / (length - fadeStart);
    return value;
}

namespace {

// Negative times clamp to frame 0, and times round to the nearest frame: 0.018 s at 44.1 kHz is
// 793.8, so frame 794.
size_t frameAt(double seconds) {
    return size_t(std::llround(std::max(seconds, 0.0) * kSampleRate));
}

// Copies stop at the bus end, and a start past the end adds nothing. right is read with left's
// count, so it must hold at least as many samples.
void accumulate(StereoBuffer& bus, size_t start, const std::vector<float>& left,
                const std::vector<float>& right, float gainLeft, float gainRight) {
    size_t count = std::min(left.size(), bus.frames() > start ? bus.frames() - start : 0);
    for (size_t i = 0; i < count; ++i) {
        bus.left[start + i] += left[i] * gainLeft;
        bus.right[start + i] += right[i] * gainRight;
    }
}

} // namespace

void Mix::addMono(double startSeconds, const std::vector<float>& samples, const Placement& where) {
    addStereo(startSeconds, samples, samples, where);
}

void Mix::addStereo(double startSeconds, const std::vector<float>& left,
                    const std::vector<float>& right, const Placement& where) {
    // Equal-power pan, scaled so that the centre keeps unit gain on each side.
    double angle = (std::clamp(where.pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
    float gainLeft = float(std::cos(angle) * std::sqrt(2.0)) * where.gain;
    float gainRight = float(std::sin(angle) * std::sqrt(2.0)) * where.gain;
    size_t start = frameAt(startSeconds);
    // The direct signal goes to exactly one of the ducked or dry buses, and the sends are added on
    // top of it.
    accumulate(where.ducked ? ducked : dry, start, left, right, gainLeft, gainRight);
    if (where.reverb > 0.0f)
        accumulate(reverbSend, start, left, right, gainLeft * where.reverb,
                   gainRight * where.reverb);
    if (where.delay > 0.0f)
        accumulate(delaySend, start, left, right, gainLeft * where.delay, gainRight * where.delay);
}

namespace {

// A feedback comb with a one-pole low-pass in its loop: damping 0 leaves the feedback unfiltered.
// Each output is the value written one buffer length earlier.
class Comb {
public:
    explicit Comb(size_t length) : buffer(length, 0.0f) {}
    float process(float input, float feedback, float damping) {
        float out = buffer[position];
        filtered = out * (1.0f - damping) + filtered * damping;
        buffer[position] = input + filtered * feedback;
        position = position + 1 == buffer.size() ? 0 : position + 1;
        return out;
    }

private:
    std::vector<float> buffer;
    size_t position = 0;
    float filtered = 0.0f;
};

// An all-pass with a fixed gain of 0.5 that spreads echoes in time without colouring the overall
// spectrum.
class Allpass {
public:
    explicit Allpass(size_t length) : buffer(length, 0.0f) {}
    float process(float input) {
        constexpr float kGain = 0.5f;
        float delayed = buffer[position];
        float v = input - kGain * delayed;
        buffer[position] = v;
        position = position + 1 == buffer.size() ? 0 : position + 1;
        return delayed + kGain * v;
    }

private:
    std::vector<float> buffer;
    size_t position = 0;
};

// Comb and all-pass lengths in samples, chosen mutually prime so their echoes do not line up.
constexpr size_t kCombLengths[] = {1109, 1187, 1277, 1361, 1433, 1511, 1597, 1669};
constexpr size_t kAllpassLengths[] = {241, 353, 467, 577};
// The right channel's delay lines are 29 samples longer, so the two sides decorrelate.
constexpr size_t kRightChannelSpread = 29;
constexpr double kPreDelaySeconds = 0.018;

} // namespace

// For each channel, a fresh set of eight parallel combs is averaged and then passed through four
// all-passes in series. The input is 70% of the channel's own send and 30% of the other's. The wet
// signal lands preDelay frames late, so the first preDelay frames get none and any tail past the
// end of out is dropped.
void applyReverb(const StereoBuffer& send, StereoBuffer& out, float roomFeedback, float damping,
                 float wetGain) {
    size_t preDelay = frameAt(kPreDelaySeconds);
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<Comb> combs;
        std::vector<Allpass> allpasses;
        size_t spread = channel == 0 ? 0 : kRightChannelSpread;
        for (size_t length : kCombLengths)
            combs.emplace_back(length + spread);
        for (size_t length : kAllpassLengths)
            allpasses.emplace_back(length + spread);
        const std::vector<float>& own = channel == 0 ? send.left : send.right;
        const std::vector<float>& other = channel == 0 ? send.right : send.left;
        std::vector<float>& target = channel == 0 ? out.left : out.right;
        float combScale = 1.0f / float(combs.size());
        for (size_t i = preDelay; i < out.frames(); ++i) {
            size_t source = i - preDelay;
            float input = 0.7f * own[source] + 0.3f * other[source];
            float sum = 0.0f;
            for (Comb& comb : combs)
                sum += comb.process(input, roomFeedback, damping);
            float wet = sum * combScale;
            for (Allpass& allpass : allpasses)
                wet = allpass.process(wet);
            target[i] += wet * wetGain;
        }
    }
}

void applyPingPongDelay(const StereoBuffer& send, StereoBuffer& out, double delaySeconds,
                        float feedback, float wetGain) {
    // The floor of one frame keeps the delay line from being empty. At 0.375 s, 16537.5 rounds to
    // 16538 frames.
    size_t length = std::max<size_t>(1, frameAt(delaySeconds));
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    size_t position = 0;
    float dampLeft = 0.0f, dampRight = 0.0f;
    constexpr float kDamping = 0.35f;
    for (size_t i = 0; i < out.frames(); ++i) {
        float echoLeft = left[position];
        float echoRight = right[position];
        // One-pole low-passes, so each repeat comes back a little darker.
        dampLeft = echoLeft * (1.0f - kDamping) + dampLeft * kDamping;
        dampRight = echoRight * (1.0f - kDamping) + dampRight * kDamping;
        float input = 0.5f * (send.left[i] + send.right[i]);
        // The dry signal enters on the left; each repeat crosses to the other side.
        left[position] = input + dampRight * feedback;
        right[position] = dampLeft * feedback;
        position = position + 1 == length ? 0 : position + 1;
        out.left[i] += echoLeft * wetGain;
        out.right[i] += echoRight * wetGain;
    }
}

// A one-pole high-pass, y = x − x₋₁ + 0.9994·y₋₁, with a corner near 4 Hz at 44.1 kHz. Each
// channel runs from a zero state.
void removeDc(StereoBuffer& buffer) {
    constexpr double kPole = 0.9994;
    for (std::vector<float>* channel : {&buffer.left, &buffer.right}) {
        double previousIn = 0.0, previousOut = 0.0;
        for (float& sample : *channel) {
            double out = sample - previousIn + kPole * previousOut;
            previousIn = sample;
            previousOut = out;
            sample = float(out);
        }
    }
}

// Computes the gain that would bring each frame's louder channel down to the ceiling, then smooths
// it. Returns the deepest reduction in dB: a peak of 2.0 under a ceiling of 1.0 gives about −6.02,
// and no reduction or an empty buffer gives 0.
double limitPeaks(StereoBuffer& buffer, float ceiling, double attackSeconds,
                  double releaseSeconds) {
    size_t frames = buffer.frames();
    if (frames == 0)
        return 0.0;
    std::vector<float> gain(frames);
    for (size_t i = 0; i < frames; ++i) {
        float peak = std::max(std::fabs(buffer.left[i]), std::fabs(buffer.right[i]));
        gain[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // Backwards: the gain may only fall by a bounded step per sample towards a peak ahead.
    float attackStep = float(1.0 / std::max(1.0, attackSeconds * kSampleRate));
    // Starts at frames − 2, so a single frame skips the pass. The gain then ramps down linearly
    // over attackSeconds ahead of each peak.
    for (size_t i = frames - 1; i-- > 0;)
        gain[i] = std::min(gain[i], gain[i + 1] + attackStep);
    // Forwards: recover exponentially; never above what the backward pass allowed.
    float release = float(1.0 - std::exp(-1.0 / (releaseSeconds * kSampleRate)));
    float deepest = 1.0f;
    for (size_t i = 1; i < frames; ++i) {
        // Each frame may close only the fraction release of the gap to unity. The pass only ever
        // lowers values, so no frame rises above what the peaks and the backward pass require.
        gain[i] = std::min(gain[i], gain[i - 1] + (1.0f - gain[i - 1]) * release);
        deepest = std::min(deepest, gain[i]);
    }
    deepest = std::min(deepest, gain[0]);
    for (size_t i = 0; i < frames; ++i) {
        buffer.left[i] *= gain[i];
        buffer.right[i] *= gain[i];
    }
    return 20.0 * std::log10(double(deepest));
}

namespace {

// Transposed direct form II with a0 already divided out. z1 and z2 carry state, so each channel
// needs its own instance.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double process(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting curve (a high shelf for the head's effect and a low cut),
// designed for our sample rate from their analogue prototypes.
Biquad headShelf() {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // k is the bilinear-transform prewarp of the corner frequency, as in lowCut.
    double k = std::tan(kPi * f0 / kSampleRate);
    double vh = std::pow(10.0, gainDb / 20.0);
    double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad lowCut() {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    double k = std::tan(kPi * f0 / kSampleRate);
    double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

} // namespace

// K-weights each channel and sums the squared results per frame. It then averages power over 0.4 s
// blocks taken every 0.1 s and applies two gates before converting the mean to loudness.
double integratedLoudness(const StereoBuffer& buffer) {
    size_t frames = buffer.frames();
    std::vector<double> weighted(frames, 0.0); // sum over channels of the squared K-weighted signal
    for (const std::vector<float>* channel : {&buffer.left, &buffer.right}) {
        Biquad shelf = headShelf(), cut = lowCut();
        for (size_t i = 0; i < frames; ++i) {
            double y = cut.process(shelf.process((*channel)[i]));
            weighted[i] += y * y;
        }
    }
    // At 44.1 kHz a block is 17640 frames and the step 4410. A buffer shorter than one block
    // yields no blocks and returns −HUGE_VAL.
    size_t block = frameAt(0.4), step = frameAt(0.1);
    std::vector<double> blockPower;
    for (size_t start = 0; start + block <= frames; start += step) {
        double sum = 0.0;
        for (size_t i = start; i < start + block; ++i)
            sum += weighted[i];
        blockPower.push_back(sum / double(block));
    }
    // Loudness of a mean power, offset by −0.691.
    auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power); };
    auto gatedMean = [&](double thresholdLufs) {
        double sum = 0.0;
        size_t count = 0;
        for (double power : blockPower) {
            if (power > 0.0 && loudness(power) > thresholdLufs) {
                sum += power;
                ++count;
            }
        }
        return count ? sum / double(count) : 0.0;
    };
    // First gate: only blocks louder than −70 are kept. If none are, the result is −HUGE_VAL.
    double absoluteGated = gatedMean(-70.0);
    if (absoluteGated <= 0.0)
        return -HUGE_VAL;
    // Second gate, 10 below the loudness of the first mean: if the first gate gives −20, only
    // blocks above −30 count.
    double relativeGated = gatedMean(loudness(absoluteGated) - 10.0);
    return loudness(relativeGated);
}

// Largest absolute sample over both channels; 0 for an empty buffer.
float samplePeak(const StereoBuffer& buffer) {
    float peak = 0.0f;
    for (size_t i = 0; i < buffer.frames(); ++i)
        peak = std::max({peak, std::fabs(buffer.left[i]), std::fabs(buffer.right[i])});
    return peak;
}

} // namespace music
