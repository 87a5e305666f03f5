// SPDX-License-Identifier: MIT
// The window procedure: the framework's window messages become TPlatformEvent records for the game.
#include "engine/app/command_line.h"
#include "engine/app/platform.h"
#include "engine/app/platform_data.h"
#include "engine/app/window_system.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/services/game_state.h"
#include "shim/app/messages.h"

namespace QN50 {

using namespace shim::app;

namespace {

// Receives window messages in MsgProc, sorts them to a handler and turns them into events that end
// in PostEvent. From there an event goes straight to the game's callback or into m_events, which
// DeliverQueuedEvents empties later. Keys, characters and mouse input are delivered at once, while
// activation, close and full-screen changes are queued. The mouse handlers share the relative-mode
// centre and the two tracking flags, and button and wheel input is held back while a movie takes
// the input.
bool AltHeld(intptr_t lParam) {
    return (static_cast<uint32_t>(lParam) & kKeyContextAlt) != 0;
}

int32_t ExtendedBit(intptr_t lParam) {
    return (static_cast<uint32_t>(lParam) & kKeyExtended) != 0 ? kModifierExtended : 0;
}

// Shift and Control from a mouse message's key-state word.
int32_t MouseModifiers(uintptr_t wParam) {
    // Shift is bit 2 and Control bit 3 of the word, so the shift moves them to bits 0 and 1 and
    // drops the left and right button bits. With the left button and Shift held the word is 5, and
    // 5 >> 2 gives 1; the mask removes the middle and extra buttons above.
    return static_cast<int32_t>((LoWord(wParam) >> 2) & 3);
}

}  // namespace

TPoint TPlatformData::CursorPosition() const {
    TRendererImpl* backEnd = TRendererImpl::Get();
    // Without a renderer back end there is no position to ask for, so the events carry a default
    // point.
    return backEnd ? backEnd->GetMousePosition() : TPoint();
}

int32_t TPlatformData::KeyModifiers() const {
    int32_t modifiers = 0;
    // Only the high bit means that the key is down; the low bit is a toggle state and must not
    // count.
    if (m_framework->GetKeyState(VK_CONTROL) & 0x8000) modifiers |= kModifierControl;
    if (m_framework->GetKeyState(VK_SHIFT) & 0x8000) modifiers |= kModifierShift;
    return modifiers;
}

bool TPlatformData::AltEnterAllowed() const {
    // A hosted game may switch with Alt+Enter only when the "-pq" switch is present.
    return !m_hosted || HasPqSwitch();
}

void TPlatformData::PostEvent(int32_t type, int32_t param, int32_t extra, TPoint point, bool queue) {
    // The marker is replaced here, before queueing, so a queued event keeps the position of the
    // moment it was posted and not that of its delivery.
    if (point.x == kCurrentCursorPosition.x && point.y == kCurrentCursorPosition.y) point = CursorPosition();
    TPlatformEvent event;
    event.type = type;
    event.param = param;
    event.x = point.x;
    event.y = point.y;
    event.extra = extra;
    if (queue) {
        m_events.push_back(event);
        return;
    }
    // All three must exist before the callback runs; the short circuit in the next test keeps a
    // null m_event from being called.
    const bool delivered = TPlatform::Instance() && GetWindowSystem().HasWindowManager() && m_event;
    if (!delivered || !m_event(&event)) m_framework->PostQuitMessage(0);
}

void TPlatformData::PostKeyEvent(int virtualKey, bool down, int32_t modifiers, bool queue) {
    PostEvent(down ? kEventKeyDown : kEventKeyUp, TranslateVirtualKey(virtualKey), modifiers,
              kCurrentCursorPosition, queue);
}

void TPlatformData::SetActive(bool active) {
    // Repeated activation messages with the same state stop here, so the game sees changes only.
    if (!TPlatform::Instance() || active == m_active) return;
    PostEvent(kEventActivate, active ? 1 : 0, 0, kCurrentCursorPosition, true);
    m_active = active;
    UpdateSoundPause();
}

void TPlatformData::DeliverQueuedEvents() {
    // Events queued while these are delivered wait for the next frame.
    std::deque<TPlatformEvent> events;
    // Taking the whole queue first also keeps the loop valid: a callback may post a queued event,
    // and a push into the deque being walked would invalidate its iterators.
    events.swap(m_events);
    for (TPlatformEvent& event : events) {
        // The answer is ignored here, unlike in PostEvent, so refusing a queued event does not end
        // the program. With no callback set the events are dropped.
        if (m_event) m_event(&event);
    }
}

// The return value is the message result. The handled flag is set for close, background erase, the
// cursor over the client area and the host notification; the other paths leave it as the caller
// passed it.
intptr_t TPlatformData::MsgProc(TWindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                bool* handled) {
    if (!TPlatform::Instance()) return 0;
    switch (message) {
        case WM_ACTIVATE:
            // The whole word: a minimised window's activation counts as inactive.
            SetActive(wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE);
            return 0;
        case WM_CLOSE:
            // The window stays: the game decides whether and how to end.
            if (GetWindowSystem().HasWindowManager()) GetWindowSystem().CloseMovie();
            // Queued, so the game decides in a later delivery and not inside the window message.
            PostEvent(kEventClose, 0, 0, kCurrentCursorPosition, true);
            *handled = true;
            return 0;
        case WM_ERASEBKGND:
            *handled = true;
            // A non-zero result tells Windows that the background is done, so it does not paint
            // over the drawn frame.
            return 1;
        case WM_SETCURSOR:
            // The low word of lParam is the hit-test code. Outside the client area the message is
            // left unhandled, so borders and caption keep their usual cursors.
            if (static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam))) != HTCLIENT) return 0;
            if (std::shared_ptr<shim::gfx::IGfxDevice> device = m_framework->GetDevice()) {
                device->ShowCursor(m_cursorVisible);
            }
            *handled = true;
            return 1;
        case WM_CHAR:
            OnChar(static_cast<uint32_t>(wParam));
            return 0;
        case WM_SYSKEYDOWN:
            if (AltHeld(lParam)) {
                OnSysKeyDown(wParam, lParam);
            } else {
                OnKeyDown(wParam, lParam);  // F10
            }
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(wParam, lParam);
            return 0;
        case WM_SYSKEYUP:
            if (AltHeld(lParam)) {
                OnSysKeyUp(wParam, lParam);
            } else {
                // Releasing F10 without Alt arrives here and is posted like a plain key release,
                // with no modifiers.
                PostKeyEvent(static_cast<int>(LoWord(wParam)), false, 0, false);
            }
            return 0;
        case WM_KEYUP:
            PostKeyEvent(static_cast<int>(LoWord(wParam)), false, 0, false);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(wParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            OnButtonDown(message, wParam);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            OnButtonUp(message, wParam);
            return 0;
        case WM_MOUSEWHEEL:
            if (GetWindowSystem().IsMovieInputActive()) return 0;
            // Only the sign of the delta counts: a fast turn of 240 still posts a single step.
            PostEvent(kEventButton, WheelDelta(wParam) > 0 ? kWheelForward : kWheelBackward,
                      MouseModifiers(wParam), kCurrentCursorPosition, false);
            return 0;
        case WM_MOUSEHOVER:
            // Windows ends hover tracking once it has sent this message, so it is requested again
            // for the next hover.
            m_hoverTracking = m_framework->TrackMouseEvent(TME_HOVER);
            PostEvent(kEventMouseHover, 0, 0, kCurrentCursorPosition, false);
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave(wParam);
            return 0;
        case WM_USER:
            // A portal host's notification.
            if (TGameState* state = GetGameState())
                state->SetStateInt("windowmessage", static_cast<int>(wParam));
            *handled = true;
            return 0;
        default:
            // The window can be neither resized nor maximised by the user, so the hit-test and system-menu
            // rules have nothing to do here.
            return 0;
    }
}

void TPlatformData::OnChar(uint32_t code) {
    // Characters beyond the basic plane may come as two halves.
    if (code >= 0xD800 && code <= 0xDBFF) {
        // The first half is kept without an event until the second half arrives in the next
        // WM_CHAR.
        m_highSurrogate = code;
        return;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
        // A second half with no stored first half cannot form a character and is dropped.
        if (m_highSurrogate == 0) return;
        // Each half carries ten bits. For 0xD83D and 0xDE00 this is (0x3D << 10) + 0x200 + 0x10000
        // = 0x1F600.
        code = ((m_highSurrogate - 0xD800) << 10) + (code - 0xDC00) + 0x10000;
        m_highSurrogate = 0;
    }
    PostEvent(kEventChar, static_cast<int32_t>(code), 0, kCurrentCursorPosition, false);
}

void TPlatformData::OnSysKeyDown(uintptr_t wParam, intptr_t lParam) {
    const int key = static_cast<int>(LoWord(wParam));
    if (key == VK_RETURN) {
        // A refused Alt+Enter is swallowed, not passed to the game as a key.
        if (!AltEnterAllowed()) return;
        TPlatform* platform = TPlatform::Instance();
        platform->SetFullscreen(!platform->IsFullscreen());
        // The mode is read again after the switch, so the event tells the state in effect and not
        // the one asked for.
        PostEvent(kEventFullscreen, platform->IsFullscreen() ? 1 : 0, 0, kCurrentCursorPosition, true);
        return;
    }
    if (key == VK_F1) {
        if (TRenderer* renderer = TRenderer::GetInstance()) renderer->ToggleDebugOverlay();
        return;
    }
    // KeyModifiers looks at Control and Shift only, so Alt is added by hand.
    PostKeyEvent(key, true, kModifierAlt | KeyModifiers() | ExtendedBit(lParam), false);
}

void TPlatformData::OnSysKeyUp(uintptr_t wParam, intptr_t lParam) {
    const int key = static_cast<int>(LoWord(wParam));
    // The presses of these two posted no key-down event, so their releases must not reach the game
    // alone.
    if (key == VK_RETURN || key == VK_F1) return;
    PostKeyEvent(key, false, kModifierAlt | KeyModifiers() | ExtendedBit(lParam), false);
}

void TPlatformData::OnKeyDown(uintptr_t wParam, intptr_t lParam) {
    const int key = static_cast<int>(LoWord(wParam));
    // The separate Insert key sets the extended bit and the one on the numeric pad does not, so
    // the test below masks that bit out before it compares with Shift.
    const int32_t modifiers = KeyModifiers() | ExtendedBit(lParam);
    // Insert is the paste key, and only with Shift alone.
    if (key == VK_INSERT && (modifiers & ~kModifierExtended) != kModifierShift) return;
    PostKeyEvent(key, true, modifiers, false);
}

void TPlatformData::OnMouseMove(uintptr_t wParam) {
    const TPoint position = CursorPosition();
    if (m_mouseMode == 1) {
        // In relative mode the event carries the distance moved, not a position: with the
        // reference at (400, 300) and the cursor at (405, 298) it is (5, -2).
        const TPoint motion(position.x - m_mouseReferenceCenter.x, position.y - m_mouseReferenceCenter.y);
        // Moving the cursor back to the centre causes another move message. Its distance is zero
        // and it stops here; otherwise each recentring would lead to the next.
        if (motion.x != 0 || motion.y != 0) {
            PostEvent(kEventMouseMove, 0, MouseModifiers(wParam), motion, false);
            CenterCursor(m_mouseCenter);
        }
    } else {
        PostEvent(kEventMouseMove, 0, MouseModifiers(wParam), position, false);
    }
    // Tracking is requested only while none is running. The flag takes the result of the call, so
    // a failed request is tried again on the next move.
    if (!m_hoverTracking) m_hoverTracking = m_framework->TrackMouseEvent(TME_HOVER);
    if (!m_leaveTracking) m_leaveTracking = m_framework->TrackMouseEvent(TME_LEAVE);
}

void TPlatformData::OnButtonDown(uint32_t message, uintptr_t wParam) {
    if (GetWindowSystem().IsMovieInputActive()) return;
    // An embedded child window does not get the keyboard focus from a click by itself.
    if (m_hostWindow != 0) m_framework->SetFocus();
    // With the capture held, the release arrives even when the pointer has left the window by
    // then.
    m_framework->SetCapture();
    const int32_t modifiers = MouseModifiers(wParam);
    switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair comes as a double-click message in place of a
        // button-down, so it has to count as a press as well.
        case WM_LBUTTONDBLCLK:
            PostEvent(kEventLeftDown, 0, modifiers, kCurrentCursorPosition, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            PostEvent(kEventButton, kButtonRightDown, modifiers, kCurrentCursorPosition, false);
            break;
        case WM_MBUTTONDOWN:
            PostEvent(kEventButton, kButtonMiddleDown, modifiers, kCurrentCursorPosition, false);
            break;
        default:  // WM_XBUTTONDOWN: which button is told by the key-state word
            if (LoWord(wParam) & MK_XBUTTON1) {
                PostEvent(kEventButton, kButtonExtra1Down, 0, kCurrentCursorPosition, false);
            } else if (LoWord(wParam) & MK_XBUTTON2) {
                PostEvent(kEventButton, kButtonExtra2Down, 0, kCurrentCursorPosition, false);
            }
            break;
    }
}

void TPlatformData::OnButtonUp(uint32_t message, uintptr_t wParam) {
    if (GetWindowSystem().IsMovieInputActive()) return;
    m_framework->ReleaseCapture();
    const int32_t modifiers = MouseModifiers(wParam);
    if (message == WM_LBUTTONUP) {
        PostEvent(kEventLeftUp, 0, modifiers, kCurrentCursorPosition, false);
    } else {
        // MsgProc passes only left, right and middle releases, so what is not right here is
        // middle.
        PostEvent(kEventButton, message == WM_RBUTTONUP ? kButtonRightUp : kButtonMiddleUp, modifiers,
                  kCurrentCursorPosition, false);
    }
}

void TPlatformData::OnMouseLeave(uintptr_t wParam) {
    if (m_mouseMode == 1) {
        // The pointer must not get away in relative mode: back to the centre, without an event.
        const TPoint position = CursorPosition();
        // The cursor is moved only when it is off the centre, which spares a needless move
        // message.
        if (position.x != m_mouseReferenceCenter.x || position.y != m_mouseReferenceCenter.y) {
            CenterCursor(m_mouseCenter);
        }
    } else {
        PostEvent(kEventMouseLeave, 0, MouseModifiers(wParam), kCurrentCursorPosition, false);
    }
    // Windows cancels its tracking when the pointer leaves. Clearing both flags makes the next
    // OnMouseMove request it again.
    m_hoverTracking = false;
    m_leaveTracking = false;
}

}  // namespace QN50
