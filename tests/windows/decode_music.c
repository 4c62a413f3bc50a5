/* Decodes an Ogg Vorbis file to raw samples exactly as the Windows build of the show does (the
 * same libvorbis, the same ov_read format: 16-bit signed little-endian, interleaved), so that
 * the sound recorded from the program under Wine can be compared with it sample for sample.
 *   decode_music.exe <in.ogg> <out.raw>        status 0 when the whole file was decoded */
#include <stdio.h>
#include <vorbis/vorbisfile.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: decode_music <in.ogg> <out.raw>\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) {
        fprintf(stderr, "decode_music: cannot open %s\n", argv[1]);
        return 1;
    }
    OggVorbis_File vorbis;
    if (ov_open(in, &vorbis, NULL, 0) < 0) {
        fclose(in);
        fprintf(stderr, "decode_music: %s is not an Ogg Vorbis file\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (out == NULL) {
        ov_clear(&vorbis);
        fprintf(stderr, "decode_music: cannot write %s\n", argv[2]);
        return 1;
    }
    char buffer[16384];
    int section = 0;
    long got;
    int status = 0;
    while ((got = ov_read(&vorbis, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (got < 0) {
            fprintf(stderr, "decode_music: decoding error %ld\n", got);
            status = 1;
            break;
        }
        if (fwrite(buffer, 1, (size_t)got, out) != (size_t)got) {
            status = 1;
            break;
        }
    }
    if (fclose(out) != 0)
        status = 1;
    ov_clear(&vorbis);
    return status;
}
