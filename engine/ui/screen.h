// SPDX-License-Identifier: MIT
#pragma once

#include "engine/base/math.h"
#include "engine/ui/modal_window.h"

namespace QN50 {

// The root modal window, "_screen_": pushed first, sized to the viewport, at the bottom of the modal
// stack until teardown. It covers the whole drawing area and fills it with its background colour
// (transparent black) before anything else is drawn.
class TScreen : public TModalWindow {
public:
    QN_CLASS_IDENTITY(TScreen, TModalWindow);

    TScreen();
    ~TScreen() override;
    void Draw() override;

    // The game may switch the background fill off (a scene that paints every pixel itself).
    void SetNoFill(bool noFill) { m_noFill = noFill; }
    const TColor& GetBackground() const { return m_background; }

private:
    TColor m_background{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_noFill = false;
};

}  // namespace QN50
