// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/script_host.h"

#include <cstdint>
#include <vector>

namespace zp {

class TZPElement;
class TZPPlayer;

// The screen switches of the scripts, carried out step by step on the player's shared state, and the
// loading state and timer they touch.
class TZPSceneScreens final : public TScriptScreens {
public:
    explicit TZPSceneScreens(TZPPlayer& player) : player_(player) {}

    // Stars freed, focus cleared, picture counters reset, loading pending; use counts cleared, the loaded
    // flags of the scene reset and the screens that always load preloaded; then, with pictures only
    // registered, the screen becomes the pending screen and is marked resident and loaded, the loading
    // screen starts again, and the elements of `more` are marked resident and loaded; last the load-now
    // switch comes back and the timer is reset. The frame loop completes the switch (TZPDB::ReloadMedia).
    void PrepareSwitch(TScriptElement& screen, const std::vector<TScriptElement*>& more) override;
    // Render targets released; for a screen: the hover element leaves (with events), the screen becomes
    // current, the stars are freed, the screen and the elements of `more` load; the focus is cleared; with
    // events the document's exSetScreen runs, the screen shows and the element under the pointer becomes the
    // hover element; last the timer is reset.
    void SwitchNow(TScriptElement* screen, const std::vector<TScriptElement*>& more,
                   bool withEvents) override;
    void SetFocusedText(TScriptElement& text) override;
    void ReloadMedia() override;
    void EndLoading() override;
    void TimerReset() override;

private:
    // The scripts a switch runs may change the scene: each step looks its element up again by handle.
    TZPElement* Live(uint32_t handle) const;
    static std::vector<uint32_t> Handles(const std::vector<TScriptElement*>& elements);

    TZPPlayer& player_;
};

}  // namespace zp
