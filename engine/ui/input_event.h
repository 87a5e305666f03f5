// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/math.h"

namespace QN50 {

// One input event as the game's event callback receives it (engine/app/engine_main.h).
struct TPlatformEvent {
    int32_t type = 0;   // EPlatformEventType
    int32_t param = 0;  // button or wheel code, engine key code, character code point, or a flag
    int32_t x = 0;      // cursor in back-buffer coordinates, or the motion in relative mouse mode
    int32_t y = 0;
    int32_t extra = 0;  // EModifier bits
};

// Close requests, activation changes and full-screen changes wait in the event queue for the next frame;
// every other event is delivered at once, inside the window procedure.
enum EPlatformEventType : int32_t {
    kEventClose = 0,     // queued; param 0
    kEventLeftDown = 1,  // left button down or double click
    kEventButton = 2,    // other buttons and the wheel: param EButtonCode
    kEventLeftUp = 3,
    kEventMouseMove = 4,
    kEventMouseLeave = 5,
    kEventMouseHover = 6,
    kEventKeyDown = 7,  // param: engine key code
    kEventKeyUp = 8,
    kEventChar = 9,         // param: Unicode code point
    kEventActivate = 12,    // queued; param 1 active, 0 inactive
    kEventFullscreen = 13,  // queued; param: the new full-screen state
};

enum EButtonCode : int32_t {
    kButtonRightUp = 0,
    kButtonRightDown = 1,
    kButtonMiddleUp = 2,
    kButtonMiddleDown = 3,
    kButtonExtra1Down = 4,
    kButtonExtra2Down = 5,
    kWheelForward = 6,
    kWheelBackward = 7,
};

enum EModifier : int32_t {
    kModifierShift = 1,
    kModifierControl = 2,
    kModifierAlt = 4,
    kModifierExtended = 8,  // keys only
};

// Engine key codes of the keys that have no character. Enter, Escape, Tab and Backspace keep their
// character codes (13, 27, 9, 8); F13 to F24 give 0; letters and digits their upper-case characters.
enum EKeyCode : int32_t {
    kKeyUp = -128,
    kKeyDown = -127,
    kKeyLeft = -126,
    kKeyRight = -125,
    kKeyPaste = -124,  // Insert
    kKeyPageUp = -123,
    kKeyPageDown = -122,
    kKeyShift = -121,
    kKeyControl = -120,
    kKeyAlt = -119,
    kKeyF1 = -100,  // F1 to F12: -100 to -89
    kKeyF12 = -89,
    kKeyDelete = -1,
};

// The point that stands for "the cursor's position now" when an event is posted.
constexpr TPoint kCurrentCursorPosition{-10000, -10000};

}  // namespace QN50
