// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "game/vp/sprite.h"
#include "game/vp/window.h"

// The engine's image window ("Bitmap") as the game sees it. Every operation but Draw needs a view over
// an existing image window.
class vpIImage : public vpIWindowBase {
public:
    // The image drawn at once with the current render state, without children or clipping; nothing for a
    // view over no window.
    virtual void Draw() = 0;
    // Below 1 the window no longer covers what lies under it.
    virtual void SetAlpha(float alpha) = 0;
    virtual vpTexturePtr GetTexture() = 0;
    virtual void SetSize(int width, int height) = 0;
    // The window takes the texture's size times the scale.
    virtual void SetTexture(vpTexturePtr texture, float scale) = 0;
    ~vpIImage() override = default;
};

// The engine's text window ("Text") as the game sees it.
class vpIText : public vpIWindowBase {
public:
    // Makes a new stand-alone text window (in no tree: the caller places it) and points the view at it;
    // the text is laid out only when width and height are both non-zero. A null colour keeps the layout's
    // default colour.
    virtual void Create(QN50::TString text, int width, int height, int flags, QN50::TString font, int size,
                        const vpCColourKV* colour) = 0;
    // Null leaves the colour as it is.
    virtual void SetColor(const vpCColourKV* colour) = 0;
    virtual QN50::TString GetLabel() = 0;
    // Shown as given (no string-table lookup).
    virtual void SetLabel(QN50::TString label) = 0;
    virtual int GetFlags() = 0;
    virtual void SetFlags(int flags) = 0;
    ~vpIText() override = default;
};

// A view of an image window (not owned).
class vpCImageKV : public vpIBaseComponentWrapper<QN50::TImage>, public vpWindowBaseOps<vpIImage> {
public:
    explicit vpCImageKV(QN50::TImage* image) : vpIBaseComponentWrapper<QN50::TImage>(image) {}

    QN50::TWindow* GetWindow() override { return m_component; }
    void Draw() override;
    void SetAlpha(float alpha) override { m_component->SetAlpha(alpha); }
    vpTexturePtr GetTexture() override;
    void SetSize(int width, int height) override { m_component->SetSize(width, height); }
    void SetTexture(vpTexturePtr texture, float scale) override;

protected:
    QN50::TWindow* WindowTarget() override { return m_component; }
};

// A view of a text window (not owned); it may start over nothing and be filled by Create.
class vpCTextKV : public vpIBaseComponentWrapper<QN50::TText>, public vpWindowBaseOps<vpIText> {
public:
    vpCTextKV() = default;
    explicit vpCTextKV(QN50::TText* text) : vpIBaseComponentWrapper<QN50::TText>(text) {}

    QN50::TWindow* GetWindow() override { return m_component; }
    void Create(QN50::TString text, int width, int height, int flags, QN50::TString font, int size,
                const vpCColourKV* colour) override;
    void SetColor(const vpCColourKV* colour) override;
    QN50::TString GetLabel() override { return m_component->GetLabel(); }
    void SetLabel(QN50::TString label) override { m_component->SetLabel(label); }
    int GetFlags() override { return static_cast<int>(m_component->GetFlags()); }
    void SetFlags(int flags) override { m_component->SetFlags(static_cast<uint32_t>(flags)); }

protected:
    QN50::TWindow* WindowTarget() override { return m_component; }
};

// A new text or image view over the window a vp window stands for when it is of that class, else over
// nothing.
std::shared_ptr<vpIText> vpMakeText(const vpWindowPtr& window);
std::shared_ptr<vpIImage> vpMakeImage(const vpWindowPtr& window);
