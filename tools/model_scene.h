// SPDX-License-Identifier: MIT
#pragma once

// One still of a model, as model_render and the model tests draw it: the model at a time of one of its
// animations, looked at straight down the z axis, the square from (-1, -1) to (1, 1) filling the view.

#include <cstdint>

#include "engine/base/string.h"
#include "engine/model/model.h"
#include "engine/render/animation.h"

namespace QN50::tools {

// The model and animation found by asset name through the asset manager (loaded now); the animation is
// null when the name is empty or names none. False when no model is found.
bool FindModelAssets(const TString& modelName, const TString& animationName, TModelPtr& model,
                     TAnimationPtr& animation);

// Draws the model inside an open frame: a 3-D pass with the view and projection above, the animation
// (when there is one) playing at `seconds`. The renderer's matrices are left as they were.
void DrawModelStill(TModel& model, const TAnimationPtr& animation, float seconds);

}  // namespace QN50::tools
