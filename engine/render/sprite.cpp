// SPDX-License-Identifier: MIT
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/base/format.h"
#include "engine/base/settings.h"
#include "engine/render/renderer.h"

namespace QN50 {

namespace {

// Keeps a tree of sprites and walks it to draw, measure and hit-test. Each walk joins a sprite's
// own spec with its parent's and hands the result down, so a child is placed relative to its
// parent. Drawing relies on the children list being in layer order, which AddChild and SetLayer
// restore unless told not to. Hit testing compares the point with the bounds first and then, if an
// alpha threshold is given, draws the subtree again into a small shared render target.
constexpr int32_t kNoBounds = 10000000;
// The pixel test draws the tested point onto this pixel of a small render target.
constexpr int32_t kHitTargetSize = 4;
constexpr int32_t kHitPixel = 1;

// Counted up in the constructor and down in the destructor; reaching zero also frees the shared
// hit target.
int32_t g_liveSprites = 0;
TTexturePtr g_hitTarget;

void PublishCount() {
    SetConfig("current_sprite_count", FormatString("%d", g_liveSprites));
}

// Truncation toward zero, kept inside the integer range.
int32_t ToInt(float value) {
    // A NaN fails the comparison with itself. It gives 0 here, since clamp would pass it on and
    // converting it to an integer is undefined.
    if (!(value == value)) return 0;
    const float limit = 2147483520.0f;  // the largest float below 2^31
    return static_cast<int32_t>(std::clamp(value, -limit, limit));
}

}  // namespace

int32_t TSprite::GetLiveCount() {
    return g_liveSprites;
}

TSpritePtr TSprite::Create(int32_t layer, const TTexturePtr& texture) {
    auto sprite = std::make_shared<TSprite>(layer);
    if (texture) sprite->SetTexture(texture);
    return sprite;
}

TSprite::TSprite(int32_t layer) : m_layer(layer), m_children(std::make_unique<TKvLinkList<TSpritePtr>>()) {
    ++g_liveSprites;
    PublishCount();
}

TSprite::~TSprite() {
    // Children may be held elsewhere and outlive this sprite, so their raw parent links are
    // cleared before the list goes.
    RemoveAllChildren();
    if (--g_liveSprites == 0) g_hitTarget.reset();
    PublishCount();
}

void TSprite::AddChild(const TSpritePtr& child, bool noSort) {
    if (!child) return;
    if (child->m_parent) {
        if (child->m_parent == this) return;
        child->m_parent->RemoveChild(child);
    }
    m_children->PushBack(child);
    if (!noSort) SortChildren();
    child->m_parent = this;
}

bool TSprite::RemoveChild(const TSpritePtr& child) {
    for (auto it = m_children->GetIterator(), end = m_children->GetEndIterator(); !it->Equals(*end);
         it->Next()) {
        if (it->Get()->get() != child.get()) continue;
        child->m_parent = nullptr;
        m_children->Erase(*it);
        return true;
    }
    return false;
}

void TSprite::RemoveAllChildren() {
    for (auto it = m_children->GetIterator(), end = m_children->GetEndIterator(); !it->Equals(*end);
         it->Next())
        (*it->Get())->m_parent = nullptr;
    m_children->Clear();
}

void TSprite::SetLayer(int32_t layer, bool noSort) {
    if (layer == m_layer) return;
    m_layer = layer;
    if (m_parent && !noSort) m_parent->SortChildren();
}

void TSprite::SortChildren() {
    // Sorts a copy and refills the list. Layers 2, -1, 2 come out as -1, 2, 2 with the equal ones
    // in their former order; the copy also keeps the sprites alive while the list is empty.
    std::vector<TSpritePtr> children;
    for (auto it = m_children->GetIterator(), end = m_children->GetEndIterator(); !it->Equals(*end);
         it->Next())
        children.push_back(*it->Get());
    std::stable_sort(children.begin(), children.end(),
                     [](const TSpritePtr& a, const TSpritePtr& b) { return a->m_layer < b->m_layer; });
    m_children->Clear();
    for (const TSpritePtr& child : children) m_children->PushBack(child);
}

void TSprite::SetTexture(const TTexturePtr& texture) {
    m_texture = texture;
}

void TSprite::DrawSelf(const TDrawSpec& spec) {
    if (m_texture) m_texture->Draw(spec);
}

void TSprite::Draw(const TDrawSpec& parent, int32_t depth) {
    if (!m_visible) return;
    const TDrawSpec combined = Combined(parent);
    // Copies: drawing may change the tree (an animated child's keyframe Lua).
    std::vector<TSpritePtr> children;
    // Depth 1 draws the direct children with depth 0, which stops there; a start at -1 counts away
    // from 0 and so reaches the whole subtree.
    if (depth != 0) {
        for (auto it = m_children->GetIterator(), end = m_children->GetEndIterator(); !it->Equals(*end);
             it->Next())
            children.push_back(*it->Get());
    }
    size_t next = 0;
    // Stops at the first layer that is not negative. In a list left unsorted through noSort, a
    // negative layer after that point is drawn in front.
    for (; next < children.size() && children[next]->m_layer < 0; ++next)
        children[next]->Draw(combined, depth - 1);
    DrawSelf(combined);
    for (; next < children.size(); ++next) children[next]->Draw(combined, depth - 1);
}

TRect TSprite::GetBounds(TRect* out, const TDrawSpec& parent, int32_t depth) {
    const TDrawSpec combined = Combined(parent);
    TRect bounds(kNoBounds, kNoBounds, -kNoBounds, -kNoBounds);
    if (m_texture) {
        TVec2 corners[4], source[2];
        TTexture::BuildQuad(combined, m_texture->GetWidth(), m_texture->GetHeight(), corners, source);
        float left = std::numeric_limits<float>::max(), top = left;
        float right = -left, bottom = -left;
        // A turned quad has no fixed leftmost corner, so the box is taken over all four. A 100 by
        // 50 texture with the default pivot, moved to (200, 100) without turn or scale, gives
        // (150, 75, 250, 125).
        for (const TVec2& corner : corners) {
            const TVec2 p = combined.transform.Transform(corner);
            left = std::min(left, p.x);
            top = std::min(top, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
        bounds = TRect(ToInt(left), ToInt(top), ToInt(right), ToInt(bottom));
    }
    if (depth != 0) {
        for (auto it = m_children->GetIterator(), end = m_children->GetEndIterator(); !it->Equals(*end);
             it->Next()) {
            TRect child;
            (*it->Get())->GetBounds(&child, combined, depth - 1);
            bounds = TRect::Union(bounds, child);
        }
    }
    if (out) *out = bounds;
    return bounds;
}

bool TSprite::HitTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold, int32_t depth) {
    if (!m_visible) return false;
    TRect bounds;
    GetBounds(&bounds, parent, depth);
    if (!bounds.Contains(point)) return false;
    if (alphaThreshold < 0) return true;
    return PixelTest(point, parent, alphaThreshold, depth);
}

bool TSprite::PixelTest(const TPoint& point, const TDrawSpec& parent, int32_t alphaThreshold, int32_t depth) {
    if (!g_hitTarget)
        g_hitTarget = TTexture::Create(kHitTargetSize, kHitTargetSize, true, TTexture::kRenderTarget);
    TRenderer* renderer = TRenderer::GetInstance();
    if (!g_hitTarget || !renderer || !renderer->BeginRenderTarget(g_hitTarget)) return false;
    // Only the probe pixel is read back, so it alone is cleared; alpha left from an earlier test
    // could otherwise count as a hit.
    renderer->FillRect(TRect(kHitPixel, kHitPixel, kHitPixel + 1, kHitPixel + 1),
                       TColor(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
    const bool began = renderer->Begin2d();
    // Moves the tested point onto the probe pixel.
    TDrawSpec spec = parent;
    // For the point (120, 80) the translation drops by 119 and 79, which puts that point at (1,
    // 1).
    spec.transform.rows[2].x -= static_cast<float>(point.x - kHitPixel);
    spec.transform.rows[2].y -= static_cast<float>(point.y - kHitPixel);
    Draw(spec, depth);
    if (began) renderer->End2d();
    renderer->EndRenderTarget();

    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!g_hitTarget->Lock(&pixels, &pitch, TTexture::kLockRead)) return false;
    int32_t threshold = alphaThreshold;
    // A 16-bit target keeps only four bits of alpha.
    if (renderer->GetOption("16bitmode").ToInt() != 0 && threshold > 240) threshold &= ~0xF;
    // The pitch counts 32-bit pixels, not bytes, and alpha is the top byte.
    const uint32_t alpha = pixels[static_cast<size_t>(kHitPixel) * pitch + kHitPixel] >> 24;
    g_hitTarget->Unlock();
    return static_cast<int32_t>(alpha) >= threshold;
}

}  // namespace QN50
