// SPDX-License-Identifier: MIT
#include "engine/sound/ogg_data_source.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/base/settings.h"
#include "engine/files/file.h"

namespace QN50 {

struct TOggDataSource::TDecoder {
    OggVorbis_File file{};
    bool open = false;
    ~TDecoder() {
        if (open) ov_clear(&file);
    }
};

namespace {

// Sounds not streamed and shorter than this are kept decoded.
constexpr double kDecodeBelowSeconds = 2.0;

// vorbisfile over an engine file, which the decoder owns once it is open.
size_t ReadFromFile(void* buffer, size_t size, size_t count, void* source) {
    if (size == 0 || count == 0) return 0;
    count = std::min(count, SIZE_MAX / size);
    auto* file = static_cast<TFile*>(source);
    const size_t got = FileRead(file, buffer, size * count);
    // Whole elements only: a partial one is read again next time.
    const size_t partial = got % size;
    if (partial > 0) FileSeek(file, -static_cast<int64_t>(partial), kSeekCurrent);
    return got / size;
}

int SeekInFile(void* source, ogg_int64_t offset, int whence) {
    int origin;
    switch (whence) {
        case SEEK_SET: origin = kSeekStart; break;
        case SEEK_CUR: origin = kSeekCurrent; break;
        case SEEK_END: origin = kSeekEnd; break;
        default: return -1;
    }
    return FileSeek(static_cast<TFile*>(source), offset, origin);
}

int CloseFile(void* source) {
    FileClose(static_cast<TFile*>(source));
    return 0;
}

long TellFile(void* source) {
    return static_cast<long>(FileTell(static_cast<TFile*>(source)));
}

const ov_callbacks kFileCallbacks = {ReadFromFile, SeekInFile, CloseFile, TellFile};

// vorbisfile over a compressed file held in memory, which the decoder owns once it is open.
struct TMemoryBlock {
    std::vector<uint8_t> data;
    size_t position = 0;
};

size_t ReadFromMemory(void* buffer, size_t size, size_t count, void* source) {
    auto* block = static_cast<TMemoryBlock*>(source);
    if (size == 0 || count == 0) return 0;
    const size_t left = block->data.size() - block->position;
    const size_t elements = std::min(count, left / size);
    std::copy_n(block->data.data() + block->position, elements * size, static_cast<uint8_t*>(buffer));
    block->position += elements * size;
    return elements;
}

int SeekInMemory(void* source, ogg_int64_t offset, int whence) {
    auto* block = static_cast<TMemoryBlock*>(source);
    const auto size = static_cast<ogg_int64_t>(block->data.size());
    ogg_int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<ogg_int64_t>(block->position); break;
        case SEEK_END: base = size; break;
        default: return -1;
    }
    // Offsets come from the decoder, which reads them from the file: keep the sum from overflowing.
    const ogg_int64_t target = offset < -base ? 0 : offset > size - base ? size : base + offset;
    block->position = static_cast<size_t>(target);
    return 0;
}

int CloseMemory(void* source) {
    delete static_cast<TMemoryBlock*>(source);
    return 0;
}

long TellMemory(void* source) {
    return static_cast<long>(static_cast<TMemoryBlock*>(source)->position);
}

const ov_callbacks kMemoryCallbacks = {ReadFromMemory, SeekInMemory, CloseMemory, TellMemory};

TOggDataSourceBuilder g_oggBuilder;

}  // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() = default;

bool TOggDataSource::Open(const TString& name, bool stream) {
    TFile* file = FileOpen(name, kFileRead);
    if (!file) file = FileOpen(name + ".ogg", kFileRead);
    if (!file) return false;
    if (stream) return OpenDecoder(file, &kFileCallbacks);

    FileSeek(file, 0, kSeekEnd);
    const int64_t length = FileTell(file);
    FileSeek(file, 0, kSeekStart);
    if (length < 0 || static_cast<uint64_t>(length) > kMaxInMemoryBytes) {
        FileClose(file);
        Log(FormatString("OGG file too large to hold in memory: %s", name));
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(length));
    data.resize(FileRead(file, data.data(), data.size()));
    FileClose(file);
    return OpenMemory(std::move(data));
}

bool TOggDataSource::OpenMemory(std::vector<uint8_t> file) {
    return OpenDecoder(new TMemoryBlock{std::move(file)}, &kMemoryCallbacks);
}

bool TOggDataSource::OpenDecoder(void* dataSource, const void* callbackTable) {
    const auto& callbacks = *static_cast<const ov_callbacks*>(callbackTable);
    m_decoder = std::make_unique<TDecoder>();
    m_byteLength = 0;
    m_position = 0;
    // A failed open leaves the data source to its owner.
    if (ov_open_callbacks(dataSource, &m_decoder->file, nullptr, 0, callbacks) < 0) {
        callbacks.close_func(dataSource);
        m_decoder.reset();
        Log("OGG file could not be opened");
        return false;
    }
    m_decoder->open = true;
    const vorbis_info* info = ov_info(&m_decoder->file, -1);
    const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, -1);
    if (!info || info->channels < 1 || samples < 0) {
        m_decoder.reset();
        Log("OGG file could not be opened");
        return false;
    }
    if (info->rate < kMinOggRate || info->rate > kMaxOggRate) {
        Log(FormatString("OGG file has an unsupported sample rate: %d Hz", static_cast<int>(info->rate)));
        m_decoder.reset();
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(samples) * static_cast<uint64_t>(info->channels) * 2;
    // Play positions are 32-bit byte offsets.
    if (bytes > UINT32_MAX) {
        Log("OGG file is too long to play");
        m_decoder.reset();
        return false;
    }
    m_rate = static_cast<uint32_t>(info->rate);
    m_channels = static_cast<uint32_t>(info->channels);
    m_seconds = std::max(0.0, ov_time_total(&m_decoder->file, -1));
    m_byteLength = bytes;
    // Opening leaves the decoder at the first sample; a seek is made only when a read asks for another
    // position (a loop or a restart).
    return true;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t position, uint32_t count) {
    if (!m_decoder) return 0;
    const uint32_t frameBytes = m_channels * 2;
    if (position != m_position) {
        if (ov_pcm_seek(&m_decoder->file, position / frameBytes) != 0) return 0;
        m_position = position / frameBytes * frameBytes;
    }
    auto* out = static_cast<char*>(destination);
    uint32_t got = 0;
    while (got < count) {
        int link = 0;
        const int want = static_cast<int>(std::min<uint32_t>(count - got, 1u << 20));
        const long n = ov_read(&m_decoder->file, out + got, want, 0, 2, 1, &link);
        // A hole is a damaged stretch that was skipped: decoding goes on after it.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        got += static_cast<uint32_t>(n);
    }
    m_position += got;
    return got;
}

TSoundDataSourcePtr TOggDataSourceBuilder::Create(const TString& name, bool stream) {
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(name, stream)) return nullptr;
    if (!stream && (ogg->GetSeconds() < kDecodeBelowSeconds || GetConfigBool("keepogguncompressed"))) {
        if (ogg->GetByteLength() <= kMaxInMemoryBytes) return std::make_shared<TMemDataSource>(*ogg);
        Log(FormatString("OGG file too long to keep decoded, decoded as it plays: %s", name));
    }
    return ogg;
}

void RegisterOggDataSourceBuilder() {
    TSoundDataSourceBuilder::Register("ogg", &g_oggBuilder);
}

}  // namespace QN50
