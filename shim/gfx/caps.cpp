// SPDX-License-Identifier: MIT
#include "shim/gfx/caps.h"

namespace shim::gfx {

// Fills the gaps in back-buffer parameters in place and turns parameters into a surface
// description, which copies size and format unchecked, so completion has to come first.
void CompletePresentParams(TGfxPresentParams* params, uint32_t width, uint32_t height) {
    if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
    // Each side is completed on its own: 800 x 0 with a given 1024 x 768 becomes 800 x 768.
    if (params->BackBufferWidth == 0) params->BackBufferWidth = width;
    if (params->BackBufferHeight == 0) params->BackBufferHeight = height;
    if (params->BackBufferCount == 0) params->BackBufferCount = 1;
}

TGfxSurfaceDesc BackBufferDesc(const TGfxPresentParams& params) {
    TGfxSurfaceDesc desc;
    desc.Format = params.BackBufferFormat;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.MultiSampleType = params.MultiSampleType;
    desc.Width = params.BackBufferWidth;
    desc.Height = params.BackBufferHeight;
    return desc;
}

}  // namespace shim::gfx
