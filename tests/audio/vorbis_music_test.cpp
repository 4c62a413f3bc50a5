// The music player driven directly: fillBuffer on buffers of our own, construction failures and
// teardown. What reaches a real device is checked in music_disk_test.cpp.
#include "audio/VorbisMusic.h"

#include "CerrCapture.h"
#include "support/OggEncoder.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

constexpr uint8_t kGarbage = 0xA5; // what buffers hold before fillBuffer, so silence shows
constexpr int kFrames = 4096;

std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Index of the first sample where `played` differs from `expected` followed by silence, or -1.
long firstDifference(const std::vector<int16_t>& played, const std::vector<int16_t>& expected) {
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i] != (i < expected.size() ? expected[i] : 0))
            return static_cast<long>(i);
    return -1;
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct OggPage {
    size_t offset;
    size_t length;
    size_t bodyOffset;
};

// The pages of an Ogg file, read from their headers.
std::vector<OggPage> oggPages(const std::vector<uint8_t>& bytes) {
    std::vector<OggPage> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size() && std::memcmp(&bytes[at], "OggS", 4) == 0) {
        const size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + 27 + i];
        pages.push_back({at, 27 + segments + body, at + 27 + segments});
        at += 27 + segments + body;
    }
    return pages;
}

const std::set<std::string> kErrorLines = {
    "Error: OV_HOLE: Interruption of Data",
    "Error: OV_EBADLINK: Invalid Stream Section, or Link is Corrupt",
    "Error: OV_EINVAL: Invalid argument",
    "Error: WTF?!",
};

class VorbisMusicTest : public ::testing::Test {
protected:
    // The show initialises SDL's audio before it builds the player; with an unknown driver that
    // fails, as it would on a machine without sound.
    void startAudio(const char* driver = "dummy") {
        setenv("SDL_AUDIODRIVER", driver, 1);
        SDL_Init(SDL_INIT_AUDIO);
    }
    void TearDown() override { SDL_Quit(); }

    std::string save(const std::vector<uint8_t>& bytes, const std::string& name = "music.ogg") {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    // Calls fillBuffer on buffers of `bufferBytes` until a whole buffer comes back silent or
    // `maxBuffers` were filled; returns everything played. `ended` tells which came first.
    static std::vector<int16_t> playAll(VorbisMusic& music, int bufferBytes, int maxBuffers,
                                        bool& ended) {
        std::vector<uint8_t> played;
        ended = false;
        for (int i = 0; i < maxBuffers && !ended; ++i) {
            std::vector<uint8_t> buffer(static_cast<size_t>(bufferBytes), kGarbage);
            music.fillBuffer(buffer.data(), bufferBytes);
            played.insert(played.end(), buffer.begin(), buffer.end());
            ended = std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; });
        }
        return asSamples(played);
    }

    TempDir dir;
};

struct FillCase {
    int channels;
    long rate;
    int bufferFrames;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.channels << " channels " << c.rate << " Hz, buffers of " << c.bufferFrames;
}

class VorbisMusicFillTest : public VorbisMusicTest,
                            public ::testing::WithParamInterface<FillCase> {};

// Every buffer gets the stream's own samples in order, the one spanning the end gets the last
// samples then silence, and every later one is silent, without an error line. A buffer of 4096
// frames takes many ov_read calls, each returning at most one packet's worth.
TEST_P(VorbisMusicFillTest, DeliversTheStreamThenSilence) {
    const FillCase c = GetParam();
    OggTone tone;
    tone.channels = c.channels;
    tone.rate = c.rate;
    tone.frames = 3 * kFrames + 1234; // not a whole number of buffers
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    const std::vector<int16_t> reference = decodeOgg(bytes);
    ASSERT_EQ(reference.size(), static_cast<size_t>(tone.frames * c.channels));
    startAudio();

    VorbisMusic music(save(bytes).c_str());
    ASSERT_TRUE(music.streamOpen);
    ASSERT_TRUE(music.deviceOpen);
    EXPECT_EQ(music.spec.freq, c.rate);
    EXPECT_EQ(music.spec.channels, c.channels);
    EXPECT_EQ(music.spec.format, AUDIO_S16LSB);
    EXPECT_EQ(music.spec.samples, kFrames);

    CerrCapture capture;
    const int bufferBytes = c.bufferFrames * c.channels * 2;
    bool ended = false;
    const std::vector<int16_t> played = playAll(music, bufferBytes, 100, ended);
    ASSERT_TRUE(ended);
    // Three more silent buffers past the one that first came back silent.
    std::vector<int16_t> after = playAll(music, bufferBytes, 3, ended);
    EXPECT_EQ(firstDifference(after, {}), -1);

    ASSERT_GE(played.size(), reference.size() + static_cast<size_t>(c.bufferFrames * c.channels));
    EXPECT_EQ(firstDifference(played, reference), -1);
    EXPECT_EQ(capture.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, VorbisMusicFillTest,
                         ::testing::Values(FillCase{1, 22050, kFrames}, FillCase{2, 44100, kFrames},
                                           FillCase{2, 22050, 1000}, FillCase{1, 44100, 777}),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                             return std::string(info.param.channels == 1 ? "Mono" : "Stereo") +
                                    std::to_string(info.param.rate) + "Buffer" +
                                    std::to_string(info.param.bufferFrames);
                         });

// A remainder too small for one sample frame cannot be decoded into; it stays silent and is
// not an error.
TEST_F(VorbisMusicTest, LeavesAPartialFrameSilent) {
    OggTone tone;
    tone.frames = 2000;
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    const std::vector<int16_t> reference = decodeOgg(bytes);
    startAudio();
    VorbisMusic music(save(bytes).c_str());
    CerrCapture capture;

    std::vector<uint8_t> buffer(4 * 1000 + 2, kGarbage);
    music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));

    const std::vector<int16_t> played = asSamples(buffer);
    EXPECT_TRUE(std::equal(played.begin(), played.end() - 1, reference.begin()));
    EXPECT_EQ(played.back(), 0);
    EXPECT_EQ(capture.text(), "");
}

// One page whose bytes were overwritten is a hole: one line, the samples decoded before it
// stay in the buffer, and decoding carries on into the same buffer after it.
TEST_F(VorbisMusicTest, WritesOneLineForAHoleAndKeepsDecoding) {
    OggTone tone;
    tone.frames = 2 * 44100;
    tone.amplitude = 0.3f;
    tone.noise = 0.2f; // many pages
    std::vector<uint8_t> bytes = encodeOggTone(tone);
    const std::vector<int16_t> reference = decodeOgg(bytes);
    const std::vector<OggPage> pages = oggPages(bytes);
    ASSERT_GT(pages.size(), 8u);
    const OggPage& damaged = pages[pages.size() / 2];
    std::fill_n(bytes.begin() + static_cast<long>(damaged.bodyOffset + 100), 16, 0);
    // Samples up to the previous page's end were decodable before the damage, less the window
    // that overlaps into the lost page (a long block at most).
    int64_t before = 0;
    std::memcpy(&before, &bytes[pages[pages.size() / 2 - 1].offset + 6], 8);
    const size_t intact = static_cast<size_t>(before - 2048) * 2;
    startAudio();
    VorbisMusic music(save(bytes).c_str());
    CerrCapture capture;

    std::vector<uint8_t> buffer(reference.size() * 2 + 4096, kGarbage);
    music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));
    const std::vector<int16_t> played = asSamples(buffer);

    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Error: OV_HOLE: Interruption of Data"});
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(intact),
                           played.begin()));
    // After the hole the stream plays on to its end, a page's worth short.
    size_t end = played.size();
    while (end > 0 && played[end - 1] == 0)
        --end;
    const size_t tail = 4096 * 2;
    ASSERT_GT(end, intact + tail);
    EXPECT_TRUE(std::equal(reference.end() - static_cast<long>(tail), reference.end(),
                           played.begin() + static_cast<long>(end - tail)));
}

struct Damage {
    double where; // fraction of the file
    size_t length;
    uint8_t value;
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.length << " bytes at " << d.where * 100 << "%";
}

class VorbisMusicDamageTest : public VorbisMusicTest,
                              public ::testing::WithParamInterface<Damage> {};

// Bytes overwritten anywhere past the headers give error lines or silence, but the player
// neither crashes nor stops returning buffers, and reaches the silent end.
TEST_P(VorbisMusicDamageTest, SurvivesOverwrittenBytes) {
    const Damage d = GetParam();
    OggTone tone;
    tone.frames = 3 * 44100;
    tone.noise = 0.2f;
    std::vector<uint8_t> bytes = encodeOggTone(tone);
    const size_t at = static_cast<size_t>(d.where * static_cast<double>(bytes.size()));
    std::fill_n(bytes.begin() + static_cast<long>(at), std::min(d.length, bytes.size() - at),
                d.value);
    startAudio();
    VorbisMusic music(save(bytes).c_str());
    ASSERT_TRUE(music.streamOpen);
    CerrCapture capture;

    bool ended = false;
    const int buffers = static_cast<int>(tone.frames / kFrames) + 20;
    playAll(music, kFrames * 2 * 2, buffers, ended);

    EXPECT_TRUE(ended);
    for (const std::string& line : capture.lines())
        EXPECT_TRUE(kErrorLines.count(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Damages, VorbisMusicDamageTest,
                         ::testing::Values(Damage{0.5, 64, 0x00}, Damage{0.3, 3000, 0xFF},
                                           Damage{0.7, 1, 0x4F}, Damage{0.6, 20000, 0x00},
                                           Damage{0.9, 1000000, 0x00}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::to_string(static_cast<int>(info.param.where * 100)) +
                                    "Percent" + std::to_string(info.param.length) + "Bytes";
                         });

// A stream that keeps failing would keep fillBuffer reading for ever. Here a chain turns from
// mono to stereo, and two bytes left in a mono buffer cannot hold a stereo frame: every read
// fails. fillBuffer gives up, the rest of the buffer is silent, and the next buffer carries on.
TEST_F(VorbisMusicTest, GivesUpABufferAfterRepeatedErrors) {
    OggTone mono;
    mono.channels = 1;
    mono.frames = 20000;
    OggTone stereo;
    stereo.frames = 20000;
    stereo.serial = mono.serial + 1;
    std::vector<uint8_t> bytes = encodeOggTone(mono);
    const std::vector<uint8_t> second = encodeOggTone(stereo);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<int16_t> reference = decodeOgg(bytes);
    startAudio();
    VorbisMusic music(save(bytes).c_str());
    ASSERT_EQ(music.spec.channels, 1);
    CerrCapture capture;

    // All the mono frames, 250 stereo frames, then two bytes.
    std::vector<uint8_t> buffer(2 * 20000 + 4 * 250 + 2, kGarbage);
    music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));

    const std::vector<std::string> lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line, "Error: OV_EINVAL: Invalid argument");
    std::vector<int16_t> played = asSamples(buffer);
    EXPECT_EQ(played.back(), 0);

    std::vector<uint8_t> next(4 * 1000, kGarbage);
    music.fillBuffer(next.data(), static_cast<int>(next.size()));
    played.pop_back();
    const std::vector<int16_t> rest = asSamples(next);
    played.insert(played.end(), rest.begin(), rest.end());
    ASSERT_GT(reference.size(), played.size());
    EXPECT_EQ(firstDifference(played, reference), -1);
}

TEST_F(VorbisMusicTest, MissingFileRunsSilentWithoutDevice) {
    startAudio();
    const std::string path = dir.file("absent.ogg");
    CerrCapture capture;
    {
        VorbisMusic music(path.c_str());
        EXPECT_FALSE(music.streamOpen);
        EXPECT_FALSE(music.deviceOpen);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        music.play();
        std::vector<uint8_t> buffer(4096, kGarbage);
        music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4096);
    }
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "VorbisMusic:22\tERROR: couldn't open " + path + ": " + std::strerror(ENOENT));
}

// Each decode error has its own text; any other negative result gets the catch-all.
TEST(VorbisMusicErrors, TextForEachReadError) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {OV_HOLE, "OV_HOLE: Interruption of Data"},
        {OV_EBADLINK, "OV_EBADLINK: Invalid Stream Section, or Link is Corrupt"},
        {OV_EINVAL, "OV_EINVAL: Invalid argument"},
        {OV_EREAD, "WTF?!"},
        {OV_EFAULT, "WTF?!"},
        {-1, "WTF?!"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(VorbisMusic::readErrorText(c.code), c.text) << c.code;
}

// A file that is not Ogg: the ov_open line, the file closed again, no device, silence.
TEST_F(VorbisMusicTest, NotOggWritesTheOpenLineAndOpensNoDevice) {
    startAudio();
    const std::string path = save(std::vector<uint8_t>(5000, 'x'), "noise.ogg");
    const size_t descriptors = openDescriptors();
    CerrCapture capture;
    {
        VorbisMusic music(path.c_str());
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_FALSE(music.deviceOpen);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
        music.play();
        std::vector<uint8_t> buffer(4096, kGarbage);
        music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4096);
    }
    EXPECT_EQ(capture.text(), "VorbisMusic:24\tERROR: ov_open() failed\n");
}

// No audio device to be had: the line naming SDL's error, then play and teardown do no harm.
TEST_F(VorbisMusicTest, UnopenableDeviceWritesTheSdlError) {
    startAudio("no-such-audio-driver");
    const std::vector<uint8_t> bytes = encodeOggTone(OggTone{});
    const std::string path = save(bytes);
    CerrCapture capture;
    std::string error;
    {
        VorbisMusic music(path.c_str());
        error = SDL_GetError();
        EXPECT_TRUE(music.streamOpen);
        EXPECT_FALSE(music.deviceOpen);
        music.play();
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(capture.text(), "VorbisMusic:41\tCouldn't open audio: " + error + "\n");
}

// Teardown closes the device and the file, so a later player can open both again.
TEST_F(VorbisMusicTest, TeardownClosesDeviceAndFile) {
    startAudio();
    const std::string path = save(encodeOggTone(OggTone{}));
    const size_t descriptors = openDescriptors();
    {
        VorbisMusic music(path.c_str());
        ASSERT_TRUE(music.deviceOpen);
        EXPECT_EQ(VorbisMusic::instance, &music);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
        music.play();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
        SDL_Delay(50);
    }
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(VorbisMusic::instance, nullptr);

    CerrCapture capture;
    VorbisMusic again(path.c_str());
    EXPECT_TRUE(again.deviceOpen);
    EXPECT_EQ(capture.text(), "");
}

} // namespace
