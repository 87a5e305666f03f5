// SPDX-License-Identifier: MIT
#include "shim/canvas/canvas_window.h"

#include <SDL2/SDL.h>

#include "shim/display/display_loss.h"
#include "shim/display/window_size.h"
#include "shim/gl/gl_driver.h"
#include "shim/log/log.h"

namespace shim::canvas {

namespace {

// Opens one SDL window with an OpenGL context and shows a canvas of fixed size in it. Create fills
// the object step by step, so a failure part-way leaves the destructor to release just what was
// made. A frame is Render, which draws into the back buffer, followed by Flip, which fits that
// buffer to the drawable area and swaps. Other methods pass requests to SDL through the stored
// handle; pointer placement goes through GetPresentMap, because window units, drawable pixels and
// back-buffer pixels can differ.
SDL_Window* Sdl(void* window) {
    return static_cast<SDL_Window*>(window);
}

}  // namespace

std::unique_ptr<TCanvasWindow> TCanvasWindow::Create(const TWindowOptions& options, std::string* error) {
    // Gives back a null pointer, which converts to the empty result of Create. A caller that
    // passes no `error` only loses the text.
    auto fail = [error](const std::string& message) {
        if (error != nullptr) *error = message;
        return nullptr;
    };
    std::unique_ptr<TCanvasWindow> window(new TCanvasWindow());
    window->m_options = options;
    window->m_windowed = true;
    // A window made while video already runs takes no hold on it and leaves it running when
    // destroyed.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            return fail(std::string("the video system does not start: ") + SDL_GetError());
        }
        // Set before the display check, so that a failure there still has the destructor shut
        // video down again.
        window->m_startedVideo = true;
        // SDL's fallback where no display opens shows nothing: the player would run unseen.
        std::string noDisplay;
        if (display::IsDisplayMissing(&noDisplay)) return fail(noDisplay);
    }
    // Xlib's own way out when the X server goes away would tear the player down under its running loop.
    display::EndProgramOnDisplayLoss();
    // Each window takes a hold on the GL library that it never gives back, so the library stays loaded
    // until the process ends: the driver frees some of what it keeps only at exit, and the leak check at
    // exit must still find that memory in a library.
    if (SDL_GL_LoadLibrary(nullptr) != 0) return fail(std::string("no OpenGL library: ") + SDL_GetError());
    // SDL reads these attributes when it makes the window and the context, so they have to be set
    // before both. Depth and stencil get no bits because the window's own framebuffer only ever
    // receives the finished back buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_Window* sdl =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         options.width, options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdl == nullptr) return fail(std::string("the window cannot be made: ") + SDL_GetError());
    // Stored before the context is tried, so that the destructor destroys the window if that
    // fails.
    window->m_window = sdl;
    window->m_context = SDL_GL_CreateContext(sdl);
    if (window->m_context == nullptr) {
        return fail(std::string("no OpenGL context (video driver \"") +
                    (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") +
                    "\"): " + SDL_GetError());
    }
    // The swap interval and the canvas's set-up both act on the current context, so this comes
    // before them.
    SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(window->m_context));
    gfx::KeepGlDriverMapped();
    // Not every driver can wait for the vertical blank; the frame rate is capped elsewhere anyway.
    if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync) {
        LogDetail("Window: no vertical sync here: %s", SDL_GetError());
    }
    std::string message;
    window->m_canvas = TGlCanvas::Create(options.width, options.height, &message);
    if (!window->m_canvas) return fail("no canvas: " + message);
    // The window starts out windowed, so only full screen needs a switch. If that fails it is
    // logged, the window stays windowed and Create still succeeds.
    if (!options.windowed) window->SetWindowed(false);
    return window;
}

// The order is the reverse of creation: the canvas deletes GL objects and needs the context for
// it, the context belongs to the window, and the window needs the video system.
TCanvasWindow::~TCanvasWindow() {
    m_canvas.reset();
    if (m_context != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
    if (m_window != nullptr) SDL_DestroyWindow(Sdl(m_window));
    if (m_startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Setting the target to null also resets the clip to the whole back buffer, so neither a target
// nor a clip left by the last frame carries over. The closing Flush draws what is still batched.
void TCanvasWindow::Render(uint32_t clearColor, bool clear, const std::function<void()>& draw) {
    m_canvas->SetRenderTarget(nullptr);
    if (clear) m_canvas->Clear(clearColor);
    if (draw) draw();
    m_canvas->Flush();
}

void TCanvasWindow::DrawableSize(int* width, int* height) const {
    // As the window system has it: a switch to full screen that nothing granted (no window manager)
    // leaves SDL reporting the size it asked for.
    display::WindowPixelSize(Sdl(m_window), width, height);
}

void TCanvasWindow::Flip() {
    int width = 0, height = 0;
    // Asked anew for each frame, so a resize or a change of mode needs no handling of its own.
    DrawableSize(&width, &height);
    m_canvas->Present(width, height);
    SDL_GL_SwapWindow(Sdl(m_window));
}

bool TCanvasWindow::SetWindowed(bool windowed) {
    SDL_Window* window = Sdl(m_window);
    if (windowed) {
        // `m_windowed` changes only after SDL has accepted the switch; a failure keeps the old
        // mode on record.
        if (SDL_SetWindowFullscreen(window, 0) != 0) {
            Log("Window: cannot leave full screen: %s", SDL_GetError());
            return false;
        }
        // Also runs when the window was windowed already, and then brings a resized client area
        // back to the back buffer's size.
        SDL_SetWindowSize(window, m_options.width, m_options.height);
    } else if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        Log("Window: cannot go full screen: %s", SDL_GetError());
        return false;
    }
    m_windowed = windowed;
    return true;
}

void TCanvasWindow::SetTitle(const std::string& utf8) {
    SDL_SetWindowTitle(Sdl(m_window), utf8.c_str());
}

void TCanvasWindow::Show() {
    SDL_ShowWindow(Sdl(m_window));
}

void TCanvasWindow::Hide() {
    SDL_HideWindow(Sdl(m_window));
}

bool TCanvasWindow::Visible() const {
    return (SDL_GetWindowFlags(Sdl(m_window)) & SDL_WINDOW_SHOWN) != 0;
}

void TCanvasWindow::Raise() {
    SDL_RaiseWindow(Sdl(m_window));
}

void TCanvasWindow::Minimize() {
    SDL_MinimizeWindow(Sdl(m_window));
}

void TCanvasWindow::Restore() {
    SDL_RestoreWindow(Sdl(m_window));
}

bool TCanvasWindow::Minimized() const {
    return (SDL_GetWindowFlags(Sdl(m_window)) & SDL_WINDOW_MINIMIZED) != 0;
}

bool TCanvasWindow::Focused() const {
    return (SDL_GetWindowFlags(Sdl(m_window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void TCanvasWindow::SetBordered(bool bordered) {
    SDL_SetWindowBordered(Sdl(m_window), bordered ? SDL_TRUE : SDL_FALSE);
}

void TCanvasWindow::SetAlwaysOnTop(bool onTop) {
    SDL_SetWindowAlwaysOnTop(Sdl(m_window), onTop ? SDL_TRUE : SDL_FALSE);
}

void TCanvasWindow::SetPosition(int left, int top) {
    SDL_SetWindowPosition(Sdl(m_window), left, top);
}

void TCanvasWindow::GetPosition(int* left, int* top) const {
    SDL_GetWindowPosition(Sdl(m_window), left, top);
}

void TCanvasWindow::GetOuterSize(int* width, int* height) const {
    display::WindowPointSize(Sdl(m_window), width, height);
    int top = 0, left = 0, bottom = 0, right = 0;
    // When SDL cannot tell the borders, the result stays the client area alone. With a client area
    // of 1024 x 768, a top border of 30 and 1 on the other sides, it is 1026 x 799.
    if (SDL_GetWindowBordersSize(Sdl(m_window), &top, &left, &bottom, &right) == 0) {
        *width += left + right;
        *height += top + bottom;
    }
}

bool TCanvasWindow::GetDesktopSize(int* width, int* height) const {
    const int display = SDL_GetWindowDisplayIndex(Sdl(m_window));
    SDL_DisplayMode mode;
    // An unknown display index falls back to display 0. On failure the outputs are left as they
    // were.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void TCanvasWindow::ShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void TCanvasWindow::WarpCursor(int x, int y) {
    gfx::TPresentRect rect;
    double scaleX = 1, scaleY = 1;
    // Two steps: the present rectangle takes the back-buffer pixel to a drawable pixel, then the
    // scale takes that to window units, which SDL expects. With 2 drawable pixels per unit,
    // drawable x 600 becomes 300.
    GetPresentMap(&rect, &scaleX, &scaleY);
    int32_t drawableX = 0, drawableY = 0;
    gfx::BackBufferToWindow(rect, x, y, &drawableX, &drawableY);
    SDL_WarpMouseInWindow(Sdl(m_window), static_cast<int>(drawableX / scaleX),
                          static_cast<int>(drawableY / scaleY));
}

void TCanvasWindow::GetPresentMap(gfx::TPresentRect* rect, double* drawablePerWindowX,
                                  double* drawablePerWindowY) const {
    // Both sizes are read now, so the map fits the present window only and must be fetched again
    // after a resize. A drawable 1920 wide in a window of 1280 units gives 1.5; a window side of 0
    // gives 1.0 instead of a division by zero.
    int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
    display::WindowPointSize(Sdl(m_window), &windowWidth, &windowHeight);
    DrawableSize(&drawableWidth, &drawableHeight);
    *rect = gfx::ComputePresentRect(
        static_cast<uint32_t>(m_options.width), static_cast<uint32_t>(m_options.height),
        static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight));
    *drawablePerWindowX = windowWidth > 0 ? static_cast<double>(drawableWidth) / windowWidth : 1.0;
    *drawablePerWindowY = windowHeight > 0 ? static_cast<double>(drawableHeight) / windowHeight : 1.0;
}

uint32_t TCanvasWindow::WindowId() const {
    return SDL_GetWindowID(Sdl(m_window));
}

}  // namespace shim::canvas
