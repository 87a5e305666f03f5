// SPDX-License-Identifier: MIT
// Buttons: push, toggle and radio states with their layers, the hit mask, sounds, the press messages and
// click actions.
#include "engine/ui/widgets/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/widgets/image.h"
#include "engine/ui/window_list.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

using namespace QN50;

namespace {

// Adding the picture index changes only the lowest byte, so the four pictures run from 0xFF3366CC
// to 0xFF3366CF and no two are alike.
constexpr uint32_t kBlue = 0xFF3366CC;
constexpr uint32_t kWhite = 0xFFFFFFFF;

class Buttons : public qntest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (int i = 0; i < 4; ++i) WriteFilled("btn" + std::to_string(i) + ".png", 64, 32, kBlue + i);
    }
    // A button made without a parent ends up in m_dialog, where later tests look it up and remove
    // it.
    TButton* Button(const std::string& table, TWindow* parent = nullptr) {
        return Describe(new TButton(), table, parent);
    }
    // The names of the button's visible children.
    static std::string Shown(TButton* button) {
        // Names are joined with single blanks in child order, and a button with no visible child
        // gives an empty string. Comparing with one name therefore also proves that no other layer
        // is showing.
        std::string out;
        for (TWindow* child : ListToVector(button->GetChildren())) {
            if (child->HasFlags(TWindow::kVisible))
                out += std::string(out.empty() ? "" : " ") + child->GetName().CStr();
        }
        return out;
    }
    void Click(TWindow* window, TPoint local) {
        // The pointer moves onto the window before the press and stays there after the release. A
        // clicked button is therefore left in its hover state, not its normal one, which the
        // toggle checks below rely on.
        const TPoint p = window->LocalToGlobal(local);
        Send(kEventMouseMove, p.x, p.y);
        Send(kEventLeftDown, p.x, p.y);
        Send(kEventLeftUp, p.x, p.y);
    }
};

TEST_F(Buttons, StatesShowTheirLayers) {
    // One image serves every state of a push button.
    TButton* single = Button("{name='single', x=10, y=10, graphics={'btn0'}}");
    EXPECT_EQ(single->GetWidth(), 64);
    EXPECT_EQ(single->GetHeight(), 32);
    for (uint32_t state : {TButton::kNormal, TButton::kPressed, TButton::kHover}) {
        single->SetState(state);
        EXPECT_EQ(Shown(single), "image0") << state;
    }
    TButton* push = Button("{name='push', x=100, y=10, graphics={'btn0', 'btn1', 'btn2'}}");
    const char* const pushLayers[] = {"image0", "image1", "image2"};
    // Here the state number doubles as the layer index: state 1 shows image1 and hides the other
    // two.
    for (uint32_t state = 0; state < 3; ++state) {
        push->SetState(state);
        EXPECT_EQ(Shown(push), pushLayers[state]);
    }

    // A toggle button: off 0, on 1, the opposite while pressed, hover 2 (off) or 3 (on).
    TButton* toggle =
        Button("{name='toggle', x=200, y=10, type=1, graphics={'btn0', 'btn1', 'btn2', 'btn3'}}");
    EXPECT_EQ(Shown(toggle), "image0");
    // The release switches the button on, and the pointer is still over it, so the layer is the
    // hover one for on, image3.
    Click(toggle, TPoint(5, 5));
    EXPECT_TRUE(toggle->IsToggledOn());
    EXPECT_EQ(toggle->GetState(), TButton::kHover);
    EXPECT_EQ(Shown(toggle), "image3");
    // Global (205, 15) is local (5, 5) of the button at (200, 10). The button is on, so holding it
    // down previews off with image0; the toggle itself flips only with the release, which then
    // shows image2, hover while off.
    Send(kEventLeftDown, 205, 15);
    EXPECT_EQ(Shown(toggle), "image0");
    Send(kEventLeftUp, 205, 15);
    EXPECT_FALSE(toggle->IsToggledOn());
    EXPECT_EQ(Shown(toggle), "image2");
    // A point outside the button ends the hover, and the layer falls back to the plain off
    // picture.
    Send(kEventMouseMove, 900, 700);
    EXPECT_EQ(toggle->GetState(), TButton::kNormal);
    EXPECT_EQ(Shown(toggle), "image0");
}

TEST_F(Buttons, RadioGroupsSwitchOffTheirOwnMembersOnly) {
    // The groups get a parent of their own, so the buttons added to m_dialog at the end have no
    // group start among their siblings.
    auto* panel = new qntest::TProbeWindow("panel", TRect(0, 0, 600, 100));
    m_dialog->AddChild(panel, true);
    // Before any group start; then group A (a1 .. a3) and group B (b1, b2).
    TButton* loose = Button("{name='loose', x=0, w=20, h=20, type=2, on=true}", panel);
    TButton* a1 = Button("{name='a1', x=40, w=20, h=20, type=2, beginGroup=true, on=true}", panel);
    TButton* a2 = Button("{name='a2', x=80, w=20, h=20, type=2}", panel);
    TButton* a3 = Button("{name='a3', x=120, w=20, h=20, type=2}", panel);
    TButton* b1 = Button("{name='b1', x=160, w=20, h=20, type=2, beginGroup=true, on=true}", panel);
    TButton* b2 = Button("{name='b2', x=200, w=20, h=20, type=2}", panel);
    // A button that starts its own group does not switch off the group before it.
    EXPECT_TRUE(loose->IsToggledOn());
    EXPECT_TRUE(a1->IsToggledOn());
    EXPECT_TRUE(b1->IsToggledOn());

    Click(a3, TPoint(5, 5));
    // All six states are compared together: the click on a3 clears a1 in its own group, while
    // loose before the group and b1 after it stay on.
    EXPECT_EQ((std::vector<bool>{loose->IsToggledOn(), a1->IsToggledOn(), a2->IsToggledOn(),
                                 a3->IsToggledOn(), b1->IsToggledOn(), b2->IsToggledOn()}),
              (std::vector<bool>{true, false, false, true, true, false}));
    Click(a3, TPoint(5, 5));  // a radio button stays on
    EXPECT_TRUE(a3->IsToggledOn());
    Click(b2, TPoint(5, 5));
    EXPECT_FALSE(b1->IsToggledOn());
    EXPECT_TRUE(a3->IsToggledOn());

    // Without a group start before it nothing is cleared.
    loose->SetToggleState(false);
    TButton* loose2 = Button("{name='loose2', x=300, w=20, h=20, type=2}", m_dialog);
    auto* other = Button("{name='other', x=340, w=20, h=20, type=2, on=true}", m_dialog);
    Click(loose2, TPoint(5, 5));
    EXPECT_TRUE(loose2->IsToggledOn());
    EXPECT_TRUE(other->IsToggledOn());
}

TEST_F(Buttons, MaskDecidesWhereAScaledButtonIsHit) {
    // A white disc on black, 64 x 32; near-black (19) counts as a hole, 20 does not.
    std::vector<uint32_t> mask(64 * 32, 0xFF000000);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The disc is centred on (32, 16) with radius 14, so it covers x from 18 to 46 and y
            // from 2 to 30. The corners lie outside it and can carry the two threshold pixels.
            if ((x - 32) * (x - 32) + (y - 16) * (y - 16) <= 14 * 14) mask[y * 64 + x] = kWhite;
        }
    }
    // Indices 0 and 63 are the two ends of the top row, tried below as (0, 0), a miss, and (63,
    // 0), a hit.
    mask[0] = 0xFF131313;   // 19, 19, 19
    mask[63] = 0xFF141414;  // 20, 20, 20
    WritePicture("mask.png", 64, 32, mask);

    struct Case {
        const char* scale;
        TPoint point;
        bool pressed;
    };
    // The same mask on a button of its size, on a half-size one and on one a quarter wide (whose integer
    // mapping would divide by zero).
    const Case cases[] = {
        {"1", TPoint(32, 16), true},  {"1", TPoint(2, 2), false},    {"1", TPoint(0, 0), false},
        {"1", TPoint(63, 0), true},   {"0.5", TPoint(16, 8), true},  {"0.5", TPoint(1, 1), false},
        {"0.25", TPoint(8, 4), true}, {"0.25", TPoint(0, 7), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Emptying the script queue keeps the previous case's press out of this comparison.
        RunLua("gMessageQueue = {}");
        const std::string name = "m" + std::to_string(index++);
        TButton* button = Button("{name='" + name + "', x=300, y=300, mask='mask', scale=" + c.scale +
                                 ", graphics={'btn0'}}");
        ASSERT_TRUE(button->HasMask());
        Click(button, c.point);
        // A hit is reported as message 3 with the button's name; a miss must leave the queue
        // empty. At scale 0.5 the point (16, 8) stands for mask pixel (32, 16), the disc's centre,
        // and at 0.25 the point (0, 7) stands for (0, 28), which is black.
        const std::vector<std::string> expected =
            c.pressed ? std::vector<std::string>{"3 " + name} : std::vector<std::string>{};
        EXPECT_EQ(ScriptMessages(), expected) << c.scale << " at " << c.point.x << "," << c.point.y;
        // Every case puts its button at (300, 300), so the old one has to be gone before the next
        // is clicked there.
        m_dialog->RemoveChild(button);
        m_manager->SafeDestroyWindow(button);
        m_manager->DeletePendingWindows();
    }

    // A button without size never counts as hit.
    TButton* empty = Button("{name='empty', x=500, y=500, mask='mask'}");
    EXPECT_TRUE(empty->IsOff(TPoint(0, 0)));
}

TEST_F(Buttons, CloseButtonClosesBeforeItsPressIsReported) {
    auto* panel = new qntest::TProbeWindow("panel", TRect(0, 0, 400, 400));
    panel->takeMessages = true;
    m_dialog->AddChild(panel, true);
    TButton* ok = Button("{name='ok', x=10, y=10, close=true, graphics={'btn0'}}", panel);
    m_manager->SetFocus(panel);
    Take();
    Click(ok, TPoint(5, 5));
    m_manager->DispatchQueuedMessages();
    // The order matters: message 1 with the dialog's id comes first, then message 3 with the
    // button's name.
    EXPECT_EQ(Take("panel:message"),
              (std::vector<std::string>{"panel:message 1 " + std::string(m_dialog->GetIdString().CStr()),
                                        "panel:message 3 ok"}));
    EXPECT_EQ(Lua("gReturnValue"), "ok");
}

// Pops the button's modal from its command.
class TPopAction : public TButton::Action {
public:
    // This runs in the middle of the button's own click handling, so the modal holding the button
    // is already popped when control returns to the button.
    void Run(TButton* button) override {
        TWindowManager::Get()->DoPopModal(button->GetParentModal()->GetName());
    }
};

TEST_F(Buttons, CommandThatClosesItsModalReportsOnlyToTheParent) {
    for (const bool sendToParent : {false, true}) {
        RunLua("gMessageQueue = {}");
        TModalWindow* modal = PushModal("popup", TRect(100, 100, 400, 300));
        TButton* button = Button(std::string("{name='bye', x=10, y=10, w=50, h=20, sendToParent=") +
                                     (sendToParent ? "true" : "false") + "}",
                                 modal);
        button->SetAction(new TPopAction());
        Click(button, TPoint(5, 5));
        EXPECT_EQ(m_manager->GetTopModal(), m_dialog);
        const std::vector<std::string> expected =
            sendToParent ? std::vector<std::string>{"3 bye"} : std::vector<std::string>{};
        std::vector<std::string> presses;
        // Only lines that begin with "3 " are presses. Searching backwards from position 0 can
        // match nowhere but at the start, so other messages in the queue are passed over.
        for (const std::string& line : ScriptMessages()) {
            if (line.rfind("3 ", 0) == 0) presses.push_back(line);
        }
        EXPECT_EQ(presses, expected) << sendToParent;
    }
}

TEST_F(Buttons, HoverSoundPlaysOncePerButtonEntered) {
    qntest::CountingSound* hoverA = Sound("hoverA");
    qntest::CountingSound* hoverB = Sound("hoverB");
    qntest::CountingSound* press = Sound("press");
    Button("{name='a', x=0, y=0, w=50, h=20, rolloversound='hoverA', sound='press'}");
    Button("{name='b', x=50, y=0, w=50, h=20, rolloversound='hoverB'}");
    // Button a covers x from 0 to 49 and b from 50 to 99, so each gets three moves but only one
    // entry.
    for (int x : {10, 20, 49, 50, 60, 70}) Send(kEventMouseMove, x, 10);
    EXPECT_EQ(hoverA->plays, 1);
    EXPECT_EQ(hoverB->plays, 1);
    // Going back to a is a fresh entry, so hoverA is not counted again after this; the click must
    // play the press sound once for press and release together.
    Send(kEventMouseMove, 10, 10);
    Send(kEventLeftDown, 10, 10);
    Send(kEventLeftUp, 10, 10);
    EXPECT_EQ(press->plays, 1);
    EXPECT_EQ(hoverB->plays, 1);
    // A name that finds no sound leaves the slot empty.
    TButton* quiet = Button("{name='quiet', x=200, w=10, h=10, sound='nothing'}");
    EXPECT_FALSE(quiet->GetSound(TButton::kPressSound));
}

TEST_F(Buttons, CommandLearnsItsButtonNameAsAValue) {
    // Pasted into Lua source, the brackets would end a long string and the rest would run as a
    // statement, setting injected.
    const std::string name = "x]]; injected = true; --";
    lua_State* L = m_manager->GetWindowScript()->GetLuaState();
    // The name reaches the description through a global, so the table text needs no quoting;
    // setting the global also pops the string and leaves the Lua stack balanced.
    lua_pushstring(L, name.c_str());
    lua_setglobal(L, "gOddName");
    Button("{name=gOddName, x=0, y=0, w=50, h=20, command=function() end}");
    Click(m_dialog->FindChild(name.c_str()), TPoint(5, 5));
    EXPECT_EQ(Lua("GetButtonName()"), name);
    // Still nil, so the name was handled as a plain value and never run as code.
    EXPECT_EQ(Lua("injected"), "nil");
    EXPECT_EQ(Lua("type(gCommandQueue[1])"), "function");
    // The command's message 8 is queued ahead of the press message 3, and both carry the name
    // unchanged.
    EXPECT_EQ(ScriptMessages(), (std::vector<std::string>{"8 LuaAction:" + name, "3 " + name}));
}

}  // namespace
