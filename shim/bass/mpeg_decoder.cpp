// SPDX-License-Identifier: MIT
#include <mpg123.h>

#include <cstdio>
#include <mutex>

#include "shim/bass/decoder.h"

namespace shim::bass {

namespace {

// MPEG audio (MP3 and its layers I and II) through libmpg123, read from the bytes in memory.
class TMpegDecoder final : public TDecoder {
public:
    explicit TMpegDecoder(TSoundBytes bytes) : m_cursor(std::move(bytes)) {}
    // Also runs after a failed Open, when the handle may be null. Closing here, before the members
    // are destroyed, keeps m_cursor alive for as long as the library can call back.
    ~TMpegDecoder() override {
        if (m_handle != nullptr) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    // Called once, before any Read or Seek. On failure the handle may remain, and the destructor
    // releases it.
    bool Open(std::string* error) {
        static std::once_flag once;
        // Decoders may be opened from several threads, and the library's set-up has to be finished
        // before the first handle is made.
        std::call_once(once, [] { mpg123_init(); });
        int code = MPG123_OK;
        m_handle = mpg123_new(nullptr, &code);
        if (m_handle == nullptr) {
            *error = std::string("no MPEG decoder: ") + mpg123_plain_strerror(code);
            return false;
        }
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // The callbacks must be in place before the handle is opened, because opening already
        // reads through them. `this` comes back to them as `source`, so the object must keep its
        // address while the handle is open.
        if (mpg123_replace_reader_handle(m_handle, &TMpegDecoder::ReadBytes, &TMpegDecoder::SeekBytes,
                                         nullptr) != MPG123_OK ||
            mpg123_open_handle(m_handle, this) != MPG123_OK) {
            *error = std::string("not MPEG audio: ") + mpg123_strerror(m_handle);
            return false;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate < 1000 ||
            channels < 1 || channels > 2) {
            *error = std::string("MPEG audio without a usable format: ") + mpg123_strerror(m_handle);
            return false;
        }
        // The same rate and channels, always as 16-bit samples.
        mpg123_format_none(m_handle);
        if (mpg123_format(m_handle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
            *error = std::string("MPEG audio cannot be decoded to 16 bits: ") + mpg123_strerror(m_handle);
            return false;
        }
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        return true;
    }

    size_t Read(int16_t* out, size_t frames) override {
        const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
        size_t done = 0;
        while (done < frames) {
            size_t got = 0;
            // The library counts bytes while `out` advances in samples: in stereo, after 100
            // frames, writing goes on at out + 200 with (frames - 100) * 4 bytes still wanted.
            const int code = mpg123_read(m_handle, out + done * static_cast<size_t>(m_channels),
                                         (frames - done) * frameBytes, &got);
            // Counted before the code is examined, because the call that reports the end may also
            // have delivered samples.
            done += got / frameBytes;
            // A format change mid-stream (the rate of a later frame) is not followed.
            if (code != MPG123_OK || got == 0) break;
        }
        return done;
    }

    bool Seek(uint64_t frame) override {
        // The library's offsets are in frames, not bytes or single samples, so the number passes
        // unchanged; a negative result is an error.
        return mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

private:
    static ssize_t ReadBytes(void* source, void* target, size_t count) {
        // At the end of the bytes this returns 0, which the library takes as the end of the file.
        return static_cast<ssize_t>(static_cast<TMpegDecoder*>(source)->m_cursor.Read(target, count));
    }
    static off_t SeekBytes(void* source, off_t offset, int whence) {
        TByteCursor& cursor = static_cast<TMpegDecoder*>(source)->m_cursor;
        // Follows lseek: the new position from the start, or -1 when the cursor refused to move.
        return cursor.Seek(offset, whence) ? static_cast<off_t>(cursor.Tell()) : -1;
    }

    TByteCursor m_cursor;
    mpg123_handle* m_handle = nullptr;
};

}  // namespace

std::unique_ptr<TDecoder> OpenMpegDecoder(TSoundBytes bytes, std::string* error) {
    auto decoder = std::make_unique<TMpegDecoder>(std::move(bytes));
    if (!decoder->Open(error)) return nullptr;
    return decoder;
}

}  // namespace shim::bass
