// libFuzzer harness for the music player: each input becomes a file that the player opens and
// decodes buffer after buffer, as SDL's callback would, until the stream ends or a cap is hit.
// No audio device is opened: SDL's audio is pointed at a driver that does not exist, so the
// player's open fails at once and the harness drives fillBuffer itself.
#include "audio/VorbisMusic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBufferFrames = 4096;
// Enough buffers to cross a few pages and links, few enough to keep every input fast.
constexpr int kMaxBuffers = 48;

std::string musicPath;

// The player's lines (open failures, one per decoding error) would flood the fuzzer's output.
class DiscardBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
DiscardBuffer discard;

void removeMusic() {
    std::remove(musicPath.c_str());
}

} // namespace

// libvorbisfile 1.3.7 itself loses a few bytes when ov_open fails on some damaged chains (the
// caller has nothing to free: a failed open clears itself). Leaks of ours that pass through it,
// such as a decoder never cleared, also leave the file open, which the tests check.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/music_fuzz-XXXXXX.ogg";
    const int fd = mkstemps(pattern, 4);
    if (fd < 0) {
        std::perror("music_fuzz: mkstemps");
        std::abort();
    }
    close(fd);
    musicPath = pattern;
    std::atexit(removeMusic);
    setenv("SDL_AUDIODRIVER", "music-fuzz-no-device", 1);
    std::cerr.rdbuf(&discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(musicPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    VorbisMusic music(musicPath.c_str());
    const int channels = music.streamOpen ? std::max<int>(music.info->channels, 1) : 2;
    std::vector<Uint8> buffer(static_cast<size_t>(kBufferFrames) * 2 * channels);
    for (int i = 0; i < kMaxBuffers; ++i) {
        music.fillBuffer(buffer.data(), static_cast<int>(buffer.size()));
        if (std::all_of(buffer.begin(), buffer.end(), [](Uint8 b) { return b == 0; }))
            break; // the end of the stream, or a stream that only fails
    }
    return 0;
}
