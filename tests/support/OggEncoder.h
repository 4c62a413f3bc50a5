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
    float noise = 0.0f; // amplitude of white noise added, which makes the stream less compressible
    float quality = 0.4f;    // libvorbisenc's VBR quality, -0.1 to 1.0
    int serial = 0x676c6d77; // the Ogg stream's serial number; links of a chain need different ones
};

// Interleaved samples in [-1, 1] for the tone, frames * channels values.
std::vector<float> toneSamples(const OggTone& tone);

// A complete Ogg Vorbis file holding `interleaved` (frames * channels values). The same input
// always gives the same bytes. Appending two such files gives a chained stream.
std::vector<uint8_t> encodeOgg(int channels, long rate, const std::vector<float>& interleaved,
                               float quality = 0.4f, int serial = 0x676c6d77);

std::vector<uint8_t> encodeOggTone(const OggTone& tone);
void writeOggTone(const std::string& path, const OggTone& tone);

// The stream's own decoding by vorbisfile: interleaved signed 16-bit samples, as ov_read gives
// them little-endian. Throws when vorbisfile cannot open or decode the bytes.
std::vector<int16_t> decodeOgg(const std::vector<uint8_t>& bytes);
