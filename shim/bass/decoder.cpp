// SPDX-License-Identifier: MIT
#include "shim/bass/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace shim::bass {

namespace {

// Building the value from single bytes works at any address and on any host byte order: 0x34 0x12
// gives 0x1234.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift, since a top byte of 0x80 or more moved up 24 bits would
// not fit a signed int.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Float samples come from the file: not-a-number is silence.
int16_t Clamp16(float value) {
    // This test has to come first: the comparisons in clamp let not-a-number through, and
    // converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

// PCM from the data chunk of a WAVE file.
class TWaveDecoder final : public TDecoder {
public:
    enum class EEncoding { Unsigned8, Signed16, Signed24, Signed32, Float32 };

    // Relies on OpenWaveDecoder having checked the layout: `frames` whole frames from `dataOffset`
    // on must lie inside the bytes, because Read does not check again. A stereo 24-bit sound gets
    // frames of 2 * 3 = 6 bytes.
    TWaveDecoder(TSoundBytes bytes, size_t dataOffset, size_t frames, int rate, int channels,
                 EEncoding encoding)
        : m_bytes(std::move(bytes)), m_data(dataOffset), m_frames(frames), m_encoding(encoding) {
        m_rate = rate;
        m_channels = channels;
        m_frameBytes = static_cast<size_t>(channels) * BytesPerSample(encoding);
    }

    // Static, so that OpenWaveDecoder can work out the number of frames before a decoder exists.
    static size_t BytesPerSample(EEncoding encoding) {
        switch (encoding) {
            case EEncoding::Unsigned8:
                return 1;
            case EEncoding::Signed16:
                return 2;
            case EEncoding::Signed24:
                return 3;
            case EEncoding::Signed32:
            case EEncoding::Float32:
                return 4;
        }
        return 1;
    }

    size_t Read(int16_t* out, size_t frames) override {
        // Read and Seek both keep m_position at or below m_frames, so this subtraction cannot
        // wrap; at the end it gives 0.
        const size_t count = std::min(frames, m_frames - m_position);
        const uint8_t* p = m_bytes->data() + m_data + m_position * m_frameBytes;
        const size_t samples = count * static_cast<size_t>(m_channels);
        for (size_t i = 0; i < samples; ++i) {
            switch (m_encoding) {
                case EEncoding::Unsigned8:
                    // Unsigned samples have their silence at 128: 0 becomes -32768, 128 becomes 0
                    // and 255 becomes 32512.
                    out[i] = static_cast<int16_t>((p[0] - 128) << 8);
                    p += 1;
                    break;
                case EEncoding::Signed16:
                    out[i] = static_cast<int16_t>(Le16(p));
                    p += 2;
                    break;
                case EEncoding::Signed24:
                    // The lowest byte, p[0], is dropped and the upper two make the sample: 0x56
                    // 0x34 0x12 gives 0x1234.
                    out[i] = static_cast<int16_t>(p[1] | p[2] << 8);
                    p += 3;
                    break;
                case EEncoding::Signed32:
                    out[i] = static_cast<int16_t>(Le32(p) >> 16);
                    p += 4;
                    break;
                case EEncoding::Float32: {
                    float value = 0;
                    const uint32_t bits = Le32(p);
                    // Copying the bits reinterprets them as a float without breaking the aliasing
                    // rules.
                    std::memcpy(&value, &bits, sizeof(value));
                    // Full scale is 1.0, which scales to 32768, one more than 16 bits hold;
                    // Clamp16 brings it to 32767.
                    out[i] = Clamp16(value * 32768.0f);
                    p += 4;
                    break;
                }
            }
        }
        m_position += count;
        return count;
    }

    bool Seek(uint64_t frame) override {
        // The frame just past the last one is accepted; the next Read then returns 0.
        if (frame > m_frames) return false;
        m_position = static_cast<size_t>(frame);
        return true;
    }

private:
    TSoundBytes m_bytes;
    size_t m_data;
    size_t m_frames;
    size_t m_frameBytes = 1;
    size_t m_position = 0;
    EEncoding m_encoding;
};

bool StartsWith(const std::vector<uint8_t>& bytes, size_t offset, const char* text) {
    const size_t length = std::strlen(text);
    // The length is tested before the bytes are compared, so a tag running past the end simply
    // does not match.
    return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, text, length) == 0;
}

}  // namespace

size_t TByteCursor::Read(void* target, size_t count) {
    // Seek and Read keep the position within the bytes, so the difference is never negative and a
    // read at the end copies nothing.
    const size_t bytes = std::min(count, m_bytes->size() - m_position);
    std::memcpy(target, m_bytes->data() + m_position, bytes);
    m_position += bytes;
    return bytes;
}

bool TByteCursor::Seek(int64_t offset, int whence) {
    int64_t base = 0;
    // With neither of these two origins, the base stays 0 and the offset counts from the start.
    if (whence == SEEK_CUR) base = static_cast<int64_t>(m_position);
    if (whence == SEEK_END) base = static_cast<int64_t>(m_bytes->size());
    const int64_t target = base + offset;
    // The end itself is a valid place, which lets a library seek there and ask Tell for the
    // length.
    if (target < 0 || target > static_cast<int64_t>(m_bytes->size())) return false;
    m_position = static_cast<size_t>(target);
    return true;
}

TSoundBytes ReadSoundFile(const std::string& path, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = path + " cannot be opened";
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    uint8_t chunk[65536];
    size_t got = 0;
    bool tooLong = false;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        // Tested before the chunk is added, so the buffer stays below the limit even when the file
        // keeps growing while it is read.
        if (bytes->size() + got >= kMaxSoundFileSize) {
            tooLong = true;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error; only the stream's error flag tells them
    // apart, and it must be read before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLong || failed) {
        *error = path + (tooLong ? " is too long for a sound" : " cannot be read");
        return nullptr;
    }
    return bytes;
}

std::unique_ptr<TDecoder> OpenWaveDecoder(TSoundBytes bytes, std::string* error) {
    const std::vector<uint8_t>& b = *bytes;
    if (!StartsWith(b, 0, "RIFF") || !StartsWith(b, 8, "WAVE")) {
        *error = "not a WAVE file";
        return nullptr;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    // The first chunk follows the 12 bytes of "RIFF", the length and "WAVE". The length in that
    // header is not used; the real number of bytes bounds the walk.
    size_t offset = 12;
    while (offset + 8 <= b.size()) {
        const uint32_t size = Le32(&b[offset + 4]);
        const size_t body = offset + 8;
        // The declared size may exceed what is there, so reads go by `available`. The loop
        // condition guarantees body <= b.size(), so the subtraction cannot wrap.
        const size_t available = std::min<size_t>(size, b.size() - body);
        // The fields read below end at byte 16 of the chunk, and the sub-format at byte 26, hence
        // the two minimum lengths. A shorter format chunk is passed over like an unknown one.
        if (StartsWith(b, offset, "fmt ") && available >= 16) {
            format = Le16(&b[body]);
            channels = Le16(&b[body + 2]);
            rate = Le32(&b[body + 4]);
            bits = Le16(&b[body + 14]);
            // The extensible form names its real format in the first two bytes of its sub-format.
            if (format == 0xFFFE && available >= 26) format = Le16(&b[body + 24]);
            haveFormat = true;
        } else if (StartsWith(b, offset, "data")) {
            // Samples cannot be interpreted without a format, so a data chunk that comes first
            // ends the search with the missing format as the reason.
            if (!haveFormat) break;
            TWaveDecoder::EEncoding encoding;
            if (format == 1 && bits == 8) {
                encoding = TWaveDecoder::EEncoding::Unsigned8;
            } else if (format == 1 && bits == 16) {
                encoding = TWaveDecoder::EEncoding::Signed16;
            } else if (format == 1 && bits == 24) {
                encoding = TWaveDecoder::EEncoding::Signed24;
            } else if (format == 1 && bits == 32) {
                encoding = TWaveDecoder::EEncoding::Signed32;
            } else if (format == 3 && bits == 32) {
                encoding = TWaveDecoder::EEncoding::Float32;
            } else {
                *error = "WAVE format " + std::to_string(format) + " with " + std::to_string(bits) +
                         "-bit samples is not read";
                return nullptr;
            }
            if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000) {
                *error = "WAVE of " + std::to_string(channels) + " channels at " + std::to_string(rate) +
                         " Hz is not read";
                return nullptr;
            }
            // A data chunk cut short by the file's end plays what is there.
            const size_t frameBytes = static_cast<size_t>(channels) * TWaveDecoder::BytesPerSample(encoding);
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames
            // of 4 bytes.
            return std::make_unique<TWaveDecoder>(std::move(bytes), body, available / frameBytes,
                                                  static_cast<int>(rate), channels, encoding);
        }
        // Chunks are padded to an even length.
        const size_t next = body + static_cast<size_t>(size) + (size & 1);
        // Where size_t has 32 bits the sum can wrap: a size of 0xFFFFFFF8 leads back to the same
        // offset, and without this test the loop would never end.
        if (next <= offset) break;
        offset = next;
    }
    *error = haveFormat ? "WAVE without sound data" : "WAVE without a format chunk";
    return nullptr;
}

std::unique_ptr<TDecoder> OpenDecoder(TSoundBytes bytes, std::string* error) {
    if (!bytes) {
        *error = "no bytes";
        return nullptr;
    }
    const std::vector<uint8_t>& b = *bytes;
    if (StartsWith(b, 0, "RIFF")) return OpenWaveDecoder(std::move(bytes), error);
    if (StartsWith(b, 0, "OggS")) return OpenVorbisDecoder(std::move(bytes), error);
    // MPEG audio: a leading ID3 tag, or a frame's sync bits right at the start.
    if (StartsWith(b, 0, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) {
        return OpenMpegDecoder(std::move(bytes), error);
    }
    *error = "not a sound this library reads (WAVE, Ogg Vorbis or MPEG audio)";
    return nullptr;
}

}  // namespace shim::bass
