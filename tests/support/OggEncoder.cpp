#include "OggEncoder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace {

constexpr int kStreamSerial = 0x676c6d77;
constexpr int kAnalysisChunkFrames = 1024;

void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<float> toneSamples(const OggTone& tone) {
    std::vector<float> samples(static_cast<size_t>(tone.frames) * tone.channels);
    const double twoPi = 2.0 * M_PI;
    for (long i = 0; i < tone.frames; ++i)
        for (int c = 0; c < tone.channels; ++c)
            samples[static_cast<size_t>(i) * tone.channels + c] = static_cast<float>(
                tone.amplitude * std::sin(twoPi * tone.frequency * (c + 1) * i / tone.rate));
    return samples;
}

std::vector<uint8_t> encodeOgg(int channels, long rate, const std::vector<float>& interleaved,
                               float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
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
    ogg_stream_init(&os, kStreamSerial);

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
    return encodeOgg(tone.channels, tone.rate, toneSamples(tone), tone.quality);
}

void writeOggTone(const std::string& path, const OggTone& tone) {
    const std::vector<uint8_t> bytes = encodeOggTone(tone);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("writeOggTone: cannot write " + path);
}
