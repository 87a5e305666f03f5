// SPDX-License-Identifier: MIT
#include "engine/base/identity.h"

#include <cstring>
#include <utility>

#include "engine/base/format.h"
#include "shim/win/machine.h"

namespace QN50 {

namespace {

// Where the two characters of each id byte pair start: the first runs over 32 values from 'A', the
// second over at most 15 from 'a'. Stored cheat codes depend on these; they never change.
constexpr char kIdFirstBase = 'A';
constexpr char kIdSecondBase = 'a';

bool OpenLibrary(shim::Library& library, const TString& path) {
    return library.Open(path.CStr());
}

}  // namespace

void GenerateGuid(uint8_t out[16]) {
    shim::FillRandom(out, 16);
    out[6] = static_cast<uint8_t>((out[6] & 0x0F) | 0x40);  // version 4: random
    out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);  // the standard variant
}

TString GenerateGuidString() {
    uint8_t guid[16];
    GenerateGuid(guid);
    uint32_t words[4];
    for (int w = 0; w < 4; ++w) {
        const uint8_t* b = guid + w * 4;
        words[w] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    return FormatString("%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
}

TString ComputerIdFromAddress(const uint8_t address[8]) {
    uint8_t bytes[8];
    std::memcpy(bytes, address, 8);
    bytes[6] = bytes[3];
    bytes[7] = bytes[4];
    char id[17];
    for (int i = 0; i < 8; ++i) {
        uint8_t x = static_cast<uint8_t>(bytes[i] ^ bytes[(i + 1) % 8]);
        id[i * 2] = static_cast<char>(kIdFirstBase + (x & 0x1F));
        id[i * 2 + 1] = static_cast<char>(kIdSecondBase + (x >> 5) + i);
    }
    id[16] = '\0';
    return TString(id);
}

TString GetComputerId() {
    uint8_t address[8];
    if (!shim::FirstHardwareAddress(address)) {
        uint8_t guid[16];
        GenerateGuid(guid);
        std::memcpy(address, guid, 8);
    }
    return ComputerIdFromAddress(address);
}

TDllCollateHandler::TDllCollateHandler(shim::Library library, TCollate collate)
    : m_library(std::move(library)), m_collate(collate) {}

TDllCollateHandler::~TDllCollateHandler() = default;

std::unique_ptr<TDllCollateHandler> CreateCollateHandler() {
    const TString folder(shim::ProgramFolder().c_str());
    if (folder.IsEmpty()) return nullptr;
    return CreateCollateHandler(folder);
}

std::unique_ptr<TDllCollateHandler> CreateCollateHandler(const TString& folder) {
    TString base = folder;
    if (base.NotEmpty() && base.CharAt(base.Length() - 1) != '/') base += "/";
    shim::Library library;
    if (!OpenLibrary(library, base + "kvlocale.so") && !OpenLibrary(library, base + "assets/kvlocale.so")) {
        return nullptr;
    }
    auto collate = library.Function<TDllCollateHandler::TCollate>("kvCollate");
    if (!collate) return nullptr;  // the library is unloaded with its holder
    return std::make_unique<TDllCollateHandler>(std::move(library), collate);
}

TCollateFunction ResolveLocaleCollation() {
    // Kept to the end of the process: comparisons may run until the very last moment.
    static TDllCollateHandler* handler = CreateCollateHandler().release();
    return handler ? handler->GetFunction() : nullptr;
}

}  // namespace QN50
