// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/base/string.h"

namespace QN50 {

class TWindow;

// Opens the renderer's 2-D pass for a window's drawing unless one is open already (the window tree is
// usually drawn inside one), and closes it again only when it opened it. Without a renderer nothing is
// opened and HasRenderer is false.
class TWidget2dPass {
public:
    TWidget2dPass();
    ~TWidget2dPass();
    TWidget2dPass(const TWidget2dPass&) = delete;
    TWidget2dPass& operator=(const TWidget2dPass&) = delete;

    // True while 2-D drawing is possible.
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
    bool m_began = false;
};

// The largest size a widget takes from a scaled number (a huge scale in a description): a thousand screens,
// far from where window geometry (position plus size) would leave 32 bits.
constexpr int32_t kMaxWidgetSize = 1 << 20;

// A number truncated toward zero into -limit .. limit; not a number gives 0.
int32_t ClampedInt32(double value, int32_t limit = INT32_MAX);

// Posts a message of the type named with the text to the window manager's queue (nothing without one).
void PostWindowMessage(int32_t type, const TString& name, TWindow* target = nullptr);

// The window's name as the sender of a message from the window's parent (TWindow::SendMessage from the
// parent); nothing when the window has no parent.
void SendFromParent(TWindow* window, int32_t type);

}  // namespace QN50
