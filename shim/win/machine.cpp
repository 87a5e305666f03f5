// SPDX-License-Identifier: MIT
#include "shim/win/machine.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <unistd.h>

namespace shim {

// Takes the six-byte address of the interface with the lowest index, so the order of the list does
// not matter: with indexes 3 and then 2, the second overwrites the first. The last two bytes of
// `out` are zero, and `out` is left untouched when the result is false.
bool FirstHardwareAddress(uint8_t out[8]) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    int bestIndex = INT_MAX;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the
        // family.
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

bool ProcessMemory(uint64_t* current, uint64_t* peak) {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return false;
    // Values are collected here first, so the caller's variables change only when both were found.
    unsigned long long resident = 0, highWater = 0;
    int found = 0;
    char line[256];
    while (found < 2 && std::fgets(line, sizeof(line), status)) {
        // The blank in the pattern matches any run of tabs and spaces. "VmRSS:   2048 kB" gives
        // 2048, which becomes 2097152 bytes below.
        if (std::sscanf(line, "VmRSS: %llu kB", &resident) == 1) ++found;
        if (std::sscanf(line, "VmHWM: %llu kB", &highWater) == 1) ++found;
    }
    std::fclose(status);
    if (found < 2) return false;
    *current = resident * 1024;
    *peak = highWater * 1024;
    return true;
}

void FillRandom(uint8_t* out, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked for, so each round requests only what is
        // still lacking.
        const ssize_t n = getrandom(out + filled, size - filled, 0);
        if (n > 0) filled += static_cast<size_t>(n);
    }
}

std::string ProgramFolder() {
    char path[4096];
    // readlink adds no terminating zero; the byte held back leaves room for the one that strrchr
    // needs.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return std::string();
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    if (!slash) return std::string();
    // The added 1 keeps the slash: "/opt/game/run" gives "/opt/game/".
    return std::string(path, static_cast<size_t>(slash - path + 1));
}

// Blocks from 1 MiB up that the heap has no free room for get a mapping of their own, which goes
// back to the system as soon as it is freed.
void ReturnLargeBlocksToSystem() {
    // Setting the bound at all keeps the allocator from moving it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace shim
