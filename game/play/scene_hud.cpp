// SPDX-License-Identifier: MIT
#include "game/play/scene_hud.h"

#include "game/vp/window.h"

// Looks the HUD up afresh on each call, giving null when the manager, screen or window is missing
// or the window does not implement CSceneHud.
CSceneHud* FindSceneHud() {
    vpIWindowManager* manager = vpGetWindowManager();
    std::shared_ptr<vpIScreen> screen = manager ? manager->GetScreen() : nullptr;
    if (!screen) return nullptr;
    vpWindowPtr window = screen->FindChild("HiddenGUI");
    return dynamic_cast<CSceneHud*>(window ? window->GetWindow() : nullptr);
}
