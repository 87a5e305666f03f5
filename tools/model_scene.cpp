// SPDX-License-Identifier: MIT
#include "tools/model_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/assets/asset_manager.h"
#include "engine/base/clock.h"
#include "engine/model/container_file.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_set.h"

namespace QN50::tools {

namespace {

// Draws one still of a model at a fixed moment of an animation, and finds the models, animations,
// documents and cameras it needs through the asset manager. DrawModelStill draws the model twice
// with the same standing animation instances: first with a measuring pass in place of its effects,
// to get its box in the world, then for real. Between the two, FitView or CameraView turns that
// box into view and projection matrices, while the square view needs no box. The matrices are set
// on the shared renderer, so the earlier ones are put back afterwards.
constexpr float kPi = 3.14159265358979f;

// A pass that draws nothing: it takes in the points of every stream drawn with it, where the renderer's
// world matrix puts them.
class TMeasurePass : public TEffect {
public:
    bool Apply(TRendererImpl&, TRendererData*) override { return false; }
    void Draw(TRendererData*, int32_t, const TVertexSet& set, const uint16_t* indices, int32_t indexCount) override {
        // A stream of another format keeps stride 0 and is skipped, so it neither widens the box
        // nor sets `any`.
        size_t stride = 0;
        if (set.GetFormat() == TVertexSet::kNormal) stride = sizeof(TNormalVertex);
        if (set.GetFormat() == TVertexSet::kColor) stride = sizeof(TColorVertex);
        if (stride == 0 || !set.GetVertices() || set.GetCount() <= 0) return;
        const TMat4 world = TRenderer::Get()->GetWorldMatrix();
        const auto* bytes = static_cast<const uint8_t*>(set.GetVertices());
        const auto take = [&](int32_t i) {
            // An index outside the stream is passed over, since reading it would run past the
            // vertices.
            if (i < 0 || i >= set.GetCount()) return;
            // Both layouts begin with the position.
            const TVec3& position = *reinterpret_cast<const TVec3*>(bytes + static_cast<size_t>(i) * stride);
            const TVec3 p = world.TransformPoint(position);
            for (int k = 0; k < 3; ++k) {
                // The first point sets both corners. Starting from a zero box would pull the
                // origin into it.
                low[k] = any ? std::min(low[k], p[k]) : p[k];
                high[k] = any ? std::max(high[k], p[k]) : p[k];
            }
            any = true;
        };
        if (indices) {
            // With indices, only the vertices they name count, so an unused vertex cannot widen
            // the box.
            for (int32_t k = 0; k < indexCount; ++k) take(indices[k]);
        } else {
            for (int32_t i = 0; i < set.GetCount(); ++i) take(i);
        }
    }

    TVec3 low, high;
    bool any = false;
};

// A clock that stands still: the instance starts at its reading 0 and stands at `seconds`.
TKvLinkList<std::shared_ptr<TAnimationInstance>> StandingInstances(const TAnimationPtr& animation, float seconds) {
    TKvLinkList<std::shared_ptr<TAnimationInstance>> instances;
    if (animation) {
        TClockPtr clock = TClock::Create();
        auto instance = std::make_shared<TAnimationInstance>(animation, clock);
        // Moved only after the instance exists, since the instance takes its start from the clock.
        // Adding 0.5 rounds to the nearest millisecond: 0.0016 s gives 2.1, cut to 2.
        clock->SetMs(static_cast<int32_t>(seconds * 1000.0f + 0.5f));
        instances.PushBack(instance);
    }
    return instances;
}

// Finds the model's box in the pose the instances give, by drawing it with the measuring pass.
// When no point is taken in, it returns false and leaves low and high as the caller set them.
bool Measure(TModel& model, const TKvList<std::shared_ptr<TAnimationInstance>>& instances, TVec3& low,
             TVec3& high) {
    auto measure = std::make_shared<TMeasurePass>();
    TKvLinkList<TModel::TModelMeshData> parts;
    const TKvLinkList<TModel::TModelMeshData>& drawn = model.GetParts();
    for (auto it = drawn.GetIterator(), end = drawn.GetEndIterator(); !it->Equals(*end); it->Next()) {
        // The effect is replaced in a copy of the part, so the model keeps its own for the real
        // draw.
        TModel::TModelMeshData part = *it->Get();
        if (!part.effect) continue;
        part.effect = measure;
        parts.PushBack(part);
    }
    model.Draw(parts, instances, TMat4());
    if (!measure->any) return false;
    low = measure->low;
    high = measure->high;
    return true;
}

// Left-handed, row vectors: the eye at `eye` looking along `forward` (of unit length) with `up` up.
TMat4 LookAlong(const TVec3& eye, const TVec3& forward, const TVec3& up) {
    TVec3 x = Cross(up, forward);
    x.Normalize();
    const TVec3 y = Cross(forward, x);
    return TMat4(x.x, y.x, forward.x, 0, x.y, y.y, forward.y, 0, x.z, y.z, forward.z, 0, -Dot(x, eye), -Dot(y, eye),
                 -Dot(forward, eye), 1);
}

// Left-handed, row vectors, depth 0 at near and 1 at far.
TMat4 Perspective(float aspect, float zNear, float zFar) {
    // The field of view is in degrees, and dividing by 360 rather than 180 takes half of it: 90
    // degrees would give a tangent of 1.
    const float yScale = 1.0f / std::tan(kStillFieldOfView * kPi / 360.0f);
    const float xScale = yScale / aspect;
    // Needs 0 < zNear < zFar. With 1 and 3 this is 1.5: z = 1 gives (1.5 - 1.5) / 1 = 0, and z = 3
    // gives (4.5 - 1.5) / 3 = 1.
    const float depth = zFar / (zFar - zNear);
    return TMat4(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zNear * depth, 0);
}

}  // namespace

// The result speaks for the model alone. An animation that is missing or of another kind leaves
// `animation` null and still returns true, so a caller that asked for one must check it.
bool FindModelAssets(const TString& modelName, const TString& animationName, TModelPtr& model,
                     TAnimationPtr& animation) {
    TAssetManager* manager = GetAssetManager();
    if (!manager) return false;
    TAssetPtr asset = manager->LoadAsset(modelName, true);
    if (!asset || !asset->IsKindOf(TModel::GetClassId())) return false;
    model = std::static_pointer_cast<TModel>(asset);
    animation = nullptr;
    if (animationName.NotEmpty()) {
        TAssetPtr found = manager->LoadAsset(animationName, true);
        if (found && found->IsKindOf(TAnimation::GetClassId())) animation = std::static_pointer_cast<TAnimation>(found);
    }
    return true;
}

TContainerFilePtr FindDocument(const TString& modelName) {
    TAssetManager* manager = GetAssetManager();
    // The document's name is what stands before the '<': "robot<robot>" gives "robot". A name
    // without '<' has no document here.
    const int32_t part = modelName.FindChar('<');
    if (!manager || part < 0) return nullptr;
    TAssetPtr asset = manager->LoadAsset(modelName.Substr(0, part), true);
    if (!asset || !asset->IsKindOf(TContainerFile::GetClassId())) return nullptr;
    return std::static_pointer_cast<TContainerFile>(asset);
}

bool FindDocumentCamera(const TString& modelName, const TString& cameraName, TMat4& matrix) {
    const TContainerFilePtr document = FindDocument(modelName);
    if (!document) return false;
    TCameraPtr camera = document->FindCamera(cameraName);
    if (!camera) return false;
    matrix = camera->GetMatrix();
    return true;
}

void FitView(const TVec3& low, const TVec3& high, const TVec3& direction, float aspect, TMat4& view,
             TMat4& projection) {
    const TVec3 center = (low + high) * 0.5f;
    TVec3 half = (high - low) * 0.5f;
    // A single point still needs room around it.
    if (!(half.Length() > 0.0f)) {
        // The room grows with the distance from the origin, so that it is not lost in float
        // rounding: a point 500 away gets 0.5 on each axis.
        const float room = std::max(center.Length(), 1.0f) * 1e-3f;
        half = TVec3(room, room, room);
    }
    TVec3 forward = direction;
    if (!(forward.Length() > 0.0f)) forward = TVec3(0, 0, 1);
    forward.Normalize();
    // Looking almost straight up or down, the y axis would be nearly parallel to `forward`, so z
    // serves as up.
    const TVec3 up = std::fabs(forward.y) > 0.999f ? TVec3(0, 0, 1) : TVec3(0, 1, 0);
    // The eye's axes, as LookAlong makes them.
    TVec3 right = Cross(up, forward);
    right.Normalize();
    const TVec3 above = Cross(forward, right);
    // The eye stands back from the box's centre until every corner lies inside the field of view, the
    // model filling it but for a margin: a long model seen end on fills the picture as well as one seen
    // from the side.
    constexpr float kFill = 0.9f;
    const float tanHeight = std::tan(kStillFieldOfView * kPi / 360.0f) * kFill;
    const float tanWidth = tanHeight * aspect;
    TVec3 corners[8];
    float distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const TVec3 offset((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                           (corner & 4) ? half.z : -half.z);
        corners[corner] = offset;
        const float depth = Dot(offset, forward);
        // A corner at `depth` from the centre stands distance + depth before the eye, and fits
        // when its sideways offset is at most that times the tangent. Offset 2, tangent 0.5 and
        // depth -1 need 4 + 1 = 5. The largest need of the eight corners wins.
        distance = std::max({distance, std::fabs(Dot(offset, right)) / tanWidth - depth,
                             std::fabs(Dot(offset, above)) / tanHeight - depth});
    }
    float nearest = 0.0f, farthest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const float z = distance + Dot(corners[corner], forward);
        nearest = corner == 0 ? z : std::min(nearest, z);
        farthest = corner == 0 ? z : std::max(farthest, z);
    }
    const float zFar = farthest * 1.01f;
    view = LookAlong(center - forward * distance, forward, up);
    // The 1% margins keep the box's ends from being clipped. The nearest corner can lie at the eye
    // itself, as with a line seen end on, so near is held at a ten-thousandth of far or more.
    projection = Perspective(aspect, std::max(nearest * 0.99f, zFar * 1e-4f), zFar);
}

void CameraView(const TMat4& camera, const TVec3& low, const TVec3& high, float aspect, TMat4& view,
                TMat4& projection) {
    view = camera.Inverse();
    // The depth range of the box's corners before the eye.
    float nearest = 0.0f, farthest = 0.0f;
    // The three bits of `corner` choose low or high on each axis: 5 is high x, low y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        const TVec3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        const float z = view.TransformPoint(p).z;
        nearest = corner == 0 ? z : std::min(nearest, z);
        farthest = corner == 0 ? z : std::max(farthest, z);
    }
    // With the whole box behind the camera no depth is positive, and far falls back to 1 to keep
    // the projection valid.
    const float zFar = farthest > 0.0f ? farthest * 1.01f : 1.0f;
    const float zNear = std::max(nearest * 0.99f, zFar * 1e-4f);
    projection = Perspective(aspect, zNear, zFar);
}

// Returns whether measuring met any vertex, or false at once when 3D drawing cannot begin. The
// model is drawn even when nothing was measured.
bool DrawModelStill(TModel& model, const TAnimationPtr& animation, float seconds, const TStillView& still) {
    TRenderer* renderer = TRenderer::Get();
    if (!renderer || !renderer->Begin3d()) return false;
    const TMat4 savedView = renderer->GetViewMatrix();
    const TMat4 savedProjection = renderer->GetProjectionMatrix();
    const TKvLinkList<std::shared_ptr<TAnimationInstance>> instances = StandingInstances(animation, seconds);

    TMat4 view, projection;
    // This box stands in when Measure finds nothing, so the framing below still has a size to work
    // with.
    TVec3 low(-1, -1, -1), high(1, 1, 1);
    const bool drawn = Measure(model, instances, low, high);
    if (still.kind == TStillView::kSquare) {
        // Shows x and y from -1 to 1 whatever the model's size, so a larger model is cut off.
        projection = TMat4::Orthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    } else {
        const TRect viewport = renderer->GetViewport();
        const float aspect = viewport.Height() > 0 ? static_cast<float>(viewport.Width()) / viewport.Height() : 1.0f;
        if (still.kind == TStillView::kCamera) {
            CameraView(still.camera, low, high, aspect, view, projection);
        } else {
            FitView(low, high, still.direction, aspect, view, projection);
        }
    }
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
    model.Draw(model.GetParts(), instances, TMat4());
    renderer->SetViewMatrix(savedView);
    renderer->SetProjectionMatrix(savedProjection);
    renderer->End3d();
    return drawn;
}

}  // namespace QN50::tools
