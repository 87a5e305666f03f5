// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/string.h"
#include "game/vp/fx_sprite.h"
#include "game/vp/prefs.h"
#include "game/vp/sprite.h"
#include "game/vp/widgets.h"
#include "game/vp/window.h"

// The game's entry into the engine: four process-wide objects without state, each reached through its
// getter and living until the program exits. Every call goes to the engine singleton that exists at that
// moment, so they may be used from the game's init callback until the engine tears its singletons down.

// Makes every new engine object the game needs and hands it back as a vp interface.
class vpIEngineFactory {
public:
    // A new preferences database, owned by the vp object.
    virtual std::shared_ptr<vpIPrefsDB> CreatePrefsDB() = 0;
    // A new image window in no tree; the vp object does not own it.
    virtual std::shared_ptr<vpIImage> CreateImage() = 0;
    virtual std::shared_ptr<vpIFile> CreateFile() = 0;
    // A new modal window, neither owned nor pushed.
    virtual std::shared_ptr<vpIModalWindow> CreateModalWindow() = 0;
    virtual std::shared_ptr<vpIFxSprite> CreateFxSprite(QN50::TString effect, int layer) = 0;
    virtual std::shared_ptr<vpIAnimatedSprite> CreateAnimatedSprite(int layer) = 0;
    // A sprite over a blank 0 x 0 texture on layer 0: a parent for other sprites and effects.
    virtual vpSpritePtr CreateSprite() = 0;
    virtual vpSpritePtr CreateSpriteFromTexture(vpTexturePtr texture, int layer) = 0;
    // Always a vp object; a missing asset gives what the engine gives for one.
    virtual std::shared_ptr<vpIAnimatedTexture> CreateAnimatedTexture(QN50::TString name) = 0;
    virtual vpTexturePtr CreateTexture(int width, int height) = 0;
    // Always a vp object; two loads of one name share the one engine texture.
    virtual vpTexturePtr LoadTexture(QN50::TString name) = 0;
    virtual ~vpIEngineFactory() = default;
};

// Cursor, display mode, version, random numbers, time and the string table.
class vpIPlatform {
public:
    virtual void ShowCursor(bool show) = 0;
    // 1 holds the pointer at the window centre, 0 is the normal mode.
    virtual void SetMouseMode(int mode) = 0;
    // Without an image or a hot spot the system cursor is shown.
    virtual void SetCursor(vpTexturePtr image, const vpPoint* hotSpot) = 0;
    // The program's version as "major.minor.patch".
    virtual QN50::TString GetVersionString() = 0;
    virtual bool GetDisplayMode(int* width, int* height, bool* fullscreen) = 0;
    // The next output of the platform's MT19937 generator.
    virtual uint32_t Random() = 0;
    // Engine milliseconds.
    virtual uint32_t GetTime() = 0;
    virtual std::shared_ptr<vpIStringTable> GetStringTable() = 0;
    virtual ~vpIPlatform() = default;
};

// Frame and 2-D pass brackets. BeginDraw holds the renderer lock until EndDraw.
class vpIRenderer {
public:
    virtual bool Begin2d() = 0;
    virtual void End2d() = 0;
    virtual bool BeginDraw() = 0;
    // Ends and presents the frame.
    virtual void EndDraw() = 0;
    virtual ~vpIRenderer() = default;
};

class vpCKestrovaEngineFactory : public vpIEngineFactory {
public:
    std::shared_ptr<vpIPrefsDB> CreatePrefsDB() override;
    std::shared_ptr<vpIImage> CreateImage() override;
    std::shared_ptr<vpIFile> CreateFile() override;
    std::shared_ptr<vpIModalWindow> CreateModalWindow() override;
    std::shared_ptr<vpIFxSprite> CreateFxSprite(QN50::TString effect, int layer) override;
    std::shared_ptr<vpIAnimatedSprite> CreateAnimatedSprite(int layer) override;
    vpSpritePtr CreateSprite() override;
    vpSpritePtr CreateSpriteFromTexture(vpTexturePtr texture, int layer) override;
    std::shared_ptr<vpIAnimatedTexture> CreateAnimatedTexture(QN50::TString name) override;
    vpTexturePtr CreateTexture(int width, int height) override;
    vpTexturePtr LoadTexture(QN50::TString name) override;
};

class vpCPlatformKV : public vpIPlatform {
public:
    void ShowCursor(bool show) override;
    void SetMouseMode(int mode) override;
    void SetCursor(vpTexturePtr image, const vpPoint* hotSpot) override;
    QN50::TString GetVersionString() override;
    bool GetDisplayMode(int* width, int* height, bool* fullscreen) override;
    uint32_t Random() override;
    uint32_t GetTime() override;
    std::shared_ptr<vpIStringTable> GetStringTable() override;
};

class vpCRendererKV : public vpIRenderer {
public:
    bool Begin2d() override;
    void End2d() override;
    bool BeginDraw() override;
    void EndDraw() override;
};

vpIEngineFactory* vpGetEngineFactory();
vpIPlatform* vpGetPlatform();
vpIRenderer* vpGetRenderer();
