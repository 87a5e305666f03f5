// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/render/effect.h"
#include "engine/render/light.h"

namespace QN50 {

// The ordinary pass of a model part: a textured pass with a lighting material, up to four lights of its
// own, an effect colour and a shade mode (1 flat, 2 Gouraud; -1 read from a file without one).
class T3dEffect : public TBasicEffect {
public:
    QN_CLASS_IDENTITY(T3dEffect, TBasicEffect);
    static std::shared_ptr<T3dEffect> Create();

    // The 3-D defaults; material and effect colour zero, lights disabled, Gouraud shading.
    T3dEffect();
    T3dEffect(const T3dEffect& other) = default;

    std::shared_ptr<TEffect> Clone() const override;
    // Material, shade mode, effect colour (when used) and the enabled lights, then the basic states.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override;
    void SaveToP3d(QnProtoBuf::Effect& message) const override;
    void LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) override;

    void SetShadeMode(int32_t mode) { Update(&m_shadeMode, mode); }
    void SetMaterial(const TMaterial& material) { Update(&m_material, material); }
    void SetEffectColor(const TColor& color);
    void SetUseEffectColor(bool on) { Update(&m_useColor, on); }
    // Slot 0..3.
    void SetLight(int32_t slot, const TLight& light);
    int32_t GetShadeMode() const { return m_shadeMode; }
    const TMaterial& GetMaterial() const { return m_material; }
    const TColor& GetEffectColor() const { return m_color; }
    bool GetUseEffectColor() const { return m_useColor; }

protected:
    // Hands the enabled light slots to the back end under the numbers 0, 1, ...; at most `limit`.
    static void ApplyLights(TRendererImpl& backEnd, const TLight* lights, int32_t count, int32_t limit);

private:
    TMaterial m_material;
    std::array<TLight, 4> m_lights;
    TColor m_color;
    bool m_useColor = false;
    int32_t m_shadeMode = 2;
};

// A pass drawn by the back end's toon path: the surface texture lit through a shading ramp.
class TToonShadingEffect : public TEffect {
public:
    QN_CLASS_IDENTITY(TToonShadingEffect, TEffect);
    static std::shared_ptr<TToonShadingEffect> Create();

    TToonShadingEffect();
    TToonShadingEffect(const TToonShadingEffect& other) = default;

    std::shared_ptr<TEffect> Clone() const override;
    // Ramp and surface textures, up to three lights, the effect colour when used, the material and shade
    // mode 3, then the base states.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override;
    TTexturePtr GetTexture() const override { return m_texture; }
    void SaveToP3d(QnProtoBuf::Effect& message) const override;
    void LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) override;

    void SetTexture(const TTexturePtr& texture) { m_texture = texture; }
    void SetRampTexture(const TTexturePtr& texture) { m_ramp = texture; }
    void SetMaterial(const TMaterial& material) { Update(&m_material, material); }
    const TTexturePtr& GetRampTexture() const { return m_ramp; }
    const TMaterial& GetMaterial() const { return m_material; }

private:
    TTexturePtr m_texture;
    TTexturePtr m_ramp;
    std::array<TLight, 3> m_lights;
    TMaterial m_material;
    bool m_useColor = false;
    TColor m_color;
};

// A pass that draws the silhouette outline of what it is given as bands of its width in its ink colour,
// never the vertices themselves. Only format-0 (normal) vertex sets have an outline.
class TInkingEffect : public T3dEffect {
public:
    QN_CLASS_IDENTITY(TInkingEffect, T3dEffect);
    static std::shared_ptr<TInkingEffect> Create();

    // Opaque black ink, 3 pixels wide.
    TInkingEffect();
    TInkingEffect(const TInkingEffect& other) = default;

    std::shared_ptr<TEffect> Clone() const override;
    // The ink as material and effect colour (marked changed only when they differ), the 3-D states, flat
    // shading without culling; false: the renderer calls Draw.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override;
    // The outline bands, drawn through the draw cache in pixel space.
    void Draw(TRendererData* data, int32_t type, const TVertexSet& set, const uint16_t* indices,
              int32_t indexCount) override;
    void SaveToP3d(QnProtoBuf::Effect& message) const override;
    void LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) override;

    void SetInkColor(const TColor& color) { m_ink = color; }
    void SetWidth(float width) { m_width = width; }
    const TColor& GetInkColor() const { return m_ink; }
    float GetWidth() const { return m_width; }

private:
    TColor m_ink{0, 0, 0, 1};
    float m_width = 3.0f;
};

// Lets the renderer's effect reader make the three passes from model files.
void RegisterModelEffects();

}  // namespace QN50
