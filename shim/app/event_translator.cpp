// SPDX-License-Identifier: MIT
#include "shim/app/event_translator.h"

#include <cmath>

#include "shim/host/host_link.h"

namespace shim::app {

namespace {

// Windows keeps letters and digits at their ASCII codes and the punctuation keys at OEM codes named by
// their position on a US keyboard; the rest of the keyboard has codes of its own.
int KeypadKey(SDL_Scancode code, bool numLock) {
    // Returns 0, which is no virtual key, for a key outside the keypad digits and period, so
    // VirtualKey() can test the result and go on. With NumLock off KP_7 gives VK_HOME without the
    // extended flag; that missing flag is what tells it from the separate Home key.
    switch (code) {
        case SDL_SCANCODE_KP_0:
            return numLock ? VK_NUMPAD0 : VK_INSERT;
        case SDL_SCANCODE_KP_1:
            return numLock ? VK_NUMPAD0 + 1 : VK_END;
        case SDL_SCANCODE_KP_2:
            return numLock ? VK_NUMPAD0 + 2 : VK_DOWN;
        case SDL_SCANCODE_KP_3:
            return numLock ? VK_NUMPAD0 + 3 : VK_NEXT;
        case SDL_SCANCODE_KP_4:
            return numLock ? VK_NUMPAD0 + 4 : VK_LEFT;
        case SDL_SCANCODE_KP_5:
            return numLock ? VK_NUMPAD0 + 5 : VK_CLEAR;
        case SDL_SCANCODE_KP_6:
            return numLock ? VK_NUMPAD0 + 6 : VK_RIGHT;
        case SDL_SCANCODE_KP_7:
            return numLock ? VK_NUMPAD0 + 7 : VK_HOME;
        case SDL_SCANCODE_KP_8:
            return numLock ? VK_NUMPAD0 + 8 : VK_UP;
        case SDL_SCANCODE_KP_9:
            return numLock ? VK_NUMPAD0 + 9 : VK_PRIOR;
        case SDL_SCANCODE_KP_PERIOD:
            return numLock ? VK_DECIMAL : VK_DELETE;
        default:
            return 0;
    }
}

// Appends the code points of a UTF-8 text; malformed bytes are skipped.
void DecodeUtf8(const char* text, std::vector<uint32_t>* points) {
    // Unsigned bytes matter here: as signed chars, values from 0x80 up would be negative and pass
    // the lead < 0x80 test below as ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // SDL's text event holds at most 32 bytes; the bound keeps a missing terminator from running on.
    const unsigned char* end = p + SDL_TEXTINPUTEVENT_TEXT_SIZE;
    while (p < end && *p != 0) {
        const unsigned char lead = *p;
        int length = 0;
        uint32_t point = 0;
        // The lead byte gives the length and the top bits of the code point. For C3 A9 the length
        // is 2 and the point starts as 0x03; the loop below then makes (0x03 << 6) | 0x29 = 0xE9.
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            ++p;
            continue;
        }
        // Catches a sequence cut off by the end of the buffer. One cut off by the terminator fails
        // in the loop, since 0 is not a continuation byte, so the scan does not step past it.
        bool ok = p + length <= end;
        for (int i = 1; ok && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
            } else {
                point = (point << 6) | (p[i] & 0x3F);
            }
        }
        // The smallest code point that needs each length, indexed by length. It rejects overlong
        // forms: C0 80 decodes to 0, below 0x80, and so yields no character.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            // Advances by one byte rather than by length, so that good text after a broken lead
            // survives: in E2 41 the E2 is skipped and 41 still gives 'A'.
            ++p;
            continue;
        }
        points->push_back(point);
        p += length;
    }
}

}  // namespace

int TEventTranslator::VirtualKey(const SDL_Keysym& key, bool* extended) {
    *extended = false;
    const SDL_Scancode code = key.scancode;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        // The letter of the layout when it is one, so that a French A is 'A'; else the key's position.
        if (key.sym >= 'a' && key.sym <= 'z') return static_cast<int>(key.sym - 'a' + 'A');
        // Reached when the layout's symbol is not a plain Latin letter, as on a Cyrillic layout:
        // the key at the US C position then still gives 'C', so Ctrl+C keeps its control
        // character.
        return 'A' + (code - SDL_SCANCODE_A);
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return VK_F1 + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24) return VK_F13 + (code - SDL_SCANCODE_F13);
    if (const int keypad = KeypadKey(code, (key.mod & KMOD_NUM) != 0)) return keypad;
    // Returns the code and raises the extended flag in one step. The flag separates keys that
    // share a code, such as keypad Enter from Enter or right Control from left; Key() puts it in
    // the key data.
    auto ext = [extended](int vk) {
        *extended = true;
        return vk;
    };
    switch (code) {
        case SDL_SCANCODE_RETURN:
            return VK_RETURN;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        case SDL_SCANCODE_MINUS:
            return VK_OEM_MINUS;
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_PLUS;
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_6;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return VK_OEM_5;
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_1;
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_3;
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH:
            return VK_OEM_2;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return VK_OEM_102;
        case SDL_SCANCODE_CAPSLOCK:
            return VK_CAPITAL;
        case SDL_SCANCODE_SCROLLLOCK:
            return VK_SCROLL;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_PRINTSCREEN:
            return ext(VK_SNAPSHOT);
        case SDL_SCANCODE_INSERT:
            return ext(VK_INSERT);
        case SDL_SCANCODE_HOME:
            return ext(VK_HOME);
        case SDL_SCANCODE_PAGEUP:
            return ext(VK_PRIOR);
        case SDL_SCANCODE_DELETE:
            return ext(VK_DELETE);
        case SDL_SCANCODE_END:
            return ext(VK_END);
        case SDL_SCANCODE_PAGEDOWN:
            return ext(VK_NEXT);
        case SDL_SCANCODE_RIGHT:
            return ext(VK_RIGHT);
        case SDL_SCANCODE_LEFT:
            return ext(VK_LEFT);
        case SDL_SCANCODE_DOWN:
            return ext(VK_DOWN);
        case SDL_SCANCODE_UP:
            return ext(VK_UP);
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return ext(VK_NUMLOCK);
        case SDL_SCANCODE_KP_DIVIDE:
            return ext(VK_DIVIDE);
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_ENTER:
            return ext(VK_RETURN);
        case SDL_SCANCODE_APPLICATION:
            return ext(VK_APPS);
        case SDL_SCANCODE_LCTRL:
            return VK_CONTROL;
        case SDL_SCANCODE_RCTRL:
            return ext(VK_CONTROL);
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return VK_SHIFT;
        case SDL_SCANCODE_LALT:
            return VK_MENU;
        case SDL_SCANCODE_RALT:
            return ext(VK_MENU);
        case SDL_SCANCODE_LGUI:
            return ext(VK_LWIN);
        case SDL_SCANCODE_RGUI:
            return ext(VK_RWIN);
        default:
            return 0;
    }
}

void TEventTranslator::SetPresentMap(const gfx::TPresentRect& rect, double drawablePerWindowX,
                                     double drawablePerWindowY) {
    // Point() uses the new map from the next pointer event on; the position already stored is not
    // mapped again. A ratio that is not above zero falls back to 1, so that a zero cannot collapse
    // every position onto 0.
    m_present = rect;
    m_scaleX = drawablePerWindowX > 0 ? drawablePerWindowX : 1.0;
    m_scaleY = drawablePerWindowY > 0 ? drawablePerWindowY : 1.0;
}

bool TEventTranslator::IsKeyDown(int virtualKey) const {
    return virtualKey >= 0 && virtualKey < 256 && m_down[static_cast<size_t>(virtualKey)];
}

uint32_t TEventTranslator::KeyStateWord() const {
    // Shift and Control date from the last keyboard event, since SetModifiers() runs only there;
    // the buttons date from the last button event. Alt has no MK_ bit and is left out.
    uint32_t word = 0;
    if (m_down[VK_LBUTTON]) word |= MK_LBUTTON;
    if (m_down[VK_RBUTTON]) word |= MK_RBUTTON;
    if (m_down[VK_MBUTTON]) word |= MK_MBUTTON;
    if (m_down[VK_XBUTTON1]) word |= MK_XBUTTON1;
    if (m_down[VK_XBUTTON2]) word |= MK_XBUTTON2;
    if (m_shift) word |= MK_SHIFT;
    if (m_control) word |= MK_CONTROL;
    return word;
}

bool TEventTranslator::PointerPosition(int32_t* x, int32_t* y) const {
    if (!m_havePointer) return false;
    *x = m_pointerX;
    *y = m_pointerY;
    return true;
}

intptr_t TEventTranslator::Point(int32_t windowX, int32_t windowY) {
    // Window units are kept as well because the hover box is measured in them.
    m_windowX = windowX;
    m_windowY = windowY;
    // Rounds down rather than toward zero, so a point just outside the left or top edge stays
    // outside: with a scale of 0.5, -1 gives -0.5 and then -1, where truncation would give 0.
    const auto drawableX = static_cast<int32_t>(std::floor(windowX * m_scaleX));
    const auto drawableY = static_cast<int32_t>(std::floor(windowY * m_scaleY));
    gfx::WindowToBackBuffer(m_present, drawableX, drawableY, &m_pointerX, &m_pointerY);
    m_havePointer = true;
    return MakeLParam(m_pointerX, m_pointerY);
}

// Takes the modifiers from SDL's combined state and not from single key events, so letting go of
// one Shift while the other is held leaves Shift down.
void TEventTranslator::SetModifiers(uint16_t mod) {
    m_shift = (mod & KMOD_SHIFT) != 0;
    m_control = (mod & KMOD_CTRL) != 0;
    m_alt = (mod & KMOD_ALT) != 0;
    m_down[VK_SHIFT] = m_shift;
    m_down[VK_CONTROL] = m_control;
    m_down[VK_MENU] = m_alt;
}

void TEventTranslator::Translate(const SDL_Event& event, uint64_t nowMs, std::vector<TWindowMessage>* out) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Key(event.key, out);
            break;
        case SDL_TEXTINPUT:
            Text(event.text.text, out);
            break;
        case SDL_MOUSEMOTION:
            Motion(event.motion.x, event.motion.y, nowMs, out);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            Button(event.button, out);
            break;
        case SDL_MOUSEWHEEL: {
            int32_t y = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // A sideways wheel is another message, which the engine does not take.
            if (y == 0 && event.wheel.x != 0) break;
            int32_t delta = y * WHEEL_DELTA;
            // The delta travels in a signed 16-bit high word, so it is clamped to that range. One
            // notch is 120; 300 notches would be 36000, which without the clamp would read as
            // -29536, a turn the other way.
            if (delta > 32767) delta = 32767;
            if (delta < -32768) delta = -32768;
            const intptr_t point = m_havePointer ? MakeLParam(m_pointerX, m_pointerY) : 0;
            out->push_back({WM_MOUSEWHEEL, MakeWParam(KeyStateWord(), static_cast<uint32_t>(delta)), point});
            break;
        }
        case SDL_WINDOWEVENT:
            Window(event.window, out);
            break;
        case SDL_QUIT:
            // The window's close button is a window event (SDL does not quit on the last window's
            // close); this is the system asking the program to end.
            out->push_back({WM_CLOSE, kCloseEndsProgram, 0});
            break;
        case SDL_SYSWMEVENT: {
            // Inside a portal host: its messages, and the end of the window with the host.
            uint32_t wParam = 0, lParam = 0;
            switch (shim::host::DecodeHostEvent(event, &wParam, &lParam)) {
                case shim::host::HostEvent::kMessage:
                    // lParam is widened through int32_t to keep its sign: 0xFFFFFFFF arrives as
                    // -1, where a direct cast on a 64-bit build would give 4294967295.
                    out->push_back({WM_USER, wParam, static_cast<intptr_t>(static_cast<int32_t>(lParam))});
                    break;
                case shim::host::HostEvent::kWindowDestroyed:
                    out->push_back({WM_CLOSE, kCloseEndsProgram, 0});
                    break;
                case shim::host::HostEvent::kNone:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

void TEventTranslator::Key(const SDL_KeyboardEvent& event, std::vector<TWindowMessage>* out) {
    // Must come first: the system-key choice, the context bit and the control characters below, as
    // well as Text() for the typing that follows, read the state set here.
    SetModifiers(event.keysym.mod);
    bool extended = false;
    const int vk = VirtualKey(event.keysym, &extended);
    if (vk == 0) return;
    const bool down = event.type == SDL_KEYDOWN;
    // The three modifiers are skipped because SetModifiers() has stored their combined state;
    // writing this one key's state over it would lose a second Shift, Control or Alt still held.
    if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) m_down[static_cast<size_t>(vk)] = down;

    // Alt without Control makes system-key messages, as does F10 alone and the Alt key itself; Ctrl+Alt
    // (AltGr) keys are ordinary key messages.
    const bool altOnly = m_alt && !m_control;
    // VK_MENU is tested by itself because on the release of Alt m_alt is already false, and
    // altOnly with it.
    const bool system = altOnly || vk == VK_F10 || vk == VK_MENU;
    uint32_t data = 1u | (event.keysym.scancode & 0xFFu) << 16;
    if (extended) data |= kKeyExtended;
    if (altOnly) data |= kKeyContextAlt;
    // Set on release and on auto-repeat, clear on a first press. TFramework::Dispatch relies on
    // this so that holding Pause toggles the timer once.
    if (!down || event.repeat) data |= kKeyPreviousDown;
    if (!down) data |= kKeyTransitionUp;
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out->push_back({message, static_cast<uintptr_t>(vk), static_cast<intptr_t>(data)});
    if (!down || m_alt) return;

    // The characters the window system makes of keys that type no text.
    int character = 0;
    if (vk == VK_BACK) {
        character = m_control ? 127 : 8;
    } else if (vk == VK_TAB && !m_control) {
        character = 9;
    } else if (vk == VK_RETURN) {
        character = m_control ? 10 : 13;
    } else if (vk == VK_ESCAPE) {
        character = 27;
    } else if (m_control && vk >= 'A' && vk <= 'Z') {
        // Ctrl+A to Ctrl+Z become 1 to 26: for Ctrl+C, 67 - 65 + 1 = 3. Text() drops what is typed
        // while Control alone is held, so the letter itself is not sent as well.
        character = vk - 'A' + 1;
    }
    if (character != 0)
        out->push_back({WM_CHAR, static_cast<uintptr_t>(character), static_cast<intptr_t>(data)});
}

void TEventTranslator::Text(const char* utf8, std::vector<TWindowMessage>* out) const {
    // Alt alone turns typing into menu keys and Control alone into control characters (made above);
    // both together are AltGr, which types text.
    if (m_alt != m_control) return;
    std::vector<uint32_t> points;
    DecodeUtf8(utf8, &points);
    // One message per code point, even above 0xFFFF: U+1F600 goes out with wParam 0x1F600 and not
    // as a surrogate pair. The lParam of 1 is a repeat count of one.
    for (uint32_t point : points) out->push_back({WM_CHAR, point, 1});
}

void TEventTranslator::Motion(int32_t windowX, int32_t windowY, uint64_t nowMs,
                              std::vector<TWindowMessage>* out) {
    const intptr_t point = Point(windowX, windowY);
    m_inside = true;
    // The rest time restarts when the pointer leaves the box around its anchor, not at each move.
    // Armed at x = 100, moves to 98 or 102 keep the clock running; 103 becomes the new anchor and
    // starts the 400 ms again. Small drifts add up, since the anchor stays put inside the box.
    if (m_hoverArmed &&
        (std::abs(windowX - m_hoverX) > kHoverSlop || std::abs(windowY - m_hoverY) > kHoverSlop)) {
        m_hoverX = windowX;
        m_hoverY = windowY;
        m_hoverSince = nowMs;
    }
    out->push_back({WM_MOUSEMOVE, KeyStateWord(), point});
}

void TEventTranslator::Button(const SDL_MouseButtonEvent& event, std::vector<TWindowMessage>* out) {
    const intptr_t point = Point(event.x, event.y);
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // Every second click of a quick series is a double click for the left and right buttons.
    const bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0;
    uint32_t message = 0;
    uint32_t xButton = 0;
    switch (event.button) {
        case SDL_BUTTON_LEFT:
            m_down[VK_LBUTTON] = down;
            message = down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            m_down[VK_RBUTTON] = down;
            message = down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            m_down[VK_MBUTTON] = down;
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_X1:
            m_down[VK_XBUTTON1] = down;
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            xButton = XBUTTON1;
            break;
        case SDL_BUTTON_X2:
            m_down[VK_XBUTTON2] = down;
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            xButton = XBUTTON2;
            break;
        default:
            return;
    }
    // Built after m_down is updated, so a press carries its own MK_ bit and a release no longer
    // does.
    out->push_back({message, MakeWParam(KeyStateWord(), xButton), point});
}

void TEventTranslator::Window(const SDL_WindowEvent& event, std::vector<TWindowMessage>* out) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            out->push_back({WM_ACTIVATE, WA_ACTIVE, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out->push_back({WM_ACTIVATE, WA_INACTIVE, 0});
            break;
        // Minimised: the high word says so, and the window counts as inactive.
        case SDL_WINDOWEVENT_MINIMIZED:
            out->push_back({WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // wParam 0 makes this a request that the application may handle and so refuse; with
            // kCloseEndsProgram, as for SDL_QUIT, TFramework::Dispatch ends the program
            // regardless.
            out->push_back({WM_CLOSE, 0, 0});
            break;
        case SDL_WINDOWEVENT_ENTER:
            m_inside = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            m_inside = false;
            if (m_leaveArmed) out->push_back({WM_MOUSELEAVE, 0, 0});
            // Leaving ends every tracking request.
            m_leaveArmed = false;
            m_hoverArmed = false;
            break;
        default:
            break;
    }
}

bool TEventTranslator::TrackMouseEvent(uint32_t flags, uint64_t nowMs) {
    // TME_CANCEL applies to whichever of the two flags come with it. A new hover request moves the
    // anchor to the last recorded pointer position and restarts the wait, even when one was
    // pending.
    const bool cancel = (flags & TME_CANCEL) != 0;
    if (flags & TME_HOVER) {
        m_hoverArmed = !cancel;
        m_hoverX = m_windowX;
        m_hoverY = m_windowY;
        m_hoverSince = nowMs;
    }
    if (flags & TME_LEAVE) m_leaveArmed = !cancel;
    return true;
}

void TEventTranslator::Idle(uint64_t nowMs, std::vector<TWindowMessage>* out) {
    // Covers a request made after the pointer had gone: Window() has handled the leave event by
    // then and found nothing armed. It returns before the hover test, as there is no hover outside
    // the window.
    if (m_leaveArmed && !m_inside) {
        out->push_back({WM_MOUSELEAVE, 0, 0});
        m_leaveArmed = false;
        m_hoverArmed = false;
        return;
    }
    // The subtraction is unsigned, so nowMs must come from the same clock as in Translate() and
    // TrackMouseEvent() and not lie before m_hoverSince, or the difference wraps and the hover
    // fires at once. With the pointer at rest since 1000, it is sent from 1400 on.
    if (m_hoverArmed && m_inside && nowMs - m_hoverSince >= kHoverMs) {
        m_hoverArmed = false;
        out->push_back(
            {WM_MOUSEHOVER, KeyStateWord(), m_havePointer ? MakeLParam(m_pointerX, m_pointerY) : 0});
    }
}

}  // namespace shim::app
