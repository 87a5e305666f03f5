// SPDX-License-Identifier: MIT
// The vp layer's sprites, textures and effects on the running engine: FX sprites stepped by their shared
// task on a clock the test drives, nested effects, textures made, loaded and filled through the pixel
// writer, the cursor, and an offscreen frame of a sprite tree with a source-rectangle tile and a burst.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/platform.h"
#include "engine/base/clock.h"
#include "engine/render/renderer.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using VpRenderTest = EngineHarness;

// An effect that counts the steps it is given and finishes when asked.
constexpr const char* kCountingEffect = R"(
SetNumParticles(1)
nUpdates = 0
function Update(seconds)
    nUpdates = nUpdates + 1
    if gFinish then Done() end
end
)";

// An effect that hangs a child effect under itself.
constexpr const char* kParentEffect = R"(
SetNumParticles(1)
CreateFx{ x = 5, y = 6, layer = 2, spec = "child.lua" }
function Update(seconds) end
)";

constexpr const char* kChildEffect = R"(
SetNumParticles(1)
gIAmTheChild = 1
function Update(seconds) end
)";

// A burst of sparks thrown out from where the sprite is on screen.
constexpr const char* kBurstEffect = R"(
pAge = Allocate(1)
RequireVelocity()
SetNumParticles(24)
SetTexture("spark.png")
SetBlendMode(kBlendAdditiveAlpha)
pPosition:Init(dLocus)
pVelocity:Init(f2dRotation(fOpenCycle(0, 6.2831853, 12)) * 200)
pScale:Init(2)
pColor:Init(Color(1, 1, 1, 1))
pAge:Init(0)
pAge:Anim(pAge + fTimeScale(1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
local spawned = false
function Update(seconds)
    if not spawned then
        spawned = true
        Spawn(12)
    end
end
)";

std::string Str(const TString& text) {
    return text.CStr();
}

double LuaNumber(TFxSprite& sprite, const char* name) {
    lua_State* L = sprite.GetParticles().GetLuaState();
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

void SetLuaTrue(TFxSprite& sprite, const char* name) {
    lua_State* L = sprite.GetParticles().GetLuaState();
    lua_pushboolean(L, 1);
    lua_setglobal(L, name);
}

vpIEngineFactory* Factory() {
    return vpGetEngineFactory();
}

// Runs one step of the effect task at the clock's reading; a task that ends is taken from the platform
// and deleted, as the task manager does.
bool StepEffects() {
    TFxSpriteAnimTask* task = TFxSpriteAnimTask::Find();
    if (!task) return false;
    if (task->Step()) return true;
    TPlatform::Instance()->RemoveTask(task);
    delete task;
    return false;
}

TEST_F(VpRenderTest, EffectsStepInTwelveMillisecondStepsOnlyOnceDrawn) {
    Write("assets/fx/count.lua", kCountingEffect);
    Game().openWindow = false;
    Game().onInit = [] {
        const TClockPtr clock = TClock::Create();
        clock->SetMs(1000);
        std::shared_ptr<vpIFxSprite> fx = Factory()->CreateFxSprite("fx/count.lua", 0);
        auto* kv = dynamic_cast<vpCFxSpriteKV*>(fx.get());
        TFxSprite& sprite = *kv->sprite;
        EXPECT_EQ(Str(sprite.GetEffectName()), "fx/count.lua");
        EXPECT_NE(TFxSpriteAnimTask::Find(), nullptr);
        fx->GetAnimTask()->SetClock(std::make_shared<vpCClockKV>(clock));
        // The task was made before it had the clock: one run brings its last-run time onto the clock.
        EXPECT_TRUE(StepEffects());

        struct TStep {
            int advanceMs;
            bool drawFirst;
            int expectedUpdates;  // in all, after the run
        };
        const TStep steps[] = {
            {30, false, 0},   // never drawn: never stepped
            {30, true, 2},    // 30 ms: two 12 ms steps, the other 6 ms dropped
            {18, false, 3},   // 18 ms: one step (the dropped 6 ms do not come back)
            {5, false, 3},    // under one step
            {100, false, 7},  // 100 ms late: four steps, not eight
        };
        for (const TStep& step : steps) {
            if (step.drawFirst) fx->Draw();
            clock->SetMs(clock->GetMs() + step.advanceMs);
            EXPECT_TRUE(StepEffects());
            EXPECT_EQ(LuaNumber(sprite, "nUpdates"), step.expectedUpdates) << step.advanceMs;
        }

        // A finished effect leaves the task (and its parent) at the next run; with none left the task ends.
        vpSpritePtr parent = Factory()->CreateSprite();
        parent->AddChild(kv->GetSprite());
        SetLuaTrue(sprite, "gFinish");
        clock->SetMs(clock->GetMs() + 12);
        EXPECT_TRUE(StepEffects());
        EXPECT_TRUE(sprite.GetParticles().IsDone());
        EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetCount(), 1u);
        clock->SetMs(clock->GetMs() + 12);
        EXPECT_FALSE(StepEffects());
        EXPECT_EQ(parent->GetSpriteRef()->GetChildren().GetCount(), 0u);
        EXPECT_EQ(TFxSpriteAnimTask::Find(), nullptr);

        // The next effect makes a new task; releasing the last effect ends it again.
        std::shared_ptr<vpIFxSprite> next = Factory()->CreateFxSprite("fx/count.lua", 0);
        EXPECT_NE(TFxSpriteAnimTask::Find(), nullptr);
        next.reset();
        EXPECT_FALSE(StepEffects());
        EXPECT_EQ(TFxSpriteAnimTask::Find(), nullptr);
        // An effect that does not load is never registered.
        std::shared_ptr<vpIFxSprite> broken = Factory()->CreateFxSprite("fx/missing.lua", 0);
        EXPECT_EQ(TFxSpriteAnimTask::Find(), nullptr);
        // Without a window no frame runs: the run ends here.
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(VpRenderTest, NestedEffectsHangUnderTheirParentAndFollowItOnScreen) {
    Write("assets/fx/parent.lua", kParentEffect);
    Write("assets/fx/child.lua", kChildEffect);
    // An effect name without a folder keeps the whole name as its folder.
    Write("assets/toplevel.lua", kParentEffect);
    Game().openWindow = false;
    Game().onInit = [] {
        std::shared_ptr<TFxSprite> parent = TFxSprite::Create(0, "fx/parent.lua");
        EXPECT_EQ(Str(parent->GetEffectFolder()), "fx");
        EXPECT_EQ(parent->GetChildren().GetCount(), 1u);
        if (parent->GetChildren().GetCount() != 1) return false;  // the run ends at once
        auto child = std::static_pointer_cast<TFxSprite>(parent->GetChildren().GetFirst());
        EXPECT_EQ(Str(child->GetEffectName()), "fx/child.lua");
        EXPECT_EQ(LuaNumber(*child, "gIAmTheChild"), 1.0);
        EXPECT_EQ(child->GetLayer(), 2);
        EXPECT_FLOAT_EQ(child->GetSpec().transform.rows[2].x, 5.0f);
        EXPECT_FLOAT_EQ(child->GetSpec().transform.rows[2].y, 6.0f);

        // Locus and up follow the transform as drawn; the particle position does not move the sprite.
        EXPECT_FLOAT_EQ(parent->GetLocus().x, 400.0f);
        EXPECT_FLOAT_EQ(parent->GetUp().y, -1.0f);
        auto view = std::make_shared<vpCFxSpriteKV>(parent);
        view->SetPosition(vpV3d(30, 40, 0));
        EXPECT_FLOAT_EQ(view->GetPosition().y, 40.0f);
        parent->GetSpec().transform.rows[2] = TVec3(100, 50, 1);
        view->Draw();
        EXPECT_FLOAT_EQ(parent->GetLocus().x, 100.0f);
        EXPECT_FLOAT_EQ(parent->GetLocus().y, 50.0f);
        EXPECT_FLOAT_EQ(child->GetLocus().x, 105.0f);
        EXPECT_FLOAT_EQ(child->GetLocus().y, 56.0f);
        EXPECT_FLOAT_EQ(parent->GetUp().x, 0.0f);
        EXPECT_FLOAT_EQ(parent->GetUp().y, -1.0f);
        // Turned a quarter, "up" is the turned second row.
        std::make_shared<vpCSpriteKV>(parent)->SetRotation(1.5707964f);
        view->Draw();
        EXPECT_NEAR(parent->GetUp().x, -1.0f, 1e-6);
        EXPECT_NEAR(parent->GetUp().y, 0.0f, 1e-6);
        EXPECT_TRUE(child->IsDrawn());

        std::shared_ptr<TFxSprite> top = TFxSprite::Create(0, "toplevel.lua");
        EXPECT_EQ(Str(top->GetEffectFolder()), "toplevel.lua");
        EXPECT_EQ(top->GetChildren().GetCount(), 1u);
        if (top->GetChildren().GetCount() != 1) return false;
        // "toplevel.lua/child.lua" is no effect: the child is there all the same, without one.
        auto orphan = std::static_pointer_cast<TFxSprite>(top->GetChildren().GetFirst());
        EXPECT_TRUE(orphan->GetEffectName().IsEmpty());
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(VpRenderTest, TexturesAndTheCursor) {
    Copy(std::filesystem::path(std::getenv("QN_SOURCE_DIR")) / "tests/fixtures/fx/spark.png",
         "assets/pics/spark.png");
    Game().onInit = [] {
        // Two loads of one name: two vp objects over one engine texture.
        vpTexturePtr a = Factory()->LoadTexture("pics/spark");
        vpTexturePtr b = Factory()->LoadTexture("pics/spark");
        EXPECT_NE(a, b);
        EXPECT_TRUE(a->GetTextureRef());
        EXPECT_EQ(a->GetTextureRef(), b->GetTextureRef());
        EXPECT_GT(a->GetWidth(), 0);
        // A missing name still gives a vp object, over what the engine gives for it.
        EXPECT_FALSE(Factory()->LoadTexture("pics/none")->GetTextureRef());

        // The pixel writer fills a 4 x 3 texture row after row.
        vpTexturePtr texture = Factory()->CreateTexture(4, 3);
        EXPECT_EQ(texture->GetWidth(), 4);
        vpCColour32KV writer;
        vpCColour32KV* cursor = &writer;
        int pitch = 0;
        EXPECT_TRUE(texture->Lock(&cursor, &pitch));
        EXPECT_EQ(pitch, 4);
        for (int i = 0; i < 12; ++i) {
            writer = vpCColour32KV(static_cast<uint8_t>(i * 20), 0, static_cast<uint8_t>(255 - i), 255);
            ++writer;
        }
        texture->Unlock();
        uint32_t* pixels = nullptr;
        int32_t readPitch = 0;
        EXPECT_TRUE(texture->GetTextureRef()->Lock(&pixels, &readPitch, TTexture::kLockRead));
        if (pixels) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const int i = y * 4 + x;
                    EXPECT_EQ(pixels[y * readPitch + x], TColor32(i * 20, 0, 255 - i, 255).value) << i;
                }
            }
            texture->GetTextureRef()->Unlock();
        }

        // A blank sprite has a texture of no size.
        vpSpritePtr blank = Factory()->CreateSprite();
        EXPECT_EQ(blank->GetSpriteRef()->GetLayer(), 0);
        if (blank->GetSpriteRef()->GetTexture()) {
            EXPECT_EQ(blank->GetTexture()->GetWidth(), 0);
        }

        // Without a picture or a hot spot the system cursor is shown.
        TPlatformData* data = TPlatform::Instance()->GetData();
        const vpPoint hotSpot(3, 4);
        vpGetPlatform()->SetCursor(a, &hotSpot);
        EXPECT_EQ(data->GetCursorTexture(), a->GetTextureRef());
        EXPECT_EQ(data->GetCursorHotSpot().y, 4);
        vpGetPlatform()->SetCursor(a, nullptr);
        EXPECT_NE(data->GetCursorTexture(), a->GetTextureRef());
        EXPECT_NE(Str(data->GetCursorTexture()->GetName()).find(kSystemCursorName), std::string::npos);
        vpGetPlatform()->SetCursor(a, &hotSpot);
        vpGetPlatform()->SetCursor(nullptr, &hotSpot);
        EXPECT_NE(Str(data->GetCursorTexture()->GetName()).find(kSystemCursorName), std::string::npos);
        EXPECT_EQ(data->GetCursorHotSpot().x, 1);

        int width = 0, height = 0;
        bool fullscreen = true;
        EXPECT_TRUE(vpGetPlatform()->GetDisplayMode(&width, &height, &fullscreen));
        EXPECT_EQ(width, 1024);
        EXPECT_FALSE(fullscreen);
        EXPECT_EQ(Str(vpGetPlatform()->GetVersionString()), std::to_string(QN_VERSION_MAJOR) + "." +
                                                                std::to_string(QN_VERSION_MINOR) + "." +
                                                                std::to_string(QN_VERSION_PATCH));
        return true;
    };
    Game().onFrame = [](int) { TPlatform::Instance()->PostQuit(0); };
    EXPECT_EQ(Run(""), 0);
}

// Where a frame has light, by kind.
struct TFrameCounts {
    int red = 0, green = 0, other = 0;  // inside the boxes they belong to
    int burst = 0;                      // lit pixels around the burst
    int stray = 0;                      // lit pixels anywhere else
};

TEST_F(VpRenderTest, AFrameShowsASpriteTreeWithATileAndABurst) {
    Copy(std::filesystem::path(std::getenv("QN_SOURCE_DIR")) / "tests/fixtures/fx/spark.png",
         "assets/fx/spark.png");
    Write("assets/fx/burst.lua", kBurstEffect);
    static vpSpritePtr root;
    static TClockPtr clock;
    static TTexturePtr capture;
    static TFrameCounts counts;
    Game().onInit = [] {
        capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
        clock = TClock::Create();
        clock->SetMs(0);
        // A 64 x 64 picture: red on the left half, green on the right.
        vpTexturePtr picture = Factory()->CreateTexture(64, 64);
        vpCColour32KV writer;
        vpCColour32KV* cursor = &writer;
        int pitch = 0;
        EXPECT_TRUE(picture->Lock(&cursor, &pitch));
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                writer = x < 32 ? vpCColour32KV(255, 0, 0, 255) : vpCColour32KV(0, 255, 0, 255);
                ++writer;
            }
        }
        picture->Unlock();

        root = Factory()->CreateSprite();
        vpSpritePtr whole = Factory()->CreateSpriteFromTexture(picture, 0);
        whole->SetPosition(vpV3d(200, 200, 1));
        // The right half alone, as a tile.
        vpSpritePtr tile = Factory()->CreateSpriteFromTexture(picture, 1);
        tile->SetPosition(vpV3d(500, 200, 1));
        tile->GetDrawSpec()->SetSourceRect(32, 0, 32, 64);
        std::shared_ptr<vpIFxSprite> burst = Factory()->CreateFxSprite("fx/burst.lua", 2);
        auto* burstKV = dynamic_cast<vpCFxSpriteKV*>(burst.get());
        vpSpritePtr burstSprite = burstKV->GetSprite();
        burstSprite->SetPosition(vpV3d(700, 500, 1));
        burst->GetAnimTask()->SetClock(std::make_shared<vpCClockKV>(clock));
        StepEffects();
        root->AddChild(whole);
        root->AddChild(tile);
        root->AddChild(burstSprite);
        return capture != nullptr;
    };
    Game().onDraw = [] {
        if (!root || !vpGetRenderer()->BeginDraw()) return;
        if (vpGetRenderer()->Begin2d()) {
            root->Draw();
            vpGetRenderer()->End2d();
        }
        vpGetRenderer()->EndDraw();
    };
    Game().onFrame = [](int frame) {
        // Each frame moves the effects 48 ms on.
        clock->SetMs(clock->GetMs() + 48);
        StepEffects();
        if (frame == 4) TRenderer::GetInstance()->SetCaptureTexture(capture);
        if (frame < 6) return;
        uint32_t* pixels = nullptr;
        int32_t pitch = 0;
        if (capture->Lock(&pixels, &pitch, TTexture::kLockRead)) {
            for (int32_t y = 0; y < 768; ++y) {
                for (int32_t x = 0; x < 1024; ++x) {
                    const uint32_t rgb = pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
                    if (rgb == 0) continue;
                    const bool inWhole = x >= 168 && x < 232 && y >= 168 && y < 232;
                    // The tile turns about the whole texture's centre: its 32 columns lie left of x = 500.
                    const bool inTile = x >= 468 && x < 500 && y >= 168 && y < 232;
                    const bool nearBurst = x >= 550 && x < 850 && y >= 350 && y < 650;
                    if (inWhole && x < 200 && rgb == 0xFF0000u) {
                        ++counts.red;
                    } else if ((inWhole && x >= 200) || inTile) {
                        (rgb == 0x00FF00u ? counts.green : counts.other) += 1;
                    } else if (nearBurst) {
                        ++counts.burst;
                    } else {
                        ++counts.stray;
                    }
                }
            }
            capture->Unlock();
        }
        root.reset();
        capture.reset();
        clock.reset();
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    // The whole picture: 32 x 64 red and 32 x 64 green; the tile: 32 x 64 green alone.
    EXPECT_EQ(counts.red, 32 * 64);
    EXPECT_EQ(counts.green, 32 * 64 * 2);
    EXPECT_EQ(counts.other, 0);
    EXPECT_GT(counts.burst, 200);
    EXPECT_EQ(counts.stray, 0);
}

}  // namespace
}  // namespace qntest
