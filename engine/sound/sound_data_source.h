// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"

namespace QN50 {

// Decoded sound as signed 16-bit little-endian PCM, channels interleaved, read at byte positions. A
// source is read by one thread at a time (its streaming buffer, under the buffer's lock).
class TSoundDataSource {
public:
    virtual ~TSoundDataSource();
    // Copies up to `count` bytes from byte `position` into destination; fewer at the end of the data or
    // where the data cannot be decoded, 0 past the end.
    virtual uint32_t Read(void* destination, uint32_t position, uint32_t count) = 0;
    virtual uint64_t GetByteLength() const = 0;
    virtual uint32_t GetRate() const = 0;
    virtual uint32_t GetChannels() const = 0;
    virtual double GetSeconds() const = 0;
};

using TSoundDataSourcePtr = std::shared_ptr<TSoundDataSource>;

// Makes the sources of one kind of sound file. Builders are static objects; the registry only points to
// them.
class TSoundDataSourceBuilder {
public:
    // The source of a file (streamed from the file, or held in memory), empty when it cannot be made.
    virtual TSoundDataSourcePtr Create(const TString& name, bool stream) = 0;
    virtual ~TSoundDataSourceBuilder();

    // Registers a builder for an extension without its dot, compared exactly (case matters); replaces an
    // earlier one. Called while the platform starts, before any sound loads.
    static void Register(const TString& extension, TSoundDataSourceBuilder* builder);
};

// The source of a sound file: the builder of the name's extension makes it; a name without a registered
// extension is tried with each registered extension appended, in the registry's order, and the first that
// names an existing file chooses the builder (which is given the name as it is). Empty when no builder fits
// or the builder fails.
TSoundDataSourcePtr CreateSoundDataSource(const TString& name, bool stream);

// A sound decoded completely into memory.
class TMemDataSource : public TSoundDataSource {
public:
    // Decodes all of `source`. A source that gives fewer bytes than it announced (a damaged file) leaves
    // the copy that much shorter.
    explicit TMemDataSource(TSoundDataSource& source);
    ~TMemDataSource() override;

    uint32_t Read(void* destination, uint32_t position, uint32_t count) override;
    uint64_t GetByteLength() const override { return m_length; }
    uint32_t GetRate() const override { return m_rate; }
    uint32_t GetChannels() const override { return m_channels; }
    double GetSeconds() const override { return m_seconds; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_length = 0;
    uint32_t m_channels = 0;
    uint32_t m_rate = 0;
    double m_seconds = 0.0;
};

}  // namespace QN50
