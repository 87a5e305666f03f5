// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shim::bass {

// The bytes of a sound file, shared by whoever decodes them.
using TSoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Sound files this long or longer are not read.
constexpr size_t kMaxSoundFileSize = 256u << 20;

// Reads a whole file; nullptr, with the reason, when it cannot (missing, unreadable, too long).
TSoundBytes ReadSoundFile(const std::string& path, std::string* error);

// Turns the bytes of one sound into 16-bit samples at the sound's own rate, one or two channels
// interleaved.
class TDecoder {
public:
    virtual ~TDecoder() = default;
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // Up to `frames` frames from the current position on; fewer only at the end (or after a damaged part
    // that cannot be read past), 0 at the end.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    // The next Read starts at the frame; false (position unchanged or at the start) when it lies past the
    // end or the sound cannot seek.
    virtual bool Seek(uint64_t frame) = 0;
    // True when parts of the sound were found damaged (they are skipped).
    virtual bool Damaged() const { return false; }

protected:
    int m_rate = 0;
    int m_channels = 0;
};

// Reading position in the bytes of a sound, for the decoding libraries' read and seek callbacks.
class TByteCursor {
public:
    explicit TByteCursor(TSoundBytes bytes) : m_bytes(std::move(bytes)) {}
    // Copies up to `count` bytes from the position on and moves past them; the number copied.
    size_t Read(void* target, size_t count);
    // Moves to `offset` from the start (SEEK_SET), the position (SEEK_CUR) or the end (SEEK_END); false,
    // not moving, for a place outside the bytes.
    bool Seek(int64_t offset, int whence);
    size_t Tell() const { return m_position; }

private:
    TSoundBytes m_bytes;
    size_t m_position = 0;
};

// The decoder for what the bytes hold: RIFF WAVE (PCM of 8, 16, 24 or 32 bits, or 32-bit float), Ogg
// Vorbis, or MPEG audio (with or without an ID3 tag). nullptr, with the reason, for anything else and
// for sounds of more than two channels.
std::unique_ptr<TDecoder> OpenDecoder(TSoundBytes bytes, std::string* error);

std::unique_ptr<TDecoder> OpenWaveDecoder(TSoundBytes bytes, std::string* error);
std::unique_ptr<TDecoder> OpenVorbisDecoder(TSoundBytes bytes, std::string* error);
std::unique_ptr<TDecoder> OpenMpegDecoder(TSoundBytes bytes, std::string* error);

}  // namespace shim::bass
