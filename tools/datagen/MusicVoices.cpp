/*
 * Renders each instrument note or drum hit into a new float buffer, one sample at a time at
 * kSampleRate. Melodic voices sum Oscillator outputs, pass them through an Svf low-pass whose
 * cutoff is reset every kControlInterval samples, and scale the result by an Adsr or hitEnvelope
 * and the velocity. Drums use sines with a falling pitch, accumulated by phase, plus filtered
 * Noise. Each buffer's length comes from its envelope, so the last sample is at or near zero.
 * Stereo voices render each channel separately, with mirrored detune or offset seeds, and a given
 * seed always yields the same samples.
 */
#include "MusicVoices.h"

#include <algorithm>
#include <cmath>

namespace music {

namespace {

// Seconds per sample; every voice computes its local time as t = n * kDt.
constexpr double kDt = 1.0 / kSampleRate;
// Filters are retuned every few samples: sweeps stay smooth and the tangent stays cheap.
constexpr size_t kControlInterval = 16;

// Rounds up, so a fractional last frame still gets a sample and the buffer covers the whole
// duration.
size_t framesFor(double seconds) {
    return size_t(std::ceil(seconds * kSampleRate));
}

// Frequency ratio for a detune in cents, where 1200 cents is one octave (ratio 2); cents(-9) is
// about 0.9948.
double cents(double value) {
    return std::pow(2.0, value / 1200.0);
}

// Short linear ramps at both ends, for voices whose shape alone does not start or end at zero.
void fadeEdges(std::vector<float>& samples, double rampSeconds) {
    // The ramp is capped at half the buffer so the two ramps never overlap, and an empty buffer is
    // left alone. A ramp of 0.004 s is ceil(176.4) = 177 frames, and the gain runs from 0 at each
    // end up to 176/177.
    size_t ramp = std::min(framesFor(rampSeconds), samples.size() / 2);
    for (size_t i = 0; i < ramp; ++i) {
        float scale = float(i) / float(ramp);
        samples[i] *= scale;
        samples[samples.size() - 1 - i] *= scale;
    }
}

} // namespace

// Three saws per channel, detuned differently in each channel. One Noise stream draws all six
// start phases, so the right channel does not repeat the left's phases.
StereoVoice pad(const Tone& tone, const Curve& cutoffHz, const Adsr& shape, uint32_t seed) {
    // Detune in cents, indexed by [channel][oscillator].
    static const double kDetune[2][3] = {{-9.0, -2.0, 6.0}, {-6.0, 3.0, 10.0}};
    Noise noise(seed);
    double hz = midiToHz(tone.note);
    size_t frames = framesFor(shape.length(tone.length));
    StereoVoice voice{std::vector<float>(frames), std::vector<float>(frames)};
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<Oscillator> saws;
        for (int i = 0; i < 3; ++i)
            saws.emplace_back(Wave::Saw, noise.unit());
        Svf filter;
        std::vector<float>& out = channel == 0 ? voice.left : voice.right;
        for (size_t n = 0; n < frames; ++n) {
            double t = n * kDt;
            if (n % kControlInterval == 0)
                filter.set(cutoffHz(tone.start + t), 0.8);
            float sum = 0.0f;
            for (int i = 0; i < 3; ++i)
                sum += saws[i].next(hz * cents(kDetune[channel][i]));
            // Dividing by three keeps the sum of three saws within the range of one saw.
            filter.process(sum / 3.0f);
            out[n] = float(filter.low() * shape.at(t, tone.length) * tone.velocity);
        }
    }
    return voice;
}

// A saw and a sine at the same pitch. The cutoff follows the pitch and starts with a brightness
// burst that decays with a 0.09 s time constant. For 55 Hz and brightness 1 it starts at 110 + 110
// + 1100 = 1320 Hz and falls to about 275 Hz after 0.27 s.
std::vector<float> bass(const Tone& tone, double brightness) {
    const Adsr shape{0.004, 0.18, 0.7, 0.035};
    double hz = midiToHz(tone.note);
    size_t frames = framesFor(shape.length(tone.length));
    std::vector<float> out(frames);
    Oscillator saw(Wave::Saw), body(Wave::Sine);
    Svf filter;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        if (n % kControlInterval == 0)
            filter.set(110.0 + hz * 2.0 + brightness * 1100.0 * std::exp(-t / 0.09), 1.1);
        filter.process(0.7f * saw.next(hz) + 0.6f * body.next(hz));
        out[n] = float(filter.low() * shape.at(t, tone.length) * tone.velocity);
    }
    return out;
}

// Two saws 6 cents either side of the pitch, plus a square an octave down (f * 0.5).
std::vector<float> lead(const Tone& tone, double brightness) {
    const Adsr shape{0.012, 0.35, 0.72, 0.14};
    double hz = midiToHz(tone.note);
    size_t frames = framesFor(shape.length(tone.length));
    std::vector<float> out(frames);
    Oscillator sawA(Wave::Saw, 0.0), sawB(Wave::Saw, 0.37), square(Wave::Square, 0.61);
    Oscillator vibrato(Wave::Sine);
    Svf filter;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // Vibrato fades in only on held notes, as a player would add it.
        double depth = std::clamp((t - 0.22) / 0.3, 0.0, 1.0) * 14.0;
        // The 5.4 Hz vibrato oscillator runs from the first sample, so its phase is continuous
        // once depth becomes nonzero. Depth ramps from 0 cents at 0.22 s to 14 cents at 0.52 s; at
        // 0.37 s it is 7 cents.
        double f = hz * cents(depth * vibrato.next(5.4));
        if (n % kControlInterval == 0)
            filter.set(700.0 + brightness * (1100.0 + 2400.0 * std::exp(-t / 0.22)), 1.4);
        filter.process(0.45f * sawA.next(f * cents(-6.0)) + 0.45f * sawB.next(f * cents(6.0)) +
                       0.3f * square.next(f * 0.5));
        out[n] = float(filter.low() * shape.at(t, tone.length) * tone.velocity);
    }
    return out;
}

// No Adsr here: hitEnvelope decays on its own, and the buffer runs 0.3 s past the held length. The
// cutoff starts at five times the curve's value and falls back to it with a 35 ms time constant,
// which gives the pluck.
std::vector<float> pluck(const Tone& tone, const Curve& cutoffHz) {
    const double length = tone.length + 0.3;
    double hz = midiToHz(tone.note);
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Oscillator saw(Wave::Saw), square(Wave::Square, 0.25);
    Svf filter;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        if (n % kControlInterval == 0)
            filter.set(cutoffHz(tone.start + t) * (1.0 + 4.0 * std::exp(-t / 0.035)), 1.8);
        filter.process(0.6f * saw.next(hz) + 0.4f * square.next(hz * cents(5.0)));
        out[n] = float(filter.low() * hitEnvelope(t, 0.002, 0.11, length) * tone.velocity);
    }
    return out;
}

// A sustain of zero makes the bell die away while the key is still held, falling with decaySeconds
// as its time constant.
std::vector<float> fmBell(const Tone& tone, double ratio, double index, double decaySeconds) {
    const Adsr shape{0.004, decaySeconds, 0.0, 0.25};
    double hz = midiToHz(tone.note);
    size_t frames = framesFor(shape.length(tone.length));
    std::vector<float> out(frames);
    double carrierPhase = 0.0, modulatorPhase = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        double modulation =
            (index * std::exp(-t / 0.25) + 0.25) * std::sin(2.0 * kPi * modulatorPhase);
        double value = std::sin(2.0 * kPi * carrierPhase + modulation);
        // Both phases are wrapped into [0, 1) so they do not grow without bound over long notes.
        carrierPhase = std::fmod(carrierPhase + hz * kDt, 1.0);
        modulatorPhase = std::fmod(modulatorPhase + hz * ratio * kDt, 1.0);
        out[n] = float(value * shape.at(t, tone.length) * tone.velocity);
    }
    return out;
}

// The length is fixed by the mode, not by the notes. A dark stab plays each note an octave down.
StereoVoice stab(const std::vector<int>& notes, int rootNote, float velocity, bool bright,
                 uint32_t seed) {
    const double length = bright ? 0.9 : 1.1;
    size_t frames = framesFor(length);
    Noise noise(seed);
    StereoVoice voice{std::vector<float>(frames), std::vector<float>(frames)};
    // The chord is scaled by one over the note count. The max with 1 covers an empty list, which
    // then leaves only the sub sine (dark) or silence (bright).
    float noteScale = 1.0f / float(std::max<size_t>(1, notes.size()));
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<float>& out = channel == 0 ? voice.left : voice.right;
        for (int note : notes) {
            double hz = midiToHz(bright ? note : note - 12);
            Oscillator a(bright ? Wave::Saw : Wave::Square, noise.unit());
            Oscillator b(bright ? Wave::Saw : Wave::Square, noise.unit());
            // The first oscillator goes up 8 cents and the second down 8/3 cents, mirrored between
            // channels to widen the chord. The shared Noise gives every oscillator its own start
            // phase.
            double spread = channel == 0 ? -8.0 : 8.0;
            Svf filter;
            for (size_t n = 0; n < frames; ++n) {
                double t = n * kDt;
                if (n % kControlInterval == 0)
                    filter.set(bright ? 2000.0 + 8000.0 * std::exp(-t / 0.1)
                                      : 450.0 + 1500.0 * std::exp(-t / 0.12),
                               bright ? 1.2 : 1.6);
                filter.process(0.5f *
                               (a.next(hz * cents(spread)) + b.next(hz * cents(-spread / 3))));
                // Notes are summed into the zero-initialised buffer; the envelope and velocity are
                // applied only once the chord is complete.
                out[n] += filter.low() * noteScale;
            }
        }
        Oscillator sub(Wave::Sine);
        double subHz = midiToHz(rootNote);
        for (size_t n = 0; n < frames; ++n) {
            double t = n * kDt;
            // In bright mode the conditional never calls sub.next, so only the dark stab gets the
            // root sine.
            float body = bright ? 0.0f : 0.5f * sub.next(subHz);
            out[n] = float((out[n] + body) * hitEnvelope(t, 0.002, bright ? 0.22 : 0.3, length) *
                           velocity);
        }
    }
    return voice;
}

std::vector<float> kick(float velocity) {
    const double length = 0.5;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Noise noise(0x4B1C4u);
    Svf clickFilter;
    clickFilter.set(3500.0, 0.7);
    double phase = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // The pitch falls from 472 Hz at t = 0 to about 161 Hz at 10 ms (47 + 89.6 + 24.6) and
        // settles at 47 Hz. The fixed seed makes every kick identical apart from its velocity.
        double hz = 47.0 + 125.0 * std::exp(-t / 0.03) + 300.0 * std::exp(-t / 0.004);
        phase = std::fmod(phase + hz * kDt, 1.0);
        double body = std::sin(2.0 * kPi * phase) * hitEnvelope(t, 0.001, 0.2, length);
        clickFilter.process(noise.next());
        // The click is low-passed noise fading with a 3 ms time constant. Dividing by tanh(1.6)
        // below maps a summed value of 1 back to exactly 1.
        double click = clickFilter.low() * std::exp(-t / 0.003) * 0.5;
        // A little saturation gives the body weight without raising its peak.
        out[n] = float(std::tanh(1.6 * (body + click)) / std::tanh(1.6) * velocity);
    }
    return out;
}

std::vector<float> boom(float velocity) {
    const double length = 2.4;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    double phase = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // Like the kick but with no click. The pitch falls from 128 Hz to 38 Hz, and the amplitude
        // decays with a 0.55 s time constant over 2.4 s.
        double hz = 38.0 + 90.0 * std::exp(-t / 0.07);
        phase = std::fmod(phase + hz * kDt, 1.0);
        out[n] =
            float(std::sin(2.0 * kPi * phase) * hitEnvelope(t, 0.003, 0.55, length) * velocity);
    }
    return out;
}

std::vector<float> snare(float velocity, uint32_t seed) {
    const double length = 0.4;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Noise noise(seed);
    Svf band, air;
    band.set(2600.0, 0.6);
    air.set(6500.0, 0.7);
    double phaseA = 0.0, phaseB = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // The main tone drops from 248 Hz to 178 Hz in about 15 ms, and a fixed 331 Hz partial
        // sits above it.
        phaseA = std::fmod(phaseA + (178.0 + 70.0 * std::exp(-t / 0.015)) * kDt, 1.0);
        phaseB = std::fmod(phaseB + 331.0 * kDt, 1.0);
        double tone = 0.6 * std::sin(2.0 * kPi * phaseA) * std::exp(-t / 0.07) +
                      0.25 * std::sin(2.0 * kPi * phaseB) * std::exp(-t / 0.04);
        float white = noise.next();
        band.process(white);
        air.process(white);
        double rattle = (band.band() + 0.4 * air.high()) * std::exp(-t / 0.12);
        // A tau of 1e9 makes hitEnvelope give only its attack ramp and closing fade; the decays
        // come from the exponentials above.
        out[n] = float((tone + rattle) * hitEnvelope(t, 0.001, 1e9, length) * velocity);
    }
    return out;
}

std::vector<float> clap(float velocity, uint32_t seed) {
    const double length = 0.45;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Noise noise(seed);
    Svf filter;
    filter.set(1250.0, 1.3);
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // Three hands a few milliseconds apart, then the room.
        double bursts = 0.0;
        // At t = 0.011 the first burst has fallen to e^(-2.75), about 0.064, as the second begins,
        // so the sum is about 1.064.
        for (double onset : {0.0, 0.011, 0.023})
            if (t >= onset)
                bursts += std::exp(-(t - onset) / 0.004);
        double tail = t >= 0.03 ? 0.55 * std::exp(-(t - 0.03) / 0.11) : 0.0;
        filter.process(noise.next());
        out[n] = float(filter.band() * 1.8 * (bursts + tail) * hitEnvelope(t, 0.0005, 1e9, length) *
                       velocity);
    }
    return out;
}

std::vector<float> hat(float velocity, bool open, uint32_t seed) {
    // An open hat rings for 0.55 s with a 0.13 s decay, and a closed hat for 0.12 s with a 0.022 s
    // decay.
    const double length = open ? 0.55 : 0.12;
    const double tau = open ? 0.13 : 0.022;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Noise noise(seed);
    Svf high, shimmer, soften;
    high.set(6000.0, 0.7);
    shimmer.set(8200.0, 2.0);
    soften.set(11000.0, 0.6);
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        float white = noise.next();
        high.process(white);
        shimmer.process(white);
        // The top octave is tamed: unfiltered noise up there sounds like hiss, not like a hat.
        soften.process(0.7f * high.high() + 0.5f * shimmer.band());
        out[n] = float(soften.low() * hitEnvelope(t, 0.0008, tau, length) * velocity);
    }
    return out;
}

std::vector<float> tom(float velocity, double hz, uint32_t seed) {
    const double length = 0.6;
    size_t frames = framesFor(length);
    std::vector<float> out(frames);
    Noise noise(seed);
    Svf skin;
    skin.set(hz * 3.0, 1.0);
    double phase = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        double t = n * kDt;
        // The pitch starts at 1.6 times hz and falls to hz with a 35 ms time constant. The noise
        // skin is band-passed at three times the pitch.
        phase = std::fmod(phase + hz * (1.0 + 0.6 * std::exp(-t / 0.035)) * kDt, 1.0);
        skin.process(noise.next());
        double value = std::sin(2.0 * kPi * phase) + 0.3 * skin.band() * std::exp(-t / 0.03);
        out[n] = float(value * hitEnvelope(t, 0.001, 0.2, length) * velocity);
    }
    return out;
}

StereoVoice crash(float velocity, double lengthSeconds, uint32_t seed) {
    // Inharmonic square partials give the metal; noise gives the wash.
    static const double kPartials[] = {263.0, 401.0, 527.0, 589.0, 807.0, 1073.0};
    size_t frames = framesFor(lengthSeconds);
    StereoVoice voice{std::vector<float>(frames), std::vector<float>(frames)};
    for (int channel = 0; channel < 2; ++channel) {
        // Each channel gets its own seed offset, and the right channel's partials are raised by
        // 1.3 %, so the two sides never match.
        Noise noise(seed + uint32_t(channel) * 7919u);
        std::vector<Oscillator> metal;
        for (size_t i = 0; i < 6; ++i)
            metal.emplace_back(Wave::Square, noise.unit());
        Svf washFilter, metalFilter, soften;
        washFilter.set(3800.0, 0.7);
        metalFilter.set(5000.0, 0.9);
        soften.set(9500.0, 0.6);
        std::vector<float>& out = channel == 0 ? voice.left : voice.right;
        for (size_t n = 0; n < frames; ++n) {
            double t = n * kDt;
            float ring = 0.0f;
            // metal holds six oscillators, one for each entry of kPartials.
            for (size_t i = 0; i < metal.size(); ++i)
                ring += metal[i].next(kPartials[i] * (channel == 0 ? 1.0 : 1.013));
            metalFilter.process(ring / 6.0f);
            washFilter.process(noise.next());
            soften.process(washFilter.high() + 0.6f * metalFilter.high());
            // The decay time constant scales with the crash, at 0.28 of lengthSeconds.
            out[n] = float(soften.low() *
                           hitEnvelope(t, 0.001, lengthSeconds * 0.28, lengthSeconds) * velocity);
        }
    }
    return voice;
}

StereoVoice reverseCymbal(float velocity, double lengthSeconds, uint32_t seed) {
    size_t frames = framesFor(lengthSeconds);
    StereoVoice voice{std::vector<float>(frames), std::vector<float>(frames)};
    for (int channel = 0; channel < 2; ++channel) {
        Noise noise(seed + uint32_t(channel) * 104729u);
        Svf high, soften;
        high.set(5000.0, 0.7);
        soften.set(12000.0, 0.7);
        std::vector<float>& out = channel == 0 ? voice.left : voice.right;
        for (size_t n = 0; n < frames; ++n) {
            double x = double(n) / double(frames);
            high.process(noise.next());
            soften.process(high.high());
            // The gain rises as x cubed, reaching 0.125 halfway. Since x = n / frames stays below
            // 1, the loudest sample is the last one.
            out[n] = float(soften.low() * x * x * x * velocity);
        }
        // The swell ends at its loudest, so the closing 4 ms fade is what prevents a click at the
        // end.
        fadeEdges(out, 0.004);
    }
    return voice;
}

StereoVoice riser(float velocity, double lengthSeconds, double fromHz, double toHz, uint32_t seed) {
    size_t frames = framesFor(lengthSeconds);
    StereoVoice voice{std::vector<float>(frames), std::vector<float>(frames)};
    for (int channel = 0; channel < 2; ++channel) {
        Noise noise(seed + uint32_t(channel) * 65537u);
        Svf sweep;
        std::vector<float>& out = channel == 0 ? voice.left : voice.right;
        for (size_t n = 0; n < frames; ++n) {
            double x = double(n) / double(frames);
            if (n % kControlInterval == 0)
                sweep.set(fromHz * std::pow(toHz / fromHz, x), 2.5);
            sweep.process(noise.next());
            out[n] = float(sweep.band() * x * x * velocity);
        }
        fadeEdges(out, 0.01);
    }
    return voice;
}

} // namespace music
