// SPDX-License-Identifier: MIT
#include "shim/bass/decoder.h"
#include "shim/vorbis/vorbis_stream.h"

namespace shim::bass {

namespace {

// Ogg Vorbis from the bytes in memory.
class TVorbisDecoder final : public TDecoder {
public:
    // Must succeed before any other call, as the stream has no input until then.
    bool Open(TSoundBytes bytes, std::string* error) {
        if (!m_stream.Open(std::make_unique<vorbis::TMemoryInput>(std::move(bytes)), error)) return false;
        // Callers get one or two channels, and no sound below 1000 Hz, the same lower bound as in
        // the WAVE and MPEG decoders.
        if (m_stream.Channels() > 2 || m_stream.Rate() < 1000) {
            *error = "Ogg Vorbis of " + std::to_string(m_stream.Channels()) + " channels at " +
                     std::to_string(m_stream.Rate()) + " Hz is not read";
            return false;
        }
        // Rate and Channels of the base class are not virtual and read these fields, so they have
        // to be filled here.
        m_rate = m_stream.Rate();
        m_channels = m_stream.Channels();
        return true;
    }

    size_t Read(int16_t* out, size_t frames) override { return m_stream.Read(out, frames); }
    bool Seek(uint64_t frame) override { return m_stream.Seek(frame); }
    bool Damaged() const override { return m_stream.Damaged(); }

private:
    vorbis::TVorbisStream m_stream;
};

}  // namespace

std::unique_ptr<TDecoder> OpenVorbisDecoder(TSoundBytes bytes, std::string* error) {
    auto decoder = std::make_unique<TVorbisDecoder>();
    // A decoder that failed to open is destroyed on return; the caller sees only nullptr and the
    // reason.
    if (!decoder->Open(std::move(bytes), error)) return nullptr;
    return decoder;
}

}  // namespace shim::bass
