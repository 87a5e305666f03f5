// SPDX-License-Identifier: MIT
// The platform's tables and arithmetic: engine key codes and names, letterbox sizes and centring, the
// multisample filter, the single-instance lock name.
#include <gtest/gtest.h>

#include "engine/app/platform.h"
#include "engine/app/platform_data.h"
#include "engine/app/platform_event.h"
#include "shim/app/messages.h"

namespace QN50 {
namespace {

using namespace shim::app;

// Checks plain functions against tables of inputs and expected results, without the harness, a
// window or an engine run. The first two tests walk a table row by row and print the row's input
// on a mismatch, so that the failing row can be found. The key test chains two functions: the
// translated code is the input of the name lookup, so a wrong code usually shows up as a wrong
// name as well.
TEST(PlatformValues, VirtualKeysBecomeEngineKeyCodes) {
    const struct {
        int virtualKey;
        // Keys that type a character have that character as their code, while arrows and modifiers
        // are negative and so stay clear of ASCII. F1 to F12 run upwards from -100, which puts F12
        // at -100 + 11 = -89; the higher function keys tested give 0.
        int32_t code;
        // Empty for function keys, which have a code but no name.
        const char* name;
    } cases[] = {
        {VK_RETURN, 13, "Enter"},
        {VK_ESCAPE, 27, "Escape"},
        {VK_TAB, 9, "Tab"},
        {VK_BACK, 8, "Backspace"},
        {VK_UP, -128, "Up"},
        {VK_DOWN, -127, "Down"},
        {VK_LEFT, -126, "Left"},
        {VK_RIGHT, -125, "Right"},
        {VK_INSERT, -124, "Paste"},
        {VK_PRIOR, -123, "PageUp"},
        {VK_NEXT, -122, "PageDown"},
        {VK_SHIFT, -121, "ShiftKey"},
        {VK_CONTROL, -120, "ControlKey"},
        {VK_MENU, -119, "AltKey"},
        {VK_DELETE, -1, "Delete"},
        {VK_F1, -100, ""},
        {VK_F12, -89, ""},
        {VK_F13, 0, ""},
        {VK_F24, 0, ""},
        {VK_NUMPAD0 + 7, '7', "7"},
        {VK_MULTIPLY, '*', "*"},
        {VK_ADD, '+', "+"},
        {VK_SEPARATOR, 10, "\n"},
        {VK_SUBTRACT, '-', "-"},
        {VK_DECIMAL, '.', "."},
        {VK_DIVIDE, '/', "/"},
        {VK_OEM_1, ';', ";"},
        {VK_OEM_PLUS, '+', "+"},  // the "=" key
        {VK_OEM_COMMA, ',', ","},
        {VK_OEM_MINUS, '-', "-"},
        {VK_OEM_PERIOD, '.', "."},
        {VK_OEM_2, '/', "/"},
        {VK_OEM_3, '`', "`"},
        {VK_OEM_4, '[', "["},
        {VK_OEM_5, '\\', "\\"},
        {VK_OEM_6, ']', "]"},
        {VK_OEM_7, '\'', "'"},
        {'A', 'A', "A"},
        {'7', '7', "7"},
        {VK_SPACE, ' ', " "},
        {VK_HOME, VK_HOME, "$"},  // other keys keep their virtual key, read as a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateVirtualKey(c.virtualKey), c.code) << c.virtualKey;
        EXPECT_STREQ(TPlatform::GetKeyName(TranslateVirtualKey(c.virtualKey)).CStr(), c.name) << c.virtualKey;
    }
}

// The drawing keeps its size and the back buffer grows in one direction. 1920 x 1080 is wider than
// 4:3, so the width becomes 768 * 1920 / 1080 = 1365; 1280 x 1024 is narrower, so the height
// becomes 1024 * 1024 / 1280 = 819. Fractions are cut off. The last two rows show that full screen
// and letterbox must both be on.
TEST(PlatformValues, LetterboxWidensOrHeightensToTheDesktop) {
    const struct {
        int32_t width, height;
        bool fullscreen, letterbox;
        uint32_t desktopWidth, desktopHeight;
        TPoint backBuffer, offset;
    } cases[] = {
        {1024, 768, true, true, 1920, 1080, {1365, 768}, {170, 0}},
        {1024, 768, true, true, 1280, 1024, {1024, 819}, {0, 25}},
        {1024, 768, true, true, 1600, 1200, {1024, 768}, {0, 0}},
        // Within 0.05 of the drawing's aspect: left as it is.
        {1024, 768, true, true, 1400, 1024, {1024, 768}, {0, 0}},
        {1024, 768, false, true, 1920, 1080, {1024, 768}, {0, 0}},
        {1024, 768, true, false, 1920, 1080, {1024, 768}, {0, 0}},
    };
    for (const auto& c : cases) {
        const TPoint size = LetterboxBackBufferSize(c.width, c.height, c.fullscreen, c.letterbox,
                                                    c.desktopWidth, c.desktopHeight);
        EXPECT_EQ(size.x, c.backBuffer.x) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(size.y, c.backBuffer.y) << c.desktopWidth << "x" << c.desktopHeight;
        // The offset is half of the added size in whole pixels: (1365 - 1024) / 2 = 170, with the
        // odd pixel left on the far side.
        EXPECT_EQ((size.x - c.width) / 2, c.offset.x);
        EXPECT_EQ((size.y - c.height) / 2, c.offset.y);
    }
}

TEST(PlatformValues, OnlyEvenLevelsUpToSixAreMultisampled) {
    const int32_t kept[] = {2, 4, 6};
    for (int32_t level : kept) EXPECT_EQ(FilterMultisampleLevel(level), level);
    // Odd, negative and zero levels give 0, and so do even ones above 6, such as 8 and 16.
    const int32_t dropped[] = {-2, -1, 0, 1, 3, 5, 7, 8, 16};
    for (int32_t level : dropped) EXPECT_EQ(FilterMultisampleLevel(level), 0) << level;
}

// Slashes and the colon drop out and the letters become lower case: "opt", "games", "quillmere"
// and "quillmere" run together. The suffix stays in capitals, so it is not lowered with the path.
TEST(PlatformValues, SingleInstanceNameIsThePathWithoutSeparators) {
    EXPECT_STREQ(SingleInstanceName("/opt/Games/Quill:Mere/quillmere").CStr(),
                 "optgamesquillmerequillmere_MUTEX");
}

}  // namespace
}  // namespace QN50
