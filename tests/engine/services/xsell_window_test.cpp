// SPDX-License-Identifier: MIT
// The cross-sell window: its description file read into text children, hidden and centred slots, and
// the links opened through the platform (recorded), driven through its Lua functions.
#include "engine/services/xsell_window.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/ui/widgets/text.h"
#include "tests/engine/ui/widgets/widget_test_support.h"

namespace qntest {
namespace {

using namespace QN50;

// A text window that keeps the label it was given.
class TLabelText : public TText {
public:
    TLabelText() : TText(true) {}
    void SetLabel(const TString& text) override {
        label = text.CStr();
        TText::SetLabel(text);
    }
    std::string label = "(unset)";
};

class XSellWindowTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        m_manager->RegisterWindowType("XSellWindow", TXSellWindow::Create);
    }
    void WriteAsset(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((m_root / "assets" / name).parent_path());
        std::ofstream(m_root / "assets" / name) << text;
        ScanFolder("assets", "");
    }
    // The cross-sell window at (0, 0) with its text slots, buttons and logos.
    TXSellWindow* Make(const std::string& description = "{}") {
        auto* window = Describe(static_cast<TXSellWindow*>(TXSellWindow::Create()), description);
        for (int n = 1; n <= TXSellWindow::kSlots; ++n) {
            Child(window, new TLabelText(), FormatString("descrip%d", n), TRect(0, 30 * n, 300, 30 * n + 20));
            Child(window, new TWindow(), FormatString("xsellbutton%d", n), TRect(100, 40, 180, 60));
        }
        for (const char* name : {"centertext1", "centertext2"}) Child(window, new TLabelText(), name, TRect(0, 0, 10, 10));
        Child(window, new TWindow(), "gamesite", TRect(200, 100, 211, 121));
        Child(window, new TWindow(), "sitelogo", TRect(10, 10, 20, 20));
        return window;
    }
    TWindow* Child(TWindow* parent, TWindow* child, const TString& name, TRect rect) {
        child->SetName(name);
        child->SetPosition(rect.left, rect.top);
        child->SetSize(rect.Width(), rect.Height());
        parent->AddChild(child, true);
        return child;
    }
    std::string Label(TWindow* window, const char* name) {
        auto* text = dynamic_cast<TLabelText*>(window->FindChild(name));
        return text ? text->label : "(none)";
    }
    bool Visible(TWindow* window, const TString& name) { return window->FindChild(name)->HasFlags(TWindow::kVisible); }
    std::string Place(TWindow* window, const char* name) {
        const TRect r = window->FindChild(name)->GetRect();
        return FormatString("%d,%d %dx%d", r.left, r.top, r.Width(), r.Height()).CStr();
    }
};

const char* const kThreeGames = R"(<xsell>
  <gameinfo description="First" linktext="Play it" color="ff0000" link="https://one.example/"/>
  <gameinfo description="Second" linktext="Get it" color="00f" link="https://two.example/"/>
  <gameinfo description="Third" linktext="" color="00ff00" link="https://three.example/"/>
  <centertext text1="Top" text2="Bottom"/>
  <sitelink link="https://site.example/"/>
</xsell>)";

TEST_F(XSellWindowTest, ThreeGamesFillTheirSlotsAndHideTheRest) {
    WriteAsset("xsell/xsell.xml", kThreeGames);
    TXSellWindow* window = Make();
    Lua("SetupXSell()");
    EXPECT_EQ(Label(window, "descrip1"),
              "First <u><font color=\"ff0000\"><a id='xsellbutton1'>Play it</a></font></u>");
    // A colour that is not six digits long takes the default link colour.
    EXPECT_EQ(Label(window, "descrip2"),
              "Second <u><font color=\"003cff\"><a id='xsellbutton2'>Get it</a></font></u>");
    // Without a link text there is no anchor.
    EXPECT_EQ(Label(window, "descrip3"), "Third");
    EXPECT_EQ(Label(window, "centertext1"), "Top");
    EXPECT_EQ(Label(window, "centertext2"), "Bottom");
    for (int n = 1; n <= TXSellWindow::kSlots; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Visible(window, FormatString("descrip%d", n)), n <= 3);
        EXPECT_EQ(Visible(window, FormatString("xsellbutton%d", n)), n <= 3);
    }
    EXPECT_TRUE(Visible(window, "gamesite"));
    // Buttons and logos are centred on their described corner: (100, 40) 80 x 20 goes to (60, 30); an
    // odd size halves toward zero.
    EXPECT_EQ(Place(window, "xsellbutton1"), "60,30 80x20");
    EXPECT_EQ(Place(window, "gamesite"), "195,90 11x21");
    EXPECT_EQ(Place(window, "sitelogo"), "5,5 10x10");
    EXPECT_STREQ(window->GetClassName(), "TXSellWindow");
    EXPECT_TRUE(window->IsKindOf(TXSellWindow::GetClassId()) && window->IsKindOf(TWindow::GetClassId()));

    Lua("LaunchGameLink(2)");
    Lua("LaunchGameLink(0)");
    Lua("LaunchGameLink(2.9)");
    Lua("LaunchGameLink(8)");
    Lua("LaunchGameLink(-1)");
    EXPECT_EQ(m_widgetPlatform.urls,
              (std::vector<std::string>{"https://two.example/", "https://site.example/", "https://two.example/"}));
}

TEST_F(XSellWindowTest, WithoutSiteOrFileNothingOpens) {
    WriteAsset("other.xml", "<xsell><gameinfo description=\"Only\" link=\"\"/></xsell>");
    TXSellWindow* window = Make("{ config = 'other.xml' }");
    Lua("SetupXSell()");
    EXPECT_EQ(Label(window, "descrip1"), "Only");
    EXPECT_FALSE(Visible(window, "gamesite"));
    EXPECT_FALSE(Visible(window, "descrip2"));
    // Neither the missing site link nor a game's empty link opens anything.
    Lua("LaunchGameLink(0)");
    Lua("LaunchGameLink(1)");
    EXPECT_TRUE(m_widgetPlatform.urls.empty());

    // A missing file hides every slot.
    TXSellWindow* missing = Make("{ config = 'none.xml' }");
    Lua("SetupXSell()");
    EXPECT_FALSE(Visible(missing, "descrip1"));
    EXPECT_FALSE(Visible(missing, "xsellbutton1"));
}

TEST_F(XSellWindowTest, TheLuaFunctionsGoWithTheWindowThatOwnsThem) {
    WriteAsset("xsell/xsell.xml", kThreeGames);
    TXSellWindow* first = Make();
    TXSellWindow* second = Make();
    // The globals reach the window made last; deleting the first leaves them in place.
    first->GetParent()->RemoveChild(first);
    delete first;
    EXPECT_EQ(Lua("type(SetupXSell)"), "function");
    Lua("SetupXSell()");
    EXPECT_EQ(Label(second, "descrip1").rfind("First", 0), 0u);
    second->GetParent()->RemoveChild(second);
    delete second;
    EXPECT_EQ(Lua("type(SetupXSell)"), "nil");
    EXPECT_EQ(Lua("type(LaunchGameLink)"), "nil");
}

}  // namespace
}  // namespace qntest
