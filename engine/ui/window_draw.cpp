// SPDX-License-Identifier: MIT
// What the window system draws through the renderer: window trees under viewport and clip scopes, the
// modal stack and the overlays.
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/screen.h"  // TScreen::GetGlobalRect
#include "engine/lua/task_manager.h"
#include "engine/ui/window.h"
#include "engine/ui/window_list.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_platform.h"

namespace QN50 {

namespace {

bool IsEmpty(const TRect& rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

bool Contains(const TRect& outer, const TRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

bool TWindow::DrawTree() {
    if (!(m_flags & kVisible)) return false;
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer) return true;
    const TRect global = GetGlobalRect();
    const TRect clip = TRect::Intersect(global, renderer->GetClipRect());
    // Nothing of it can show: the whole subtree is skipped.
    if (IsEmpty(clip)) return true;

    renderer->PushViewport(global);
    renderer->PushClipRect(clip);
    Draw();
    // A window's draw may add windows to the tree or take them out of it (the game starts and ends its
    // levels there); deletion waits for the next update, so the copy stays valid for this pass, and a
    // child taken out meanwhile is not drawn.
    const std::vector<TWindow*> children = ListToVector(m_children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TWindow* child = *it;
        if (child->m_parent != this) continue;
        // Modal children are drawn by the modal stack.
        if (!(child->m_flags & kModal)) child->DrawTree();
    }
    PostDraw();
    renderer->PopViewport();
    renderer->PopClipRect();
    return true;
}

void TWindowManager::Draw() {
    m_stopDrawing = false;
    TModalWindow* top = GetTopModal();
    if (!top) return;
    if (m_platform && m_platform->IsDeviceAvailable()) {
        if (TTaskManager* tasks = m_platform->GetTaskManager()) tasks->Update(true);
        top->UpdateTasks(true);
    }
    m_stopDrawing = false;
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->BeginDraw()) return;
    renderer->ClearDepthBuffer(1.0f);
    m_redraw = false;
    DrawModalStack();
    for (TWindow* overlay : ListToVector(m_overlays)) overlay->DrawTree();
    renderer->EndDraw();
}

void TWindowManager::DrawModalStack() {
    if (m_stopDrawing || !m_platform || m_modals.empty() || !m_platform->IsDeviceAvailable()) return;
    std::vector<TModalWindow*> drawn;
    if (m_topModalOnly) {
        drawn.push_back(m_modals.front());
    } else {
        // From the top down to the first modal that hides everything below it.
        const TRect whole = m_screen ? m_screen->GetGlobalRect() : TRect();
        for (TModalWindow* modal : m_modals) {
            drawn.push_back(modal);
            if (modal->HasFlags(TWindow::kCovering) && Contains(modal->GetGlobalRect(), whole)) break;
        }
    }
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        (*it)->DrawTree();
        if (m_stopDrawing || !m_platform->IsDeviceAvailable()) break;
    }
}

}  // namespace QN50
