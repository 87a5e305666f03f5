// SPDX-License-Identifier: MIT
// The window script and the window runtime it runs, driven from Lua: descriptions building window trees,
// messages reaching the script's coroutine, commands, modal dialogs, pauses, splash screens and bulk
// loading.
#include "engine/ui/window_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_manager.h"
#include "engine/scripts/embedded_scripts.h"
#include "engine/ui/widgets/button.h"
#include "engine/ui/widgets/widget_script_services.h"
#include "engine/lua/lua_object_wrapper.h"
#include "engine/ui/text/string_table.h"
#include "tests/engine/assets/test_asset.h"
#include "tests/engine/ui/window_test_support.h"

using namespace QN50;
using namespace qntest;

namespace {

class WindowScriptTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetWindowScriptServices(&m_services);
        m_manager->SetWindowScript(new TWindowScript());
        m_script = m_manager->GetWindowScript();
    }
    void TearDown() override {
        WindowTest::TearDown();
        SetWindowScriptServices(nullptr);
    }

    std::string Eval(const std::string& expression) { return ScriptTree::Eval(*m_script, expression); }

    // Starts the body as the script's coroutine, as a game's start script does.
    void Start(const std::string& body) {
        lua_State* L = m_script->GetLuaState();
        const int top = lua_gettop(L);
        ASSERT_EQ(m_script->DoLuaString(TString(("return function() " + body + " end").c_str()), -1, 1), 0);
        lua_settop(L, top);
    }

    // One frame after ms milliseconds.
    void Frame(uint32_t ms = 0) {
        g_now += ms;
        m_manager->Update(0.0f);
    }

    // Runs a Lua function (a global's name) the way engine code does: while the coroutine waits it is
    // offered to the coroutine.
    void Inject(const char* global) {
        lua_State* L = m_script->GetLuaState();
        lua_getglobal(L, global);
        m_script->RunFunction(0, 0);
    }

    TWidgetScriptServices m_services;
    TWindowScript* m_script = nullptr;
};

TWindow* Child(TWindow* window, const char* name) {
    return window->FindChild(name, 1);
}

std::string RectText(const TRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(WindowScriptTest, DescriptionsBuildWindowTrees) {
    RunLua(
        "MakeDialog{\n"
        "  Window{ name = 'panel', x = 10, y = 20, w = 300, h = 200,\n"
        "    SetStyle{ w = 40, h = 10 },\n"
        "    Button{ name = 'styled' },\n"
        "    AppendStyle{ h = 12 },\n"
        "    Button{ name = 'appended', x = 5 },\n"
        "    Group{ Window{ name = 'grouped', w = 7, h = 8 } },\n"
        "    GenericCreate{ typename = 'NoSuchType' },\n"
        "  },\n"
        "  Window{ name = 'after', w = 30, h = 40 },\n"
        "}\n");
    TWindow* panel = Child(m_screen, "panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(RectText(panel->GetRect()), "10,20,310,220");
    // The style set inside the panel: a default style for its children, extended by AppendStyle, and
    // gone again once the panel's description ends.
    TWindow* styled = Child(panel, "styled");
    TWindow* appended = Child(panel, "appended");
    ASSERT_TRUE(styled && appended);
    EXPECT_TRUE(styled->IsKindOf(TButton::GetClassId()));
    EXPECT_EQ(RectText(styled->GetRect()), "0,0,40,10");
    EXPECT_EQ(RectText(appended->GetRect()), "5,0,45,12");
    ASSERT_NE(Child(panel, "grouped"), nullptr);
    EXPECT_EQ(RectText(Child(m_screen, "after")->GetRect()), "0,0,30,40");
    EXPECT_EQ(panel->GetChildren().GetCount(), 3u);
    // Init and PostChildrenInit ran; the parent stack is back at the screen; the dialog size of the last
    // window attached is there for the distribution helpers.
    EXPECT_FALSE(panel->GetFlags() & (TWindow::kInitPending | TWindow::kPostInitPending));
    EXPECT_EQ(m_script->GetParentDepth(), 1u);
    EXPECT_EQ(m_script->GetCurrentWindow(), m_screen);
    EXPECT_EQ(Eval("gDialogWidth .. 'x' .. gDialogHeight"), "30x40");
    EXPECT_EQ(Eval("DistributeX(3)[1] .. ',' .. d[2] .. ',' .. d[3] .. ' ' .. #DistributeY(1)"),
              "7.5,15,22.5 1");

    // A later registration replaces the creator.
    m_script->RegisterWindowType("Window", TButton::Create);
    RunLua("MakeDialog{ Window{ name = 'replaced' } }");
    EXPECT_TRUE(Child(m_screen, "replaced")->IsKindOf(TButton::GetClassId()));

    // PopWindow never empties the stack.
    RunLua("PopWindow() PopWindow()");
    EXPECT_EQ(m_script->GetCurrentWindow(), m_screen);
}

TEST_F(WindowScriptTest, RuntimeHelpersAndTextFunctions) {
    // The host skips a runtime that fails, so its chunk is checked here on its own.
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        const TEmbeddedScript& runtime = scripts::kWindowRuntimeLua;
        EXPECT_EQ(luaL_loadbuffer(L, runtime.text, runtime.size, "gScreenInit"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
        lua_close(L);
    }
    RunLua("gDialogWidth = 400 gDialogHeight = 100 gCurrentDefaultStyle = { parent = { font = 'f' } }");
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"table.concat(DistributeX(3), ',')", "100,200,300"},
        {"table.concat(DistributeY(3), ',')", "25,50,75"},
        {"GetTag({}, 'font')", "f"},
        {"GetTag({ font = 'own' }, 'font')", "own"},
        {"GetTag({}, 'size')", "nil"},
        {"table.concat(Color(255, 0, 51), ',')", "1,0,0.2,1"},
        {"table.concat(FColor(0.5, 0, 1), ',')", "0.5,0,1,1"},
        {"kPushButtonAlignment .. kRadioButtonAlignment .. kSliderPageDown .. kCenter", "541280000"},
        {"select(1, StripKeyFromLabel('Opt&ions'))", "Options"},
        {"select(2, StripKeyFromLabel('Opt&ions'))", "@i"},
        {"select(2, StripKeyFromLabel('Options'))", ""},
        {"select(1, StripKeyFromLabel('ignored', 'E&xit'))", "Exit"},
        {"select('#', StripKeyFromLabel())", "2"},
        {"TagHotKey('@i', 'Options', '')", "Opt<u>i</u>ons"},
        {"TagHotKey('@I', 'Options', '')", "Opt<u>i</u>ons"},
        {"TagHotKey('', 'Options', '')", "Options"},
        {"GetString('#Level 3')", "Level 3"},
        {"GetString('menu_title', 1, nil, false)", "menu_title"},
        {"GetLabel('nothing')", "nothing_is_not_found"},
        {"GetLabel('_screen_')", "_screen__is_not_a_TText_window_or_TButton"},
        {"GetConfig('no such key', 'fallback')", "fallback"},
        {"CreateNamedMessage(7, 'edit1').type", "7"},
        {"CreateNamedMessage(7, 'edit1').name", "edit1"},
        {"CreateNamedMessage(7, 'edit1').parameter", "nil"},
        {"SetWindowVisible('nothing', false)", "false"},
        {"_StartMovie('intro', false, false)", "false"},
        {"GetClosure(function(...) return select('#', ...) end, 1, nil)()", "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;

    // Labels go through the string table once there is one.
    Write("assets/strings.xml",
          "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">"
          "<Worksheet ss:Name=\"Strings\"><Table><Row><Cell><Data ss:Type=\"String\">greeting</Data></Cell>"
          "<Cell><Data ss:Type=\"String\">Hello %1%!</Data></Cell></Row></Table></Worksheet></Workbook>\n");
    BuildFileIndex();
    TStringTable strings;
    ASSERT_TRUE(strings.Load("strings.xml"));
    m_platform.strings = &strings;
    EXPECT_EQ(Eval("GetString('greeting', 'Ann')"), "Hello Ann!");
    EXPECT_EQ(Eval("GetString('#greeting')"), "greeting");
    m_platform.strings = nullptr;

    // Closures made before either runs keep their own arguments.
    RunLua(
        "local a = GetClosure(function(x) return x end, 'first') "
        "local b = GetClosure(function(x) return x end, 'second') "
        "closures = a() .. b()");
    EXPECT_EQ(Eval("closures"), "firstsecond");

    // Unloads wait for Flush, then go in the order they were asked for, once.
    RunLua(
        "unloaded = {} _Unload = function(f, g) table.insert(unloaded, f .. ':' .. g) end "
        "DelayedUnload('a.lua', 'menu') DelayedUnload('b.lua')");
    EXPECT_EQ(Eval("#unloaded"), "0");
    RunLua("Flush() Flush()");
    EXPECT_EQ(Eval("table.concat(unloaded, ' ')"), "a.lua:menu b.lua:");
}

TEST_F(WindowScriptTest, MessagesResumeAWaitingScriptAtOnceAndQueueOtherwise) {
    Start(
        "got = {} "
        "while true do "
        "  local m = WaitForMessage() "
        "  table.insert(got, m.name) "
        "  if m.name == 'busy' then Yield() end "
        "end");
    EXPECT_EQ(m_script->GetWaitState(), TWindowScript::kWaitForMessage);

    // Waiting: the message is taken in the same call, without a frame.
    m_script->PostToScript(new TMessage(kButtonPress, "first"), nullptr);
    EXPECT_EQ(Eval("table.concat(got, ' ')"), "first");

    // Busy (yielded elsewhere): messages are queued, and the newest is taken first.
    m_script->PostToScript(new TMessage(kButtonPress, "busy"), nullptr);
    m_script->PostToScript(new TMessage(kButtonPress, "one"), nullptr);
    m_script->PostToScript(new TMessage(kButtonPress, "two"), nullptr);
    EXPECT_EQ(Eval("#gMessageQueue"), "2");
    Frame();
    EXPECT_EQ(Eval("table.concat(got, ' ')"), "first busy two one");
}

TEST_F(WindowScriptTest, LuaMessagesComeBackAsTheSameValue) {
    Start(
        "local m = CreateNamedMessage(kUserMessageBase + 1, 'mine') "
        "PostMessage(m) "
        "same = WaitForMessage() == m");
    EXPECT_EQ(m_manager->GetQueuedMessageCount(), 1u);
    Frame();
    EXPECT_EQ(Eval("same"), "true");
}

TEST_F(WindowScriptTest, CommandsRunInsideTheScriptAndWaitDuringAPause) {
    RunLua("function Mark() marks = (marks or 0) + 1 inside = coroutine.running() ~= nil end");
    Start("WaitForMessage() Pause(500) finished = true WaitForMessage()");

    // Waiting in WaitForMessage: the command runs in the coroutine at once; the wait goes on.
    Inject("Mark");
    EXPECT_EQ(Eval("marks"), "1");
    EXPECT_EQ(Eval("inside"), "true");

    // Inside a pause: queued, run when the pause's wait next wakes.
    m_script->PostToScript(new TMessage(kGeneric, "go"), nullptr);
    Inject("Mark");
    EXPECT_EQ(Eval("marks"), "1");
    EXPECT_EQ(Eval("#gCommandQueue"), "1");
    Frame(100);
    EXPECT_EQ(Eval("marks"), "1");
    // The pause's wait times out: the queued command runs there and the wait starts over.
    Frame(400);
    EXPECT_EQ(Eval("marks"), "2");
    EXPECT_EQ(Eval("finished"), "nil");
    Frame(500);
    EXPECT_EQ(Eval("finished"), "true");

    // A command delivered with a message runs; the message that came with it is dropped.
    RunLua("cmd = function() marks = 10 end");
    lua_State* L = m_script->GetLuaState();
    lua_getglobal(L, "cmd");
    m_script->PostToScript(nullptr, new TLuaFunction(L));
    EXPECT_EQ(Eval("marks"), "10");
}

TEST_F(WindowScriptTest, PauseEndedByAKeyKeepsOtherMessages) {
    Start(
        "local from = GetTimer() "
        "Pause(500, true) "
        "paused = GetTimer() - from "
        "local m = WaitForMessage() "
        "after = m.name");
    Frame(50);
    m_script->PostToScript(new TMessage(kGeneric, "other"), nullptr);
    Frame(50);
    EXPECT_EQ(Eval("paused"), "nil");
    m_script->PostToScript(new TMessage(kPressAnyKey, "key"), nullptr);
    EXPECT_EQ(Eval("paused"), "100");
    EXPECT_EQ(Eval("after"), "other");
}

TEST_F(WindowScriptTest, DoModalReturnsItsValueWhenTheDialogCloses) {
    Write("assets/dialog.lua", "MakeDialog{ Button{ name = 'ok', w = 50, h = 20 } }");
    BuildFileIndex();
    RunLua("function PressOk() CloseWindow(42) end");
    Start("result = DoModal('dialog.lua') depth = GetWindowDepth()");

    // The dialog was built inside its own modal, which the parent stack was reset to.
    TModalWindow* modal = m_manager->GetTopModal();
    ASSERT_NE(modal, m_screen);
    EXPECT_EQ(modal->GetName(), TString("dialog.lua"));
    EXPECT_NE(Child(modal, "ok"), nullptr);
    EXPECT_EQ(Eval("GetWindowDepth()"), "2");

    Inject("PressOk");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Eval("result"), "42");
    EXPECT_EQ(Eval("depth"), "1");
    EXPECT_EQ(Eval("gReturnValue"), "nil");
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
}

TEST_F(WindowScriptTest, SplashWithAMissingImagePopsItsModalWithoutWaiting) {
    Start("DisplaySplash('intro', 'missing.png', 5000) done = GetWindowDepth()");
    EXPECT_EQ(m_manager->GetTopModal()->GetName(), TString("DisplaySplash"));
    for (int i = 0; i < 3; ++i) Frame(60);
    EXPECT_EQ(Eval("done"), "1");
    EXPECT_EQ(Eval("inMovie"), "false");
    EXPECT_EQ(m_manager->GetTopModal(), m_screen);
}

TEST_F(WindowScriptTest, LuaLoadsAssetGroupsAndUnloadsThem) {
    test::TLoadLog log;
    static test::TLoadLog* s_log = &log;
    RegisterAssetFactory("png", [](const TString& name) -> TAssetPtr {
        auto asset = test::MakeTestAsset(name, s_log);
        asset->QueueLoad(false);
        return asset;
    });
    Write({{"assets/gfx/a.png", ""},
           {"assets/gfx/b.png", ""},
           {"assets/gfx/old/c.png", ""},
           {"assets/list.lua", "menu = { 'gfx/*', '-gfx/old/*' }"}});
    BuildFileIndex();

    RunLua("Load('list.lua', 'menu')");
    std::weak_ptr<TAsset> a = m_assets->FindAsset("gfx/a.png");
    ASSERT_FALSE(a.expired());
    EXPECT_TRUE(test::WaitUntil([&] { return log.Get().size() == 2; }));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"gfx/a.png", "gfx/b.png"}));

    // The loader keeps its assets until the group is unloaded.
    RunLua("LoaderReset() Unload('list.lua', 'menu')");
    EXPECT_TRUE(test::WaitUntil([&] {
        m_assets->PumpLoader();
        return a.expired();
    }));
}

}  // namespace
