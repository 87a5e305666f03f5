// SPDX-License-Identifier: MIT
#pragma once

// The renderer over a recording device of 1024 x 768, set up as the platform does with its display mode:
// the device, the screen size, the whole screen as viewport and clip rectangle, and the options.

#include "engine/base/math.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "shim/gfx/null/recording_device.h"

namespace qntest {

inline QN50::TRenderer* StartRecordingRenderer(const shim::gfx::TRecordingPair& pair) {
    QN50::TRenderer* renderer = QN50::TRenderer::Get();
    renderer->GetBackEnd()->SetDeviceSource(QN50::MakeDeviceSource(pair.system, pair.device));
    renderer->GetBackEnd()->SetScreenSize(1024, 768);
    renderer->PushViewport(renderer->GetViewport());
    renderer->PushClipRect(QN50::TRect(0, 0, 1024, 768));
    renderer->SetOption("width", "1024");
    renderer->SetOption("height", "768");
    renderer->SetOption("initcache", "1");
    return renderer;
}

}  // namespace qntest
