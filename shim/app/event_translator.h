// SPDX-License-Identifier: MIT
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "shim/app/messages.h"
#include "shim/gfx/present_rect.h"

namespace shim::app {

// Turns SDL events into the window messages the engine's window procedure handles, as the window
// system would have sent them: mouse buttons, moves and wheel with the key-state word and the
// position in back-buffer pixels, key messages with virtual-key codes and the key-data bits, the
// characters typed (with the control characters the window system makes of Backspace, Tab, Enter,
// Escape and Ctrl+letter), activation, close requests, and hover and leave notices for the tracking
// that was asked for. It keeps the keyboard and button state between events and needs no window.
class TEventTranslator {
public:
    // Where the back buffer lies in the window's drawable area, and drawable pixels per window unit.
    void SetPresentMap(const gfx::TPresentRect& rect, double drawablePerWindowX, double drawablePerWindowY);

    // Appends the messages for one event. `nowMs` is a millisecond clock used by hover tracking.
    void Translate(const SDL_Event& event, uint64_t nowMs, std::vector<TWindowMessage>* out);
    // With the event queue empty: the hover notice once the pointer has rested long enough, and a leave
    // notice asked for while the pointer was already outside.
    void Idle(uint64_t nowMs, std::vector<TWindowMessage>* out);

    // Hover (TME_HOVER) and leave (TME_LEAVE) notices, each sent once per request; TME_CANCEL withdraws.
    bool TrackMouseEvent(uint32_t flags, uint64_t nowMs);

    // Whether a virtual key (keyboard keys, VK_SHIFT/VK_CONTROL/VK_MENU, VK_LBUTTON...) is held, as of the
    // last event translated.
    bool IsKeyDown(int virtualKey) const;
    // MK_* word of the buttons held and Shift and Control.
    uint32_t KeyStateWord() const;
    // Last pointer position in back-buffer pixels; false before the pointer was seen.
    bool PointerPosition(int32_t* x, int32_t* y) const;

    // The virtual key of an SDL key (0 for keys without one) and whether it is an extended key.
    static int VirtualKey(const SDL_Keysym& key, bool* extended);

    // Milliseconds the pointer must rest, and the half-size of the box it must stay in, for a hover.
    static constexpr uint64_t kHoverMs = 400;
    static constexpr int32_t kHoverSlop = 2;

private:
    void Key(const SDL_KeyboardEvent& event, std::vector<TWindowMessage>* out);
    void Text(const char* utf8, std::vector<TWindowMessage>* out) const;
    void Button(const SDL_MouseButtonEvent& event, std::vector<TWindowMessage>* out);
    void Motion(int32_t windowX, int32_t windowY, uint64_t nowMs, std::vector<TWindowMessage>* out);
    void Window(const SDL_WindowEvent& event, std::vector<TWindowMessage>* out);
    intptr_t Point(int32_t windowX, int32_t windowY);
    void SetModifiers(uint16_t mod);

    gfx::TPresentRect m_present;
    double m_scaleX = 1.0, m_scaleY = 1.0;
    std::array<bool, 256> m_down{};
    bool m_shift = false, m_control = false, m_alt = false;
    bool m_havePointer = false;
    int32_t m_pointerX = 0, m_pointerY = 0;  // back-buffer pixels
    int32_t m_windowX = 0, m_windowY = 0;    // window units
    bool m_inside = true;
    bool m_hoverArmed = false, m_leaveArmed = false;
    int32_t m_hoverX = 0, m_hoverY = 0;
    uint64_t m_hoverSince = 0;
};

}  // namespace shim::app
