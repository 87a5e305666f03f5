// SPDX-License-Identifier: MIT
#include "engine/ui/text/font_cache.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/base/format.h"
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
    TString damage;
    return Read(path, damage);
}

// damage stays empty when the file does not open and is set when an opened file fails; Get relies
// on that difference to report a damaged file but not an absent one.
std::unique_ptr<TFont> TFontCache::Read(const TString& path, TString& damage) {
    TFile file;
    if (!file.Open(path, kFileRead)) return nullptr;
    const int64_t length = file.Length();
    if (length <= 0) {
        damage = "it is empty";
        return nullptr;
    }
    // Checked before the buffer is allocated, so a huge file costs no memory. The length is
    // positive here, so the cast to unsigned cannot wrap.
    if (static_cast<uint64_t>(length) > TFont::kMaxFileBytes) {
        damage = FormatString("it is larger than %d MB", static_cast<int>(TFont::kMaxFileBytes >> 20));
        return nullptr;
    }
    std::vector<uint8_t> image(static_cast<size_t>(length));
    if (file.Read(image.data(), image.size()) != image.size()) {
        damage = "it cannot be read whole";
        return nullptr;
    }
    // Tested before the move below gives the bytes away; it only picks the wording of the message.
    const bool vectorFont = image.size() >= 4 && std::memcmp(image.data(), "MVC4", 4) == 0;
    auto font = std::make_unique<TFont>();
    if (!font->Parse(std::move(image))) {
        damage = vectorFont ? "its glyph table is damaged" : "it is no vector font";
        return nullptr;
    }
    if (!font->IsUsable()) {
        damage = "its glyphs have no height";
        return nullptr;
    }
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
    // A stored null is a hit too: a name that found no font is neither retried nor logged again
    // until Clear.
    if (it != m_fonts.end()) return it->second.get();

    TStartupPhase phase(TStartupPhaseId::kFonts);
    std::unique_ptr<TFont> font;
    if (name != TString(kDefaultName)) {
        TString damage;
        font = Read(name, damage);
        // If the default file itself was asked for, it has just been read: its damage counts as
        // the default's and the second read is skipped.
        const bool isDefault = name == TString(kDefaultFile);
        TString defaultDamage = isDefault ? damage : TString();
        if (!font && !isDefault) font = Read(kDefaultFile, defaultDamage);
        // A damaged default is said once, however many names fall back to it.
        if (defaultDamage.NotEmpty() && !m_defaultDamageTold) {
            Log(FormatString("Font file %s cannot be used: %s. The built-in font is used instead.",
                             kDefaultFile, defaultDamage));
            m_defaultDamageTold = true;
        }
        if (damage.NotEmpty() && !isDefault) {
            Log(FormatString("Font file %s cannot be used: %s. %s is used instead.", name, damage,
                             font ? kDefaultFile : "The built-in font"));
        }
    }
    if (!font) font = LoadBuiltIn();
    if (!font) Log(FormatString("Font not found: %s", name));
    TFont* result = font.get();
    // The fallback is stored under the requested name, so two missing names each own a separate
    // copy of the default font.
    m_fonts[name] = std::move(font);
    return result;
}

// Pointers handed out by Get dangle after this. Resetting the flag lets a damaged default be
// logged again.
void TFontCache::Clear() {
    m_fonts.clear();
    m_defaultDamageTold = false;
}

}  // namespace QN50
