// SPDX-License-Identifier: MIT
// Loads the input as a whole settings file: the XML reader, then every element stored as a setting, with
// the cheat lock watching the values that arrive.
#include <cstddef>
#include <cstdint>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "engine/files/settings_file.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (InstallCheatLock(), true);
    (void)installed;
    ClearConfig();
    RegisterMemoryFile("settings.xml", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    if (LoadSettingsFile("settings.xml")) {
        GetConfig("gamename");
        GetConfig("cheatmode");
    }
    return 0;
}
