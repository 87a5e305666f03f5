// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "game/vp/sprite.h"
#include "game/vp/widgets.h"
#include "game/vp/window.h"

// The full-screen pictures of the level windows (the level's backdrop, the fade, the pause overlay).

// A new image window in no tree at (0, 0), 1024 x 768, showing the texture at the scale.
std::shared_ptr<vpIImage> CreateScreenImage(const vpTexturePtr& texture, float scale);
// Takes the image window out of its parent (when it has one), queues it for deletion and empties the
// pointer; nothing for an empty pointer.
void DestroyScreenImage(std::shared_ptr<vpIImage>& image);
