// SPDX-License-Identifier: MIT
#include "engine/ui/widgets/widget_support.h"

#include "engine/render/renderer.h"
#include "engine/ui/message.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"

#include <algorithm>
#include <cmath>

namespace QN50 {

// Gives widgets a scoped 2-D pass, a bounded number conversion and two ways to send messages. The
// pass and both message helpers do nothing when the renderer, manager or parent they need is
// absent.
TWidget2dPass::TWidget2dPass() {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer) return;
    if (renderer->IsIn2d()) {
        m_open = true;
        return;
    }
    m_began = renderer->Begin2d();
    m_open = m_began;
}

TWidget2dPass::~TWidget2dPass() {
    // Tests m_began, not m_open: a nested pass is open too, but ending it here would cut off the
    // outer one.
    if (!m_began) return;
    if (TRenderer* renderer = TRenderer::GetInstance()) renderer->End2d();
}

int32_t ClampedInt32(double value, int32_t limit) {
    if (std::isnan(value)) return 0;
    const double bound = static_cast<double>(limit);
    // Clamping comes first because converting an out-of-range double is undefined. With limit 100,
    // 250.7 gives 100 and -3.9 gives -3.
    return static_cast<int32_t>(std::clamp(value, -bound, bound));
}

void PostWindowMessage(int32_t type, const TString& name, TWindow* target) {
    TWindowManager* manager = TWindowManager::Get();
    if (!manager) return;
    auto* message = new TMessage(type, name, 0);
    message->SetTarget(target);
    manager->PostMessage(message);
}

void SendFromParent(TWindow* window, int32_t type) {
    if (TWindow* parent = window->GetParent()) parent->SendMessage(new TMessage(type, window->GetName(), 0));
}

}  // namespace QN50
