// SPDX-License-Identifier: MIT
#include "engine/render/effect.h"

#include "engine/render/renderer_impl.h"

namespace QN50 {

// ---- TEffect ----

TEffect::~TEffect() = default;

// Each class overrides this with its own type, so a clone made through a TEffect pointer keeps its
// class. The copy does not inherit the original's shared ownership; make_shared gives it its own.
std::shared_ptr<TEffect> TEffect::Clone() const {
    return std::make_shared<TEffect>(*this);
}

bool TEffect::Apply(TRendererImpl& backEnd, TRendererData*) {
    backEnd.SetBlendMode(m_blendMode);
    backEnd.SetColorWrite(m_colorWrite);
    backEnd.SetAlphaWrite(m_alphaWrite);
    backEnd.SetCullMode(m_cullMode);
    backEnd.SetDepthTest(m_depthTest);
    backEnd.SetDepthWrite(m_depthWrite);
    return true;
}

// Empty because Apply above returns true, which leaves the vertices to the draw cache.
void TEffect::Draw(TRendererData*, int32_t, const TVertexSet&, const uint16_t*, int32_t) {}

// Clears one mark per call. If the first and third passes changed, two calls return true and the
// third returns false. The walk ends at a null m_next, so a chain must not loop back on itself.
bool TEffect::CheckChanged() {
    if (m_changed) {
        m_changed = false;
        return true;
    }
    return m_next ? m_next->CheckChanged() : false;
}

// Writes the fields directly instead of through Update, which is what leaves the changed mark
// alone. Blend mode and the colour and alpha switches keep their values.
bool TEffect::SetDefaults() {
    m_cullMode = 3;
    m_depthTest = true;
    m_depthWrite = true;
    return true;
}

TTexturePtr TEffect::GetTexture() const {
    return nullptr;
}

void TEffect::SetBlendMode(int32_t mode) {
    Update(&m_blendMode, mode);
}

void TEffect::SetCullMode(int32_t mode) {
    Update(&m_cullMode, mode);
}

void TEffect::SetColorWrite(bool on) {
    Update(&m_colorWrite, on);
}

void TEffect::SetAlphaWrite(bool on) {
    Update(&m_alphaWrite, on);
}

void TEffect::SetDepthTest(bool on) {
    Update(&m_depthTest, on);
}

void TEffect::SetDepthWrite(bool on) {
    Update(&m_depthWrite, on);
}

// Compares pointers, not contents, so an equal clone still counts as a change.
void TEffect::SetNextEffect(const std::shared_ptr<TEffect>& next) {
    Update(&m_next, next);
}

// ---- TBasicEffect ----

std::shared_ptr<TEffect> TBasicEffect::Clone() const {
    return std::make_shared<TBasicEffect>(*this);
}

bool TBasicEffect::Apply(TRendererImpl& backEnd, TRendererData* data) {
    // The sampler states go first, then the base class writes the rest and supplies the result.
    backEnd.SetFilter(m_filter);
    backEnd.SetAddressModes(m_addressU, m_addressV, 0);
    return TEffect::Apply(backEnd, data);
}

bool TBasicEffect::SetDefaults() {
    m_addressU = 1;
    m_addressV = 1;
    return TEffect::SetDefaults();
}

void TBasicEffect::SetFilter(int32_t filter) {
    Update(&m_filter, filter);
}

void TBasicEffect::SetAddressU(int32_t mode) {
    Update(&m_addressU, mode);
}

void TBasicEffect::SetAddressV(int32_t mode) {
    Update(&m_addressV, mode);
}

// ---- T2dEffect ----

std::shared_ptr<T2dEffect> T2dEffect::Create() {
    return std::make_shared<T2dEffect>();
}

std::shared_ptr<TEffect> T2dEffect::Clone() const {
    return std::make_shared<T2dEffect>(*this);
}

}  // namespace QN50
