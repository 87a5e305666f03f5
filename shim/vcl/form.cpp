// SPDX-License-Identifier: MIT
#include "shim/vcl/form.h"

#include <SDL2/SDL.h>

#include <vector>

#include "shim/app/event_translator.h"
#include "shim/canvas/canvas_window.h"

namespace shim::vcl {

using namespace shim::app;

// Turns SDL events into calls on the TFormEvents handlers. HandleEvent answers quit and the main
// window events itself; the rest pass through the translator, whose window messages Dispatch
// routes to the handlers. The translator also holds the key and button state that Shift reads and
// the map from window to back buffer, so the map is refreshed before a mouse event is translated.
// The handlers object is held by reference and must outlive its use here.
TForm::TForm(TFormEvents& events) : m_events(events), m_translator(std::make_unique<TEventTranslator>()) {}

// Defined here, where TEventTranslator is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TForm::~TForm() = default;

// The window is borrowed, not owned, so it must stay alive while attached. With null the
// translator keeps the map it last had.
void TForm::Attach(canvas::TCanvasWindow* window) {
    m_window = window;
    UpdatePresentMap();
}

void TForm::UpdatePresentMap() {
    if (m_window == nullptr) return;
    gfx::TPresentRect rect;
    double scaleX = 1, scaleY = 1;
    m_window->GetPresentMap(&rect, &scaleX, &scaleY);
    m_translator->SetPresentMap(rect, scaleX, scaleY);
}

// Built afresh from the translator at each call. HandleEvent translates the whole event before
// dispatching, so handlers see the state as it stands after the event.
TShiftState TForm::Shift() const {
    TShiftState shift = 0;
    if (m_translator->IsKeyDown(VK_SHIFT)) shift |= ssShift;
    if (m_translator->IsKeyDown(VK_MENU)) shift |= ssAlt;
    if (m_translator->IsKeyDown(VK_CONTROL)) shift |= ssCtrl;
    if (m_translator->IsKeyDown(VK_LBUTTON)) shift |= ssLeft;
    if (m_translator->IsKeyDown(VK_RBUTTON)) shift |= ssRight;
    if (m_translator->IsKeyDown(VK_MBUTTON)) shift |= ssMiddle;
    return shift;
}

void TForm::Close() {
    if (m_closed) return;
    // Set before the handler runs, so a Close made from within FormClose returns at once instead
    // of recursing.
    m_closed = true;
    m_events.FormClose();
}

void TForm::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        Close();
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        // A window event may mean a new size, so the map is renewed first, before FormPaint or any
        // other handler runs.
        UpdatePresentMap();
        // Activation is told the way the window system tells a form: the program's activation around
        // the window's, the focus last.
        switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                m_events.WMActivateApp(true);
                m_events.WMActivate(true, false);
                return;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                m_events.WMActivate(false, false);
                m_events.WMActivateApp(false);
                m_events.WMKillFocus();
                return;
            case SDL_WINDOWEVENT_MINIMIZED:
                m_events.WMActivate(false, true);
                return;
            case SDL_WINDOWEVENT_RESTORED:
                m_events.WMActivate(true, false);
                return;
            case SDL_WINDOWEVENT_CLOSE:
                Close();
                return;
            case SDL_WINDOWEVENT_EXPOSED:
                m_events.FormPaint();
                return;
            default:
                // Window events not answered above still go to the translator below.
                break;
        }
    } else if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
               event.type == SDL_MOUSEBUTTONUP) {
        // A mode switch changes how the back buffer lies in the window before its events arrive.
        UpdatePresentMap();
    }
    std::vector<TWindowMessage> messages;
    m_translator->Translate(event, SDL_GetTicks64(), &messages);
    for (const TWindowMessage& message : messages) Dispatch(message);
}

void TForm::Mouse(TMouseButton button, bool down, bool doubleClick, intptr_t point) {
    const int x = PointX(point), y = PointY(point);
    if (down) {
        // Only a press can carry ssDouble; the release that follows reports just what is held.
        m_events.FormMouseDown(button, Shift() | (doubleClick ? TShiftState{ssDouble} : TShiftState{0}), x,
                               y);
    } else {
        m_events.FormMouseUp(button, Shift(), x, y);
    }
}

void TForm::Dispatch(const TWindowMessage& message) {
    switch (message.message) {
        case WM_MOUSEMOVE:
            m_events.FormMouseMove(Shift(), PointX(message.lParam), PointY(message.lParam));
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Mouse(TMouseButton::mbLeft, true, message.message == WM_LBUTTONDBLCLK, message.lParam);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            Mouse(TMouseButton::mbRight, true, message.message == WM_RBUTTONDBLCLK, message.lParam);
            break;
        case WM_MBUTTONDOWN:
            Mouse(TMouseButton::mbMiddle, true, false, message.lParam);
            break;
        case WM_LBUTTONUP:
            Mouse(TMouseButton::mbLeft, false, false, message.lParam);
            break;
        case WM_RBUTTONUP:
            Mouse(TMouseButton::mbRight, false, false, message.lParam);
            break;
        case WM_MBUTTONUP:
            Mouse(TMouseButton::mbMiddle, false, false, message.lParam);
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // The handler takes the key by reference and may change it, so it gets a local copy; a
            // changed value goes no further.
            auto key = static_cast<uint16_t>(message.wParam);
            m_events.FormKeyDown(key, Shift());
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            auto key = static_cast<uint16_t>(message.wParam);
            m_events.FormKeyUp(key, Shift());
            break;
        }
        case WM_CHAR: {
            // The message carries a code point; the form's characters are UTF-16 units.
            const auto point = static_cast<uint32_t>(message.wParam);
            // Beyond 0xFFFF the character is split into two surrogates, high one first. For
            // 0x1F600, v is 0xF600: its top bits 0x3D give 0xD83D and its low ten bits 0x200 give
            // 0xDE00. Values above 0x10FFFF are not code points and are dropped.
            if (point > 0xFFFF && point <= 0x10FFFF) {
                const uint32_t v = point - 0x10000;
                m_events.WMChar(CharMessageWord(static_cast<uint16_t>(0xD800 + (v >> 10))));
                m_events.WMChar(CharMessageWord(static_cast<uint16_t>(0xDC00 + (v & 0x3FF))));
            } else if (point <= 0xFFFF) {
                m_events.WMChar(CharMessageWord(static_cast<uint16_t>(point)));
            }
            break;
        }
        case WM_ACTIVATE:
            // The low word tells active from inactive, the high word is non-zero while minimised:
            // 0x00010001 arrives as active and minimised.
            m_events.WMActivate(LoWord(message.wParam) != WA_INACTIVE, HiWord(message.wParam) != 0);
            break;
        case WM_CLOSE:
            // Goes through the same guard as the quit and window close events, so FormClose still
            // runs once when several of them arrive.
            Close();
            break;
        default:
            break;
    }
}

}  // namespace shim::vcl
