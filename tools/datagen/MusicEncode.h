// Ogg Vorbis output for the soundtrack, byte for byte the same for the same samples.
#pragma once

#include "MusicSynth.h"

#include <string>

namespace music {

// Encodes 44.1 kHz stereo floats (full scale 1.0) with variable bit rate at `quality` (-0.1 to 1).
// The stream serial number is fixed and no time or encoder-run data goes into the file. Prints
// the reason and returns false on failure.
bool writeOggVorbis(const std::string& path, const StereoBuffer& samples, float quality);

} // namespace music
