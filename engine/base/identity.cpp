// SPDX-License-Identifier: MIT
#include "engine/base/identity.h"

#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <unistd.h>

#include "engine/base/format.h"

namespace QN50 {

namespace {

// Where the two characters of each id byte pair start: the first runs over 32 values from 'A', the
// second over at most 15 from 'a'. Stored cheat codes depend on these; they never change.
constexpr char kIdFirstBase = 'A';
constexpr char kIdSecondBase = 'a';

bool FirstHardwareAddress(uint8_t out[8]) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    int bestIndex = INT_MAX;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (entry->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6 || link->sll_ifindex >= bestIndex) continue;
        static const uint8_t kZero[6] = {};
        if (std::memcmp(link->sll_addr, kZero, 6) == 0) continue;
        bestIndex = link->sll_ifindex;
        std::memset(out, 0, 8);
        std::memcpy(out, link->sll_addr, 6);
    }
    freeifaddrs(list);
    return bestIndex != INT_MAX;
}

TString ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return TString();
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return TString();
    return TString(path, static_cast<int32_t>(slash - path + 1));
}

void* OpenLibrary(const TString& path) {
    return dlopen(path.CStr(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void GenerateGuid(uint8_t out[16]) {
    size_t filled = 0;
    while (filled < 16) {
        ssize_t n = getrandom(out + filled, 16 - filled, 0);
        if (n > 0) filled += static_cast<size_t>(n);
    }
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
    if (!FirstHardwareAddress(address)) {
        uint8_t guid[16];
        GenerateGuid(guid);
        std::memcpy(address, guid, 8);
    }
    return ComputerIdFromAddress(address);
}

TDllCollateHandler::TDllCollateHandler(void* library, TCollate collate)
    : m_library(library), m_collate(collate) {}

TDllCollateHandler::~TDllCollateHandler() {
    if (m_library) dlclose(m_library);
}

std::unique_ptr<TDllCollateHandler> CreateCollateHandler() {
    TString folder = ProgramFolder();
    if (folder.IsEmpty()) return nullptr;
    return CreateCollateHandler(folder);
}

std::unique_ptr<TDllCollateHandler> CreateCollateHandler(const TString& folder) {
    TString base = folder;
    if (base.NotEmpty() && base.CharAt(base.Length() - 1) != '/') base += "/";
    void* library = OpenLibrary(base + "kvlocale.so");
    if (!library) library = OpenLibrary(base + "assets/kvlocale.so");
    if (!library) return nullptr;
    auto collate = reinterpret_cast<TDllCollateHandler::TCollate>(dlsym(library, "kvCollate"));
    if (!collate) {
        dlclose(library);
        return nullptr;
    }
    return std::make_unique<TDllCollateHandler>(library, collate);
}

TCollateFunction ResolveLocaleCollation() {
    // Kept to the end of the process: comparisons may run until the very last moment.
    static TDllCollateHandler* handler = CreateCollateHandler().release();
    return handler ? handler->GetFunction() : nullptr;
}

}  // namespace QN50
