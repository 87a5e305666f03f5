// SPDX-License-Identifier: MIT
// TEMPORARY until the renderer front end and textures land.
#include "engine/ui/mini_vec_draw.h"
#include "engine/ui/text_layout.h"

namespace QN50 {

void TKvMiniVecDraw::BeginOnDevice() {}

void TKvMiniVecDraw::DrawBatchOnDevice() {}

void TKvMiniVecDraw::Calibrate() {}

void TTextLayout::PlaceOnScreen(TVec2&, float&) {}

}  // namespace QN50
