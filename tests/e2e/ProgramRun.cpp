#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

namespace {

// SDL's disk audio driver announces itself on standard error: SDL2's (under the SDL 1.2 layer)
// with these two lines, the original SDL 1.2's with its own two. They are the audio layer's, not
// the show's, so the checks of standard error take them out first.
std::vector<std::string> diskDriverLines(const std::string& path) {
    return {"CRITICAL: You are using the SDL disk i/o audio driver!\n",
            "CRITICAL:  Writing to file [" + path + "].\n",
            "WARNING: You are using the SDL disk writer audio driver!\n",
            " Writing to file [" + path + "].\n"};
}

std::vector<int16_t> samplesOf(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long firstNonZero(const std::vector<int16_t>& samples) {
    const auto found =
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    return found == samples.end() ? -1 : static_cast<long>(found - samples.begin());
}

} // namespace

Shot takeShot(ProgramRun& run, unsigned long window, Clock::time_point showStart) {
    Shot shot;
    shot.from = secondsSince(showStart);
    run.capture(window, &shot.image);
    shot.to = secondsSince(showStart);
    return shot;
}

// Standard error with the disk audio driver's own two lines taken out, once each.
std::string showStandardError(std::string text, const std::string& audioPath) {
    std::string spelled = audioPath;
    if (windowsProgram()) {
        std::replace(spelled.begin(), spelled.end(), '/', '\\');
        spelled = "Z:" + spelled;
    }
    for (const std::string& line : diskDriverLines(spelled)) {
        const size_t at = text.find(line);
        if (at != std::string::npos)
            text.erase(at, line.size());
    }
    return text;
}

double checkRecordedSoundtrack(ProgramRun& run) {
    // Another build's decoder may round a sample differently from the build machine's oggdec (the
    // Windows libvorbis does, by one step in a few hundred samples): GLIMMERWICK_E2E_DECODER then
    // names that build's own decoder, which takes the file and writes the same raw samples.
    const char* decoder = std::getenv("GLIMMERWICK_E2E_DECODER");
    const std::string music = run.dataDir() + "/music.ogg";
    const CommandResult decoded =
        decoder != nullptr && *decoder != '\0'
            ? runCommand({decoder, music}, 60)
            : runCommand({"oggdec", "--quiet", "--raw", "--output", "-", music});
    EXPECT_EQ(decoded.status, 0) << "the decoder could not decode the soundtrack: "
                                 << decoded.errors;
    const std::vector<int16_t> reference = samplesOf(decoded.output);
    const std::vector<uint8_t> recordedBytes = readFile(run.audioPath());
    const std::vector<int16_t> recorded =
        samplesOf(std::string(recordedBytes.begin(), recordedBytes.end()));

    const long referenceSound = firstNonZero(reference);
    const long recordedSound = firstNonZero(recorded);
    EXPECT_GE(referenceSound, 0) << "the soundtrack decodes to silence";
    EXPECT_GE(recordedSound, 0) << "the device got nothing but silence";
    if (referenceSound < 0 || recordedSound < 0)
        return 0;
    const long start = recordedSound - referenceSound;
    EXPECT_GE(start, 0) << "the recording starts inside the soundtrack";
    if (start < 0)
        return 0;
    EXPECT_EQ(start % kChannels, 0) << "the recording is out of step with the channels";

    const size_t common = std::min(recorded.size() - static_cast<size_t>(start), reference.size());
    const auto mismatch =
        std::mismatch(reference.begin(), reference.begin() + common, recorded.begin() + start);
    EXPECT_TRUE(mismatch.first == reference.begin() + common)
        << "the recording departs from the soundtrack at second "
        << static_cast<double>(mismatch.first - reference.begin()) / kChannels / kSampleRate;

    // Sound, not near-silence: the soundtrack must be audible over what was played.
    double energy = 0;
    for (size_t i = 0; i < common; ++i)
        energy += static_cast<double>(reference[i]) * reference[i];
    const double rms = common ? std::sqrt(energy / common) : 0;
    EXPECT_GT(rms, 1000.0) << "the soundtrack played is near silence";

    const double seconds = static_cast<double>(common) / kChannels / kSampleRate;
    std::cout << "  soundtrack recorded: " << seconds << " s after " << start / kChannels
              << " frames of silence, level " << rms << " RMS" << std::endl;
    return seconds;
}
