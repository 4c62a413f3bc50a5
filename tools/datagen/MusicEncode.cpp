/*
 * Encodes a stereo float buffer as an Ogg Vorbis file. writeOggVorbis sets up the libvorbis
 * encoder held in Encoder, then writes the three header packets flushed onto their own pages. It
 * feeds the samples in chunks, calling Encoder::drain after each to push finished packets through
 * the Ogg stream into the file. After the last chunk it signals end of stream, drains once more
 * and flushes the final partial page, while Encoder's destructor releases the library state on
 * every return path.
 */
#include "MusicEncode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

namespace music {

namespace {

// Any fixed value will do; a random serial (the usual choice) would change the file every run.
constexpr int kStreamSerial = 0x474C4D57;
// Frames handed to the analysis buffer per call; 10000 frames go in as 4096, 4096 and 1808.
constexpr int kFramesPerWrite = 4096;

// True only when both the page header and the page body were written in full.
bool writePage(FILE* file, const ogg_page& page) {
    return std::fwrite(page.header, 1, size_t(page.header_len), file) == size_t(page.header_len) &&
           std::fwrite(page.body, 1, size_t(page.body_len), file) == size_t(page.body_len);
}

// Owns the encoder's structures so that every exit path releases them in the right order.
struct Encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Set only after vorbis_analysis_init and vorbis_block_init have run, so a rejected
    // vorbis_encode_init_vbr never makes the destructor clear dsp and block, which were never
    // initialised.
    bool analysisReady = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        ogg_stream_init(&stream, kStreamSerial);
    }
    ~Encoder() {
        // Teardown mirrors setup in reverse: the stream first, then the block before the dsp state
        // it was built on, then comment and info.
        ogg_stream_clear(&stream);
        if (analysisReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Moves every finished block into the stream and every full page into the file.
    bool drain(FILE* file) {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            if (vorbis_analysis(&block, nullptr) != 0 || vorbis_bitrate_addblock(&block) != 0)
                return false;
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                // pageout returns only full pages, so a partly filled page stays in the stream
                // until a later drain or the final flush.
                while (ogg_stream_pageout(&stream, &page) != 0)
                    if (!writePage(file, page))
                        return false;
            }
        }
        return true;
    }
};

} // namespace

bool writeOggVorbis(const std::string& path, const StereoBuffer& samples, float quality) {
    Encoder encoder;
    // Two channels at kSampleRate; on a non-zero return the destructor still clears info and
    // comment.
    if (vorbis_encode_init_vbr(&encoder.info, 2, kSampleRate, quality) != 0) {
        std::fprintf(stderr, "writeOggVorbis: the encoder refused quality %.2f\n", double(quality));
        return false;
    }
    vorbis_comment_add_tag(&encoder.comment, "TITLE", "Glimmerwick");
    vorbis_analysis_init(&encoder.dsp, &encoder.info);
    vorbis_block_init(&encoder.dsp, &encoder.block);
    encoder.analysisReady = true;

    // The file is opened only once the encoder is ready, and from here every path reaches fclose.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = true;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comments,
                              &codebooks);
    ogg_stream_packetin(&encoder.stream, &identification);
    ogg_stream_packetin(&encoder.stream, &comments);
    ogg_stream_packetin(&encoder.stream, &codebooks);
    // The headers end on their own page, as decoders expect.
    ogg_page page;
    while (ok && ogg_stream_flush(&encoder.stream, &page) != 0)
        ok = writePage(file, page);

    size_t frames = samples.frames();
    for (size_t start = 0; ok && start < frames; start += kFramesPerWrite) {
        // The count is at most kFramesPerWrite, so the cast to int cannot overflow.
        int count = int(std::min<size_t>(kFramesPerWrite, frames - start));
        float** buffer = vorbis_analysis_buffer(&encoder.dsp, count);
        for (int i = 0; i < count; ++i) {
            buffer[0][i] = samples.left[start + size_t(i)];
            buffer[1][i] = samples.right[start + size_t(i)];
        }
        vorbis_analysis_wrote(&encoder.dsp, count);
        ok = encoder.drain(file);
    }
    if (ok) {
        // A write of zero frames marks the end of input, so the next drain also emits the last,
        // partial blocks.
        vorbis_analysis_wrote(&encoder.dsp, 0); // end of stream
        ok = encoder.drain(file);
    }
    // Writes whatever the final pageout calls left on an unfinished page.
    while (ok && ogg_stream_flush(&encoder.stream, &page) != 0)
        ok = writePage(file, page);
    // A failing fclose can mean buffered bytes never reached the file, so it also counts as
    // failure.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "writeOggVorbis: encoding or writing %s failed\n", path.c_str());
    return ok;
}

} // namespace music
