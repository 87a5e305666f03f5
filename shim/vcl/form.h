// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "shim/app/messages.h"

union SDL_Event;

namespace shim::app {
class TEventTranslator;
}
namespace shim::canvas {
class TCanvasWindow;
}

// The player's form: window events turned into the handlers a form has (mouse, keys with virtual-key
// codes, typed UTF-16 characters, activation, close and paint).
namespace shim::vcl {

// Keys and buttons held during an event.
enum : uint32_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,  // the press is the second of a double click
};
using TShiftState = uint32_t;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The form's handlers; each does nothing unless overridden. Positions are back-buffer pixels (the
// window's client area while windowed).
class TFormEvents {
public:
    virtual ~TFormEvents() = default;
    virtual void FormMouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void FormMouseMove(TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void FormMouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    // A key went down (again for each repeat), Alt combinations included: its virtual-key code (13 Enter,
    // 27 Escape, '0'-'9', 'A'-'Z', 37-40 arrows, 112-123 F1-F12 ...).
    virtual void FormKeyDown(uint16_t& /*key*/, TShiftState /*shift*/) {}
    virtual void FormKeyUp(uint16_t& /*key*/, TShiftState /*shift*/) {}
    // A typed character as the window message carries it: a UTF-16 code unit in the low 16 bits (a
    // character beyond 0xFFFF comes as its two surrogates, one message each), except that the unit 255
    // comes in the high 16 bits as well. Backspace, Tab, Enter and Escape type 8, 9, 13 and 27.
    virtual void WMChar(uint32_t /*wParam*/) {}
    // The window became active or inactive; `minimized` while it is minimised.
    virtual void WMActivate(bool /*active*/, bool /*minimized*/) {}
    // The program as a whole became active or inactive.
    virtual void WMActivateApp(bool /*active*/) {}
    virtual void WMKillFocus() {}
    // The form closes (its close button, or Close); the application ends after it.
    virtual void FormClose() {}
    // The window needs drawing again.
    virtual void FormPaint() {}
};

// The word a typed UTF-16 unit travels in (see TFormEvents::WMChar).
constexpr uint32_t CharMessageWord(uint16_t unit) {
    return unit == 255 ? 0x00FF00FFu : unit;
}

class TForm {
public:
    explicit TForm(TFormEvents& events);
    ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // The window the events come from: positions are mapped through how it shows the back buffer.
    void Attach(canvas::TCanvasWindow* window);

    // One SDL event through to the handlers.
    void HandleEvent(const SDL_Event& event);
    // One window message through to the handlers (what HandleEvent makes of SDL's events).
    void Dispatch(const app::TWindowMessage& message);

    // Closes the form: FormClose runs once, and Closed turns true.
    void Close();
    bool Closed() const { return m_closed; }
    // Buttons and keys held now, as the handlers receive them.
    TShiftState Shift() const;

private:
    void UpdatePresentMap();
    void Mouse(TMouseButton button, bool down, bool doubleClick, intptr_t point);

    TFormEvents& m_events;
    canvas::TCanvasWindow* m_window = nullptr;
    std::unique_ptr<app::TEventTranslator> m_translator;
    bool m_closed = false;
};

}  // namespace shim::vcl
