// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>

#include "engine/base/string.h"
#include "engine/ui/text/font.h"

namespace QN50 {

// The vector fonts by file name, each read once per process. "__DEFAULT" is the font built into the
// program; a name that does not open, or whose font cannot lay out text, gives "fonts/default.mvec", and
// when that fails too, the built-in font. A file that opens but gives no font is said in the log, with the
// font used instead ("Font file %s cannot be used: %s. %s is used instead."). Fonts live until Clear
// (platform teardown); layouts hold plain pointers to them. Main thread only.
class TFontCache {
public:
    static constexpr const char* kDefaultName = "__DEFAULT";
    static constexpr const char* kDefaultFile = "fonts/default.mvec";

    // The process's cache.
    static TFontCache& Instance();

    // The font for a name, cached under that name; null (logged as "Font not found: %s") only when even
    // the built-in font is unusable.
    TFont* Get(const TString& name);
    // Deletes every font.
    void Clear();

    // A font read from a virtual path; null when the file does not open, is too large, or holds no usable
    // font.
    static std::unique_ptr<TFont> Load(const TString& path);
    // A new copy of the built-in font.
    static std::unique_ptr<TFont> LoadBuiltIn();

private:
    // Load, and why a file that opened gave no font (left empty when it gave one, or did not open).
    static std::unique_ptr<TFont> Read(const TString& path, TString& damage);

    std::map<TString, std::unique_ptr<TFont>> m_fonts;
    // A damaged "fonts/default.mvec" was said in the log.
    bool m_defaultDamageTold = false;
};

}  // namespace QN50
