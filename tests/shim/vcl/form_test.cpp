// SPDX-License-Identifier: MIT
#include "shim/vcl/form.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shim/log/log.h"
#include "shim/vcl/application.h"
#include "shim/vcl/message_box.h"

namespace shim::vcl {
namespace {

// Writes down every handler call as a line.
class Recorder : public TFormEvents {
public:
    // One list shared by the handlers, so comparing it whole checks the order of calls across
    // handlers as well as their arguments.
    std::vector<std::string> calls;

    void FormMouseDown(TMouseButton b, TShiftState s, int x, int y) override { Add("down", b, s, x, y); }
    void FormMouseMove(TShiftState s, int x, int y) override {
        calls.push_back("move " + std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void FormMouseUp(TMouseButton b, TShiftState s, int x, int y) override { Add("up", b, s, x, y); }
    // The key comes by reference, so a handler could change it. This one leaves it as it came.
    void FormKeyDown(uint16_t& key, TShiftState s) override {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(s));
    }
    // The whole 32-bit word is written in decimal, so a unit repeated in the upper half shows:
    // 0x00FF00FF gives "char 16711935".
    void WMChar(uint32_t word) override { calls.push_back("char " + std::to_string(word)); }
    void WMActivate(bool active, bool minimized) override {
        calls.push_back(std::string("activate ") + (active ? "1" : "0") + (minimized ? " minimized" : ""));
    }
    void WMActivateApp(bool active) override { calls.push_back(std::string("app ") + (active ? "1" : "0")); }
    void WMKillFocus() override { calls.push_back("killfocus"); }
    void FormClose() override { calls.push_back("close"); }

private:
    // Writes what, button, shift state and position, with enumerators as plain numbers: a left
    // press at 10,20 with nothing but the left button held gives "down 0 ", then the value of
    // ssLeft, then " 10,20".
    void Add(const char* what, TMouseButton b, TShiftState s, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(static_cast<int>(b)) + " " +
                        std::to_string(s) + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

SDL_Event Key(SDL_Scancode code, SDL_Keycode sym, uint16_t mod, bool down = true) {
    // Zeroing the event leaves its repeat count at 0, so it stands for a fresh press and not an
    // auto-repeat. The modifiers travel in the event itself; no real keyboard is involved.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the array holds. The event was zeroed, so the last byte
    // stays a terminator even when the text is cut.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

// A clicks value of 2 marks the second press of a double click, which the mouse test expects to
// see as ssDouble.
SDL_Event Button(uint8_t button, bool down, int x, int y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event Window(uint8_t event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

TEST(Form, KeysComeAsVirtualKeysAndTypingAsUtf16Units) {
    Recorder r;
    TForm form(r);
    form.HandleEvent(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT));
    form.HandleEvent(Key(SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE));
    form.HandleEvent(Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE));
    // a, Cyrillic Zhe, y with diaeresis, an emoji.
    form.HandleEvent(Text("a\xD0\x96\xC3\xBF\xF0\x9F\x98\x80"));
    // Backspace gives both a key and a character 8, though no text event was sent for it. The
    // typed bytes decode as 0x61 = 97, D0 96 = U+0416 = 1046 and C3 BF = U+00FF = 255. F0 9F 98 80
    // is U+1F600: less 0x10000 that is 0xF600, whose upper ten bits give 0xD800 + 0x3D and lower
    // ten 0xDC00 + 0x200.
    const std::vector<std::string> want{
        // Alt+Enter reaches the form as a key with Alt held, and types nothing.
        "key 13 " + std::to_string(ssAlt), "key 116 0", "key 8 0", "char 8", "char 97", "char 1046",
        // The unit 255 comes in both halves of the word.
        "char " + std::to_string(0x00FF00FF),
        // Beyond 0xFFFF: the two surrogates.
        "char " + std::to_string(0xD83D), "char " + std::to_string(0xDE00)};
    EXPECT_EQ(r.calls, want);
}

TEST(Form, MouseButtonsCarryTheButtonsAndKeysHeld) {
    // Declared before the form, so it is destroyed after it and the form's events object stays
    // alive as long as the form does.
    Recorder r;
    TForm form(r);
    form.HandleEvent(Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT));
    form.HandleEvent(Button(SDL_BUTTON_LEFT, true, 10, 20));
    form.HandleEvent(Button(SDL_BUTTON_LEFT, false, 11, 21));
    form.HandleEvent(Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, false));
    form.HandleEvent(Button(SDL_BUTTON_RIGHT, true, 5, 6, 2));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 7;
    move.motion.y = 8;
    form.HandleEvent(move);
    // A press counts its own key or button as held, a release no longer does: Shift down already
    // has state 1, and left up carries Shift alone. Releasing Shift adds no line. The move event
    // holds no button state, so its ssRight must be remembered from the right press; ssDouble
    // belongs to the press and is gone by then.
    const std::vector<std::string> want{"key 16 1", "down 0 " + std::to_string(ssShift | ssLeft) + " 10,20",
                                        "up 0 " + std::to_string(ssShift) + " 11,21",
                                        "down 1 " + std::to_string(ssRight | ssDouble) + " 5,6",
                                        "move " + std::to_string(ssRight) + " 7,8"};
    EXPECT_EQ(r.calls, want);
}

TEST(Form, ActivationFocusAndClose) {
    Recorder r;
    TForm form(r);
    form.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    form.HandleEvent(Window(SDL_WINDOWEVENT_MINIMIZED));
    form.HandleEvent(Window(SDL_WINDOWEVENT_RESTORED));
    form.HandleEvent(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    form.HandleEvent(Window(SDL_WINDOWEVENT_CLOSE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    form.HandleEvent(quit);
    // One flat list for six events: it fixes the order of the calls, but not which event made
    // which call. The window's close and the quit event together give a single "close", so a
    // second request to close is not reported again.
    const std::vector<std::string> want{"activate 0", "app 0", "killfocus",  "activate 0 minimized",
                                        "activate 1", "app 1", "activate 1", "close"};
    EXPECT_EQ(r.calls, want);
    EXPECT_TRUE(form.Closed());
}

TEST(Application, RunsTheIdleHandlerAndTheTimerUntilTheFormCloses) {
    // The quit event below needs SDL's event queue. Events alone are started, without video, so no
    // display is needed.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    Recorder r;
    TForm form(r);
    TApplication application(form);
    int idles = 0, timers = 0;
    // Five idle passes of at least 2 ms each leave the 1 ms timer time to fire. How often it does
    // depends on the scheduler, so the test asks for one call or more.
    application.SetTimer(1, [&timers] { ++timers; });
    application.Run([&] {
        // The idle pass is the frame loop's; it waits a little, as the timer's does.
        SDL_Delay(2);
        // Equality makes the push happen once. The count must then stay at 5, which shows that Run
        // takes the quit event from the queue before it would start a sixth idle pass.
        if (++idles == 5) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    EXPECT_EQ(idles, 5);
    EXPECT_GE(timers, 1);
    EXPECT_EQ(r.calls, std::vector<std::string>{"close"});
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(MessageBox, WithoutAScreenTheMessageGoesToTheLog) {
    std::vector<std::string> lines;
    TLogHook previous = SetLogHook([&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(ShowMessageBox("Not accept portrait mode!", "Error", EMessageKind::Error));
    // The hook holds a reference to the local lines, so the earlier hook goes back before the
    // ASSERT below, which could leave the test early.
    SetLogHook(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Not accept portrait mode!"), std::string::npos);
}

// A box SDL fails to show (a video driver with windows, but no display to reach): the text is logged, and a
// second line says that nobody saw it and why.
TEST(MessageBox, ABoxTheSystemCannotShowIsLoggedAsNotShown) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // the box must not find a display through a video subsystem
    // One environment variable with its test value and what it held before. The flag had is kept
    // apart from old because a variable set to an empty text is not the same as an unset one.
    struct TEnv {
        const char* name;
        const char* value;  // nullptr: unset
        std::string old;
        bool had = false;
    } env[] = {{"SDL_VIDEODRIVER", "x11", {}}, {"DISPLAY", nullptr, {}}, {"WAYLAND_DISPLAY", nullptr, {}}};
    for (TEnv& e : env) {
        // The comma joins both assignments under the if. The old value is copied into a string
        // because the pointer from getenv may not survive the setenv or unsetenv that follows.
        if (const char* old = std::getenv(e.name)) e.old = old, e.had = true;
        if (e.value)
            setenv(e.name, e.value, 1);
        else
            unsetenv(e.name);
    }
    std::vector<std::string> lines;
    TLogHook previous = SetLogHook([&lines](std::string_view line) { lines.emplace_back(line); });
    // The result is kept and checked after the hook and environment are restored, so a failed
    // check cannot leave later tests with a changed display setup.
    const bool shown = ShowMessageBox("Failed initializing Asphyre device!", "Error", EMessageKind::Error);
    SetLogHook(previous);
    for (TEnv& e : env) {
        if (e.had)
            setenv(e.name, e.old.c_str(), 1);
        else
            unsetenv(e.name);
    }
    EXPECT_FALSE(shown);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Error: Error: Failed initializing Asphyre device!");
    // A search from the end limited to position 0 tests for a prefix. The reason after the colon
    // varies with the system, so it is not compared, just printed on failure.
    EXPECT_EQ(lines[1].rfind("The message box \"Error\" could not be shown: ", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace shim::vcl
