// SPDX-License-Identifier: MIT
#include "tests/game/play/minigame_harness.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/app/platform_data.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "game/level_timer.h"
#include "game/play/play_window_types.h"
#include "game/reward_window.h"
#include "game/vp/engine_factory.h"
#include "tests/engine/ui/golden_image.h"
#include "tests/tree_paths.h"

namespace qntest {

using namespace QN50;

namespace {

// Frames a run may take at the most; a level not over by then fails the test.
constexpr int kLastFrame = 2500;
// The contrast ratio at which words read well.
constexpr double kLegible = 4.5;

// While the fade still runs the screen does not count as shown, so the shot is not taken through
// it.
bool RewardShown() {
    auto* reward = WindowCast<CRewardWindow>(Find("rewardScreen"));
    return reward && reward->HasFlags(TWindow::kVisible) && !Find("fadeLogic");
}

TestImage ReadCapture(const TTexturePtr& capture) {
    TestImage image(capture->GetWidth(), capture->GetHeight(), 0);
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    // An unreadable capture gives an image without pixels, which the callers test for.
    if (!capture->Lock(&pixels, &pitch, TTexture::kLockRead)) return TestImage();
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            // The pitch counts pixels here, not bytes, and may differ from the width. The alpha is
            // forced to opaque: 0x00123456 is stored as 0xFF123456.
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                pixels[static_cast<size_t>(y) * pitch + x] | 0xFF000000u;
        }
    }
    capture->Unlock();
    return image;
}

// Writes <build>/screenshots/<shot>.png.
bool WriteScreenshot(const std::string& shot, const TestImage& image) {
    const std::filesystem::path folder = std::filesystem::path(qntest::BuildPath(QN_SCREENSHOT_DIR));
    std::filesystem::create_directories(folder);
    return WritePng((folder / (shot + ".png")).string(), image);
}

// The engine harness's event pushes, for the free input functions.
struct TInput : EngineHarness {
    using EngineHarness::PushButton;
    using EngineHarness::PushKey;
    using EngineHarness::PushMotion;
};

// The frame a move asked for.
TTexturePtr& MidGameCapture() {
    // There is one capture at a time: a new request replaces the last, and TLevelRun::Frame drops
    // it once the reward screen's shot has been read.
    static TTexturePtr capture;
    return capture;
}

// The hook and followFade are set before Play and cleared by it, so they hold for one run.
// fadeTarget stays behind for the test to read.
struct TRun {
    std::unique_ptr<TLevelRun> level;
    std::function<void()> beforeLevel;
    bool followFade = false;
    std::string fadeTarget;
};

TRun& Current() {
    static TRun run;
    return run;
}

}  // namespace

void MinigameHarness::SetUp() {
    LevelHarness::SetUp();
    // A test may still change files under m_root between this and Play, as the overlapping locks
    // test does with coords.txt.
    CopyDemoAssets();
    // Button commands run in the script's message loop.
    RunMessageLoop();
    AddPlayWindowTypes();
}

// Has to be called before Play, and again for each further run.
void MinigameHarness::BeforeLevel(std::function<void()> act) {
    Current().beforeLevel = std::move(act);
}

void MinigameHarness::FollowFade() {
    Current().followFade = true;
}

// Meaningful after Play has returned, and only when FollowFade was asked for.
std::string MinigameHarness::FadeTarget() {
    return Current().fadeTarget;
}

// Returns true only when the game exits with code 0 and the screenshot was written. The other
// checks fail the test by themselves without changing the result.
bool MinigameHarness::Play(const std::string& script, uint32_t seed, std::vector<TMove> moves,
                           const std::string& shot) {
    // Made before RunGame, because the frame callback uses it from its first call.
    Current().level = std::make_unique<TLevelRun>(std::move(moves), shot, Current().followFade);
    auto init = [seed, script] {
        // Seeded ahead of the hook and the script, so whatever the level draws at random comes out
        // the same for the same seed.
        TPlatform::Instance()->GetData()->GetRandom().Seed(seed);
        if (Current().beforeLevel) Current().beforeLevel();
        qntest::RunLevelScript(script.c_str());
    };
    auto frames = [](int frame) {
        // The run ends from inside: the first true from Frame posts the quit.
        if (Current().level->Frame(frame)) TPlatform::Instance()->PostQuit(0);
    };
    const int code = RunGame(init, frames);
    EXPECT_LT(Game().frames, kLastFrame);
    EXPECT_TRUE(Current().level->AllMovesMade()) << "moves made before the run ended";
    const bool saved = Current().level->Saved();
    // The reward screen's words read on the level's scene.
    if (saved) {
        // Checked only with a saved shot, because the contrast is measured from the same capture.
        EXPECT_GE(Current().level->RewardContrast(), kLegible) << shot;
    }
    Current().fadeTarget = Current().level->FadeTarget();
    // Nothing of the engine's outlives its run.
    Current().level.reset();
    Current().beforeLevel = nullptr;
    Current().followFade = false;
    return code == 0 && saved;
}

TLevelRun::TLevelRun(std::vector<TMove> moves, std::string shot, bool followFade)
    : m_moves(std::move(moves)), m_shot(std::move(shot)), m_followFade(followFade) {}

// Called once a frame, it passes through stages in order: the opening talk, the wait for the
// level, the moves, the reward screen's shot and, if asked for, the fade to the next script. It
// returns true only when the last is over.
bool TLevelRun::Frame(int frame) {
    // The opening and closing conversations; what comes up while the moves are made is theirs to handle.
    const bool talking = m_lastMoveFrame < 0 || m_next == m_moves.size();
    if (talking && ConversationShown()) {
        const std::string line = ConversationLine();
        // A line stays up for many frames but is noted once; only a repeat directly after itself
        // is dropped.
        if (m_lines.empty() || m_lines.back() != line) m_lines.push_back(line);
        const bool opening = !m_rewardClicked && m_lastMoveFrame < 0 && m_lines.size() == 1;
        // The watcher can hold the opening's first line on the screen: until it returns true
        // nothing is clicked.
        if (opening && m_openingWatcher && !m_openingWatcher(frame)) return false;
        ReadConversation(frame);
        return false;
    }
    if (m_next < m_moves.size()) {
        if (m_lastMoveFrame < 0) {
            // The frame in which the level gets under way is the zero for the first move: under
            // way at 100, a move with afterFrames 5 acts at 105.
            if (LevelUnderWay()) m_lastMoveFrame = frame;
            return false;
        }
        TMove& move = m_moves[m_next];
        if (frame - m_lastMoveFrame < move.afterFrames) return false;
        m_lastMoveFrame = frame;
        // The frame was noted above, so the wait of the next move counts from this failed check
        // and not from the last action.
        if (move.again && !move.again()) {
            ++m_next;
            return false;
        }
        move.act();
        // A repeating move stays current and is asked again after another afterFrames.
        if (!move.again) ++m_next;
        return false;
    }
    if (m_captureFrame < 0) {
        if (!RewardShown()) return false;
        // The reward screen has been drawn for a while: its celebration is on.
        m_captureFrame = frame + 20;
        m_capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
        return false;
    }
    // Asked for in exactly one frame and read two frames later: shown at 500, the reward screen is
    // requested at 520 and read at 522.
    if (frame == m_captureFrame) TRenderer::GetInstance()->SetCaptureTexture(m_capture);
    if (frame < m_captureFrame + 2) return false;
    // Reset below, so the shot is taken once even though Frame keeps being called while the fade
    // is followed.
    if (m_capture) {
        const TestImage shot = ReadCapture(m_capture);
        m_saved = WriteScreenshot(m_shot, shot);
        // The worse of the two texts decides.
        m_rewardContrast = std::min(TextContrast(shot, "congratsTitle"), TextContrast(shot, "congratsScore"));
        m_capture.reset();
        MidGameCapture().reset();
    }
    if (m_followFade) {
        // One click leaves the reward screen; the frames after it only watch.
        if (!m_rewardClicked) {
            m_rewardClicked = true;
            Click(512, 384);
            return false;
        }
        // The target is noted while the fade window exists, because it cannot be asked afterwards.
        // The run ends once a target is known and the fade has gone.
        if (CFade* fade = FadeToNext()) m_fadeTarget = Str(fade->GetTarget());
        if (m_fadeTarget.empty() || Find("fadeLogic")) return false;
    }
    return true;
}

namespace {

// The relative luminance of a colour channel's value (0 to 255).
double Linear(double channel) {
    const double c = channel / 255.0;
    // The curve is straight near black and a power above: a channel of 10 (0.039) takes the first
    // branch, 11 (0.043) the second.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(double r, double g, double b) {
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

}  // namespace

double TextContrast(const TestImage& frame, const char* window) {
    auto* text = WindowCast<TText>(Find(window));
    if (!text || frame.pixels.empty()) return 0.0;
    const TColor& colour = text->GetColor();
    const double r = colour.r * 255.0, g = colour.g * 255.0, b = colour.b * 255.0;
    const TRect rect = text->GetGlobalRect();
    int textPixels = 0;
    std::vector<double> ground;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, frame.height); ++y) {
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, frame.width); ++x) {
            const uint32_t p = frame.At(x, y);
            const double pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
            // A pixel within 40 levels of the text's colour in every channel counts as text, the
            // rest as ground. Blended letter edges further off than that fall to the ground.
            if (std::abs(pr - r) <= 40 && std::abs(pg - g) <= 40 && std::abs(pb - b) <= 40) {
                ++textPixels;
            } else {
                ground.push_back(Luminance(pr, pg, pb));
            }
        }
    }
    // No words drawn, or nothing around them: nothing reads.
    if (textPixels < 20 || ground.empty()) return 0.0;
    // The median is not pulled by a few very bright or dark pixels as a mean would be, and
    // nth_element finds it without a full sort.
    std::nth_element(ground.begin(), ground.begin() + static_cast<std::ptrdiff_t>(ground.size() / 2), ground.end());
    const double lighter = Luminance(r, g, b), darker = ground[ground.size() / 2];
    // Either may be the lighter one, so the names above are only a first guess and the ratio is
    // turned round when needed. White on black gives 1.05 / 0.05, which is 21.
    return lighter > darker ? (lighter + 0.05) / (darker + 0.05) : (darker + 0.05) / (lighter + 0.05);
}

// The alpha is ignored, and a channel has to differ by more than levels: with 8, a difference of 8
// still passes as equal.
bool ColoursDiffer(uint32_t a, uint32_t b, int levels) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > levels)
            return true;
    }
    return false;
}

// The mean of the three channels, 0 to 255; -1 tells a missing frame from a black one. The
// rectangle is not clipped, so it must lie within the frame.
double Brightness(const TestImage& frame, const TRect& rect) {
    if (frame.pixels.empty()) return -1.0;
    double sum = 0.0;
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x, ++count) {
            const uint32_t p = frame.At(x, y);
            sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
    }
    return count ? sum / (3.0 * count) : 0.0;
}

bool ReadConversation(int frame) {
    // Starts one interval back, so that a conversation shown at frame 0 is clicked at once.
    static int lastClick = -TLevelRun::kTalkFrames;
    if (!ConversationShown()) return false;
    // The static outlives a run while frame numbers begin again, so a smaller number than the last
    // click's means a new run.
    if (frame < lastClick) lastClick = frame - TLevelRun::kTalkFrames;  // a new run
    if (frame - lastClick >= TLevelRun::kTalkFrames) {
        lastClick = frame;
        const TRect strip = Find("convNext")->GetGlobalRect();
        Click((strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2);
    }
    // True means a conversation is up, whether or not this frame clicked it.
    return true;
}

bool ConversationShown() {
    TWindow* strip = Find("convNext");
    TWindow* dialogue = Find("Dialogue");
    return strip && dialogue && dialogue->HasFlags(TWindow::kEnabled) && !Find("fadeLogic");
}

std::string ConversationLine() {
    auto* text = WindowCast<TText>(Find("convTxt"));
    return text ? Str(text->GetLabel()) : "";
}

std::string ConversationPortrait() {
    auto* portrait = WindowCast<TImage>(Find("convMugShotImg"));
    return portrait && portrait->GetTexture() ? Str(portrait->GetTexture()->GetName()) : "";
}

// A timer that exists but is paused does not count, nor does a level still under its fade.
bool LevelUnderWay() {
    auto* timer = WindowCast<CTimer>(Find("Timer"));
    return timer && !timer->IsPaused() && !Find("fadeLogic");
}

// The picture is there only after the next frame has been drawn, so it has to be read in a later
// move.
void CaptureNextFrame() {
    MidGameCapture() = TTexture::Create(1024, 768, true, TTexture::kPlain);
    TRenderer::GetInstance()->SetCaptureTexture(MidGameCapture());
}

bool SaveCapturedFrame(const std::string& shot) {
    const TTexturePtr& capture = MidGameCapture();
    return capture && WriteScreenshot(shot, ReadCapture(capture));
}

TestImage CapturedFrame() {
    const TTexturePtr& capture = MidGameCapture();
    return capture ? ReadCapture(capture) : TestImage();
}

TestImage DemoPicture(const std::string& picture) {
    TestImage image;
    if (!ReadPng(qntest::SourcePath(QN_DEMO_ROOT) + "/assets/" + picture, image) || image.pixels.empty()) {
        ADD_FAILURE() << "cannot read " << picture;
        return TestImage();
    }
    return image;
}

double PictureShownAt(const std::string& picture, int x, int y) {
    const TestImage expected = DemoPicture(picture);
    if (expected.pixels.empty()) return 0.0;
    const TestImage frame = CapturedFrame();
    int shown = 0;
    for (int py = 0; py < expected.height; ++py) {
        for (int px = 0; px < expected.width; ++px) {
            // Points off the frame are skipped but stay in the divisor: a picture half over the
            // edge can reach 0.5 at most.
            if (x + px < 0 || y + py < 0 || x + px >= frame.width || y + py >= frame.height) continue;
            if (!ColoursDiffer(expected.At(px, py), frame.At(x + px, y + py), 8)) ++shown;
        }
    }
    return static_cast<double>(shown) / (static_cast<double>(expected.width) * expected.height);
}

void ToggleFullScreen() {
    TInput::PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true, KMOD_LALT);
    TInput::PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false, KMOD_LALT);
}

uint32_t CapturedPixel(int x, int y) {
    const TTexturePtr& capture = MidGameCapture();
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    // The failure value has a non-zero top byte, which a real result never has, as its alpha is
    // masked off.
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

// Sends both halves of the click and leaves the left button as it is, so a held jigsaw piece can
// be turned.
void RightClick(int x, int y) {
    TInput::PushButton(SDL_BUTTON_RIGHT, true, x, y);
    TInput::PushButton(SDL_BUTTON_RIGHT, false, x, y);
}

void MoveTo(int x, int y) {
    TInput::PushMotion(x, y);
}

// The pointer moves in four steps instead of one jump: from 700 to 200 it passes 575, 450 and 325.
// Multiplying before dividing makes the last step land exactly on the target.
void Drag(int fromX, int fromY, int toX, int toY) {
    Press(fromX, fromY);
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        MoveTo(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    Release(toX, toY);
}

}  // namespace qntest
