// SPDX-License-Identifier: MIT
#include "game/vp/sprite.h"

#include <cmath>

#include "game/vp/fx_sprite.h"
#include "game/vp/window.h"

using namespace QN50;

namespace {

// The engine sprite behind a vp sprite; null for an empty pointer.
TSpritePtr EngineSprite(const vpSpritePtr& sprite) {
    return sprite ? sprite->GetSpriteRef() : nullptr;
}

// The parent's draw specification, which bounds and hit tests are measured under.
const TDrawSpec& ParentSpec(const TSprite& sprite) {
    // Static because a reference to it is returned. Only the direct parent's own specification is
    // used, not one combined with further ancestors.
    static const TDrawSpec identity;
    return sprite.GetParent() ? sprite.GetParent()->GetSpec() : identity;
}

vpV3d Translation(const TDrawSpec& spec) {
    return vpV3d(spec.transform.rows[2]);
}

void SetTranslation(TDrawSpec& spec, const vpV3d& position) {
    // The whole row is replaced, z included, so a position read through Translation can be written
    // back unchanged.
    spec.transform.rows[2] = TVec3(position.x, position.y, position.z);
}

}  // namespace

// ---- vpCSpriteKV ----

vpCSpriteKV::vpCSpriteKV(TSpritePtr held) : TSprite(0), sprite(std::move(held)) {}

std::shared_ptr<vpIRect> vpCSpriteKV::GetBounds() {
    TRect bounds;
    sprite->GetBounds(&bounds, ParentSpec(*sprite), -1);
    return std::make_shared<vpCRectKV>(bounds);
}

void vpCSpriteKV::SetDrawSpec(const vpSpritePtr& other) {
    // Only the matrix is copied; tint, flags and source rectangle stay. An empty argument changes
    // nothing.
    if (TSpritePtr source = EngineSprite(other)) sprite->GetSpec().transform = source->GetSpec().transform;
}

void vpCSpriteKV::SetLayer(uint8_t layer) {
    sprite->SetLayer(layer, false);
}

std::shared_ptr<vpIDrawSpec> vpCSpriteKV::GetDrawSpec() {
    return std::make_shared<vpCDrawSpecKV>(&sprite->GetSpec());
}

bool vpCSpriteKV::HitTest(const vpPoint* point, int alphaThreshold) {
    // The point is dereferenced here, so the caller must pass a real one.
    return sprite->HitTest(*point, ParentSpec(*sprite), alphaThreshold, -1);
}

vpV3d vpCSpriteKV::GetPosition() {
    return Translation(sprite->GetSpec());
}

void vpCSpriteKV::SetPosition(const vpV3d& position) {
    SetTranslation(sprite->GetSpec(), position);
}

void vpCSpriteKV::Rotate(float radians) {
    sprite->GetSpec().transform.Rotate(radians);
}

void vpCSpriteKV::SetRotation(float radians) {
    TMat3& matrix = sprite->GetSpec().transform;
    const TMat3 rotation = TMat3::FromRotation(radians);
    // Row 2 is left alone. A sprite scaled by 2 at (100, 50) given a rotation of 0 ends with scale
    // 1, still at (100, 50).
    matrix.rows[0] = rotation.rows[0];
    matrix.rows[1] = rotation.rows[1];
}

void vpCSpriteKV::SetTexture(vpTexturePtr texture) {
    // An empty argument is passed on as null, which leaves the sprite without a texture.
    sprite->SetTexture(texture ? texture->GetTextureRef() : nullptr);
}

vpTexturePtr vpCSpriteKV::GetTexture() {
    // The view itself is not null even when the sprite has no texture. Each call makes a new one,
    // so compare the textures behind the views, not the views.
    return std::make_shared<vpCTextureKV>(sprite->GetTexture());
}

void vpCSpriteKV::Draw() {
    // The identity specification stands in for the parent's, so a child drawn through its view
    // ignores where its parent is.
    sprite->Draw(TDrawSpec(), -1);
}

void vpCSpriteKV::AddChild(vpSpritePtr child) {
    // The held engine sprite joins the tree, not the vp object around it.
    if (TSpritePtr engine = EngineSprite(child)) sprite->AddChild(engine, false);
}

void vpCSpriteKV::RemoveChild(vpSpritePtr child) {
    // Unwrapping the argument means any view of the same engine sprite will do, not just the one
    // given to AddChild.
    if (TSpritePtr engine = EngineSprite(child)) sprite->RemoveChild(engine);
}

// ---- vpCAnimatedSpriteKV ----

std::shared_ptr<vpIAnimatedTexture> vpCAnimatedSpriteKV::GetAnimatedTexture() {
    return std::make_shared<vpCAnimatedTextureKV>(m_component->GetAnimatedTexture());
}

vpTexturePtr vpCAnimatedSpriteKV::GetTexture() {
    return std::make_shared<vpCTextureKV>(m_component->GetTexture());
}

vpV3d vpCAnimatedSpriteKV::GetPosition() {
    return Translation(m_component->GetSpec());
}

void vpCAnimatedSpriteKV::SetPosition(const vpV3d& position) {
    SetTranslation(m_component->GetSpec(), position);
}

void vpCAnimatedSpriteKV::SetClock(std::shared_ptr<vpIClock> clock) {
    m_component->SetClock(clock ? clock->GetClockRef() : nullptr);
}

void vpCAnimatedSpriteKV::Draw() {
    m_component->Draw(TDrawSpec(), -1);
}

void vpCAnimatedSpriteKV::SetAnimatedTexture(std::shared_ptr<vpIAnimatedTexture> texture) {
    m_component->SetTexture(texture ? texture->GetTextureRef() : nullptr);
}

std::shared_ptr<vpIDrawSpec> vpCAnimatedSpriteKV::GetDrawSpec() {
    return std::make_shared<vpCDrawSpecKV>(&m_component->GetSpec());
}

vpSpritePtr vpCAnimatedSpriteKV::GetSprite() {
    // Empty when no animated sprite is held, because SpriteCast tests for null first.
    TSpritePtr sprite = SpriteCast<TAnimatedSprite>(m_component.get());
    return sprite ? std::make_shared<vpCSpriteKV>(sprite) : nullptr;
}

// ---- Textures ----

bool vpCTextureKV::Lock(vpCColour32KV** writer, int* pitch) {
    uint32_t* pixels = nullptr;
    int32_t rowPitch = 0;
    // On failure neither output is touched. A lock that succeeded has to be matched by Unlock.
    if (!m_component || !m_component->Lock(&pixels, &rowPitch, TTexture::kLockWrite)) return false;
    // An existing writer is moved to the pixels and none is allocated here; the caller may leave
    // out either output by passing null.
    if (writer && *writer) (*writer)->SetCursor(pixels);
    if (pitch) *pitch = rowPitch;
    return true;
}

void vpCTextureKV::Unlock() {
    if (m_component) m_component->Unlock();
}

void vpCAnimatedTextureKV::SetFrame(int frame) {
    if (m_component) m_component->SetFrame(frame);
}

// ---- Draw specifications ----

void vpCDrawSpecKV::SetScale(float scale) {
    // Assigned, not multiplied: setting 2 twice still gives 2. The off-diagonal entries keep what
    // an earlier rotation put there.
    m_spec->transform.rows[0].x = scale;
    m_spec->transform.rows[1].y = scale;
}

void vpCDrawSpecKV::CopySourceRect(std::shared_ptr<vpIDrawSpec> other) {
    if (!other) return;
    // The assignment replaces all other flags. The other specification's flags are not consulted,
    // so its rectangle is taken even if it was not in use there.
    m_spec->flags = TDrawSpec::kUseSourceRect;
    m_spec->sourceRect = other->GetSpec()->sourceRect;
}

void vpCDrawSpecKV::SetSourceRect(int x, int y, int width, int height) {
    // The cast wraps values outside 0 to 65535: -1 becomes 65535 and 65540 becomes 4. The edges
    // are then added as 32-bit integers, so x 10 and width 20 give a right edge of 30, and large
    // sums do not wrap again.
    const int32_t left = static_cast<uint16_t>(x);
    const int32_t top = static_cast<uint16_t>(y);
    m_spec->flags = TDrawSpec::kUseSourceRect;
    m_spec->sourceRect =
        TRect(left, top, left + static_cast<uint16_t>(width), top + static_cast<uint16_t>(height));
}

void vpCDrawSpecKV::SetColour(const vpCColourKV* colour) {
    m_spec->tint = TColor(colour->r, colour->g, colour->b, colour->a);
}

// ---- Tasks and messages ----

std::shared_ptr<vpIClock> vpCAnimTaskKV::GetClock() {
    // A null task still yields a view, one over an empty clock.
    return std::make_shared<vpCClockKV>(m_component ? m_component->GetClock() : nullptr);
}

void vpCFxAnimTaskKV::SetClock(std::shared_ptr<vpIClock> clock) {
    if (m_component) m_component->SetClock(clock ? clock->GetClockRef() : nullptr);
}

// The object's own message part is left blank, with type 0 and no name; what the game reads comes
// from the delivered message.
vpCMessageKV::vpCMessageKV(TMessage* delivered) : vpIComponentWrapper<TMessage>(delivered, 0, TString(), 0) {}

vpCMessageKV::vpCMessageKV(int type, TString name, const vpCWindowKV* window)
    : vpIComponentWrapper<TMessage>(nullptr, type, name, 0) {
    // The engine keeps the named window in the message's target field, which an integer parameter could
    // not hold; the window manager clears it when that window goes.
    if (window) SetTarget(window->GetComponent());
}

TString vpCMessageKV::GetName() {
    // No wrapped message means this object is itself the one to send. The qualified call reaches
    // the engine's method; an unqualified one would call this function again without end.
    return m_component ? m_component->GetName() : TMessage::GetName();
}
