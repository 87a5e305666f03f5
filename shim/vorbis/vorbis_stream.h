// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "shim/vorbis/ogg_reader.h"

namespace shim::vorbis {

// An Ogg Vorbis sound decoded to 16-bit samples, channels interleaved. Pages and packets are read and
// checked here and handed to libvorbis one packet at a time; the Ogg library's own stream layer is not
// used. Only the first Vorbis stream of a file plays (pages of other streams are passed over, and a
// chained stream ends where its first link ends).
//
// Damage after the headers costs only what it touches: a page whose checksum fails, a page missing from
// the sequence or a packet that does not decode is skipped, and decoding goes on after it.
class TVorbisStream {
public:
    TVorbisStream();
    ~TVorbisStream();
    TVorbisStream(const TVorbisStream&) = delete;
    TVorbisStream& operator=(const TVorbisStream&) = delete;

    // Reads the headers and walks every page once (for the length and the places to seek to). False,
    // with the reason, for anything that is not Ogg Vorbis or whose headers do not decode.
    bool Open(std::unique_ptr<TInput> input, std::string* error);

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // The length in frames, from the granule positions of the first and last pages of sound.
    uint64_t Frames() const { return m_frames; }
    // True once damage was met: when the file was opened, or since, while decoding.
    bool Damaged() const { return m_damaged; }

    // Up to `frames` frames from the current position on; fewer only at the end, 0 at the end.
    size_t Read(int16_t* out, size_t frames);
    // The next Read starts at `frame`; false (the position unchanged) past the end.
    bool Seek(uint64_t frame);

private:
    struct TState;
    struct TGranulePage {
        uint64_t offset;
        int64_t granule;
    };

    // Decoding starts over from the first page of sound.
    void Restart();
    // Decoding starts over at the page at `offset`, at a position not yet known.
    void RestartAt(uint64_t offset);
    // Feeds the next packet to the decoder; false at the end of the stream.
    bool DecodeNextPacket();
    // Takes the samples the decoder holds; while the position is not known yet they are dropped.
    size_t TakeSamples(int16_t* out, size_t frames);

    std::unique_ptr<TState> m_state;
    int m_rate = 0;
    int m_channels = 0;
    uint64_t m_frames = 0;
    int64_t m_firstGranule = 0;       // the granule position of the first frame
    uint64_t m_soundStart = 0;        // offset of the first page after the headers
    uint32_t m_soundSequence = 0;     // its sequence number
    std::vector<TGranulePage> m_seekPoints;  // pages of the stream that carry a granule position, in order
    bool m_damaged = false;
};

}  // namespace shim::vorbis
