// SPDX-License-Identifier: MIT
// Reads the input as an ini file, looks up keys in sections its own lines name, and writes a value back:
// the reader's sections, keys, comments and byte-order mark, and the writer's replace-or-append rules.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "shim/win/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const std::string folder = "/tmp/qn_fuzz_ini_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        return folder + "/settings.ini";
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    shim::IniFile ini(path);
    // Section and key names taken from the input's own lines, so that they are found.
    std::string section = "Main";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.size() > 2 && line.front() == '[') section = std::string(line.substr(1, line.find(']') - 1));
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            const std::string key(line.substr(0, equals));
            ini.ReadString(section, key, " fallback ");
            ini.HasKey(section, key);
        }
        start = end + 1;
    }
    if (ini.IsReadable()) ini.WriteString(section, "fuzzkey", "value");
    std::remove(path.c_str());
    return 0;
}
