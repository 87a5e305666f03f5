// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/class_id.h"
#include "engine/base/string.h"
#include "engine/render/texture.h"

namespace QnProtoBuf {
class Effect;  // the model files' effect message (the model layer's schema)
}

namespace QN50 {

class TRendererData;
class TRendererImpl;
class TVertexSet;

// One render-state pass of a material: blend mode, cull mode, colour and alpha write, depth test and
// write, and the pass drawn after it. The renderer hands each pass's states to the back end before it
// draws (Apply) and lets the draw cache draw the vertices, unless the pass draws them itself (Draw).
// Effects are always held by shared pointer.
class TEffect : public std::enable_shared_from_this<TEffect> {
public:
    TEffect() = default;
    // Every field, the next pass shared and the changed mark copied.
    TEffect(const TEffect& other) = default;
    TEffect& operator=(const TEffect&) = delete;

    // Class identity (engine/base/class_id.h); IsExactly is the same test as IsKindOf.
    QN_ROOT_CLASS_IDENTITY(TEffect, IsExactly, GetClassId);
    virtual ~TEffect();

    virtual std::shared_ptr<TEffect> Clone() const;
    // Writes this pass's states into the back end's pending block; true when the draw cache is to draw
    // the vertices with them.
    virtual bool Apply(TRendererImpl& backEnd, TRendererData* data);
    // The pass's own drawing, used when Apply returned false; indices may be null.
    virtual void Draw(TRendererData* data, int32_t type, const TVertexSet& set, const uint16_t* indices,
                      int32_t indexCount);
    // True once after any state of this pass or a later one changed: the mark of the first pass that has
    // one is cleared and reported.
    virtual bool CheckChanged();
    // The 3-D defaults: counter-clockwise culling, depth test and write on. Marks nothing changed.
    virtual bool SetDefaults();
    virtual TTexturePtr GetTexture() const;
    // Model-file writing and reading of a pass (effect_p3d.cpp): the pass's own parts, then the
    // "abstract_effect" part, then the next pass into "next". The alpha-write switch is not stored; mode
    // values a file does not name read as -1. modelFileName is the container's base name, which locates
    // textures.
    virtual void SaveToP3d(QnProtoBuf::Effect& message) const;
    virtual void LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message);

    // A new pass of the class the message's first present part names (inking, toon, 3-D, 2-D, basic,
    // abstract), read with its successors; null for a message with none of them, for a basic part alone
    // (logged: such a pass cannot be made, and the chain ends there) and for a 3-D class whose layer has
    // not registered it.
    static std::shared_ptr<TEffect> CreateFromP3d(const TString& modelFileName,
                                                  const QnProtoBuf::Effect& message);

    // Each setter stores the value and marks the pass changed only when the value differs.
    void SetBlendMode(int32_t mode);
    void SetCullMode(int32_t mode);
    void SetColorWrite(bool on);
    void SetAlphaWrite(bool on);
    void SetDepthTest(bool on);
    void SetDepthWrite(bool on);
    void SetNextEffect(const std::shared_ptr<TEffect>& next);

    int32_t GetBlendMode() const { return m_blendMode; }
    int32_t GetCullMode() const { return m_cullMode; }
    bool GetColorWrite() const { return m_colorWrite; }
    bool GetAlphaWrite() const { return m_alphaWrite; }
    bool GetDepthTest() const { return m_depthTest; }
    bool GetDepthWrite() const { return m_depthWrite; }
    const std::shared_ptr<TEffect>& GetNextEffect() const { return m_next; }

protected:
    void MarkChanged() { m_changed = true; }
    // Stores the value, marking the pass changed when it differs.
    template <class T>
    void Update(T* field, const T& value) {
        if (*field == value) return;
        *field = value;
        m_changed = true;
    }

private:
    std::shared_ptr<TEffect> m_next;
    int32_t m_blendMode = 0;  // 0..6; -1 when a file gave no valid value
    int32_t m_cullMode = 1;   // 1 none, 2 clockwise, 3 counter-clockwise; -1 from a file without one
    bool m_colorWrite = true;
    bool m_alphaWrite = true;
    bool m_depthTest = false;
    bool m_depthWrite = false;
    bool m_changed = false;
};

// A pass that samples a texture on stage 0 with its own filter and address modes.
class TBasicEffect : public TEffect {
public:
    QN_CLASS_IDENTITY(TBasicEffect, TEffect);

    TBasicEffect() = default;
    TBasicEffect(const TBasicEffect& other) = default;

    std::shared_ptr<TEffect> Clone() const override;
    // Filter and stage-0 address modes, then the base states. The texture is bound by the renderer
    // (from GetTexture), not here.
    bool Apply(TRendererImpl& backEnd, TRendererData* data) override;
    // Wrap in u and v, then the base defaults.
    bool SetDefaults() override;
    TTexturePtr GetTexture() const override { return m_texture; }
    // The "basic_effect" part (the texture by its asset name), then the base parts. Reading asks for
    // the texture beside the container first (the folder of modelFileName, "/", the stored name), then
    // by the stored name alone.
    void SaveToP3d(QnProtoBuf::Effect& message) const override;
    void LoadFromP3d(const TString& modelFileName, const QnProtoBuf::Effect& message) override;

    // Leaves the changed mark alone: the renderer notices a new texture when it binds it.
    void SetTexture(const TTexturePtr& texture) { m_texture = texture; }
    void SetFilter(int32_t filter);
    void SetAddressU(int32_t mode);
    void SetAddressV(int32_t mode);
    int32_t GetFilter() const { return m_filter; }
    int32_t GetAddressU() const { return m_addressU; }
    int32_t GetAddressV() const { return m_addressV; }

private:
    TTexturePtr m_texture;
    int32_t m_filter = 1;    // 0 point, 1 linear; -1 from a file without one
    int32_t m_addressU = 0;  // 0 clamp, 1 wrap, 2 mirror; -1 from a file without one
    int32_t m_addressV = 0;
};

// The effect of all 2-D drawing: a basic effect with an identity of its own.
class T2dEffect : public TBasicEffect {
public:
    QN_CLASS_IDENTITY(T2dEffect, TBasicEffect);
    static std::shared_ptr<T2dEffect> Create();

    T2dEffect() = default;
    T2dEffect(const T2dEffect& other) = default;

    std::shared_ptr<TEffect> Clone() const override;
    // Also marks the pass with an empty "effect2d" part, so that it reads back as a 2-D pass (a basic
    // part alone cannot be read back).
    void SaveToP3d(QnProtoBuf::Effect& message) const override;
};

using TEffectPtr = std::shared_ptr<TEffect>;

}  // namespace QN50
