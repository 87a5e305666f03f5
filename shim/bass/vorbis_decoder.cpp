// SPDX-License-Identifier: MIT
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

#include "shim/bass/decoder.h"

namespace shim::bass {

namespace {

// Ogg Vorbis through vorbisfile, read from the bytes in memory.
class TVorbisDecoder final : public TDecoder {
public:
    explicit TVorbisDecoder(TSoundBytes bytes) : m_cursor(std::move(bytes)) {}
    ~TVorbisDecoder() override {
        if (m_open) ov_clear(&m_file);
    }

    bool Open(std::string* error) {
        const ov_callbacks callbacks{&TVorbisDecoder::ReadBytes, &TVorbisDecoder::SeekBytes, nullptr,
                                     &TVorbisDecoder::TellBytes};
        if (ov_open_callbacks(this, &m_file, nullptr, 0, callbacks) != 0) {
            *error = "not an Ogg Vorbis sound";
            return false;
        }
        m_open = true;
        const vorbis_info* info = ov_info(&m_file, -1);
        if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < 1000) {
            *error = "Ogg Vorbis of " + std::to_string(info ? info->channels : 0) + " channels is not read";
            return false;
        }
        m_rate = static_cast<int>(info->rate);
        m_channels = info->channels;
        return true;
    }

    size_t Read(int16_t* out, size_t frames) override {
        const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
        size_t done = 0;
        int holes = 0;
        while (done < frames) {
            int section = 0;
            const int want = static_cast<int>(std::min<size_t>((frames - done) * frameBytes, 1u << 16));
            const long got =
                ov_read(&m_file, reinterpret_cast<char*>(out + done * static_cast<size_t>(m_channels)), want,
                        0, 2, 1, &section);
            if (got == OV_HOLE && ++holes < 16) continue;  // a gap in the data: go on after it
            if (got <= 0) break;
            // A chained stream that changes its channel count is not followed.
            const vorbis_info* info = ov_info(&m_file, section);
            if (info == nullptr || info->channels != m_channels) break;
            done += static_cast<size_t>(got) / frameBytes;
        }
        return done;
    }

    bool Seek(uint64_t frame) override {
        const ogg_int64_t total = ov_pcm_total(&m_file, -1);
        if (total >= 0 && frame > static_cast<uint64_t>(total)) return false;
        return ov_pcm_seek(&m_file, static_cast<ogg_int64_t>(frame)) == 0;
    }

private:
    static size_t ReadBytes(void* target, size_t size, size_t count, void* source) {
        if (size == 0) return 0;
        // Whole items only: the bytes of a part item are given back.
        TByteCursor& cursor = static_cast<TVorbisDecoder*>(source)->m_cursor;
        const size_t got = cursor.Read(target, size * count);
        cursor.Seek(-static_cast<int64_t>(got % size), SEEK_CUR);
        return got / size;
    }
    static int SeekBytes(void* source, ogg_int64_t offset, int whence) {
        return static_cast<TVorbisDecoder*>(source)->m_cursor.Seek(offset, whence) ? 0 : -1;
    }
    static long TellBytes(void* source) {
        return static_cast<long>(static_cast<TVorbisDecoder*>(source)->m_cursor.Tell());
    }

    TByteCursor m_cursor;
    OggVorbis_File m_file{};
    bool m_open = false;
};

}  // namespace

std::unique_ptr<TDecoder> OpenVorbisDecoder(TSoundBytes bytes, std::string* error) {
    auto decoder = std::make_unique<TVorbisDecoder>(std::move(bytes));
    if (!decoder->Open(error)) return nullptr;
    return decoder;
}

}  // namespace shim::bass
