// Writes the music harness's seed corpus: small Ogg Vorbis streams in the formats the player
// meets, and a chain whose second link changes the format. Usage: music_seeds <folder>
#include "../tests/support/OggEncoder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char* name;
    int channels;
    long rate;
    long frames;
};

// Lowest quality and a few thousand frames keep each seed to a few kilobytes.
constexpr float kSeedQuality = -0.1f;
const Seed kSeeds[] = {
    {"mono22050.ogg", 1, 22050, 3000},
    {"stereo44100.ogg", 2, 44100, 6000},
    {"stereo22050.ogg", 2, 22050, 2500},
    {"mono44100_tiny.ogg", 1, 44100, 300},
};

OggTone toneFor(const Seed& seed) {
    OggTone tone;
    tone.channels = seed.channels;
    tone.rate = seed.rate;
    tone.frames = seed.frames;
    tone.quality = kSeedQuality;
    tone.noise = 0.1f;
    return tone;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const Seed& seed : kSeeds)
        ok = write(folder + "/" + seed.name, encodeOggTone(toneFor(seed))) && ok;

    OggTone second = toneFor(kSeeds[1]);
    second.serial += 1; // a chain's links need serial numbers of their own
    std::vector<uint8_t> chain = encodeOggTone(toneFor(kSeeds[0]));
    const std::vector<uint8_t> link = encodeOggTone(second);
    chain.insert(chain.end(), link.begin(), link.end());
    ok = write(folder + "/chain_mono_stereo.ogg", chain) && ok;

    if (!ok) {
        std::fprintf(stderr, "music_seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
