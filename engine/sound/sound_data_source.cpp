// SPDX-License-Identifier: MIT
#include "engine/sound/sound_data_source.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "engine/files/file_system.h"

namespace QN50 {

namespace {

// Extension to builder, in the order extensions are tried for names without one.
std::map<std::string, TSoundDataSourceBuilder*>& Builders() {
    // Built on the first call, so it exists whenever a builder registers. The map sorts by key:
    // "ogg" is tried before "spx", whatever the order of registration.
    static std::map<std::string, TSoundDataSourceBuilder*> builders;
    return builders;
}

}  // namespace

TSoundDataSource::~TSoundDataSource() = default;

TSoundDataSourceBuilder::~TSoundDataSourceBuilder() = default;

void TSoundDataSourceBuilder::Register(const TString& extension, TSoundDataSourceBuilder* builder) {
    Builders()[extension.CStr()] = builder;
}

TSoundDataSourcePtr CreateSoundDataSource(const TString& name, bool stream) {
    const std::string text = name.CStr();
    // The last dot may belong to a folder: "v1.2/theme" gives "2/theme", which matches no builder,
    // and the loop below takes over.
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        auto found = Builders().find(text.substr(dot + 1));
        if (found != Builders().end() && found->second) return found->second->Create(name, stream);
    }
    for (const auto& [extension, builder] : Builders()) {
        // The builder gets the name without the extension and must find the file itself, as
        // TOggDataSource::Open does by adding ".ogg".
        if (builder && FileExists(name + "." + extension.c_str())) return builder->Create(name, stream);
    }
    return nullptr;
}

TMemDataSource::TMemDataSource(TSoundDataSource& source)
    : m_channels(source.GetChannels()), m_rate(source.GetRate()), m_seconds(source.GetSeconds()) {
    const uint64_t announced = std::min<uint64_t>(source.GetByteLength(), UINT32_MAX);
    if (announced == 0) return;
    // When memory runs out, m_length stays 0 and Read returns 0, instead of an exception leaving
    // the load.
    m_data.reset(new (std::nothrow) uint8_t[announced]);
    if (!m_data) return;
    // Only what was really decoded counts: a short read leaves no unwritten bytes to be played.
    m_length = std::min(source.Read(m_data.get(), 0, static_cast<uint32_t>(announced)),
                        static_cast<uint32_t>(announced));
}

TMemDataSource::~TMemDataSource() = default;

uint32_t TMemDataSource::Read(void* destination, uint32_t position, uint32_t count) {
    // Checked first, so the subtraction below cannot wrap. With 1000 bytes held, a read of 400 at
    // 900 gives 100.
    if (position >= m_length) return 0;
    const uint32_t n = std::min(count, m_length - position);
    std::memcpy(destination, m_data.get() + position, n);
    return n;
}

}  // namespace QN50
