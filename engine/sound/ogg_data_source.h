// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound/sound_data_source.h"

namespace shim::vorbis {
class TInput;
}

namespace QN50 {

// Limits on what an Ogg Vorbis file may ask for: a sound decoded into memory, and the compressed copy of
// a file held in memory, stay within kMaxInMemoryBytes; sample rates outside kMinOggRate..kMaxOggRate are
// refused.
constexpr uint64_t kMaxInMemoryBytes = 64u << 20;
constexpr uint32_t kMinOggRate = 8000;
constexpr uint32_t kMaxOggRate = 192000;

// An Ogg Vorbis sound, decoded on demand: streamed from its file, or from a compressed copy of the file
// held in memory.
class TOggDataSource : public TSoundDataSource {
public:
    TOggDataSource();
    ~TOggDataSource() override;
    TOggDataSource(const TOggDataSource&) = delete;
    TOggDataSource& operator=(const TOggDataSource&) = delete;

    // A damaged stretch in the middle of the stream is skipped (logged once per source); reading goes on
    // after it.
    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetByteLength() const override { return m_byteLength; }
    uint32_t GetRate() const override { return m_rate; }
    uint32_t GetChannels() const override { return m_channels; }
    double GetSeconds() const override { return m_seconds; }

    // Opens the file under the name, else the name + ".ogg" (false without a log line when neither
    // exists): streamed from the file, or read into memory and decoded from there. A file that does not
    // decode logs "OGG file could not be opened" with the reason; a damaged one that does logs that it
    // is damaged.
    virtual bool Open(const TString& name, bool stream);
    // Opens a compressed file held in memory (the source keeps the bytes).
    bool OpenMemory(std::vector<uint8_t> file);

private:
    struct TDecoder;
    // Opens the decoder over the file's bytes.
    bool OpenDecoder(std::unique_ptr<shim::vorbis::TInput> input);
    // One log line the first time damage is met.
    void NoteDamage();

    uint32_t m_rate = 0;
    uint32_t m_channels = 0;
    double m_seconds = 0.0;
    uint64_t m_byteLength = 0;
    std::unique_ptr<TDecoder> m_decoder;
    uint32_t m_position = 0;
    TString m_name;
    bool m_damageLogged = false;
};

// Makes the Ogg Vorbis sources of ".ogg" files. Sounds not streamed that are shorter than 2 s, and every
// sound not streamed while the setting "keepogguncompressed" is on, are decoded into memory once (up to
// kMaxInMemoryBytes; a longer one stays compressed in memory).
class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    TSoundDataSourcePtr Create(const TString& name, bool stream) override;
};

// Makes the Ogg Vorbis source known for ".ogg" sound files. Called once while the platform starts.
void RegisterOggDataSourceBuilder();

}  // namespace QN50
