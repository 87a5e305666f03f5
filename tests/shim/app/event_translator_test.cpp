// SPDX-License-Identifier: MIT
// SDL events in, window messages out, without a window or a running video system.
#include "shim/app/event_translator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace shim::app {
namespace {

// Builds a key event by hand, as SDL would deliver it. Zeroing comes first, so fields not set here
// hold zero rather than stack contents. scancode is the place of the key and sym is what the
// layout puts there, which is why a case can pass SDL_SCANCODE_A with 'q'. mod is the modifier
// state the event itself reports: several cases use Control without sending a Control key event,
// so it reaches the translator through this argument alone.
SDL_Event Key(bool down, SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

// The text buffer inside the event has a fixed size. Copying at most one byte less than that into
// a zeroed event keeps the terminating zero in place; longer input would be cut, possibly in the
// middle of a UTF-8 sequence.
SDL_Event Text(const char* utf8) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

// x and y are in window units, which equal back buffer pixels until a present map is set. clicks
// is SDL's running count for quick presses: in the cases 2 makes a double click of the left or
// right button, while 3 is a plain press again.
SDL_Event Button(bool down, uint8_t button, int x, int y, uint8_t clicks = 1) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// Besides making its own message, a motion sets the position that later wheel messages, hover
// notices and PointerPosition report.
SDL_Event Motion(int x, int y) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// No position is filled in here, so a wheel message takes its point from the motion before it:
// after Motion(5, 6) the wheel cases expect MakeLParam(5, 6). With flipped set the sign is turned
// round, so y = 1 is expected as -120 instead of 120.
SDL_Event Wheel(int x, int y, bool flipped = false) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

// Sets just the kind of window event; the window ID and the data fields stay zero.
SDL_Event Window(uint8_t what) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

// Kept apart from Window(SDL_WINDOWEVENT_CLOSE) because the two must stay distinguishable: both
// become WM_CLOSE, but the quit event carries kCloseEndsProgram in wParam where the close button
// carries 0.
SDL_Event Quit() {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_QUIT;
    return event;
}

// Lists the messages that really arrived for the failure text of a count mismatch, where there is
// no pairing to compare one by one.
std::string Describe(const std::vector<TWindowMessage>& messages) {
    std::string text;
    char line[96];
    for (const TWindowMessage& m : messages) {
        // With a 32-bit message and two 64-bit values the longest line is 53 characters, so the
        // buffer of 96 does not cut it. The casts match %lx; a negative lParam prints as its two's
        // complement bits.
        std::snprintf(line, sizeof(line), "{0x%04x, 0x%lx, 0x%lx} ", m.message,
                      static_cast<unsigned long>(m.wParam), static_cast<unsigned long>(m.lParam));
        text += line;
    }
    return text;
}

// A released key was down before, so both state bits go together on a key-up. The repeat count of
// 1 is also set by Data, which is harmless because the parts are joined with OR, not added.
constexpr intptr_t kUp = static_cast<intptr_t>(1u | kKeyPreviousDown | kKeyTransitionUp);

// One row of the table: the events are played in order into one translator, and the messages must
// match expected in number, order and all three values.
struct TCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<TWindowMessage> expected;
};

// Key data carries the scancode in bits 16-23; the cases compare it as the translator makes it.
intptr_t Data(SDL_Scancode code, uint32_t bits = 0) {
    // The 1 in the low word is the repeat count. SDL_SCANCODE_A is 4, so Data(A) is 0x00040001.
    // Nothing masks the scancode, so one above 255 would run into the flag bits. The OR is done
    // unsigned before the cast, so a set top bit does not make a 64-bit result negative.
    return static_cast<intptr_t>(1u | (code << 16) | bits);
}

TEST(EventTranslator, EventsBecomeTheMessagesTheWindowSystemSends) {
    const auto A = SDL_SCANCODE_A;
    // The lParam of a WM_CHAR tells where it came from: characters from a text event carry a plain
    // 1, while control characters are made from the key press and repeat its key data. Text is
    // dropped while Control or Alt alone is held, yet delivered when both are, since AltGr reports
    // itself that way. The button word describes the state after the event: releasing the left
    // button while the right one is held leaves MK_RBUTTON without MK_LBUTTON.
    const TCase cases[] = {
        {"a letter types its character as text, not as a made-up one",
         {Key(true, A, 'a'), Text("a"), Key(false, A, 'a')},
         {{WM_KEYDOWN, 'A', Data(A)}, {WM_CHAR, 'a', 1}, {WM_KEYUP, 'A', Data(A, kUp)}}},
        {"the layout decides the letter", {Key(true, A, 'q')}, {{WM_KEYDOWN, 'Q', Data(A)}}},
        {"a held key repeats with the previous-state bit",
         {Key(true, SDL_SCANCODE_5, '5', KMOD_NONE, true)},
         {{WM_KEYDOWN, '5', Data(SDL_SCANCODE_5, kKeyPreviousDown)}}},
        {"Backspace, Tab, Enter and Escape make their control characters",
         {Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Key(true, SDL_SCANCODE_TAB, SDLK_TAB),
          Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN), Key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
         {{WM_KEYDOWN, VK_BACK, Data(SDL_SCANCODE_BACKSPACE)},
          {WM_CHAR, 8, Data(SDL_SCANCODE_BACKSPACE)},
          {WM_KEYDOWN, VK_TAB, Data(SDL_SCANCODE_TAB)},
          {WM_CHAR, 9, Data(SDL_SCANCODE_TAB)},
          {WM_KEYDOWN, VK_RETURN, Data(SDL_SCANCODE_RETURN)},
          {WM_CHAR, 13, Data(SDL_SCANCODE_RETURN)},
          {WM_KEYDOWN, VK_ESCAPE, Data(SDL_SCANCODE_ESCAPE)},
          {WM_CHAR, 27, Data(SDL_SCANCODE_ESCAPE)}}},
        {"with Control: letters 1 to 26, Enter 10, Backspace 127, Tab nothing",
         {Key(true, A, 'a', KMOD_LCTRL), Key(true, SDL_SCANCODE_Z, 'z', KMOD_LCTRL),
          Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL),
          Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL),
          Key(true, SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LCTRL), Text("1")},
         {{WM_KEYDOWN, 'A', Data(A)},
          {WM_CHAR, 1, Data(A)},
          {WM_KEYDOWN, 'Z', Data(SDL_SCANCODE_Z)},
          {WM_CHAR, 26, Data(SDL_SCANCODE_Z)},
          {WM_KEYDOWN, VK_RETURN, Data(SDL_SCANCODE_RETURN)},
          {WM_CHAR, 10, Data(SDL_SCANCODE_RETURN)},
          {WM_KEYDOWN, VK_BACK, Data(SDL_SCANCODE_BACKSPACE)},
          {WM_CHAR, 127, Data(SDL_SCANCODE_BACKSPACE)},
          {WM_KEYDOWN, VK_TAB, Data(SDL_SCANCODE_TAB)}}},
        {"keypad Enter is the extended Enter and types 13",
         {Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)},
         {{WM_KEYDOWN, VK_RETURN, Data(SDL_SCANCODE_KP_ENTER, kKeyExtended)},
          {WM_CHAR, 13, Data(SDL_SCANCODE_KP_ENTER, kKeyExtended)}}},
        {"Alt makes system keys with the context bit and types nothing",
         {Key(true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
          Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), Key(true, A, 'a', KMOD_LALT), Text("a"),
          Key(false, A, 'a', KMOD_LALT), Key(false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE)},
         {{WM_SYSKEYDOWN, VK_MENU, Data(SDL_SCANCODE_LALT, kKeyContextAlt)},
          {WM_SYSKEYDOWN, VK_RETURN, Data(SDL_SCANCODE_RETURN, kKeyContextAlt)},
          {WM_SYSKEYDOWN, 'A', Data(A, kKeyContextAlt)},
          {WM_SYSKEYUP, 'A', Data(A, kKeyContextAlt | kUp)},
          {WM_SYSKEYUP, VK_MENU, Data(SDL_SCANCODE_LALT, kUp)}}},
        {"F10 alone is a system key without the Alt bit",
         {Key(true, SDL_SCANCODE_F10, SDLK_F10)},
         {{WM_SYSKEYDOWN, VK_F10, Data(SDL_SCANCODE_F10)}}},
        {"AltGr (Control and Alt) types text",
         {Key(true, SDL_SCANCODE_Q, 'q', KMOD_LCTRL | KMOD_RALT), Text("@")},
         {{WM_KEYDOWN, 'Q', Data(SDL_SCANCODE_Q)}, {WM_CHAR, '@', 1}}},
        {"text is delivered one code point per message, malformed bytes dropped",
         {Text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF!")},
         {{WM_CHAR, 0xE9, 1}, {WM_CHAR, 0x20AC, 1}, {WM_CHAR, 0x1F600, 1}, {WM_CHAR, '!', 1}}},
        {"navigation keys are extended; function keys are numbered on",
         {Key(true, SDL_SCANCODE_INSERT, SDLK_INSERT), Key(true, SDL_SCANCODE_LEFT, SDLK_LEFT),
          Key(true, SDL_SCANCODE_F12, SDLK_F12), Key(true, SDL_SCANCODE_F13, SDLK_F13),
          Key(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL)},
         {{WM_KEYDOWN, VK_INSERT, Data(SDL_SCANCODE_INSERT, kKeyExtended)},
          {WM_KEYDOWN, VK_LEFT, Data(SDL_SCANCODE_LEFT, kKeyExtended)},
          {WM_KEYDOWN, VK_F12, Data(SDL_SCANCODE_F12)},
          {WM_KEYDOWN, VK_F13, Data(SDL_SCANCODE_F13)},
          {WM_KEYDOWN, VK_CONTROL, Data(SDL_SCANCODE_RCTRL, kKeyExtended)}}},
        {"keypad digits follow Num Lock",
         {Key(true, SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), Key(true, SDL_SCANCODE_KP_7, SDLK_KP_7),
          Key(true, SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), Key(true, SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS)},
         {{WM_KEYDOWN, VK_NUMPAD0 + 7, Data(SDL_SCANCODE_KP_7)},
          {WM_KEYDOWN, VK_HOME, Data(SDL_SCANCODE_KP_7)},
          {WM_KEYDOWN, VK_DELETE, Data(SDL_SCANCODE_KP_PERIOD)},
          {WM_KEYDOWN, VK_SUBTRACT, Data(SDL_SCANCODE_KP_MINUS)}}},
        {"punctuation keys by their place",
         {Key(true, SDL_SCANCODE_EQUALS, '='), Key(true, SDL_SCANCODE_SEMICOLON, ';'),
          Key(true, SDL_SCANCODE_GRAVE, '`'), Key(true, SDL_SCANCODE_NONUSBACKSLASH, '<')},
         {{WM_KEYDOWN, VK_OEM_PLUS, Data(SDL_SCANCODE_EQUALS)},
          {WM_KEYDOWN, VK_OEM_1, Data(SDL_SCANCODE_SEMICOLON)},
          {WM_KEYDOWN, VK_OEM_3, Data(SDL_SCANCODE_GRAVE)},
          {WM_KEYDOWN, VK_OEM_102, Data(SDL_SCANCODE_NONUSBACKSLASH)}}},
        {"buttons carry the buttons held and Shift and Control",
         {Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), Button(true, SDL_BUTTON_LEFT, 10, 20),
          Button(true, SDL_BUTTON_RIGHT, 11, 21), Button(false, SDL_BUTTON_LEFT, 12, 22),
          Button(false, SDL_BUTTON_RIGHT, 12, 22)},
         {{WM_KEYDOWN, VK_SHIFT, Data(SDL_SCANCODE_LSHIFT)},
          {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MakeLParam(10, 20)},
          {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT, MakeLParam(11, 21)},
          {WM_LBUTTONUP, MK_RBUTTON | MK_SHIFT, MakeLParam(12, 22)},
          {WM_RBUTTONUP, MK_SHIFT, MakeLParam(12, 22)}}},
        {"second clicks are double clicks for the left and right buttons only",
         {Button(true, SDL_BUTTON_LEFT, 1, 1, 2), Button(false, SDL_BUTTON_LEFT, 1, 1, 2),
          Button(true, SDL_BUTTON_LEFT, 1, 1, 3), Button(false, SDL_BUTTON_LEFT, 1, 1, 3),
          Button(true, SDL_BUTTON_RIGHT, 1, 1, 2), Button(false, SDL_BUTTON_RIGHT, 1, 1, 2),
          Button(true, SDL_BUTTON_MIDDLE, 1, 1, 2)},
         {{WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(1, 1)},
          {WM_LBUTTONUP, 0, MakeLParam(1, 1)},
          {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 1)},
          {WM_LBUTTONUP, 0, MakeLParam(1, 1)},
          {WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(1, 1)},
          {WM_RBUTTONUP, 0, MakeLParam(1, 1)},
          {WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(1, 1)}}},
        {"extra buttons name themselves in the high word",
         {Button(true, SDL_BUTTON_X1, 3, 4), Button(true, SDL_BUTTON_X2, 3, 4),
          Button(false, SDL_BUTTON_X1, 3, 4)},
         {{WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1, XBUTTON1), MakeLParam(3, 4)},
          {WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1 | MK_XBUTTON2, XBUTTON2), MakeLParam(3, 4)},
          {WM_XBUTTONUP, MakeWParam(MK_XBUTTON2, XBUTTON1), MakeLParam(3, 4)}}},
        {"the wheel: notches of 120, flipped wheels turned back, sideways turns dropped",
         {Motion(5, 6), Wheel(0, 1), Wheel(0, -2), Wheel(0, 1, true), Wheel(1, 0), Wheel(0, 0)},
         {{WM_MOUSEMOVE, 0, MakeLParam(5, 6)},
          {WM_MOUSEWHEEL, MakeWParam(0, 120), MakeLParam(5, 6)},
          {WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-240)), MakeLParam(5, 6)},
          {WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-120)), MakeLParam(5, 6)},
          {WM_MOUSEWHEEL, MakeWParam(0, 0), MakeLParam(5, 6)}}},
        {"activation, minimising and closing (the close button leaves the decision to the program, the system's "
         "quit ends it)",
         {Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED),
          Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_RESTORED), Window(SDL_WINDOWEVENT_CLOSE),
          Quit(), Window(SDL_WINDOWEVENT_MOVED)},
         {{WM_ACTIVATE, WA_INACTIVE, 0},
          {WM_ACTIVATE, WA_ACTIVE, 0},
          {WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0},
          {WM_ACTIVATE, WA_ACTIVE, 0},
          {WM_CLOSE, 0, 0},
          {WM_CLOSE, kCloseEndsProgram, 0}}},
        {"leaving sends nothing unless tracking was asked for", {Window(SDL_WINDOWEVENT_LEAVE)}, {}},
    };
    for (const TCase& c : cases) {
        // A fresh translator for each case keeps held buttons, modifiers and the pointer position
        // of one case out of the next.
        TEventTranslator translator;
        std::vector<TWindowMessage> messages;
        // Translate appends to the list, so one event may add no message, one, or two, such as
        // WM_KEYDOWN and WM_CHAR for Enter. Time stands still at 0 because nothing in the table
        // depends on it.
        for (const SDL_Event& event : c.events) translator.Translate(event, 0, &messages);
        // This has to be an ASSERT: the loop below indexes expected by the size of messages and
        // would read past its end if more arrived. A mismatch ends the whole test, so the cases
        // after it do not run.
        ASSERT_EQ(messages.size(), c.expected.size()) << c.name << ": " << Describe(messages);
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].message, c.expected[i].message) << c.name << ", message " << i;
            EXPECT_EQ(messages[i].wParam, c.expected[i].wParam) << c.name << ", message " << i;
            EXPECT_EQ(messages[i].lParam, c.expected[i].lParam) << c.name << ", message " << i;
        }
    }
}

// The picture is scaled by 1080 / 768 = 1.40625 to 1440 x 1080, leaving bars of (1920 - 1440) / 2
// = 240 pixels on the left and right. A position is therefore doubled to drawable pixels, moved
// left by 240 and divided by 1.40625.
TEST(EventTranslator, PointerPositionsAreBackBufferPixelsOfALetterboxedPicture) {
    TEventTranslator translator;
    // 1024 x 768 shown on 1920 x 1080 drawable pixels from a 960 x 540 window (two pixels per unit).
    translator.SetPresentMap(gfx::ComputePresentRect(1024, 768, 1920, 1080), 2.0, 2.0);
    std::vector<TWindowMessage> messages;
    // 120 units are 240 pixels, exactly the left edge of the picture, so x is 0.
    translator.Translate(Motion(120, 0), 0, &messages);
    // 480 units give (960 - 240) / 1.40625 = 512 and 270 units give 540 / 1.40625 = 384, the
    // centre of the back buffer.
    translator.Translate(Button(true, SDL_BUTTON_LEFT, 480, 270), 0, &messages);
    // 60 units are 120 pixels, still on the bar: (120 - 240) / 1.40625 is about -85. Positions
    // outside the picture are not clamped to its edge, so the coordinate has to come back out of
    // lParam with its sign.
    translator.Translate(Motion(60, 270), 0, &messages);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(PointX(messages[0].lParam), 0);
    EXPECT_EQ(PointY(messages[0].lParam), 0);
    EXPECT_EQ(PointX(messages[1].lParam), 512);
    EXPECT_EQ(PointY(messages[1].lParam), 384);
    EXPECT_LT(PointX(messages[2].lParam), 0) << "on the bar left of the picture";
    int32_t x = 0, y = 0;
    // The stored position goes through the same mapping as the messages and is that of the last
    // motion, not of the button press.
    ASSERT_TRUE(translator.PointerPosition(&x, &y));
    EXPECT_LT(x, 0);
    EXPECT_EQ(y, 384);
}

// The test supplies all times itself, in milliseconds, so no real waiting is involved. Hover falls
// due 400 after the clock starts, and the checks sit on both sides of that limit.
TEST(EventTranslator, HoverComesOnceAfterThePointerRestsAndLeaveOnlyWhenAskedFor) {
    TEventTranslator translator;
    std::vector<TWindowMessage> messages;
    translator.Translate(Motion(100, 100), 0, &messages);
    // Drops the WM_MOUSEMOVE of the motion, so that the emptiness check below speaks about hover
    // alone.
    messages.clear();
    translator.TrackMouseEvent(TME_HOVER | TME_LEAVE, 1000);
    // Tracking began at 1000, so the notice would be due at 1400; 1399 is the last moment without
    // one.
    translator.Idle(1399, &messages);
    EXPECT_TRUE(messages.empty());
    // Small movements inside the hover box keep the clock; a larger one restarts it.
    translator.Translate(Motion(102, 98), 1200, &messages);
    // The jump to x = 110 restarts the clock at 1300, which moves the due time to 1700.
    translator.Translate(Motion(110, 100), 1300, &messages);
    messages.clear();
    translator.Idle(1699, &messages);
    EXPECT_TRUE(messages.empty());
    translator.Idle(1700, &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSEHOVER);
    EXPECT_EQ(messages[0].lParam, MakeLParam(110, 100));
    messages.clear();
    // Well past another 400, so a hover request that was still active would show up here.
    translator.Idle(5000, &messages);
    EXPECT_TRUE(messages.empty()) << "hover tracking ends with its notice";

    // The leave half of the request made at 1000 is still open: delivering the hover notice ended
    // hover tracking only.
    translator.Translate(Window(SDL_WINDOWEVENT_LEAVE), 5000, &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
    messages.clear();
    translator.Translate(Window(SDL_WINDOWEVENT_LEAVE), 5001, &messages);
    EXPECT_TRUE(messages.empty()) << "one notice per request";
    // Asked for while the pointer is already outside: the notice comes at once.
    translator.TrackMouseEvent(TME_LEAVE, 6000);
    // TrackMouseEvent takes no message list, so even an immediate notice is handed over by the
    // next Idle call, here with the same time as the request.
    translator.Idle(6000, &messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
    // A cancelled request sends nothing.
    messages.clear();
    // Brings the pointer back inside after the leave events, so that a hover could come due at
    // 7400 if the cancel did not work.
    translator.Translate(Motion(1, 1), 7000, &messages);
    translator.TrackMouseEvent(TME_HOVER, 7000);
    translator.TrackMouseEvent(TME_HOVER | TME_CANCEL, 7000);
    messages.clear();
    translator.Idle(9000, &messages);
    EXPECT_TRUE(messages.empty());
}

// Key state is built from the events passed to Translate. It is asked for by virtual key: the left
// Control key answers to VK_CONTROL, and the key with sym 'h' answers to 'H'.
TEST(EventTranslator, KeyStateFollowsTheEvents) {
    TEventTranslator translator;
    std::vector<TWindowMessage> messages;
    translator.Translate(Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), 0, &messages);
    translator.Translate(Key(true, SDL_SCANCODE_H, 'h', KMOD_LCTRL), 0, &messages);
    EXPECT_TRUE(translator.IsKeyDown(VK_CONTROL));
    EXPECT_TRUE(translator.IsKeyDown('H'));
    EXPECT_FALSE(translator.IsKeyDown(VK_SHIFT));
    // The state word covers modifiers and mouse buttons, so the held H adds nothing to it.
    EXPECT_EQ(translator.KeyStateWord(), MK_CONTROL);
    translator.Translate(Key(false, SDL_SCANCODE_H, 'h', KMOD_LCTRL), 0, &messages);
    // The release of Control already reports KMOD_NONE, as the modifier is gone once its key is
    // up.
    translator.Translate(Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE), 0, &messages);
    EXPECT_FALSE(translator.IsKeyDown(VK_CONTROL));
    EXPECT_FALSE(translator.IsKeyDown('H'));
}

}  // namespace
}  // namespace shim::app
