// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

union SDL_Event;
struct xcb_connection_t;

// The link between the game and a portal host's window on the same X display. Messages travel both ways
// as X11 ClientMessage events of the type named by kHostMessageType, format 32, carrying the two 32-bit
// words of a WM_USER message (wParam in data32[0], lParam in data32[1]).
namespace shim::host {

constexpr const char* kHostMessageType = "_KV_WM_USER";

// The game's side towards the host: a connection to the display of its own, so that errors about a host
// window that has gone (BadWindow) arrive there, are drained and ignored, and can never end the game.
class HostLink {
public:
    HostLink() = default;
    ~HostLink();

    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    // Connects to the display of $DISPLAY for the host window. False without a display.
    bool Open(uint32_t hostWindow);
    bool IsOpen() const { return m_connection != nullptr; }
    // One message to the host window; nothing happens once the host has gone.
    void Post(uint32_t wParam, uint32_t lParam);
    // Moves the game's window (an SDL window id) inside the host window, at its top-left corner, and
    // lets the game's event loop see host messages and the end of its window (DecodeHostEvent).
    bool Embed(uint32_t sdlWindowId);

private:
    // Reads what the server sent on this connection (errors about a vanished host) and forgets it.
    void Drain();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_host = 0;
    uint32_t m_messageType = 0;
};

enum class HostEvent {
    kNone,
    // A message from the host: its two words.
    kMessage,
    // The game's embedded window was destroyed (with its host): the game should close.
    kWindowDestroyed,
};

// Reads what the display still owes the game while the link's handling of errors about the embedded
// window is in place: SDL gives the display's error handling back to Xlib's default, which ends the
// program, before it closes the display. Called after the game's window is destroyed.
void SettleWindowErrors();

// While the host pauses the game, the system's arrow stands in for the game's cursor.
void ShowArrowCursor();
// Lets go of the mouse when the game's window (an SDL window id) has captured it.
void ReleaseMouseCapture(uint32_t sdlWindowId);

// What an SDL event of the window system (SDL_SYSWMEVENT) means to a hosted game; kNone for any other.
HostEvent DecodeHostEvent(const SDL_Event& event, uint32_t* wParam, uint32_t* lParam);

}  // namespace shim::host
