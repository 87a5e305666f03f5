// SPDX-License-Identifier: MIT
// Text from a score file or a score server: whatever the guard lets through, TinyXML must read no deeper
// than the guard allowed (deeper nesting is what exhausts the parser's stack).
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/services/xml_guard.h"

namespace {

constexpr int kMaxDepth = 8;

int DocumentDepth(const TiXmlNode* root) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (const TiXmlElement* child = node->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!QN50::XmlIsPlainAndShallow(text.c_str(), text.size(), kMaxDepth)) return 0;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (DocumentDepth(&document) > kMaxDepth) std::abort();
    return 0;
}
