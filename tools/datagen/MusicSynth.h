// The soundtrack's building blocks: noise, band-limited oscillators, envelopes, filters, the
// effects and the master stage. Everything renders offline into float buffers, so the same
// binary always produces the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace music {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;

    explicit StereoBuffer(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

double midiToHz(double note);

// xorshift32 with a fixed seed: the only source of randomness in the soundtrack.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float next(); // uniform in [-1, 1)
    float unit(); // uniform in [0, 1)

private:
    uint32_t state;
};

enum class Wave { Sine, Saw, Square };

// Phase-accumulating oscillator; saw and square are band-limited by polyBLEP so that high
// notes do not fold back as inharmonic whistles.
class Oscillator {
public:
    explicit Oscillator(Wave wave, double startPhase = 0.0) : wave(wave), phase(startPhase) {}
    float next(double frequency);

private:
    Wave wave;
    double phase;
};

// Trapezoidal state-variable filter: stays stable while its cutoff is swept every sample.
class Svf {
public:
    void set(double cutoffHz, double q);
    void process(float input);
    float low() const { return lowOut; }
    float band() const { return bandOut; }
    float high() const { return highOut; }

private:
    double a1 = 0, a2 = 0, a3 = 0, k = 1;
    double ic1 = 0, ic2 = 0;
    float lowOut = 0, bandOut = 0, highOut = 0;
};

// Attack, decay to sustain, release after the gate. The release is a curve that reaches exactly
// zero, so a note can be cut after length() without a click.
struct Adsr {
    double attack;
    double decay; // time constant of the fall to sustain, seconds
    double sustain;
    double release;

    double at(double t, double gate) const;
    double length(double gate) const { return gate + release; }

private:
    double held(double t) const;
};

// Rises linearly over `ramp` seconds, then decays exponentially with time constant `tau`, and is
// faded to zero over the last 10 % of `length`: the shape of every drum hit.
double hitEnvelope(double t, double ramp, double tau, double length);

// Where a rendered voice goes: level, stereo position (-1 left .. 1 right) and effect sends.
struct Placement {
    float gain = 1.0f;
    float pan = 0.0f;
    float reverb = 0.0f;
    float delay = 0.0f;
    bool ducked = false; // pushed down by every kick (the pump of the groove)
};

// The mixing desk: a dry bus, a bus that the kicks duck, and the two effect sends.
struct Mix {
    explicit Mix(size_t frames)
        : dry(frames), ducked(frames), reverbSend(frames), delaySend(frames) {}
    StereoBuffer dry;
    StereoBuffer ducked;
    StereoBuffer reverbSend;
    StereoBuffer delaySend;

    void addMono(double startSeconds, const std::vector<float>& samples, const Placement& where);
    void addStereo(double startSeconds, const std::vector<float>& left,
                   const std::vector<float>& right, const Placement& where);
};

// A room of parallel damped combs feeding series all-passes, one network per channel with
// slightly different lengths so the tail is wide. Adds its wet output to `out`.
void applyReverb(const StereoBuffer& send, StereoBuffer& out, float roomFeedback, float damping,
                 float wetGain);

// Ping-pong echo with a darkening low-pass in the feedback path. Adds its output to `out`.
void applyPingPongDelay(const StereoBuffer& send, StereoBuffer& out, double delaySeconds,
                        float feedback, float wetGain);

// Removes DC and sub-audio drift with a one-pole high-pass near 4 Hz.
void removeDc(StereoBuffer& buffer);

// Offline peak limiter: the gain never lets a sample exceed `ceiling`, falls towards a peak over
// at most `attackSeconds` and recovers with `releaseSeconds`. Returns the deepest reduction in dB.
double limitPeaks(StereoBuffer& buffer, float ceiling, double attackSeconds, double releaseSeconds);

// Integrated loudness in LUFS (K-weighting, 400 ms blocks, absolute and relative gates).
double integratedLoudness(const StereoBuffer& buffer);

float samplePeak(const StereoBuffer& buffer);

} // namespace music
