// SPDX-License-Identifier: MIT
// kvpack: builds a pack archive from a folder.
//
//   kvpack [--bad-magic] [--count=N] [--truncate=BYTES] [--offset-past-end] OUTPUT FOLDER
//
// Every file below FOLDER becomes a member named by its path below it. The options make broken packs for
// tests: a wrong magic, a declared entry count other than the real one, a file cut short, and a last member
// whose offset lies past the end of the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pack_writer.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: kvpack [--bad-magic] [--count=N] [--truncate=BYTES] [--offset-past-end] OUTPUT FOLDER\n");
    return 2;
}

bool ParseNumber(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    packtool::PackFaults faults;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        long long number = 0;
        if (std::strcmp(arg, "--bad-magic") == 0) {
            faults.badMagic = true;
        } else if (std::strcmp(arg, "--offset-past-end") == 0) {
            faults.offsetPastEnd = true;
        } else if (std::strncmp(arg, "--count=", 8) == 0 && ParseNumber(arg + 8, number)) {
            faults.declaredCount = number;
        } else if (std::strncmp(arg, "--truncate=", 11) == 0 && ParseNumber(arg + 11, number)) {
            faults.truncateAt = static_cast<size_t>(number);
        } else if (arg[0] == '-' && arg[1] == '-') {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return Usage();

    std::vector<packtool::PackMember> members;
    std::string pack;
    std::string error;
    if (!packtool::CollectFolder(positional[1], members, error) ||
        !packtool::BuildPack(members, faults, pack, error) ||
        !packtool::WriteFile(positional[0], pack, error)) {
        std::fprintf(stderr, "kvpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("kvpack: %zu members, %zu bytes -> %s\n", members.size(), pack.size(), positional[0].c_str());
    return 0;
}
