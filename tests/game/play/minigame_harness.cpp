// SPDX-License-Identifier: MIT
#include "tests/game/play/minigame_harness.h"

#include <SDL2/SDL.h>

#include <filesystem>

#include "engine/app/platform_data.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/level_timer.h"
#include "game/play/play_window_types.h"
#include "game/reward_window.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/ui/golden_image.h"

namespace qntest {

using namespace QN50;

namespace {

// Frames a run may take at the most; a level not over by then fails the test.
constexpr int kLastFrame = 2500;

bool LevelUnderWay() {
    auto* timer = WindowCast<CTimer>(Find("Timer"));
    return timer && !timer->IsPaused() && !Find("fadeLogic");
}

bool RewardShown() {
    auto* reward = WindowCast<CRewardWindow>(Find("rewardScreen"));
    return reward && reward->HasFlags(TWindow::kVisible) && !Find("fadeLogic");
}

TestImage ReadCapture(const TTexturePtr& capture) {
    TestImage image(capture->GetWidth(), capture->GetHeight(), 0);
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!capture->Lock(&pixels, &pitch, TTexture::kLockRead)) return TestImage();
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                pixels[static_cast<size_t>(y) * pitch + x] | 0xFF000000u;
        }
    }
    capture->Unlock();
    return image;
}

// The engine harness's event pushes, for the free input functions.
struct TInput : EngineHarness {
    using EngineHarness::Push;
    using EngineHarness::PushButton;
};

// The frame a move asked for.
TTexturePtr& MidGameCapture() {
    static TTexturePtr capture;
    return capture;
}

struct TRun {
    std::string script;
    std::vector<TMove> moves;
    std::string shot;
    size_t next = 0;
    int lastMoveFrame = -1;
    int captureFrame = -1;
    TTexturePtr capture;
    bool saved = false;
    std::function<void()> beforeLevel;
    bool followFade = false;
    bool rewardClicked = false;
    std::string fadeTarget;
};

TRun& Current() {
    static TRun run;
    return run;
}

}  // namespace

void MinigameHarness::SetUp() {
    LevelHarness::SetUp();
    CopyDemoAssets();
    // Button commands run in the script's message loop.
    RunMessageLoop();
    AddPlayWindowTypes();
}

void MinigameHarness::BeforeLevel(std::function<void()> act) {
    Current().beforeLevel = std::move(act);
}

void MinigameHarness::FollowFade() {
    Current().followFade = true;
}

std::string MinigameHarness::FadeTarget() {
    return Current().fadeTarget;
}

bool MinigameHarness::Play(const std::string& script, uint32_t seed, std::vector<TMove> moves,
                           const std::string& shot) {
    TRun run;
    run.beforeLevel = std::move(Current().beforeLevel);
    run.followFade = Current().followFade;
    Current() = std::move(run);
    Current().script = script;
    Current().moves = std::move(moves);
    Current().shot = shot;
    auto init = [seed] {
        TPlatform::Instance()->GetData()->GetRandom().Seed(seed);
        if (Current().beforeLevel) Current().beforeLevel();
        auto* modal = new TModalWindow();
        modal->SetName("GameModalWindow");
        EXPECT_TRUE(Manager()->RunWindowFile(modal, Current().script.c_str()));
        Manager()->PushModal(modal);
        Current().capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
    };
    auto frames = [](int frame) {
        TRun& run = Current();
        if (run.next < run.moves.size()) {
            if (run.lastMoveFrame < 0) {
                if (LevelUnderWay()) run.lastMoveFrame = frame;
                return;
            }
            if (frame - run.lastMoveFrame < run.moves[run.next].afterFrames) return;
            run.lastMoveFrame = frame;
            run.moves[run.next++].act();
            return;
        }
        if (run.captureFrame < 0) {
            if (!RewardShown()) return;
            // The reward screen has been drawn for a while: its celebration is on.
            run.captureFrame = frame + 20;
            return;
        }
        if (frame == run.captureFrame) TRenderer::GetInstance()->SetCaptureTexture(run.capture);
        if (frame < run.captureFrame + 2) return;
        if (run.capture) {
            const std::filesystem::path folder = std::filesystem::path(QN_SCREENSHOT_DIR);
            std::filesystem::create_directories(folder);
            run.saved = WritePng((folder / (run.shot + ".png")).string(), ReadCapture(run.capture));
            run.capture.reset();
            MidGameCapture().reset();
        }
        if (run.followFade) {
            if (!run.rewardClicked) {
                run.rewardClicked = true;
                Click(512, 384);
                return;
            }
            if (CFade* fade = FadeToNext()) run.fadeTarget = Str(fade->GetTarget());
            if (run.fadeTarget.empty() || Find("fadeLogic")) return;
        }
        TPlatform::Instance()->PostQuit(0);
    };
    const int code = RunGame(init, frames);
    EXPECT_LT(Game().frames, kLastFrame);
    EXPECT_EQ(Current().next, Current().moves.size()) << "moves made before the run ended";
    Current().beforeLevel = nullptr;
    Current().followFade = false;
    return code == 0 && Current().saved;
}

void CaptureNextFrame() {
    MidGameCapture() = TTexture::Create(1024, 768, true, TTexture::kPlain);
    TRenderer::GetInstance()->SetCaptureTexture(MidGameCapture());
}

bool SaveCapturedFrame(const std::string& shot) {
    const TTexturePtr& capture = MidGameCapture();
    if (!capture) return false;
    const std::filesystem::path folder = std::filesystem::path(QN_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    return WritePng((folder / (shot + ".png")).string(), ReadCapture(capture));
}

uint32_t CapturedPixel(int x, int y) {
    const TTexturePtr& capture = MidGameCapture();
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!capture || !capture->Lock(&pixels, &pitch, TTexture::kLockRead)) return 0xDEADBEEFu;
    const uint32_t rgb = pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
    capture->Unlock();
    return rgb;
}

uint32_t Time() {
    return vpGetPlatform()->GetTime();
}

void Press(int x, int y) {
    TInput::PushButton(SDL_BUTTON_LEFT, true, x, y);
}

void Release(int x, int y) {
    TInput::PushButton(SDL_BUTTON_LEFT, false, x, y);
}

void RightClick(int x, int y) {
    TInput::PushButton(SDL_BUTTON_RIGHT, true, x, y);
    TInput::PushButton(SDL_BUTTON_RIGHT, false, x, y);
}

void MoveTo(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    TInput::Push(event);
}

void Drag(int fromX, int fromY, int toX, int toY) {
    Press(fromX, fromY);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        MoveTo(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    Release(toX, toY);
}

}  // namespace qntest
