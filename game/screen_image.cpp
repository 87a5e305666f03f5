// SPDX-License-Identifier: MIT
#include "game/screen_image.h"

#include "game/vp/engine_factory.h"

std::shared_ptr<vpIImage> CreateScreenImage(const vpTexturePtr& texture, float scale) {
    std::shared_ptr<vpIImage> image = vpGetEngineFactory()->CreateImage();
    image->SetPosition(0, 0);
    image->SetSize(1024, 768);
    image->SetTexture(texture, scale);
    return image;
}

// Works through a fresh window wrapper, since the parent and the window manager take a window and
// not an image. Emptying the caller's own pointer makes a second call do nothing.
void DestroyScreenImage(std::shared_ptr<vpIImage>& image) {
    if (!image) return;
    auto view = std::make_shared<vpCWindowKV>(image->GetWindow());
    vpWindowPtr parent = image->GetParent();
    if (parent->GetWindow()) parent->RemoveChild(view);
    vpGetWindowManager()->SafeDestroyWindow(view);
    image.reset();
}
