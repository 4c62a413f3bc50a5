// The soundtrack's instruments and drums. Each call renders one note or hit, from its first
// sample until its envelope has reached zero, so voices can be laid into the mix anywhere
// without clicks at their ends.
#pragma once

#include "MusicSynth.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace music {

// A value that changes over the show's time (seconds from the start of the soundtrack).
using Curve = std::function<double(double showSeconds)>;

struct Tone {
    double start;  // seconds
    double length; // seconds the key is held
    double note;   // MIDI note number
    float velocity;
};

struct StereoVoice {
    std::vector<float> left;
    std::vector<float> right;
};

// Melodic voices.
StereoVoice pad(const Tone& tone, const Curve& cutoffHz, const Adsr& shape, uint32_t seed);
std::vector<float> bass(const Tone& tone, double brightness);
std::vector<float> lead(const Tone& tone, double brightness);
std::vector<float> pluck(const Tone& tone, const Curve& cutoffHz);
// Two-operator FM: `ratio` sets the timbre (1 for a soft electric piano, 3.5 for a bell).
std::vector<float> fmBell(const Tone& tone, double ratio, double index, double decaySeconds);
// A short chord hit: bright (saws, open filter) or dark (squares an octave down, closed filter,
// and a sine on `rootNote` underneath).
StereoVoice stab(const std::vector<int>& notes, int rootNote, float velocity, bool bright,
                 uint32_t seed);

// Drums and effects.
std::vector<float> kick(float velocity);
std::vector<float> boom(float velocity); // a long sub-bass kick for the big hits
std::vector<float> snare(float velocity, uint32_t seed);
std::vector<float> clap(float velocity, uint32_t seed);
std::vector<float> hat(float velocity, bool open, uint32_t seed);
std::vector<float> tom(float velocity, double hz, uint32_t seed);
StereoVoice crash(float velocity, double lengthSeconds, uint32_t seed);
StereoVoice reverseCymbal(float velocity, double lengthSeconds, uint32_t seed);
// Filtered noise whose band sweeps up while it swells; it ends with a short fade.
StereoVoice riser(float velocity, double lengthSeconds, double fromHz, double toHz, uint32_t seed);

} // namespace music
