// Encodes small Ogg Vorbis streams with libvorbisenc for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OggTone {
    int channels = 2;
    long rate = 44100;
    long frames = 44100; // sample frames per channel
    // Channel c plays a sine of frequency * (c + 1) Hz, so a swapped or dropped channel shows.
    double frequency = 440.0;
    float amplitude = 0.5f;
    float quality = 0.4f; // libvorbisenc's VBR quality, -0.1 to 1.0
};

// Interleaved samples in [-1, 1] for the tone, frames * channels values.
std::vector<float> toneSamples(const OggTone& tone);

// A complete Ogg Vorbis file holding `interleaved` (frames * channels values). The stream's
// serial number is fixed, so the same input always gives the same bytes.
std::vector<uint8_t> encodeOgg(int channels, long rate, const std::vector<float>& interleaved,
                               float quality = 0.4f);

std::vector<uint8_t> encodeOggTone(const OggTone& tone);
void writeOggTone(const std::string& path, const OggTone& tone);
