// SPDX-License-Identifier: MIT
#include "engine/app/platform_event.h"

#include "shim/app/messages.h"

namespace QN50 {

using namespace shim::app;

// Turns virtual keys into the engine's own key codes and gives names to some of those codes. The
// two functions share no state, but they must agree: a key that the first passes through
// unchanged, such as Enter, reaches the second as its plain number. Ranges are tested before the
// single keys, and a key with no rule of its own keeps its virtual-key value.
int32_t TranslateVirtualKey(int virtualKey) {
    // Relies on the engine's function key codes being consecutive: F4 gives kKeyF1 + 3.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12) return kKeyF1 + (virtualKey - VK_F1);
    // Without this test F13 would fall through to the default and return 0x7C, which is also the
    // character "|".
    if (virtualKey >= VK_F13 && virtualKey <= VK_F24) return 0;
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return '0' + (virtualKey - VK_NUMPAD0);
    switch (virtualKey) {
        case VK_UP:
            return kKeyUp;
        case VK_DOWN:
            return kKeyDown;
        case VK_LEFT:
            return kKeyLeft;
        case VK_RIGHT:
            return kKeyRight;
        case VK_INSERT:
            return kKeyPaste;
        case VK_PRIOR:
            return kKeyPageUp;
        case VK_NEXT:
            return kKeyPageDown;
        case VK_SHIFT:
            return kKeyShift;
        case VK_CONTROL:
            return kKeyControl;
        case VK_MENU:
            return kKeyAlt;
        case VK_DELETE:
            return kKeyDelete;
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SEPARATOR:
            return '\n';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return '.';
        case VK_DIVIDE:
            return '/';
        case VK_OEM_1:
            return ';';
        case VK_OEM_PLUS:
            return '+';
        case VK_OEM_COMMA:
            return ',';
        case VK_OEM_MINUS:
            return '-';
        case VK_OEM_PERIOD:
            return '.';
        case VK_OEM_2:
            return '/';
        case VK_OEM_3:
            return '`';
        case VK_OEM_4:
            return '[';
        case VK_OEM_5:
            return '\\';
        case VK_OEM_6:
            return ']';
        case VK_OEM_7:
            return '\'';
        default:
            // Letters and the digits of the main row have virtual keys equal to their upper-case
            // ASCII codes, so "A" stays 65. Enter (13), Escape (27), Tab (9) and Backspace (8)
            // pass through here too.
            return virtualKey;
    }
}

TString GetKeyCodeName(int32_t code) {
    switch (code) {
        // These four have no kKey constant because TranslateVirtualKey returns their virtual keys
        // as they are.
        case 13:
            return "Enter";
        case 27:
            return "Escape";
        case 9:
            return "Tab";
        case 8:
            return "Backspace";
        case kKeyUp:
            return "Up";
        case kKeyDown:
            return "Down";
        case kKeyLeft:
            return "Left";
        case kKeyRight:
            return "Right";
        case kKeyPaste:
            return "Paste";
        case kKeyPageUp:
            return "PageUp";
        case kKeyPageDown:
            return "PageDown";
        case kKeyShift:
            return "ShiftKey";
        case kKeyControl:
            return "ControlKey";
        case kKeyAlt:
            return "AltKey";
        case kKeyDelete:
            return "Delete";
        default:
            // Function keys and printable characters also end here, so a caller must be ready for
            // an empty name.
            return TString();
    }
}

}  // namespace QN50
