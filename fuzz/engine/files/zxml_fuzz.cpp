// SPDX-License-Identifier: MIT
// Loads the input as an XML file through the engine: plain text or the compressed container, whose sizes
// come straight from the input.
#include <cstddef>
#include <cstdint>

#include "engine/files/file_system.h"
#include "engine/files/xml_file.h"

using namespace QN50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterMemoryFile("fuzz.xml", size > 0 ? data : reinterpret_cast<const uint8_t*>(""), size);
    TiXmlDocument document;
    if (XmlLoadFile(document, "fuzz.xml")) XmlSaveToString(document);
    return 0;
}
