// SPDX-License-Identifier: MIT
// Mounts the input as a pack archive and reads every member it gives, so that the directory reader, the
// bounds checks against the file and the member streams over the mapping all see hostile bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/files/file.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"

using namespace QN50;

namespace {

// One file, rewritten for every input: mounting the same path again keeps the pack list from growing.
char g_packPath[] = "/tmp/qn_fuzz_pack_XXXXXX";

const char* PackPath() {
    static bool made = [] {
        int fd = mkstemp(g_packPath);
        if (fd >= 0) close(fd);
        std::atexit([] { unlink(g_packPath); });
        return fd >= 0;
    }();
    return made ? g_packPath : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = PackPath();
    FILE* out = path ? std::fopen(path, "wb") : nullptr;
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    MountPack(TString("::") + path);
    TString cursor;
    char buffer[4096];
    while (FindNextFile("", cursor, true)) {
        TFile member;
        if (!member.Open(cursor, kFileRead)) continue;
        while (member.Read(buffer, sizeof(buffer)) > 0) {
        }
        member.Seek(-3, kSeekEnd);
        member.UngetChar();
        member.Read(buffer, 7);
    }
    ClearMemoryFiles();
    return 0;
}
