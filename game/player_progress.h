// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <vector>

#include "engine/base/string.h"

class vpIPrefsDB;

// The current player's key items (item name -> texture asset name, in name order) and solved-puzzle
// entries, moved between memory and the player's values in the preferences database: "KeyItem" and
// "KeyTexture" followed by a number, and "solved" followed by a number, from 0. A stored sequence ends at the
// first missing or empty value (for key items, when either of the pair is). Values under higher numbers
// from an earlier, longer save stay in the database. Main thread only.
class CPlayerProgress {
public:
    // A second item of the same name replaces the texture.
    void SetKeyItem(const QN50::TString& name, const QN50::TString& texture);
    // Empties the key items; the solved entries stay until loading replaces them.
    void Clear();
    // Every write committed at once.
    void Save(vpIPrefsDB& prefs, int user) const;
    // Adds the stored key items to those in memory, and replaces the solved entries.
    void Load(vpIPrefsDB& prefs, int user);

    const std::map<QN50::TString, QN50::TString>& GetKeyItems() const { return m_keyItems; }
    const std::vector<QN50::TString>& GetSolved() const { return m_solved; }

private:
    std::vector<QN50::TString> m_solved;
    std::map<QN50::TString, QN50::TString> m_keyItems;
};
