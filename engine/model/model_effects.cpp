// SPDX-License-Identifier: MIT
#include "engine/model/model_effects.h"

#include "engine/model/p3d_convert.h"
#include "engine/render/draw_cache.h"
#include "engine/render/effect_p3d.h"
#include "engine/render/proto/effect.pb.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/silhouette.h"
#include "engine/render/vertex_set.h"

namespace QN50 {

namespace {

// Turns the settings of three kinds of model pass into back-end states, and moves those settings
// to and from protobuf Effect messages. RegisterModelEffects hands the file reader one creator per
// kind; a creator gives a pass with default settings, which LoadFromP3d then fills. At draw time
// Apply sends the states, and its result tells the renderer whether to draw the geometry itself or
// to call Draw, which is how TInkingEffect puts an outline in place of the mesh. Lights sit in
// fixed slots that start disabled, and the enabled ones are renumbered from 0 without gaps on
// their way to the back end.
TLight DisabledLight() {
    TLight light;
    light.enabled = false;
    return light;
}

}  // namespace

// ---- T3dEffect ----

std::shared_ptr<T3dEffect> T3dEffect::Create() {
    return std::make_shared<T3dEffect>();
}

T3dEffect::T3dEffect() {
    TBasicEffect::SetDefaults();
    m_lights.fill(DisabledLight());
    CheckChanged();
}

// Copies the whole pass by its copy constructor. TInkingEffect overrides this again, since a clone
// made here would keep only the T3dEffect part.
std::shared_ptr<TEffect> T3dEffect::Clone() const {
    return std::make_shared<T3dEffect>(*this);
}

void T3dEffect::SetEffectColor(const TColor& color) {
    // An equal colour returns before MarkChanged, so setting the same value again does not count
    // as a change.
    if (!(m_color != color)) return;
    m_color = color;
    MarkChanged();
}

void T3dEffect::SetLight(int32_t slot, const TLight& light) {
    // The range is checked while the slot is still signed; -1 cast to size_t would become a huge
    // index. A slot outside 0..3 is ignored.
    if (slot < 0 || slot >= static_cast<int32_t>(m_lights.size())) return;
    Update(&m_lights[static_cast<size_t>(slot)], light);
}

void T3dEffect::ApplyLights(TRendererImpl& backEnd, const TLight* lights, int32_t count, int32_t limit) {
    // The renderer keeps no scene lights of its own: the pass's enabled slots are all there is.
    int32_t given = 0;
    for (int32_t i = 0; i < count && given < limit; ++i) {
        // The back-end number advances only for enabled lights: with slots 1 and 3 enabled, slot 1
        // goes out as light 0 and slot 3 as light 1. Disabled slots do not count towards the
        // limit.
        if (lights[i].enabled) backEnd.SetLight(given++, lights[i]);
    }
}

bool T3dEffect::Apply(TRendererImpl& backEnd, TRendererData* data) {
    backEnd.SetMaterial(m_material);
    backEnd.SetShadeMode(m_shadeMode);
    if (m_useColor) backEnd.SetEffectColor(m_color);
    ApplyLights(backEnd, m_lights.data(), static_cast<int32_t>(m_lights.size()), 4);
    // The base class's answer is passed on, so it decides how the renderer goes on with an
    // ordinary 3-D pass.
    return TBasicEffect::Apply(backEnd, data);
}

void T3dEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    TBasicEffect::SaveToP3d(message);
    QnProtoBuf::Effect3d& part = *message.mutable_effect3d();
    ToP3d(m_material, *part.mutable_material());
    part.set_use_color(m_useColor);
    // Only modes 1 and 2 have a file value. Anything else, such as the -1 of a pass read without a
    // mode, is written as unset.
    part.set_shade_mode(m_shadeMode == 1 ? QnProtoBuf::SHADE_FLAT
                        : m_shadeMode == 2 ? QnProtoBuf::SHADE_GOURAUD
                                           : QnProtoBuf::SHADE_UNSET);
    ToP3d(m_color, *part.mutable_color());
}

void T3dEffect::LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) {
    TBasicEffect::LoadFromP3d(modelFileName, message);
    const QnProtoBuf::Effect3d& part = message.effect3d();
    // Values are read into locals and then go through the setters, which compare them with the
    // current ones. Reading straight into the members would bypass the change tracking.
    TMaterial material;
    FromP3d(part.material(), material);
    SetMaterial(material);
    SetUseEffectColor(part.use_color());
    SetShadeMode(ShadeModeFromP3d(part.shade_mode()));
    TColor color;
    FromP3d(part.color(), color);
    SetEffectColor(color);
}

// ---- TToonShadingEffect ----

std::shared_ptr<TToonShadingEffect> TToonShadingEffect::Create() {
    return std::make_shared<TToonShadingEffect>();
}

TToonShadingEffect::TToonShadingEffect() {
    TEffect::SetDefaults();
    m_lights.fill(DisabledLight());
    CheckChanged();
}

// The copy shares the texture and ramp objects with this pass through their shared pointers;
// lights, material and colour are copied by value.
std::shared_ptr<TEffect> TToonShadingEffect::Clone() const {
    return std::make_shared<TToonShadingEffect>(*this);
}

bool TToonShadingEffect::Apply(TRendererImpl& backEnd, TRendererData* data) {
    // The ramp loads when it is first drawn, as the surface texture does: queued alone it might not be
    // ready for this draw, which would shade black.
    if (m_ramp && m_ramp->GetState() == TAsset::kNotLoaded) m_ramp->EnsureLoaded();
    backEnd.SetSecondaryTexture(m_ramp);
    // Renderer data may be null. When it is given, the texture goes through BindTexture and the
    // result is what gets set.
    backEnd.SetTexture(data ? data->BindTexture(m_texture) : m_texture);
    int32_t given = 0;
    for (const TLight& light : m_lights) {
        if (light.enabled && given < 3) backEnd.SetLight(given++, light);
    }
    if (m_useColor) backEnd.SetEffectColor(m_color);
    backEnd.SetMaterial(m_material);
    backEnd.SetShadeMode(3);
    TEffect::Apply(backEnd, data);
    // The base result is dropped and true returned, unlike TInkingEffect, whose false makes the
    // renderer call Draw.
    return true;
}

void TToonShadingEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    QnProtoBuf::ToonShadingEffect& part = *message.mutable_toon_shading_effect();
    // A missing texture or ramp leaves its field absent instead of writing an empty name, and
    // LoadFromP3d tests for just that presence.
    if (m_texture) part.set_texture(m_texture->GetName().CStr());
    if (m_ramp) part.set_ramp_texture(m_ramp->GetName().CStr());
    part.set_use_color(m_useColor);
    ToP3d(m_color, *part.mutable_color());
    ToP3d(m_material, *part.mutable_material());
    TEffect::SaveToP3d(message);
}

void TToonShadingEffect::LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) {
    const QnProtoBuf::ToonShadingEffect& part = message.toon_shading_effect();
    // An absent name keeps the texture the pass already has. The colour, its use flag and the
    // material have no such test and take the message's defaults when absent.
    if (part.has_texture()) m_texture = TTexture::Get(FromP3d(part.texture()));
    if (part.has_ramp_texture()) m_ramp = TTexture::Get(FromP3d(part.ramp_texture()));
    Update(&m_useColor, part.use_color());
    TColor color;
    FromP3d(part.color(), color);
    // This class has no colour setter, so the comparison and the change mark are done by hand
    // here.
    if (m_color != color) {
        m_color = color;
        MarkChanged();
    }
    TMaterial material;
    FromP3d(part.material(), material);
    SetMaterial(material);
    TEffect::LoadFromP3d(modelFileName, message);
}

// ---- TInkingEffect ----

std::shared_ptr<TInkingEffect> TInkingEffect::Create() {
    return std::make_shared<TInkingEffect>();
}

TInkingEffect::TInkingEffect() = default;

std::shared_ptr<TEffect> TInkingEffect::Clone() const {
    return std::make_shared<TInkingEffect>(*this);
}

bool TInkingEffect::Apply(TRendererImpl& backEnd, TRendererData* data) {
    TMaterial ink;
    ink.diffuse = ink.ambient = ink.specular = ink.emissive = m_ink;
    // The ink is copied into the inherited material and effect colour at each Apply, so a colour
    // given to SetInkColor shows from the next draw on, and whatever material or effect colour was
    // set before is overwritten.
    SetMaterial(ink);
    SetEffectColor(m_ink);
    SetUseEffectColor(true);
    T3dEffect::Apply(backEnd, data);
    // These two calls must follow T3dEffect::Apply, which sends the stored shade mode and would
    // otherwise replace flat shading. The stored mode itself stays as it was.
    backEnd.SetShadeMode(1);
    backEnd.SetCullMode(1);
    return false;
}

void TInkingEffect::Draw(TRendererData* data, int32_t, const TVertexSet& set, const uint16_t* indices,
                         int32_t indexCount) {
    TRenderer* renderer = TRenderer::Get();
    // Only normal vertices carry what the outline needs; other layouts are not read at that stride.
    if (!renderer || !data || set.GetFormat() != TVertexSet::kNormal || set.GetCount() <= 0) return;
    TSilhouette silhouette(m_width, m_ink);
    int32_t emitted = 0;
    const TColorVertex* bands = silhouette.FindEdges(static_cast<const TNormalVertex*>(set.GetVertices()),
                                                     set.GetCount(), indices, indexCount, &emitted);
    if (!bands || emitted <= 0) return;

    // The caller's matrices are kept and put back after the bands are added, so that later draws
    // still see the scene's own transforms.
    const TMat4 world = renderer->GetWorldMatrix();
    const TMat4 view = renderer->GetViewMatrix();
    const TMat4 projection = renderer->GetProjectionMatrix();
    const TRect viewport = renderer->GetViewport();
    renderer->SetWorldMatrix(TMat4());
    renderer->SetViewMatrix(TMat4());
    // One unit is one pixel and y runs downward: in an 800 by 600 viewport, (0, 0) is the top left
    // corner and (800, 600) the bottom right.
    renderer->SetProjectionMatrix(TMat4::Orthographic(0.0f, static_cast<float>(viewport.Width()),
                                                      static_cast<float>(viewport.Height()), 0.0f, 0.0f, 1.0f));
    TVertexSet outline;
    outline.Init2dVertices(bands, emitted);
    data->GetDrawCache().AddVertices(TRenderer::kTriangleList, outline);
    renderer->SetWorldMatrix(world);
    renderer->SetViewMatrix(view);
    renderer->SetProjectionMatrix(projection);
}

void TInkingEffect::SaveToP3d(QnProtoBuf::Effect& message) const {
    // An inking pass is stored as a complete 3-D pass plus its own part, and LoadFromP3d reads the
    // two back in the same order.
    T3dEffect::SaveToP3d(message);
    QnProtoBuf::InkingEffect& part = *message.mutable_inking_effect();
    part.set_width(m_width);
    ToP3d(m_ink, *part.mutable_color());
}

void TInkingEffect::LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) {
    T3dEffect::LoadFromP3d(modelFileName, message);
    const QnProtoBuf::InkingEffect& part = message.inking_effect();
    // Width and ink are assigned without a change mark, as their setters do. A new ink is noticed
    // later, when Apply passes it to SetMaterial and SetEffectColor.
    m_width = part.width();
    FromP3d(part.color(), m_ink);
}

// Has to run before model files with these passes are read. Each creator makes a new object per
// call, and the explicit shared_ptr<TEffect> gives the three lambdas one common return type.
void RegisterModelEffects() {
    RegisterP3dPassClass(EP3dPassClass::k3d, [] { return std::shared_ptr<TEffect>(T3dEffect::Create()); });
    RegisterP3dPassClass(EP3dPassClass::kToonShading,
                         [] { return std::shared_ptr<TEffect>(TToonShadingEffect::Create()); });
    RegisterP3dPassClass(EP3dPassClass::kInking, [] { return std::shared_ptr<TEffect>(TInkingEffect::Create()); });
}

}  // namespace QN50
