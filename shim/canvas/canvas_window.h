// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shim/canvas/gl_canvas.h"
#include "shim/gfx/present_rect.h"

namespace shim::canvas {

struct TWindowOptions {
    std::string title;
    // The back buffer, and the window's client area while windowed.
    int width = 1024;
    int height = 768;
    bool vsync = true;
    bool windowed = true;
};

// The player's window and its device: an SDL window with a GL context and the GL canvas drawing into a
// back buffer of fixed size. Windowed, the client area is the back buffer's size; full screen, the window
// covers the desktop and the back buffer is shown scaled to fit, black around it. Made hidden. Everything
// runs on the thread that made it.
class TCanvasWindow {
public:
    // Starts SDL's video when needed. Every reason it fails goes to `error`.
    static std::unique_ptr<TCanvasWindow> Create(const TWindowOptions& options, std::string* error);
    ~TCanvasWindow();
    TCanvasWindow(const TCanvasWindow&) = delete;
    TCanvasWindow& operator=(const TCanvasWindow&) = delete;

    TGlCanvas& Canvas() { return *m_canvas; }
    int Width() const { return m_options.width; }
    int Height() const { return m_options.height; }

    // One frame of the device: the back buffer becomes the target, is cleared to `clearColor` when
    // `clear`, `draw` runs and what it batched is drawn.
    void Render(uint32_t clearColor, bool clear, const std::function<void()>& draw);
    // Shows the back buffer (waiting for the vertical blank when asked to).
    void Flip();

    bool Windowed() const { return m_windowed; }
    // Switches between the window and full screen; true when the mode is now the one asked for.
    bool SetWindowed(bool windowed);

    void SetTitle(const std::string& utf8);
    void Show();
    void Hide();
    bool Visible() const;
    // Brings the window to the front and gives it the keyboard.
    void Raise();
    void Minimize();
    void Restore();
    bool Minimized() const;
    bool Focused() const;
    void SetBordered(bool bordered);
    void SetAlwaysOnTop(bool onTop);
    // Top-left corner of the client area on the desktop.
    void SetPosition(int left, int top);
    void GetPosition(int* left, int* top) const;
    // Client area plus the frame the window manager draws around it (the frame is 0 where unknown).
    void GetOuterSize(int* width, int* height) const;
    // Size of the desktop the window is on; false when the system does not tell.
    bool GetDesktopSize(int* width, int* height) const;

    void ShowCursor(bool show);
    // Puts the pointer at a back-buffer pixel.
    void WarpCursor(int x, int y);

    // How back-buffer pixels lie in the window now: the rectangle in drawable pixels, and drawable
    // pixels per window unit (for pointer events, which come in window units).
    void GetPresentMap(gfx::TPresentRect* rect, double* drawablePerWindowX, double* drawablePerWindowY) const;
    // The SDL window id (what SDL's window events carry).
    uint32_t WindowId() const;

private:
    TCanvasWindow() = default;
    void DrawableSize(int* width, int* height) const;

    TWindowOptions m_options;
    void* m_window = nullptr;   // SDL_Window
    void* m_context = nullptr;  // SDL_GLContext
    std::unique_ptr<TGlCanvas> m_canvas;
    bool m_windowed = true;
    bool m_startedVideo = false;
};

}  // namespace shim::canvas
