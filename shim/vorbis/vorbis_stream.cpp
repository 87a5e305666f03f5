// SPDX-License-Identifier: MIT
#include "shim/vorbis/vorbis_stream.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>

namespace shim::vorbis {

namespace {

// A file may begin with other data; the first page is looked for this far in.
constexpr uint64_t kMaxLeadingBytes = 64u << 10;

// The first frames of a seek point this many seek points back still lie before the frame asked for,
// unless the file's granule positions lie: then further back, and last from the start.
constexpr size_t kSeekBackSteps[] = {2, 8, 32};

int16_t ToSample(float value) {
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::lrintf(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace

struct TVorbisStream::TState {
    std::unique_ptr<TInput> input;
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool dspReady = false;
    uint32_t serial = 0;

    TPacketAssembler assembler;
    TOggPage page;
    std::vector<TOggPacket> packets;  // of the last page read, from `next` on
    size_t next = 0;
    uint64_t nextPage = 0;  // offset to look for the next page at
    bool ended = false;     // the stream's last page was read (or there is none left)
    int64_t packetNumber = 3;

    bool positionKnown = true;
    uint64_t position = 0;  // frame of the first sample the decoder holds, once known
    uint64_t discard = 0;   // frames still to drop before the one a seek asked for

    TState() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~TState() {
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }

    ogg_packet Packet(TOggPacket& packet, bool first) {
        ogg_packet op{};
        op.packet = packet.data.data();
        op.bytes = static_cast<long>(packet.data.size());
        op.b_o_s = first ? 1 : 0;
        op.e_o_s = packet.last ? 1 : 0;
        op.granulepos = packet.granule;
        op.packetno = packetNumber++;
        return op;
    }
};

TVorbisStream::TVorbisStream() = default;

TVorbisStream::~TVorbisStream() = default;

bool TVorbisStream::Open(std::unique_ptr<TInput> input, std::string* error) {
    m_state = std::make_unique<TState>();
    TState& s = *m_state;
    s.input = std::move(input);
    m_damaged = false;
    m_seekPoints.clear();

    // The identification header is the one packet of the first page of its stream; the first pages of a
    // file are those that start its streams.
    TOggPage& page = s.page;
    uint64_t offset = 0;
    uint64_t skipped = 0;
    bool found = false;
    while (!found && ReadNextPage(*s.input, offset, page, &skipped) && page.offset <= kMaxLeadingBytes &&
           page.First()) {
        offset = page.offset + page.length;
        if (page.Continued() || page.lacing.empty() || page.lacing[0] == 255) continue;
        ogg_packet op{};
        op.packet = page.body.data();
        op.bytes = page.lacing[0];
        op.b_o_s = 1;
        found = vorbis_synthesis_idheader(&op) == 1;
    }
    if (!found) {
        *error = "not an Ogg Vorbis sound";
        m_state.reset();
        return false;
    }
    s.serial = page.serial;

    // Three headers in a row, with nothing lost between them.
    s.assembler.Reset(page.sequence);
    s.packetNumber = 0;
    int headers = 0;
    for (;;) {
        std::vector<TOggPacket> packets;
        if (!s.assembler.Add(page, packets)) m_damaged = true;
        for (TOggPacket& packet : packets) {
            if (headers == 3) break;
            ogg_packet op = s.Packet(packet, headers == 0);
            if (packet.afterGap || vorbis_synthesis_headerin(&s.info, &s.comment, &op) < 0) {
                *error = "Ogg Vorbis headers do not decode";
                m_state.reset();
                return false;
            }
            ++headers;
        }
        if (headers == 3) break;
        do {
            if (!ReadNextPage(*s.input, offset, page, &skipped)) {
                *error = "Ogg Vorbis headers cut short";
                m_state.reset();
                return false;
            }
            offset = page.offset + page.length;
        } while (page.serial != s.serial);
    }
    // A failed set-up is never tried again: libvorbis keeps half-built code books after one.
    if (vorbis_synthesis_init(&s.dsp, &s.info) != 0) {
        *error = "Ogg Vorbis set-up does not decode";
        m_state.reset();
        return false;
    }
    vorbis_block_init(&s.dsp, &s.block);
    s.dspReady = true;
    m_rate = static_cast<int>(s.info.rate);
    m_channels = s.info.channels;
    m_soundStart = offset;
    m_soundSequence = page.sequence + 1;

    // Every page of sound once: damage, the seek points, and the length. The granule position of the first
    // page with one, less what its packets make, is where the sound starts (later when a stream was cut
    // from a longer one); the last page's is where it ends.
    TPacketAssembler scanner;
    scanner.Reset(m_soundSequence);
    uint32_t expected = m_soundSequence;
    int64_t made = 0;
    long lastBlock = -1;
    int64_t lastGranule = -1;
    bool firstFound = false;
    std::vector<TOggPacket> packets;
    while (ReadNextPage(*s.input, offset, page, &skipped)) {
        if (skipped > 0) m_damaged = true;
        offset = page.offset + page.length;
        if (page.serial != s.serial) continue;
        if (page.First()) break;
        if (page.sequence != expected) m_damaged = true;
        expected = page.sequence + 1;
        if (!firstFound) {
            packets.clear();
            if (!scanner.Add(page, packets)) m_damaged = true;
            for (TOggPacket& packet : packets) {
                ogg_packet op = s.Packet(packet, false);
                const long block = vorbis_packet_blocksize(&s.info, &op);
                if (block < 0) continue;
                if (lastBlock >= 0) made += (lastBlock + block) / 4;
                lastBlock = block;
            }
        }
        if (page.granule != -1) {
            if (!firstFound) m_firstGranule = std::max<int64_t>(0, page.granule - made);
            firstFound = true;
            lastGranule = page.granule;
            // Seek points only go forward; a granule position that goes back is damage and is not one.
            if (m_seekPoints.empty() || page.granule > m_seekPoints.back().granule)
                m_seekPoints.push_back({page.offset, page.granule});
        }
        if (page.Last()) break;
    }
    m_frames = lastGranule > m_firstGranule ? static_cast<uint64_t>(lastGranule - m_firstGranule) : 0;
    Restart();
    return true;
}

void TVorbisStream::Restart() {
    TState& s = *m_state;
    vorbis_synthesis_restart(&s.dsp);
    s.assembler.Reset(m_soundSequence);
    s.packets.clear();
    s.next = 0;
    s.nextPage = m_soundStart;
    s.ended = false;
    s.packetNumber = 3;
    s.positionKnown = true;
    s.position = 0;
    s.discard = 0;
}

void TVorbisStream::RestartAt(uint64_t offset) {
    TState& s = *m_state;
    vorbis_synthesis_restart(&s.dsp);
    s.assembler.Reset(-1);
    s.packets.clear();
    s.next = 0;
    s.nextPage = offset;
    s.ended = false;
    s.positionKnown = false;
    s.position = 0;
    s.discard = 0;
}

bool TVorbisStream::DecodeNextPacket() {
    TState& s = *m_state;
    while (s.next >= s.packets.size()) {
        if (s.ended) return false;
        s.packets.clear();
        s.next = 0;
        uint64_t skipped = 0;
        if (!ReadNextPage(*s.input, s.nextPage, s.page, &skipped)) {
            s.ended = true;
            return false;
        }
        if (skipped > 0) m_damaged = true;
        s.nextPage = s.page.offset + s.page.length;
        if (s.page.serial != s.serial) continue;
        if (s.page.First()) {  // the stream starts again: a chained file's next link
            s.ended = true;
            return false;
        }
        if (!s.assembler.Add(s.page, s.packets)) m_damaged = true;
        if (s.page.Last()) s.ended = true;
    }
    TOggPacket& packet = s.packets[s.next++];
    if (packet.afterGap) ++s.packetNumber;  // the decoder then knows a packet is missing
    if (packet.data.empty()) {  // an empty packet stands for a frame left out on purpose
        ++s.packetNumber;
        return true;
    }
    ogg_packet op = s.Packet(packet, false);
    if (vorbis_synthesis(&s.block, &op) != 0) {
        m_damaged = true;
        return true;
    }
    vorbis_synthesis_blockin(&s.dsp, &s.block);
    if (!s.positionKnown && s.dsp.granulepos >= 0) {
        // The decoder knows the granule position of the end of what it holds.
        const int64_t held = vorbis_synthesis_pcmout(&s.dsp, nullptr);
        s.position = static_cast<uint64_t>(std::max<int64_t>(0, s.dsp.granulepos - m_firstGranule - held));
        s.positionKnown = true;
    }
    return true;
}

size_t TVorbisStream::Read(int16_t* out, size_t frames) {
    if (!m_state) return 0;
    TState& s = *m_state;
    const auto channels = static_cast<size_t>(m_channels);
    size_t done = 0;
    while (done < frames) {
        if (s.positionKnown && s.discard == 0 && s.position >= m_frames) break;
        float** pcm = nullptr;
        const int held = vorbis_synthesis_pcmout(&s.dsp, &pcm);
        if (held <= 0) {
            if (!DecodeNextPacket()) break;
            continue;
        }
        auto count = static_cast<size_t>(held);
        if (!s.positionKnown) {
            vorbis_synthesis_read(&s.dsp, held);
            continue;
        }
        if (s.discard > 0) {
            count = static_cast<size_t>(std::min<uint64_t>(count, s.discard));
            s.discard -= count;
        } else {
            count = static_cast<size_t>(std::min<uint64_t>({count, frames - done, m_frames - s.position}));
            int16_t* target = out + done * channels;
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < channels; ++c) *target++ = ToSample(pcm[c][i]);
            }
            done += count;
        }
        s.position += count;
        vorbis_synthesis_read(&s.dsp, static_cast<int>(count));
    }
    return done;
}

bool TVorbisStream::Seek(uint64_t frame) {
    if (!m_state || frame > m_frames) return false;
    TState& s = *m_state;
    const int64_t granule = static_cast<int64_t>(frame) + m_firstGranule;
    const auto after = std::upper_bound(m_seekPoints.begin(), m_seekPoints.end(), granule,
                                        [](int64_t g, const TGranulePage& point) { return g < point.granule; });
    const auto at = static_cast<size_t>(after - m_seekPoints.begin());  // seek points at or before the frame
    for (const size_t back : kSeekBackSteps) {
        if (at < back + 1) break;
        RestartAt(m_seekPoints[at - 1 - back].offset);
        while (!s.positionKnown) {
            if (const int held = vorbis_synthesis_pcmout(&s.dsp, nullptr); held > 0)
                vorbis_synthesis_read(&s.dsp, held);
            if (!DecodeNextPacket()) break;
        }
        if (s.positionKnown && s.position <= frame) {
            s.discard = frame - s.position;
            return true;
        }
    }
    Restart();
    s.discard = frame;
    return true;
}

}  // namespace shim::vorbis
