// SPDX-License-Identifier: MIT
#include "engine/ui/screen.h"

#include "engine/render/renderer.h"

namespace QN50 {

// Provides the bottom modal's backdrop: the constructor sets its flags and name, and Draw fills an
// area of the viewport's size, starting at 0, 0, unless filling is off or no renderer exists.
TScreen::TScreen() {
    AddConstructionFlags(kCovering | kOption);
    SetName("_screen_");
}

TScreen::~TScreen() = default;

void TScreen::Draw() {
    if (m_noFill) return;
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer) return;
    const TRect viewport = renderer->GetViewport();
    renderer->FillRect(TRect(0, 0, viewport.Width(), viewport.Height()), m_background, nullptr);
}

}  // namespace QN50
