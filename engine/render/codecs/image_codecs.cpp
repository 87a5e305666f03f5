// SPDX-License-Identifier: MIT
#include "engine/render/codecs/image_codecs.h"

namespace QN50 {

bool IsImageSizeAccepted(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace QN50
