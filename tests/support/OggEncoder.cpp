/*
 * Produces Ogg Vorbis streams in memory with libvorbis and decodes them back. toneSamples builds a
 * repeatable interleaved signal. encodeOgg pushes it through the libvorbisenc pipeline (header
 * packets first, then audio blocks, bitrate packets and Ogg pages) into one byte vector.
 * encodeOggTone chains the two, and writeOggTone also puts the result on disk. decodeOgg reads the
 * bytes through vorbisfile with read, seek and tell callbacks over a MemoryStream cursor, so no
 * file is needed.
 */
#include "OggEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace {

// Frames handed to the analysis buffer per pass: 44100 frames go in as 43 full chunks and one of
// 68, followed by an end-of-stream pass.
constexpr int kAnalysisChunkFrames = 1024;

// Cursor over a borrowed byte vector; the vector must outlive every vorbisfile call that reads
// through it.
struct MemoryStream {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// Copies at most the bytes left and advances the cursor. Like fread, it returns whole items; with
// size 0 it returns 0 rather than dividing by zero.
size_t readMemory(void* into, size_t size, size_t count, void* source) {
    auto* stream = static_cast<MemoryStream*>(source);
    const size_t left = stream->bytes->size() - stream->position;
    const size_t taken = std::min(left, size * count);
    std::copy_n(stream->bytes->data() + stream->position, taken, static_cast<uint8_t*>(into));
    stream->position += taken;
    return size == 0 ? 0 : taken / size;
}

// Takes the start, the cursor or, for any other whence, the end as the base. For 100 bytes,
// SEEK_END with offset -10 lands on 90. A target before 0 or past the end returns -1 and leaves
// the cursor where it was.
int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(source);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream->position)
                                                  : static_cast<ogg_int64_t>(stream->bytes->size());
    if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(stream->bytes->size()))
        return -1;
    stream->position = static_cast<size_t>(base + offset);
    return 0;
}

long tellMemory(void* source) {
    return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}

void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<float> toneSamples(const OggTone& tone) {
    std::vector<float> samples(static_cast<size_t>(tone.frames) * tone.channels);
    const double twoPi = 2.0 * M_PI;
    uint32_t random = 12345; // a fixed linear congruential sequence, so the noise repeats
    for (long i = 0; i < tone.frames; ++i)
        for (int c = 0; c < tone.channels; ++c) {
            random = random * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 give [0, 2), and subtracting 1 maps that to [-1, 1);
            // for example 2^23 becomes 0.
            const double white = static_cast<double>(random >> 8) / (1 << 23) - 1.0;
            samples[static_cast<size_t>(i) * tone.channels + c] = static_cast<float>(
                tone.amplitude * std::sin(twoPi * tone.frequency * (c + 1) * i / tone.rate) +
                tone.noise * white);
        }
    return samples;
}

std::vector<uint8_t> encodeOgg(int channels, long rate, const std::vector<float>& interleaved,
                               float quality, int serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Fails for channel counts or rates the VBR mode cannot encode; only vi exists yet, so only vi
    // is cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("encodeOgg: libvorbisenc refused the format");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<uint8_t> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // The first audio page must start on a page of its own.
    while (ogg_stream_flush(&os, &page) != 0)
        appendPage(out, page);

    // Integer division drops a trailing partial frame. An empty vector makes the first pass take
    // the end branch at once.
    const long frames = static_cast<long>(interleaved.size()) / channels;
    long done = 0;
    bool ended = false;
    while (!ended) {
        const long chunk = std::min<long>(kAnalysisChunkFrames, frames - done);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[static_cast<size_t>(done + i) * channels + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            done += chunk;
        } else {
            vorbis_analysis_wrote(&vd, 0); // marks the end of the stream
            ended = true;
        }
        // Each pass drains every block ready so far. pageout emits only full pages, so one page
        // can gather packets from several passes.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0)
                    appendPage(out, page);
            }
        }
    }

    // Writes out the partly filled pages that pageout held back, including the one with the final
    // packet.
    while (ogg_stream_flush(&os, &page) != 0)
        appendPage(out, page);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> encodeOggTone(const OggTone& tone) {
    return encodeOgg(tone.channels, tone.rate, toneSamples(tone), tone.quality, tone.serial);
}

void writeOggTone(const std::string& path, const OggTone& tone) {
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to an unopened stream sets its
    // failure state.
    if (!out)
        throw std::runtime_error("writeOggTone: cannot write " + path);
}

std::vector<int16_t> decodeOgg(const std::vector<uint8_t>& bytes) {
    MemoryStream stream{&bytes, 0};
    // Seekable, as the player's file is: vorbisfile then finds every link of a chain up front.
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    OggVorbis_File file;
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) < 0)
        throw std::runtime_error("decodeOgg: not an Ogg Vorbis stream");
    std::vector<int16_t> samples;
    char chunk[4096];
    long got;
    // Asks for little-endian (0), 16-bit (2), signed (1) samples. ov_read returns the bytes
    // written, 0 at the end of the stream, and a negative code on a decoding error.
    while ((got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, nullptr)) != 0) {
        if (got < 0) {
            ov_clear(&file);
            throw std::runtime_error("decodeOgg: decoding error " + std::to_string(got));
        }
        const size_t before = samples.size();
        // Two bytes make a sample, so a full 4096-byte chunk appends 2048 values after those
        // already read.
        samples.resize(before + static_cast<size_t>(got) / 2);
        std::memcpy(samples.data() + before, chunk, static_cast<size_t>(got));
    }
    ov_clear(&file);
    return samples;
}
