// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "shim/win/library.h"

namespace QN50 {

// A new random GUID (version 4), 16 bytes.
void GenerateGuid(uint8_t out[16]);
// A new GUID as 32 lower-case hexadecimal digits: its four 32-bit words in memory order, each read
// little-endian and printed "%08x".
TString GenerateGuidString();

// The 16-character identity of this computer, taken from the hardware address of its first network
// interface (the lowest interface number that has a 6-byte address and is not the loopback); without
// one, from a new GUID, so that it then differs from run to run.
TString GetComputerId();
// The derivation behind GetComputerId from an 8-byte hardware-address field (a 6-byte address followed
// by two zero bytes): always 16 printable characters, the same for the same address.
TString ComputerIdFromAddress(const uint8_t address[8]);

// Locale collation from the optional library "kvlocale.so" (beside the program, else in its "assets/"
// folder) and its export "kvCollate": a three-way comparison of two zero-terminated UTF-8 texts.
class TDllCollateHandler {
public:
    using TCollate = int (*)(const char* a, const char* b);

    // Keeps the library loaded while the handler lives.
    TDllCollateHandler(shim::Library library, TCollate collate);
    virtual ~TDllCollateHandler();

    TDllCollateHandler(const TDllCollateHandler&) = delete;
    TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;

    int Collate(const char* a, const char* b) const { return m_collate(a, b); }
    TCollate GetFunction() const { return m_collate; }

private:
    shim::Library m_library;
    TCollate m_collate;
};

// Loads the library from the program's folder (see TDllCollateHandler). Null when it is missing or lacks
// the export; a library without the export is unloaded again.
std::unique_ptr<TDllCollateHandler> CreateCollateHandler();
// The same from the given folder ("/" is added when it lacks one).
std::unique_ptr<TDllCollateHandler> CreateCollateHandler(const TString& folder);

// The resolver TString comparisons start with (SetCollateResolver): at the first comparison of the
// process it looks for the library beside the program once, and returns its "kvCollate", which from then
// on decides every comparison (the case flag is then ignored), or null for the built-in order. The library
// stays loaded to the end of the process.
TCollateFunction ResolveLocaleCollation();

}  // namespace QN50
