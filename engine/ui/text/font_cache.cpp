// SPDX-License-Identifier: MIT
#include "engine/ui/text/font_cache.h"

#include <cstddef>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/startup_phase.h"
#include "engine/files/file.h"

namespace QN50 {

// The built-in font's image, made from DejaVu Sans by mkmvec at build time.
extern const unsigned char kBuiltInFont[];
extern const size_t kBuiltInFontSize;

TFontCache& TFontCache::Instance() {
    static TFontCache cache;
    return cache;
}

std::unique_ptr<TFont> TFontCache::Load(const TString& path) {
    TFile file;
    if (!file.Open(path, kFileRead)) return nullptr;
    const int64_t length = file.Length();
    if (length <= 0 || static_cast<uint64_t>(length) > TFont::kMaxFileBytes) return nullptr;
    std::vector<uint8_t> image(static_cast<size_t>(length));
    if (file.Read(image.data(), image.size()) != image.size()) return nullptr;
    auto font = std::make_unique<TFont>();
    if (!font->Parse(std::move(image)) || !font->IsUsable()) return nullptr;
    return font;
}

std::unique_ptr<TFont> TFontCache::LoadBuiltIn() {
    auto font = std::make_unique<TFont>();
    if (!font->Parse(std::vector<uint8_t>(kBuiltInFont, kBuiltInFont + kBuiltInFontSize)) ||
        !font->IsUsable()) {
        return nullptr;
    }
    return font;
}

TFont* TFontCache::Get(const TString& name) {
    auto it = m_fonts.find(name);
    if (it != m_fonts.end()) return it->second.get();

    TStartupPhase phase(TStartupPhaseId::kFonts);
    std::unique_ptr<TFont> font;
    if (name != TString(kDefaultName)) {
        font = Load(name);
        if (!font) font = Load(kDefaultFile);
    }
    if (!font) font = LoadBuiltIn();
    if (!font) Log(FormatString("Font not found: %s", name));
    TFont* result = font.get();
    m_fonts[name] = std::move(font);
    return result;
}

void TFontCache::Clear() {
    m_fonts.clear();
}

}  // namespace QN50
