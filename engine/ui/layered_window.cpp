// SPDX-License-Identifier: MIT
#include "engine/ui/layered_window.h"

#include "engine/ui/window_list.h"
#include "engine/ui/window_manager.h"

namespace QN50 {

// Keeps one list of windows per layer beside the ordinary child list. AddChild fills both,
// RemoveChild clears both, and SelectLayer leaves the lists alone and changes only visibility
// flags. The current layer starts at 0, so children added before a SelectLayer call join that
// layer.
TLayeredWindow::TLayeredWindow(uint32_t layerCount) : m_layers(layerCount) {}

TLayeredWindow::~TLayeredWindow() = default;

bool TLayeredWindow::AddChild(TWindow* child, bool activate) {
    if (!TWindow::AddChild(child, activate)) return false;
    const auto join = [child](TKvLinkList<TWindow*>& layer) {
        if (!ListContains(layer, child)) layer.PushFront(child);
    };
    if (m_currentLayer == kAllLayers) {
        for (auto& layer : m_layers) join(layer);
    } else {
        join(m_layers[static_cast<size_t>(m_currentLayer)]);
    }
    return true;
}

bool TLayeredWindow::RemoveChild(TWindow* child) {
    bool found = TWindow::RemoveChild(child);
    // A child added under kAllLayers sits in several layers, so each is searched; SelectLayer
    // would otherwise still use the removed pointer.
    for (auto& layer : m_layers) {
        while (ListRemove(layer, child)) found = true;
    }
    return found;
}

void TLayeredWindow::SelectLayer(int32_t layer) {
    // Layers come from scripts: one that does not exist changes nothing.
    if (layer == m_currentLayer || layer < kAllLayers || layer >= static_cast<int32_t>(m_layers.size()))
        return;
    m_currentLayer = layer;
    // Hiding comes first, because a window shared by the old and the new layer must end up
    // visible.
    TWindowClearFlags hide(~static_cast<uint32_t>(kVisible), false);
    VisitChildren(hide, false);
    if (!m_layers.empty()) {
        for (TWindow* window : ListToVector(m_layers[layer == kAllLayers ? 0 : static_cast<size_t>(layer)])) {
            window->SetFlags(window->GetFlags() | kVisible);
        }
    }
    if (TWindowManager* manager = TWindowManager::Get()) manager->Invalidate();
}

}  // namespace QN50
