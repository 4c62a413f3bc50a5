// The music player: opens the stream and the audio device paused, then decodes on SDL's audio
// thread straight into each buffer the device asks for.
#include "audio/VorbisMusic.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr Uint16 kAudioBufferFrames = 4096;

// ov_read's output format: little-endian (big-endian flag 0), 16-bit words, signed samples,
// which is AUDIO_S16LSB as asked of SDL.
constexpr int kReadBigEndian = 0;
constexpr int kReadWordBytes = 2;
constexpr int kReadSigned = 1;

// An error result delivers no bytes, so a stream that keeps failing would hold the audio thread
// in fillBuffer for ever. After this many error results in a row the buffer is given up and the
// rest of it plays silent; the next buffer tries the stream again.
constexpr int kMaxErrorsInARow = 8;

} // namespace

VorbisMusic* VorbisMusic::instance = nullptr;

const char* VorbisMusic::readErrorText(int code) {
    switch (code) {
    case OV_HOLE:
        return "OV_HOLE: Interruption of Data";
    case OV_EBADLINK:
        return "OV_EBADLINK: Invalid Stream Section, or Link is Corrupt";
    case OV_EINVAL:
        return "OV_EINVAL: Invalid argument";
    default:
        return "WTF?!";
    }
}

VorbisMusic::VorbisMusic(const char* path) {
    instance = this;
    std::memset(&vorbisFile, 0, sizeof vorbisFile);
    std::memset(&spec, 0, sizeof spec);

    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        // Without its file the player has nothing to play; like its other set-up failures, it
        // says so in their numbered form, before the ov_open line it comes before, and the show
        // carries on silent.
        std::cerr << "VorbisMusic:22\tERROR: couldn't open " << path << ": " << std::strerror(errno)
                  << std::endl;
        return;
    }
    if (ov_open(file, &vorbisFile, nullptr, 0) < 0) {
        // A failed ov_open leaves the C stream with us, and there is no stream to describe a
        // device by, so no device is opened.
        std::cerr << "VorbisMusic:24\tERROR: ov_open() failed" << std::endl;
        std::fclose(file);
        return;
    }
    streamOpen = true;

    SDL_InitSubSystem(SDL_INIT_AUDIO);
    info = ov_info(&vorbisFile, -1);

    spec.freq = static_cast<int>(info->rate);
    spec.format = AUDIO_S16LSB;
    spec.channels = static_cast<Uint8>(info->channels);
    spec.samples = kAudioBufferFrames;
    spec.callback = audioCallback;
    spec.userdata = nullptr;
    // No structure for the obtained format: SDL converts to the device's own format, so the
    // callback always delivers exactly what spec asks for. The device opens paused, so no
    // callback touches the decoder before play().
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        std::cerr << "VorbisMusic:41\tCouldn't open audio: " << SDL_GetError() << std::endl;
        return;
    }
    deviceOpen = true;
}

VorbisMusic::~VorbisMusic() {
    if (deviceOpen)
        SDL_PauseAudio(1);
    // Shutting the audio subsystem down closes the device and ends SDL's audio thread, so only
    // after it may the decoder the callback reads from be cleared.
    if (streamOpen) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ov_clear(&vorbisFile);
    }
    if (instance == this)
        instance = nullptr;
}

void VorbisMusic::play() {
    if (deviceOpen)
        SDL_PauseAudio(0);
}

// Runs on SDL's audio thread. SDL's user-data pointer is left null; the player is found
// through instance, which the main thread set before the device opened.
void VorbisMusic::audioCallback(void* /*userdata*/, Uint8* stream, int length) {
    if (instance != nullptr)
        instance->fillBuffer(stream, length);
    else if (length > 0)
        std::memset(stream, 0, static_cast<size_t>(length));
}

// Decodes into the buffer until it is full, the stream ends or the stream keeps failing. Whatever
// is not decoded is set to silence here: SDL 1.2 cleared each buffer before the callback, but
// the layer over SDL 2 need not.
void VorbisMusic::fillBuffer(Uint8* buffer, int length) {
    if (buffer == nullptr || length <= 0)
        return;
    int remaining = length;
    // ov_read never delivers part of a sample frame; a smaller remainder stays silent.
    const int frameBytes = streamOpen ? kReadWordBytes * info->channels : 0;
    int errorsInARow = 0;
    while (streamOpen && remaining >= frameBytes) {
        const long result =
            ov_read(&vorbisFile, reinterpret_cast<char*>(buffer + (length - remaining)), remaining,
                    kReadBigEndian, kReadWordBytes, kReadSigned, nullptr);
        if (result > 0) {
            remaining -= static_cast<int>(result);
            errorsInARow = 0;
        } else if (result == 0) {
            break; // end of the stream: the rest of this buffer and every later one is silent
        } else {
            std::cerr << "Error: " << readErrorText(static_cast<int>(result)) << std::endl;
            if (++errorsInARow == kMaxErrorsInARow)
                break;
        }
    }
    if (remaining > 0)
        std::memset(buffer + (length - remaining), 0, static_cast<size_t>(remaining));
}
