// Streams one Ogg Vorbis file to the audio device: SDL's audio thread calls audioCallback, which
// decodes straight into the buffer SDL hands it.
#pragma once

#include <SDL/SDL.h>
#include <vorbis/vorbisfile.h>

class VorbisMusic {
public:
    explicit VorbisMusic(const char* path);
    ~VorbisMusic();
    VorbisMusic(const VorbisMusic&) = delete;
    VorbisMusic& operator=(const VorbisMusic&) = delete;

    void play();
    static void audioCallback(void* userdata, Uint8* stream, int length);
    void fillBuffer(Uint8* buffer, int length);
    // The text fillBuffer writes after "Error: " for a negative result of ov_read.
    static const char* readErrorText(int code);

    // The player the callback feeds; SDL's user-data pointer is left null.
    static VorbisMusic* instance;

    OggVorbis_File vorbisFile;
    vorbis_info* info = nullptr;
    SDL_AudioSpec spec;
    bool streamOpen = false;
    bool deviceOpen = false;
};
