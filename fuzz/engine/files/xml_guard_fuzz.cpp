// SPDX-License-Identifier: MIT
// The nesting checks against TinyXML itself. Whatever the strict check lets through (score files, score
// server replies), TinyXML must read no deeper than it allowed; and on any text, the nesting the guard says
// TinyXML's parser reaches must be the depth of the tree TinyXML builds, in every encoding (deeper nesting is
// what exhausts the parser's stack).
#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/xml_guard.h"

namespace {

constexpr int kPlainDepth = 8;
// Deep enough for the fuzzer to build nesting, shallow enough to parse safely when the guard is wrong.
constexpr int kParseDepth = 64;

int DocumentDepth(const TiXmlNode* root) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
            if (child->ToElement()) pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string padded = text.substr(0, text.find('\0'));
    padded.append(QN50::kXmlParsePadding, '\0');
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
        const int depth = QN50::TinyXmlNestingDepth(padded.c_str(), encoding, kParseDepth);
        if (depth > kParseDepth) continue;
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, encoding);
        if (DocumentDepth(&document) != depth) std::abort();
    }

    if (!QN50::XmlIsPlainAndShallow(text.c_str(), text.size(), kPlainDepth)) return 0;
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (DocumentDepth(&document) > kPlainDepth) std::abort();
    return 0;
}
