// SPDX-License-Identifier: MIT
#include "game/vp/engine_factory.h"

#include "engine/app/platform.h"
#include "engine/base/format.h"
#include "engine/render/renderer.h"
#include "engine/ui/modal_window.h"

using namespace QN50;

// ---- Factory ----

std::shared_ptr<vpIPrefsDB> vpCKestrovaEngineFactory::CreatePrefsDB() {
    return std::make_shared<vpCPrefsDBKV>();
}

std::shared_ptr<vpIImage> vpCKestrovaEngineFactory::CreateImage() {
    return std::make_shared<vpCImageKV>(new TImage(true));
}

std::shared_ptr<vpIFile> vpCKestrovaEngineFactory::CreateFile() {
    return std::make_shared<vpCFileKV>();
}

std::shared_ptr<vpIModalWindow> vpCKestrovaEngineFactory::CreateModalWindow() {
    return std::make_shared<vpCModalWindowKV>(new TModalWindow());
}

std::shared_ptr<vpIFxSprite> vpCKestrovaEngineFactory::CreateFxSprite(TString effect, int layer) {
    // The layer comes first in the engine's call and second in the factory's.
    return std::make_shared<vpCFxSpriteKV>(TFxSprite::Create(layer, effect));
}

std::shared_ptr<vpIAnimatedSprite> vpCKestrovaEngineFactory::CreateAnimatedSprite(int layer) {
    return std::make_shared<vpCAnimatedSpriteKV>(TAnimatedSprite::Create(layer));
}

vpSpritePtr vpCKestrovaEngineFactory::CreateSprite() {
    // The sprite starts on layer 0 with an empty 0 x 0 texture, so it can serve as a bare parent
    // for other sprites, as the reward screen uses it.
    return CreateSpriteFromTexture(CreateTexture(0, 0), 0);
}

vpSpritePtr vpCKestrovaEngineFactory::CreateSpriteFromTexture(vpTexturePtr texture, int layer) {
    // A null texture pointer is allowed and reaches the engine as a null reference.
    return std::make_shared<vpCSpriteKV>(
        TSprite::Create(layer, texture ? texture->GetTextureRef() : nullptr));
}

std::shared_ptr<vpIAnimatedTexture> vpCKestrovaEngineFactory::CreateAnimatedTexture(TString name) {
    return std::make_shared<vpCAnimatedTextureKV>(TAnimatedTexture::Get(name));
}

vpTexturePtr vpCKestrovaEngineFactory::CreateTexture(int width, int height) {
    return std::make_shared<vpCTextureKV>(TTexture::Create(width, height, true, TTexture::kPlain));
}

vpTexturePtr vpCKestrovaEngineFactory::LoadTexture(TString name) {
    // The wrapper is made whatever the lookup gives, so a non-null result does not prove that the
    // texture was found; its GetTextureRef tells.
    return std::make_shared<vpCTextureKV>(TTexture::Get(name));
}

// ---- Platform ----

void vpCPlatformKV::ShowCursor(bool show) {
    // Needs a live platform, like the other methods here that use the instance directly;
    // GetDisplayMode is the one that tests for it.
    TPlatform::Instance()->ShowCursor(show);
}

void vpCPlatformKV::SetMouseMode(int mode) {
    TPlatform::Instance()->SetMouseMode(mode);
}

void vpCPlatformKV::SetCursor(vpTexturePtr image, const vpPoint* hotSpot) {
    // A null image and an image without a texture end up the same, as a null reference.
    TTexturePtr texture = image ? image->GetTextureRef() : nullptr;
    // Without a picture or its hot spot there is no cursor to make: the system cursor stands in.
    if (!texture || !hotSpot) {
        TPlatform::Instance()->SetCursor(nullptr, 0, 0);
        return;
    }
    TPlatform::Instance()->SetCursor(texture, hotSpot->x, hotSpot->y);
}

TString vpCPlatformKV::GetVersionString() {
    // The build's version numbers (the fourth part is not shown).
    return FormatString("%d.%d.%d", QN_VERSION_MAJOR, QN_VERSION_MINOR, QN_VERSION_PATCH);
}

bool vpCPlatformKV::GetDisplayMode(int* width, int* height, bool* fullscreen) {
    TPlatform* platform = TPlatform::Instance();
    // The outputs are left untouched on this path, so callers must check the result before they
    // read them.
    if (!platform) return false;
    platform->GetDisplayMode(width, height, fullscreen, nullptr, nullptr);
    return true;
}

uint32_t vpCPlatformKV::Random() {
    // Draws from the platform's own generator, so each call advances the sequence for whatever
    // else uses it.
    return TPlatform::Instance()->GetData()->GetRandom().Next();
}

uint32_t vpCPlatformKV::GetTime() {
    // Milliseconds in 32 bits wrap after about 49.7 days; compare times by unsigned difference,
    // not by order.
    return TPlatform::Instance()->GetTime();
}

std::shared_ptr<vpIStringTable> vpCPlatformKV::GetStringTable() {
    // Each call makes a new wrapper around the platform's table, so comparing two results by
    // pointer says nothing about the table.
    return std::make_shared<vpCStringTableKV>(TPlatform::Instance()->GetStringTable());
}

// ---- Renderer ----

bool vpCRendererKV::Begin2d() {
    // The result tells whether drawing may go on; callers must look at it before they draw.
    return TRenderer::Get()->Begin2d();
}

void vpCRendererKV::End2d() {
    TRenderer::Get()->End2d();
}

bool vpCRendererKV::BeginDraw() {
    return TRenderer::Get()->BeginDraw();
}

void vpCRendererKV::EndDraw() {
    // The framework presents the frame after the game's draw callback.
    TRenderer::Get()->EndDraw();
}

// ---- Getters ----

vpIEngineFactory* vpGetEngineFactory() {
    // Built on the first call and kept until the program exits. Callers share this one object and
    // must not delete it; the platform and renderer getters below work the same way.
    static vpCKestrovaEngineFactory factory;
    return &factory;
}

vpIPlatform* vpGetPlatform() {
    static vpCPlatformKV platform;
    return &platform;
}

vpIRenderer* vpGetRenderer() {
    static vpCRendererKV renderer;
    return &renderer;
}
