// SPDX-License-Identifier: MIT
#include "engine/ui/screen.h"

#include "engine/render/renderer.h"

namespace QN50 {

TClassId TScreen::GetClassId() {
    return reinterpret_cast<TClassId>(&TScreen::GetClassId);
}

TScreen::TScreen() {
    AddConstructionFlags(kCovering | kOption);
    SetName("_screen_");
}

const char* TScreen::GetClassName() const {
    return "TScreen";
}

bool TScreen::IsKindOf(TClassId classId) const {
    return classId == TScreen::GetClassId() || TModalWindow::IsKindOf(classId);
}

bool TScreen::IsClass(TClassId classId) const {
    return IsKindOf(classId);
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
