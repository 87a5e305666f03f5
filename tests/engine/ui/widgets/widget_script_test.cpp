// SPDX-License-Identifier: MIT
// A dialog described in Lua with the built-in widget types, used through the input route and read back
// through the window Lua API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/widgets/widget_script_services.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

using namespace QN50;

namespace {

// Builds one dialog in Lua holding each built-in widget type, then clicks, types and drags in it
// by display coordinates. The results are read back through the script's own functions, and the
// script's message queue is compared at the end. The script services have to be installed before
// the base SetUp creates the window script and removed only after the base TearDown has destroyed
// the manager.
class ScriptedDialog : public qntest::WidgetTest {
protected:
    void SetUp() override {
        // Installed before the window script exists: it asks them for the widgets' window types.
        SetWindowScriptServices(&m_services);
        WidgetTest::SetUp();
        for (int i = 0; i < 4; ++i) WriteFilled("btn" + std::to_string(i) + ".png", 60, 30, 0xFF3366CC + i);
        WriteFilled("thumb.png", 20, 20, 0xFFE8C872);
    }
    void TearDown() override {
        WidgetTest::TearDown();
        SetWindowScriptServices(nullptr);
    }
    void Click(int32_t x, int32_t y) {
        Send(kEventMouseMove, x, y);
        Send(kEventLeftDown, x, y);
        Send(kEventLeftUp, x, y);
    }

    TWidgetScriptServices m_services;
};

TEST_F(ScriptedDialog, WidgetsDescribedInLuaAnswerTheScript) {
    RunLua(R"(MakeDialog{
        Button{ name = 'push', x = 10, y = 10, graphics = { 'btn0', 'btn1', 'btn2' },
                Text{ name = 'label', x = 0, y = 0, w = kMax, h = kMax, label = 'Push' } },
        Button{ name = 'toggle', x = 10, y = 60, type = kToggle, graphics = { 'btn0', 'btn1', 'btn2', 'btn3' } },
        BeginGroup(),
        Button{ name = 'r1', x = 10, y = 110, w = 20, h = 20, type = kRadio, on = true },
        Button{ name = 'r2', x = 40, y = 110, w = 20, h = 20, type = kRadio },
        TextEdit{ name = 'edit', x = 10, y = 160, w = 200, h = 30, length = 4 },
        Slider{ name = 'vol', x = 10, y = 210, w = 200, h = 20, sliderimage = 'thumb' },
        Bitmap{ name = 'picture', x = 300, y = 10, image = 'btn3', scale = 2 },
    })");
    // The button has no label of its own; the text comes from its Text child.
    EXPECT_EQ(Lua("GetLabel('push')"), "Push");
    EXPECT_EQ(Lua("ImageLoaded('picture')"), "true");
    EXPECT_EQ(m_dialog->FindChild("picture")->GetWidth(), 120);

    Click(20, 20);
    Click(20, 70);
    Click(45, 115);
    EXPECT_EQ(Lua("GetButtonToggleState('toggle')"), "true");
    // The two radio buttons share a group, so turning r2 on turned r1 off.
    EXPECT_EQ(Lua("GetButtonToggleState('r1')"), "false");
    EXPECT_EQ(Lua("GetButtonToggleState('r2')"), "true");

    // The click gives the edit the focus, which the typed characters need.
    Click(50, 170);
    for (char c : std::string("abcdef")) Send(kEventChar, 50, 170, c);
    EXPECT_EQ(Lua("GetLabel('edit')"), "abcd");
    Lua("SetLabel('edit', 'xy')");
    EXPECT_EQ(Lua("GetLabel('edit')"), "xy");

    // The thumb starts at the left end: drag it to the middle.
    Send(kEventMouseMove, 15, 215);
    Send(kEventLeftDown, 15, 215);
    Send(kEventMouseMove, 110, 215);
    Send(kEventLeftUp, 110, 215);

    // Only four of the six characters fit, giving four 7s, and SetLabel adds none. The single drag
    // step gives one 9 and the release one 10.
    const std::vector<std::string> expected = {"3 push", "3 toggle", "3 r2",   "4 mouse:up", "7 edit",
                                               "7 edit", "7 edit",   "7 edit", "9 vol",      "10 vol"};
    EXPECT_EQ(ScriptMessages(), expected);
}

}  // namespace
