// SPDX-License-Identifier: MIT
// Reads the input as a string file (plain or compressed) and fetches a few labels with arguments.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/ui/text/string_table.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterMemoryFile("fuzz.xml", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    TStringTable table;
    table.SetQuiet(true);
    if (table.Load("fuzz.xml")) {
        for (const char* label : {"a", "b", "title", "%%"})
            table.GetString(label, "%a%", "%%", "x", "%b", "");
        TStringTable::TEntries entries;
        table.GetFlashLabels(entries);
    }
    return 0;
}
