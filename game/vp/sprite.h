// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/clock.h"
#include "engine/base/math.h"
#include "engine/base/string.h"
#include "engine/lua/task.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/draw_spec.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/message.h"
#include "game/vp/values.h"
#include "game/vp/wrappers.h"

class TFxSpriteAnimTask;
class vpCWindowKV;
class vpIAnimatedTexture;
class vpIClock;
class vpIDrawSpec;
class vpIRect;
class vpISprite;
class vpITexture;

using vpSpritePtr = std::shared_ptr<vpISprite>;
using vpTexturePtr = std::shared_ptr<vpITexture>;

// The sprite as a T when its class identity says it is one, as a shared pointer from its own
// self-reference; empty when the test fails, the sprite is null or nothing owns it.
template <class T>
std::shared_ptr<T> SpriteCast(QN50::TSprite* sprite) {
    if (!sprite || !sprite->IsKindOf(T::GetClassId())) return nullptr;
    std::shared_ptr<QN50::TSprite> self = sprite->weak_from_this().lock();
    return std::static_pointer_cast<T>(self);
}

// ---- Interfaces ----

// A sprite of the scene graph. Positions are the translation row of its 3 x 3 matrix, in the parent's
// space. GetBounds and HitTest read the parent's draw specification and need a parent.
class vpISprite {
public:
    virtual std::shared_ptr<vpIRect> GetBounds() = 0;
    // Copies the other sprite's matrix into this one's.
    virtual void SetDrawSpec(const vpSpritePtr& other) = 0;
    // The layer as an unsigned 8-bit value (300 sets 44); the parent re-sorts its children.
    virtual void SetLayer(uint8_t layer) = 0;
    virtual std::shared_ptr<vpIDrawSpec> GetDrawSpec() = 0;
    // Inside the bounds and, with a threshold of 0 or more, on a pixel whose alpha reaches it.
    virtual bool HitTest(const vpPoint* point, int alphaThreshold) = 0;
    virtual vpV3d GetPosition() = 0;
    virtual void SetPosition(const vpV3d& position) = 0;
    // Multiplies the linear part by a rotation.
    virtual void Rotate(float radians) = 0;
    // Replaces the linear part by the rotation: any scale is lost, the translation kept.
    virtual void SetRotation(float radians) = 0;
    virtual void SetTexture(vpTexturePtr texture) = 0;
    // A new view of the current texture (possibly empty).
    virtual vpTexturePtr GetTexture() = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    // Draws the sprite and all its descendants under an identity specification.
    virtual void Draw() = 0;
    virtual void AddChild(vpSpritePtr child) = 0;
    virtual void RemoveChild(vpSpritePtr child) = 0;
    virtual void RemoveAllChildren() = 0;
    virtual QN50::TSpritePtr& GetSpriteRef() = 0;
    virtual ~vpISprite() = default;
};

class vpIAnimatedSprite {
public:
    virtual std::shared_ptr<vpIAnimatedTexture> GetAnimatedTexture() = 0;
    virtual vpTexturePtr GetTexture() = 0;
    virtual vpV3d GetPosition() = 0;
    virtual void SetPosition(const vpV3d& position) = 0;
    virtual void SetClock(std::shared_ptr<vpIClock> clock) = 0;
    virtual bool IsAnimating() = 0;
    virtual void Stop() = 0;
    // Plays the animation "main" of the sprite's animated texture.
    virtual void Play() = 0;
    virtual void Draw() = 0;
    virtual void SetAnimatedTexture(std::shared_ptr<vpIAnimatedTexture> texture) = 0;
    virtual std::shared_ptr<vpIDrawSpec> GetDrawSpec() = 0;
    virtual ~vpIAnimatedSprite() = default;
};

// A texture. A view over no texture (a sprite without one) must not be asked for its size or name.
class vpITexture {
public:
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    virtual QN50::TString GetName() = 0;
    virtual QN50::TTexturePtr& GetTextureRef() = 0;
    virtual void Unlock() = 0;
    // Locks the whole texture for writing and points the writer's cursor at its first pixel; the pixels
    // follow one another row after row, width x height of them. The second output is the row pitch in
    // pixels. False when the texture cannot be locked.
    virtual bool Lock(vpCColour32KV** writer, int* pitch) = 0;
    virtual ~vpITexture() = default;
};

class vpIAnimatedTexture {
public:
    virtual void SetFrame(int frame) = 0;
    virtual std::shared_ptr<QN50::TAnimatedTexture>& GetTextureRef() = 0;
    virtual ~vpIAnimatedTexture() = default;
};

// The draw specification inside a sprite; valid while the sprite lives.
class vpIDrawSpec {
public:
    // Matrix entries [0][0] and [1][1].
    virtual void SetScale(float scale) = 0;
    // Flag word 4 alone, and the other specification's source rectangle.
    virtual void CopySourceRect(std::shared_ptr<vpIDrawSpec> other) = 0;
    // Each argument taken as an unsigned 16-bit value; flag word 4 alone.
    virtual void SetSourceRect(int x, int y, int width, int height) = 0;
    virtual void SetColour(const vpCColourKV* colour) = 0;
    virtual QN50::TDrawSpec* GetSpec() = 0;
    virtual ~vpIDrawSpec() = default;
};

class vpIRect {
public:
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    // Left and top edges inside, right and bottom outside.
    virtual bool Contains(const vpPoint* point) = 0;
    virtual ~vpIRect() = default;
};

class vpIClock {
public:
    virtual QN50::TClockPtr& GetClockRef() = 0;
    virtual ~vpIClock() = default;
};

class vpIAnimTask {
public:
    // A new view of the task's clock (possibly empty).
    virtual std::shared_ptr<vpIClock> GetClock() = 0;
    virtual ~vpIAnimTask() = default;
};

class vpIFxAnimTask {
public:
    // The shared effect task runs on that clock from now on, keeping its remaining delay.
    virtual void SetClock(std::shared_ptr<vpIClock> clock) = 0;
    virtual ~vpIFxAnimTask() = default;
};

class vpIMessage {
public:
    virtual QN50::TString GetName() = 0;
    virtual ~vpIMessage() = default;
};

// ---- Implementations ----

// Its own engine sprite part is an empty sprite used only for identity; every operation acts on the
// engine sprite it holds.
class vpCSpriteKV : public QN50::TSprite, public vpISprite {
public:
    QN_CLASS_IDENTITY(vpCSpriteKV, QN50::TSprite);

    explicit vpCSpriteKV(QN50::TSpritePtr sprite);

    std::shared_ptr<vpIRect> GetBounds() override;
    void SetDrawSpec(const vpSpritePtr& other) override;
    void SetLayer(uint8_t layer) override;
    std::shared_ptr<vpIDrawSpec> GetDrawSpec() override;
    bool HitTest(const vpPoint* point, int alphaThreshold) override;
    vpV3d GetPosition() override;
    void SetPosition(const vpV3d& position) override;
    void Rotate(float radians) override;
    void SetRotation(float radians) override;
    void SetTexture(vpTexturePtr texture) override;
    vpTexturePtr GetTexture() override;
    bool IsVisible() override { return sprite->IsVisible(); }
    void SetVisible(bool visible) override { sprite->SetVisible(visible); }
    void Draw() override;
    void AddChild(vpSpritePtr child) override;
    void RemoveChild(vpSpritePtr child) override;
    void RemoveAllChildren() override { sprite->RemoveAllChildren(); }
    QN50::TSpritePtr& GetSpriteRef() override { return sprite; }

    QN50::TSpritePtr sprite;
};

class vpCAnimatedSpriteKV : public vpIBaseComponentRefWrapper<std::shared_ptr<QN50::TAnimatedSprite>>,
                            public vpIAnimatedSprite {
public:
    explicit vpCAnimatedSpriteKV(std::shared_ptr<QN50::TAnimatedSprite> sprite)
        : vpIBaseComponentRefWrapper(std::move(sprite)) {}

    std::shared_ptr<vpIAnimatedTexture> GetAnimatedTexture() override;
    vpTexturePtr GetTexture() override;
    vpV3d GetPosition() override;
    void SetPosition(const vpV3d& position) override;
    void SetClock(std::shared_ptr<vpIClock> clock) override;
    bool IsAnimating() override { return m_component->IsAnimating(-1); }
    void Stop() override { m_component->StopAnimation(); }
    void Play() override { m_component->PlayAnimation(QN50::TString("main")); }
    void Draw() override;
    void SetAnimatedTexture(std::shared_ptr<vpIAnimatedTexture> texture) override;
    std::shared_ptr<vpIDrawSpec> GetDrawSpec() override;

    // A vp sprite view sharing ownership of the animated sprite.
    vpSpritePtr GetSprite();
};

class vpCTextureKV : public vpIBaseComponentRefWrapper<QN50::TTexturePtr>, public vpITexture {
public:
    explicit vpCTextureKV(QN50::TTexturePtr texture) : vpIBaseComponentRefWrapper(std::move(texture)) {}

    int GetHeight() override { return m_component->GetHeight(); }
    int GetWidth() override { return m_component->GetWidth(); }
    QN50::TString GetName() override { return m_component->GetName(); }
    QN50::TTexturePtr& GetTextureRef() override { return m_component; }
    void Unlock() override;
    bool Lock(vpCColour32KV** writer, int* pitch) override;
};

class vpCAnimatedTextureKV : public vpIBaseComponentRefWrapper<std::shared_ptr<QN50::TAnimatedTexture>>,
                             public vpIAnimatedTexture {
public:
    explicit vpCAnimatedTextureKV(std::shared_ptr<QN50::TAnimatedTexture> texture)
        : vpIBaseComponentRefWrapper(std::move(texture)) {}

    void SetFrame(int frame) override;
    std::shared_ptr<QN50::TAnimatedTexture>& GetTextureRef() override { return m_component; }
};

class vpCDrawSpecKV : public vpIDrawSpec {
public:
    explicit vpCDrawSpecKV(QN50::TDrawSpec* spec) : m_spec(spec) {}

    void SetScale(float scale) override;
    void CopySourceRect(std::shared_ptr<vpIDrawSpec> other) override;
    void SetSourceRect(int x, int y, int width, int height) override;
    void SetColour(const vpCColourKV* colour) override;
    QN50::TDrawSpec* GetSpec() override { return m_spec; }

private:
    QN50::TDrawSpec* m_spec;
};

class vpCRectKV : public vpIBaseComponentRefWrapper<QN50::TRect>, public vpIRect {
public:
    explicit vpCRectKV(const QN50::TRect& rect) : vpIBaseComponentRefWrapper(rect) {}

    int GetHeight() override { return m_component.Height(); }
    int GetWidth() override { return m_component.Width(); }
    bool Contains(const vpPoint* point) override { return m_component.Contains(*point); }
};

class vpCClockKV : public vpIBaseComponentRefWrapper<QN50::TClockPtr>, public vpIClock {
public:
    explicit vpCClockKV(QN50::TClockPtr clock) : vpIBaseComponentRefWrapper(std::move(clock)) {}

    QN50::TClockPtr& GetClockRef() override { return m_component; }
};

// Over a window's timer task (not owned; null for a window outside any modal).
class vpCAnimTaskKV : public vpIBaseComponentWrapper<QN50::TAnimTask>, public vpIAnimTask {
public:
    explicit vpCAnimTaskKV(QN50::TAnimTask* task) : vpIBaseComponentWrapper(task) {}

    std::shared_ptr<vpIClock> GetClock() override;
};

// Over the one shared effect task (not owned).
class vpCFxAnimTaskKV : public vpIBaseComponentWrapper<TFxSpriteAnimTask>, public vpIFxAnimTask {
public:
    explicit vpCFxAnimTaskKV(TFxSpriteAnimTask* task) : vpIBaseComponentWrapper(task) {}

    void SetClock(std::shared_ptr<vpIClock> clock) override;
};

// A message to send (standing for itself), or the view of a message being delivered to a window, which
// is valid only during the hook call that received it. Its class identity is TMessage's alone.
class vpCMessageKV : public vpIComponentWrapper<QN50::TMessage>, public vpIMessage {
public:
    // The view of a delivered message.
    explicit vpCMessageKV(QN50::TMessage* delivered);
    // A message to send: the window it names goes into the parameter (0 when the vp window is null or
    // wraps nothing), and into the engine's target field.
    vpCMessageKV(int type, QN50::TString name, const vpCWindowKV* window);

    QN50::TString GetName() override;
};
