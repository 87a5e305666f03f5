// SPDX-License-Identifier: MIT
#include "shim/host/host_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace shim::host {

namespace {

// The game's embedded window on SDL's own display connection, and the message type there.
Window g_gameWindow = 0;
Display* g_gameDisplay = nullptr;
Atom g_messageType = 0;
// Set by the first error about the game's window: it has gone with its host, and whatever SDL or the GL
// driver still does with it fails. Those errors are expected from then on.
bool g_gameWindowGone = false;
XErrorHandler g_previousHandler = nullptr;

// Xlib calls one handler for the whole process, and SDL's chains to the default one, which ends the
// program. Errors about the embedded window must not: the host may destroy it at any time.
int OnXError(Display* display, XErrorEvent* error) {
    if (g_gameWindow != 0 && error->resourceid == g_gameWindow) g_gameWindowGone = true;
    if (g_gameWindowGone) return 0;
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

}  // namespace

HostLink::~HostLink() {
    if (m_connection) xcb_disconnect(m_connection);
}

bool HostLink::Open(uint32_t hostWindow) {
    if (m_connection) return true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kHostMessageType)), kHostMessageType),
        nullptr);
    if (!reply) {
        xcb_disconnect(connection);
        return false;
    }
    m_messageType = reply->atom;
    std::free(reply);
    m_connection = connection;
    m_host = hostWindow;
    return true;
}

void HostLink::Post(uint32_t wParam, uint32_t lParam) {
    if (!m_connection || xcb_connection_has_error(m_connection)) return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_host;
    event.type = m_messageType;
    event.data.data32[0] = wParam;
    event.data.data32[1] = lParam;
    xcb_send_event(m_connection, 0, m_host, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
    Drain();
}

void HostLink::Drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
}

bool HostLink::Embed(uint32_t sdlWindowId) {
    if (!m_connection) return false;
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    g_gameWindow = info.info.x11.window;
    g_gameDisplay = info.info.x11.display;
    g_gameWindowGone = false;
    g_messageType = XInternAtom(info.info.x11.display, kHostMessageType, False);
    if (!g_previousHandler) g_previousHandler = XSetErrorHandler(OnXError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Checked, so the window is inside the host before SDL maps it on its own connection.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_reparent_window_checked(m_connection, static_cast<xcb_window_t>(g_gameWindow), m_host, 0, 0));
    const bool embedded = error == nullptr;
    std::free(error);
    return embedded;
}

void SettleWindowErrors() {
    if (g_gameDisplay && g_previousHandler) XSync(g_gameDisplay, False);
}

void ShowArrowCursor() {
    static SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow) SDL_SetCursor(arrow);
    SDL_ShowCursor(SDL_ENABLE);
}

void ReleaseMouseCapture(uint32_t sdlWindowId) {
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE) != 0) SDL_CaptureMouse(SDL_FALSE);
}

HostEvent DecodeHostEvent(const SDL_Event& event, uint32_t* wParam, uint32_t* lParam) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return HostEvent::kNone;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == ClientMessage && g_messageType != 0 && x.xclient.message_type == g_messageType &&
        x.xclient.format == 32) {
        *wParam = static_cast<uint32_t>(x.xclient.data.l[0]);
        *lParam = static_cast<uint32_t>(x.xclient.data.l[1]);
        return HostEvent::kMessage;
    }
    if (x.type == DestroyNotify && g_gameWindow != 0 && x.xdestroywindow.window == g_gameWindow) {
        g_gameWindowGone = true;
        // A window destroyed with its parent is never unmapped on its own, so SDL still takes it as shown
        // and would wait for its unmapping when it hides or destroys it. It is told so now.
        XEvent unmap;
        std::memset(&unmap, 0, sizeof(unmap));
        unmap.xunmap.type = UnmapNotify;
        unmap.xunmap.display = x.xany.display;
        unmap.xunmap.event = g_gameWindow;
        unmap.xunmap.window = g_gameWindow;
        XPutBackEvent(x.xany.display, &unmap);
        return HostEvent::kWindowDestroyed;
    }
    return HostEvent::kNone;
}

}  // namespace shim::host
