// The composition: the show's script set to music at 120 beats a minute.
#pragma once

#include "MusicSynth.h"

namespace music {

constexpr double kSecondsPerBeat = 0.5;
// The show stops at 29 s; the file runs one silent second past it.
constexpr double kSoundtrackSeconds = 30.0;
constexpr double kFadeOutStartSeconds = 26.5;
constexpr double kSilentFromSeconds = 28.6;

// Every note, hit and effect of the soundtrack, mixed but not yet mastered (no loudness
// normalisation or limiting).
StereoBuffer composeSoundtrack();

} // namespace music
