// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene_host.h"
#include "player/script/script_context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zp {

class TZPDB;
class TZPElement;

// One running player: the script context with its interpreter pool, the host the built-ins call, the scene
// document, and the state that the main window, the elements and the scripts share (current screen, mouse,
// cursor, flags of loading and saving). One object instead of process-wide variables, so that tests can run
// players side by side.
class TZPPlayer {
public:
    // The interpreters know the standard built-ins, then whatever `moreFunctions` register (the level
    // functions).
    explicit TZPPlayer(std::vector<TScriptContext::TRegistrar> moreFunctions = {});
    ~TZPPlayer();
    TZPPlayer(const TZPPlayer&) = delete;
    TZPPlayer& operator=(const TZPPlayer&) = delete;

    TScriptContext& Script() { return script_; }
    TZPSceneHost& Host() { return host_; }

    TZPDB* Document() const { return doc_.get(); }
    // Frees the document, if any, and makes a new empty one.
    TZPDB& NewDocument();
    void FreeDocument();

    // Drops every reference the shared state holds to an element that is going away.
    void Forget(const TZPElement* element);
    // Discards the time the logic timer has gathered (after a long operation).
    void ResetTimer() {
        if (OnTimerReset) OnTimerReset();
    }

    // --- Shared state.
    TZPElement* CurrentScreen = nullptr;
    TZPElement* CursorElement = nullptr;   // drawn at the mouse position; the special name CURSOR
    TZPElement* HoverElement = nullptr;    // under the mouse
    TZPElement* PressedElement = nullptr;  // the hover element at the last button press
    int32_t MouseX = 0, MouseY = 0;        // client coordinates (MSX, MSY)
    int32_t MouseDX = 0, MouseDY = 0;      // the last mouse move (MSDX, MSDY)
    bool ButtonHeld = false;               // MOUSEDOWN
    bool RightButton = false;              // the last press was the right button
    int32_t KeyDowned = 0;                 // the last key or character code
    // Pictures load when they are asked for (on), or are only registered to load later (off). The built-ins
    // switch it through the host; the image cache is to follow it.
    bool LoadNow = true;
    // Set while the scene file or the save state is read and while the document initialises.
    bool BulkUpdate = false;
    int32_t ImForLoadCount = 0;  // pictures of a screen switch waiting for loading
    int32_t ImForLoadPos = 0;    // and loaded so far
    std::string VendorUrl1, VendorUrl2;
    bool VendorLogo = false;
    // Where settings and the save state live, without a trailing "/"; "." for the program folder. Set from
    // the document's FileRS.
    std::string UserFolder;
    // Called by ResetTimer; the frame loop sets it.
    std::function<void()> OnTimerReset;

private:
    TZPSceneHost host_;
    TScriptContext script_;
    std::unique_ptr<TZPDB> doc_;
};

}  // namespace zp
