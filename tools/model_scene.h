// SPDX-License-Identifier: MIT
#pragma once

// One still of a model, as model_render and the model tests draw it: the model at a time of one of its
// animations, seen through a perspective eye fitted to what it draws (or a camera of its document), or
// through the fixed square view the tests' golden pictures were drawn in.

#include <cstdint>

#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/model/container_file.h"
#include "engine/model/model.h"
#include "engine/render/animation.h"

namespace QN50::tools {

// The model and animation found by asset name through the asset manager (loaded now); the animation is
// null when the name is empty or names none. False when no model is found.
bool FindModelAssets(const TString& modelName, const TString& animationName, TModelPtr& model,
                     TAnimationPtr& animation);

// The container a model came from ("dir/ship<Hull>" comes from dir/ship), loaded now; null when the name
// names no part of a container.
TContainerFilePtr FindDocument(const TString& modelName);

// The matrix of the camera of that name in the container the model came from. False when there is none.
bool FindDocumentCamera(const TString& modelName, const TString& cameraName, TMat4& matrix);

// How a still looks at its model.
struct TStillView {
    enum EKind {
        kFitted,  // a perspective eye looking along `direction` at the box the model draws, which it fills
        kCamera,  // a perspective eye placed by `camera`
        kSquare,  // down the z axis, the square (-1, -1)..(1, 1) filling the view, depth 0..1 (no perspective)
    };
    EKind kind = kFitted;
    // The direction the fitted eye looks along, in the model's space; y is up in the picture unless the
    // eye looks along y, when z is.
    TVec3 direction{0.0f, 0.0f, 1.0f};
    // A camera's matrix: its placement in the model's space (row vectors, as a world matrix), the eye at
    // its origin looking along its z axis with its y axis up. A document camera holds this.
    TMat4 camera;
};

// The vertical field of view of the perspective eyes, in degrees.
constexpr float kStillFieldOfView = 40.0f;

// The view and projection (row vectors, depth 0..1) of an eye looking along the direction at the box's
// centre from as near as keeps every corner of the box inside nine tenths of the field of view, for a
// picture of that aspect (width / height).
void FitView(const TVec3& low, const TVec3& high, const TVec3& direction, float aspect, TMat4& view,
             TMat4& projection);
// The view and projection of the camera; its near and far planes hold the box.
void CameraView(const TMat4& camera, const TVec3& low, const TVec3& high, float aspect, TMat4& view,
                TMat4& projection);

// Draws the model inside an open frame: a 3-D pass seen as `view` says, the animation (when there is one)
// playing at `seconds`. The renderer's matrices are left as they were. False when the model drew nothing:
// no part with an effect gave a vertex to draw.
bool DrawModelStill(TModel& model, const TAnimationPtr& animation, float seconds, const TStillView& view = {});

}  // namespace QN50::tools
