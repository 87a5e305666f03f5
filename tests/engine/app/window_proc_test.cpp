// SPDX-License-Identifier: MIT
// The window procedure: window messages become TPlatformEvent records, delivered at once or queued for
// the next frame; and input pushed into the framework's queue reaches the game as a person's would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/window_system.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_impl.h"
#include "engine/services/game_state.h"
#include "engine/sound/sound_manager.h"
#include "shim/app/messages.h"
#include "tests/engine/app/engine_harness.h"

namespace qntest {
namespace {

using namespace QN50;
using namespace shim::app;

constexpr int32_t kCursor = -1;  // the expected point is the cursor's position
// Stands in a row's type field for a message that must hand the game no event during Dispatch. The
// value lies outside the event types these tables expect, so no real record can match it by
// chance.
constexpr int32_t kNone = -99;   // no event at once

// One message and the record it must give. The row holds no position, because CheckRows takes the
// expected point from the renderer's cursor; param and extra are ignored when type is kNone.
struct TRow {
    const char* what;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int32_t type, param, extra;
};

// Folds all five fields into one string, such as "7/65 at 100,200 extra 0", so that one comparison
// covers the whole record and a failure prints both sides in full.
std::string Describe(const TPlatformEvent& e) {
    return std::to_string(e.type) + "/" + std::to_string(e.param) + " at " + std::to_string(e.x) + "," +
           std::to_string(e.y) + " extra " + std::to_string(e.extra);
}

// Builds the lParam of a key message: a repeat count of 1 in the low bits, plus the extended and
// Alt flags. The Alt flag is separate from the message number, because F10 arrives as
// WM_SYSKEYDOWN without Alt and must then give extra 0.
intptr_t KeyData(bool extended, bool alt) {
    uint32_t data = 1;
    if (extended) data |= kKeyExtended;
    if (alt) data |= kKeyContextAlt;
    return static_cast<intptr_t>(data);
}

// Dispatches each row's message through the framework and compares what reached the game at once.
void CheckRows(const std::vector<TRow>& rows) {
    TFramework& framework = TPlatform::Instance()->GetData()->GetFramework();
    for (const TRow& row : rows) {
        // Emptied for each row, so that front() below is this row's event. The framework's own
        // state is not reset, so a row can depend on the one before it.
        Game().events.clear();
        framework.Dispatch({row.message, row.wParam, row.lParam});
        if (row.type == kNone) {
            // The streamed text is evaluated only when the expectation fails, that is when an
            // event exists, so front() is not called on an empty list.
            EXPECT_TRUE(Game().events.empty()) << row.what << ": " << Describe(Game().events.front());
            continue;
        }
        // A wrong count leaves CheckRows at once and skips the remaining rows, since front() needs
        // an event to read. ASSERT_EQ returns without a value, which is why this function is void.
        ASSERT_EQ(Game().events.size(), 1u) << row.what;
        const TPlatformEvent& e = Game().events.front();
        // The rows pass 0 as lParam even for mouse messages, yet the event must carry the
        // renderer's cursor position, and so must key and character events.
        const TPoint cursor = TRendererImpl::Get()->GetMousePosition();
        EXPECT_EQ(Describe(e), Describe({row.type, row.param, cursor.x, cursor.y, row.extra})) << row.what;
    }
}

using WindowProcTest = EngineHarness;

// The extra field adds up Shift 1, Control 2, Alt 4 and the extended key bit 8, so Alt with an
// extended key gives 12. For kEventButton, param tells the cases apart: right up and down are 0
// and 1, middle 2 and 3, the extra buttons 4 and 5, the wheel forward and backward 6 and 7.
TEST_F(WindowProcTest, MessagesBecomeEvents) {
    Game().onInit = [] {
        // Order matters for the surrogates. The high half 0xD83D is held back without an event,
        // then 0xDE00 completes it: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The pair is then
        // used up, so the same low half sent again gives nothing.
        CheckRows({
            {"character", WM_CHAR, 'a', 0, kEventChar, 'a', 0},
            {"high surrogate", WM_CHAR, 0xD83D, 0, kNone, 0, 0},
            {"low surrogate", WM_CHAR, 0xDE00, 0, kEventChar, 0x1F600, 0},
            {"lone low surrogate", WM_CHAR, 0xDE00, 0, kNone, 0, 0},
            {"left down, Control", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 0, kEventLeftDown, 0, 2},
            {"left double click", WM_LBUTTONDBLCLK, MK_LBUTTON, 0, kEventLeftDown, 0, 0},
            {"left up, Shift", WM_LBUTTONUP, MK_SHIFT, 0, kEventLeftUp, 0, 1},
            {"right down", WM_RBUTTONDOWN, MK_RBUTTON, 0, kEventButton, 1, 0},
            {"right double click", WM_RBUTTONDBLCLK, MK_RBUTTON, 0, kEventButton, 1, 0},
            {"right up", WM_RBUTTONUP, 0, 0, kEventButton, 0, 0},
            {"middle down", WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT | MK_CONTROL, 0, kEventButton, 3, 3},
            {"middle up", WM_MBUTTONUP, 0, 0, kEventButton, 2, 0},
            {"first extra button", WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1 | MK_SHIFT, XBUTTON1), 0,
             kEventButton, 4, 0},
            {"second extra button", WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON2, XBUTTON2), 0, kEventButton, 5, 0},
            {"extra button without its bit", WM_XBUTTONDOWN, MakeWParam(0, XBUTTON1), 0, kNone, 0, 0},
            {"wheel forward", WM_MOUSEWHEEL, MakeWParam(0, WHEEL_DELTA), 0, kEventButton, 6, 0},
            {"wheel backward, Shift", WM_MOUSEWHEEL,
             MakeWParam(MK_SHIFT, static_cast<uint32_t>(-WHEEL_DELTA)), 0, kEventButton, 7, 1},
            {"wheel without a turn", WM_MOUSEWHEEL, MakeWParam(0, 0), 0, kEventButton, 7, 0},
            {"hover", WM_MOUSEHOVER, 0, 0, kEventMouseHover, 0, 0},
            {"leave", WM_MOUSELEAVE, 0, 0, kEventMouseLeave, 0, 0},
            {"move", WM_MOUSEMOVE, MK_CONTROL, 0, kEventMouseMove, 0, 2},
            {"key down, extended", WM_KEYDOWN, VK_LEFT, KeyData(true, false), kEventKeyDown, -126, 8},
            {"key down", WM_KEYDOWN, 'Q', KeyData(false, false), kEventKeyDown, 'Q', 0},
            {"key up", WM_KEYUP, VK_OEM_PLUS, KeyData(false, false), kEventKeyUp, '+', 0},
            {"Insert alone", WM_KEYDOWN, VK_INSERT, KeyData(true, false), kNone, 0, 0},
            {"Alt key down", WM_SYSKEYDOWN, 'X', KeyData(false, true), kEventKeyDown, 'X', 4},
            {"Alt key up, extended", WM_SYSKEYUP, VK_DELETE, KeyData(true, true), kEventKeyUp, -1, 12},
            {"Alt+F1 down", WM_SYSKEYDOWN, VK_F1, KeyData(false, true), kNone, 0, 0},
            {"Alt+F1 up", WM_SYSKEYUP, VK_F1, KeyData(false, true), kNone, 0, 0},
            {"Alt+Enter up", WM_SYSKEYUP, VK_RETURN, KeyData(false, true), kNone, 0, 0},
            {"F10 down", WM_SYSKEYDOWN, VK_F10, KeyData(false, false), kEventKeyDown, -91, 0},
            {"F10 up", WM_SYSKEYUP, VK_F10, KeyData(false, false), kEventKeyUp, -91, 0},
            {"close request", WM_CLOSE, 0, 0, kNone, 0, 0},
            {"timer", WM_TIMER, 0, 0, kNone, 0, 0},
        });
        return false;
    };
    Run("");
}

// The three queued records are the close request as 0/0, then the loss of activation as 12/0 and
// its return as 12/1, in the order of the dispatches.
TEST_F(WindowProcTest, QueuedEventsWaitForTheNextFrame) {
    std::vector<std::string> atInit, afterFrame;
    std::string windowMessage;
    bool pausedWhileInactive = false;
    Game().onInit = [&] {
        TFramework& framework = TPlatform::Instance()->GetData()->GetFramework();
        framework.Dispatch({WM_CLOSE, 0, 0});
        // A minimised window's activation counts as inactive: the whole word is compared.
        framework.Dispatch({WM_ACTIVATE, MakeWParam(WA_ACTIVE, 1), 0});
        // Read between the two activations, because the pause belongs to the inactive state that
        // the next dispatch ends.
        pausedWhileInactive = GetSoundManager()->IsPaused();
        framework.Dispatch({WM_ACTIVATE, WA_CLICKACTIVE, 0});
        framework.Dispatch({WM_ACTIVATE, WA_ACTIVE, 0});  // no change: nothing queued
        // The wParam goes into the game state "windowmessage" as text during Dispatch itself. It
        // makes no event, so the list after the frame has no entry for it.
        framework.Dispatch({WM_USER, 7, 0});
        windowMessage = GetGameState()->GetState("windowmessage").CStr();
        // Copied while onInit still runs: whatever is in the list here was delivered at once
        // instead of being queued, so the copy must stay empty.
        for (const TPlatformEvent& e : Game().events) atInit.push_back(Describe(e));
        return true;
    };
    Game().onFrame = [&](int) {
        // The list keeps growing over a run, so a second pass through this callback would append
        // the same records again; quitting in the first frame keeps the comparison exact.
        for (const TPlatformEvent& e : Game().events)
            afterFrame.push_back(std::to_string(e.type) + "/" + std::to_string(e.param));
        TPlatform::Instance()->PostQuit(0);
    };
    Run("");
    EXPECT_TRUE(atInit.empty());
    EXPECT_TRUE(pausedWhileInactive);
    EXPECT_EQ(afterFrame, (std::vector<std::string>{"0/0", "12/0", "12/1"}));
    EXPECT_EQ(windowMessage, "7");
}

// The platform's state flips inside Dispatch, so it can be read straight after each key press,
// while the two kEventFullscreen records wait in the queue and are looked at after the run.
TEST_F(WindowProcTest, AltEnterSwitchesFullScreenAndQueuesTheNewState) {
    bool fullscreen = false, windowedAgain = true;
    Game().onInit = [&] {
        TFramework& framework = TPlatform::Instance()->GetData()->GetFramework();
        framework.Dispatch({WM_SYSKEYDOWN, VK_RETURN, KeyData(false, true)});
        fullscreen = TPlatform::Instance()->IsFullscreen();
        framework.Dispatch({WM_SYSKEYDOWN, VK_RETURN, KeyData(false, true)});
        windowedAgain = !TPlatform::Instance()->IsFullscreen();
        return true;
    };
    Game().onFrame = [](int) { TPlatform::Instance()->PostQuit(0); };
    Run("");
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(windowedAgain);
    const std::vector<TPlatformEvent> events = EventsOf(kEventFullscreen);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].param, 1);
    EXPECT_EQ(events[1].param, 0);
}

// How many events Alt+Enter queues in a game started with the command line.
class AltEnterTest : public EngineHarness {
protected:
    size_t QueuedAfterAltEnter(const char* commandLine) {
        // Neither expected result is 99, so a run that never reaches onInit fails the comparison
        // instead of passing with a count of 0.
        size_t queued = 99;
        Game().onInit = [&] {
            TPlatformData* data = TPlatform::Instance()->GetData();
            data->GetFramework().Dispatch({WM_SYSKEYDOWN, VK_RETURN, KeyData(false, true)});
            // Counted right after the dispatch, before a frame can deliver the queue and empty it.
            queued = data->GetQueuedEventCount();
            return false;
        };
        // The callback writes to the local variable through a reference, so the run has to end
        // before this function returns.
        Run(commandLine);
        return queued;
    }
};

// With --axtest alone, the key press that otherwise queues one full screen event must leave the
// queue empty.
TEST_F(AltEnterTest, InsideAHostWindowChangesNothing) {
    EXPECT_EQ(QueuedAfterAltEnter("--axtest"), 0u);
}

// Adding -pq=1 to the same command line lets the switch through again, so exactly one event waits.
TEST_F(AltEnterTest, InsideAHostWindowWorksInThePortalEdition) {
    EXPECT_EQ(QueuedAfterAltEnter("--axtest -pq=1"), 1u);
}

// Overrides just the one question, so that the procedure sees movie input as active for the whole
// run; everything else behaves as in the base class.
class TMovieWindowSystem : public TWindowSystem {
public:
    bool IsMovieInputActive() const override { return true; }
};

TEST_F(WindowProcTest, MovieInputTakesClicksAndWheelButNotKeys) {
    // Installed before Run so that it is in place when onInit dispatches the first message.
    SetWindowSystem(std::make_unique<TMovieWindowSystem>());
    Game().onInit = [] {
        CheckRows({
            {"left down", WM_LBUTTONDOWN, MK_LBUTTON, 0, kNone, 0, 0},
            {"right up", WM_RBUTTONUP, 0, 0, kNone, 0, 0},
            {"wheel", WM_MOUSEWHEEL, MakeWParam(0, WHEEL_DELTA), 0, kNone, 0, 0},
            {"key down", WM_KEYDOWN, 'K', KeyData(false, false), kEventKeyDown, 'K', 0},
            {"character", WM_CHAR, 'k', 0, kEventChar, 'k', 0},
        });
        return false;
    };
    Run("");
    // Taken away only after the run, which still uses it, and before the next test in the process,
    // whose clicks it would swallow.
    SetWindowSystem(nullptr);
}

// Input as a person makes it: events pushed into the framework's queue travel through the message
// translation and the window procedure to the game.
TEST_F(WindowProcTest, PushedInputReachesTheGame) {
    Game().onInit = [] {
        // The button events place the pointer at 100,200, and each later record in the expected
        // list, keys and text included, carries that point.
        PushButton(SDL_BUTTON_LEFT, true, 100, 200);
        PushButton(SDL_BUTTON_LEFT, false, 100, 200);
        // A key and its text are separate SDL events, so the three pushes give three records: 7/65
        // for the key as 'A', 9/97 for the character 'a' and 8/65 for the release.
        PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
        PushText("a");
        PushKey(SDLK_a, SDL_SCANCODE_A, false, 0);
        SDL_Event wheel;
        // SDL_Event is a union on the stack, so it is cleared whole before the few fields that
        // matter are set; the rest would otherwise hold leftover bytes.
        SDL_zero(wheel);
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        Push(wheel);
        // Insert is the paste key with Shift alone.
        PushKey(SDLK_INSERT, SDL_SCANCODE_INSERT, true, 0);
        // Of the four presses, only the last one, with Shift and no Control, may reach the game:
        // it gives 7/-124 with extra 9, which is Shift 1 plus extended 8. The release without
        // modifiers gives its own record, 8/-124.
        PushKey(SDLK_INSERT, SDL_SCANCODE_INSERT, true, KMOD_LCTRL);
        PushKey(SDLK_INSERT, SDL_SCANCODE_INSERT, true, KMOD_LCTRL | KMOD_LSHIFT);
        PushKey(SDLK_INSERT, SDL_SCANCODE_INSERT, true, KMOD_LSHIFT);
        PushKey(SDLK_INSERT, SDL_SCANCODE_INSERT, false, 0);
        // These four UTF-8 bytes are U+1F600, so the game must get a single record with 128512 and
        // not two surrogate halves.
        PushText("\xF0\x9F\x98\x80");  // beyond the basic plane: one character
        SDL_Event close;
        SDL_zero(close);
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        Push(close);
        return true;
    };
    Game().onFrame = [](int) { TPlatform::Instance()->PostQuit(0); };
    EXPECT_EQ(Run(""), 0);

    std::vector<std::string> seen;
    for (const TPlatformEvent& e : Game().events) {
        // The test pushes none of these itself and does not fix how many arrive, so they are left
        // out before the order is compared.
        if (e.type == kEventMouseMove || e.type == kEventMouseHover || e.type == kEventActivate) continue;
        seen.push_back(Describe(e));
    }
    const std::vector<std::string> expected = {
        "1/0 at 100,200 extra 0",    "3/0 at 100,200 extra 0",      "7/65 at 100,200 extra 0",
        "9/97 at 100,200 extra 0",   "8/65 at 100,200 extra 0",     "2/7 at 100,200 extra 0",
        "7/-124 at 100,200 extra 9",  // Shift and the extended bit of the navigation block
        "8/-124 at 100,200 extra 0", "9/128512 at 100,200 extra 0", "0/0 at 100,200 extra 0",
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qntest
