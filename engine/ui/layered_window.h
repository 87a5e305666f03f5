// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/window.h"

namespace QN50 {

// A window whose children belong to numbered layers, one of which is shown at a time (buttons show
// their state images this way). New children join the current layer, or every layer while the current
// layer is kAllLayers.
class TLayeredWindow : public TWindow {
public:
    static constexpr int32_t kAllLayers = -1;

    QN_CLASS_IDENTITY(TLayeredWindow, TWindow);

    explicit TLayeredWindow(uint32_t layerCount);
    ~TLayeredWindow() override;
    bool AddChild(TWindow* child, bool activate) override;
    // True when the window was a child or in any layer.
    bool RemoveChild(TWindow* child) override;

    // Hides every child, then shows the windows of the layer (layer 0 for kAllLayers); nothing when the
    // layer is current already.
    void SelectLayer(int32_t layer);
    int32_t GetCurrentLayer() const { return m_currentLayer; }
    uint32_t GetLayerCount() const { return static_cast<uint32_t>(m_layers.size()); }
    const TKvLinkList<TWindow*>& GetLayer(uint32_t layer) const { return m_layers[layer]; }

private:
    int32_t m_currentLayer = 0;
    std::vector<TKvLinkList<TWindow*>> m_layers;
};

}  // namespace QN50
