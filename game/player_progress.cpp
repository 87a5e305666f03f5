// SPDX-License-Identifier: MIT
#include "game/player_progress.h"

#include "engine/base/format.h"
#include "game/vp/prefs.h"

using namespace QN50;

namespace {

// Stores two lists as runs of numbered preference values and reads them back. Save and Load build
// their keys with the same helper ("KeyItem" and 0 give "KeyItem0"), so the two must change
// together. No count is stored: Save numbers each list from 0 without gaps, and Load counts up
// until a value fails.
TString Numbered(const char* key, int number) {
    return FormatString("%s%d", key, number);
}

}  // namespace

void CPlayerProgress::SetKeyItem(const TString& name, const TString& texture) {
    m_keyItems[name] = texture;
}

void CPlayerProgress::Clear() {
    m_keyItems.clear();
}

void CPlayerProgress::Save(vpIPrefsDB& prefs, int user) const {
    int i = 0;
    for (const auto& [name, texture] : m_keyItems) {
        prefs.SetString(Numbered("KeyItem", i), name, user, true);
        prefs.SetString(Numbered("KeyTexture", i), texture, user, true);
        ++i;
    }
    int j = 0;
    for (const TString& entry : m_solved) prefs.SetString(Numbered("solved", j++), entry, user, true);
}

void CPlayerProgress::Load(vpIPrefsDB& prefs, int user) {
    for (int i = 0;; ++i) {
        const TString name = prefs.GetString(Numbered("KeyItem", i), TString(), user);
        const TString texture = prefs.GetString(Numbered("KeyTexture", i), TString(), user);
        // Tested before the insertion, so half a pair is not added. A stored item replaces the
        // texture of one already in memory under the same name.
        if (name.IsEmpty() || texture.IsEmpty()) break;
        m_keyItems[name] = texture;
    }
    m_solved.clear();
    for (int j = 0;; ++j) {
        const TString entry = prefs.GetString(Numbered("solved", j), TString(), user);
        if (entry.IsEmpty()) break;
        m_solved.push_back(entry);
    }
}
