// SPDX-License-Identifier: MIT
#include "engine/sound/ogg_data_source.h"

#include <algorithm>
#include <string>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"
#include "shim/vorbis/vorbis_stream.h"

namespace QN50 {

// Decodes Ogg Vorbis sounds on demand. Create opens a source, and Open chooses where the
// compressed bytes come from: the open file, or a copy of it in memory. Both ways end in
// OpenDecoder, which has to succeed before Read returns data. Read turns byte positions into
// frames and keeps m_position in step with the decoder, so that reading straight on needs no seek.
// For short sounds, Create may drain the source into a TMemDataSource and return that instead.
struct TOggDataSource::TDecoder {
    shim::vorbis::TVorbisStream stream;
};

namespace {

// Sounds not streamed and shorter than this are kept decoded.
constexpr double kDecodeBelowSeconds = 2.0;

// The decoder's bytes from an engine file, which it owns.
class TFileInput final : public shim::vorbis::TInput {
public:
    explicit TFileInput(TFile* file) : m_file(file) {
        FileSeek(m_file, 0, kSeekEnd);
        m_size = static_cast<uint64_t>(std::max<int64_t>(0, FileTell(m_file)));
    }
    ~TFileInput() override { FileClose(m_file); }
    TFileInput(const TFileInput&) = delete;
    TFileInput& operator=(const TFileInput&) = delete;

    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* target, size_t count) override {
        // Every read seeks first, because the constructor leaves the file at its end and the
        // decoder may ask for any offset. An offset below m_size also fits the signed cast, as
        // m_size came from an int64_t.
        if (count == 0 || offset >= m_size || FileSeek(m_file, static_cast<int64_t>(offset), kSeekStart) != 0)
            return 0;
        return FileRead(m_file, target, count);
    }

private:
    TFile* m_file;
    uint64_t m_size = 0;
};

TOggDataSourceBuilder g_oggBuilder;

}  // namespace

TOggDataSource::TOggDataSource() = default;

// Defined here, where TDecoder is complete; the unique_ptr to it could not be destroyed from the
// header.
TOggDataSource::~TOggDataSource() = default;

bool TOggDataSource::Open(const TString& name, bool stream) {
    TFile* file = FileOpen(name, kFileRead);
    if (!file) file = FileOpen(name + ".ogg", kFileRead);
    if (!file) return false;
    // Set before the decoder opens, since the log lines of OpenDecoder and NoteDamage use it.
    m_name = name;
    // TFileInput takes over the file and closes it, so this path has no FileClose of its own.
    if (stream) return OpenDecoder(std::make_unique<TFileInput>(file));

    FileSeek(file, 0, kSeekEnd);
    const int64_t length = FileTell(file);
    FileSeek(file, 0, kSeekStart);
    if (length < 0 || static_cast<uint64_t>(length) > kMaxInMemoryBytes) {
        FileClose(file);
        Log(FormatString("OGG file too large to hold in memory: %s", name));
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(length));
    // Shrinks to what was really read, so a short read does not hand the decoder a tail of zero
    // bytes.
    data.resize(FileRead(file, data.data(), data.size()));
    FileClose(file);
    return OpenMemory(std::move(data));
}

bool TOggDataSource::OpenMemory(std::vector<uint8_t> file) {
    return OpenDecoder(std::make_unique<shim::vorbis::TMemoryInput>(
        std::make_shared<const std::vector<uint8_t>>(std::move(file))));
}

bool TOggDataSource::OpenDecoder(std::unique_ptr<shim::vorbis::TInput> input) {
    m_decoder = std::make_unique<TDecoder>();
    // Stays 0 until every check below has passed, so a failed open reports no data.
    m_byteLength = 0;
    m_position = 0;
    m_damageLogged = false;
    std::string reason;
    shim::vorbis::TVorbisStream& stream = m_decoder->stream;
    if (!stream.Open(std::move(input), &reason)) {
        m_decoder.reset();
        Log(FormatString("OGG file could not be opened (%s): %s", TString(reason.c_str()), m_name));
        return false;
    }
    const auto rate = static_cast<uint32_t>(stream.Rate());
    if (rate < kMinOggRate || rate > kMaxOggRate) {
        // Logged before the reset, because stream refers into m_decoder.
        Log(FormatString("OGG file has an unsupported sample rate: %d Hz", stream.Rate()));
        m_decoder.reset();
        return false;
    }
    // Two bytes for each 16-bit sample: 3 s of 44100 Hz stereo are 132300 * 2 * 2 = 529200 bytes.
    const uint64_t bytes = stream.Frames() * static_cast<uint64_t>(stream.Channels()) * 2;
    // Play positions are 32-bit byte offsets.
    if (bytes > UINT32_MAX) {
        Log("OGG file is too long to play");
        m_decoder.reset();
        return false;
    }
    m_rate = rate;
    m_channels = static_cast<uint32_t>(stream.Channels());
    m_seconds = static_cast<double>(stream.Frames()) / rate;
    m_byteLength = bytes;
    NoteDamage();
    return true;
}

void TOggDataSource::NoteDamage() {
    if (m_damageLogged || !m_decoder || !m_decoder->stream.Damaged()) return;
    m_damageLogged = true;
    Log(FormatString("OGG file is damaged; its damaged parts are skipped: %s", m_name));
}

uint32_t TOggDataSource::Read(void* destination, uint32_t position, uint32_t count) {
    if (!m_decoder) return 0;
    shim::vorbis::TVorbisStream& stream = m_decoder->stream;
    const uint32_t frameBytes = m_channels * 2;
    if (position != m_position) {
        if (!stream.Seek(position / frameBytes)) return 0;
        // A position inside a frame goes back to the frame's start: in stereo, 1001 / 4 = 250, so
        // reading begins at byte 1000.
        m_position = position / frameBytes * frameBytes;
    }
    // Only whole frames are read: a count of 4097 in stereo asks for 1024 frames, 4096 bytes, and
    // a count below one frame gives 0.
    const size_t got = stream.Read(static_cast<int16_t*>(destination), count / frameBytes);
    NoteDamage();
    const auto bytes = static_cast<uint32_t>(got * frameBytes);
    m_position += bytes;
    return bytes;
}

TSoundDataSourcePtr TOggDataSourceBuilder::Create(const TString& name, bool stream) {
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(name, stream)) return nullptr;
    if (!stream && (ogg->GetSeconds() < kDecodeBelowSeconds || GetConfigBool("keepogguncompressed"))) {
        // The limit here is on the decoded size. The copy is filled inside its constructor, so the
        // decoder and the compressed bytes are released on return.
        if (ogg->GetByteLength() <= kMaxInMemoryBytes) return std::make_shared<TMemDataSource>(*ogg);
        Log(FormatString("OGG file too long to keep decoded, decoded as it plays: %s", name));
    }
    return ogg;
}

void RegisterOggDataSourceBuilder() {
    TSoundDataSourceBuilder::Register("ogg", &g_oggBuilder);
}

}  // namespace QN50
